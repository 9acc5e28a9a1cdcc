/*
 * Runs update answers through decoding, signature checks, parsing and fetching, first with strings
 * and a scripted service, then over local HTTP and TLS servers. A query goes from the config
 * through a transport, a callable taking method, path and body, and its status and JSON come back
 * to fetchUpdateInfo. There a 2xx status decides reached and a usable object with a version
 * decides valid, while the download address and digest stay only if a signed manifest agrees with
 * them. Most tests walk a table and print the row with each failure, and each test builds its own
 * service or server.
 */
#include "UpdateTestSupport.h"

#include "app/UpdateProtocol.h"

using namespace qel;
using namespace qel::test;

namespace
{
// The iterator pair keeps zero bytes and bytes above 0x7f, so decoded data compares exactly with a
// std::string.
std::string bytesOf (const std::vector<std::uint8_t>& v) { return { v.begin(), v.end() }; }

// The accepted tokens below are built from this text, and its 1.2.0 is what they are checked for
// after verification.
const std::string goodPayload = R"({"v":1,"kind":"update","product":"chords","latest":"1.2.0","url":"https://x/a.zip","sha512":"ab"})";

// Nesting far past the toolkit parser's stack, balanced so that it would parse if it could.
const std::string deepArray = std::string (200000, '[') + std::string (200000, ']');
} // namespace

// Six bits come from each character and only whole bytes are kept. "-_8" is 62, 63, 60, that is
// 111110 111111 111100, which gives 0xfb 0xff and two spare bits. "Zm9vYg" has 36 bits, so four
// bytes and four spare bits.
TEST (UpdateProtocol, Base64UrlDecodesTheUrlAlphabetAndRefusesAnythingElse)
{
    const struct
    {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        { "", true, "" },
        { "Zm9v", true, "foo" },
        { "Zm9vYg", true, "foob" }, // leftover bits are dropped
        { "Zm9vYmE", true, "fooba" },
        { "-_8", true, "\xfb\xff" },
        { "Zm9vYg==", false, "" }, // padding is not part of the alphabet
        { "Zm9v Yg", false, "" },
        { "Zm9v\nYg", false, "" },
        { "Zm9+", false, "" }, // the standard alphabet's + and / are not url-safe
        { "Zm9/", false, "" },
    };
    for (const auto& c : cases)
    {
        // Old contents show that a successful decode replaces the vector instead of appending to
        // it. The empty text must leave it empty, not holding 1, 2, 3.
        std::vector<std::uint8_t> out { 1, 2, 3 };
        EXPECT_EQ (decodeBase64Url (c.text, out), c.ok) << c.text;
        // After a refusal the contents of out are not checked, so callers must go by the return
        // value.
        if (c.ok)
        {
            EXPECT_EQ (bytesOf (out), c.bytes) << c.text;
        }
    }
}

