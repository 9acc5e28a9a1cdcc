/*
 * Shows incoming and outgoing note, pitch-bend, mod-wheel and pedal state as a card of key
 * colours, meters and lamps. The setters on MidiPiano keep the state and pass it to the child
 * components, which repaint themselves; setNotes recolours the whole keyboard from its four lists.
 * resized places the children inside a 14 pixel margin below a 40 pixel title strip. paint then
 * draws the card, its title and the meter captions, reading the meters' bounds, so the captions
 * depend on resized having run.
 */
#include "app/standalone/MidiPiano.h"

#include "pages/KeyboardFit.h"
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
// MIDI note 12 plus 84 keys ends at note 95, which is B6. The count must stay a multiple of 12,
// because the constructor divides it into whole octaves.
constexpr int lowestShownNote = 12; // C0
constexpr int shownKeyCount = 84;   // to B6

// The velocity list may be shorter than its note list, so the index is checked here and callers
// can pass any note index.
int velocityAt (const std::vector<int>& velocities, size_t i)
{
    return i < velocities.size() ? velocities[i] : 64;
}
} // namespace

//==============================================================================
void MidiPianoBar::setValue (int newValue)
{
    value = newValue;
    repaint();
}

void MidiPianoBar::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPianoBar::paint");

    const auto& colours = published();
    const auto bounds = getLocalBounds().toFloat();
    ui::drawInsetPanel (g, bounds);

    const auto inner = bounds.reduced (3.0f);
    // The level is the filled height in pixels, measured from the bottom. A maximum of 0 gives an
    // empty meter instead of a division by zero. The value is not clamped, so it has to lie within
    // 0 to maximum for the fill to stay inside the panel.
    const float level = maximum > 0 ? (float) value / (float) maximum * inner.getHeight() : 0.0f;
    g.setColour (colours.shellAccent);

    if (maximum <= 127)
    {
        g.fillRect (inner.getX(), inner.getBottom() - level, inner.getWidth(), level);
        return;
    }

    const float top = inner.getBottom() - level;
    const float centre = inner.getY() + inner.getHeight() / 2.0f;
    // The bar spans from the centre line to the level, whichever is higher. With a maximum of
    // 16383, a value of 16383 fills the upper half, 0 fills the lower half, and 8192 leaves almost
    // nothing but the centre line drawn next.
    g.fillRect (inner.getX(), std::min (top, centre), inner.getWidth(), std::abs (centre - top));
    g.setColour (colours.shellBorder);
    g.fillRect (inner.getX(), centre - 1.0f, inner.getWidth(), 2.0f);
}

//==============================================================================
void MidiPianoDot::setLit (bool shouldBeLit)
{
    lit = shouldBeLit;
    repaint();
}

void MidiPianoDot::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPianoDot::paint");

    const auto& colours = published();
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (lit ? colours.shellAccent : colours.shellElevated);
    g.fillRect (area);
    g.setColour (colours.shellBorder);
    g.drawRect (area, 2.0f);

    // The lit label contrasts with the accent fill behind it, so it stays readable in whatever
    // accent the theme supplies.
    g.setColour (lit ? colours.shellAccent.contrasting (1.0f) : colours.shellTextDim);
    g.setFont (getAppFont (12.0f));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
MidiPiano::MidiPiano()
{
    keyboard.setRangeMode (0);
    keyboard.setRange (lowestShownNote, 8); // only the auto-fit mode reads it
    keyboard.setLowestNote (lowestShownNote);
    keyboard.setOctaveCount (shownKeyCount / 12);
    keyboard.layoutKeys();
    keyboard.setInteractive (false);

    addAndMakeVisible (keyboard);
    addAndMakeVisible (pitchBendMeter);
    addAndMakeVisible (modWheelMeter);
    addAndMakeVisible (sustainLamp);
    addAndMakeVisible (softLamp);
}

MidiPiano::~MidiPiano() = default;

juce::Colour MidiPiano::velocityColour (int velocity)
{
    // Velocities outside 0 to 127 are clamped, so the hue stays between blue (0.667) and red (0).
    // Velocity 64 gives an amount of about 0.504 and a hue of about 0.33, which is green.
    const float amount = juce::jlimit (0.0f, 1.0f, (float) velocity / 127.0f);
    return juce::Colour::fromHSV (0.667f - 0.667f * amount, 0.85f, 1.0f, 1.0f);
}

void MidiPiano::setNotes (const std::vector<int>& newInputNotes, const std::vector<int>& newInputVelocities,
                          const std::vector<int>& newSentNotes, const std::vector<int>& newSentVelocities)
{
    inputNotes = newInputNotes;
    inputVelocities = newInputVelocities;
    sentNotes = newSentNotes;
    sentVelocities = newSentVelocities;
    // Colours are derived from all four lists together, so this has to follow the last assignment.
    updateNoteColours();
}

