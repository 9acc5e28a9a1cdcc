/*
 * Shows the synth's sound on a set of cards and keeps the cards, currentSound, the engine and the
 * stored preferences in step. An edit runs from a card's callback into a handler here, which
 * updates currentSound, passes the change to the engine and starts a delayed save. In the other
 * direction, presets, stored state and engine settings go into currentSound first, and
 * refreshCards then shows them with updating set, so the handlers ignore the echo. The filter and
 * distortion cards can also be dragged to swap their order in the effect chain.
 */
#include "pages/SoundPane.h"

#include "pages/TriggerMode.h"
#include "sound/SynthPresetApply.h"
#include "stores/KeybindMap.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "ui/CardDrawing.h"
#include "ui/SettingKnob.h"
#include "ui/WaveformPicker.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qel
{
namespace
{
constexpr int margin = 16;
constexpr int presetRowHeight = 56;
constexpr int rowGap = 16;
constexpr int envelopeRowHeight = 178;
constexpr int insertRowHeight = 326;
constexpr int saveDelayMs = 400;
constexpr int animationMs = 140;
constexpr const char* scopeTapKey = "output_scope_pre_fx";
constexpr const char* soundStateKey = "sound_state";

bool isPermutation (const SoundPane::StageOrder& order)
{
    return isValidChainOrder (order[0], order[1], order[2]);
}

// A setting in its knob's units, and the knob's units per stored unit.
double knobScale (SettingRef ref) { return settingInfo (ref).knob.scale; }
// The handlers divide by the same scale on the way back. With a scale of 100, a stored 0.35 shows
// as 35.
double onKnob (const SynthPreset& s, SettingRef ref) { return settingValue (s, ref) * knobScale (ref); }

// Clicks on a card must leave the keyboard focus with the shell's key dispatch, however deep
// the control sits.
void takeNoFocus (juce::Component& component)
{
    // Reaches just the children that exist when it runs, so the constructor calls it after adding
    // the cards.
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : component.getChildren())
        takeNoFocus (*child);
}

// A number may be stored as a double or an int. Any other type counts as missing, so the caller's
// default applies.
std::optional<double> numberAt (const PreferenceMap& preferences, const char* key)
{
    const auto it = preferences.find (key);
    if (it == preferences.end())
        return std::nullopt;
    if (const auto* d = std::get_if<double> (&it->second))
        return *d;
    if (const auto* i = std::get_if<int> (&it->second))
        return (double) *i;
    return std::nullopt;
}

std::optional<bool> switchAt (const PreferenceMap& preferences, const char* key)
{
    const auto it = preferences.find (key);
    if (it == preferences.end())
        return std::nullopt;
    if (const auto* b = std::get_if<bool> (&it->second))
        return *b;
    return std::nullopt;
}

std::optional<int> waveAt (const PreferenceMap& preferences, const char* key)
{
    const auto it = preferences.find (key);
    if (it == preferences.end())
        return std::nullopt;
    const auto* text = std::get_if<std::string> (&it->second);
    if (text == nullptr)
        return std::nullopt;

    // Two spellings lead to the sawtooth. An unknown name gives no value, which leaves the
    // caller's wave as it was.
    static const std::pair<const char*, int> names[] = { { "sine", 0 }, { "triangle", 1 }, { "sawtooth", 2 }, { "saw", 2 }, { "square", 3 } };
    for (const auto& [name, wave] : names)
        if (*text == name)
            return wave;
    return std::nullopt;
}

bool scopeTapIsPreFx()
{
    const auto preferences = loadPreferences();
    // Without a stored choice the scope shows the signal before the effects.
    return switchAt (preferences, scopeTapKey).value_or (true);
}
} // namespace

