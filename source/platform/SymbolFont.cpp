#include "platform/SymbolFont.h"

namespace qel::platform
{
bool typefaceHasAccidentalSigns (juce::Typeface& typeface)
{
    // A missing glyph comes back as the typeface's default character instead.
    for (juce::juce_wchar sign : { (juce::juce_wchar) 0x266F, (juce::juce_wchar) 0x266D })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface.getGlyphPositions (juce::String::charToString (sign), glyphs, offsets);
        juce::Path outline;
        if (glyphs.size() != 1 || glyphs[0] != (int) sign || ! typeface.getOutlineForGlyph (glyphs[0], outline)
            || outline.isEmpty())
            return false;
    }
    return true;
}

std::optional<juce::String> installedSymbolFontFamily()
{
    static const std::optional<juce::String> family = []() -> std::optional<juce::String> {
        if (! juce::Font::findAllTypefaceNames().contains (symbolFontFamily))
            return std::nullopt;
        // Straight to the system lookup: the look and feel maps this family name itself.
        auto typeface = juce::Font::getDefaultTypefaceForFont (juce::Font (symbolFontFamily, 16.0f, juce::Font::plain));
        if (typeface == nullptr || ! typefaceHasAccidentalSigns (*typeface))
            return std::nullopt;
        return juce::String (symbolFontFamily);
    }();
    return family;
}
} // namespace qel::platform
