#pragma once

#include "pages/KeyScaleToolbar.h"
#include "pages/SoundPresetBar.h"
#include "ui/RingKnob.h"
#include "ui/SegmentedControl.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qel
{
// The bar above every page: title, page tabs, MIDI lamp, Volume, the play switches and, in
// the second row, the key and scale controls of the page that is shown. It holds no state
// beyond its controls: user actions leave through the callbacks, which the shell installs,
// and the shell pushes state back through the setters. None of its controls takes the
// keyboard focus, so keys keep reaching the shell.
class AppToolbar : public juce::Component,
                   public juce::ChangeListener
{
public:
    // The plug-in passes true: its play switches show no key-hint badges.
    explicit AppToolbar (bool forPlugin = false);
    ~AppToolbar() override;

    std::function<void (int)> onVolume;
    std::function<void (bool)> onLegato;
    std::function<void (bool)> onGlide;
    std::function<void (const juce::String&)> onPresetSelected;
    std::function<void()> onSavePreset;
    std::function<void (const juce::String&)> onDeletePreset;
    std::function<void (bool)> onRandVelocity;
    std::function<void (bool)> onRootBass;
    std::function<void (bool)> onKeyHints; // the toolbar has no key-hint control: never fired here
    std::function<void (bool)> onFlats;
    std::function<void (int)> onTriggerMode; // 1 Toggle, 2 Hold
    std::function<void()> onChange;
    // Whenever Legato, Root Bass or the trigger mode is set, by the user or a setter.
    std::function<void()> onPlayControlsChanged;
    std::function<void (int)> onTabSelected;

    //==========================================================================
    void setTabNames (const juce::StringArray& names);
    void setSelectedTab (int index);
    void setMidiActive (bool on);
    void setVolume (int value, bool notify);
    void setVolumeMuted (bool muted);
    void setLegato (bool on, bool notify);
    void setRootBass (bool on, bool notify);
    void setGlide (bool on, bool notify);
    void setRandomVelocity (bool on, bool notify);
    void setFlats (bool on, bool notify);
    void setTriggerMode (int mode, bool notify);
    void setShowKeybindHints (bool show, bool notify);
    void setPresetNames (const juce::StringArray& names, const juce::String& current);
    void setAllControls (int volume, bool legato, bool glide, bool rootBass, bool keyHints, bool flats,
                         int triggerMode, bool notify);

    bool isLegato() const { return legatoSwitch.getToggleState(); }
    bool isGlide() const { return glideSwitch.getToggleState(); }
    bool isRootBass() const { return rootBassSwitch.getToggleState(); }
    bool isRandomVelocity() const { return randomVelocitySwitch.getToggleState(); }
    bool isFlats() const { return flatsSwitch.getToggleState(); }
    bool isVolumeMuted() const noexcept { return volumeMuted; }
    bool isMidiActive() const noexcept { return midiActive; }
    bool isShowingKeybindHints() const noexcept { return showKeyHints; }
    int getVolume() const;
    int getTriggerMode() const { return triggerModeControl.getSelectedIndex() + 1; }
    int getPreferredHeight() const { return 148; }
    int getMinimumWidth() const;
    int getTitleWidth() const;
    SoundPresetBar& getSoundPresetBar() noexcept { return soundPresetBar; }

    // Registers a page's key/scale bar (not owned); the first one becomes the active one.
    void addKeyScaleToolbar (KeyScaleToolbar* bar);
    // The bar of the page now shown; null hides them all.
    void setActiveKeyScaleToolbar (KeyScaleToolbar* bar);
    KeyScaleToolbar* getActiveKeyScaleToolbar() const { return activeBar.getComponent(); }

    void updateKeybindHints();

    // The controls, for the shell's tooltips window and for tests.
    ui::SegmentedControl& getTabStrip() noexcept { return tabStrip; }
    ui::RingKnob& getVolumeKnob() noexcept { return volumeKnob; }
    ui::SwitchToggle& getLegatoSwitch() noexcept { return legatoSwitch; }
    ui::SwitchToggle& getGlideSwitch() noexcept { return glideSwitch; }
    ui::SwitchToggle& getRandomVelocitySwitch() noexcept { return randomVelocitySwitch; }
    ui::SwitchToggle& getRootBassSwitch() noexcept { return rootBassSwitch; }
    ui::SegmentedControl& getTriggerModeControl() noexcept { return triggerModeControl; }
    ui::SwitchToggle& getFlatsSwitch() noexcept { return flatsSwitch; }

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getMidiLampArea() const noexcept { return midiLampArea; }
    juce::Rectangle<int> getSeparatorArea() const noexcept { return separatorArea; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void layoutToolbar();
    void applyBarVisibility();
    void firePlayControlsChanged();

    void volumeChanged();
    void switchClicked (const ui::SwitchToggle& control, const std::function<void (bool)>& callback);
    void triggerModeChanged();
    void presetListChanged();
    void saveClicked();
    void deleteRequested();
    void updateDeleteEnabled();

    const bool forPlugin;

    ui::SegmentedControl tabStrip { { "Chords" }, 0 };
    ui::RingKnob volumeKnob { "Volume" };
    ui::SwitchToggle legatoSwitch { "Legato" };
    ui::SwitchToggle glideSwitch { "Glide" };
    ui::SwitchToggle randomVelocitySwitch { "Rand. Velocity" };
    ui::SwitchToggle rootBassSwitch { "Root Bass" };
    ui::SegmentedControl triggerModeControl { { "Toggle", "Hold" }, 0 };
    ui::SwitchToggle flatsSwitch { "Flats" };
    SoundPresetBar soundPresetBar;

    bool volumeMuted = false;
    double savedVolume = 75.0;
    bool updating = false;
    bool showKeyHints = true;
    bool midiActive = false;
    juce::Rectangle<int> titleArea, midiLampArea, separatorArea;

    // The pages own their bars; a bar that goes away simply drops out of the list.
    std::vector<juce::Component::SafePointer<KeyScaleToolbar>> keyScaleBars;
    juce::Component::SafePointer<KeyScaleToolbar> activeBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppToolbar)
};
} // namespace qel
