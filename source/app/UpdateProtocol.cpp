/*
 * Asks an update service for JSON over HTTP and decides how much of the answer counts.
 * httpJsonRequest has openWithinOrigin follow redirects by hand while they stay at the first
 * address's origin, then reads a size-limited body and parses it. parseUpdateResponse turns such
 * an answer into an UpdateInfo, keeping the download address and digest only if a token checked by
 * verifySignedToken names the same ones. Failure shows as empty or default values, which callers
 * have to test for, and no state is kept between calls. The remaining functions are text helpers
 * for base64url, release notes, URL escaping and dotted versions.
 */
#include "app/UpdateProtocol.h"

#include "app/UpdateChecker.h"
#include "app/UpdateCrypto.h"
#include "app/UpdateWorker.h"
#include "stores/JsonValue.h"

#if JUCE_LINUX && ! JUCE_USE_CURL
#error "The update transport needs JUCE_USE_CURL=1: without libcurl JUCE on Linux reaches only http:// addresses"
#endif

namespace qel
{
namespace
{
// Applies to each hop's connection separately; the time for the whole request is bounded by the
// optional deadline.
constexpr int connectionTimeoutMs = 10000;
// Five redirects mean up to six requests, since the first one is hop 0.
constexpr int maxRedirects = 5;

bool isRedirect (int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// A manifest names the system its installer is for. One of the older form names none and
// counts only where its installer can run on one system alone: ".exe" Windows, ".pkg" macOS.
bool isForSystem (const juce::var& manifest, const juce::String& url, const juce::String& os)
{
    // The manifest must already be known to be a JSON object, because the pointer is used
    // unchecked; parseUpdateResponse tests that earlier in its && chain. An "os" that is present
    // but not a string is refused instead of falling back to the extension.
    if (manifest.getDynamicObject()->hasProperty ("os"))
        return manifest["os"].isString() && manifest["os"].toString() == os;
    // The leading "/" gives juce::File the absolute path it expects. Lower case lets "Setup.EXE"
    // count as ".exe".
    const auto extension = juce::File ("/" + updateFileNameForUrl (url)).getFileExtension().toLowerCase();
    return (os == "win" && extension == ".exe") || (os == "mac" && extension == ".pkg");
}

// Tells an absolute address from a relative one by what stands before the first colon. "/a:b" and
// "a/b:c" are relative, because a slash cannot be part of a scheme.
bool hasScheme (const juce::String& text)
{
    const int colon = text.indexOfChar (':');
    if (colon <= 0 || ! juce::CharacterFunctions::isLetter (text[0]))
        return false;
    return text.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
}

// The toolkit's own check stops at a zero byte and lets a malformed tail through.
bool wellFormedUtf8 (std::string_view bytes) { return validUtf8 (bytes) == bytes; }

// The body's bytes, or nothing when it is over the limit, cut off or not well-formed UTF-8.
std::optional<std::string> readBody (juce::WebInputStream& stream)
{
    // An announced body over the limit is not read at all.
    if (stream.getTotalLength() > maxJsonBodyBytes)
        return std::nullopt;

    juce::MemoryBlock data;
    juce::HeapBlock<char> block (65536);
    for (;;)
    {
        const int got = stream.read (block.get(), 65536);
        if (got <= 0)
            break;
        // Needed besides the announced length, which may be unknown. Testing before the append
        // keeps the buffer from growing past the limit.
        if (data.getSize() + static_cast<size_t> (got) > static_cast<size_t> (maxJsonBodyBytes))
            return std::nullopt;
        data.append (block.get(), static_cast<size_t> (got));
    }

    // The loop ends alike at the end of the body and on a failed read, so only this test tells a
    // complete body from a broken one.
    if (stream.isError())
        return std::nullopt;
    // The explicit length keeps a zero byte from ending the copy early, so the check below sees
    // the whole body.
    std::string bytes (static_cast<const char*> (data.getData()), data.getSize());
    if (! wellFormedUtf8 (bytes))
        return std::nullopt;
    return bytes;
}

// Gives a character's six-bit value, or -1 for one outside the URL-safe alphabet, which includes
// "+", "/" and the padding "=".
int base64UrlValue (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<int> (c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int> (c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return static_cast<int> (c - '0') + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

int compareNumberTexts (const juce::String& a, const juce::String& b)
{
    // Both are digit runs without leading zeros: the longer is greater, else the order of characters.
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;
    return a.compare (b);
}

// A part above this is taken for a mistake, not a version: once seen, it would outrank every
// real version for good.
constexpr const char* maxVersionPart = "1000000";

// A dotted version's numeric parts, each without leading zeros; nothing when it is not one.
std::optional<juce::StringArray> versionParts (const juce::String& version)
{
    // An empty text yields no tokens and would otherwise pass as a version without parts.
    if (version.isEmpty())
        return std::nullopt;
    juce::StringArray parts;
    // Empty tokens are kept, so "1..2" and "1." are refused by the test in the loop.
    parts.addTokens (version, ".", {});
    for (auto& part : parts)
    {
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return std::nullopt;
        // Trimming comes after the test for an empty part, since "0" itself becomes empty here.
        // "007" becomes "7".
        part = part.trimCharactersAtStart ("0");
        // Comparing as text lets a digit run of any length be judged without integer overflow.
        // 1000000 itself still passes.
        if (compareNumberTexts (part, juce::String (maxVersionPart)) > 0)
            return std::nullopt;
    }
    return parts;
}

} // namespace

// A default response means that no answer came, whether from a bad address, a failed connection, a
// redirect elsewhere or a timeout. A status with empty json means the service did answer, but its
// body could not be used.
HttpJsonResponse httpJsonRequest (const juce::String& baseAddress, const juce::String& method, const juce::String& path,
                                  const juce::var& body, int overallTimeoutMs)
{
    if (baseAddress.isEmpty())
        return {};

    const bool post = method == "POST";
    // The JSON goes on one line, with up to 15 decimal places.
    const auto postData = post ? juce::JSON::toString (body, true, 15) : juce::String();
    std::optional<ScopedTransferWatch::Clock::time_point> deadline;
    // Fixed once before the first request, so all redirect hops share the same time. Zero or less
    // means no overall limit.
    if (overallTimeoutMs > 0)
        deadline = ScopedTransferWatch::Clock::now() + std::chrono::milliseconds (overallTimeoutMs);

    // Only the configured origin answers: an answer from anywhere else is unsigned text that
    // would count as the service's.
    auto opened = openWithinOrigin (
        baseAddress + path,
        [&] (const juce::String& address) {
            // Sent exactly as built: the query is already escaped.
            auto url = juce::URL::createWithoutParsing (address);
            if (post)
                url = url.withPOSTData (postData);
            // Each hop runs this lambda again, so method and body are repeated at the new address.
            auto stream = std::make_unique<juce::WebInputStream> (url, post);
            stream->withCustomRequestCommand (method)
                .withExtraHeaders ("Content-Type: application/json")
                .withConnectionTimeout (connectionTimeoutMs);
            return stream;
        },
        deadline);
    if (opened.stream == nullptr)
        return {};

    HttpJsonResponse response;
    response.status = opened.stream->getStatusCode();
    // libcurl reports a refused or failed connection as a stream without a status.
    if (response.status <= 0)
        return {};
    // The result is not acted on until the watch has been asked, because the time can run out
    // while the body is being read.
    const auto answer = readBody (*opened.stream);
    // A transfer that ran out of time never reached the service.
    if (opened.watch->timedOut() || opened.watch->cancelled())
        return {};
    if (answer)
        response.json = parseBoundedJson (*answer);
    return response;
}

juce::String addressOrigin (const juce::String& address)
{
    const int separator = address.indexOf ("://");
    if (separator <= 0)
        return {};
    const auto scheme = address.substring (0, separator).toLowerCase();
    // Zero marks a scheme other than http and https, which has no origin here.
    const int defaultPort = scheme == "https" ? 443 : (scheme == "http" ? 80 : 0);
    if (defaultPort == 0)
        return {};

    const int start = separator + 3;
    int end = address.indexOfAnyOf ("/?#", start);
    if (end < 0)
        end = address.length();
    const auto authority = address.substring (start, end);
    // Host name or address and port; a user name ("@") or anything unusual is no origin.
    static const char* const authorityCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~[]:";
    if (authority.isEmpty() || ! authority.containsOnly (authorityCharacters))
        return {};

    juce::String host, port;
    if (authority.startsWithChar ('['))
    {
        // The closing bracket must be at index 2 or later, so "[]" is refused.
        const int close = authority.indexOfChar (']');
        if (close < 2)
            return {};
        host = authority.substring (0, close + 1);
        const auto rest = authority.substring (close + 1);
        if (rest.isNotEmpty() && ! rest.startsWithChar (':'))
            return {};
        port = rest.substring (1);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", false, false);
    }
    // Brackets are allowed only around an address at the start: "a[b]" contains them without
    // starting with one and is refused.
    if (host.isEmpty() || host.containsAnyOf ("[]") != host.startsWithChar ('['))
        return {};

    int portNumber = defaultPort;
    if (port.isNotEmpty())
    {
        // The length limit comes before the conversion, so the number cannot overflow an int. An
        // empty port, as in "host:", keeps the default.
        if (port.length() > 5 || ! port.containsOnly ("0123456789"))
            return {};
        portNumber = port.getIntValue();
        if (portNumber < 1 || portNumber > 65535)
            return {};
    }
    return scheme + "://" + host.toLowerCase() + ":" + juce::String (portNumber);
}

juce::String redirectTarget (const juce::String& from, const juce::String& locationText)
{
    const auto location = locationText.trim();
    if (location.isEmpty())
        return {};
    // addressOrigin looks no further than the host and port, so spaces and control characters in
    // the rest of the address have to be refused here.
    for (auto p = location.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return {};
    if (hasScheme (location))
        return location;

    const int separator = from.indexOf ("://");
    if (separator <= 0)
        return {};
    // The search starts behind "://", whose own slashes would otherwise be taken for the path.
    int pathStart = from.indexOfAnyOf ("/?#", separator + 3);
    if (pathStart < 0)
        pathStart = from.length();
    const auto prefix = from.substring (0, pathStart);
    // Must come before the test for a single slash, which would match too. Only the scheme and its
    // colon are taken over from the old address.
    if (location.startsWith ("//"))
        return from.substring (0, separator + 1) + location;
    if (location.startsWithChar ('/'))
        return prefix + location;

    // The query goes first, so that a slash inside it, as in "/a/b?x=/y", is not taken for the end
    // of the directory.
    auto path = from.substring (pathStart).upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    if (path.isEmpty())
        path = "/";
    if (location.startsWithChar ('?'))
        return prefix + path + location;
    return prefix + path.upToLastOccurrenceOf ("/", true, false) + location;
}

// On success the result holds the connected stream and its watch, with the body still unread.
// Otherwise the stream is null: timedOut and leftOrigin tell those two cases apart, and neither is
// set for an unusable address or a plain connection failure. makeStream must not return null, as
// its result is used at once.
OpenedTransfer openWithinOrigin (const juce::String& address,
                                 const std::function<std::unique_ptr<juce::WebInputStream> (const juce::String&)>& makeStream,
                                 std::optional<ScopedTransferWatch::Clock::time_point> deadline)
{
    OpenedTransfer opened;
    const auto origin = addressOrigin (address);
    if (origin.isEmpty())
        return opened;

    auto current = address;
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        auto stream = makeStream (current);
        // The toolkit would follow any redirect, to any place: each one is looked at here.
        stream->withNumRedirectsToFollow (0);
        // Created before connecting, so that the deadline covers the connection too. Being
        // declared after the stream, it is destroyed first when a hop ends.
        auto watch = std::make_unique<ScopedTransferWatch> (*stream, deadline);
        if (! stream->connect (nullptr) || watch->timedOut() || watch->cancelled())
        {
            opened.timedOut = watch->timedOut();
            return opened;
        }

        const auto location = stream->getResponseHeaders()["Location"];
        // A redirect status without a Location leads nowhere, so it is handed back as the final
        // answer.
        if (! isRedirect (stream->getStatusCode()) || location.isEmpty())
        {
            opened.stream = std::move (stream);
            // The watch goes along with the stream because reading the body still counts against
            // the deadline; httpJsonRequest asks it again afterwards.
            opened.watch = std::move (watch);
            return opened;
        }
        const auto target = redirectTarget (current, location);
        // Compared with the first address's origin, not the previous hop's. A change from https to
        // http, or to another port, counts as leaving.
        if (target.isEmpty() || addressOrigin (target) != origin)
        {
            opened.leftOrigin = true;
            return opened;
        }
        current = target;
    }
    // Too many redirects: as if it had left.
    opened.leftOrigin = true;
    return opened;
}

HttpJsonTransport makeHttpJsonTransport (const juce::String& baseAddress, int overallTimeoutMs)
{
    // The values are captured by copy, so the returned function does not depend on the arguments'
    // lifetime.
    return [baseAddress, overallTimeoutMs] (const juce::String& method, const juce::String& path, const juce::var& body) { return httpJsonRequest (baseAddress, method, path, body, overallTimeoutMs); };
}

// Collects six bits per character and writes a byte whenever eight are waiting. "TWE" has the
// values 19, 22 and 4: the first two give 77 with four bits left, the third gives 97, and the last
// two bits are dropped. Empty text succeeds with no bytes; a foreign character fails and leaves
// the output empty.
bool decodeBase64Url (const juce::String& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::uint32_t bits = 0;
    int pending = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int value = base64UrlValue (*p);
        if (value < 0)
        {
            out.clear();
            return false;
        }
        // At most 12 bits are waiting at any time, so cutting to 24 loses none that are still
        // needed.
        bits = ((bits << 6) | static_cast<std::uint32_t> (value)) & 0xffffffu;
        pending += 6;
        if (pending >= 8)
        {
            pending -= 8;
            out.push_back (static_cast<std::uint8_t> ((bits >> pending) & 0xffu));
        }
    }
    return true;
}

// Takes a token of the form payload.signature and returns the payload's JSON object, or a void
// value on any failure. The signature is checked before the payload is parsed, so unsigned text
// does not reach the JSON parser.
juce::var verifySignedToken (const juce::String& tokenText, const std::vector<std::uint8_t>& publicKey)
{
    // The key is passed on as a bare pointer without a length, so its size has to be settled here,
    // as the signature's 64 bytes are below.
    if (publicKey.size() != 32)
        return {};

    const auto token = tokenText.trim();
    const int dot = token.indexOfChar ('.');
    // Requires exactly one dot, with something before it.
    if (dot <= 0 || token.indexOfChar (dot + 1, '.') >= 0)
        return {};

    const auto payloadPart = token.substring (0, dot);
    std::vector<std::uint8_t> signature, payload;
    if (! decodeBase64Url (token.substring (dot + 1), signature) || signature.size() != 64)
        return {};
    if (! decodeBase64Url (payloadPart, payload))
        return {};

    // The signature covers the payload part's characters as they stand in the token.
    const auto signedText = payloadPart.toStdString();
    if (! verifyEd25519 (signature.data(), signedText.data(), signedText.size(), publicKey.data()))
        return {};

    const std::string_view payloadText (reinterpret_cast<const char*> (payload.data()), payload.size());
    if (! wellFormedUtf8 (payloadText))
        return {};
    auto manifest = parseBoundedJson (payloadText);
    const auto& version = manifest["v"];
    // Only the integer 1 is accepted; the text "1" or true is refused, although a conversion would
    // turn them into 1.
    if (! isJsonObject (manifest) || ! (version.isInt() || version.isInt64()) || static_cast<juce::int64> (version) != 1)
        return {};
    return manifest;
}

// Without a "latest" the result stays invalid. The manifest is compared on product, latest, url
// and sha512, while notes, minSupported, updateAvailable and required are taken from the answer
// itself.
UpdateInfo parseUpdateResponse (const juce::var& answer, const std::vector<std::uint8_t>& publicKey, const juce::String& os)
{
    UpdateInfo info;
    if (! isJsonObject (answer) || answer["latest"].toString().isEmpty())
        return info;

    info.valid = true;
    info.latest = answer["latest"].toString();
    info.minSupported = answer["min_supported"].toString();
    info.notes = cleanReleaseNotes (answer["notes"].toString());
    if (answer["url"].isString())
        info.url = answer["url"].toString();
    if (answer["sha512"].isString())
        info.sha512 = answer["sha512"].toString();
    info.updateAvailable = static_cast<bool> (answer["update_available"]);
    info.required = static_cast<bool> (answer["required"]);

    // The manifest vouches for the version, for this system; the address and digest count
    // only when it names them too.
    const auto manifest = answer["signed"].isString() ? verifySignedToken (answer["signed"].toString(), publicKey) : juce::var();
    // The object test must stay first, since isForSystem relies on it.
    info.latestSigned = isJsonObject (manifest)
                        && manifest["kind"].isString() && manifest["kind"].toString() == "update"
                        && manifest["product"].toString() == answer["product"].toString()
                        && manifest["latest"].toString() == info.latest
                        && isForSystem (manifest, manifest["url"].toString(), os);
    // The address must match exactly, while the digest may differ in letter case.
    const bool confirmed = info.latestSigned && manifest["url"].toString() == info.url
                           && manifest["sha512"].toString().equalsIgnoreCase (info.sha512);
    if (! confirmed)
    {
        // Both are cleared together, so a version can be reported as signed and still come without
        // a download address.
        info.url = {};
        info.sha512 = {};
    }
    return info;
}

// Turns the notes into a single line of at most maxNotesLength characters. " a\n\n b " becomes "a
// b".
juce::String cleanReleaseNotes (const juce::String& notes)
{
    juce::String cleaned;
    // A character takes at most four bytes in UTF-8, so the reservation is bounded however long
    // the input is.
    cleaned.preallocateBytes (static_cast<size_t> (std::min (notes.getNumBytesAsUTF8(), static_cast<size_t> (maxNotesLength) * 4)));
    int length = 0;
    bool pendingSpace = false;
    for (auto p = notes.getCharPointer(); ! p.isEmpty() && length < maxNotesLength; ++p)
    {
        const auto c = *p;
        // Breaks become spaces; controls and the marks that turn or isolate the direction of
        // text (which can make "gnp.exe" read as "exe.png") go.
        const bool breaks = c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == ' ';
        const bool dropped = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
                             || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
        // Has to come before the test for dropped characters, which tab and line breaks would also
        // meet.
        if (breaks)
        {
            // A gap is only remembered here and written before the next visible character. Runs
            // therefore shrink to one space, and none appears at the start or end.
            pendingSpace = length > 0;
            continue;
        }
        if (dropped)
            continue;
        // The space needs room for itself and the character after it, so the limit holds and the
        // text does not end in a space.
        if (pendingSpace && length + 1 < maxNotesLength)
        {
            cleaned += ' ';
            ++length;
        }
        pendingSpace = false;
        cleaned += c;
        ++length;
    }
    return cleaned;
}

// Escapes the UTF-8 bytes, not the characters: "é" becomes "%C3%A9" and a space "%20". The result
// suits httpJsonRequest, which sends its path without further escaping.
juce::String escapeUrlParameter (const juce::String& text)
{
    static const char* const hex = "0123456789ABCDEF";
    const auto utf8 = text.toStdString();
    std::string escaped;
    escaped.reserve (utf8.size());
    // The bytes must be unsigned: a negative value shifted right would index outside the hex
    // table.
    for (const unsigned char c : utf8)
    {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                || c == '_' || c == '-' || c == '.' || c == '~' || c == '(' || c == ')';
        if (unreserved)
            escaped.push_back (static_cast<char> (c));
        else
        {
            escaped.push_back ('%');
            escaped.push_back (hex[c >> 4]);
            escaped.push_back (hex[c & 15]);
        }
    }
    return juce::String (escaped);
}

// Compares part by part as numbers, so "1.10" is above "1.9" and "1.2" equals "1.2.0". Gives
// nothing if either text is not a dotted version, which callers must keep apart from 0, meaning
// equal.
std::optional<int> compareDottedVersions (const juce::String& a, const juce::String& b)
{
    const auto left = versionParts (a);
    const auto right = versionParts (b);
    if (! left || ! right)
        return std::nullopt;
    const int count = std::max (left->size(), right->size());
    for (int i = 0; i < count; ++i)
    {
        // StringArray answers an empty text past its end; an empty part is 0.
        if (const int order = compareNumberTexts ((*left)[i], (*right)[i]); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isDottedVersion (const juce::String& text) { return versionParts (text).has_value(); }

// An unreadable version on either side gives false, so false does not prove that the candidate is
// older or equal.
bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto order = compareDottedVersions (candidate, current);
    return order.has_value() && *order > 0;
}
} // namespace qel
