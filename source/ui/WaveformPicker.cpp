/*
 * Shows four waves side by side and keeps track of which one is chosen. Painting and hit testing
 * both take their geometry from getCellBounds, so a press lands in the cell the user sees. Presses
 * and arrow keys go through select, which stores the index, repaints and then calls onChange;
 * setWaveform is the way in from outside and can stay silent. The pictures are sampled from the
 * synth's own waveform function, after the picker index has been turned into an engine number.
 */
#include "ui/WaveformPicker.h"

#include "sound/SynthOscillator.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{

// Values other than 0 and 1 come back unchanged, out-of-range ones included; there is no range
// check here.
int engineWaveOfPickerIndex (int pickerIndex)
{
    if (pickerIndex == 0)
        return 1;
    if (pickerIndex == 1)
        return 0;
    return pickerIndex;
}

// Correct only while the mapping is its own inverse (0 to 1 to 0). Any other reordering there
// needs a real inverse here.
int pickerIndexOfEngineWave (int engineWave)
{
    return engineWaveOfPickerIndex (engineWave);
}

const char* waveformName (int pickerIndex)
{
    static const char* const names[] = { "Triangle", "Sine", "Saw", "Square" };
    // Out of range gives an empty string, not null.
    return pickerIndex >= 0 && pickerIndex < 4 ? names[pickerIndex] : "";
}

