// The chords page played through a stand-in of the shell's play step into a real synthesizer,
// rendered offline and measured.
#include "ChordsPaneTestSupport.h"

#include "sound/SoundMeasure.h"

#include <algorithm>
#include <cmath>

using namespace qel;
using namespace qel::test;

namespace
{
// Shared by the engine, the rendering and the analysis, so sample positions below read as time:
// 48000 is one second.
constexpr double rate = 48000.0;

// Magnitude of one frequency over a Hann-windowed frame (Goertzel).
double magnitudeAt (const std::vector<double>& windowed, double hz)
{
    const double coefficient = 2.0 * std::cos (2.0 * kPi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double x : windowed)
    {
        // Only the last two states are kept, so one frequency costs a single pass over the frame
        // and no table.
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Rounding can push the power slightly below zero, which would make the root NaN. Dividing by
    // the frame length makes frames of different lengths comparable.
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / (double) windowed.size();
}

// The frequencies of the strongest local maxima between lo and hi Hz, in ascending order.
std::vector<double> strongestPeaks (const std::vector<float>& signal, size_t from, size_t length, double lo, double hi,
                                    size_t count)
{
    // The caller must keep from + length within the signal, as nothing checks it. The window fades
    // both ends to zero, so a strong partial doesn't leak into false maxima far away.
    std::vector<double> windowed (length);
    for (size_t i = 0; i < length; ++i)
        windowed[i] = signal[from + i] * (0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) length));

    // Fine enough for the 1 Hz tolerance of the test below.
    constexpr double step = 0.1;
    std::vector<double> spectrum;
    for (double f = lo; f <= hi; f += step)
        spectrum.push_back (magnitudeAt (windowed, f));

    std::vector<std::pair<double, double>> maxima; // magnitude, Hz
    // The end points lack a neighbour and are skipped. Using > on the left and >= on the right
    // counts a flat top once.
    for (size_t k = 1; k + 1 < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[k - 1] && spectrum[k] >= spectrum[k + 1])
            maxima.push_back ({ spectrum[k], lo + step * (double) k });
    // Reverse iterators sort by falling magnitude, as pairs compare their first member first.
    std::sort (maxima.rbegin(), maxima.rend());
    // The minimum keeps resize from adding empty entries; a caller may get fewer peaks than it
    // asked for.
    maxima.resize (std::min (maxima.size(), count));

    std::vector<double> peaks;
    for (const auto& m : maxima)
        peaks.push_back (m.second);
    std::sort (peaks.begin(), peaks.end());
    return peaks;
}

class ChordsPaneSound : public ChordsPaneTest
{
protected:
    ChordsPaneSound()
    {
        // One sine: oscillator 2 and the sub-oscillator off, no filter, no distortion, no rack.
        synth.prepare ((float) rate);
        synth.setOscWave (0, 0);
        synth.setOscLevel (0, 1.0f);
        synth.setOscLevel (1, 0.0f);
        synth.setSubOscillator (false);
        synth.setSlop (0.0f);
        synth.setFilterEnabled (false);
        synth.setDistortionEnabled (false);
        synth.fxChain.setOrder (nullptr, 0);

        makePage();
        // The shell's play step, reduced to what reaches the synthesizer.
        page->onPlayNotes = [this] (const std::vector<int>& notes, bool voicingChange) {
            // A voicing change passes false as the last argument, a press true.
            synth.playChord (notes, std::vector<float> (notes.size(), 0.8f), notes, false, ! voicingChange);
        };
        page->onRelease = [this] { synth.allNotesOff(); };
    }

    std::vector<float> renderSeconds (double seconds)
    {
        const int total = (int) std::lround (seconds * rate);
        std::vector<float> left ((size_t) total), right ((size_t) total);
        for (int pos = 0; pos < total; pos += 256)
        {
            // The last block may be short: 72000 samples are 281 blocks of 256 and one of 64.
            const int n = std::min (256, total - pos);
            float* channels[2] = { left.data() + pos, right.data() + pos };
            synth.render (channels, 2, n);
        }
        return left;
    }
};

TEST_F (ChordsPaneSound, KeyOneInCMajorSoundsBassAndTriadAndAToggleRepeatFallsSilent)
{
    synth.setPlaybackMode (playbackToggle);
    auto& toolbar = page->getKeyScaleToolbar();
    toolbar.setSevenths (false, true);
    toolbar.setAutoInvert (false, true);
    page->setBassOctaveLock (true, 2);

    ASSERT_TRUE (keyDown ('1'));
    const auto held = renderSeconds (1.5);
    // Leaves out the first quarter second, and so the attack.
    ASSERT_GT (rms (held, 12000, 72000), 0.01);

    // One second from the half-second mark, ending exactly at the last of the 72000 samples.
    const auto peaks = strongestPeaks (held, 24000, 48000, 40.0, 500.0, 4);
    const double expected[] = { 65.41, 261.63, 329.63, 392.00 }; // C2 bass, C4, E4, G4
    ASSERT_EQ (peaks.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (peaks[i], expected[i], 1.0) << "peak " << i;

    // Without the release the next press would be a key repeat and the chord would sound on.
    keyUp ('1');
    ASSERT_TRUE (keyDown ('1'));
    EXPECT_FALSE (page->isSounding());
    const auto after = renderSeconds (0.6);
    // The first 480 samples are 10 ms, too early for the release to have finished; the second
    // check starts after half a second.
    EXPECT_GT (maxAbs (after, 0, 480), 1e-3f) << "released, not cut";
    EXPECT_LT (maxAbs (after, 24000), 1e-4f) << "silent once the release has run";
}

TEST_F (ChordsPaneSound, HoldModeSoundsOnlyWhileTheKeyIsDown)
{
    synth.setPlaybackMode (playbackHold);
    page->onAllKeysReleased = nullptr; // the page silences the synthesizer itself
    ASSERT_TRUE (keyDown ('5'));
    const auto held = renderSeconds (0.5);
    EXPECT_GT (rms (held, 12000, 24000), 0.01);

    keyUp ('5');
    // The poll is called by hand, as in the scripted tests, so that the page notices the key is up
    // before rendering goes on.
    page->timerCallback();
    const auto after = renderSeconds (0.6);
    EXPECT_LT (maxAbs (after, 24000), 1e-4f);
}
} // namespace
