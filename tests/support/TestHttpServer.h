#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests of code that fetches
// over HTTP. Each path answers as the test set it up: a plain answer (with or without a
// length), 204, a redirect, a stall, a trickle, an answer cut short, or an endless one.
// Connections are served one at a time and closed after each answer. Every loop is bounded
// in time, so the server stops by itself even when a test forgets it. TestHttpsServer.h
// puts TLS under the same server.
namespace qel::test
{
// One accepted connection, plain or encrypted.
class HttpConnection
{
public:
    virtual ~HttpConnection() = default;
    // 1 when bytes can be read, 0 when none came in time, -1 on an error.
    virtual int waitUntilReadable (int timeoutMs) = 0;
    // Bytes read (> 0), 0 when the client closed, < 0 on an error.
    virtual int read (char* buffer, int size) = 0;
    // Sends all of it; false when the client left or the server stops first.
    virtual bool sendAll (const char* data, size_t size, const std::atomic<bool>& stopping) = 0;
    virtual void close() = 0;
};

class PlainHttpConnection : public HttpConnection
{
public:
    explicit PlainHttpConnection (std::unique_ptr<juce::StreamingSocket> s) : socket (std::move (s)) {}

    int waitUntilReadable (int timeoutMs) override { return socket->waitUntilReady (true, timeoutMs); }
    int read (char* buffer, int size) override { return socket->read (buffer, size, false); }

    bool sendAll (const char* data, size_t size, const std::atomic<bool>& stopping) override
    {
        while (size > 0)
        {
            if (stopping || socket->waitUntilReady (false, 1000) != 1)
                return false;
            const int sent = socket->write (data, static_cast<int> (std::min<size_t> (size, 65536)));
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<size_t> (sent);
        }
        return true;
    }

    void close() override { socket->close(); }

private:
    std::unique_ptr<juce::StreamingSocket> socket;
};

// Turns an accepted socket into a connection: null when it cannot be (a failed handshake).
using HttpConnectionFactory = std::function<std::unique_ptr<HttpConnection> (std::unique_ptr<juce::StreamingSocket>)>;

struct HttpReply
{
    enum class Mode
    {
        Answer,     // status, headers and the whole body
        Stall,      // reads the request and never answers (until stopped or the client leaves)
        Trickle,    // the body a few bytes at a time
        CloseEarly, // announces the whole body, sends `cutAfter` bytes of it and closes
        Endless     // no length; sends until the client leaves, `endlessLimit` bytes at most
    };

    Mode mode = Mode::Answer;
    int status = 200;
    std::string body;
    bool announceLength = true;
    long long announcedLength = -1; // a Content-Length of its own, whatever the body; -1: the body's
    std::string contentType = "application/json";
    int trickleBytes = 1;
    int trickleIntervalMs = 20;
    size_t cutAfter = 0;
    size_t endlessLimit = size_t (64) << 20;
    std::vector<std::string> headers; // further header lines, "Name: value"

    static HttpReply json (const juce::var& value, int status = 200)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = juce::JSON::toString (value, true).toStdString();
        return reply;
    }

    static HttpReply bytes (std::string content, int status = 200)
    {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move (content);
        reply.contentType = "application/octet-stream";
        return reply;
    }

    // A redirect to `location`, with a small body of its own.
    static HttpReply redirect (const std::string& location, int status = 302)
    {
        HttpReply reply = bytes ("moved", status);
        reply.contentType = "text/plain";
        reply.headers.push_back ("Location: " + location);
        return reply;
    }

    static HttpReply withMode (Mode mode, std::string content = {})
    {
        HttpReply reply;
        reply.mode = mode;
        reply.body = std::move (content);
        return reply;
    }
};

class TestHttpServer
{
public:
    TestHttpServer() : TestHttpServer ("http", {}) {}

    // Connections go through `factory`, addresses begin with `scheme`.
    TestHttpServer (juce::String scheme, HttpConnectionFactory factory) : scheme (std::move (scheme)), connectionFactory (std::move (factory))
    {
        // Writing to a client that went away must fail, not end the process; and curl
        // must never send these requests through a proxy.
        std::signal (SIGPIPE, SIG_IGN);
        setenv ("no_proxy", "127.0.0.1", 1);
        setenv ("NO_PROXY", "127.0.0.1", 1);

        if (listener.createListener (0, "127.0.0.1"))
        {
            port = listener.getBoundPort();
            thread = std::thread ([this] { serve(); });
        }
    }

