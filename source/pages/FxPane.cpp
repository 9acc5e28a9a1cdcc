/*
 * Carries effect settings between the current sound, the controls of four cards and the engine. An
 * edit on a card or in the rack reaches a handler here, which writes the sound and then calls
 * pushAndSave; refreshCards runs the other way and raises the updating flag, which makes those
 * handlers return at once. Rack order takes both paths too and can change the page's height.
 * Separately, a timer that stops itself once the page is hidden reads the engine and drives the
 * cards' pictures, comparing each input peak with a decaying level to find onsets.
 */
#include "pages/FxPane.h"

#include "sound/SynthPresetApply.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "ui/SettingKnob.h"

#include <cmath>

namespace qel
{
namespace
{
constexpr int rackX = 16;
// A 600 pixel page gives a rack 573 wide from x 16 to 589, which leaves 11 pixels at the right.
constexpr int rackWidthLess = 27; // the rack's left offset and room at the right for the shadows
// Added to the height the page asks for, while the rack itself is not stretched over it.
constexpr int contentHeightExtra = 11;
constexpr int rackMargin = 5;

constexpr float feedLevel = 0.02f;
constexpr float onsetLevel = 0.05f;
// Factor for one timer tick: at 30 ticks a second a level halves in a little over four ticks and
// is below 1 % after a second.
constexpr float levelDecay = 0.85f;
constexpr float flashShare = 0.6f;

// The engine's tempo is a float: a change of 0.01 BPM reads a few millionths larger there,
// and must still count as 0.01.
constexpr double tempoStep = 0.01 + 1.0e-4;

// Clicks on a card must leave the keyboard focus with the shell's key dispatch, however deep
// the control sits.
void takeNoFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        takeNoFocus (*child);
}
} // namespace

//==============================================================================
FxPane::FxPane (qel_chords::SynthCore* engineIn, SoundPane* soundPageIn) : engine (engineIn), soundPage (soundPageIn)
{
    // Both pointers are used without a null test from here on.
    jassert (engine != nullptr && soundPage != nullptr);

    // The colours are asked for each time, so they follow the theme.
    const struct
    {
        int id;
        const char* title;
        juce::Colour PublishedColours::*colour;
        juce::Component& card;
        ui::OrderHandle& handle;
        std::function<void (int)> showNumber;
        int span, height;
    } entries[] = {
        { reverbId, "Reverb", &PublishedColours::shellReverbCurve, reverbCard, reverbCard.handle,
          [this] (int n) { reverbCard.setOrderNumber (n); }, 2, 336 },
        { digitalDelayId, "Digital Delay", &PublishedColours::shellDelayCurve, digitalDelayCard, digitalDelayCard.orderHandle,
          [this] (int n) { digitalDelayCard.setOrderNumber (n); }, 1, 332 },
        { analogDelayId, "Analog Delay", &PublishedColours::shellAnalogDelayCurve, analogDelayCard, analogDelayCard.orderHandle,
          [this] (int n) { analogDelayCard.setOrderNumber (n); }, 1, 332 },
        { chorusId, "Chorus", &PublishedColours::shellChorusCurve, chorusCard, chorusCard.orderHandle,
          [this] (int n) { chorusCard.setOrderNumber (n); }, 1, 332 },
    };
    for (const auto& e : entries)
    {
        ui::EffectRack::Entry entry;
        entry.id = e.id;
        entry.title = e.title;
        entry.icon = e.id;
        // The member pointer is copied into the lambda, because the table it comes from ends with
        // the constructor while the rack keeps the callback.
        entry.tileColour = [colour = e.colour] { return published().*colour; };
        entry.card = &e.card;
        entry.handle = &e.handle;
        entry.onOrderNumber = e.showNumber;
        entry.span = e.span;
        entry.height = e.height;
        rack.addEffect (std::move (entry));
    }

    // The same hard shadow the sound page draws under its cards.
    rack.onPaintShadow = [] (juce::Graphics& g, juce::Rectangle<int> r) {
        // A card without area casts no shadow.
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            return;
        g.setColour (published().shellBorder);
        g.fillRect (r.translated (5, 5));
    };
    // The margin equals the 5 pixels by which the shadow is shifted.
    rack.setMargin (rackMargin);
    rack.onOrderChanged = [this] (const std::vector<int>& ids) { orderChanged (ids); };
    addAndMakeVisible (rack);

    // A double click brings every Mix back to 35 %; the cards' first values stay their own.
    const std::pair<ui::RingKnob*, SettingRef> mixes[] = {
        { &reverbCard.mixKnob, presetSetting ("reverb_mix") },
        { &digitalDelayCard.mixKnob, presetSetting ("delay_mix") },
        { &analogDelayCard.mixKnob, presetSetting ("analog_mix") },
        { &chorusCard.mixKnob, presetSetting ("chorus_mix") },
    };
    for (const auto& [knob, setting] : mixes)
        knob->setResetValue (ui::pageResetValue (setting));

    // The callback does not say which control moved, so each handler reads its whole card back.
    reverbCard.onChange = [this] { reverbChanged(); };
    digitalDelayCard.onChange = [this] { digitalDelayChanged(); };
    analogDelayCard.onChange = [this] { analogDelayChanged(); };
    chorusCard.onChange = [this] { chorusChanged(); };

    // Reaches just the children that exist at this moment, so it has to follow the filling of the
    // rack.
    takeNoFocus (rack);

    // The buffers get their full size once, here: later reads write through their raw pointers,
    // and no tick has to allocate.
    samples.assign ((size_t) sampleCount, 0.0f);
    outputLeft.assign ((size_t) qel_chords::SynthCore::scopeSize, 0.0f);
    outputRight.assign ((size_t) qel_chords::SynthCore::scopeSize, 0.0f);
    // onContentHeightChanged cannot be set yet, so a height difference found now lays out the rack
    // without telling anyone.
    refreshCards();
    listenToEngine();
}