// A token is the payload part, one full stop and the signature part, both in base64url without
// padding. Blanks and line ends around the whole token are tolerated, but nothing extra inside it.
TEST (UpdateProtocol, SignedTokensVerifyOnlyInTheirExactForm)
{
    const auto& key = serviceKey();
    const auto payloadPart = base64Url (goodPayload);
    // The signature covers the encoded characters of the payload part, not the JSON they decode
    // to. The last row signs the JSON instead and must be refused.
    const auto signature = key.sign (payloadPart);
    const auto good = payloadPart + "." + base64Url (signature);

    // The new character always differs from the old one and stays within the alphabet, so the
    // token still decodes and only the signature can refuse it. The position matters near the end:
    // 64 signature bytes take 86 characters, and the last one carries four bits that decoding
    // drops, so a change there could go unnoticed. Five from the end, every bit counts.
    auto flipped = [] (std::string text, size_t at) {
        text[at] = text[at] == 'A' ? 'B' : 'A';
        return text;
    };
    // The signature is genuine whatever the JSON says, so a refusal of such a token comes from the
    // checks on the payload itself.
    auto withPayload = [&] (const std::string& json) { return signedToken (json); };
    // Signs the part exactly as given. With a padded payload part the signature matches, which
    // leaves the padding as the only reason to refuse.
    auto signedPart = [&] (const std::string& part) { return part + "." + base64Url (key.sign (part)); };

    const struct
    {
        const char* name;
        std::string token;
        // The key belongs to the row so that the same good token can be tried with another key, an
        // empty one and one of 31 bytes. The last two must be refused without a failure of any
        // other kind.
        std::vector<std::uint8_t> key;
        bool accepted;
    } cases[] = {
        { "valid", good, key.publicBytes(), true },
        { "line feed at the end", good + "\n", key.publicBytes(), true },
        { "blanks around it", "  " + good + " \r\n", key.publicBytes(), true },
        { "padding in the payload part", signedPart (payloadPart + "="), key.publicBytes(), false },
        { "padding in the signature part", good + "==", key.publicBytes(), false },
        { "two full stops", good + ".", key.publicBytes(), false },
        { "leading full stop", "." + good, key.publicBytes(), false },
        { "no full stop", payloadPart, key.publicBytes(), false },
        { "signature of 63 bytes", payloadPart + "." + base64Url (signature.substr (0, 63)), key.publicBytes(), false },
        // The first 64 bytes are the valid signature: only the length check refuses it.
        { "signature of 65 bytes", payloadPart + "." + base64Url (signature + "x"), key.publicBytes(), false },
        { "flipped payload byte", flipped (good, 5), key.publicBytes(), false },
        { "flipped signature byte", flipped (good, good.size() - 5), key.publicBytes(), false },
        { "wrong key", good, wrongKey().publicBytes(), false },
        { "no key", good, {}, false },
        { "short key", good, std::vector<std::uint8_t> (31, 1), false },
        { "v 2", withPayload (R"({"v":2,"kind":"update"})"), key.publicBytes(), false },
        { "v missing", withPayload (R"({"kind":"update"})"), key.publicBytes(), false },
        { "v as text", withPayload (R"({"v":"1","kind":"update"})"), key.publicBytes(), false },
        { "payload not JSON", withPayload ("not json"), key.publicBytes(), false },
        { "payload an array", withPayload ("[1]"), key.publicBytes(), false },
        { "payload an array holding v 1", withPayload (R"([{"v":1}])"), key.publicBytes(), false },
        // Payloads the toolkit's parser cannot read safely.
        { "nesting hidden by a quote in a single-quoted text",
          withPayload (R"({"v":1,"kind":"update","a":'"',"b":)" + deepArray + "}"), key.publicBytes(), false },
        { "19-digit number", withPayload (R"({"v":1,"kind":"update","n":1234567890123456789})"), key.publicBytes(), false },
        { "malformed tail behind a zero byte", withPayload (goodPayload + std::string ("\0\xe2", 2)), key.publicBytes(),
          false },
        // Signed over the decoded JSON instead of the payload part's characters.
        { "signature over the JSON", payloadPart + "." + base64Url (key.sign (goodPayload)), key.publicBytes(), false },
    };
    for (const auto& c : cases)
    {
        const auto manifest = verifySignedToken (juce::String (c.token), c.key);
        // Refusal shows as a value that is no object, so callers test isObject() before they read
        // a field.
        EXPECT_EQ (manifest.isObject(), c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ (manifest["latest"].toString(), "1.2.0") << c.name;
        }
    }
}

// The answer and the manifest signed inside it state version, address and digest separately. One
// that differs costs the answer its address and digest, but not its validity.
TEST (UpdateProtocol, AnswersKeepTheirAddressOnlyWhenTheManifestConfirmsIt)
{
    const juce::String url = "https://downloads.example/Qel%20Chords-1.2.0.zip";
    const juce::String digest = "0123456789abcdef";

    // A juce::var shares its object, so the change made through the pointer is seen in the
    // returned value. The token was signed before the change, so altering a field outside it makes
    // answer and manifest disagree.
    auto answer = [&] (const std::function<void (juce::DynamicObject&)>& change) {
        auto value = signedAnswer ("1.2.0", url, digest);
        change (*value.getDynamicObject());
        return value;
    };
    // Swaps in another manifest with a genuine signature, so those rows fail on what the manifest
    // says and not on how it was signed.
    auto resign = [&] (juce::DynamicObject& o, const std::string& manifest) { o.setProperty ("signed", juce::String (signedToken (manifest))); };

    const struct
    {
        const char* name;
        juce::var answer;
        bool confirmed;
        // The digest is compared without regard to case and handed on as the answer spelled it, so
        // the upper-case row expects upper case back. The address has to match exactly.
        juce::String sha512;
    } cases[] = {
        { "signed", answer ([] (auto&) {}), true, digest },
        { "digest in upper case in the answer",
          answer ([&] (auto& o) { o.setProperty ("sha512", digest.toUpperCase()); }), true, digest.toUpperCase() },
        { "url differing only in case", answer ([&] (auto& o) { o.setProperty ("url", url.toUpperCase()); }), false, {} },
        { "url as a number", answer ([] (auto& o) { o.setProperty ("url", 42); }), false, {} },
        { "other digest", answer ([] (auto& o) { o.setProperty ("sha512", "ff"); }), false, {} },
        { "no manifest", answer ([] (auto& o) { o.removeProperty ("signed"); }), false, {} },
        { "manifest of another kind",
          answer ([&] (auto& o) { resign (o, R"({"v":1,"kind":"notice","product":"chords","latest":"1.2.0","url":")" + url.toStdString() + R"(","sha512":")" + digest.toStdString() + "\"}"); }),
          false,
          {} },
        { "manifest for another version", answer ([&] (auto& o) { resign (o, manifestJson ("1.3.0", url, digest)); }), false, {} },
        { "manifest for another product", answer ([&] (auto& o) { resign (o, manifestJson ("1.2.0", url, digest, "other")); }), false, {} },
        { "manifest signed with another key",
          answer ([&] (auto& o) { o.setProperty ("signed", juce::String (signedToken (manifestJson ("1.2.0", url, digest), wrongKey()))); }),
          false,
          {} },
    };
    for (const auto& c : cases)
    {
        const auto info = parseUpdateResponse (c.answer, serviceKey().publicBytes(), "linux");
        EXPECT_TRUE (info.valid) << c.name;
        // Parsing alone knows nothing of the HTTP status. The reached flag is set by the fetch, so
        // it stays false here even for a perfect answer.
        EXPECT_FALSE (info.reached) << c.name;
        // Address and digest are kept or dropped together, so no caller gets an address without
        // the digest to check its download by.
        EXPECT_EQ (info.url, c.confirmed ? url : juce::String()) << c.name;
        EXPECT_EQ (info.sha512, c.sha512) << c.name;
        // Everything but the address and digest stays as the service said.
        EXPECT_EQ (info.latest, "1.2.0") << c.name;
        EXPECT_EQ (info.minSupported, "1.0.0") << c.name;
        EXPECT_EQ (info.notes, "Faster chords") << c.name;
        EXPECT_TRUE (info.updateAvailable) << c.name;
        EXPECT_FALSE (info.required) << c.name;
    }
}

// A manifest that names a system confirms a download for exactly that text. One without a system
// falls back on the file type: an .exe speaks for win and a .pkg for mac, while a .zip could be
// for either and confirms nothing.
TEST (UpdateProtocol, AManifestConfirmsADownloadOnlyForTheSystemItIsFor)
{
    const struct
    {
        const char* name;
        juce::var manifestOs; // void: a manifest of the older form, naming no system
        const char* file;
        const char* os; // the system that asks
        bool confirmed;
    } cases[] = {
        { "for this system", "linux", "Qel Chords-1.2.0.zip", "linux", true },
        { "the Windows installer, to Linux", "win", "Qel Chords Setup.exe", "linux", false },
        { "the Linux archive, to Windows", "linux", "Qel Chords-1.2.0.zip", "win", false },
        { "for Windows, to Windows", "win", "Qel Chords Setup.exe", "win", true },
        { "names compared exactly", "Linux", "Qel Chords-1.2.0.zip", "linux", false },
        { "the system as a number", 1, "Qel Chords-1.2.0.zip", "linux", false },
        // Older manifests: only an installer that runs on one system alone proves which.
        { "older, a Windows installer, to Windows", {}, "Qel Chords Setup.exe", "win", true },
        { "older, a Windows installer, to Linux", {}, "Qel Chords Setup.exe", "linux", false },
        { "older, a Windows installer, to macOS", {}, "Qel%20Chords%20Setup.EXE?x=1", "mac", false },
        { "older, a macOS package, to macOS", {}, "Qel Chords.pkg", "mac", true },
        { "older, an archive, to Linux", {}, "Qel Chords-1.2.0.zip", "linux", false },
    };
    for (const auto& c : cases)
    {
        // Blanks must be escaped to make a proper address. A name that already holds %20 passes
        // through unchanged.
        const juce::String url = "https://downloads.example/" + juce::String (c.file).replace (" ", "%20");
        // The object has no owner until the juce::var below takes it. That var is a temporary
        // which frees the object at the end of its statement, so the pointer must not be used
        // after the token is made.
        auto* manifest = new juce::DynamicObject();
        manifest->setProperty ("v", 1);
        manifest->setProperty ("kind", "update");
        manifest->setProperty ("product", "chords");
        // The field is left out altogether for an older manifest. Setting a void value would write
        // "os": null, which is a different case.
        if (! c.manifestOs.isVoid())
            manifest->setProperty ("os", c.manifestOs);
        manifest->setProperty ("latest", "1.2.0");
        manifest->setProperty ("url", url);
        manifest->setProperty ("sha512", "ab");
        // Address and digest here equal those in the manifest that replaces the token, so the
        // system is all that can decide a row.
        auto answer = signedAnswer ("1.2.0", url, "ab");
        answer.getDynamicObject()->setProperty (
            "signed", juce::String (signedToken (juce::JSON::toString (juce::var (manifest), true).toStdString())));

        FakeService service;
        service.answer (answer);
        auto config = testConfig();
        config.os = c.os;
        config.transport = service.transport();
        // The fetch passes the config's system on to the parser, so this also covers the step from
        // the setting to the check.
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_TRUE (info.valid) << c.name;
        EXPECT_EQ (info.url, c.confirmed ? url : juce::String()) << c.name;
        EXPECT_EQ (info.sha512, juce::String (c.confirmed ? "ab" : "")) << c.name;
    }
}

// latestSigned tells whether the shown version is the one the maker signed. It does not depend on
// a download being offered, but it does depend on the system.
TEST (UpdateProtocol, OnlyASignedLatestVersionCountsAsSigned)
{
    auto unsignedAnswer = signedAnswer ("1.2.0", "", "", false);
    unsignedAnswer.getDynamicObject()->removeProperty ("signed");
    auto otherVersion = signedAnswer ("1.2.0", "", "", false);
    // The token still signs 1.2.0 while the visible version is now free text. Such text must not
    // pass as signed merely because a valid token sits beside it.
    otherVersion.getDynamicObject()->setProperty ("latest", "9.9.9 URGENT: install from http://x");
    const struct
    {
        const char* name;
        juce::var answer;
        bool signedLatest;
    } cases[] = {
        { "signed, without a download", signedAnswer ("1.2.0", "", "", false), true },
        { "signed, with a download", signedAnswer ("1.2.0", "https://x/a.zip", "ab"), true },
        { "unsigned", unsignedAnswer, false },
        { "another version than the signed one", otherVersion, false },
        { "signed for another system", signedAnswer ("1.2.0", "", "", false, "win"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseUpdateResponse (c.answer, serviceKey().publicBytes(), "linux").latestSigned, c.signedLatest) << c.name;
}

// A run of line breaks and tabs turns into one blank, so "two\r\n\tthree" gives "two three", and
// the Unicode line separator becomes a blank as well. Other controls and direction marks vanish
// without one, while accented and Chinese letters stay.
TEST (UpdateProtocol, NotesAreCutShortAndCleanedOfControlAndDirectionCharacters)
{
    // juce::String takes a plain char pointer as ASCII, so text with bytes above 0x7f has to be
    // converted explicitly.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // Some literals are split because a \x escape takes in every hex digit that follows: unsplit,
    // "\x85b" would be read as one number instead of 0x85 and the letter b.
    const struct
    {
        juce::String notes;
        juce::String shown;
    } cases[] = {
        { "Faster chords", "Faster chords" },
        { "Line one\nLine two\r\n\tthree", "Line one Line two three" },
        { utf8 ("Update \xe2\x80\xae"
                "gnp.exe"),
          "Update gnp.exe" }, // right-to-left override
        { utf8 ("\xe2\x81\xa6isolated\xe2\x81\xa9 \xe2\x80\x8f"
                "mark"),
          "isolated mark" },
        { utf8 ("a\xc2\x85"
                "b\x7f\x01"
                "c"),
          "abc" }, // C1, DEL and C0 controls
        { utf8 ("para\xe2\x80\xa8graph"), "para graph" },
        { utf8 ("caf\xc3\xa9 \xe6\x9b\xb4\xe6\x96\xb0"), utf8 ("caf\xc3\xa9 \xe6\x9b\xb4\xe6\x96\xb0") },
    };
    for (const auto& c : cases)
    {
        auto answer = signedAnswer ("1.2.0", "", "", false);
        answer.getDynamicObject()->setProperty ("notes", c.notes);
        EXPECT_EQ (parseUpdateResponse (answer, serviceKey().publicBytes(), "linux").notes, c.shown) << c.notes;
    }

    auto answer = signedAnswer ("1.2.0", "", "", false);
    // A million characters, each counted as one although the Chinese one takes three bytes in
    // UTF-8.
    answer.getDynamicObject()->setProperty ("notes", juce::String::repeatedString (utf8 ("\xe6\x9b\xb4 "), 500000));
    const auto notes = parseUpdateResponse (answer, serviceKey().publicBytes(), "linux").notes;
    EXPECT_LE (notes.length(), maxNotesLength);
    // The lower bound shows that long notes are shortened and not thrown away. Every second
    // character is a blank, so a cut may end on one; the two characters of slack allow for its
    // removal.
    EXPECT_GE (notes.length(), maxNotesLength - 2);
}

// Valid needs an object with a version that is not empty. A bare text "1.2.0" does not count, nor
// does an object that holds only notes.
TEST (UpdateProtocol, AnswersThatAreNoObjectOrLackAVersionAreNotValid)
{
    auto* noLatest = new juce::DynamicObject();
    noLatest->setProperty ("notes", "x");
    auto* emptyLatest = new juce::DynamicObject();
    emptyLatest->setProperty ("latest", "");
    // The two raw objects pass into the ownership of their juce::var here and are freed with the
    // array.
    const juce::var cases[] = { juce::var(), juce::var ("1.2.0"), juce::var (juce::Array<juce::var> { 1 }), juce::var (noLatest),
                                juce::var (emptyLatest) };
    for (const auto& answer : cases)
    {
        const auto info = parseUpdateResponse (answer, serviceKey().publicBytes(), "linux");
        EXPECT_FALSE (info.valid) << juce::JSON::toString (answer);
        EXPECT_TRUE (info.latest.isEmpty());
    }
}

// A blank becomes %20 and not a plus sign, and a plus sign becomes %2B, so neither can be taken
// for the other. Letters outside ASCII are escaped byte by byte in UTF-8: U+00E4 gives %C3%A4.
TEST (UpdateProtocol, TheQueryEscapesProductAndVersionAndAppendsTheOs)
{
    const struct
    {
        const char* version;
        const char* path;
    } cases[] = {
        { "1.0.0", "/v1/update?product=chords&version=1.0.0&os=linux" },
        { "1.0 b", "/v1/update?product=chords&version=1.0%20b&os=linux" },
        { "a&b=c+d", "/v1/update?product=chords&version=a%26b%3Dc%2Bd&os=linux" },
        { "(x)~_-.", "/v1/update?product=chords&version=(x)~_-.&os=linux" },
        { "\xc3\xa4", "/v1/update?product=chords&version=%C3%A4&os=linux" },
    };
    for (const auto& c : cases)
    {
        FakeService service;
        auto config = testConfig();
        config.os = "linux";
        config.version = juce::String::fromUTF8 (c.version);
        config.transport = service.transport();
        // The result is ignored: only the request that the service recorded matters here.
        UpdateChecker::fetchUpdateInfo (config);
        // Has to be fatal, since the next line reads the first recorded path and there may be
        // none.
        ASSERT_EQ (service.calls(), 1u);
        EXPECT_EQ (service.paths[0], juce::String ("GET ") + c.path) << c.version;
    }
}

// The rows sit on both sides of each limit, 199 and 200, 299 and 300. Status 0 is what a transport
// reports when no answer came.
TEST (UpdateProtocol, OnlyA2xxStatusCountsAsReached)
{
    const struct
    {
        int status;
        bool reached;
    } cases[] = { { 0, false }, { 199, false }, { 200, true }, { 204, true }, { 299, true }, { 300, false }, { 404, false }, { 500, false } };
    for (const auto& c : cases)
    {
        FakeService service;
        // The body is the same good answer for every status, so a 404 row that stays invalid shows
        // that the body of a failed request is not used.
        service.answer (signedAnswer ("1.2.0", "https://x/a.zip", "ab"), c.status);
        auto config = testConfig();
        config.transport = service.transport();
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_EQ (info.reached, c.reached) << c.status;
        EXPECT_EQ (info.valid, c.reached) << c.status;
        EXPECT_EQ (info.url.isNotEmpty(), c.reached) << c.status;
    }
}

// parseUpdateResponse is not told which product asks, so this rule can only be seen through
// fetchUpdateInfo, which has the config.
TEST (UpdateProtocol, AnAnswerForAnotherProductConfirmsNoDownload)
{
    // A manifest the maker signed for another program, replayed under its own product name.
    auto answer = signedAnswer ("1.2.0", "https://x/other.zip", "ab");
    // Answer and manifest both say "other" and agree with each other, so only the comparison with
    // the config's own product can refuse the download.
    answer.getDynamicObject()->setProperty ("product", "other");
    answer.getDynamicObject()->setProperty ("signed", juce::String (signedToken (manifestJson ("1.2.0", "https://x/other.zip", "ab", "other"))));
    FakeService service;
    service.answer (answer);
    auto config = testConfig();
    config.transport = service.transport();
    const auto info = UpdateChecker::fetchUpdateInfo (config);
    EXPECT_TRUE (info.valid);
    EXPECT_TRUE (info.url.isEmpty());
    EXPECT_TRUE (info.sha512.isEmpty());
}

// Parts compare as numbers and missing ones count as zero: 1.10 is above 1.9 because 10 exceeds 9,
// and 1.0 equals 1.0.0. Leading zeros do not count towards the limit, so 001000000 is still one
// million and allowed.
TEST (UpdateProtocol, DottedVersionsCompareByTheirNumbers)
{
    const struct
    {
        const char* a;
        const char* b;
        // Empty means that the two cannot be ordered, which is not the same as 0 for equal. One
        // unreadable side is enough, whichever it is.
        std::optional<int> order;
    } cases[] = {
        { "1.0.1", "1.0.0", 1 },
        { "1.0", "1.0.0", 0 },
        { "1.10", "1.9", 1 },
        { "01.2", "1.2", 0 },
        { "0.9.0", "1.0.0", -1 },
        { "1000000.0", "1", 1 },
        { "001000000", "999999", 1 },
        // A part above a million is no version: one such signed mistake would outrank
        // every real one for good.
        { "1000001", "1", std::nullopt },
        { "99999999999999999999.0", "1", std::nullopt },
        { "1", "1.1000001", std::nullopt },
        { "1.0 b", "1.0", std::nullopt },
        { "", "1", std::nullopt },
        { "1..2", "1", std::nullopt },
        { "1.", "1", std::nullopt },
        { "v1.2", "1", std::nullopt },
        { "-1", "1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compareDottedVersions (c.a, c.b), c.order) << c.a << " vs " << c.b;
    // A version that cannot be read is never newer, even though its leading 1.0.0 would outrank
    // 0.1.
    EXPECT_FALSE (isNewerVersion ("1.0.0 beta", "0.1"));
}

// Over a real socket.
class UpdateTransport : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE (server.isListening()); }

    // Builds a new transport for each call, so a test can set its own time limit without affecting
    // another request.
    HttpJsonResponse get (const std::string& path, int timeoutMs = defaultQueryTimeoutMs)
    {
        return makeHttpJsonTransport (server.base(), timeoutMs) ("GET", path, {});
    }

    TestHttpServer server;
};

TEST_F (UpdateTransport, TheRequestGoesOutAsBuiltAndItsAnswerIsParsed)
{
    server.route ("/v1/update", HttpReply::json (signedAnswer ("1.2.0", "https://x/a.zip", "ab")));
    auto config = testConfig();
    config.os = "linux";
    config.version = "1.0 b";
    config.transport = makeHttpJsonTransport (server.base());
    const auto info = UpdateChecker::fetchUpdateInfo (config);
    EXPECT_TRUE (info.reached);
    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.url, "https://x/a.zip");
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    // The request line as the server received it shows that the escaped version is not escaped a
    // second time on its way, which would turn %20 into %2520.
    EXPECT_EQ (requests[0].line, "GET /v1/update?product=chords&version=1.0%20b&os=linux HTTP/1.1");
    EXPECT_NE (juce::String (requests[0].head).indexOfIgnoreCase ("Content-Type: application/json"), -1);
}

TEST_F (UpdateTransport, PostSendsItsBodyAsOneLineOfJson)
{
    server.route ("/echo", HttpReply::json (juce::JSON::parse ("{\"ok\":true}")));
    auto* body = new juce::DynamicObject();
    body->setProperty ("a", 1.5);
    body->setProperty ("b", juce::Array<juce::var> { 1, 2 });
    const auto response = makeHttpJsonTransport (server.base()) ("POST", "/echo", juce::var (body));
    EXPECT_EQ (response.status, 200);
    EXPECT_TRUE (static_cast<bool> (response.json["ok"]));
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].line, "POST /echo HTTP/1.1");
    // Compared as exact text, including the blank JUCE writes after each colon and comma in its
    // one-line form.
    EXPECT_EQ (requests[0].body, R"({"a": 1.5, "b": [1, 2]})");
}

