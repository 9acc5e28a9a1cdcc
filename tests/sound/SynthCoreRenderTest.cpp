// The whole render path measured through the offline renderer's own code.
#include "../../tools/render/OfflineRender.h"

#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qel_chords;

namespace
{
// Copies samples from `from` up to but not including `to`; a negative `to` means the end of the
// buffer.
std::vector<float> channel (const juce::AudioBuffer<float>& b, int c, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    return std::vector<float> (b.getReadPointer (c) + from, b.getReadPointer (c) + to);
}

// A new core for each render keeps voices, tails and settings of one render out of the next.
juce::AudioBuffer<float> renderRequest (const offline::RenderRequest& r)
{
    auto core = std::make_unique<SynthCore>();
    return offline::render (*core, r);
}

// Used beside the peak checks, since comparisons with NaN are false and a peak search can step
// over one.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Reads channels 0 and 1, so the buffer must be stereo.
float peak (const juce::AudioBuffer<float>& b) { return std::max (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples())); }
} // namespace

TEST (SynthCoreRender, Note69SoundsAt440HzAtEveryBlockSize)
{
    // 500 is not a power of two, and 256 does not divide the 48000 frames evenly, so the last
    // block of that render is a short one.
    for (int block : { 64, 256, 500 })
    {
        offline::RenderRequest r;
        r.notes = { 69 };
        r.seconds = 1.0;
        r.tail = 0.0;
        r.blockSize = block;
        const auto out = renderRequest (r);
        // The first 9600 frames, 0.2 s, are skipped so that the note's onset does not disturb the
        // count of zero crossings.
        EXPECT_NEAR (qel::test::zeroCrossingFrequency (channel (out, 0, 9600, 48000), 48000.0), 440.0, 0.5) << block;
    }
}

TEST (SynthCoreRender, ChordSoundsWhileHeldAndFallsSilentAfterRelease)
{
    offline::RenderRequest r;
    r.notes = { 48, 60, 64, 67 };
    r.velocities = { 0.9f, 0.8f, 0.8f, 0.8f };
    r.seconds = 1.0;
    r.tail = 1.0;
    const auto out = renderRequest (r);
    EXPECT_TRUE (allFinite (out));
    const auto left = channel (out, 0);
    // The second half of the held second, well past the attack.
    EXPECT_GT (qel::test::rms (left, 24000, 48000), 0.03);
    // Frame 72000 is half a second after the release at 48000.
    EXPECT_LT (qel::test::maxAbs (left, 48000 + 24000), 1e-4f);      // 0.15 s release, then nothing
    // The first 20 ms after the release must still be audible, which a voice stopped dead would
    // fail.
    EXPECT_GT (qel::test::maxAbs (left, 48000, 48000 + 960), 0.01f); // no cut at the release
    EXPECT_LE (peak (out), 1.0f);
}

TEST (SynthCoreRender, LoudSoundWithAnEmptyRackNeverExceedsFullScale)
{
    qel::SynthPreset p = qel::makeInitSynthPreset();
    p.volume = 1.0f;
    p.osc[0] = { 2, 2, 1.0f, 0.5f };
    p.osc[1] = { 3, 1, 1.0f, 0.5f };
    p.dist_drive = 5.0f;
    p.dist_level = 2.0f;
    p.filter_resonance = 12.0f;
    // With the limit on, some of the sixteen notes would be stolen and the sum would be less loud.
    p.limit_polyphony = false;
    // No effect follows the synth, so it has to keep within full scale by itself.
    p.fx_rack = {};
    offline::RenderRequest r;
    for (int i = 0; i < 16; ++i)
        r.notes.push_back (36 + 3 * i);
    r.velocities.assign (16, 1.0f);
    r.seconds = 0.5;
    r.tail = 0.2;
    r.preset = p;
    const auto out = renderRequest (r);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peak (out), 1.0f);
    // Guards against passing with silence or a level that was simply turned far down.
    EXPECT_GT (peak (out), 0.5f);
}