FxPane::~FxPane()
{
    // The callback uses the cards and buffers, so the ticks must end before those members are
    // destroyed.
    stopTimer();
}

//==============================================================================
void FxPane::pushAndSave()
{
    // Takes its values from the current sound, not from the cards, so a handler must have finished
    // writing the sound before it calls this.
    qel_chords::applyPresetEffectsToEngine (engine, soundPage->getCurrentSound());
    soundPage->schedulePersist();
}

void FxPane::reverbChanged()
{
    // While refreshCards is filling the card, some controls still hold the previous sound's
    // values; writing them back would mix the two sounds.
    if (updating)
        return;

    auto& s = soundPage->getCurrentSound();
    const auto& c = reverbCard;
    s.reverb_enabled = c.enableSwitch.getToggleState();
    // Percent knobs are stored as fractions, 35 becoming 0.35; decay, pre-delay, damping and low
    // cut keep the knob's own number.
    s.reverb_size = (float) (c.sizeKnob.getValue() / 100.0);
    s.reverb_decay = (float) c.decayKnob.getValue();
    s.reverb_pre_delay = (float) c.preDelayKnob.getValue();
    s.reverb_damping = (float) c.dampingKnob.getValue();
    s.reverb_low_cut = (float) c.lowCutKnob.getValue();
    s.reverb_mix = (float) (c.mixKnob.getValue() / 100.0);
    pushAndSave();
}

void FxPane::digitalDelayChanged()
{
    if (updating)
        return;

    auto& s = soundPage->getCurrentSound();
    const auto& c = digitalDelayCard;
    s.delay_enabled = c.enableSwitch.getToggleState();
    s.delay_ping_pong = c.pingPongSwitch.getToggleState();
    // The time knob has two meanings. With sync on it is a division index, rounded and held to
    // 0..7, so 3.6 gives 4; with sync off it is milliseconds, so 350 is stored as 0.35 seconds.
    s.delay_sync = c.syncSwitch.getToggleState();
    // Each mode keeps the other's value, so switching back finds it again.
    if (s.delay_sync)
        s.delay_division = juce::jlimit (0, 7, juce::roundToInt (c.timeKnob.getValue()));
    else
        s.delay_time = (float) (c.timeKnob.getValue() / 1000.0);
    s.delay_feedback = (float) (c.feedbackKnob.getValue() / 100.0);
    s.delay_tone = (float) c.toneKnob.getValue();
    s.delay_mix = (float) (c.mixKnob.getValue() / 100.0);
    pushAndSave();
}

void FxPane::analogDelayChanged()
{
    if (updating)
        return;

    auto& s = soundPage->getCurrentSound();
    const auto& c = analogDelayCard;
    s.analog_enabled = c.enableSwitch.getToggleState();
    s.analog_freeze = c.freezeSwitch.getToggleState();
    s.analog_time = (float) (c.timeKnob.getValue() / 1000.0);
    s.analog_feedback = (float) (c.feedbackKnob.getValue() / 100.0);
    s.analog_warmth = (float) (c.warmthKnob.getValue() / 100.0);
    s.analog_wobble = (float) (c.wobbleKnob.getValue() / 100.0);
    s.analog_mix = (float) (c.mixKnob.getValue() / 100.0);
    pushAndSave();
}

