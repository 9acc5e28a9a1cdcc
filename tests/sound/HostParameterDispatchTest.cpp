// The host parameters into SynthCore: what each one changes on the message thread, how a
// change from another thread waits in its slot for the audio thread and then reaches the
// mirror, and the values a preset gives the parameters.
#include "sound/HostParameterDispatch.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace qel_chords;

namespace
{
// Empties the command ring without applying anything, so the engine never sees these commands.
// Tests also call it just to discard what their setup posted, which makes the next count cover one
// change only.
std::vector<SynthCommand> takeWaiting (SynthCore& core)
{
    std::vector<SynthCommand> out;
    core.engine.commands.drain ([&] (const SynthCommand& c) { out.push_back (c); });
    return out;
}

// The join makes the call finish before the test goes on. Nothing runs in parallel here; what
// matters is that the change comes from a thread that is not the message thread.
void onAnotherThread (const std::function<void()>& f)
{
    std::thread t (f);
    t.join();
}

// The test's thread is the message thread.
const bool messageThreadMade = juce::MessageManager::getInstance() != nullptr;

// The dispatch refers to the core, so the core is declared first: it is built before the dispatch
// and destroyed after it.
struct HostParameterDispatchTest : ::testing::Test
{
    SynthCore core;
    HostParameterDispatch dispatch { core };
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);

    // The dispatch chooses its route by the calling thread, so the tests mean nothing unless this
    // one counts as the message thread. Draining afterwards lets each test start with an empty
    // ring.
    void SetUp() override
    {
        ASSERT_TRUE (messageThreadMade && HostParameterDispatch::isMessageThread());
        core.prepare (48000.0f);
        core.engine.drainCommands();
    }

    void set (const char* id, float value) { dispatch.parameterChanged (std::string_view (id), value); }
    void setElsewhere (const char* id, float value)
    {
        onAnotherThread ([&] { set (id, value); });
    }

    // Stands in for one audio callback of 256 stereo samples. This is the moment when posted
    // commands and waiting slots reach the engine.
    void renderBlock()
    {
        float* ch[2] { left.data(), right.data() };
        core.render (ch, 2, (int) left.size());
    }
};
} // namespace

// A parameter's index in the dispatch must be its position in the layout, because other code and
// tests pass bare indices between the two. Unknown ids and indices out of range are ignored and
// post nothing.
TEST_F (HostParameterDispatchTest, EveryIdOfTheLayoutIsFoundInPlace)
{
    const auto layout = qel::hostParameterLayout();
    ASSERT_EQ ((int) layout.size(), HostParameterDispatch::parameterCount);
    for (int i = 0; i < (int) layout.size(); ++i)
    {
        EXPECT_EQ (dispatch.indexOf (layout[(size_t) i].id), i);
        EXPECT_EQ (dispatch.idAt (i), layout[(size_t) i].id);
        EXPECT_FLOAT_EQ (dispatch.getValue (i), layout[(size_t) i].defaultValue) << layout[(size_t) i].id;
    }
    EXPECT_EQ (dispatch.indexOf ("lfo_c_rate"), -1);
    set ("lfo_c_rate", 3.0f); // unknown: nothing
    dispatch.parameterChanged (59, 1.0f);
    dispatch.parameterChanged (-1, 1.0f);
    EXPECT_TRUE (takeWaiting (core).empty());
}

// Each sound parameter set on the message thread reaches the setter whose mirror reads it
// back: a parameter routed to the wrong setting fails here.
TEST_F (HostParameterDispatchTest, EverySoundParameterLandsInItsOwnMirror)
{
    const auto layout = qel::hostParameterLayout();
    for (int i = 0; i < (int) layout.size(); ++i)
    {
        const auto& p = layout[(size_t) i];
        if (! p.setting.has_value())
            continue;
        // Finds the core's table row for this setting; its getter reads the mirror back. The core
        // is kept through the whole loop, so earlier parameters stay at their changed values.
        const CoreSetting* entry = nullptr;
        for (const auto& c : synthCoreSettings)
            if (c.setting == *p.setting)
                entry = &c;
        if (entry == nullptr)
            continue; // LFO fields and filter first: their own tests below
        // A value away from the default, inside the range, exact in binary.
        const float value = p.defaultValue == p.high ? p.low : p.high;
        set (p.id.c_str(), value);
        EXPECT_FLOAT_EQ ((float) entry->get (core), value) << p.id;
    }
}