// A note both held and sent takes the mean of its two velocities.
void MidiPiano::updateNoteColours()
{
    // Clearing first removes the colour of notes that are in neither list any more; the loops
    // below only add colours.
    keyboard.clearNoteColours();

    for (size_t i = 0; i < inputNotes.size(); ++i)
    {
        int velocity = velocityAt (inputVelocities, i);
        // Finds the first match in the sent list, whose position also picks the velocity. The mean
        // is an integer division: 100 held and 51 sent gives 75.
        const auto sent = std::find (sentNotes.begin(), sentNotes.end(), inputNotes[i]);
        if (sent != sentNotes.end())
            velocity = (velocity + velocityAt (sentVelocities, (size_t) (sent - sentNotes.begin()))) / 2;
        keyboard.setNoteColour (inputNotes[i], velocityColour (velocity));
    }

    // Notes that are also held are skipped here, since colouring them again would replace the mean
    // with the sent velocity alone.
    for (size_t i = 0; i < sentNotes.size(); ++i)
        if (std::find (inputNotes.begin(), inputNotes.end(), sentNotes[i]) == inputNotes.end())
            keyboard.setNoteColour (sentNotes[i], velocityColour (velocityAt (sentVelocities, i)));
}

void MidiPiano::setPitchBend (int value)
{
    pitchBend = value;
    pitchBendMeter.setValue (value);
}

void MidiPiano::setModWheel (int value)
{
    modWheel = value;
    modWheelMeter.setValue (value);
}

void MidiPiano::setPedal (const juce::String& name, bool down)
{
    // The comparison is case-sensitive, so the name must match exactly.
    if (name == "Sustain")
    {
        sustainDown = down;
        sustainLamp.setLit (down);
    }
    else if (name == "Soft")
    {
        softDown = down;
        softLamp.setLit (down);
    }
}

int MidiPiano::getPreferredHeight (int width) const
{
    const double aspect = (double) PianoWidget::getAspectRatioForOctaves ((int) keyboard.getWhiteKeys().size());
    // The 180 is everything beside the keys in resized: 28 for margins, 50 for the meters, a gap
    // of 20, a gap of 10 and 72 for the lamps. The 68 added below is the margins plus the 40 pixel
    // title strip. A key height of 110 therefore gives 178, and a very narrow card falls back to
    // 96 + 68 = 164.
    const int keys = juce::roundToInt ((double) (width - 180) / aspect);
    return juce::jlimit (96, 132, keys) + 68;
}

void MidiPiano::resized()
{
    QEL_PROFILE_SCOPE ("MidiPiano::resized");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    const int t = juce::jmin (h, 40);
    const int top = 14 + t;
    const int a = h - t;

    // Widths are handed out from left to right, each limited to what is left, so a narrow card
    // shrinks parts to zero and never to a negative size. At full size the strip is 20 + 10 + 20.
    const int strip = juce::jmin (w, 50);
    int leftInStrip = strip;
    const int pitchBendWidth = juce::jmin (leftInStrip, 20);
    leftInStrip -= pitchBendWidth;
    const int meterGap = juce::jmin (leftInStrip, 10);
    leftInStrip -= meterGap;
    // The 16 pixels kept free below the meters hold the captions that paint draws: a gap of 2 and
    // a height of 14.
    const int meterHeight = juce::jmax (0, a - 16);
    pitchBendMeter.setBounds (14, top, pitchBendWidth, meterHeight);
    modWheelMeter.setBounds (14 + pitchBendWidth + meterGap, top, juce::jmin (leftInStrip, 20), meterHeight);

    const int g = juce::jmin (w - strip, 20);
    const int r = w - strip - g;
    const int d = juce::jmin (r, 72);
    // Right-aligns the lamp column. The lamps stay 72 wide even if the column d is narrower, and
    // the last term then centres them over it: d = 52 shifts them 10 pixels left. In a card 600
    // wide, lampX is 514 and the lamps end at 586, the right margin.
    const int lampX = 14 + strip + g + r - d + (d - 72) / 2;
    // The 66 is both lamps of 28 with a gap of 10 between them, centred as one block beside the
    // keys.
    const int lampY = top + (a - 66) / 2;
    sustainLamp.setBounds (lampX, lampY, 72, 28);
    softLamp.setBounds (lampX, lampY + 38, 72, 28);

    // The keyboard gets what lies between the meters and the lamps, less a gap of up to 10. In a
    // card 600 wide that is x = 84 and a width of 420, ending 10 pixels before the lamps.
    const juce::Rectangle<int> keys (14 + strip + g, top, (r - d) - juce::jmin (r - d, 10), a);
    keyboard.setBounds (fitKeyboardBounds (keys, (int) keyboard.getWhiteKeys().size(), 5.0f));
}

void MidiPiano::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiPiano::paint");

    const int w = juce::jmax (0, getWidth() - 28);
    const int h = juce::jmax (0, getHeight() - 28);
    ui::drawCardBackground (g, getLocalBounds().toFloat());
    ui::drawCardTitle (g, "Keyboard Monitor", juce::Rectangle<int> (14, 14, w, juce::jmin (h, 30)).toFloat());

    for (const auto& [meter, caption] : { std::pair<MidiPianoBar*, const char*> { &pitchBendMeter, "PB" },
                                          std::pair<MidiPianoBar*, const char*> { &modWheelMeter, "MW" } })
    {
        const auto b = meter->getBounds();
        ui::drawCaption (g, caption, juce::Rectangle<int> (b.getX(), b.getBottom() + 2, b.getWidth(), 14).toFloat());
    }
}
} // namespace qel
