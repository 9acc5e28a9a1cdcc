#pragma once

#include "pages/PlayCard.h"
#include "pages/ShadowFollower.h"
#include "platform/Clock.h"
#include "sound/SynthCore.h"
#include "stores/Preferences.h"
#include "stores/SynthPreset.h"
#include "ui/DistortionCard.h"
#include "ui/EnvelopeCard.h"
#include "ui/FilterCard.h"
#include "ui/GlideCard.h"
#include "ui/OscillatorsCard.h"
#include "ui/OutputScopeCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace qel
{
// The page of the "Sound" tab: the synthesizer as a flow of cards, and the one sound being
// edited. Every card hook converts the card's values into the sound's units, stores them,
// passes them to the engine and asks for a save 400 ms after the last edit. The other way,
// the whole sound goes into the engine and the cards when a preset is applied, the state is
// loaded or the engine changed behind the page's back; while the page writes into its own
// cards their hooks return at once, so a refresh never writes back.
//
// The filter and distortion cards are the voice's insert stages; the user reorders them by
// dragging their handles. Message thread only.
class SoundPane : public juce::Component
{
public:
    // The plug-in passes true: no key-binding badge on the glide card. The save delay is counted
    // on saveClock (tests pass one they move by hand).
    explicit SoundPane (qel_chords::SynthCore* engine, bool forPlugin = false,
                        platform::Clock saveClock = platform::systemMilliseconds);
    ~SoundPane() override;

    //==========================================================================
    // For the shell.
    std::function<void()> onCardsRefreshed;
    std::function<void (bool)> onPortamentoChanged; // the glide switch differs from the engine's
    std::function<void (int)> onTriggerModeChanged; // 1 Toggle, 2 Hold
    std::function<void (bool)> onRootBassChanged;

    // The preset becomes the current sound (sanitised); its volume and glide switch reach the
    // engine too; engine and cards follow and a save is asked for.
    void applyPreset (const SynthPreset& preset);
    // The current sound named "Preset", with the engine's volume and glide switch.
    SynthPreset makePresetSnapshot() const;
    // "sound_state", else the older flat keys; the engine keeps its own volume and glide switch.
    void loadState();
    // The engine's values back into the sound and the cards; no save.
    void syncFromEngine();
    int getContentHeight (int width) const;
    // The key-tracked or enveloped cutoff, shown live on the Cutoff knob while either moves it.
    void showFilterCutoffIndicator (float hz);
    // The toolbar's play state on the play card, quietly.
    void syncPlayCard (int triggerMode, bool rootBass);
    // Shows the sound-preset bar in the page's top row (not owned, drawn without its own shadow).
    void setPresetBar (juce::Component* bar);

    //==========================================================================
    // For the effects page, which edits the effect fields of the same sound in place.
    SynthPreset& getCurrentSound() noexcept { return currentSound; }
    const SynthPreset& getCurrentSound() const noexcept { return currentSound; }
    // (Re)starts the 400 ms save timer.
    void schedulePersist();

    //==========================================================================
    // The pushes and the save behind the operations above.
    void applyStateToEngine();
    void applyEnvelopesToEngine();
    // Writes every card from the sound without notification, then fires onCardsRefreshed.
    void refreshCards();
    // Writes "sound_state" now.
    void saveState();
    bool isSavePending() const noexcept { return persistTimer.isTimerRunning(); }
    // What the save timer does when it wakes: saves once 400 ms have passed on the page's clock
    // since the last edit. True when it saved.
    bool saveIfDue() { return persistTimer.runIfDue(); }
    bool isUpdating() const noexcept { return updating; }

    //==========================================================================
    // Insert order (stage ids 0 filter, 1 distortion, 2 voice sum) as the page shows it.
    using StageOrder = std::array<int, 3>;
    // Anything but a permutation of 0, 1, 2 is ignored. Numbers the handles, then moves the
    // cards: animated, or laid out at once.
    void setInsertOrder (StageOrder order, bool animate);
    StageOrder getInsertOrder() const noexcept { return insertOrder; }
    // -1 none, 0 the filter card, 1 the distortion card.
    int getDraggedCard() const noexcept { return draggedCard; }

    // The first two ids that are not 2, then 2; {1, 0, 2} when that is no permutation.
    static StageOrder normaliseInsertOrder (StageOrder order);

    //==========================================================================
    // The sound: where it starts, what every sound the page takes in becomes, and the import
    // of the keys the sound used to be stored in.
    static SynthPreset initSound();
    static SynthPreset sanitizePreset (const SynthPreset& preset);
    static SynthPreset migrateLegacySoundKeys (const PreferenceMap& preferences);
    // The Octave knob to the oscillator's foot 0..4 (32' to 2').
    static int footOfOctave (double octave);

    //==========================================================================
    struct Layout
    {
        juce::Rectangle<int> presetRow, oscillators, play, glide, volumeEnvelope, filterEnvelope, scope, filter, distortion;
        int bottom = 0; // of the insert row
    };
    Layout computeLayout (int width, StageOrder order) const;

    // Runs its action once, 400 ms after the last start as its clock counts. The toolkit's timer
    // only wakes it, and a wake before the time (it may come early) waits out the rest.
    class PersistTimer : public juce::Timer
    {
    public:
        std::function<void()> action;
        platform::Clock clock = platform::systemMilliseconds;

        void start (int delayMs)
        {
            deadline = clock() + delayMs;
            startTimer (delayMs);
        }

        // Runs the action when it is waiting and its time has come; true when it ran.
        bool runIfDue()
        {
            if (! isTimerRunning() || clock() < deadline)
                return false;
            stopTimer();
            if (action)
                action();
            return true;
        }

        void timerCallback() override
        {
            if (! runIfDue())
                startTimer (juce::jmax (1, (int) std::ceil (deadline - clock())));
        }

    private:
        double deadline = 0.0;
    };

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void oscillatorsChanged();
    void limitVoicesClicked();
    void glideChanged();
    void envelopeChanged (int index);
    void filterChanged();
    void distortionChanged();
    void triggerModeChosen (int mode);

    void pressHandle (int card, const juce::MouseEvent& e);
    void dragHandle (const juce::MouseEvent& e);
    void releaseHandle();
    juce::Component& insertCard (int card) noexcept;
    static juce::Rectangle<int> slotOf (const Layout& layout, int card) noexcept;
    void animateTo (juce::Component& card, juce::Rectangle<int> bounds);
    void updateOscillatorGhost();
    void tapChanged (ui::OutputScopeCard::Tap tap);

    // The card values that the page converts into the sound's numbers. Each is remembered as
    // its control showed it when the page last wrote it or took it; an edit takes a value only
    // when its control moved since. A stored value that a control cannot show (beyond its range
    // or between its steps) thus survives the user's edits of the card's other controls.
    enum class CardValue
    {
        osc1Level,
        osc1Shape,
        osc1Octave,
        slop,
        osc2Level,
        osc2Shape,
        osc2Octave,
        detune,
        glideTime,
        volumeAttack,
        volumeDecay,
        volumeSustain,
        volumeRelease,
        volumeDepth,
        filterAttack,
        filterDecay,
        filterSustain,
        filterRelease,
        filterDepth,
        cutoff,
        resonance,
        filterMix,
        drive,
        distortionLevel,
        distortionMix,
        count
    };
    static CardValue oscillatorValue (int osc, int part) noexcept;    // part 0 level, 1 shape, 2 octave, 3 slop or detune
    static CardValue envelopeValue (int envelope, int part) noexcept; // part 0..3 attack..release, 4 depth
    void showOnKnob (CardValue which, ui::RingKnob& knob, double value);
    void noteShown (CardValue which, double cardValue) noexcept;
    // The card's value when its control moved since the page last showed or took it.
    std::optional<double> movedValue (CardValue which, double cardValue) noexcept;
    // The moved value over divisor into the field; an unmoved control leaves the field as it is.
    void takeIfMoved (CardValue which, double cardValue, float& field, double divisor = 1.0) noexcept;

    qel_chords::SynthCore* const engine; // not owned, never null
    const bool forPlugin;
    SynthPreset currentSound;

public:
    // The cards, in the order they are added; reachable so that tests and the shell's
    // snapshots can drive them like a user.
    ui::OscillatorsCard oscillatorsCard;
    PlayCard playCard;
    ui::GlideCard glideCard;
    ui::EnvelopeCard volumeEnvelopeCard { 1 };
    ui::EnvelopeCard filterEnvelopeCard { 2 };
    ui::OutputScopeCard scopeCard;
    ui::FilterCard filterCard;
    ui::DistortionCard distortionCard;

private:
    chords::cards::ShadowFollower shadowFollower;
    PersistTimer persistTimer;

    std::array<double, (size_t) CardValue::count> shownValues {};

    StageOrder insertOrder { 1, 0, 2 };
    int draggedCard = -1;
    juce::Point<int> grabOffset;
    bool updating = false;
    juce::Component* presetBar = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundPane)
};
} // namespace qel
