/*
 * Turns ASCII accidentals into musical signs, and measures and draws text that mixes two fonts.
 * Conversion and layout are separate steps: the withAccidentalGlyphs functions change the string,
 * while layout, measuring and drawing take it as given and only pick a font for each character.
 * Drawing and measuring first ask needsAccidentalLayout and send plain text down an ordinary
 * single-font path. Other text goes through layoutAccidentalRuns, whose bounding box supplies both
 * the width and the offsets for justification.
 */
#include "theme/AccidentalText.h"

#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"

#include <algorithm>

namespace qel
{
const juce::String& sharpGlyph()
{
    // Built on first use and kept until the program ends, so callers may hold on to the returned
    // reference.
    static const juce::String glyph = juce::String::charToString ((juce::juce_wchar) 0x266F);
    return glyph;
}

const juce::String& flatGlyph()
{
    static const juce::String glyph = juce::String::charToString ((juce::juce_wchar) 0x266D);
    return glyph;
}

const juce::String& rightTriangleGlyph()
{
    static const juce::String glyph = juce::String::charToString ((juce::juce_wchar) 0x25B6);
    return glyph;
}

const juce::String& leftTriangleGlyph()
{
    static const juce::String glyph = juce::String::charToString ((juce::juce_wchar) 0x25C0);
    return glyph;
}

namespace
{
// A b counts as a flat only after a capital letter or a digit: it does in Bb and 7b5, but not in
// sub. Conversion and needsAccidentalLayout share this test so that they agree.
bool startsFlat (juce::juce_wchar previous)
{
    return juce::CharacterFunctions::isUpperCase (previous) || (previous >= '0' && previous <= '9');
}

juce::Rectangle<float> boundsOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in all glyphs, and true counts whitespace, so a space still has a width when
    // runs are placed one after another.
    return arrangement.getBoundingBox (0, -1, true);
}
} // namespace

// Replaces every # but only those b characters that startsFlat accepts. In Bb7b5#9 the first b
// follows B and the second follows 7, so both become flat signs, and the # becomes a sharp sign.
juce::String withAccidentalGlyphs (const juce::String& text)
{
    const auto sharped = text.replace ("#", sharpGlyph());
    juce::String result;
    juce::juce_wchar previous = 0;
    int index = 0;
    for (auto p = sharped.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        const auto c = *p;
        if (c == 'b' && index >= 1 && startsFlat (previous))
            result += flatGlyph();
        else
            result += c;
        // Remembers the character read, not the sign written for it: in Bbb the last b follows a b
        // and stays a letter.
        previous = c;
    }
    return result;
}

juce::String withAccidentalGlyphsCompact (const juce::String& text)
{
    // Spaces go first, which can create a flat: in "C7 b9" the b follows a space and would stay a
    // letter, but in "C7b9" it follows a digit and is converted.
    return withAccidentalGlyphs (text.removeCharacters (" "));
}

// True for real signs and also for ASCII accidentals not yet converted. It uses the same flat rule
// as withAccidentalGlyphs but leaves the text unchanged.
bool needsAccidentalLayout (const juce::String& text)
{
    if (text.contains (sharpGlyph()) || text.contains (flatGlyph()) || text.containsChar ('#'))
        return true;
    juce::juce_wchar previous = 0;
    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
    {
        if (*p == 'b' && index >= 1 && startsFlat (previous))
            return true;
        previous = *p;
    }
    return false;
}

float accidentalSymbolScale (float height)
{
    const float hText = boundsOf (getAppFont (height), "H").getHeight();
    const float hSymbol = boundsOf (getSymbolFont (height), sharpGlyph() + flatGlyph()).getHeight();
    // Measured heights of 20 for text and 16 for symbols give 1.15 * 20 / 16 = 1.4375. A result
    // below 1 is raised to 1, so signs are never shrunk, and the inner limit keeps a zero symbol
    // height out of the division.
    return std::max (1.0f, 1.15f * hText / std::max (hSymbol, 1.0f));
}

// Appends to the arrangement without clearing it. Each run is a single character, so B, flat sign,
// 7 becomes three runs, with only the middle one in the symbol font.
void layoutAccidentalRuns (juce::GlyphArrangement& arrangement, const juce::String& text, float x, float baseline,
                           const juce::Font& textFont, const juce::Font& symbolFont)
{
    const int length = text.length();
    int index = 0;
    while (index < length)
    {
        const auto rest = text.substring (index);
        juce::String run;
        const juce::Font* font = &textFont;
        if (rest.startsWith (flatGlyph()))
        {
            run = flatGlyph();
            font = &symbolFont;
        }
        else if (rest.startsWith (sharpGlyph()))
        {
            run = sharpGlyph();
            font = &symbolFont;
        }
        else
        {
            run = rest.substring (0, 1);
        }
        index += run.length();

        arrangement.addLineOfText (*font, run, x, baseline);
        // The pen moves by the width measured in the font just used, so the next run starts where
        // this one ends.
        x += boundsOf (*font, run).getWidth();
    }
}