//==============================================================================
SoundPane::SoundPane (qel_chords::SynthCore* engineIn, bool forPluginIn, platform::Clock saveClock)
    : engine (engineIn), forPlugin (forPluginIn), currentSound (initSound())
{
    // The engine is used without a check everywhere, down to the save in the destructor, so it
    // must be non-null and outlive the pane.
    jassert (engine != nullptr);
    shownValues.fill (std::numeric_limits<double>::quiet_NaN()); // nothing shown yet: every value counts as moved
    persistTimer.action = [this] { saveState(); };
    if (saveClock)
        persistTimer.clock = std::move (saveClock);

    for (juce::Component* card : std::initializer_list<juce::Component*> { &oscillatorsCard, &playCard, &glideCard,
                                                                           &volumeEnvelopeCard, &filterEnvelopeCard, &scopeCard,
                                                                           &filterCard, &distortionCard })
        addAndMakeVisible (card);

    // The tap is read at each call, so a switch of tap takes effect with the next samples without
    // setting a new source.
    scopeCard.setSampleSource ([this] (float* left, float* right, int count) { engine->readScope (left, right, count, scopeCard.getTap() == ui::OutputScopeCard::PreFx); });
    // Set before onTapChanged is assigned and without a notification, so restoring the choice does
    // not write it back to the preferences.
    scopeCard.setTap (scopeTapIsPreFx() ? ui::OutputScopeCard::PreFx : ui::OutputScopeCard::PostFx, false);
    scopeCard.onTapChanged = [this] (ui::OutputScopeCard::Tap tap) { tapChanged (tap); };

    // Both oscillators always sound, and the toolbar and the play card own the play controls.
    oscillatorsCard.setHeaderShown (false);
    oscillatorsCard.legatoSwitch.setVisible (false);
    oscillatorsCard.triggerMode.setVisible (false);
    oscillatorsCard.osc2.oscSwitch.setToggleState (true, juce::dontSendNotification);
    oscillatorsCard.osc2.oscSwitch.setVisible (false);

    oscillatorsCard.onChange = [this] { oscillatorsChanged(); };
    playCard.onTriggerModeChanged = [this] (int mode) { triggerModeChosen (mode); };
    // The outer callback is looked up at the time of the click, so the owner can assign it after
    // construction.
    playCard.onRootBassChanged = [this] (bool on) {
        if (onRootBassChanged)
            onRootBassChanged (on);
    };
    playCard.onLimitVoicesChanged = [this] (bool on) {
        if (updating)
            return;
        // The oscillators card's switch stays the model of the voice limit.
        oscillatorsCard.limitVoicesSwitch.setToggleState (on, juce::dontSendNotification);
        // The silent toggle above sends no click, so the handler is called by hand. Both switches
        // thus end in limitVoicesClicked.
        if (oscillatorsCard.limitVoicesSwitch.onClick)
            oscillatorsCard.limitVoicesSwitch.onClick();
    };
    oscillatorsCard.limitVoicesSwitch.onClick = [this] { limitVoicesClicked(); };

    qel::ui::setKnobRange (glideCard.timeKnob, qel::presetSetting ("glide_time"));
    glideCard.onChange = [this] { glideChanged(); };

    volumeEnvelopeCard.setTitle ("Volume");
    filterEnvelopeCard.setTitle ("Filter");
    volumeEnvelopeCard.onChange = [this] { envelopeChanged (0); };
    filterEnvelopeCard.onChange = [this] { envelopeChanged (1); };

    filterCard.setEnvelopeName ("Filter ADSR");
    filterCard.onChange = [this] { filterChanged(); };
    distortionCard.onChange = [this] { distortionChanged(); };

    for (int card = 0; card < 2; ++card)
    {
        // Card 0 is the filter and card 1 the distortion; the same numbers serve as stage ids in
        // the insert order.
        auto& handle = card == 0 ? filterCard.orderHandle : distortionCard.orderHandle;
        handle.onPress = [this, card] (const juce::MouseEvent& e) { pressHandle (card, e); };
        handle.onDrag = [this] (const juce::MouseEvent& e) { dragHandle (e); };
        handle.onRelease = [this] (const juce::MouseEvent&) { releaseHandle(); };
    }

    // The cards' shadows are painted by this pane, not by the cards, so a card that is dragged or
    // animated needs the pane repainted around it.
    shadowFollower.addTarget (&filterCard);
    shadowFollower.addTarget (&distortionCard);

    for (auto* child : getChildren())
        takeNoFocus (*child);

    // Fills the cards from the initial sound without sending anything to the engine.
    refreshCards();
    // Comes last because the content height depends on the cards' preferred sizes, and because
    // setting the size lays them out.
    setSize (1280, getContentHeight (1280));
}

SoundPane::~SoundPane()
{
    // The last edit is never lost on exit.
    if (persistTimer.isTimerRunning())
    {
        persistTimer.stopTimer();
        saveState();
    }

    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The desktop's animator outlives this pane, so a slide still running must be dropped before
    // the cards go. False leaves them where they are.
    animator.cancelAnimation (&filterCard, false);
    animator.cancelAnimation (&distortionCard, false);
}

//==============================================================================
SynthPreset SoundPane::initSound()
{
    auto sound = makeInitSynthPreset();
    // Wave 2 is the sawtooth, as in the table of waveAt.
    sound.osc[1].wave = 2;
    sound.osc[1].level = 0.35f;
    sound.osc2_detune = 4.0f;
    sound.filter_cutoff = 1200.0f;
    setInitEffectDefaults (sound);
    return sound;
}

// Moves stage 2, which has no card here, to the end and keeps the order of the other two: {2, 1,
// 0} becomes {1, 0, 2} and {0, 2, 1} becomes {0, 1, 2}. A result that isPermutation rejects is
// replaced by {1, 0, 2}.
SoundPane::StageOrder SoundPane::normaliseInsertOrder (StageOrder order)
{
    StageOrder result { 2, 2, 2 };
    int n = 0;
    for (const int id : order)
        if (id != 2 && n < 2)
            result[(size_t) n++] = id;

    return isPermutation (result) ? result : StageOrder { 1, 0, 2 };
}

