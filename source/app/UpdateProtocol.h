#pragma once

#include "app/UpdateWorker.h"
#include "stores/BoundedJson.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The client side of the update service: an HTTP transport that exchanges JSON, the
// reading of its answer, and the check of the signed manifest that vouches for the
// download address and its digest. Nothing here throws or retries; every failure ends
// as a record with empty fields.
namespace qel
{
struct HttpJsonResponse
{
    int status = 0; // the HTTP status, 0 when no connection could be made
    juce::var json; // the parsed body; void when there is none or it is not JSON
};

// (method, path with its query, JSON body or void) -> answer.
using HttpJsonTransport = std::function<HttpJsonResponse (const juce::String& method, const juce::String& pathAndQuery,
                                                          const juce::var& body)>;

// The reading of one answer of the update service.
struct UpdateInfo
{
    bool valid = false;   // a JSON object with a non-empty "latest"
    bool reached = false; // the service answered with a status from 200 to 299
    juce::String latest, minSupported, notes;
    juce::String url, sha512; // empty unless the signed manifest confirms them
    bool updateAvailable = false;
    bool required = false;
    bool latestSigned = false; // "latest" is the one a manifest for this system vouches for
};

// Release notes are shown cut to this many characters.
inline constexpr int maxNotesLength = 2000;

// Bodies larger than this count as no JSON.
inline constexpr int maxJsonBodyBytes = 1 << 20;
// A query ends after this long, whatever the server does.
inline constexpr int defaultQueryTimeoutMs = 30000;

// One request to base + path. POST sends the body as one line of JSON; other methods send
// none. An empty base address answers status 0 without any network access.
HttpJsonResponse httpJsonRequest (const juce::String& baseAddress, const juce::String& method, const juce::String& path,
                                  const juce::var& body, int overallTimeoutMs = defaultQueryTimeoutMs);

HttpJsonTransport makeHttpJsonTransport (const juce::String& baseAddress, int overallTimeoutMs = defaultQueryTimeoutMs);

// The origin of an absolute http or https address: "scheme://host:port", scheme and host in
// lower case, the port always written. Empty when the text is no such address (another
// scheme, no host, a user name, a port that is no number from 1 to 65535).
juce::String addressOrigin (const juce::String& address);

// The absolute address a redirect from `from` leads to, by its Location header; empty when
// the header cannot be read as one.
juce::String redirectTarget (const juce::String& from, const juce::String& location);

// An answer opened by openWithinOrigin: its stream, null when there is none, and the watch
// over it (destroyed first).
struct OpenedTransfer
{
    std::unique_ptr<juce::WebInputStream> stream;
    std::unique_ptr<ScopedTransferWatch> watch;
    bool leftOrigin = false; // a redirect led out of the address's origin and was not followed
    bool timedOut = false;   // the deadline passed before an answer came
};

// Opens the address and follows up to five redirects, each only while it stays within the
// address's origin: a redirect anywhere else (plain http, another host or port) ends the
// transfer without an answer. `makeStream` prepares the request for each address alike; the
// deadline, when given, covers all of them.
OpenedTransfer openWithinOrigin (const juce::String& address,
                                 const std::function<std::unique_ptr<juce::WebInputStream> (const juce::String&)>& makeStream,
                                 std::optional<ScopedTransferWatch::Clock::time_point> deadline);

// Reads the service's answer to the system `os`; `reached` stays false (the caller sets it).
UpdateInfo parseUpdateResponse (const juce::var& answer, const std::vector<std::uint8_t>& publicKey, const juce::String& os);

// Release notes as they may be shown: at most maxNotesLength characters, each run of line
// breaks, tabs and spaces one space, control characters and direction marks left out.
juce::String cleanReleaseNotes (const juce::String& notes);

// The payload object of a manifest token that verifies under the key, or void.
juce::var verifySignedToken (const juce::String& token, const std::vector<std::uint8_t>& publicKey);

// base64url without padding; false on any other character. The output is cleared first.
bool decodeBase64Url (const juce::String& text, std::vector<std::uint8_t>& out);

// Escapes a URL query value: every byte but ASCII letters, digits and _ - . ~ ( ) becomes %XX.
juce::String escapeUrlParameter (const juce::String& text);

// A JSON object (juce::var counts arrays as objects too).
inline bool isJsonObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

// Compares dotted versions by their numeric parts (missing parts are 0): negative, 0 or
// positive; nothing when either is not made of digits and dots.
std::optional<int> compareDottedVersions (const juce::String& a, const juce::String& b);
bool isDottedVersion (const juce::String& text);
// True only when `candidate` is a dotted version greater than `current`.
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
} // namespace qel