juce::GlyphArrangement buildAccidentalText (const juce::String& text, float height, bool bold)
{
    const auto textFont = getUiFont (height, bold);
    const auto symbolFont = getSymbolFont (accidentalSymbolScale (height) * height);
    juce::GlyphArrangement arrangement;
    // The baseline sits one text ascent below zero. The scaled symbol font can reach above that,
    // so the box may start at a negative y, which drawAccidentalText subtracts.
    layoutAccidentalRuns (arrangement, text, 0.0f, textFont.getAscent(), textFont, symbolFont);
    return arrangement;
}

void drawAccidentalText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification flags, float height, bool bold, juce::Colour colour)
{
    if (text.isEmpty())
        return;

    const auto textFont = getUiFont (height, bold);
    if (! needsAccidentalLayout (text))
    {
        g.setColour (colour);
        g.setFont (textFont);
        g.drawText (text, area, flags, false);
        return;
    }

    // A first layout at the origin gives the size; the text is laid out again below at its final
    // position.
    const auto box = buildAccidentalText (text, height, bold).getBoundingBox (0, -1, true);
    const auto ax = (float) area.getX(), ay = (float) area.getY();
    const auto aw = (float) area.getWidth(), ah = (float) area.getHeight();

    // Left is the default when neither flag is set. With the area at x 10 and 100 wide, and a box
    // 40 wide starting at 0, centring gives 10 + 60 / 2 = 40.
    float left = ax - box.getX();
    if (flags.testFlags (juce::Justification::horizontallyCentred))
        left = ax + (aw - box.getWidth()) / 2.0f - box.getX();
    else if (flags.testFlags (juce::Justification::right))
        left = ax + aw - box.getWidth() - box.getX();

    float top = ay - box.getY();
    if (flags.testFlags (juce::Justification::verticallyCentred))
        top = ay + (ah - box.getHeight()) / 2.0f - box.getY();
    else if (flags.testFlags (juce::Justification::bottom))
        top = ay + ah - box.getHeight() - box.getY();

    juce::GlyphArrangement arrangement;
    layoutAccidentalRuns (arrangement, text, left, top + textFont.getAscent(), textFont,
                          getSymbolFont (accidentalSymbolScale (height) * height));
    g.setColour (colour);
    arrangement.draw (g);
}

float measureAccidentalText (const juce::String& text, float height, bool bold)
{
    return needsAccidentalLayout (text) ? buildAccidentalText (text, height, bold).getBoundingBox (0, -1, true).getWidth()
                                        : boundsOf (getUiFont (height, bold), text).getWidth();
}

int getAccidentalTextWidth (const juce::String& text, float height, bool bold)
{
    // Rounds to the nearest integer, so 41.4 becomes 41, slightly narrower than the drawn text.
    return juce::roundToInt (measureAccidentalText (text, height, bold));
}

int getAppFontTextWidth (const juce::String& text, float height)
{
    // Only plain text is measured in the application font; text with accidentals uses the regular
    // UI font, as buildAccidentalText does.
    const float width = needsAccidentalLayout (text)
                            ? buildAccidentalText (text, height, false).getBoundingBox (0, -1, true).getWidth()
                            : boundsOf (getAppFont (height), text).getWidth();
    return juce::roundToInt (width);
}

AccidentalTextLabel::~AccidentalTextLabel() = default;

// Replaces the base class painting, so only the text is drawn, using fontHeight and bold rather
// than the label's own font.
void AccidentalTextLabel::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("AccidentalTextLabel::paint");
    drawAccidentalText (g, getText(), getLocalBounds(), getJustificationType(), fontHeight, bold,
                        findColour (juce::Label::textColourId));
}

void setLabelFont (juce::Label& label, float height, bool bold)
{
    if (auto* accidental = dynamic_cast<AccidentalTextLabel*> (&label))
    {
        // Painting reads these two fields, so setFont alone would not change what is shown. They
        // are plain members, hence the explicit repaint.
        accidental->fontHeight = height;
        accidental->bold = bold;
        accidental->setFont (getUiFont (height, bold));
        accidental->repaint();
        return;
    }
    label.setFont (getUiFont (height, bold));
}

void applyAppFontToLabels (juce::Component& component)
{
    for (int i = component.getNumChildComponents(); --i >= 0;)
        if (auto* child = component.getChildComponent (i))
            applyAppFontToLabels (*child);

    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        const auto font = label->getFont();
        // A height of 1 or less is not usable as a text size and is replaced by 12.
        const float height = font.getHeight();
        // Only the family changes: bold or italic labels keep their style.
        label->setFont (getAppFont (height <= 1.0f ? 12.0f : height).withStyle (font.getStyleFlags()));
    }
    // Runs for each component in the tree after its children, and for a label after its new font
    // is set.
    component.lookAndFeelChanged();
    component.repaint();
}
} // namespace qel
