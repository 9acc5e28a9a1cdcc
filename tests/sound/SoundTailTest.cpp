// The tail of a sound as worked out from its parameters, against its measured ring-out.
#include "../../tools/render/OfflineRender.h"

#include "sound/SoundTail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace qel_chords;

namespace
{
// The program's first sound: chorus, analog delay and plate.
qel::SynthPreset defaultSound()
{
    auto sound = qel::makeInitSynthPreset();
    sound.osc[1].wave = 2;
    sound.osc[1].level = 0.35f;
    sound.osc2_detune = 4.0f;
    sound.filter_cutoff = 1200.0f;
    qel::setInitEffectDefaults (sound);
    return sound;
}

double tailOf (const qel::SynthPreset& sound, double rate = 48000.0)
{
    auto core = std::make_unique<SynthCore>();
    offline::RenderRequest r;
    r.preset = sound;
    r.sampleRate = rate;
    offline::setUp (*core, r);
    return soundTailSeconds (readSoundTailInputs (*core, rate));
}

// Seconds from the release until the chord's render stays within 1e-4 (-80 dBFS) of an idle
// render of the same sound (the analog delay writes its noise in both).
double ringOut (const qel::SynthPreset& sound, double rate, std::vector<int> notes, float velocity, double seconds)
{
    offline::RenderRequest r;
    r.notes = std::move (notes);
    r.velocities.assign (r.notes.size(), velocity);
    r.seconds = 1.0;
    r.tail = seconds;
    r.sampleRate = rate;
    r.blockSize = 512;
    r.voiceLimit = false;
    r.preset = sound;
    auto core = std::make_unique<SynthCore>();
    const auto played = offline::render (*core, r);
    r.notes.clear();
    r.velocities.clear();
    auto idleCore = std::make_unique<SynthCore>();
    const auto idle = offline::render (*idleCore, r);

    const int release = (int) std::llround (r.seconds * rate);
    int last = release - 1;
    for (int c = 0; c < 2; ++c)
        for (int i = release; i < played.getNumSamples(); ++i)
            if (std::fabs (played.getSample (c, i) - idle.getSample (c, i)) >= 1.0e-4f)
                last = std::max (last, i);
    EXPECT_LT (last + 1, played.getNumSamples()) << "still ringing at the end of the render";
    return (double) (last + 1 - release) / rate;
}

struct SoundRow
{
    const char* name;
    std::function<void (qel::SynthPreset&)> edit;
    double rate;
};

const std::vector<int> hostChord { 52, 55, 59, 64 }; // a host note's chord, velocity 100
std::vector<int> loudestChord()
{
    std::vector<int> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back (36 + 3 * i);
    return notes;
}
} // namespace

// A full-scale signal into the rack is the loudest a sound gets, so the tail must cover the
// loudest chord. For an ordinary chord (6 to 12 dB quieter) the tail may run long by that
// level at the slowest decay: up to half of the ring-out.
TEST (SoundTail, CoversTheMeasuredRingOutOfEachSound)
{
    const SoundRow rows[] = {
        { "default sound at 44.1 kHz", [] (qel::SynthPreset&) {}, 44100.0 },
        { "default sound at 48 kHz", [] (qel::SynthPreset&) {}, 48000.0 },
        { "default sound at 96 kHz", [] (qel::SynthPreset&) {}, 96000.0 },
        { "a long small plate, all wet",
          [] (qel::SynthPreset& p) {
              p.fx_rack = { 0 };
              p.reverb_decay = 12.0f;
              p.reverb_size = 0.1f;
              p.reverb_mix = 1.0f;
          },
          48000.0 },
        { "echoes into a plate",
          [] (qel::SynthPreset& p) {
              p.fx_rack = { 1, 0 };
              p.delay_sync = false;
              p.delay_time = 0.5f;
              p.delay_feedback = 0.85f;
              p.delay_mix = 0.5f;
          },
          48000.0 },
        { "a dry sound with a long release",
          [] (qel::SynthPreset& p) {
              p.fx_rack = {};
              p.adsr[0].release = 1.5f;
          },
          48000.0 },
    };
    for (const auto& row : rows)
    {
        auto sound = defaultSound();
        row.edit (sound);
        const double reported = tailOf (sound, row.rate);
        ASSERT_TRUE (std::isfinite (reported)) << row.name;
        const double ordinary = ringOut (sound, row.rate, hostChord, 100.0f / 127.0f, reported + 2.0);
        const double loudest = ringOut (sound, row.rate, loudestChord(), 1.0f, reported + 2.0);
        EXPECT_GE (reported, std::max (ordinary, loudest)) << row.name;
        EXPECT_LE (reported, 1.5 * ordinary) << row.name;
        std::printf ("%s: rings %.3f s (loudest %.3f s), reported %.3f s\n", row.name, ordinary, loudest, reported);
    }
}

