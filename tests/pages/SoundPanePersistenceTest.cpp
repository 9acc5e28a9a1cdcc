/*
 * These tests follow a sound through storage: it is sanitised, read from old preference keys where
 * no usable sound is stored, loaded into the page and engine, read back from the engine, and
 * saved. The static functions are tested on plain presets and maps, the rest on a page with an
 * engine. Loading keeps the engine's volume and glide switch, while applying a preset sets both.
 * An edit starts a 400 ms wait that a further edit restarts; the sound then goes to the
 * preferences, whose file is written another 500 ms later. The timing tests step a clock of their
 * own, apart from one that waits for the real timer.
 */
#include "SoundPaneTestSupport.h"

#include "sound/SynthCoreSettings.h"

#include <functional>
#include <utility>

using namespace qel;
using namespace qel::test;
using Order = SoundPane::StageOrder;

namespace
{
// A text that cannot be parsed fails the test but does not stop it, so the caller still gets a
// preset back and its own checks run as well.
SynthPreset parsed (const std::string& text)
{
    SynthPreset p;
    EXPECT_TRUE (parseSynthPresetText (text, p)) << text;
    return p;
}

//==============================================================================
TEST (SoundPaneSanitise, EnvelopesFollowTheirRoutesAndEverythingElseIsPutInOrder)
{
    const auto init = makeInitSynthPreset();
    auto base = SoundPane::initSound();
    // The four envelopes get different values, so that a check can tell which one ended up where.
    // Envelope 2, for example, starts with true, 0.03 and 0.3, and envelope 3 with false, 0.04 and
    // 0.4.
    for (int i = 0; i < 4; ++i)
        base.adsr[(size_t) i] = { i % 2 == 0, 0.01f * (float) (i + 1), 0.1f * (float) (i + 1), 0.2f * (float) i, 0.3f, 0.1f * (float) i };
    base.name = "Kept";

    const struct
    {
        const char* name;
        // This alters a preset whose routes are already in the usual state, so a row names only
        // what differs. A route holds the number of an envelope, or -1 for none; index 1 is the
        // amplitude and index 4 the cutoff. With adsr_route[1] = 2, envelope 2 has to become the
        // volume envelope, which is always envelope 0 on this page.
        std::function<void (SynthPreset&)> change;
        // The check gets the input too, because most envelope rows expect one of its envelopes in
        // a new place. In the rack row { 3, 9, 1, 3, -1, 0 } becomes { 3, 1, 0 }: 9 and -1 are no
        // known effects, the second 3 is a repeat, and the rest keep their order.
        std::function<void (const SynthPreset& in, const SynthPreset& out)> check;
    } cases[] = {
        { "the routes of Init", [] (SynthPreset&) {},
          [] (const SynthPreset& in, const SynthPreset& out) {
              EXPECT_EQ (out.adsr[0], in.adsr[0]);
              EXPECT_EQ (out.adsr[1], in.adsr[1]);
          } },
        { "amplitude on envelope 2 moves it into the volume envelope",
          [] (SynthPreset& p) { p.adsr_route[1] = 2; },
          [] (const SynthPreset& in, const SynthPreset& out) { EXPECT_EQ (out.adsr[0], in.adsr[2]); } },
        { "cutoff on envelope 3 moves it into the filter envelope",
          [] (SynthPreset& p) { p.adsr_route[4] = 3; },
          [] (const SynthPreset& in, const SynthPreset& out) { EXPECT_EQ (out.adsr[1], in.adsr[3]); } },
        { "no cutoff envelope turns the filter envelope off with Init's times",
          [] (SynthPreset& p) { p.adsr_route[4] = -1; },
          [&init] (const SynthPreset&, const SynthPreset& out) {
              // With no envelope on the cutoff there is nothing to move into the filter envelope.
              // It gets Init's values rather than those of the unrelated envelope 1, and is
              // switched off.
              auto expected = init.adsr[1];
              expected.enabled = false;
              EXPECT_EQ (out.adsr[1], expected);
          } },
        { "an amplitude route out of range keeps envelope 1", [] (SynthPreset& p) { p.adsr_route[1] = 7; },
          [] (const SynthPreset& in, const SynthPreset& out) { EXPECT_EQ (out.adsr[0], in.adsr[0]); } },
        { "the voice sum moves last", [] (SynthPreset& p) { p.fx_order = { 2, 0, 1 }; },
          [] (const SynthPreset&, const SynthPreset& out) {
              EXPECT_EQ (out.fx_order, (Order { 0, 1, 2 }));
              EXPECT_TRUE (out.chain_filter_first);
          } },
        { "a stage twice gives Init's order", [] (SynthPreset& p) { p.fx_order = { 0, 0, 2 }; },
          [&init] (const SynthPreset&, const SynthPreset& out) {
              // The expected order is given in two ways: derived from Init, and as plain numbers,
              // so a change to Init's order shows up here as well.
              EXPECT_EQ (out.fx_order, SoundPane::normaliseInsertOrder (init.fx_order));
              EXPECT_EQ (out.fx_order, (Order { 1, 0, 2 }));
              EXPECT_FALSE (out.chain_filter_first);
          } },
        { "the filter-first flag follows the order", [] (SynthPreset& p) { p.fx_order = { 1, 2, 0 }; p.chain_filter_first = true; },
          [] (const SynthPreset&, const SynthPreset& out) {
              // The row sets the flag to true against an order with the distortion first. Once the
              // voice sum has moved from the middle to the end, the order decides and the flag
              // must turn false.
              EXPECT_EQ (out.fx_order, (Order { 1, 0, 2 }));
              EXPECT_FALSE (out.chain_filter_first);
          } },
        { "the rack keeps known effects once", [] (SynthPreset& p) { p.fx_rack = { 3, 9, 1, 3, -1, 0 }; },
          [] (const SynthPreset&, const SynthPreset& out) { EXPECT_EQ (out.fx_rack, (std::vector<int> { 3, 1, 0 })); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto in = base;
        // Besides the two routes the page uses, destination 9 gets an envelope and every
        // destination gets LFO bits. These are there to be removed, which the loop further down
        // checks.
        in.adsr_route.fill (-1);
        in.adsr_route[1] = 0;
        in.adsr_route[4] = 1;
        in.adsr_route[9] = 2;
        in.lfo_mask.fill (3);
        c.change (in);

        const auto out = SoundPane::sanitizePreset (in);
        c.check (in, out);

        // The page works with two envelopes. The other two go back to Init's values even if one of
        // them was just moved into a page envelope, so no unused values remain in the sound.
        EXPECT_EQ (out.adsr[2], init.adsr[2]);
        EXPECT_EQ (out.adsr[3], init.adsr[3]);
        for (int d = 0; d < modulationSlotCount; ++d)
        {
            // Whatever the routes were, the result has envelope 0 on the amplitude, envelope 1 on
            // the cutoff and nothing anywhere else.
            EXPECT_EQ (out.adsr_route[(size_t) d], d == 1 ? 0 : d == 4 ? 1
                                                                       : -1)
                << d;
            EXPECT_EQ (out.lfo_mask[(size_t) d], 0) << d;
        }
        EXPECT_EQ (out.name, "Kept");
        EXPECT_EQ (out.osc, in.osc);
        EXPECT_EQ (out.filter_cutoff, in.filter_cutoff);
    }
}

TEST (SoundPaneSanitise, InsertOrdersEndWithTheVoiceSum)
{
    const struct
    {
        // The filter and the distortion keep their relative order if each occurs once, and the
        // voice sum goes last: { 2, 1, 0 } becomes { 1, 0, 2 }. The third value does not matter
        // then, so { 0, 1, 5 } still gives { 0, 1, 2 }. If one of the two is absent, as in { 3, 0,
        // 2 }, the result is { 1, 0, 2 }.
        Order in, out;
    } cases[] = {
        { { 1, 0, 2 }, { 1, 0, 2 } },
        { { 0, 1, 2 }, { 0, 1, 2 } },
        { { 2, 0, 1 }, { 0, 1, 2 } },
        { { 0, 2, 1 }, { 0, 1, 2 } },
        { { 2, 1, 0 }, { 1, 0, 2 } },
        { { 0, 0, 2 }, { 1, 0, 2 } },
        { { 2, 2, 2 }, { 1, 0, 2 } },
        { { 0, 1, 5 }, { 0, 1, 2 } },
        { { 3, 0, 2 }, { 1, 0, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoundPane::normaliseInsertOrder (c.in), c.out) << c.in[0] << c.in[1] << c.in[2];
}

TEST (SoundPaneSanitise, ThePageStartsFromInitWithASawSecondOscillator)
{
    const auto s = SoundPane::initSound();
    auto expected = makeInitSynthPreset();
    expected.osc[1].wave = 2;
    expected.osc[1].level = 0.35f;
    expected.osc2_detune = 4.0f;
    expected.filter_cutoff = 1200.0f;
    setInitEffectDefaults (expected);
    EXPECT_EQ (s, expected);
    // The rack is also compared with plain numbers, because the expected preset may get its rack
    // from the helper above, and a change there would alter both sides alike.
    EXPECT_EQ (s.fx_rack, (std::vector<int> { 3, 2, 0 }));
}

//==============================================================================
TEST (SoundPaneImport, TheOldFlatKeysBecomeTheSound)
{
    using Map = PreferenceMap;
    const struct
    {
        const char* name;
        // These keys are laid over the preference defaults, so a key that a row leaves out has its
        // default value, or is absent if it has none.
        Map set;
        std::function<void (const SynthPreset&)> check;
    } cases[] = {
        { "the built-in defaults", {}, [] (const SynthPreset& p) {
             EXPECT_EQ (p.osc[0].wave, 1) << "triangle";
             EXPECT_EQ (p.osc[1].wave, 2) << "sawtooth";
             EXPECT_FLOAT_EQ (p.osc[1].level, 0.35f);
             EXPECT_FLOAT_EQ (p.osc2_detune, 4.0f);
             EXPECT_FLOAT_EQ (p.glide_time, 150.0f);
             EXPECT_EQ (p.adsr[0], SoundPane::initSound().adsr[0]) << "the envelope keys have no defaults";
         } },
        { "saw", { { "osc1_wave", std::string ("saw") } }, [] (const SynthPreset& p) { EXPECT_EQ (p.osc[0].wave, 2); } },
        { "square and sine", { { "osc1_wave", std::string ("square") }, { "osc2_wave", std::string ("sine") } }, [] (const SynthPreset& p) {
             EXPECT_EQ (p.osc[0].wave, 3);
             EXPECT_EQ (p.osc[1].wave, 0);
         } },
        { "an unknown wave", { { "osc1_wave", std::string ("noise") }, { "osc2_wave", 3 } }, [] (const SynthPreset& p) {
             // A name that is not known and a value that is not text both leave the oscillator
             // with the wave of the page's starting sound. The number 3 is not taken as a wave
             // index, although 3 is the index for square.
             EXPECT_EQ (p.osc[0].wave, SoundPane::initSound().osc[0].wave);
             EXPECT_EQ (p.osc[1].wave, 2);
         } },
        { "feet", { { "osc1_foot", 7.6 }, { "osc2_foot", -3 } }, [] (const SynthPreset& p) {
             // A foot is rounded to a whole number and held within 0 to 4, so 7.6 ends at 4 and -3
             // at 0.
             EXPECT_EQ (p.osc[0].foot, 4);
             EXPECT_EQ (p.osc[1].foot, 0);
         } },
        { "a foot that is no number", { { "osc1_foot", std::string ("high") }, { "osc2_foot", 0.6 } }, [] (const SynthPreset& p) {
             // Text is no number, so the starting value of 2 stays, while 0.6 is rounded up to 1.
             EXPECT_EQ (p.osc[0].foot, 2);
             EXPECT_EQ (p.osc[1].foot, 1);
         } },
        { "levels and shapes", { { "osc1_level", 1.5 }, { "osc2_level", 0 }, { "osc1_shape", -0.2 }, { "osc2_shape", true } }, [] (const SynthPreset& p) {
             // Levels and shapes are held within 0 to 1. A whole number such as 0 is accepted, but
             // a bool is not read as 1.
             EXPECT_FLOAT_EQ (p.osc[0].level, 1.0f);
             EXPECT_FLOAT_EQ (p.osc[1].level, 0.0f);
             EXPECT_FLOAT_EQ (p.osc[0].shape, 0.0f);
             EXPECT_FLOAT_EQ (p.osc[1].shape, 0.5f) << "a bool counts as missing";
         } },
        { "slop, glide", { { "osc_slop", true }, { "glide_time_ms", 320 }, { "glide_proportional", true } }, [] (const SynthPreset& p) {
             // The slop key holds a bool here, which does not count as an amount.
             EXPECT_FLOAT_EQ (p.slop, 0.0f);
             EXPECT_FLOAT_EQ (p.glide_time, 320.0f);
             EXPECT_TRUE (p.glide_proportional);
         } },
        { "envelopes", { { "env1_attack_ms", 12 }, { "env1_sustain", 0.6 }, { "env1_enabled", std::string ("yes") }, { "env2_decay_ms", 250.0 }, { "env2_release_ms", 500 }, { "env2_depth", -0.5 }, { "env2_enabled", false } }, [] (const SynthPreset& p) {
             const auto init = SoundPane::initSound();
             // Envelope times change from milliseconds to seconds, so 12 becomes 0.012. The glide
             // time in the row above stays in milliseconds.
             EXPECT_FLOAT_EQ (p.adsr[0].attack, 0.012f);
             EXPECT_FLOAT_EQ (p.adsr[0].sustain, 0.6f);
             // Text does not count as a switch, so "yes" leaves the envelope as it was. The decay
             // has no key in this row and keeps its starting value in the same way.
             EXPECT_EQ (p.adsr[0].enabled, init.adsr[0].enabled);
             EXPECT_FLOAT_EQ (p.adsr[0].decay, init.adsr[0].decay);
             EXPECT_FLOAT_EQ (p.adsr[1].decay, 0.25f);
             EXPECT_FLOAT_EQ (p.adsr[1].release, 0.5f);
             EXPECT_FLOAT_EQ (p.adsr[1].depth, -0.5f);
             EXPECT_FALSE (p.adsr[1].enabled);
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The defaults go in first and the row's keys second, so the row's values win.
        auto preferences = preferenceDefaults();
        for (const auto& [key, value] : c.set)
            preferences[key] = value;
        c.check (SoundPane::migrateLegacySoundKeys (preferences));
    }
}

//==============================================================================
using SoundPaneState = SoundPaneTest;

TEST_F (SoundPaneState, AStoredSoundLoadsIntoEngineAndCardsButNeverItsVolumeOrGlideSwitch)
{
    auto stored = SoundPane::initSound();
    stored.filter_cutoff = 640.0f;
    stored.osc[0].wave = 3;
    // The stored volume and glide switch differ from the engine's 0.6 and off on purpose;
    // otherwise the checks could not show which side was kept.
    stored.volume = 0.1f;
    stored.glide_enabled = true;
    setPreference ("sound_state", serialiseSynthPreset (stored));
    engine.setVolume (0.6f);

    auto& p = makePage();
    p.loadState();

    EXPECT_FLOAT_EQ (p.getCurrentSound().filter_cutoff, 640.0f);
    EXPECT_FLOAT_EQ (engine.getFilterCutoff(), 640.0f);
    EXPECT_EQ (engine.getOscWave (0), 3);
    // The cards are checked as well as the engine, because a load has to bring the sound, the
    // engine and the controls to the same state.
    EXPECT_DOUBLE_EQ (p.filterCard.cutoffKnob.getValue(), 640.0);
    EXPECT_EQ (p.oscillatorsCard.osc1.picker.getSelected(), 3);
    EXPECT_FLOAT_EQ (engine.getVolume(), 0.6f);
    EXPECT_FALSE (engine.isPortamento());
    EXPECT_FLOAT_EQ (p.getCurrentSound().volume, 0.6f);
    EXPECT_FALSE (p.getCurrentSound().glide_enabled);
    EXPECT_FALSE (p.isSavePending()) << "loading saves nothing";
}

TEST_F (SoundPaneState, AnEmptyStoredObjectLoadsInitAndKeepsTheEnginesVolumeAndPortamento)
{
    // The text is a readable sound with no fields, which is not the same as no sound at all. The
    // fields come from the plain Init preset, and neither the old keys nor the page's own starting
    // sound are used.
    setPreference ("sound_state", std::string (R"({"version":1})"));
    engine.setVolume (0.3f);
    engine.setPortamento (true);

    auto& p = makePage();
    p.loadState();

    auto expected = makeInitSynthPreset();
    // The volume and the glide switch are taken from the engine before the comparison. The
    // expected preset is then sanitised, as the loaded one is.
    expected.volume = 0.3f;
    expected.glide_enabled = true;
    EXPECT_EQ (p.getCurrentSound(), SoundPane::sanitizePreset (expected));
    EXPECT_FLOAT_EQ (engine.getVolume(), 0.3f);
    EXPECT_TRUE (engine.isPortamento());
}

TEST_F (SoundPaneState, AnUnreadableStoredSoundFallsBackToTheOldKeys)
{
    // The three values fail in different ways: valid JSON that is not an object, text that is not
    // JSON, and a preference that is not text.
    for (const auto& stored : { PreferenceValue (std::string ("[1, 2, 3]")), PreferenceValue (std::string ("{oops")),
                                PreferenceValue (42) })
    {
        // The old keys are set next to the broken sound, so a result of square with an attack of
        // 40 ms can come from nowhere but those keys.
        setPreference ("sound_state", stored);
        setPreference ("osc1_wave", std::string ("square"));
        setPreference ("env1_attack_ms", 40);

        auto& p = makePage();
        p.loadState();
        EXPECT_EQ (p.getCurrentSound().osc[0].wave, 3) << stored.index();
        EXPECT_FLOAT_EQ (p.getCurrentSound().adsr[0].attack, 0.04f);
        EXPECT_FLOAT_EQ (engine.getAmpAttack(), 0.04f);
        EXPECT_EQ (p.getCurrentSound().osc[1].wave, 2) << "the page's own start, not Init";
        renderBlock();
    }
}

TEST_F (SoundPaneState, ApplyingAPresetSetsItsVolumeAndGlideSwitchThenSaves)
{
    auto& p = makePage();
    int refreshed = 0;
    // The callback is counted, so that applying a preset reports refreshed cards once and not once
    // per card.
    p.onCardsRefreshed = [&] { ++refreshed; };

    auto preset = SoundPane::initSound();
    preset.name = "Warm Pad";
    preset.volume = 0.4f;
    preset.glide_enabled = true;
    // The amplitude is routed to envelope 2, so its attack of 0.3 must show up in envelope 0. This
    // tells whether applyPreset() sanitises before it hands the sound to the engine.
    preset.adsr_route[1] = 2;
    preset.adsr[2] = { true, 0.3f, 0.1f, 0.8f, 0.4f, 0.9f };
    preset.dist_drive = 4.0f;
    p.applyPreset (preset);

    EXPECT_FLOAT_EQ (engine.getVolume(), 0.4f);
    EXPECT_TRUE (engine.isPortamento());
    EXPECT_TRUE (p.glideCard.enableSwitch.getToggleState());
    EXPECT_FLOAT_EQ (p.getCurrentSound().adsr[0].attack, 0.3f) << "sanitised on the way in";
    EXPECT_FLOAT_EQ (engine.getAmpAttack(), 0.3f);
    EXPECT_DOUBLE_EQ (p.distortionCard.driveKnob.getValue(), 4.0);
    EXPECT_EQ (refreshed, 1);
    EXPECT_TRUE (p.isSavePending());

    const auto snapshot = p.makePresetSnapshot();
    // The snapshot has a fixed name, while the page's sound keeps the name of the applied preset.
    EXPECT_EQ (snapshot.name, "Preset");
    EXPECT_EQ (p.getCurrentSound().name, "Warm Pad");

    // Both are changed in the engine without telling the page, so a snapshot that used the page's
    // own copy would still say 0.4 and on.
    engine.setVolume (0.9f);
    engine.setPortamento (false);
    EXPECT_FLOAT_EQ (p.makePresetSnapshot().volume, 0.9f) << "the engine's, not the preset's";
    EXPECT_FALSE (p.makePresetSnapshot().glide_enabled);

    // This saves at once, without waiting for the timer. The stored text bears the name "Preset",
    // as the snapshot does, and not "Warm Pad".
    p.saveState();
    const auto preferences = loadPreferences();
    const auto* text = storedSoundText (preferences);
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (parsed (*text).name, "Preset");
    EXPECT_FLOAT_EQ (parsed (*text).dist_drive, 4.0f);
}

TEST_F (SoundPaneState, SyncFromEngineReadsTheMirrorsBackWithoutASave)
{
    auto& p = makePage();
    // The setters act on the engine alone, so the page still holds the old values until
    // syncFromEngine() is called.
    engine.setFilterCutoff (3300.0f);
    engine.setOscFoot (1, 4);
    engine.setDistortionEnabled (false);
    engine.setLimitPolyphony (false);
    engine.setAmpEnvelope (0.05f, 0.2f, 0.4f, 0.6f);
    engine.setInsertOrder (2, 0, 1);
    engine.setGlideTime (700.0f);
    p.syncFromEngine();

    const auto& s = p.getCurrentSound();
    EXPECT_FLOAT_EQ (s.filter_cutoff, 3300.0f);
    EXPECT_EQ (s.osc[1].foot, 4);
    EXPECT_FALSE (s.dist_enabled);
    EXPECT_FALSE (s.limit_polyphony);
    EXPECT_FLOAT_EQ (s.adsr[0].attack, 0.05f);
    EXPECT_FLOAT_EQ (s.adsr[0].release, 0.6f);
    // The engine was given 2, 0, 1, but the page keeps the voice sum last, so its order becomes {
    // 0, 1, 2 } and the filter-first flag follows.
    EXPECT_EQ (s.fx_order, (Order { 0, 1, 2 }));
    EXPECT_TRUE (s.chain_filter_first);
    EXPECT_EQ (p.getInsertOrder(), (Order { 0, 1, 2 }));
    EXPECT_DOUBLE_EQ (p.glideCard.timeKnob.getValue(), 700.0);
    // The octave knob counts from the middle: foot 4 is shown as 2.
    EXPECT_DOUBLE_EQ (p.oscillatorsCard.osc2.octaveKnob.getValue(), 2.0);
    EXPECT_FALSE (p.playCard.limitVoicesSwitch.getToggleState());
    EXPECT_FALSE (p.isSavePending());

    // A volume envelope that is off keeps its own times: the engine holds a stand-in.
    clickSwitch (p.volumeEnvelopeCard.enableSwitch);
    p.syncFromEngine();
    EXPECT_FLOAT_EQ (p.getCurrentSound().adsr[0].attack, 0.05f);
    EXPECT_FLOAT_EQ (engine.getAmpAttack(), 0.005f);
}

// What a host changes reaches the engine alone; the page's sound must follow every setting the
// engine mirrors, or the next save, preset or undo step carries the older value.
TEST_F (SoundPaneState, SyncFromEngineTakesEverySettingTheEngineMirrors)
{
    auto& p = makePage();
    // The sound is copied before the engine changes, so that each new value can be chosen to
    // differ from what the page holds.
    const auto before = p.getCurrentSound();

    for (const auto& c : qel_chords::synthCoreSettings)
    {
        const auto info = settingInfo (c.setting);
        SCOPED_TRACE (settingPath (c.setting));
        const double now = settingValue (before, c.setting);
        double other = 0.0;
        switch (info.kind)
        {
            case SettingKind::Switch: other = now != 0.0 ? 0.0 : 1.0; break;
            // A whole number moves up by one, or goes to the lowest value if it is already at the
            // top, so it differs and stays in range.
            case SettingKind::Integer: other = now < info.high ? now + 1.0 : info.low; break;
            // Other settings go 37 percent of the way up their range; a range of 0 to 1 gives
            // 0.37.
            default: other = (double) info.low + 0.37 * (double) (info.high - info.low); break;
        }
        c.set (engine, other);
        // The engine may adjust what it is given, so its answer is compared and not the number
        // sent. If it still equalled the page's value, a setting left out of the sync would go
        // unnoticed.
        ASSERT_NE (c.get (engine), now) << "the engine took a value the page does not hold";
    }

    qel_chords::LfoSettings lfos[2];
    for (int i = 0; i < 2; ++i)
    {
        // The two LFOs get different numbers, so mixing them up would fail: the first has 3, 4.5,
        // 7 and 90 where the second has 4, 5.5, 8 and 91.
        lfos[i] = { false, (uint8_t) (3 + i), 4.5f + (float) i, true, (uint8_t) (7 + i), -0.4f, 90.0f + (float) i, false, 1.25f };
        engine.setLfo (i, lfos[i]);
    }

    p.syncFromEngine();
    const auto snapshot = p.makePresetSnapshot();
    for (const auto& c : qel_chords::synthCoreSettings)
    {
        SCOPED_TRACE (settingPath (c.setting));
        // The table works in doubles while the sound stores floats, so both sides are brought to
        // float before they are compared.
        EXPECT_FLOAT_EQ ((float) settingValue (snapshot, c.setting), (float) c.get (engine));
    }
    for (int i = 0; i < 2; ++i)
    {
        const auto& l = lfos[i];
        // The engine's LFO settings are copied field by field into the preset's own type, which
        // can then be compared as a whole.
        const PresetLfo expected { l.enabled, l.wave, l.rate, l.sync, l.division, l.depth, l.phase, l.retrigger, l.fade };
        EXPECT_EQ (snapshot.lfo[(size_t) i], expected) << "LFO " << i;
        EXPECT_EQ (p.getCurrentSound().lfo[(size_t) i], expected) << "LFO " << i;
    }

    EXPECT_TRUE (p.getCurrentSound().sub_osc);
    EXPECT_EQ (p.getCurrentSound().glide_enabled, engine.isPortamento());
    EXPECT_EQ (p.glideCard.enableSwitch.getToggleState(), engine.isPortamento());
    EXPECT_FALSE (p.isSavePending());
}

TEST_F (SoundPaneState, TheScopeTapComesFromItsPreferenceAndGoesBack)
{
    const struct
    {
        // An empty optional stands for a key that is absent. A stored value counts when it is a
        // bool; the number 0 and the text "false" both give the tap before the effects.
        std::optional<PreferenceValue> stored;
        ui::OutputScopeCard::Tap tap;
    } cases[] = {
        { std::nullopt, ui::OutputScopeCard::PreFx },
        { PreferenceValue (true), ui::OutputScopeCard::PreFx },
        { PreferenceValue (false), ui::OutputScopeCard::PostFx },
        { PreferenceValue (0), ui::OutputScopeCard::PreFx },
        { PreferenceValue (std::string ("false")), ui::OutputScopeCard::PreFx },
    };

    for (const auto& c : cases)
    {
        auto preferences = loadPreferences();
        // The key is removed first, because the row before may have left its value in the
        // preferences.
        preferences.erase ("output_scope_pre_fx");
        if (c.stored)
            preferences["output_scope_pre_fx"] = *c.stored;
        savePreferences (preferences);

        // A new page is made for each row, since the preference is read while the page is being
        // made.
        EXPECT_EQ (makePage().scopeCard.getTap(), c.tap);
    }

    auto& p = *page;
    for (const auto tap : { ui::OutputScopeCard::PreFx, ui::OutputScopeCard::PostFx, ui::OutputScopeCard::PreFx })
    {
        // The card is first set to the opposite tap without a notification, so that the next call
        // is a real change and has something to report.
        p.scopeCard.setTap (tap == ui::OutputScopeCard::PreFx ? ui::OutputScopeCard::PostFx : ui::OutputScopeCard::PreFx, false);
        p.scopeCard.setTap (tap, true);
        const auto stored = loadPreferences().at ("output_scope_pre_fx");
        // The type is checked before the value: index 0 is the bool, and a tap stored as anything
        // else would not be read back.
        ASSERT_EQ (stored.index(), 0u);
        EXPECT_EQ (std::get<bool> (stored), tap == ui::OutputScopeCard::PreFx);
    }
    EXPECT_FALSE (p.isSavePending()) << "the tap is not part of the sound";
}

//==============================================================================
TEST_F (SoundPaneState, EditsInQuickSuccessionGiveOneSave400MillisecondsAfterTheLast)
{
    // This page takes its time from the test's clock, so the waits below are exact and need no
    // real time.
    auto& p = makePageOnTheClock();
    SoundSaveWatch watch { p, clock };

    double lastEdit = 0;
    for (int i = 1; i <= 3; ++i)
    {
        // The change is delivered before the call returns, so the time noted on the next line is
        // the time at which the page heard of it.
        p.distortionCard.driveKnob.setValue (1.0 + i, juce::sendNotificationSync);
        lastEdit = clock.now();
        if (i < 3)
            watch.letTimePass (100);
    }
    // The edits fall at 0, 100 and 200 ms, counted from the first. This brings the clock to 599,
    // well past the 400 at which a wait counted from the first edit would have ended.
    watch.letTimePass (399);
    EXPECT_TRUE (watch.saves.empty()) << "saved before 400 ms had passed";
    watch.letTimePass (1);

    // 400 ms after the third edit, not the first.
    ASSERT_EQ (watch.saves.size(), 1u);
    EXPECT_EQ (watch.saves[0].at - lastEdit, 400.0);
    EXPECT_FLOAT_EQ (parsed (watch.saves[0].text).dist_drive, 4.0f) << "the third edit";
    // Two waits follow one another: the save puts the sound into the preferences at 600 ms, and
    // the file is written 500 ms after that, at 1100.
    watch.letTimePass (499);
    EXPECT_FALSE (preferencesFileText().contains ("sound_state")) << "the writer waits its own 500 ms";

    watch.letTimePass (1);
    EXPECT_TRUE (preferencesFileText().contains ("sound_state"));
    // A further second shows that the timer has stopped and does not save the same sound again.
    watch.letTimePass (1000);
    EXPECT_EQ (watch.saves.size(), 1u);
}

// The toolkit's timer is what wakes the save: on the system's clock it comes, and never before
// its 400 ms.
TEST_F (SoundPaneState, TheTimerSavesOnce400MillisecondsHavePassed)
{
    auto& p = makePage();
    p.filterCard.cutoffKnob.setValue (777.0, juce::sendNotificationSync);
    const auto editedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (p.isSavePending());

    // A bound only against a timer that never fires; a busy machine makes the save later.
    while (p.isSavePending() && juce::Time::getMillisecondCounterHiRes() - editedAt < 60000.0)
        pump (2);
    ASSERT_FALSE (p.isSavePending()) << "never saved";
    // The start time is read just after the edit, so the measured wait can come out slightly
    // shorter than the real one. The limit is therefore 399 and not 400.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - editedAt, 399.0);
    const auto preferences = loadPreferences();
    const auto* text = storedSoundText (preferences);
    ASSERT_NE (text, nullptr);
    EXPECT_FLOAT_EQ (parsed (*text).filter_cutoff, 777.0f);
}

TEST_F (SoundPaneState, ASaveStillWaitingIsWrittenWhenThePageGoes)
{
    auto& p = makePage();
    p.filterCard.cutoffKnob.setValue (555.0, juce::sendNotification);
    ASSERT_TRUE (p.isSavePending());
    // The page is destroyed long before its 400 ms are over, with no time for the timer to fire,
    // so the page itself has to write the waiting sound on its way out.
    page.reset();

    const auto preferences = loadPreferences();
    const auto* text = storedSoundText (preferences);
    ASSERT_NE (text, nullptr);
    EXPECT_FLOAT_EQ (parsed (*text).filter_cutoff, 555.0f);
}

TEST_F (SoundPaneState, AKnobEditAndAnotherSettingMadeMeanwhileBothReachTheFile)
{
    setPreference ("env1_attack_ms", 12); // an old key: it stays
    // The old key is written to the file first, so the later write meets a file that already has
    // content to keep.
    flushPreferences();

    auto& p = makePageOnTheClock();
    SoundSaveWatch watch { p, clock };
    p.filterCard.resonanceKnob.setValue (4.0, juce::sendNotificationSync);
    watch.letTimePass (100);
    // This changes another preference while the sound's save is still waiting. A save that wrote
    // back preferences remembered from before this line would lose the new setting.
    setFretboardOrientation ({ 0, 1 }); // Left-Handed, from the chord pages
    // The wait covers both delays, 400 ms for the sound and 500 ms for the file, with time to
    // spare.
    watch.letTimePass (1500);

    ASSERT_EQ (watch.saves.size(), 1u);
    // The file itself is parsed here, because the test is about what reaches the disk and not
    // about what the program holds in memory.
    const auto file = juce::JSON::parse (getPreferencesFilePath());
    EXPECT_EQ (file.getProperty ("fret_handedness", {}).toString(), "left");
    // The sound is stored as text inside the preferences' JSON, so it has to be taken out as a
    // string and parsed a second time.
    const auto sound = parsed (file.getProperty ("sound_state", {}).toString().toStdString());
    EXPECT_FLOAT_EQ (sound.filter_resonance, 4.0f);
    EXPECT_EQ ((int) file.getProperty ("env1_attack_ms", {}), 12);
}
} // namespace