TEST_F (HostParameterDispatchTest, TheTableOfSingleChanges)
{
    // The interface has its own envelope and LFO 1 by now: the parameters do not follow it.
    core.setAmpEnvelope (1.0f, 1.0f, 0.2f, 1.0f);
    LfoSettings own;
    own.wave = 3;
    own.rate = 7.0f;
    own.division = 5;
    own.phase = 45.0f;
    own.fade = 1.5f;
    own.retrigger = false;
    core.setLfo (1, own);
    // The two interface calls above posted commands of their own, which would spoil the counts
    // below.
    takeWaiting (core);

    // env_decay alone sends the whole envelope with the other three parameters' values.
    set ("env_decay", 2.0f);
    auto posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].opcode, opAmpEnvelope);
    // Attack, sustain and release hold the values of their parameters, which this test has not
    // touched, and not those given to setAmpEnvelope.
    EXPECT_FLOAT_EQ (posted[0].payload.envelope.attack, 0.1f);
    EXPECT_FLOAT_EQ (posted[0].payload.envelope.decay, 2.0f);
    EXPECT_FLOAT_EQ (posted[0].payload.envelope.sustain, 0.6f);
    EXPECT_FLOAT_EQ (posted[0].payload.envelope.release, 0.15f);

    // lfo_b_depth changes LFO 1's depth and nothing else of it.
    set ("lfo_b_depth", -0.4f);
    posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 1u);
    // An LFO works the other way round from the envelope: the fields that were not changed come
    // from the core's mirror, so wave 3, rate 7 and the rest survive.
    const auto& l = posted[0].payload.lfo;
    EXPECT_EQ (l.lfo, 1);
    EXPECT_FLOAT_EQ (l.depth, -0.4f);
    EXPECT_EQ (l.wave, 3);
    EXPECT_FLOAT_EQ (l.rate, 7.0f);
    EXPECT_EQ (l.division, 5);
    EXPECT_FLOAT_EQ (l.phase, 45.0f);
    EXPECT_FLOAT_EQ (l.fade, 1.5f);
    EXPECT_FALSE (l.retrigger);
    // The first LFO still has its full depth, so the change did not reach the wrong one.
    EXPECT_EQ (core.getLfoSettings (0).depth, 1.0f);

    // "Square" is wave 3 of the first oscillator; osc2_wave only ever the second.
    set ("waveform", 3.0f);
    set ("osc2_wave", 0.0f);
    posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 2u);
    EXPECT_EQ (posted[0].payload.oscillator.index, 0);
    EXPECT_EQ (posted[0].payload.oscillator.wave, 3);
    EXPECT_EQ (posted[1].payload.oscillator.index, 1);
    EXPECT_EQ (posted[1].payload.oscillator.wave, 0);
    EXPECT_EQ (core.getOscWave (0), 3);
    EXPECT_EQ (core.getOscWave (1), 0);

    // The chordify parameters are the block processing's; nothing goes to the sound.
    for (const char* id : { "chordify_on", "chord_quality", "midi_thru" })
    {
        set (id, 1.0f);
        set (id, 0.0f);
        EXPECT_TRUE (takeWaiting (core).empty()) << id;
    }

    // An LFO switch turned off sends the record at depth 0, the mirror keeps the depth.
    set ("lfo_b_enabled", 0.0f);
    posted = takeWaiting (core);
    ASSERT_EQ (posted.size(), 1u);
    // The engine gets depth 0 as its way of being off, while the mirror's -0.4 remains available
    // for switching on again.
    EXPECT_EQ (posted[0].payload.lfo.depth, 0.0f);
    EXPECT_FLOAT_EQ (core.getLfoSettings (1).depth, -0.4f);

    // Filter first moves the filter before the distortion.
    set ("chain_filter_first", 1.0f);
    // In the insert order 0 stands for the filter and 1 for the distortion.
    EXPECT_EQ (core.getInsertOrder().slots[0], 0);
    EXPECT_EQ (core.getInsertOrder().slots[1], 1);

    // Quality posts only on a change.
    takeWaiting (core);
    // Quality is already 0 here, so the first call must be silent and only the step to 2 changes
    // anything.
    set ("quality", 0.0f);
    EXPECT_TRUE (takeWaiting (core).empty());
    set ("quality", 2.0f);
    EXPECT_EQ (core.quality, 2);
}