void FxPane::chorusChanged()
{
    if (updating)
        return;

    auto& s = soundPage->getCurrentSound();
    const auto& c = chorusCard;
    s.chorus_enabled = c.enableSwitch.getToggleState();
    s.chorus_voices = c.getVoices();
    s.chorus_rate = (float) c.rateKnob.getValue();
    // Depth is stored as the knob shows it, unlike width and mix, which are percentages.
    s.chorus_depth = (float) c.depthKnob.getValue();
    s.chorus_width = (float) (c.widthKnob.getValue() / 100.0);
    s.chorus_mix = (float) (c.mixKnob.getValue() / 100.0);
    pushAndSave();
}

void FxPane::orderChanged (const std::vector<int>& ids)
{
    if (updating)
        return;

    // The sound keeps the normalised list, not the ids exactly as the rack reported them.
    soundPage->getCurrentSound().fx_rack = normaliseFxRack (ids);
    pushAndSave();

    // Adding or removing an effect changes the rack's height.
    layoutRack();
    if (onContentHeightChanged)
        onContentHeightChanged();
}

//==============================================================================
void FxPane::refreshCards()
{
    QEL_PROFILE_SCOPE ("FxPane::refreshCards");

    // Stays raised until the function returns, so edits set off by onContentHeightChanged below
    // are ignored as well.
    const juce::ScopedValueSetter<bool> pushing (updating, true);
    const auto& s = soundPage->getCurrentSound();
    constexpr auto quietly = juce::dontSendNotification;

    auto& reverb = reverbCard;
    reverb.enableSwitch.setToggleState (s.reverb_enabled, quietly);
    reverb.sizeKnob.setValue (s.reverb_size * 100.0, quietly);
    reverb.decayKnob.setValue (s.reverb_decay, quietly);
    reverb.preDelayKnob.setValue (s.reverb_pre_delay, quietly);
    reverb.dampingKnob.setValue (s.reverb_damping, quietly);
    reverb.lowCutKnob.setValue (s.reverb_low_cut, quietly);
    reverb.mixKnob.setValue (s.reverb_mix * 100.0, quietly);
    reverb.repaint();

    auto& digital = digitalDelayCard;
    // Passed on here too, since the timer that otherwise follows the tempo may be stopped.
    passTempo (engine->getTempo());
    digital.enableSwitch.setToggleState (s.delay_enabled, quietly);
    digital.pingPongSwitch.setToggleState (s.delay_ping_pong, quietly);
    // The mode goes in before the time, because it decides whether the time knob's number is a
    // division or milliseconds.
    digital.setSync (s.delay_sync, false);
    digital.timeKnob.setValue (s.delay_sync ? (double) s.delay_division : s.delay_time * 1000.0, quietly);
    digital.feedbackKnob.setValue (s.delay_feedback * 100.0, quietly);
    digital.toneKnob.setValue (s.delay_tone, quietly);
    digital.mixKnob.setValue (s.delay_mix * 100.0, quietly);
    digital.repaint();

    auto& analog = analogDelayCard;
    analog.enableSwitch.setToggleState (s.analog_enabled, quietly);
    analog.freezeSwitch.setToggleState (s.analog_freeze, quietly);
    analog.timeKnob.setValue (s.analog_time * 1000.0, quietly);
    analog.feedbackKnob.setValue (s.analog_feedback * 100.0, quietly);
    analog.warmthKnob.setValue (s.analog_warmth * 100.0, quietly);
    analog.wobbleKnob.setValue (s.analog_wobble * 100.0, quietly);
    analog.mixKnob.setValue (s.analog_mix * 100.0, quietly);
    analog.repaint();

    auto& chorus = chorusCard;
    chorus.enableSwitch.setToggleState (s.chorus_enabled, quietly);
    chorus.setVoices (s.chorus_voices, false);
    chorus.rateKnob.setValue (s.chorus_rate, quietly);
    chorus.depthKnob.setValue (s.chorus_depth, quietly);
    chorus.widthKnob.setValue (s.chorus_width * 100.0, quietly);
    chorus.mixKnob.setValue (s.chorus_mix * 100.0, quietly);
    chorus.repaint();

    const int width = rackWidthFor (getWidth());
    // Measured before the new order goes in, so that a sound with an equally tall rack causes no
    // new layout and no call to the shell.
    const int before = rack.getHeightForWidth (width);
    rack.setOrder (std::vector<int> (s.fx_rack), false);
    if (rack.getHeightForWidth (width) != before)
    {
        layoutRack();
        if (onContentHeightChanged)
            onContentHeightChanged();
    }
}

