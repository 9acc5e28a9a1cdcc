// The update service's answers and signed manifests. The bytes are read as an answer (as
// the transport reads a body), as a manifest token, and as a manifest payload that the
// fuzzer signs with its own key and sends in an answer made of the manifest's own fields,
// so that every check after the signature is reached. Besides crashes it reports a
// download confirmed without a manifest for this system, notes that keep a control or
// direction character or pass their bound, and versions that compare inconsistently.
#include "FuzzSupport.h"
#include "app/UpdateProtocol.h"
#include "stores/JsonValue.h"
#include "support/Base64Url.h"

#include <sodium.h>

#include <array>

namespace
{
using qel::fuzz::textOf;
using qel::test::base64Url;

struct Key
{
    std::array<unsigned char, 32> publicKey {};
    std::array<unsigned char, 64> secretKey {};

    Key()
    {
        if (sodium_init() < 0)
            std::abort();
        std::array<unsigned char, 32> seed {};
        seed.fill (0x42);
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

const Key& key()
{
    static const Key k;
    return k;
}

[[noreturn]] void finding (const char* what, const std::string& input)
{
    qel::fuzz::roundTripBroken (what, input, {});
}

void checkNotes (const juce::String& notes, const std::string& input)
{
    if (notes.length() > qel::maxNotesLength)
        finding ("notes past their bound", input);
    for (auto p = notes.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f || c == 0x061c || c == 0x2028 || c == 0x2029
            || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
            finding ("notes keep a control or direction character", input);
    }
}

void checkVersions (const juce::String& a, const juce::String& b, const std::string& input)
{
    const auto forward = qel::compareDottedVersions (a, b);
    const auto backward = qel::compareDottedVersions (b, a);
    if (forward.has_value() != backward.has_value() || (forward && *forward != -*backward))
        finding ("versions compare one way and not the other", input);
    if (qel::isDottedVersion (a) && qel::compareDottedVersions (a, a) != 0)
        finding ("a version differs from itself", input);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto input = textOf (data, size);
    const auto publicKey = key().publicBytes();

    // An answer as the transport hands it over (it passes only well-formed UTF-8): nothing in
    // it is signed with this key, so no download may be confirmed.
    if (qel::validUtf8 (input) == input)
    {
        const auto info = qel::parseUpdateResponse (qel::parseBoundedJson (input), publicKey, "linux");
        if (info.url.isNotEmpty() || info.sha512.isNotEmpty() || info.latestSigned)
            finding ("an unsigned answer confirmed a download", input);
        checkNotes (info.notes, input);
        checkVersions (info.latest, info.minSupported, input);
    }

    // The bytes as a token, as an answer carries one (its text well-formed UTF-8, which a
    // juce::String must be): no token the fuzzer makes up carries this key's signature.
    const auto wellFormed = qel::validUtf8 (input);
    const auto tokenText = juce::String::fromUTF8 (wellFormed.data(), static_cast<int> (wellFormed.size()));
    if (qel::verifySignedToken (tokenText, publicKey).isObject())
        finding ("a made-up token verified", input);
    std::vector<std::uint8_t> decoded;
    qel::decodeBase64Url (tokenText, decoded);

    // The bytes as a payload this key signs, in an answer that repeats the manifest's fields.
    const auto payloadPart = base64Url (input);
    const auto token = payloadPart + "." + base64Url (key().sign (payloadPart));
    const auto manifest = qel::verifySignedToken (juce::String (token), publicKey);
    if (! qel::isJsonObject (manifest))
        return 0;
    auto* answer = new juce::DynamicObject();
    for (const char* field : { "product", "latest", "url", "sha512", "notes" })
        answer->setProperty (field, manifest[field]);
    answer->setProperty ("update_available", true);
    answer->setProperty ("signed", juce::String (token));
    const auto info = qel::parseUpdateResponse (juce::var (answer), publicKey, "linux");

    // On this system only a manifest that names it confirms a download (an older one without
    // a system never does here).
    const bool forThisSystem = manifest["os"].isString() && manifest["os"].toString() == "linux"
                               && manifest["kind"].isString() && manifest["kind"].toString() == "update";
    if ((info.url.isNotEmpty() || info.latestSigned) && ! forThisSystem)
        finding ("a manifest for another system confirmed a download", input);
    if (info.url.isNotEmpty() && (info.url != manifest["url"].toString() || ! info.sha512.equalsIgnoreCase (manifest["sha512"].toString())))
        finding ("a download confirmed under another address or digest", input);
    checkNotes (info.notes, input);
    checkVersions (info.latest, manifest["v"].toString(), input);
    return 0;
}