// Folds a preset's free envelope routing into the fixed layout of this pane: envelope 0 drives the
// volume and envelope 1 the filter. Routes 1 and 4 say which of the preset's four envelopes did
// those jobs.
SynthPreset SoundPane::sanitizePreset (const SynthPreset& p)
{
    const auto init = makeInitSynthPreset();
    // A route outside 0..3 means no envelope is assigned, reported as null.
    const auto envelopeOf = [&p] (int route) -> const PresetEnvelope* { return route >= 0 && route <= 3 ? &p.adsr[(size_t) route] : nullptr; };

    SynthPreset s = p;

    // Envelopes are read from p, not from the copy being written. If the volume used envelope 1
    // and the filter envelope 0, the two swap places; reading from s would give the filter the
    // volume's envelope that was just stored.
    const auto* volume = envelopeOf (p.adsr_route[1]);
    s.adsr[0] = volume != nullptr ? *volume : p.adsr[0];

    if (const auto* filter = envelopeOf (p.adsr_route[4]))
        s.adsr[1] = *filter;
    else
    {
        // With no envelope on the filter, its card gets default times but stays switched off, so
        // the preset does not gain a filter movement it did not have.
        s.adsr[1] = init.adsr[1];
        s.adsr[1].enabled = false;
    }

    s.adsr[2] = init.adsr[2];
    s.adsr[3] = init.adsr[3];

    // All routes are emptied before the two fixed ones are set, so no other target keeps pointing
    // at an envelope that has been moved or reset.
    fillRouteBlock (s.adsr_route, -1);
    s.adsr_route[1] = 0;
    s.adsr_route[4] = 1;
    fillRouteBlock (s.lfo_mask, 0);

    // An invalid order is replaced before setChainOrder gets to work on it.
    if (! isPermutation (s.fx_order))
        s.fx_order = init.fx_order;
    const auto order = normaliseInsertOrder (s.fx_order);
    setChainOrder (s, order[0], order[1], order[2]);

    s.fx_rack = normaliseFxRack (s.fx_rack);
    return s;
}

SynthPreset SoundPane::migrateLegacySoundKeys (const PreferenceMap& prefs)
{
    // Starts from the initial sound, so most settings without a stored key keep that sound's
    // value.
    auto p = initSound();

    for (int i = 0; i < 2; ++i)
    {
        const std::string prefix = "osc" + std::to_string (i + 1) + "_";
        auto& osc = p.osc[(size_t) i];
        if (const auto wave = waveAt (prefs, (prefix + "wave").c_str()))
            osc.wave = *wave;
        // Unlike wave, level and shape, a missing foot is set to 2, the middle octave, and does
        // not keep the initial sound's value. Stored numbers are rounded and held to 0..4.
        osc.foot = juce::jlimit (0, 4, juce::roundToInt (numberAt (prefs, (prefix + "foot").c_str()).value_or (2.0)));
        if (const auto level = numberAt (prefs, (prefix + "level").c_str()))
            osc.level = juce::jlimit (0.0f, 1.0f, (float) *level);
        if (const auto shape = numberAt (prefs, (prefix + "shape").c_str()))
            osc.shape = juce::jlimit (0.0f, 1.0f, (float) *shape);
    }

    if (const auto detune = numberAt (prefs, "osc2_detune"))
        p.osc2_detune = (float) *detune;
    p.slop = (float) numberAt (prefs, "osc_slop").value_or (0.0);
    if (const auto glide = numberAt (prefs, "glide_time_ms"))
        p.glide_time = (float) *glide;
    if (const auto proportional = switchAt (prefs, "glide_proportional"))
        p.glide_proportional = *proportional;

    for (int i = 0; i < 2; ++i)
    {
        const std::string prefix = "env" + std::to_string (i + 1) + "_";
        auto& env = p.adsr[(size_t) i];
        // Builds names such as "env1_attack_ms". Times were stored in milliseconds while the
        // preset holds seconds, so 250 becomes 0.25; sustain and depth are taken as they stand.
        const auto read = [&] (const char* key) { return numberAt (prefs, (prefix + key).c_str()); };
        if (const auto v = read ("attack_ms"))
            env.attack = (float) (*v / 1000.0);
        if (const auto v = read ("decay_ms"))
            env.decay = (float) (*v / 1000.0);
        if (const auto v = read ("sustain"))
            env.sustain = (float) *v;
        if (const auto v = read ("release_ms"))
            env.release = (float) (*v / 1000.0);
        if (const auto v = read ("depth"))
            env.depth = (float) *v;
        if (const auto on = switchAt (prefs, (prefix + "enabled").c_str()))
            env.enabled = *on;
    }

    return p;
}

// The inverse of the foot - 2 shown on the octave knob: octaves -2..2 map to 0..4, so -1 gives 1,
// and 3 is held at 4.
int SoundPane::footOfOctave (double octave)
{
    return juce::jlimit (0, 4, juce::roundToInt (octave) + 2);
}

//==============================================================================
SynthPreset SoundPane::makePresetSnapshot() const
{
    auto snapshot = currentSound;
    snapshot.name = "Preset";
    // Volume and glide can be changed in the engine without passing through currentSound, so the
    // snapshot takes both from the engine.
    snapshot.volume = engine->getVolume();
    snapshot.glide_enabled = engine->isPortamento();
    return snapshot;
}

void SoundPane::applyPreset (const SynthPreset& preset)
{
    currentSound = sanitizePreset (preset);

    // Here the preset's glide switch and volume win over the engine's, the reverse of loadState.
    if (currentSound.glide_enabled != engine->isPortamento())
        engine->setPortamento (currentSound.glide_enabled);
    engine->setVolume (currentSound.volume);

    applyStateToEngine();
    refreshCards();
    schedulePersist();
}

void SoundPane::schedulePersist()
{
    // Edits start a delay and do not write at once. The destructor saves at once if the delay is
    // still running.
    persistTimer.start (saveDelayMs);
}

void SoundPane::saveState()
{
    // The preferences are loaded afresh so that other keys stored since the last save are written
    // back unchanged.
    auto preferences = loadPreferences();
    preferences[soundStateKey] = serialiseSynthPreset (makePresetSnapshot());
    savePreferences (preferences);
}