TEST (SynthCoreRender, PresetRackRunsAfterTheSynthAndKeepsAReverbTail)
{
    qel::SynthPreset p = qel::makeInitSynthPreset();
    p.reverb_enabled = true;
    p.reverb_mix = 0.5f;
    p.reverb_decay = 3.0f;
    p.fx_rack = { 0 };
    // Through the text form, as the renderer's --preset option reads it.
    qel::SynthPreset parsed = qel::makeInitSynthPreset();
    // The settings must survive being written as text and parsed again, because both renders below
    // use the parsed copy.
    ASSERT_TRUE (qel::parseSynthPresetText (qel::synthPresetToJson (p), parsed));

    offline::RenderRequest r;
    r.notes = { 60, 64, 67 };
    r.seconds = 0.5;
    r.tail = 1.0;
    r.preset = parsed;
    const auto wet = renderRequest (r);
    // Reverb stays enabled in the preset and just the rack is emptied, so the dry result shows
    // that an effect has to be listed in the rack to run.
    parsed.fx_rack = {};
    r.preset = parsed;
    const auto dry = renderRequest (r);

    const int late = 24000 + 12000; // 0.25 s after the release
    EXPECT_LT (qel::test::maxAbs (channel (dry, 0, late)), 1e-4f);
    // A tenth of a second taken where the dry render is already silent, so what is left here comes
    // from the reverb.
    EXPECT_GT (qel::test::rms (channel (wet, 0, late, late + 4800)), 1e-3);
    EXPECT_NE (channel (wet, 0, 12000, 13000), channel (wet, 1, 12000, 13000)); // the plate is stereo
}

TEST (SynthCoreRender, WavFileReadsBackExactlyAsRendered)
{
    offline::RenderRequest r;
    r.notes = { 57, 64 };
    r.seconds = 0.3;
    r.tail = 0.2;
    // Differs from the 48 kHz used by most tests, so a fixed rate in the file's header would be
    // noticed.
    r.sampleRate = 44100.0;
    const auto out = renderRequest (r);

    const juce::File dir = juce::File (QEL_TEST_OUTPUT).getChildFile ("sound");
    ASSERT_TRUE (dir.createDirectory());
    const juce::File file = dir.getChildFile ("offline-render-a3-e4.wav");
    juce::String error;
    ASSERT_TRUE (offline::writeWav (file, out, r.sampleRate, error)) << error;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, hence the release; the last argument has the stream
    // deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) out.getNumSamples());
    juce::AudioBuffer<float> back (2, out.getNumSamples());
    reader->read (&back, 0, out.getNumSamples(), 0, true, true);
    // Exact equality holds because the samples are stored as 32-bit floats; conversion to integers
    // would round them.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (back.getSample (c, i), out.getSample (c, i)) << c << " " << i;
}

TEST (SynthCoreRender, WavOverALongerOldFileLeavesOnlyTheNewOne)
{
    const juce::File dir = juce::File (QEL_TEST_OUTPUT).getChildFile ("sound");
    ASSERT_TRUE (dir.createDirectory());
    const juce::File file = dir.getChildFile ("offline-render-overwrite.wav");
    // One mebibyte, far more than the new file needs, so leftover bytes are easy to detect.
    juce::MemoryBlock junk (1 << 20);
    junk.fillWith (0x5a);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

    juce::AudioBuffer<float> audio (2, 480);
    audio.clear();
    juce::String error;
    ASSERT_TRUE (offline::writeWav (file, audio, 48000.0, error)) << error;
    // 480 frames of two 4-byte samples are 3840 bytes; with 1024 allowed for headers the limit is
    // 4864. The size is checked as well as the length, since a valid header could hide old bytes
    // behind the new data.
    EXPECT_LT (file.getSize(), 480 * 2 * 4 + 1024) << "the old file's bytes were kept";
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 480);
}

TEST (SynthCoreRender, WavWriteToAnUnwritablePlaceFails)
{
    juce::AudioBuffer<float> audio (2, 16);
    audio.clear();
    juce::String error;
    // Linux does not let a directory be created under /proc, so the write fails whoever runs the
    // test. A failure must also fill in the error text.
    EXPECT_FALSE (offline::writeWav (juce::File ("/proc/qel-no-such-dir/x.wav"), audio, 48000.0, error));
    EXPECT_FALSE (error.isEmpty());
}