// In each case a 2xx status arrives, so the service counts as reached although its body is of no
// use. That keeps a broken answer apart from a missing connection.
TEST_F (UpdateTransport, AnswersWithoutUsableJsonAreReachedButNotValid)
{
    HttpReply noContent;
    noContent.status = 204;
    server.route ("/204", noContent);
    server.route ("/brackets", HttpReply::bytes (std::string (1 << 20, '[')));
    // A valid object, padded past the size limit.
    server.route ("/large", HttpReply::bytes (R"({"latest":"1.2.0"})" + std::string ((1 << 20), ' ')));
    auto unannounced = HttpReply::bytes (R"({"latest":"1.2.0"})" + std::string ((1 << 20), ' '));
    // Without a stated length the client cannot refuse the answer from its header and has to
    // notice the size while it reads.
    unannounced.announceLength = false;
    server.route ("/large-unannounced", unannounced);
    server.route ("/array", HttpReply::bytes ("[1, 2]"));
    server.route ("/text", HttpReply::bytes ("<html>busy</html>"));
    server.route ("/bad-utf8", HttpReply::bytes ("{\"latest\":\"1.\xff\"}"));
    HttpReply cut = HttpReply::bytes (R"({"latest":"1.2.0","notes":"many words"})");
    cut.mode = HttpReply::Mode::CloseEarly;
    cut.cutAfter = 10;
    server.route ("/cut", cut);

    for (const char* path : { "/204", "/brackets", "/large", "/large-unannounced", "/array", "/text", "/bad-utf8", "/cut" })
    {
        auto config = testConfig();
        const auto transport = makeHttpJsonTransport (server.base());
        // Puts the row's path in place of the one the fetch builds, so that the whole fetch runs
        // against each route. The lambda holds references to locals of this loop pass, so it must
        // not be used beyond it.
        config.transport = [&] (const juce::String& method, const juce::String&, const juce::var& body) { return transport (method, path, body); };
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_TRUE (info.reached) << path;
        EXPECT_FALSE (info.valid) << path;
    }
}