void SoundPane::loadState()
{
    const auto preferences = loadPreferences();
    SynthPreset p;

    const auto it = preferences.find (soundStateKey);
    const auto* text = it != preferences.end() ? std::get_if<std::string> (&it->second) : nullptr;
    // Missing or unreadable text falls back to the separate older keys. The result replaces p as a
    // whole, so nothing from a failed parse remains.
    if (text == nullptr || ! parseSynthPresetText (*text, p))
        p = migrateLegacySoundKeys (preferences);

    // The toolbar's volume and glide switch are the engine's; a stored sound never overrides them.
    p.volume = engine->getVolume();
    p.glide_enabled = engine->isPortamento();

    // Takes the same path as applyPreset but schedules no save, since nothing was edited.
    currentSound = sanitizePreset (p);
    applyStateToEngine();
    refreshCards();
}

void SoundPane::tapChanged (ui::OutputScopeCard::Tap tap)
{
    auto preferences = loadPreferences();
    // Saved at once and under its own key, because the scope's tap is a view choice and not part
    // of the sound.
    preferences[scopeTapKey] = tap == ui::OutputScopeCard::PreFx;
    savePreferences (preferences);
}

//==============================================================================
void SoundPane::applyStateToEngine()
{
    qel_chords::applySynthPresetToEngine (*engine, currentSound);
}

void SoundPane::applyEnvelopesToEngine()
{
    qel_chords::applyEnvelopesToEngine (*engine, currentSound);
}

void SoundPane::syncFromEngine()
{
    auto& s = currentSound;
    // Here the engine is the source: its settings replace those in currentSound, and nothing is
    // sent back or scheduled for saving.
    qel_chords::takeSettingsFromEngine (*engine, s);
    for (int i = 0; i < 2; ++i)
    {
        const auto l = engine->getLfoSettings (i);
        // The values are matched by position, so their order has to follow the field order of the
        // preset's LFO type.
        s.lfo[(size_t) i] = { l.enabled, l.wave, l.rate, l.sync, l.division, l.depth, l.phase, l.retrigger, l.fade };
    }

    const auto engineOrder = engine->getInsertOrder();
    // The engine may hold stage 2 in any place; normalising brings the order into the form the
    // cards can show.
    const auto order = normaliseInsertOrder ({ engineOrder.slots[0], engineOrder.slots[1], engineOrder.slots[2] });
    setChainOrder (s, order[0], order[1], order[2]);

    refreshCards();
}

void SoundPane::refreshCards()
{
    // Stays set until this method returns, which makes the change handlers ignore any callback the
    // updates cause.
    const juce::ScopedValueSetter<bool> pushing (updating, true);
    const auto& s = currentSound;
    const auto quiet = juce::dontSendNotification;

    for (int i = 0; i < 2; ++i)
    {
        auto& panel = i == 0 ? oscillatorsCard.osc1 : oscillatorsCard.osc2;
        const auto& osc = s.osc[(size_t) i];
        // The wave is held to 0..3 before the lookup, since the picker lists its shapes by an
        // index of its own.
        panel.picker.setWaveform (ui::pickerIndexOfEngineWave (juce::jlimit (0, 3, osc.wave)), false);
        showOnKnob (oscillatorValue (i, 0), panel.levelKnob, onKnob (s, oscillatorSetting (0, "level").at (i)));
        showOnKnob (oscillatorValue (i, 1), panel.shapeKnob, onKnob (s, oscillatorSetting (0, "shape").at (i)));
        showOnKnob (oscillatorValue (i, 2), panel.octaveKnob, osc.foot - 2);
    }
    showOnKnob (CardValue::slop, oscillatorsCard.osc1.fourthKnob, onKnob (s, presetSetting ("slop")));
    showOnKnob (CardValue::detune, oscillatorsCard.osc2.fourthKnob, onKnob (s, presetSetting ("osc2_detune")));
    updateOscillatorGhost();

    // Both switches show the same setting, so they are updated together.
    oscillatorsCard.limitVoicesSwitch.setToggleState (s.limit_polyphony, quiet);
    playCard.limitVoicesSwitch.setToggleState (s.limit_polyphony, quiet);
    // The playback mode is the engine's and is not read from the sound: toggle shows index 0, any
    // other mode index 1.
    oscillatorsCard.triggerMode.setSelectedIndex (engine->getPlaybackMode() != playbackToggle ? 1 : 0, quiet);
    oscillatorsCard.repaint();

    glideCard.enableSwitch.setToggleState (engine->isPortamento(), quiet);
    showOnKnob (CardValue::glideTime, glideCard.timeKnob, onKnob (s, presetSetting ("glide_time")));
    glideCard.modeSelector.setSelectedIndex (s.glide_proportional ? 1 : 0, quiet);
    // The plug-in shows no shortcut for the glide switch.
    glideCard.setKeyHint (forPlugin ? juce::String() : KeybindMap::getInstance().getKeyText ("portamento"));
    glideCard.repaint();

    for (int i = 0; i < 2; ++i)
    {
        auto& card = i == 0 ? volumeEnvelopeCard : filterEnvelopeCard;
        const auto& env = s.adsr[(size_t) i];
        // The card works in milliseconds and percent: an attack of 0.01 s shows as 10, a sustain
        // of 0.7 as 70.
        card.setEnvelope ({ env.attack * 1000.0, env.decay * 1000.0, env.sustain * 100.0, env.release * 1000.0 }, false);
        // Read back from the card, so that envelopeChanged later compares against exactly what the
        // card reports and not against the value sent to it.
        const double shown[] = { card.getAttack(), card.getDecay(), card.getSustain(), card.getRelease() };
        for (int part = 0; part < 4; ++part)
            noteShown (envelopeValue (i, part), shown[part]);
        card.enableSwitch.setToggleState (env.enabled, quiet);
        showOnKnob (envelopeValue (i, 4), card.depthKnob, onKnob (s, envelopeSetting (0, "depth").at (i)));
        card.repaint();
    }

    filterCard.setType (s.filter_type, false);
    filterCard.setStyle (s.filter_style, false);
    filterCard.enableSwitch.setToggleState (s.filter_enabled, quiet);
    filterCard.keyTrackingSwitch.setToggleState (s.key_track, quiet);
    showOnKnob (CardValue::cutoff, filterCard.cutoffKnob, onKnob (s, presetSetting ("filter_cutoff")));
    showOnKnob (CardValue::resonance, filterCard.resonanceKnob, onKnob (s, presetSetting ("filter_resonance")));
    showOnKnob (CardValue::filterMix, filterCard.mixKnob, onKnob (s, presetSetting ("filter_mix")));
    filterCard.repaint();

    distortionCard.setStyle (s.dist_style, false);
    distortionCard.enableSwitch.setToggleState (s.dist_enabled, quiet);
    distortionCard.autoLevelSwitch.setToggleState (s.dist_auto_level, quiet);
    showOnKnob (CardValue::drive, distortionCard.driveKnob, onKnob (s, presetSetting ("dist_drive")));
    showOnKnob (CardValue::distortionLevel, distortionCard.levelKnob, onKnob (s, presetSetting ("dist_level")));
    showOnKnob (CardValue::distortionMix, distortionCard.mixKnob, onKnob (s, presetSetting ("dist_mix")));
    distortionCard.repaint();

    // Changes the cards' places without a slide, as this is a refresh and not a drag.
    setInsertOrder (s.fx_order, false);

    // Still runs with updating set, so anything the callback changes on the cards is not taken for
    // an edit.
    if (onCardsRefreshed)
        onCardsRefreshed();
}