TEST (SynthCoreRender, Note69SoundsAt440HzAtEverySampleRate)
{
    for (double rate : { 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        offline::RenderRequest r;
        r.notes = { 69 };
        r.seconds = 1.0;
        r.tail = 0.0;
        r.sampleRate = rate;
        const auto out = renderRequest (r);
        const int n = out.getNumSamples();
        // One second without a tail gives as many frames as the rate. The windows below start at a
        // fifth of that, 0.2 s at each rate.
        ASSERT_EQ (n, (int) rate);
        EXPECT_NEAR (qel::test::zeroCrossingFrequency (channel (out, 0, n / 5, n), rate), 440.0, 0.5) << rate;
        // Makes sure the frequency was measured on a real tone and not on faint residue.
        EXPECT_GT (qel::test::rms (channel (out, 0, n / 5, n)), 0.02) << rate;
    }
}

TEST (SynthCoreRender, VoiceLimitLeavesOnlyTheLastNotesOfALargeChordAndOffPlaysThemAll)
{
    // The lowest note (C2, 65.4 Hz) is the first of the chord: the first a limit steals.
    const std::vector<int> chord { 36, 40, 43, 47, 50, 52, 55, 57, 60, 62, 64, 67, 69, 71, 72, 76 };
    struct Case
    {
        bool limit;
        int unplayed, sounding;
    };
    // Index 0 holds the render without the limit, index 1 the one with it.
    double bass[2] {}, top[2] {};
    // Five voices remain under the limit, so 16 - 5 = 11 notes go unplayed; those left are the
    // last five, 67 to 76.
    for (const Case& c : { Case { true, 11, 5 }, Case { false, 0, 16 } })
    {
        SCOPED_TRACE (c.limit ? "limit on" : "limit off");
        offline::RenderRequest r;
        r.notes = chord;
        r.seconds = 0.5;
        r.tail = 0.0;
        r.voiceLimit = c.limit;
        auto core = std::make_unique<SynthCore>();
        // The limit has to be in place on the core before the unplayed notes are counted.
        offline::setUp (*core, r);
        EXPECT_EQ (offline::unplayedNotes (*core, r), c.unplayed);
        const auto out = offline::render (*core, r);
        EXPECT_EQ (core->engine.countActiveVoices(), c.sounding);
        const auto x = channel (out, 0);
        // Measuring starts 0.1 s in, which leaves out the onset and the brief sound of notes being
        // stolen.
        bass[c.limit ? 1 : 0] = qel::test::amplitudeAt (x, 65.406, 48000.0, 4800, x.size());
        top[c.limit ? 1 : 0] = qel::test::amplitudeAt (x, 659.26, 48000.0, 4800, x.size()); // E5, the last note
    }
    EXPECT_GT (top[1], 0.3 * top[0]);    // the last note sounds either way
    EXPECT_GT (bass[0], 30.0 * bass[1]); // the first only without the limit
}

TEST (SynthCoreRender, QualityChoosesPlainOrBandLimitedOscillators)
{
    // A high triangle: band-limiting rounds its corners.
    offline::RenderRequest r;
    r.notes = { 96 };
    r.seconds = 0.2;
    r.tail = 0.0;
    std::vector<float> renders[3];
    // The quality doubles as the index into the results, so they can be compared after the loop.
    for (int quality : { 0, 1, 2 })
    {
        r.quality = quality;
        auto core = std::make_unique<SynthCore>();
        core->setDistortionEnabled (false); // its clip would flatten the corners band-limiting rounds
        renders[quality] = channel (offline::render (*core, r), 0);
        // Checked after rendering, when the chosen quality has reached the oscillators: 0 turns
        // band-limiting off, 1 and 2 turn it on.
        for (const auto& v : core->engine.voices)
            for (const auto& o : v.oscillators)
                ASSERT_EQ (o.antiAlias != 0, quality != 0) << quality;
    }
    // The flag alone would not prove a change in sound; the samples themselves must differ.
    EXPECT_NE (renders[0], renders[2]);
    EXPECT_EQ (renders[1], renders[2]); // both band-limit; they differ only in the program's buffer size
}