// Answers the toolkit's JSON parser would overflow on, recurse through the stack with, or
// read past the end of.
TEST_F (UpdateTransport, AnswersTheParserCannotReadSafelyAreReachedButNotValid)
{
    // Left without its closing brace so that rows can add fields. It already holds a version, so a
    // row built on it would come out valid if its body were accepted.
    const std::string latest = R"({"latest":"1.2.0")";
    // In the first row the double quote is the content of a single-quoted text, and a scan that
    // took it for the start of a text would miss the brackets behind it. The 19-digit number would
    // fit in 64 bits and is refused all the same. The last row states its length of 3 because a
    // plain literal would end at the zero byte.
    const struct
    {
        const char* path;
        std::string body;
    } rows[] = {
        { "/single-quote-hides-nesting", latest + R"(,"a":'"',"b":)" + deepArray + "}" },
        { "/19-digit-integer", latest + R"(,"v":1234567890123456789})" },
        { "/long-exponent", latest + R"(,"v":1e-12345})" },
        { "/malformed-utf8-tail", "{\"a1} \xf8" },
        { "/malformed-tail-behind-zero", latest + "}" + std::string ("\0\xe2\x99", 3) },
    };
    for (const auto& row : rows)
        server.route (row.path, HttpReply::bytes (row.body));

    for (const auto& row : rows)
    {
        auto config = testConfig();
        const auto transport = makeHttpJsonTransport (server.base());
        const juce::String path (row.path);
        config.transport = [&] (const juce::String& method, const juce::String&, const juce::var& body) { return transport (method, path, body); };
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_TRUE (info.reached) << row.path;
        EXPECT_FALSE (info.valid) << row.path;
    }
}

TEST_F (UpdateTransport, NoConnectionGivesStatusZero)
{
    // The address is taken while the server still listens; after the stop nothing answers there.
    const auto base = server.base();
    server.stop();
    const auto response = makeHttpJsonTransport (base) ("GET", "/v1/update", {});
    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.json.isVoid());
}