void SoundPane::updateOscillatorGhost()
{
    const auto& osc1 = currentSound.osc[0];
    // The second oscillator's panel shows the first one's wave as a ghost, so this has to run
    // whenever oscillator 1 may have changed.
    oscillatorsCard.osc2.setGhostWave (ui::pickerIndexOfEngineWave (juce::jlimit (0, 3, osc1.wave)), osc1.shape, osc1.level,
                                       osc1.foot - 2);
}

SoundPane::CardValue SoundPane::oscillatorValue (int osc, int part) noexcept
{
    // Relies on CardValue listing four entries in a row per oscillator: oscillator 1, part 2 is
    // osc1Level + 6. Reordering the enum breaks the link between knobs and shown values.
    return (CardValue) ((int) CardValue::osc1Level + 4 * osc + part);
}

SoundPane::CardValue SoundPane::envelopeValue (int envelope, int part) noexcept
{
    // Five entries in a row per envelope, with depth as part 4: the filter's depth is volumeAttack
    // + 9.
    return (CardValue) ((int) CardValue::volumeAttack + 5 * envelope + part);
}

void SoundPane::showOnKnob (CardValue which, ui::RingKnob& knob, double value)
{
    knob.setValue (value, juce::dontSendNotification);
    noteShown (which, knob.getValue()); // as the knob holds it: snapped into its range
}

void SoundPane::noteShown (CardValue which, double cardValue) noexcept
{
    shownValues[(size_t) which] = cardValue;
}

// The exact comparison is intended, since noteShown recorded the very number the control reported.
// NaN equals nothing, so a value never shown counts as moved. A moved value is recorded at once
// and is not reported a second time.
std::optional<double> SoundPane::movedValue (CardValue which, double cardValue) noexcept
{
    auto& shown = shownValues[(size_t) which];
    if (cardValue == shown)
        return std::nullopt;
    shown = cardValue;
    return cardValue;
}

// One handler serves a whole card, so it also sees knobs nobody touched. Leaving their fields
// alone keeps precision the knob cannot show: if a knob snaps 35.4 to 35, the stored 0.354 stays
// while its neighbour is turned.
void SoundPane::takeIfMoved (CardValue which, double cardValue, float& field, double divisor) noexcept
{
    if (const auto moved = movedValue (which, cardValue))
        field = (float) (*moved / divisor);
}