juce::Path waveShapePath (int pickerIndex, float shape, juce::Rectangle<float> area, float cycles, float amplitude,
                          float phase)
{
    const int wave = engineWaveOfPickerIndex (pickerIndex);
    const float half = area.getHeight() * 0.5f;
    const float middle = area.getY() + half;

    juce::Path path;
    // A juce::Path stores a marker and two coordinates per point, so 241 points take 723 floats.
    path.preallocateSpace (3 * 241);
    for (int i = 0; i <= 240; ++i)
    {
        const float t = (float) i / 240.0f;
        // The small offset moves the samples off exact fractions of a cycle: with one cycle from
        // phase 0, the points at 0, 0.5 and 1 are read at 0.0001, 0.5001 and 1.0001.
        const float v = qel_chords::SynthOscillator::waveformSample (wave, t * cycles + phase + 0.0001f, shape);
        // Screen y grows downwards, hence the minus: a sample of 1 at amplitude 1 touches the top
        // of the area, -1 the bottom.
        const juce::Point<float> p (area.getX() + t * area.getWidth(), middle - half * amplitude * v);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

//==============================================================================
WaveformPicker::WaveformPicker()
{
    setWantsKeyboardFocus (true);
    setSize (240, 42);
}

void WaveformPicker::setWaveform (int index, bool notify)
{
    // An unchanged index ends here too, so it brings no callback even with notify set.
    if (index < 0 || index > 3 || index == selected)
        return;

    selected = index;
    repaint();

    // Called last, so a listener that asks getSelected already sees the new index.
    if (notify && onChange)
        onChange ((Waveform) selected);
}

// Does not check the range: callers pass a cell that was found, or a result modulo 4.
void WaveformPicker::select (int index)
{
    if (index == selected)
        return;

    selected = index;
    repaint();

    if (onChange)
        onChange ((Waveform) selected);
}

juce::Rectangle<float> WaveformPicker::getCellBounds (int index) const
{
    // A frame of 2 pixels stays free all round. At 240 by 42 each cell is 59 by 38, and cell 1
    // starts at x = 61. The clamps keep tiny sizes from going negative.
    const float cellWidth = juce::jmax (0.0f, (float) getWidth() - 4.0f) / 4.0f;
    const float cellHeight = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    return { 2.0f + (float) index * cellWidth, 2.0f, cellWidth, cellHeight };
}

int WaveformPicker::cellAt (juce::Point<float> position) const
{
    // A left edge belongs to its cell and a right edge does not, so x = 61 is cell 1. The frame
    // belongs to no cell.
    for (int i = 0; i < 4; ++i)
        if (getCellBounds (i).contains (position))
            return i;

    return -1;
}

void WaveformPicker::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("WaveformPicker::paint");

    const auto& colours = published();
    const bool enabled = isEnabled();

    g.setColour (enabled ? colours.shellControlInactive : colours.chordCellFill);
    g.fillRect (getLocalBounds());

    const auto onActive = ThemeTokens::getInstance().getColour ("text.onActive");
    const auto nameFont = getAppFont (12.0f).boldened();

    for (int i = 0; i < 4; ++i)
    {
        const auto cell = getCellBounds (i);
        const bool isSelected = i == selected;
        juce::Colour ink = enabled ? colours.shellText : colours.shellTextDim;

        if (isSelected)
        {
            g.setColour (enabled ? colours.shellControlActive : colours.chordCellFill);
            g.fillRect (cell);
            ink = enabled ? onActive : colours.shellTextDim;
        }
        else if (i == hovered && enabled)
        {
            g.setColour (colours.shellElevated);
            g.fillRect (cell);
        }

        // Half the icon's height. A cell 38 high gives (15.2 - 4) / 2 = 5.6; tall cells stop at 6,
        // and cells of 10 or less get 0.
        const float E = juce::jmax (0.0f, juce::jmin (0.4f * cell.getHeight(), 16.0f) - 4.0f) / 2.0f;
        const juce::Rectangle<float> icon (cell.getCentreX() - 17.0f, cell.getY() + 7.0f, 34.0f, 2.0f * E);
        g.setColour (ink);
        g.strokePath (waveShapePath (i, 0.5f, icon, 1.0f, 1.0f, 0.0f), juce::PathStrokeType (2.0f));

        g.setFont (nameFont);
        // The name starts 2 pixels below the icon and ends 2 above the cell's bottom: 20.2 to 36
        // in a cell 38 high.
        g.drawText (waveformName (i),
                    juce::Rectangle<float> (cell.getX(), cell.getY() + 9.0f + 2.0f * E, cell.getWidth(),
                                            cell.getHeight() - 11.0f - 2.0f * E),
                    juce::Justification::centred, false);

        // The divider straddles the edge shared with the previous cell, so it has to follow both
        // cells' fills.
        if (i > 0)
        {
            g.setColour (enabled ? colours.shellControlBorder : colours.chordCellOutline);
            g.fillRect (juce::Rectangle<float> (cell.getX() - 1.0f, cell.getY(), 2.0f, cell.getHeight()));
        }
    }

    // Drawn last, over the cells. Focus decides the colour before the enabled state does.
    if (hasKeyboardFocus (false))
        g.setColour (colours.shellAccent);
    else
        g.setColour (enabled ? colours.shellControlBorder : colours.chordCellOutline);
    g.drawRect (getLocalBounds().toFloat(), 2.0f);
}

void WaveformPicker::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("WaveformPicker::mouseDown");

    if (! isEnabled())
        return;

    if (const int cell = cellAt (e.position); cell >= 0)
        select (cell);
}

void WaveformPicker::mouseMove (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("WaveformPicker::mouseMove");

    // Tracked while disabled too; paint ignores it until the control is enabled.
    const int cell = cellAt (e.position);
    if (cell != hovered)
    {
        hovered = cell;
        repaint();
    }
}

void WaveformPicker::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

bool WaveformPicker::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    // Only the key code counts, so modifiers make no difference. Other keys return false and go on
    // to the parent.
    const int code = key.getKeyCode();
    int step = 0;
    if (code == juce::KeyPress::leftKey)
        step = -1;
    else if (code == juce::KeyPress::rightKey)
        step = 1;
    else
        return false;

    // Adding 4 keeps the left operand of % from going negative: 0 going left gives 3 % 4 = 3, and
    // 3 going right gives 8 % 4 = 0.
    select ((selected + step + 4) % 4);
    return true;
}

} // namespace qel::ui