int FxPane::rackWidthFor (int width) const noexcept
{
    // At least 1, so a page that has no size yet gives 1 and not -27.
    return juce::jmax (width - rackWidthLess, 1);
}

int FxPane::getContentHeight (int width) const
{
    // Works from the width passed in, so the shell can ask before it resizes the page.
    return rack.getHeightForWidth (rackWidthFor (width)) + contentHeightExtra;
}

void FxPane::layoutRack()
{
    const int w = rackWidthFor (getWidth());
    rack.setBounds (rackX, 0, w, rack.getHeightForWidth (w));
}

//==============================================================================
void FxPane::passTempo (double bpm)
{
    digitalDelayCard.setBpm (bpm);
    // Remembers the tempo last handed over, not the last one seen, so a slow drift adds up until
    // it exceeds tempoStep.
    passedTempo = bpm;
}

void FxPane::setCardsAnimated (bool animated)
{
    digitalDelayCard.setAnimationEnabled (animated);
    analogDelayCard.setAnimationEnabled (animated);
    chorusCard.setAnimationEnabled (animated);
    reverbCard.setAnimationEnabled (animated);
}

void FxPane::listenToEngine()
{
    // The whole scope: up to 96 kHz it holds more than the stretch between two looks.
    const int count = qel_chords::SynthCore::scopeSize;
    engine->readScope (outputLeft.data(), outputRight.data(), count, false);

    // The louder channel decides, so sound on one side alone is enough.
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = juce::jmax (peak, std::abs (outputLeft[(size_t) i]), std::abs (outputRight[(size_t) i]));

    engineSounding = peak > silenceLevel;
    for (ui::EffectCardFrame* card : std::initializer_list<ui::EffectCardFrame*> { &digitalDelayCard, &analogDelayCard, &chorusCard })
        card->setSounding (engineSounding);
}

void FxPane::onShown()
{
    // The tab can be selected while the page is not yet on screen; visibilityChanged may then
    // start the timer later.
    if (! isShowing())
        return;

    startTimerHz (timerHz);
    // Tempo and sounding state may be stale after a hidden spell, so they are renewed now instead
    // of at the first tick.
    passTempo (engine->getTempo());
    listenToEngine();

    // The cards' own animations start only when they hear that they show.
    for (juce::Component* card : std::initializer_list<juce::Component*> { &reverbCard, &digitalDelayCard, &analogDelayCard,
                                                                           &chorusCard })
    {
        // Called by hand, because JUCE sends this to a component when its own visible flag
        // changes, not when a parent's does.
        card->visibilityChanged();
        card->repaint();
    }
}

void FxPane::visibilityChanged()
{
    if (isShowing())
        startTimerHz (timerHz);
    else
        stopTimer();
}

void FxPane::resized()
{
    layoutRack();
}

void FxPane::timerCallback()
{
    QEL_PROFILE_SCOPE ("FxPane::timerCallback");

    // Hiding a parent brings no visibilityChanged to this page, so the tick has to notice it and
    // stop the timer.
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    listenToEngine();

    const double tempo = engine->getTempo();
    if (std::abs (passedTempo - tempo) > tempoStep)
        passTempo (tempo);

    if (rack.isActive (chorusId))
        chorusCard.setLfoPhase (engine->getChorusPhase());

    // This is the signal entering the chain, unlike the output read by listenToEngine; the same
    // call fills the samples handed to the analog card.
    const float peak = engine->fxChain.readScope (samples.data(), (int) samples.size());
    if (peak > feedLevel && rack.isActive (analogDelayId))
        analogDelayCard.feedInput (samples.data(), (int) samples.size());

    // An onset clearly above the smoothed level lights the delays' echoes and the chorus,
    // whether their effects are in the chain or not.
    const bool onset = peak > onsetLevel && peak > 1.5f * previousLevel + 0.02f;
    // Updated after the test, so a peak is judged against earlier ticks. From a level of 0.2 an
    // onset needs more than 0.32: a peak of 0.5 fires and raises the level to 0.5 at once, and the
    // same 0.5 held on the next tick does not fire, as 0.77 is then needed.
    previousLevel = juce::jmax (levelDecay * previousLevel, peak);
    if (onset)
    {
        // Peaks from 0.5 up count as full strength; a peak of 0.3 gives taps of 0.6 and a chorus
        // flash of 0.36.
        const float level = juce::jmin (2.0f * peak, 1.0f);
        digitalDelayCard.addTap (level);
        analogDelayCard.addTap (level);
        chorusCard.flash (flashShare * level);
    }
}
} // namespace qel