//==============================================================================
void SoundPane::oscillatorsChanged()
{
    // refreshCards is filling the cards; reading them now could pick up a half-updated state.
    if (updating)
        return;

    auto& s = currentSound;
    for (int i = 0; i < 2; ++i)
    {
        const auto& panel = i == 0 ? oscillatorsCard.osc1 : oscillatorsCard.osc2;
        auto& osc = s.osc[(size_t) i];
        osc.wave = ui::engineWaveOfPickerIndex (panel.picker.getSelected());
        takeIfMoved (oscillatorValue (i, 0), panel.levelKnob.getValue(), osc.level, knobScale (oscillatorSetting (0, "level")));
        takeIfMoved (oscillatorValue (i, 1), panel.shapeKnob.getValue(), osc.shape, knobScale (oscillatorSetting (0, "shape")));
        // Octaves need rounding and an offset, not a plain division, so this does not go through
        // takeIfMoved.
        if (const auto octave = movedValue (oscillatorValue (i, 2), panel.octaveKnob.getValue()))
            osc.foot = footOfOctave (*octave);
    }
    takeIfMoved (CardValue::slop, oscillatorsCard.osc1.fourthKnob.getValue(), s.slop, knobScale (presetSetting ("slop")));
    takeIfMoved (CardValue::detune, oscillatorsCard.osc2.fourthKnob.getValue(), s.osc2_detune, knobScale (presetSetting ("osc2_detune")));
    // The first oscillator may be the one that changed, and its ghost lies on the second panel.
    updateOscillatorGhost();

    qel_chords::applySettingsToEngine (*engine, s, oscillatorSetting (0, "wave"), presetSetting ("slop"));
    schedulePersist();
}

void SoundPane::limitVoicesClicked()
{
    if (updating)
        return;

    // Clicks on the play card arrive here too, after their state has been copied to this switch.
    const bool on = oscillatorsCard.limitVoicesSwitch.getToggleState();
    engine->setLimitPolyphony (on);
    currentSound.limit_polyphony = on;
    schedulePersist();
}

void SoundPane::triggerModeChosen (int mode)
{
    if (updating)
        return;

    // The trigger mode is not part of the sound, so currentSound stays as it is and no save is
    // scheduled; the owner is told instead.
    engine->setPlaybackMode ((uint8_t) playbackModeForTriggerMode (mode));
    if (onTriggerModeChanged)
        onTriggerModeChanged (mode);
}

void SoundPane::glideChanged()
{
    if (updating)
        return;

    takeIfMoved (CardValue::glideTime, glideCard.timeKnob.getValue(), currentSound.glide_time, knobScale (presetSetting ("glide_time")));
    currentSound.glide_proportional = glideCard.isKeyScaled();
    qel_chords::applySettingsToEngine (*engine, currentSound, presetSetting ("glide_time"), presetSetting ("glide_proportional"));

    // The glide switch belongs to the shell (engine, preference and toolbar together).
    const bool on = glideCard.enableSwitch.getToggleState();
    // This handler also runs when just the time or the mode changes, so the switch is reported
    // only if it differs from the engine's state.
    if (on != engine->isPortamento() && onPortamentoChanged)
        onPortamentoChanged (on);

    schedulePersist();
}

void SoundPane::envelopeChanged (int index)
{
    if (updating)
        return;

    // Index 0 is the volume envelope and 1 the filter envelope, the layout that sanitizePreset
    // sets up.
    const auto& card = index == 0 ? volumeEnvelopeCard : filterEnvelopeCard;
    auto& env = currentSound.adsr[(size_t) index];
    env.enabled = card.enableSwitch.getToggleState();
    // The divisors undo the scaling in refreshCards: 250 ms is stored as 0.25 and a sustain of 70
    // as 0.7.
    takeIfMoved (envelopeValue (index, 0), card.getAttack(), env.attack, 1000.0);
    takeIfMoved (envelopeValue (index, 1), card.getDecay(), env.decay, 1000.0);
    takeIfMoved (envelopeValue (index, 2), card.getSustain(), env.sustain, 100.0);
    takeIfMoved (envelopeValue (index, 3), card.getRelease(), env.release, 1000.0);
    takeIfMoved (envelopeValue (index, 4), card.depthKnob.getValue(), env.depth, knobScale (envelopeSetting (0, "depth")));

    applyEnvelopesToEngine();
    schedulePersist();
}

void SoundPane::filterChanged()
{
    if (updating)
        return;

    auto& s = currentSound;
    // Types, styles and switches are copied outright, as they have no rounding to protect; the
    // knobs go through takeIfMoved.
    s.filter_type = filterCard.getType();
    s.filter_style = filterCard.getStyle();
    s.filter_enabled = filterCard.enableSwitch.getToggleState();
    s.key_track = filterCard.keyTrackingSwitch.getToggleState();
    takeIfMoved (CardValue::cutoff, filterCard.cutoffKnob.getValue(), s.filter_cutoff, knobScale (presetSetting ("filter_cutoff")));
    takeIfMoved (CardValue::resonance, filterCard.resonanceKnob.getValue(), s.filter_resonance, knobScale (presetSetting ("filter_resonance")));
    takeIfMoved (CardValue::filterMix, filterCard.mixKnob.getValue(), s.filter_mix, knobScale (presetSetting ("filter_mix")));

    qel_chords::applySettingsToEngine (*engine, s, presetSetting ("filter_type"), presetSetting ("key_track"));
    schedulePersist();
}

void SoundPane::distortionChanged()
{
    if (updating)
        return;

    auto& s = currentSound;
    s.dist_style = distortionCard.getStyle();
    s.dist_enabled = distortionCard.enableSwitch.getToggleState();
    s.dist_auto_level = distortionCard.autoLevelSwitch.getToggleState();
    takeIfMoved (CardValue::drive, distortionCard.driveKnob.getValue(), s.dist_drive, knobScale (presetSetting ("dist_drive")));
    takeIfMoved (CardValue::distortionLevel, distortionCard.levelKnob.getValue(), s.dist_level, knobScale (presetSetting ("dist_level")));
    takeIfMoved (CardValue::distortionMix, distortionCard.mixKnob.getValue(), s.dist_mix, knobScale (presetSetting ("dist_mix")));

    qel_chords::applySettingsToEngine (*engine, s, presetSetting ("dist_style"), presetSetting ("dist_enabled"));
    schedulePersist();
}