TEST_F (UpdateTransport, AnEmptyAddressAnswersStatusZeroWithoutAnyRequest)
{
    const auto response = makeHttpJsonTransport ({}) ("GET", "/v1/update", {});
    EXPECT_EQ (response.status, 0);
    // The server is running, so an empty list shows that no request was made to it.
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (UpdateTransport, AQueryEndsAtItsTimeLimitWhateverTheServerDoes)
{
    // Fast enough for the connection's own low-speed guard, far slower than the limit
    // allows: without the limit this answer would arrive whole after about 20 s.
    HttpReply trickle = HttpReply::bytes ("{\"latest\":\"" + std::string (8000, '1') + "\"}");
    trickle.mode = HttpReply::Mode::Trickle;
    // Four bytes every 10 ms are about 400 bytes a second. The body has 8013 bytes and would need
    // some 2000 steps, while the limit of 1000 ms lets through only about 400 bytes.
    trickle.trickleBytes = 4;
    trickle.trickleIntervalMs = 10;
    server.route ("/trickle", trickle);

    const auto response = get ("/trickle", 1000);
    // A query that runs out of time gives the same result as no connection, and nothing of the
    // partial body is handed on.
    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.json.isVoid());
}

// The same transport over TLS, against a server whose certificate the test authority issued.
class UpdateTransportHttps : public ::testing::Test
{
protected:
    void SetUp() override { QEL_REQUIRE_HTTPS (https); }

