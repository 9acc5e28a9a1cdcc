#pragma once

// What text a paint put on screen and where: a software renderer that also notes every glyph
// it draws. The embedded faces number their glyphs by character, so the drawn text can be
// read back. Positions are in the coordinates the painting code used (no origin or transform
// of the context applied).

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>

#include <vector>

namespace qel::test
{
struct DrawnGlyph
{
    juce::juce_wchar character = 0;
    juce::Point<float> position; // left end of the baseline
    juce::Font font;

    float advance() const { return font.getStringWidthFloat (juce::String::charToString (character)); }
    float right() const { return position.x + advance(); }
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        glyphs.push_back ({ (juce::juce_wchar) glyph, { transform.getTranslationX(), transform.getTranslationY() }, getFont() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

    // The glyphs whose baseline lies in the band and that start in it, left to right (one that
    // starts inside and runs out is among them).
    std::vector<DrawnGlyph> within (juce::Rectangle<float> band) const
    {
        std::vector<DrawnGlyph> found;
        for (const auto& glyph : glyphs)
            if (glyph.position.y >= band.getY() && glyph.position.y <= band.getBottom()
                && glyph.position.x >= band.getX() - 2.0f && glyph.position.x < band.getRight())
                found.push_back (glyph);
        std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.position.x < b.position.x; });
        return found;
    }

    std::vector<DrawnGlyph> glyphs;
};

// The characters drawn, left to right (white space is never drawn, so it is not there).
inline juce::String textOf (const std::vector<DrawnGlyph>& glyphs)
{
    juce::String text;
    for (const auto& glyph : glyphs)
        text += juce::String::charToString (glyph.character);
    return text;
}

inline const juce::String& ellipsisGlyph()
{
    static const juce::String e = juce::String::charToString ((juce::juce_wchar) 0x2026);
    return e;
}

// A name drawn whole, or its beginning ended by an ellipsis: never cut off without one, and
// never dropped.
inline testing::AssertionResult drawnWholeOrShortened (const std::vector<DrawnGlyph>& glyphs, const juce::String& name)
{
    const auto drawn = textOf (glyphs);
    const auto whole = name.removeCharacters (" ");
    if (drawn == whole)
        return testing::AssertionSuccess() << "whole";
    if (drawn.length() >= 2 && drawn.endsWith (ellipsisGlyph())
        && whole.startsWith (drawn.dropLastCharacters (ellipsisGlyph().length())))
        return testing::AssertionSuccess() << "shortened to " << drawn;
    return testing::AssertionFailure() << "drew \"" << drawn << "\" for \"" << name << "\"";
}

// Every glyph inside [left, right], give or take half a pixel.
inline testing::AssertionResult allInside (const std::vector<DrawnGlyph>& glyphs, float left, float right)
{
    for (const auto& glyph : glyphs)
        if (glyph.position.x < left - 0.5f || glyph.right() > right + 0.5f)
            return testing::AssertionFailure() << "glyph " << juce::String::charToString (glyph.character) << " spans "
                                               << glyph.position.x << " to " << glyph.right() << ", box " << left
                                               << " to " << right;
    return testing::AssertionSuccess();
}
} // namespace qel::test
