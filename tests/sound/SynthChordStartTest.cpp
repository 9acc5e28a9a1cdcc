/*
 * Drives a SynthEngine through sequences of chords and checks which voices start, go on, glide,
 * release or get stolen, and how the sub oscillator follows. The tests build an engine with a
 * short attack and full sustain, send it chords, render to let time pass, then read the engine's
 * voices directly or measure the samples. Each test builds its own engine, so nothing carries over
 * between them. Many expected values depend on voice indices and on rendered time, so changing the
 * envelope or a render length can move a check into another envelope stage.
 */
#include "sound/SoundMeasure.h"
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace qel_chords;
using namespace qel::test;

namespace
{
constexpr uint8_t kToggle = 0, kOneShot = 1, kHold = 2;
constexpr float C4 = 261.63f, D4 = 293.66f, E4 = 329.63f, F4 = 349.23f, G4 = 392.0f, A4 = 440.0f, B4 = 493.88f, D5 = 587.33f;

// Appends notes at the payload's own count, so it relies on a new payload starting at 0, and it
// does not check the arrays' capacity. Each note gets the same velocity.
ChordOnPayload chord (std::initializer_list<float> notes, uint8_t mode, bool legato, bool newPress, float velocity = 0.8f)
{
    ChordOnPayload c;
    for (float hz : notes)
    {
        c.hz[c.count] = hz;
        c.velocity[c.count] = velocity;
        ++c.count;
    }
    c.mode = mode;
    c.legato = legato;
    c.newPress = newPress;
    return c;
}

std::unique_ptr<SynthEngine> makeEngine()
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (48000.0f);
    // Attack 5 ms, no decay, full sustain, release 0.2 s. A voice therefore reaches its sustain
    // stage within a few hundred samples, and a released one is still active 2400 samples (50 ms)
    // later, which the counts below depend on.
    e->setAmpEnvelope (0.005f, 0.0f, 1.0f, 0.2f);
    return e;
}

void render (SynthEngine& e, int samples)
{
    // The samples are thrown away; rendering here only moves the engine forward in time. The
    // buffer is on the stack, so the allocation test can call this helper without counting memory
    // of its own.
    float buffer[512];
    for (int i = 0; i < samples; i += 512)
        e.renderVoices (buffer, nullptr, std::min (512, samples - i));
}

// Counts held notes only: a voice in its release is still active but no longer sounding. The gap
// between this and activeCount is the number of ringing tails.
int soundingCount (const SynthEngine& e)
{
    int n = 0;
    for (const auto& v : e.voices)
        n += v.isSounding() ? 1 : 0;
    return n;
}

int activeCount (const SynthEngine& e)
{
    int n = 0;
    for (const auto& v : e.voices)
        n += v.isActive() ? 1 : 0;
    return n;
}

// A restarted voice may first pass through a short fade before its attack, so either stage counts
// as a restart.
bool retriggered (const SynthVoice& v)
{
    return v.ampEnv.stage == SynthEnvelope::retriggerFade || v.ampEnv.stage == SynthEnvelope::attackStage;
}
} // namespace

TEST (ChordStart, ChordSequencesGiveTheExpectedVoices)
{
    struct Step
    {
        ChordOnPayload chord;
        // Counts expected straight after the chord starts, before anything is rendered.
        int sounding, active;
    };
    struct Sequence
    {
        const char* name;
        bool portamento;
        int maxVoices;
        std::vector<Step> steps;
    };
    // In the first row the second chord takes three new voices while the old three release: 3
    // sounding, 6 active. With legato the changed notes take over voices instead, so active stays
    // 3. In the portamento row two voices are re-pitched and the third releases, giving 2 and 3.
    const Sequence sequences[] = {
        { "same chord again without legato", false, 32, { { chord ({ C4, E4, G4 }, kToggle, false, true), 3, 3 }, { chord ({ C4, E4, G4 }, kToggle, false, true), 3, 6 } } },
        { "shared notes with legato", false, 32, { { chord ({ C4, E4, G4 }, kHold, true, true), 3, 3 }, { chord ({ C4, F4, A4 }, kHold, true, true), 3, 3 } } },
        { "count 0 releases everything", false, 32, { { chord ({ C4, E4, G4 }, kToggle, false, true), 3, 3 }, { chord ({}, kToggle, false, true), 0, 3 } } },
        { "more notes than the limit", false, 4, { { chord ({ C4, E4, G4, A4, B4, D5 }, kHold, false, true), 4, 4 } } },
        { "one shot ignores the limit", false, 2, { { chord ({ C4, E4, G4, A4, B4, D5 }, kOneShot, false, true), 6, 6 } } },
        { "one shot releases the previous chord", false, 32, { { chord ({ C4, E4 }, kOneShot, false, true), 2, 2 }, { chord ({ G4, A4 }, kOneShot, false, true), 2, 4 } } },
        { "portamento re-pitches sounding voices", true, 32, { { chord ({ C4, E4, G4 }, kToggle, false, true), 3, 3 }, { chord ({ D5, A4 }, kToggle, false, true), 2, 3 } } },
    };
    for (const auto& s : sequences)
    {
        auto e = makeEngine();
        e->setPortamento (s.portamento);
        e->setMaxVoices (s.maxVoices);
        int index = 0;
        for (const auto& step : s.steps)
        {
            e->startChord (step.chord);
            EXPECT_EQ (soundingCount (*e), step.sounding) << s.name << " step " << index;
            EXPECT_EQ (activeCount (*e), step.active) << s.name << " step " << index;
            // 50 ms is past the attack but inside the 200 ms release, so the next step still finds
            // the earlier tails among the active voices.
            render (*e, 2400);
            ++index;
        }
    }
}