    HttpsTestService https;
};

TEST_F (UpdateTransportHttps, TheQueryCrossesTlsOnlyToAServerTheAuthorityVouchesFor)
{
    https.server.route ("/v1/update", HttpReply::json (signedAnswer ("1.2.0", "https://x/a.zip", "ab")));
    auto config = testConfig();
    // Both names lead to the same server, and its certificate has to hold for the numeric address
    // as well as for the host name.
    for (const auto& host : { "127.0.0.1", "localhost" })
    {
        config.transport = makeHttpJsonTransport (https.server.base (host));
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_TRUE (info.reached) << host;
        EXPECT_EQ (info.url, "https://x/a.zip") << host;
    }
    // One request for each name, so neither query was repeated or answered from elsewhere.
    EXPECT_EQ (https.server.requestsFor ("/v1/update"), 2);

    // A server with a certificate of its own authority: the handshake fails, nothing is asked.
    TestCertificateAuthority stranger ("Stranger");
    TestHttpsServer other (stranger);
    other.route ("/v1/update", HttpReply::json (signedAnswer ("1.2.0", "https://x/a.zip", "ab")));
    config.transport = makeHttpJsonTransport (other.base());
    const auto info = UpdateChecker::fetchUpdateInfo (config);
    EXPECT_FALSE (info.reached);
    // Nothing may arrive before the certificate is accepted, because the query itself carries the
    // product and version.
    EXPECT_TRUE (other.requests().empty());
}