TEST_F (HostParameterDispatchTest, SwitchesTurnOnFromOneHalfAndChoicesTruncate)
{
    struct Case
    {
        const char* id;
        float value;
        std::function<double()> read;
        double expected;
    };
    // Switches compare with one half, so 0.49 is off and 0.5 is on. Choices drop the fraction: 1.9
    // becomes 1, and 0.5 for osc1_foot stays 0. The last two rows show clamping, where a rate of 0
    // is raised to 0.01 and a phase of 360 is held just below a full turn.
    const Case cases[] = {
        { "legato", 0.49f, [&] { return (double) core.isLegato(); }, 0.0 },
        { "legato", 0.5f, [&] { return (double) core.isLegato(); }, 1.0 },
        { "portamento", 0.75f, [&] { return (double) core.isPortamento(); }, 1.0 },
        { "playback_mode", 1.9f, [&] { return (double) core.getPlaybackMode(); }, 1.0 },
        { "filter_type", 2.99f, [&] { return (double) core.getFilterType(); }, 2.0 },
        { "osc1_foot", 0.5f, [&] { return (double) core.getOscFoot (0); }, 0.0 },
        { "lfo_a_division", 12.7f, [&] { return (double) core.getLfoSettings (0).division; }, 12.0 },
        { "lfo_a_rate", 0.0f, [&] { return (double) core.getLfoSettings (0).rate; }, 0.01f },
        { "lfo_a_phase", 360.0f, [&] { return (double) core.getLfoSettings (0).phase; }, 359.999f },
    };
    for (const auto& c : cases)
    {
        set (c.id, c.value);
        EXPECT_FLOAT_EQ ((float) c.read(), (float) c.expected) << c.id << " " << c.value;
    }
}