    ~TestHttpServer() { stop(); }

    bool isListening() const { return port > 0; }
    int getPort() const { return port; }
    // The origin as `host` names it: "127.0.0.1", or "localhost" for another name of it.
    juce::String base (const juce::String& host = "127.0.0.1") const { return scheme + "://" + host + ":" + juce::String (port); }
    juce::String url (const juce::String& path, const juce::String& host = "127.0.0.1") const { return base (host) + path; }

    // The reply for a path (the part before any query); other paths get 404.
    void route (const std::string& path, HttpReply reply)
    {
        const std::lock_guard<std::mutex> held (lock);
        routes[path] = std::move (reply);
    }

    struct Request
    {
        std::string line; // "GET /v1/update?product=chords HTTP/1.1"
        std::string head; // the whole head, request line and headers
        std::string body;
    };

    // Request lines as received.
    std::vector<std::string> requestLines() const
    {
        const std::lock_guard<std::mutex> held (lock);
        std::vector<std::string> lines;
        for (const auto& request : received)
            lines.push_back (request.line);
        return lines;
    }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return received;
    }

    int requestsFor (const std::string& path) const
    {
        const std::lock_guard<std::mutex> held (lock);
        int count = 0;
        for (const auto& request : received)
            if (pathOf (request.line) == path)
                ++count;
        return count;
    }

    // Waits until this many requests have arrived in all.
    bool waitForRequests (size_t count, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> held (lock);
        return arrived.wait_for (held, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
    }

    // Body bytes the server handed to the socket for endless answers.
    size_t endlessBytesSent() const { return endlessSent.load(); }

    // Closes the listener and ends any stall or trickle; later connections are refused.
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        listener.close();
    }