// An origin is scheme, host and port together, and a redirect that changes one of them is not
// followed. A refused one leaves a 3xx status, which counts as not reached.
TEST_F (UpdateTransportHttps, RedirectsAreFollowedOnlyWithinTheServiceOrigin)
{
    // What a redirect elsewhere would bring: an unsigned "up to date" with notes of its own.
    const auto elsewhere = juce::JSON::parse (R"({"latest":"1.0.0","notes":"Injected","update_available":false})");
    TestHttpServer plain;
    plain.route ("/v1/update", HttpReply::json (elsewhere));
    // Its certificate comes from the accepted authority, so TLS would let the request through and
    // only the different port stands against it.
    TestHttpsServer otherPort (https.authority);
    otherPort.route ("/v1/update", HttpReply::json (elsewhere));
    https.server.route ("/elsewhere", HttpReply::json (elsewhere));
    https.server.route ("/moved/update", HttpReply::json (signedAnswer ("1.2.0", "https://x/a.zip", "ab")));
    // Where the relative "moved" leads: it replaces the last segment of /v1/update.
    https.server.route ("/v1/moved", HttpReply::json (signedAnswer ("1.2.0", "https://x/a.zip", "ab")));
    // Stays within the origin but points to itself, so only a bound on the number of redirects
    // ends it.
    https.server.route ("/loop", HttpReply::redirect ("/loop"));
    const auto port = juce::String (https.server.getPort()).toStdString();

    // In the row with a user name, everything before the @ is user information and the real host
    // is localhost. The address begins just like the origin, so comparing beginnings of text would
    // let it pass.
    const struct
    {
        const char* name;
        std::string location;
        int status;
        bool followed;
    } cases[] = {
        { "to plain http", plain.url ("/v1/update").toStdString(), 302, false },
        { "to plain http on the same port", "http://127.0.0.1:" + port + "/moved/update", 301, false },
        { "to another name of the host", https.server.url ("/elsewhere", "localhost").toStdString(), 307, false },
        { "to another port", otherPort.url ("/v1/update").toStdString(), 308, false },
        { "to another host without a scheme", "//localhost:" + port + "/elsewhere", 302, false },
        { "with a user name", "https://127.0.0.1:" + port + "@localhost:" + port + "/elsewhere", 302, false },
        { "round and round", "/loop", 302, false },
        { "to a path of the origin", "/moved/update", 302, true },
        { "to a relative path", "moved", 303, true },
        { "to the origin written out", "HTTPS://127.0.0.1:" + port + "/moved/update", 307, true },
    };
    for (const auto& c : cases)
    {
        // Setting the route again replaces the redirect of the row before.
        https.server.route ("/v1/update", HttpReply::redirect (c.location, c.status));
        auto config = testConfig();
        config.transport = makeHttpJsonTransport (https.server.base());
        const auto info = UpdateChecker::fetchUpdateInfo (config);
        EXPECT_EQ (info.reached, c.followed) << c.name;
        EXPECT_EQ (info.latest, juce::String (c.followed ? "1.2.0" : "")) << c.name;
        EXPECT_EQ (info.notes, juce::String (c.followed ? "Faster chords" : "")) << c.name;
    }
    // Checked after all rows: the other places must not even be asked, since ignoring their
    // answers would still have sent them the query.
    EXPECT_TRUE (plain.requests().empty());
    EXPECT_TRUE (otherPort.requests().empty());
    EXPECT_EQ (https.server.requestsFor ("/elsewhere"), 0);
}
// An origin comes out in lower case with its port always written, so two addresses can be compared
// as plain text. Ports run from 1 to 65535. What cannot be read gives an empty text, which callers
// must not take for an origin.
TEST (UpdateProtocol, OriginsAndRedirectTargetsAreReadStrictly)
{
    const struct
    {
        const char* address;
        const char* origin;
    } origins[] = {
        { "https://Updates.Example.com/v1/update?x=1", "https://updates.example.com:443" },
        { "https://updates.example.com:443", "https://updates.example.com:443" },
        { "http://127.0.0.1:8080/a", "http://127.0.0.1:8080" },
        { "https://[::1]:8443/a", "https://[::1]:8443" },
        { "https://[::1]", "https://[::1]:443" },
        { "https://a#frag", "https://a:443" },
        { "ftp://a/b", "" },
        { "https://", "" },
        { "https://:443/a", "" },
        { "https://a:0/", "" },
        { "https://a:65536/", "" },
        { "https://a:12x/", "" },
        { "https://user@a/", "" },
        { "https://a\\b/", "" },
        { "https://[::1/", "" },
        { "https://a]/", "" },
        { "/relative", "" },
    };
    for (const auto& c : origins)
        EXPECT_EQ (addressOrigin (c.address), c.origin) << c.address;

    // Has a port, a directory and a query so that the rows show what each kind of target keeps.
    // "x" replaces "page" and drops the query, "?r=2" replaces only the query, and "/x?y" keeps
    // just scheme, host and port.
    const juce::String from = "https://h:1/dir/page?q=1";
    const struct
    {
        const char* location;
        const char* target;
    } targets[] = {
        { "https://other/x", "https://other/x" },
        { "//other/x", "https://other/x" },
        { "/x?y", "https://h:1/x?y" },
        { "x", "https://h:1/dir/x" },
        { "?r=2", "https://h:1/dir/page?r=2" },
        { "  /x \r\n", "https://h:1/x" },
        { "/a b", "" },
        { "", "" },
    };
    for (const auto& c : targets)
        EXPECT_EQ (redirectTarget (from, c.location), c.target) << c.location;
    // With no path in the starting address, the relative target still needs a slash between it and
    // the host.
    EXPECT_EQ (redirectTarget ("https://h", "x"), "https://h/x");
}
