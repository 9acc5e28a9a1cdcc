#include "stores/BoundedJson.h"

#include "stores/JsonValue.h"

#include <limits>

namespace qel
{
namespace
{
// The toolkit's parser reads a number's whole part and its exponent into plain integers
// that overflow beyond 18 and 9 digits.
constexpr int maxWholeDigits = 18;
constexpr int maxExponentDigits = 4;

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

// Walks the text as the parser does: strings in double or single quotes, in which a backslash
// takes the next character whatever it is, so brackets and digits in texts never count.
bool safeForToolkitJsonParser (const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '"' || c == '\'')
        {
            for (++p; ! p.isEmpty() && *p != c; ++p)
                if (*p == '\\' && (++p).isEmpty())
                    return true;
            if (p.isEmpty())
                return true;
            ++p;
            continue;
        }
        if (c == '-')
        {
            // The parser takes the first character after a minus as a digit, whatever it is.
            p = (p + 1).findEndOfWhitespace();
            if (! isDigit (*p))
                return false;
            continue;
        }
        if (isDigit (c))
        {
            int digits = 0;
            for (; isDigit (*p); ++p)
                ++digits;
            if (digits > maxWholeDigits)
                return false;
            if (*p == '.')
                for (++p; isDigit (*p); ++p)
                {
                }
            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                digits = 0;
                for (; isDigit (*p); ++p)
                    ++digits;
                if (digits > maxExponentDigits)
                    return false;
            }
            continue;
        }
        if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        ++p;
    }
    return true;
}

juce::var parseBoundedJson (std::string_view bytes)
{
    // The toolkit's strings assume well-formed UTF-8 and read past the end of anything else.
    const auto utf8 = validUtf8 (bytes);
    if (utf8.size() > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return {};
    const auto text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    if (! safeForToolkitJsonParser (text))
        return {};
    return juce::JSON::parse (text);
}
} // namespace qel