TEST (ChordStart, CountIsClampedToSixteen)
{
    float hz[20], vel[20];
    for (int i = 0; i < 20; ++i)
    {
        // The pitches are all different, so none can be merged as a repeated note and the active
        // count shows the clamp itself.
        hz[i] = 110.0f * (1.0f + (float) i * 0.25f);
        vel[i] = 0.7f;
    }
    auto e = makeEngine();
    e->playChordNow (hz, vel, 20, kHold, false, true);
    EXPECT_EQ (activeCount (*e), 16);
    EXPECT_EQ (e->previousChordCount, 16);
    auto f = makeEngine();
    f->playChordNow (hz, vel, -3, kHold, false, true);
    EXPECT_EQ (activeCount (*f), 0);
    // A null pitch array starts nothing, even with a positive count.
    f->playChordNow (nullptr, vel, 3, kHold, false, true);
    EXPECT_EQ (activeCount (*f), 0);
    ChordOnPayload big = chord ({ C4, E4 }, kToggle, false, true);
    // Only two notes were filled in, but the count field decides: it is clamped from 20 to 16. The
    // engine had no active voice before, so all 16 come from this chord.
    big.count = 20;
    f->startChord (big);
    EXPECT_EQ (activeCount (*f), 16);
    ChordOnPayload negative = chord ({ C4 }, kToggle, false, true);
    negative.count = -3;
    auto g = makeEngine();
    g->startChord (negative);
    EXPECT_EQ (activeCount (*g), 0);
}

TEST (ChordStart, LegatoIdenticalChordRestartsNothing)
{
    auto e = makeEngine();
    e->startChord (chord ({ C4, E4, G4 }, kToggle, true, true, 0.5f));
    render (*e, 4800);
    // The louder velocity makes a restart visible: a voice that was started again would carry 1.0
    // and be in its attack, not in sustain at 0.5.
    e->startChord (chord ({ C4, E4, G4 }, kToggle, true, true, 1.0f));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (e->voices[i].ampEnv.stage, SynthEnvelope::sustainStage);
        EXPECT_EQ (e->voices[i].velocity, 0.5f);
    }
    EXPECT_EQ (activeCount (*e), 3);
}