//==============================================================================
void SoundPane::showFilterCutoffIndicator (float hz)
{
    // The live mark is of use while something moves the cutoff away from its knob: the filter
    // envelope or key tracking. With both off the value is not passed on.
    if (currentSound.adsr[1].enabled || currentSound.key_track)
        filterCard.cutoffKnob.setLiveValue (hz);
}

void SoundPane::syncPlayCard (int triggerMode, bool rootBass)
{
    playCard.rootBassSwitch.setToggleState (rootBass, juce::dontSendNotification);
    // Modes 1 and 2 become the control's indices 0 and 1; a mode of 0 or below also shows as 0.
    playCard.modeControl.setSelectedIndex (juce::jlimit (0, 1, triggerMode - 1), juce::dontSendNotification);
}

void SoundPane::setPresetBar (juce::Component* bar)
{
    presetBar = bar;
    if (bar != nullptr)
    {
        // paint draws one shadow and background for the whole preset row, so the bar is marked to
        // go without its own.
        bar->getProperties().set ("noShadow", true);
        addAndMakeVisible (bar);
    }
    resized();
}

//==============================================================================
SoundPane::Layout SoundPane::computeLayout (int width, StageOrder order) const
{
    Layout l;
    const int W = juce::jmax (width - 2 * margin, 0);
    // B is the left column's wished width, about two thirds but at least 642. At width 1280, W is
    // 1248 and B is 1232 * 2 / 3 = 821, which leaves 1248 - 821 - 16 = 411 for the right column.
    const int B = juce::jmax ((W - 16) * 2 / 3, 642);
    // In a narrow window the left column takes all the room: at width 500, W and oscW are both
    // 468, and the gap and the right column shrink to 0 without going negative.
    const int oscW = juce::jmin (W, B);
    const int g = juce::jmin (W - oscW, 16);
    const int colX = margin + oscW + g;
    const int colW = W - oscW - g;

    int oscH = oscillatorsCard.getPreferredHeight (B);
    const int switchesWidth = playCard.rootBassSwitch.getPreferredWidth() + playCard.limitVoicesSwitch.getPreferredWidth() + 24;
    // The play card needs its taller form when its two switches do not fit side by side.
    int playH = juce::jmax (W - B - 44, 0) < switchesWidth ? 126 : 92;
    // These two lines make oscH exactly playH + 194, so the glide card ends level with the
    // oscillators and is 178 high, like the envelope row. With oscH 300 and playH 92, playH grows
    // to 106 and oscH stays 300.
    playH = juce::jmax (playH, oscH - 194);
    oscH = juce::jmax (oscH, playH + 194);

    const int row1 = presetRowHeight + rowGap;
    l.presetRow = { margin, 0, W, presetRowHeight };
    l.oscillators = { margin, row1, oscW, oscH };
    l.play = { colX, row1, colW, playH };
    l.glide = { colX, row1 + playH + rowGap, colW, oscH - playH - rowGap };

    const int row2 = row1 + oscH + rowGap;
    // The envelopes share the left column: of 821, the first gets 402 and the second the remaining
    // 403 after a gap of 16, so rounding leaves no hole at the edge.
    const int envW = juce::jmin (oscW, (B - 16) / 2);
    const int envGap = juce::jmin (oscW - envW, 16);
    l.volumeEnvelope = { margin, row2, envW, envelopeRowHeight };
    l.filterEnvelope = { margin + envW + envGap, row2, oscW - envW - envGap, envelopeRowHeight };
    l.scope = { colX, row2, colW, envelopeRowHeight };

    const int row3 = row2 + envelopeRowHeight + rowGap;
    int x = margin, room = W;
    bool first = true;
    for (const int id : order)
    {
        // Stage 2 has no card, so it takes no place in the row.
        if (id != 0 && id != 1)
            continue;
        if (! first)
        {
            const int gap = juce::jmin (room, 16);
            x += gap;
            room -= gap;
        }
        // Each card gets half the full width, limited to the room left. At width 1280 both are 616
        // wide, at x 16 and 648, and the order decides which comes first.
        const int w = juce::jmax (0, juce::jmin (room, (W - 16) / 2));
        (id == 0 ? l.filter : l.distortion) = { x, row3, w, insertRowHeight };
        x += w;
        room -= w;
        first = false;
    }
    l.bottom = row3 + insertRowHeight;
    return l;
}

int SoundPane::getContentHeight (int width) const
{
    return computeLayout (width, insertOrder).bottom + 16;
}

juce::Component& SoundPane::insertCard (int card) noexcept
{
    return card == 0 ? static_cast<juce::Component&> (filterCard) : static_cast<juce::Component&> (distortionCard);
}

juce::Rectangle<int> SoundPane::slotOf (const Layout& layout, int card) noexcept
{
    return card == 0 ? layout.filter : layout.distortion;
}

