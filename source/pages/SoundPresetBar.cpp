/*
 * Paints a caption and sets out a preset list and two buttons beside it in one row. The caption is
 * drawn on the bar itself rather than held in a child, so paint and resized both take its width
 * from getCaptionStripWidth, which keeps the controls off the text. A right press on the list
 * leaves through onRightClick; other presses go to the list's base class.
 */
#include "pages/SoundPresetBar.h"

#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"

namespace qel
{

namespace
{
const char* const captionText = "Sound";
}

void PresetCombo::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the box's text label arrive here too (the box listens to its label).
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        // Returns even when no handler is set, so a right press never reaches the base class.
        return;
    }

    ui::SelectBox::mouseDown (e);
}

//==============================================================================
SoundPresetBar::SoundPresetBar()
{
    presetCombo.setComponentID ("presetCombo");
    presetCombo.setTooltip ("Sound preset. Right-click a user preset to delete it.");
    saveButton.setComponentID ("presetSave");
    saveButton.setTooltip ("Save the current sound as a preset");
    deleteButton.setComponentID ("presetDelete");
    deleteButton.setTooltip ("Delete the selected user preset");
    // Stays off until a caller enables it through getDeleteButton.
    deleteButton.setEnabled (false);

    for (juce::Component* child : std::initializer_list<juce::Component*> { &presetCombo, &saveButton, &deleteButton })
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (child);
    }
}

int SoundPresetBar::getCaptionStripWidth() const
{
    return juce::jmin (getWidth(), juce::roundToInt (ui::getCaptionWidth (captionText)) + 8);
}

void SoundPresetBar::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("SoundPresetBar::paint");
    ui::drawCaption (g, captionText, getLocalBounds().withWidth (getCaptionStripWidth()).toFloat());
}

void SoundPresetBar::resized()
{
    QEL_PROFILE_SCOPE ("SoundPresetBar::resized");

    auto rest = getLocalBounds();
    rest.removeFromLeft (getCaptionStripWidth());

    // Clamps to the space left, so a narrow bar squeezes the later controls to nothing: with 100
    // left, the list gets 100 and both buttons 0.
    const auto take = [&rest] (int width) { return rest.removeFromLeft (juce::jlimit (0, rest.getWidth(), width)); };

    presetCombo.setBounds (take (190));
    take (6);
    saveButton.setBounds (take (saveButton.getPreferredWidth()));
    take (6);
    deleteButton.setBounds (take (deleteButton.getPreferredWidth()));
}

} // namespace qel
