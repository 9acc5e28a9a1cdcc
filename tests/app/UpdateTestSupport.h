#pragma once

#include "app/UpdateChecker.h"
#include "support/Base64Url.h"
#include "support/TestPlatform.h"

#include "TestHttpServer.h"
#include "TestHttpsServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <sodium.h>

#include <array>
#include <atomic>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Keys, signed manifests, answers and a fake service for the update tests.
namespace qel::test
{
struct TestKey
{
    std::array<unsigned char, 32> publicKey {};
    std::array<unsigned char, 64> secretKey {};

    explicit TestKey (unsigned char seedByte)
    {
        if (sodium_init() < 0)
            ADD_FAILURE() << "libsodium did not start";
        std::array<unsigned char, 32> seed {};
        seed.fill (seedByte);
        crypto_sign_seed_keypair (publicKey.data(), secretKey.data(), seed.data());
    }

    std::vector<std::uint8_t> publicBytes() const { return { publicKey.begin(), publicKey.end() }; }

    std::string sign (const std::string& message) const
    {
        std::string signature (64, '\0');
        crypto_sign_detached (reinterpret_cast<unsigned char*> (signature.data()), nullptr,
                              reinterpret_cast<const unsigned char*> (message.data()), message.size(), secretKey.data());
        return signature;
    }
};

// The key the tests' service signs with, and one that verifies nothing of it.
inline const TestKey& serviceKey()
{
    static const TestKey key (0x5a);
    return key;
}

inline const TestKey& wrongKey()
{
    static const TestKey key (0xa5);
    return key;
}

// A token over the payload text as given.
inline std::string signedToken (const std::string& payloadJson, const TestKey& key = serviceKey())
{
    const auto payloadPart = base64Url (payloadJson);
    return payloadPart + "." + base64Url (key.sign (payloadPart));
}

// A manifest for the system `os`; with an empty os, one of the older form that names none.
inline std::string manifestJson (const juce::String& latest, const juce::String& url, const juce::String& sha512,
                                 const juce::String& product = "chords", const juce::String& os = "linux")
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("v", 1);
    object->setProperty ("kind", "update");
    object->setProperty ("product", product);
    if (os.isNotEmpty())
        object->setProperty ("os", os);
    object->setProperty ("latest", latest);
    object->setProperty ("url", url);
    object->setProperty ("sha512", sha512);
    return juce::JSON::toString (juce::var (object), true).toStdString();
}

// An answer of the service offering `latest` for `os`, signed with the service key.
inline juce::var signedAnswer (const juce::String& latest, const juce::String& url, const juce::String& sha512,
                               bool updateAvailable = true, const juce::String& os = "linux")
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("product", "chords");
    object->setProperty ("latest", latest);
    object->setProperty ("min_supported", "1.0.0");
    object->setProperty ("notes", "Faster chords");
    object->setProperty ("url", url);
    object->setProperty ("sha512", sha512);
    object->setProperty ("update_available", updateAvailable);
    object->setProperty ("required", false);
    object->setProperty ("signed", juce::String (signedToken (manifestJson (latest, url, sha512, "chords", os))));
    return juce::var (object);
}

inline juce::String sha512Hex (const std::string& bytes)
{
    std::array<unsigned char, 64> digest {};
    crypto_hash_sha512 (digest.data(), reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    return juce::String::toHexString (digest.data(), 64, 0);
}

// Runs the message loop until the condition holds; false when it did not within the time.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 15000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void pumpFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

inline int threadCount()
{
    int count = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir (dir);
    }
    return count;
}

// A transport the test answers: records every path, answers with `response`, and can be
// held (the call waits until released) to keep a check busy.
struct FakeService
{
    std::mutex lock;
    std::vector<juce::String> paths;
    HttpJsonResponse response;
    std::function<void()> onCall; // runs inside the transport, on the worker
    juce::WaitableEvent released { true };
    std::atomic<bool> holding { false };
    std::atomic<int> entered { 0 }; // calls that reached the transport, held or not

    FakeService() { released.signal(); }

    void hold()
    {
        holding = true;
        released.reset();
    }

    void release()
    {
        holding = false;
        released.signal();
    }

    void answer (const juce::var& json, int status = 200)
    {
        const std::lock_guard<std::mutex> held (lock);
        response = { status, json };
    }

    size_t calls()
    {
        const std::lock_guard<std::mutex> held (lock);
        return paths.size();
    }

    HttpJsonTransport transport()
    {
        return [this] (const juce::String& method, const juce::String& path, const juce::var&) {
            ++entered;
            if (onCall)
                onCall();
            released.wait (20000);
            const std::lock_guard<std::mutex> held (lock);
            paths.push_back (method + " " + path);
            return response;
        };
    }
};

// The HTTPS test service: an authority of the test's own, trusted by the test's thread (and
// the threads it starts) for as long as this lives, and a server it vouches for.
struct HttpsTestService
{
    TestCertificateAuthority authority;
    ScopedTrustedTestAuthority trust { authority };
    TestHttpsServer server { authority };
};

// For a fixture's SetUp: skips where the authority cannot be trusted for lack of root, fails
// for any other reason.
#define QEL_REQUIRE_HTTPS(service)                     \
    do                                                 \
    {                                                  \
        if (::geteuid() != 0)                          \
            GTEST_SKIP() << (service).trust.failure(); \
        ASSERT_EQ ((service).trust.failure(), "");     \
        ASSERT_TRUE ((service).server.isListening());  \
    } while (false)

inline UpdateCheckerConfig testConfig()
{
    UpdateCheckerConfig config;
    config.productId = "chords";
    config.displayName = "Qel Chords";
    config.version = "1.0.0";
    config.os = "linux"; // what the tests' manifests are for
    config.publicKey = serviceKey().publicBytes();
    return config;
}

inline juce::var stateOf (const juce::File& stateFile) { return juce::JSON::parse (stateFile.loadFileAsString()); }

inline void writeText (const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    out.write (text.data(), text.size());
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace qel::test