void SoundPane::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("SoundPane::paint");

    const auto& colours = published();
    g.fillAll (colours.shellWindow);

    ui::drawChildCardShadows (g, *this, colours.shellBorder);

    if (presetBar != nullptr)
    {
        const auto row = computeLayout (getWidth(), insertOrder).presetRow;
        ui::drawCardShadow (g, row, colours.shellBorder);
        ui::drawCardBackground (g, row.toFloat());
    }
}

void SoundPane::resized()
{
    QEL_PROFILE_SCOPE ("SoundPane::resized");

    const auto l = computeLayout (getWidth(), insertOrder);
    // Lies 14 px inside the preset row on each side: the row starts at 16, so the bar starts at
    // 30, and a row of 1248 gives it 1220.
    if (presetBar != nullptr)
        presetBar->setBounds (30, 14, juce::jmax (l.presetRow.getWidth() - 28, 0), 28);

    oscillatorsCard.setBounds (l.oscillators);
    playCard.setBounds (l.play);
    glideCard.setBounds (l.glide);
    volumeEnvelopeCard.setBounds (l.volumeEnvelope);
    filterEnvelopeCard.setBounds (l.filterEnvelope);
    scopeCard.setBounds (l.scope);

    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int card = 0; card < 2; ++card)
    {
        if (card == draggedCard)
            continue; // stays where the mouse holds it
        // A running slide would go on pulling the card towards its old target after the new bounds
        // are set.
        animator.cancelAnimation (&insertCard (card), false);
        insertCard (card).setBounds (slotOf (l, card));
    }
}

//==============================================================================
void SoundPane::setInsertOrder (StageOrder order, bool animate)
{
    if (! isPermutation (order))
        return;

    // The numbers are written before the check for an unchanged order, so the cards get them on
    // the first refresh even if the order already matches.
    for (int p = 0; p < 3; ++p)
    {
        if (order[(size_t) p] == 0)
            filterCard.setOrderNumber (p + 1);
        else if (order[(size_t) p] == 1)
            distortionCard.setOrderNumber (p + 1);
    }

    if (order == insertOrder)
        return;

    // Changes what the pane shows, not the sound: during a drag currentSound and the engine keep
    // the old order until releaseHandle.
    insertOrder = order;

    // Before the pane has a width there are no useful positions to slide between, so the cards are
    // placed directly.
    if (animate && getWidth() > 0)
    {
        const auto l = computeLayout (getWidth(), insertOrder);
        for (int card = 0; card < 2; ++card)
            if (card != draggedCard)
                animateTo (insertCard (card), slotOf (l, card));
    }
    else
        resized();
}

void SoundPane::animateTo (juce::Component& card, juce::Rectangle<int> bounds)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (&card, bounds, 1.0f, animationMs, false, 1.0, 0.0);
}

void SoundPane::pressHandle (int card, const juce::MouseEvent& e)
{
    // From here until the release, resized and setInsertOrder leave this card's position to the
    // mouse.
    draggedCard = card;
    auto& c = insertCard (card);
    // Stops a slide from an earlier drag where it is, so that the grab offset is measured on a
    // card at rest.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&c, false);
    grabOffset = e.getEventRelativeTo (&c).getPosition();
    c.toFront (false);
}

void SoundPane::dragHandle (const juce::MouseEvent& e)
{
    if (draggedCard < 0)
        return;

    auto& card = insertCard (draggedCard);
    // Subtracting the offset keeps the card under the point where it was grabbed.
    card.setTopLeftPosition (e.getEventRelativeTo (this).getPosition() - grabOffset);

    const int dragged = draggedCard; // the card index is its stage id
    // The order without the dragged card leaves exactly two stages, because setInsertOrder accepts
    // valid orders alone. Dragging 0 out of {1, 0, 2} leaves {1, 2}, and the candidates become {0,
    // 1, 2} and {1, 0, 2}.
    StageOrder rest {};
    int n = 0;
    for (const int id : insertOrder)
        if (id != dragged)
            rest[(size_t) n++] = id;

    const StageOrder candidates[] = { { dragged, rest[0], rest[1] }, { rest[0], dragged, rest[1] } };
    const auto centre = card.getBounds().toFloat().getCentre();
    int best = 0;
    float bestDistance = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        // Each candidate order is laid out to see where the dragged card would come to rest, and
        // the place nearest to its present centre wins. On a tie the first candidate stays.
        const auto slot = slotOf (computeLayout (getWidth(), candidates[i]), dragged).toFloat().getCentre();
        const float distance = std::hypot (slot.x - centre.x, slot.y - centre.y);
        if (i == 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    // The other card slides aside at once, while the dragged one is skipped.
    setInsertOrder (candidates[best], true);
}

void SoundPane::releaseHandle()
{
    if (draggedCard < 0)
        return;

    const int released = draggedCard;
    // Cleared before the slide, so that a resize from now on places this card like the other.
    draggedCard = -1;
    animateTo (insertCard (released), slotOf (computeLayout (getWidth(), insertOrder), released));

    // The engine and the preferences hear of the new order once, at the end of the drag, and not
    // at all if the card was put back in its old place.
    if (insertOrder != currentSound.fx_order)
    {
        setChainOrder (currentSound, insertOrder[0], insertOrder[1], insertOrder[2]);
        engine->setInsertOrder ((uint8_t) insertOrder[0], (uint8_t) insertOrder[1], (uint8_t) insertOrder[2]);
        schedulePersist();
    }
}
} // namespace qel