TEST (SoundTail, EachLongerRingingPartLengthensIt)
{
    const auto base = defaultSound();
    const double before = tailOf (base);
    const std::pair<const char*, std::function<void (qel::SynthPreset&)>> rows[] = {
        { "release", [] (qel::SynthPreset& p) { p.adsr[0].release = 1.0f; } },
        { "plate decay", [] (qel::SynthPreset& p) { p.reverb_decay = 8.0f; } },
        { "plate pre-delay", [] (qel::SynthPreset& p) { p.reverb_pre_delay = 200.0f; } },
        { "analog feedback", [] (qel::SynthPreset& p) { p.analog_feedback = 0.8f; } },
        { "analog time", [] (qel::SynthPreset& p) { p.analog_time = 0.6f; } },
        { "digital delay joins the rack", [] (qel::SynthPreset& p) { p.fx_rack = { 3, 2, 0, 1 }; } },
    };
    for (const auto& [name, edit] : rows)
    {
        auto sound = base;
        edit (sound);
        EXPECT_GT (tailOf (sound), before + 0.1) << name;
    }

    // Units out of the rack or switched off leave no tail.
    auto outOfRack = base;
    outOfRack.fx_rack = {};
    auto switchedOff = base;
    switchedOff.reverb_enabled = switchedOff.analog_enabled = switchedOff.chorus_enabled = false;
    for (const auto& sound : { outOfRack, switchedOff })
        EXPECT_NEAR (tailOf (sound), base.adsr[0].release, 0.002);
}

TEST (SoundTail, FollowsTheTempoOfASyncedDelayAndAnLfoOnThePlatesDecay)
{
    auto sound = defaultSound();
    sound.fx_rack = { 1 };
    sound.delay_sync = true;
    sound.delay_division = 7; // two beats
    auto core = std::make_unique<SynthCore>();
    offline::RenderRequest r;
    r.preset = sound;
    offline::setUp (*core, r);
    core->setTempo (60.0f);
    const double slow = soundTailSeconds (readSoundTailInputs (*core, 48000.0));
    core->setTempo (180.0f);
    const double fast = soundTailSeconds (readSoundTailInputs (*core, 48000.0));
    EXPECT_NEAR (slow / fast, 3.0, 0.1); // 2 s echoes against 0.67 s ones

    // An LFO routed to the plate's decay can stretch it up to four times.
    sound.fx_rack = { 0 };
    sound.reverb_decay = 2.0f;
    r.preset = sound;
    offline::setUp (*core, r);
    const double plain = soundTailSeconds (readSoundTailInputs (*core, 48000.0));
    core->setLfo (0, { .enabled = true, .depth = 1.0f });
    core->setLfoRoute (0, modReverbDecay, true);
    const double swung = soundTailSeconds (readSoundTailInputs (*core, 48000.0));
    EXPECT_NEAR ((swung - sound.adsr[0].release) / (plain - sound.adsr[0].release), 4.0, 0.4);
}

TEST (SoundTail, AFrozenOrSelfOscillatingAnalogDelayOrFiveMinutesOfEchoesNeverEnd)
{
    const std::pair<const char*, std::function<void (qel::SynthPreset&)>> rows[] = {
        { "frozen", [] (qel::SynthPreset& p) { p.analog_freeze = true; } },
        { "feedback 1.1, warmth 0", [] (qel::SynthPreset& p) {
             p.analog_feedback = 1.1f;
             p.analog_warmth = 0.0f;
         } },
    };
    for (const auto& [name, edit] : rows)
    {
        auto sound = defaultSound();
        edit (sound);
        EXPECT_EQ (tailOf (sound), std::numeric_limits<double>::infinity()) << name;
        sound.analog_enabled = false;
        EXPECT_TRUE (std::isfinite (tailOf (sound))) << name;
    }

    // Echoes that take more than five minutes to die away count as endless too.
    auto sound = defaultSound();
    sound.fx_rack = { 1, 0 };
    sound.delay_sync = false;
    sound.delay_time = 1.5f;
    sound.delay_feedback = 0.95f;
    sound.reverb_decay = 20.0f;
    EXPECT_EQ (tailOf (sound), std::numeric_limits<double>::infinity());
    sound.delay_feedback = 0.9f;
    EXPECT_TRUE (std::isfinite (tailOf (sound)));
}

TEST (SoundTail, ReportsAChangeOnceInStepsOfTenMilliseconds)
{
    auto core = std::make_unique<SynthCore>();
    SoundTail tail;
    EXPECT_EQ (tail.seconds(), 0.0);
    EXPECT_TRUE (tail.update (*core, 48000.0));
    EXPECT_DOUBLE_EQ (tail.seconds(), 0.15); // the constructed core: its release, an empty rack
    EXPECT_FALSE (tail.update (*core, 48000.0));

    core->setAmpEnvelope (0.1f, 0.3f, 0.6f, 0.503f);
    EXPECT_TRUE (tail.update (*core, 48000.0));
    EXPECT_DOUBLE_EQ (tail.seconds(), 0.51);
    core->setAmpEnvelope (0.1f, 0.3f, 0.6f, 0.505f); // within the same 10 ms
    EXPECT_FALSE (tail.update (*core, 48000.0));
    EXPECT_DOUBLE_EQ (tail.seconds(), 0.51);
}