TEST (ChordStart, LegatoWithPortamentoGlidesTheChangedNotes)
{
    auto e = makeEngine();
    e->setPortamento (true);
    for (auto& v : e->voices)
        v.setGlideTime (100.0f);
    e->startChord (chord ({ C4, E4, G4 }, kToggle, true, true));
    render (*e, 4800);
    // The start stamp is compared after the second chord to show that the shared C4 was kept
    // rather than started again at the same pitch.
    const uint32_t stampC = e->voices[0].startStamp;
    e->startChord (chord ({ C4, F4, A4 }, kToggle, true, true));
    EXPECT_EQ (e->voices[0].getPitch(), C4);
    EXPECT_EQ (e->voices[0].startStamp, stampC);
    // Nothing has been rendered since the chord changed, so the glide has just begun; getPitch
    // already gives the target, not the pitch reached so far.
    EXPECT_EQ (e->voices[1].getPitch(), F4);
    EXPECT_EQ (e->voices[2].getPitch(), A4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (e->voices[i].ampEnv.stage, SynthEnvelope::sustainStage) << i; // no retrigger
    EXPECT_TRUE (e->voices[1].glide.gliding);
    EXPECT_TRUE (e->voices[2].glide.gliding);
    EXPECT_FALSE (e->voices[0].glide.gliding);
    EXPECT_EQ (activeCount (*e), 3);
}

TEST (ChordStart, PortamentoOnNewPressGlidesFromThePreviousChord)
{
    auto e = makeEngine();
    e->setPortamento (true);
    for (auto& v : e->voices)
        v.setGlideTime (100.0f);
    e->startChord (chord ({ C4, G4 }, kToggle, false, true));
    e->startChord (chord ({}, kToggle, false, true));
    // One second outlasts the 0.2 s release, so the voices go idle and a later glide cannot come
    // from one that is still ringing.
    render (*e, 48000); // silence
    ASSERT_EQ (activeCount (*e), 0);
    // previousChord was cleared by the empty chord: play again to seed it
    e->startChord (chord ({ C4, G4 }, kToggle, false, true));
    // Unlike an empty chord, releasing the voices keeps the previous chord, which is what the next
    // press glides from.
    e->releaseAllNow();
    render (*e, 48000);
    e->startChord (chord ({ D4, A4 }, kToggle, false, true));
    int glidingFromC = 0, glidingFromG = 0;
    for (const auto& v : e->voices)
    {
        if (! v.isActive())
            continue;
        EXPECT_TRUE (retriggered (v));
        EXPECT_TRUE (v.glide.gliding);
        // Notes pair up by their place in the chord: C4 glides to D4 and G4 to A4. Each comparison
        // adds 0 or 1, so a total of 1 also rules out two voices on the same path.
        glidingFromC += v.glide.from == C4 && v.glide.target == D4;
        glidingFromG += v.glide.from == G4 && v.glide.target == A4;
    }
    EXPECT_EQ (glidingFromC, 1);
    EXPECT_EQ (glidingFromG, 1);
    // Switching portamento off forgets the previous chord, so switching it on later has no old
    // pitches to glide from.
    e->setPortamento (false);
    EXPECT_EQ (e->previousChordCount, 0);
}

TEST (ChordStart, EmptyChordReleasesAndDoesNotResetLfos)
{
    auto e = makeEngine();
    // The 90 is the start phase in degrees, and phase is kept in cycles: 90 / 360 = 0.25.
    e->setLfo (0, SynthLfo::sine, 1.0f, false, 2, 1.0f, 90.0f, true, 0.0f);
    e->startChord (chord ({ C4, E4 }, kToggle, false, true));
    // Set by hand to a value other than the start phase, so a reset by the empty chord would show.
    e->lfos[0].phase = 0.5;
    e->startChord (chord ({}, kToggle, false, true));
    EXPECT_EQ (e->lfos[0].phase, 0.5);
    EXPECT_EQ (e->previousChordCount, 0);
    EXPECT_EQ (soundingCount (*e), 0);
    e->startChord (chord ({ C4 }, kToggle, false, true));
    EXPECT_FLOAT_EQ ((float) e->lfos[0].phase, 0.25f); // a new press resets to the start phase
}

TEST (ChordStart, LimitStealsTheChordsOwnOldestNotes)
{
    auto e = makeEngine();
    e->setMaxVoices (4);
    // C4, E4, G4 and A4 fill voices 0 to 3. B4 then takes the oldest, voice 0, and D5 the next
    // oldest, voice 1, leaving B4, D5, G4, A4 in voice order.
    e->startChord (chord ({ C4, E4, G4, A4, B4, D5 }, kHold, false, true));
    EXPECT_EQ (activeCount (*e), 4);
    EXPECT_EQ (e->voices[0].getPitch(), B4);
    EXPECT_EQ (e->voices[1].getPitch(), D5);
    EXPECT_EQ (e->voices[2].getPitch(), G4);
    EXPECT_EQ (e->voices[3].getPitch(), A4);
}

TEST (ChordStart, StealingPrefersReleasingVoicesThenTheOldest)
{
    auto e = makeEngine();
    // Occupies the whole pool, since stealing only matters when no voice is free.
    for (int i = 0; i < SynthEngine::voiceCount; ++i)
        e->startNote (100.0f + (float) i * 10.0f, 1.0f, 0.0f, -1, 0.0f);
    render (*e, 2400);
    e->voices[20].release(); // a loud releasing voice beats an older sounding one
    EXPECT_EQ (e->findVoiceToSteal(), &e->voices[20]);
    // Frees voice 20 and fills it with a new note, so no voice is releasing and age alone decides
    // below.
    e->voices[20].reset();
    e->startNote (999.0f, 1.0f, 0.0f, -1, 0.0f);
    // Oldest across a wrap of the stamp counter.
    for (int i = 0; i < SynthEngine::voiceCount; ++i)
        e->voices[i].startStamp = 0xFFFFFFF0u + (uint32_t) i;
    // Age is the distance back from the counter, in unsigned arithmetic: voice 0 is 0x10 -
    // 0xFFFFFFF0 = 32 steps old. Comparing raw stamps would pick voice 16, whose stamp wrapped to
    // 0.
    e->noteStamp = 0x00000010u;
    EXPECT_EQ (e->findVoiceToSteal(), &e->voices[0]);
    // Voice 0 is now only 11 steps old, so voice 1, at 31, becomes the oldest.
    e->voices[0].startStamp = 0x00000005u;
    EXPECT_EQ (e->findVoiceToSteal(), &e->voices[1]);
}

TEST (ChordStart, RevoicingReleasedChordRepitchesTailsWithoutAttack)
{
    auto e = makeEngine();
    e->startChord (chord ({ C4, E4, G4 }, kToggle, false, true));
    render (*e, 4800);
    e->releaseAllNow();
    render (*e, 480);
    // With newPress false the chord is a revoicing, not a key press: the ringing tails take the
    // new pitches and go on releasing.
    e->startChord (chord ({ C4, F4, A4 }, kToggle, false, false));
    int releasing = 0;
    for (const auto& v : e->voices)
        releasing += v.isActive() && v.ampEnv.isReleasing();
    EXPECT_EQ (releasing, 3);
    EXPECT_EQ (activeCount (*e), 3);
    EXPECT_EQ (e->voices[1].getPitch(), F4);
}

TEST (ChordStart, OneShotNotesReleaseThemselvesAfterTheHold)
{
    auto e = makeEngine();
    e->startChord (chord ({ C4, E4 }, kOneShot, false, true));
    // The two renders bracket the one-shot hold: still held at 0.79 s, released by 0.81 s. The
    // voices stay active then because their release has only just begun.
    render (*e, (int) (0.79f * 48000.0f));
    EXPECT_EQ (soundingCount (*e), 2);
    render (*e, (int) (0.02f * 48000.0f));
    EXPECT_EQ (soundingCount (*e), 0);
    EXPECT_EQ (activeCount (*e), 2);
}

TEST (ChordStart, OneShotLegatoKeepsSharedNotesSoundingForAnotherHold)
{
    auto e = makeEngine();
    e->startChord (chord ({ C4, E4, G4 }, kOneShot, true, true));
    render (*e, (int) (0.5f * 48000.0f));
    // In one-shot mode the changed notes do not take over the voices of E4 and G4 as they do in
    // Hold mode; those are released.
    e->startChord (chord ({ C4, F4, A4 }, kOneShot, true, true));
    SynthVoice& c = e->voices[0];
    EXPECT_EQ (c.getPitch(), C4);
    EXPECT_TRUE (c.isSounding()); // not released, not re-attacked
    EXPECT_EQ (c.ampEnv.stage, SynthEnvelope::sustainStage);
    EXPECT_TRUE (e->voices[1].isReleasing()); // E and G are released
    EXPECT_TRUE (e->voices[2].isReleasing());
    // 0.7 s after the change is 1.2 s after the first press, so C4 sounds only because its hold
    // was renewed. The next 0.15 s brings it to 0.85 s, past the renewed hold.
    render (*e, (int) (0.7f * 48000.0f)); // past the first chord's hold
    EXPECT_TRUE (c.isSounding());
    render (*e, (int) (0.15f * 48000.0f));
    EXPECT_FALSE (c.isSounding());
}

TEST (ChordStart, SubOscillatorFollowsAtHalfThePitch)
{
    auto e = makeEngine();
    e->applySubOscillator (true, 220.0f);
    EXPECT_TRUE (e->subVoice.isActive());
    EXPECT_EQ (e->subVoice.getPitch(), 110.0f);
    EXPECT_EQ (e->subVoice.outputGain, 0.7f);
    // A pitch of 0 leaves the current one alone, so the switch can be set without knowing the
    // note.
    e->applySubOscillator (true, 0.0f); // only the switch
    EXPECT_EQ (e->subVoice.getPitch(), 110.0f);
    EXPECT_TRUE (e->isAnyVoiceActive());
    e->applySubOscillator (false, 0.0f);
    EXPECT_TRUE (e->subVoice.isReleasing());
    EXPECT_EQ (e->subOscillatorOn, 0);
    EXPECT_FALSE (e->isAnyVoiceActive()); // a sounding sub voice counts only while switched on
}

std::vector<float> renderOut (SynthEngine& e, int samples)
{
    // Keeps the samples, unlike render, and starts from zeros. It allocates, so it has no place
    // inside an allocation count.
    std::vector<float> out ((size_t) samples, 0.0f);
    for (int i = 0; i < samples; i += 256)
        e.renderVoices (out.data() + i, nullptr, std::min (256, samples - i));
    return out;
}

// A plain sine through no stage, so the steady state's steps are small and known.
std::unique_ptr<SynthEngine> makeSineSubEngine()
{
    auto e = makeEngine();
    e->setFilterEnabled (false);
    e->setDistortion (0, 0.0f, 0.0f, 1.0f, SynthEngine::distEnabledBit);
    e->subVoice.setWave (0, SynthOscillator::sine);
    return e;
}

TEST (ChordStart, SubOscillatorSoundsAtHalfTheFirstPitch)
{
    auto e = makeSineSubEngine();
    e->startChord (chord ({ A4, C4 }, kHold, false, true));
    e->applySubOscillator (true, A4);
    std::vector<float> sub ((size_t) 9600, 0.0f);
    // Renders the sub voice by itself, so the chord's voices stay out of the measurement. 440 Hz
    // in gives 220 Hz out; the first 50 ms are skipped to leave out the attack.
    e->subVoice.render (sub.data(), nullptr, (int) sub.size());
    EXPECT_NEAR (zeroCrossingFrequency (sub, 48000.0, 2400), 220.0, 0.5);
}

TEST (ChordStart, SubOscillatorSwitchedBackOnStartsFromSilence)
{
    auto e = makeSineSubEngine();
    e->applySubOscillator (true, 220.0f);
    const auto steady = renderOut (*e, 9700); // stops off a whole cycle
    // Largest step of the settled 110 Hz sine, measured after the attack. A click shows up as a
    // larger step than this.
    const float steadyJump = maxJump (steady, 4800);
    ASSERT_GT (maxAbs (steady, 4800), 0.3f);
    e->applySubOscillator (false, 0.0f);
    renderOut (*e, 48000);
    e->applySubOscillator (true, 330.0f);
    const auto back = renderOut (*e, 4800);
    // 330 Hz gives a 165 Hz sub, whose steps are up to 165 / 110 = 1.5 times those at 110 Hz, so
    // the factor leaves room for the higher pitch.
    EXPECT_LE (std::fabs (back[0]), steadyJump * 1.5f);
    EXPECT_LE (maxJump (back, 1, 960), steadyJump * 1.5f);
    EXPECT_GT (maxAbs (back, 2400), 0.3f);

    // A release that is rendered on after the switch is a live tail: switching back on
    // during it goes on from where it is, without a cut.
    e->applySubOscillator (false, 0.0f);
    std::vector<float> tail (480, 0.0f);
    e->subVoice.render (tail.data(), nullptr, (int) tail.size());
    ASSERT_GT (maxAbs (tail, 360), 0.3f);
    e->applySubOscillator (true, 220.0f);
    // The last four samples of the tail go in front of the new ones, so maxJump also covers the
    // step across the seam.
    std::vector<float> joined (tail.end() - 4, tail.end());
    joined.resize (joined.size() + 960, 0.0f);
    e->subVoice.render (joined.data() + 4, nullptr, 960);
    EXPECT_LE (maxJump (joined, 1, 100), steadyJump * 1.5f);
}

TEST (ChordStart, SubOscillatorSwitchedOffReleasesInsteadOfCutting)
{
    auto e = makeSineSubEngine();
    e->applySubOscillator (true, 220.0f);
    // 9650 samples are about 22.1 cycles of 110 Hz, so the waveform is well away from zero and an
    // abrupt stop would leave a clear step.
    const auto steady = renderOut (*e, 9650); // stops mid-cycle, away from a zero crossing
    const float steadyJump = maxJump (steady, 4800);
    const float last = steady.back();
    ASSERT_GT (std::fabs (last), 0.05f);
    e->applySubOscillator (false, 0.0f);
    const auto after = renderOut (*e, 48000);
    EXPECT_LE (std::fabs (after[0] - last), steadyJump * 1.5f) << "the sub voice was cut mid-waveform";
    EXPECT_GT (maxAbs (after, 480), 0.3f) << "it fades with its release";
    EXPECT_FALSE (e->subVoice.isActive());
    EXPECT_LT (maxAbs (std::vector<float> (after.end() - 480, after.end()), 480), 1.0e-6f);
}

TEST (ChordStart, OneShotSubOscillatorReleasesWithTheChord)
{
    auto e = makeSineSubEngine();
    e->startChord (chord ({ C4, E4, G4 }, kOneShot, false, true));
    // The sub oscillator is switched on after the chord starts, yet it must take on the chord's
    // one-shot hold and end with it.
    e->applySubOscillator (true, C4);
    renderOut (*e, (int) (0.79f * 48000.0f));
    EXPECT_TRUE (e->subVoice.isSounding());
    renderOut (*e, (int) (0.02f * 48000.0f));
    EXPECT_FALSE (e->subVoice.isSounding());
    // Back in Hold mode the sub voice holds until the next chord again.
    e->startChord (chord ({ C4, E4, G4 }, kHold, false, true));
    e->applySubOscillator (true, C4);
    // One second is longer than the one-shot hold, so a hold left over from the earlier chord
    // would have released the sub voice by now.
    renderOut (*e, 48000);
    EXPECT_TRUE (e->subVoice.isSounding());
}

TEST (ChordStart, LegatoKeepsTheSharedNoteSoundingThroughTheChange)
{
    // With legato the voice of the shared C4 goes on at its level; without it that voice is
    // released (its new C4 starts on another voice).
    for (bool legato : { true, false })
    {
        auto e = makeSineSubEngine();
        e->startChord (chord ({ C4, E4, G4 }, kHold, legato, true));
        renderOut (*e, 9600);
        SynthVoice& c = e->voices[0];
        ASSERT_EQ (c.getPitch(), C4);
        std::vector<float> before (9600, 0.0f), after (9600, 0.0f);
        // Renders this one voice directly, so the levels before and after belong to it alone,
        // whatever the other notes do.
        c.render (before.data(), nullptr, (int) before.size());
        e->startChord (chord ({ C4, F4, A4 }, kHold, legato, true));
        c.render (after.data(), nullptr, (int) after.size());
        const float level = maxAbs (before);
        ASSERT_GT (level, 0.05f);
        // The peak of each period of C4 (184 samples) over the 100 ms after the change.
        float lowest = 1e9f;
        // A period of C4 is 48000 / 261.63 = 183.5 samples, so each window holds a full one and
        // its peak shows the level there. Moving on by a quarter window catches short dips too.
        for (size_t from = 0; from + 184 <= 4800; from += 46)
            lowest = std::min (lowest, maxAbs (after, from, from + 184));
        if (legato)
        {
            // A kept voice may dip by at most 2 percent, while a released one must fall below 60
            // percent within the 100 ms.
            EXPECT_GT (lowest, 0.98f * level);
            EXPECT_NEAR (zeroCrossingFrequency (after, 48000.0), C4, 0.5);
        }
        else
            EXPECT_LT (lowest, 0.6f * level);
    }
}

TEST (ChordStart, AllocationIsFreeOfHeapUse)
{
    auto e = makeEngine();
    e->setPortamento (true);
    // Counting starts once the engine is built and set up, so only chord starts, sub oscillator
    // changes and rendering are measured.
    ScopedAllocationCount count;
    const float notes[4][4] = { { C4, E4, G4, B4 }, { F4, A4, C4, E4 }, { G4, B4, D5, F4 }, { A4, C4, E4, G4 } };
    const float vel[4] = { 0.5f, 0.6f, 0.7f, 0.8f };
    for (int i = 0; i < 200; ++i)
    {
        // The four chords, three modes and both flags make 48 combinations, which repeat every 48
        // rounds, so 200 rounds go through each at least four times.
        e->playChordNow (notes[i % 4], vel, 4, (uint8_t) (i % 3), (i & 4) != 0, (i & 8) != 0);
        e->applySubOscillator (true, notes[i % 4][0]);
        // A round lasts only about 5 ms against a 200 ms release, so new chords arrive while
        // earlier tails are still ringing.
        render (*e, 256);
    }
    EXPECT_EQ (count.allocations(), 0u);
}
