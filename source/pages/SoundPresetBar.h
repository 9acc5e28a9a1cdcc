#pragma once

#include "ui/RuledButton.h"
#include "ui/SelectBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The sound-preset list. A right click asks to delete the shown preset instead of opening
// the list.
class PresetCombo : public ui::SelectBox
{
public:
    std::function<void()> onRightClick;

    void mouseDown (const juce::MouseEvent&) override;
};

// The caption "Sound", the preset list, "Save" and "Delete" in one row. The application
// toolbar owns it and installs its handlers; the sound page shows it.
class SoundPresetBar : public juce::Component
{
public:
    SoundPresetBar();

    PresetCombo& getPresetCombo() noexcept { return presetCombo; }
    ui::RuledButton& getSaveButton() noexcept { return saveButton; }
    ui::RuledButton& getDeleteButton() noexcept { return deleteButton; }

    // The caption's strip at the left: min (width, caption width + 8).
    int getCaptionStripWidth() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PresetCombo presetCombo;
    ui::RuledButton saveButton { "Save" };
    ui::RuledButton deleteButton { "Delete" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundPresetBar)
};
} // namespace qel