TEST_F (HostParameterDispatchTest, AChangeFromAnotherThreadWaitsForTheBlockThenReachesTheMirror)
{
    setElsewhere ("filter_cutoff", 800.0f);
    setElsewhere ("lfo_a_rate", 5.0f);
    setElsewhere ("env_attack", 0.5f);
    setElsewhere ("playback_mode", 0.0f);
    setElsewhere ("chain_filter_first", 1.0f);

    EXPECT_EQ (core.engine.commands.waiting(), 0u) << "nothing entered the ring from that thread";
    // The mirror belongs to the message thread and still shows the old cutoff, while the
    // dispatch's own value already reports the new one.
    EXPECT_EQ (core.getFilterCutoff(), 2000.0f);
    EXPECT_FLOAT_EQ (dispatch.getValue (dispatch.indexOf ("filter_cutoff")), 800.0f);

    renderBlock();
    // The engine keeps the cutoff as a base-2 logarithm, so 800 Hz is a target of about 9.64.
    EXPECT_FLOAT_EQ (core.engine.insert.cutoffLog2.target, std::log2 (800.0f));
    EXPECT_FLOAT_EQ (core.engine.lfos[0].rate, 5.0f);
    EXPECT_FLOAT_EQ (core.engine.envelopeRoutes[modAmpLevel].attack, 0.5f);
    EXPECT_FLOAT_EQ (core.engine.envelopeRoutes[modAmpLevel].decay, 0.3f) << "the other three from the parameters";
    EXPECT_EQ (core.getPlaybackMode(), 0) << "the chord start on the audio thread needs it at once";
    EXPECT_FLOAT_EQ (core.getLfoSettings (0).rate, 5.0f) << "the LFO mirror is written field by field on the audio thread";
    EXPECT_EQ (core.getFilterCutoff(), 2000.0f) << "the mirror waits for the timer";

    // Gives the core a held chord for the sync to forget. Its commands are discarded at once, so
    // an empty ring after syncMirrors shows that the sync posted nothing.
    core.playChord ({ 60 }, { 1.0f }, { 60 }, false, true);
    takeWaiting (core);
    dispatch.syncMirrors();
    EXPECT_EQ (core.getFilterCutoff(), 800.0f);
    EXPECT_FLOAT_EQ (core.getAmpAttack(), 0.5f);
    EXPECT_TRUE (core.isFilterFirst());
    EXPECT_TRUE (core.getHeldChord().empty()) << "a playback-mode change forgets the held chord";
    EXPECT_EQ (core.engine.commands.waiting(), 0u) << "bringing the mirror up to date posts nothing";
    EXPECT_EQ (core.engine.getDroppedCommands(), 0u);

    // Once taken, nothing is applied again.
    core.setFilterCutoff (1200.0f);
    renderBlock();
    dispatch.syncMirrors();
    EXPECT_EQ (core.getFilterCutoff(), 1200.0f);
    EXPECT_FLOAT_EQ (core.engine.insert.cutoffLog2.target, std::log2 (1200.0f));
}

TEST_F (HostParameterDispatchTest, TheLaterOfTwoThreadsWins)
{
    // The two changes travel by different routes, a slot and the command ring, so neither route
    // can simply be applied last. Both orders are tried, and engine and mirror must agree on the
    // later value each time.
    setElsewhere ("dist_drive", 7.0f);
    set ("dist_drive", 3.0f); // the message thread, before the block
    renderBlock();
    dispatch.syncMirrors();
    EXPECT_FLOAT_EQ (core.engine.insert.drive.target, 3.0f);
    EXPECT_FLOAT_EQ (core.getDistortionDrive(), 3.0f);

    set ("dist_drive", 4.0f);
    setElsewhere ("dist_drive", 6.0f);
    renderBlock();
    dispatch.syncMirrors();
    EXPECT_FLOAT_EQ (core.engine.insert.drive.target, 6.0f);
    EXPECT_FLOAT_EQ (core.getDistortionDrive(), 6.0f);
}