private:
    static constexpr int lifetimeMs = 120000;
    static constexpr int connectionLimitMs = 60000;

    static std::string pathOf (const std::string& requestLine)
    {
        const auto start = requestLine.find (' ');
        if (start == std::string::npos)
            return {};
        const auto end = requestLine.find_first_of (" ?", start + 1);
        return requestLine.substr (start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }

    static const char* reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 204: return "No Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 303: return "See Other";
            case 307: return "Temporary Redirect";
            case 308: return "Permanent Redirect";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    bool timeLeft (juce::uint32 since, int limitMs) const
    {
        return ! stopping && juce::Time::getMillisecondCounter() - since < static_cast<juce::uint32> (limitMs);
    }

    void serve()
    {
        const auto started = juce::Time::getMillisecondCounter();
        while (timeLeft (started, lifetimeMs))
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());
            if (socket == nullptr)
                continue;
            auto client = connectionFactory ? connectionFactory (std::move (socket))
                                            : std::make_unique<PlainHttpConnection> (std::move (socket));
            if (client != nullptr)
                answer (*client);
        }
    }

    bool sendAll (HttpConnection& client, const char* data, size_t size) { return client.sendAll (data, size, stopping); }
    bool sendAll (HttpConnection& client, const std::string& text) { return sendAll (client, text.data(), text.size()); }

    // The request head and its body (as long as its Content-Length says, 1 MiB at most);
    // an empty head when the client sent none in time.
    Request readRequest (HttpConnection& client)
    {
        std::string data;
        const auto started = juce::Time::getMillisecondCounter();
        char buffer[4096];
        const auto receive = [&] {
            if (client.waitUntilReadable (20) != 1)
                return true;
            const int got = client.read (buffer, sizeof (buffer));
            if (got <= 0)
                return false;
            data.append (buffer, static_cast<size_t> (got));
            return true;
        };
        while (data.find ("\r\n\r\n") == std::string::npos && data.size() < 65536 && timeLeft (started, 10000))
            if (! receive())
                return {};
        const auto headEnd = data.find ("\r\n\r\n");
        if (headEnd == std::string::npos)
            return {};

        Request request;
        request.head = data.substr (0, headEnd);
        request.line = request.head.substr (0, request.head.find ("\r\n"));
        size_t bodyLength = 0;
        const auto lowerHead = juce::String (request.head).toLowerCase().toStdString();
        if (const auto at = lowerHead.find ("\r\ncontent-length:"); at != std::string::npos)
            bodyLength = std::min<size_t> (std::strtoul (lowerHead.c_str() + at + 17, nullptr, 10), 1 << 20);
        while (data.size() - (headEnd + 4) < bodyLength && timeLeft (started, 10000))
            if (! receive())
                break;
        request.body = data.substr (headEnd + 4, bodyLength);
        return request;
    }

    // Holds the connection until the client leaves or the server stops.
    void hold (HttpConnection& client)
    {
        const auto started = juce::Time::getMillisecondCounter();
        char buffer[1024];
        while (timeLeft (started, connectionLimitMs))
        {
            const int ready = client.waitUntilReadable (20);
            if (ready < 0)
                return;
            if (ready == 1 && client.read (buffer, sizeof (buffer)) <= 0)
                return;
        }
    }

    // Waits between two pieces of an answer; false when the client left or the server stops.
    bool pause (HttpConnection& client, int milliseconds)
    {
        const auto started = juce::Time::getMillisecondCounter();
        char buffer[1024];
        while (timeLeft (started, milliseconds))
        {
            const int ready = client.waitUntilReadable (std::min (20, milliseconds));
            if (ready < 0 || (ready == 1 && client.read (buffer, sizeof (buffer)) <= 0))
                return false;
        }
        return ! stopping;
    }

    void answer (HttpConnection& client)
    {
        auto request = readRequest (client);
        if (request.line.empty())
            return;

        HttpReply reply;
        {
            const std::lock_guard<std::mutex> held (lock);
            const auto path = pathOf (request.line);
            received.push_back (std::move (request));
            if (auto it = routes.find (path); it != routes.end())
                reply = it->second;
            else
                reply = HttpReply::bytes ("not here", 404);
        }
        arrived.notify_all();

        if (reply.mode == HttpReply::Mode::Stall)
        {
            hold (client);
            return;
        }

        std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& header : reply.headers)
            head += header + "\r\n";
        const bool noBody = reply.status == 204;
        if (! noBody)
        {
            head += "Content-Type: " + reply.contentType + "\r\n";
            if (reply.announcedLength >= 0)
                head += "Content-Length: " + std::to_string (reply.announcedLength) + "\r\n";
            else if (reply.announceLength && reply.mode != HttpReply::Mode::Endless)
                head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
        }
        head += "\r\n";
        if (! sendAll (client, head) || noBody)
            return;

        switch (reply.mode)
        {
            case HttpReply::Mode::Answer:
                sendAll (client, reply.body);
                break;
            case HttpReply::Mode::CloseEarly:
                sendAll (client, reply.body.data(), std::min (reply.cutAfter, reply.body.size()));
                break;
            case HttpReply::Mode::Trickle:
            {
                const auto started = juce::Time::getMillisecondCounter();
                const auto step = static_cast<size_t> (std::max (1, reply.trickleBytes));
                for (size_t at = 0; at < reply.body.size() && timeLeft (started, connectionLimitMs); at += step)
                {
                    if (! sendAll (client, reply.body.data() + at, std::min (step, reply.body.size() - at))
                        || ! pause (client, reply.trickleIntervalMs))
                        return;
                }
                break;
            }
            case HttpReply::Mode::Endless:
            {
                const auto started = juce::Time::getMillisecondCounter();
                const std::string chunk (65536, 'x');
                for (size_t sent = 0; sent < reply.endlessLimit && timeLeft (started, connectionLimitMs); sent += chunk.size())
                {
                    if (! sendAll (client, chunk))
                        return;
                    endlessSent += chunk.size();
                }
                break;
            }
            case HttpReply::Mode::Stall:
                break;
        }
        client.close();
    }

    const juce::String scheme;
    const HttpConnectionFactory connectionFactory;
    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<size_t> endlessSent { 0 };
    std::thread thread;

    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<std::string, HttpReply> routes;
    std::vector<Request> received;
};
} // namespace qel::test
