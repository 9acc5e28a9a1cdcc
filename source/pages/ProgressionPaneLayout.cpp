/*
 * Works out where the three cards and their controls lie and paints the page's background.
 * headerWidths measures the controls, computeLayout turns bounds, key count and those widths into
 * a Layout without touching the components, and resized stores the result in layout and places the
 * children by it. paint and paintOverChildren read the same stored rectangles, so a change of
 * sizes shows up only after resized has run.
 */
#include "pages/ProgressionPane.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
const char* const paletteTitle = "Palette";
const char* const nonHeptatonicNotice = "Heptatonic Scales Only";

// Expects 0 to 11 counted from C; a number outside that range would count as white.
bool isWhiteKey (int pitchClass)
{
    return pitchClass != 1 && pitchClass != 3 && pitchClass != 6 && pitchClass != 8 && pitchClass != 10;
}
} // namespace

// Heights are given out from the bottom up: the suggestions, then the chord card, and the palette
// gets the rest, so a low window takes the palette away first. With H at 400 they get 188, 196 and
// 0.
ProgressionPane::Layout ProgressionPane::computeLayout (juce::Rectangle<int> bounds, int whiteKeys,
                                                        const HeaderWidths& widths)
{
    using std::max;
    using std::min;

    Layout out;
    const int x = bounds.getX(), y = bounds.getY();
    const int W = max (0, bounds.getWidth() - 32), H = max (0, bounds.getHeight() - 16);
    const int left = x + 16;
    const int Wi = max (0, W - 28);

    // The palette asks for keys four times as tall as they are wide, within limits; the
    // suggestions grow by whole rows of tiles once there is room for them.
    const int keyHeight = juce::roundToInt ((double) Wi / (double) max (1, whiteKeys) * 4.0);
    // The 68 are the card's 28 of padding and the 40 above the piano: keys 50 wide ask for 200 +
    // 68 = 268.
    const int paletteWanted = min (keyHeight + 68, 420);
    const int rest = H - paletteWanted;
    // 444 is the base height of 188 plus the chord card's 224 and two gaps of 16. Space beyond it
    // is rounded up to whole rows of 64: a rest of 445 to 508 gives 252, and 509 gives 316. The
    // palette makes up the difference.
    int S = rest > 444 ? 188 + 64 * ((rest - 381) / 64) : 188;
    S = min (H, S);
    out.suggestionCard = { left, y + H - S, W, S };
    out.picker = { left + 14, y + H - S + 14, Wi, max (0, S - 28) };

    int r = H - S - min (H - S, 16);
    const int D = min (r, 224);
    r -= D;
    out.chordCard = { left, y + r, W, D };
    out.details = { left + 14, y + r + 14, Wi, max (0, D - 28) };

    const int P = r - min (r, 16);
    out.paletteCard = { left, y, W, P };

    // Header row: the title, the presets after it, and from the right Stop, Print and the switch.
    const int T = min (Wi, widths.title);
    const int Hh = min (max (0, P - 28), 30);
    out.header = { left + 14, y + 14, T, Hh };
    const int rowY = y + 14 + (Hh - 28) / 2;
    // E is the width still free and cursor the left edge of what was placed last. Each control
    // takes at most E, so in a narrow card the later ones shrink to zero instead of overlapping.
    int E = Wi - T;
    int cursor = left + 14 + Wi;

    const int stopWidth = min (E, widths.stop);
    cursor -= stopWidth;
    out.stop = { cursor, rowY, stopWidth, 28 };
    E -= stopWidth;

    int gap = min (E, 6);
    E -= gap;
    cursor -= gap;
    const int printWidth = min (E, widths.print);
    cursor -= printWidth;
    out.print = { cursor, rowY, printWidth, 28 };
    E -= printWidth;

    gap = min (E, 16);
    E -= gap;
    cursor -= gap;
    const int mapWidth = min (E, widths.mapSwitch);
    cursor -= mapWidth;
    out.mapSwitch = { cursor, y + 14 + (Hh - 24) / 2, mapWidth, 24 };
    E -= mapWidth;

    E -= min (E, 12);
    const int A = min (E, 200);
    out.presetBox = { left + 14 + T, rowY, A, 28 };

    gap = min (E - A, 12);
    int bx = out.presetBox.getRight() + gap;
    int B = E - A - gap;
    for (size_t i = 0; i < out.presetButtons.size(); ++i)
    {
        // With 100 left and buttons asking for 40 each, two get 40 and, after two gaps of 6, a
        // third gets 8.
        const int width = min (B, widths.presetButtons[i]);
        out.presetButtons[i] = { bx, rowY, width, 28 };
        B -= width;
        gap = min (B, 6);
        B -= gap;
        bx += width + gap;
    }

    // Up to 40 go to the header row first; in a low card the piano shrinks to nothing before the
    // header loses height.
    const int m = min (max (0, P - 28), 40);
    out.piano = { left + 14, y + 14 + m, max (0, W - 28), max (0, P - 28) - m };
    return out;
}

ProgressionPane::HeaderWidths ProgressionPane::headerWidths() const
{
    HeaderWidths widths;
    widths.title = (int) std::ceil (ui::getCaptionWidth (paletteTitle)) + 38;
    widths.stop = stopButton.getPreferredWidth();
    widths.print = printButton.getPreferredWidth();
    widths.mapSwitch = mapAsCScaleSwitch.getPreferredWidth();
    for (size_t i = 0; i < presetButtons.size(); ++i)
        widths.presetButtons[i] = presetButtons[i].getPreferredWidth();
    return widths;
}

void ProgressionPane::resized()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::resized");

    const int whiteKeys = (int) std::count_if (slots.begin(), slots.end(),
                                               [] (const PaletteSlot& slot) { return isWhiteKey (slot.pitchClass); });
    layout = computeLayout (getLocalBounds(), whiteKeys, headerWidths());

    stopButton.setBounds (layout.stop);
    printButton.setBounds (layout.print);
    mapAsCScaleSwitch.setBounds (layout.mapSwitch);
    presetBox.setBounds (layout.presetBox);
    for (size_t i = 0; i < presetButtons.size(); ++i)
        presetButtons[i].setBounds (layout.presetButtons[i]);
    piano.setBounds (layout.piano);
    details.setBounds (layout.details);
    picker.setBounds (layout.picker);
}

void ProgressionPane::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ProgressionPane::paint");

    const auto& colours = published();
    g.fillAll (colours.shellWindow);

    // The shadows form a layer of their own beneath the backgrounds, so no shadow falls on a
    // neighbouring card.
    const juce::Rectangle<int> cards[] = { layout.paletteCard, layout.chordCard, layout.suggestionCard };
    g.setColour (colours.shellBorder);
    for (const auto& card : cards)
        if (! card.isEmpty())
            g.fillRect (card.translated (5, 5));

    for (const auto& card : cards)
        if (! card.isEmpty())
            ui::drawCardBackground (g, card.toFloat());

    if (! layout.header.isEmpty())
        ui::drawCardTitle (g, paletteTitle, layout.header.toFloat());
}

void ProgressionPane::paintOverChildren (juce::Graphics& g)
{
    // Over the piano, which fills the card: drawn beneath it, the notice would never be seen.
    if (! nonHeptatonic || layout.paletteCard.isEmpty())
        return;

    g.setColour (published().shellTextDim);
    g.setFont (getAppFont (15.0f).boldened());
    g.drawText (nonHeptatonicNotice, layout.paletteCard, juce::Justification::centred, true);
}
} // namespace qel
