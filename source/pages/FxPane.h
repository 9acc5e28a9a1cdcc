#pragma once

#include "pages/SoundPane.h"
#include "sound/SynthCore.h"
#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"
#include "ui/EffectRack.h"
#include "ui/ReverbCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qel
{
// The page of the "FX" tab: the effect rack with the reverb, digital delay, analog delay and
// chorus cards. It has no model of its own: it edits the effect fields of the sound page's
// current sound in place, pushes the sound's effect part into the engine and asks the sound
// page to save. While it shows, a 30 Hz timer feeds the cards' pictures from the engine:
// the tempo, the chorus phase and the level of the signal entering the rack.
//
// Message thread only.
class FxPane : public juce::Component,
               public juce::Timer
{
public:
    // Effect ids, as the sound's fx_rack and the engine's chain number them.
    enum EffectId
    {
        reverbId = 0,
        digitalDelayId = 1,
        analogDelayId = 2,
        chorusId = 3
    };

    static constexpr int sampleCount = 1024;
    static constexpr int timerHz = 30;

    // Neither is owned; both outlive the page. The shell builds it after the sound page.
    FxPane (qel_chords::SynthCore* engine, SoundPane* soundPage);
    ~FxPane() override;

    //==========================================================================
    // For the shell.
    // The page's height may have changed: the shell resizes it from getContentHeight.
    std::function<void()> onContentHeightChanged;

    // The sound page's current effect values into the cards and the rack, without a write
    // back, an engine push or a save. Bound to SoundPane::onCardsRefreshed.
    void refreshCards();
    int getContentHeight (int width) const;
    // The user selected the FX tab.
    void onShown();

    // "Animate Laser Graphs": off, no card moves.
    void setCardsAnimated (bool animated);

    //==========================================================================
    // The smoothed input peak the onset rule compares with.
    float getPreviousLevel() const noexcept { return previousLevel; }
    bool isUpdating() const noexcept { return updating; }
    // Whether the engine's output carried sound at the last look (every tick and on showing).
    bool isEngineSounding() const noexcept { return engineSounding; }
    // Below this output peak (about -50 dBFS, above the analog delay's own hiss) the engine
    // counts as silent and the cards' pictures come to rest.
    static constexpr float silenceLevel = 0.003f;

    void visibilityChanged() override;
    void resized() override;
    void timerCallback() override;

private:
    void reverbChanged();
    void digitalDelayChanged();
    void analogDelayChanged();
    void chorusChanged();
    void orderChanged (const std::vector<int>& ids);
    // The effect part of the current sound to the engine, then the save.
    void pushAndSave();
    void passTempo (double bpm);
    // Reads the engine's output and tells the moving cards whether it sounds.
    void listenToEngine();
    int rackWidthFor (int width) const noexcept;
    // Gives the rack the height its chain needs at the page's width.
    void layoutRack();

    qel_chords::SynthCore* const engine; // not owned, never null
    SoundPane* const soundPage;          // not owned, never null

public:
    // Reachable so that tests and the shell's snapshots can drive them like a user.
    ui::ReverbCard reverbCard;
    ui::DigitalDelayCard digitalDelayCard;
    ui::AnalogDelayCard analogDelayCard;
    ui::ChorusCard chorusCard;
    ui::EffectRack rack; // after the cards: it lets go of them when it goes

private:
    bool updating = false;
    float previousLevel = 0.0f;
    double passedTempo = 0.0;
    bool engineSounding = false;
    std::vector<float> samples;
    std::vector<float> outputLeft, outputRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPane)
};
} // namespace qel