TEST_F (HostParameterDispatchTest, AnLfoFieldFromAnotherThreadKeepsTheFieldsTheInterfaceSet)
{
    LfoSettings own;
    own.rate = 3.0f;
    own.wave = 2;
    core.setLfo (0, own);
    // Brings the interface's rate and wave into the engine before single fields arrive from the
    // other thread.
    renderBlock();

    setElsewhere ("lfo_a_depth", 0.25f);
    setElsewhere ("lfo_a_sync", 1.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (core.engine.lfos[0].depth, 0.25f);
    EXPECT_EQ (core.engine.lfos[0].sync, 1);
    EXPECT_FLOAT_EQ (core.engine.lfos[0].rate, 3.0f);
    EXPECT_EQ (core.engine.lfos[0].wave, 2);
    // No syncMirrors call comes before this read: LFO fields enter the mirror during the block, so
    // that a later change builds on a complete record.
    const auto mirror = core.getLfoSettings (0);
    EXPECT_FLOAT_EQ (mirror.depth, 0.25f);
    EXPECT_TRUE (mirror.sync);
    EXPECT_FLOAT_EQ (mirror.rate, 3.0f);
}

TEST_F (HostParameterDispatchTest, VolumeMuteAndTheVoiceLimitChangeAtOnceFromAnyThread)
{
    // No block is rendered in this test, so these values must take effect inside the call itself
    // and without a command.
    setElsewhere ("volume", 0.25f);
    setElsewhere ("mute", 1.0f);
    setElsewhere ("limit_polyphony", 0.0f);
    EXPECT_FLOAT_EQ (core.getVolume(), 0.25f);
    EXPECT_TRUE (core.isMuted());
    EXPECT_EQ (core.engine.maxVoices.load(), SynthEngine::voiceCount);
    setElsewhere ("limit_polyphony", 1.0f);
    // With the limit on and the bass off, four voices remain.
    setElsewhere ("bass", 0.0f);
    EXPECT_EQ (core.engine.maxVoices.load(), 4);
    EXPECT_EQ (core.engine.commands.waiting(), 0u);
}

TEST_F (HostParameterDispatchTest, ChangesOffTheMessageThreadAndTheirApplicationAllocateNothing)
{
    std::vector<float> values;
    const auto layout = qel::hostParameterLayout();
    // Float parameters get the middle of their range and the others their top value. The list is
    // filled before any counting starts.
    for (const auto& p : layout)
        values.push_back (p.kind == qel::HostParameterKind::Float ? (p.low + p.high) * 0.5f : p.high);

    // Both counts start at 1, so a section that never ran would fail the zero checks.
    uint64_t changing = 1, applying = 1;
    onAnotherThread ([&] {
        // Counting opens inside the thread, after std::thread has made its own allocations.
        qel::test::ScopedAllocationCount count;
        for (int i = 0; i < (int) values.size(); ++i)
            dispatch.parameterChanged (i, values[(size_t) i]);
        changing = count.allocations();
    });
    {
        qel::test::ScopedAllocationCount count;
        renderBlock();
        applying = count.allocations();
    }
    EXPECT_EQ (changing, 0u);
    EXPECT_EQ (applying, 0u);
}

TEST (HostParameterPresetValues, APresetGivesItsFiftyOneSoundParametersAndLeavesTheOthers)
{
    qel::SynthPreset preset;
    preset.osc[0].wave = 3;
    preset.osc[1].shape = 0.25f;
    preset.glide_enabled = true;
    preset.key_track = false;
    preset.adsr[0].decay = 1.25f;
    preset.adsr[1].decay = 4.0f; // the filter envelope: no parameter
    preset.lfo[1].division = 9;
    preset.chain_filter_first = true;

    const auto values = HostParameterDispatch::presetValues (preset);
    // The result holds pairs of layout index and value, and the lookups below turn each index back
    // into an id.
    ASSERT_EQ (values.size(), 51u);
    const auto layout = qel::hostParameterLayout();
    std::vector<std::string> written;
    const auto valueOf = [&] (const char* id) {
        for (const auto& [index, v] : values)
            if (layout[(size_t) index].id == id)
                return v;
        // Lies outside the values expected below, so a missing id fails its comparison instead of
        // passing as 0.
        return -100.0f;
    };
    for (const auto& [index, v] : values)
        written.push_back (layout[(size_t) index].id);
    // These belong to the player's session and not to a sound, so loading a preset must leave them
    // alone.
    for (const char* untouched : { "quality", "mute", "legato", "playback_mode", "bass", "chordify_on", "chord_quality", "midi_thru" })
        EXPECT_EQ (std::find (written.begin(), written.end(), untouched), written.end()) << untouched;

    EXPECT_EQ (valueOf ("waveform"), 3.0f);
    EXPECT_EQ (valueOf ("osc2_shape"), 0.25f);
    EXPECT_EQ (valueOf ("portamento"), 1.0f);
    EXPECT_EQ (valueOf ("filter_keytrack"), 0.0f);
    EXPECT_EQ (valueOf ("env_decay"), 1.25f) << "the amplitude envelope";
    EXPECT_EQ (valueOf ("lfo_b_division"), 9.0f);
    // The test did not set this field or the volume, so the preset's own defaults come through.
    EXPECT_EQ (valueOf ("lfo_a_division"), 2.0f);
    EXPECT_EQ (valueOf ("chain_filter_first"), 1.0f);
    EXPECT_EQ (valueOf ("volume"), 0.75f);
}
