/*
 * Tests the chordify engine from its voicing arithmetic up to whole key presses. The first tests
 * call the stateless functions directly with notes worked out by hand. The fixture then holds one
 * settings block and one state; its tests map keys to chords, press and release them, and check
 * the returned event together with what the state remembers. Since the state carries held keys,
 * the sounding chord, the last voicing and the velocity step from call to call, the order of
 * presses and releases matters in these tests. The last ones feed random chords and arbitrary
 * settings from fixed seeds, and count allocations.
 */
#include "core/hc/HcChordify.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// Widens the 16-bit notes to int so that they compare with, and print like, the expected lists.
std::vector<int> notesOf (const HcVoicing& v) { return std::vector<int> (v.notes, v.notes + v.count); }

// The expectation reports a refused voicing but does not stop the test, so the comparison at the
// caller still runs.
std::vector<int> voicingFor (int root, std::vector<std::uint8_t> intervals, int octave, int index)
{
    HcVoicing v;
    EXPECT_TRUE (hc_voicing_for (root, intervals.data(), static_cast<std::uint8_t> (intervals.size()), octave, index, &v));
    return notesOf (v);
}

// An index counts inversions across octaves: with three tones, index 4 is inversion 1 one octave
// up, so it starts on E5 = 76. Negative ones round down: -1 is inversion 2 one octave lower, 55 60
// 64.
TEST (HcVoicingFor, CMajorAtOctaveFourAcrossIndices)
{
    struct Case
    {
        int index;
        std::vector<int> notes;
    };
    const Case cases[] = {
        { -3, { 48, 52, 55 } },
        { -2, { 52, 55, 60 } },
        { -1, { 55, 60, 64 } },
        { 0, { 60, 64, 67 } },
        { 1, { 64, 67, 72 } },
        { 2, { 67, 72, 76 } },
        { 3, { 72, 76, 79 } },
        { 4, { 76, 79, 84 } },
        { 5, { 79, 84, 88 } },
        { 6, { 84, 88, 91 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (voicingFor (0, { 0, 4, 7 }, 4, c.index), c.notes) << "index " << c.index;
}

// Octaves are held to 2 to 7, and clamping keeps the inversion. From octave 4, index 100 has
// inversion 100 mod 3 = 1 and stops at octave 7.
TEST (HcVoicingFor, IndexIsClampedAtTheOctaveLimits)
{
    // Index 3 asks for root position in octave 8 and gets it in octave 7, the same notes as index
    // 0.
    EXPECT_EQ (voicingFor (0, { 0, 4, 7 }, 7, 3), (std::vector<int> { 96, 100, 103 }));
    EXPECT_EQ (voicingFor (0, { 0, 4, 7 }, 4, 100), (std::vector<int> { 100, 103, 108 })); // inversion 1, octave 7
    EXPECT_EQ (voicingFor (0, { 0, 4, 7 }, 2, -3), (std::vector<int> { 36, 40, 43 }));
    EXPECT_EQ (voicingFor (0, { 0, 4, 7 }, 2, -100), (std::vector<int> { 43, 48, 52 })); // inversion 2, octave 2
    // The same clamp expressed as an index: three octaves up from 4 is the limit, so 100 becomes 1
    // + 3 x 3 = 10. A chord without tones yields 0 instead of a division by zero.
    EXPECT_EQ (hc_voicing_index (3, 3, 7), 0);
    EXPECT_EQ (hc_voicing_index (-1, 3, 4), -1);
    EXPECT_EQ (hc_voicing_index (100, 3, 4), 1 + 3 * 3);
    EXPECT_EQ (hc_voicing_index (5, 0, 4), 0);
    EXPECT_EQ (hc_voicing_octave (4, -1, 3), 3);
    EXPECT_EQ (hc_voicing_octave (7, 6, 3), 7);
}

// Tones are taken in the order given and each is lifted by octaves until it lies above the one
// before. In { 0, 7, 4 } the E would be 64, below the G at 67, so it becomes 76.
TEST (HcBuildVoicing, NotesAreStrictlyAscendingInChordOrder)
{
    EXPECT_EQ (voicingFor (0, { 0, 4, 7, 10, 14 }, 4, 0), (std::vector<int> { 60, 64, 67, 70, 74 }));
    EXPECT_EQ (voicingFor (0, { 0, 7, 4 }, 4, 0), (std::vector<int> { 60, 67, 76 }));
    EXPECT_EQ (voicingFor (9, { 0, 3, 7 }, 3, 0), (std::vector<int> { 57, 60, 64 }));
    // B major from octave 4 is 71 75 78; the first inversion moves the B up to 83.
    EXPECT_EQ (voicingFor (11, { 0, 4, 7 }, 4, 1), (std::vector<int> { 75, 78, 83 }));

    HcVoicing v;
    // A count left over from earlier use shows that a refused build empties the voicing rather
    // than leaving old notes in it.
    v.count = 5;
    const std::uint8_t intervals[17] = {};
    // Seventeen tones are one more than a voicing can hold.
    EXPECT_FALSE (hc_build_voicing (0, intervals, 17, 0, 4, &v));
    EXPECT_EQ (v.count, 0);
    EXPECT_FALSE (hc_build_voicing (0, intervals, 0, 0, 4, &v));
    EXPECT_FALSE (hc_build_voicing (0, nullptr, 3, 0, 4, &v));
    EXPECT_FALSE (hc_build_voicing (0, intervals, 3, 0, 4, nullptr));
    EXPECT_FALSE (hc_voicing_for (0, intervals, 0, 4, 0, &v));
}

// Octave -1 asks for the nearest matching note below the chord, other values here name a fixed
// octave. The chord must already have notes and room for one more.
TEST (HcAddBassNote, BelowTheChordOrInAFixedOctave)
{
    HcVoicing v {};
    hc_build_voicing (0, std::vector<std::uint8_t> { 0, 4, 7 }.data(), 3, 0, 4, &v);
    HcVoicing below = v;
    ASSERT_TRUE (hc_add_bass_note (0, -1, &below));
    EXPECT_EQ (notesOf (below), (std::vector<int> { 48, 60, 64, 67 }));

    HcVoicing inverted {};
    hc_build_voicing (0, std::vector<std::uint8_t> { 0, 4, 7 }.data(), 3, 1, 4, &inverted); // 64 67 72
    ASSERT_TRUE (hc_add_bass_note (0, -1, &inverted));
    EXPECT_EQ (inverted.notes[0], 60); // the highest C strictly below E4

    HcVoicing low {};
    hc_build_voicing (0, std::vector<std::uint8_t> { 0, 4, 7 }.data(), 3, 0, 3, &low); // 48 52 55
    // Pitch 12 is reduced to pitch class 0, and C in octave 5 is 72.
    ASSERT_TRUE (hc_add_bass_note (12, 5, &low));
    EXPECT_EQ (notesOf (low), (std::vector<int> { 72, 48, 52, 55 })); // first, not re-sorted

    HcVoicing lowest {};
    lowest.count = 1;
    // The nearest G below note 5 is 7 - 12 = -5, which is no note, so the voicing must stay as it
    // was.
    lowest.notes[0] = 5;
    EXPECT_FALSE (hc_add_bass_note (7, -1, &lowest)); // would be negative
    EXPECT_EQ (lowest.count, 1);

    HcVoicing full {};
    full.count = 16;
    EXPECT_FALSE (hc_add_bass_note (0, 2, &full));
    // A fixed octave needs no lowest note to measure from, yet an empty voicing is still refused.
    HcVoicing empty {};
    EXPECT_FALSE (hc_add_bass_note (0, 2, &empty));
    EXPECT_FALSE (hc_add_bass_note (0, 2, nullptr));
}

// The cost adds up how far each voice moves, with the lowest voice counting four times, twice the
// shift of the mean, and a penalty for starting below the root in the given octave.
TEST (HcVoicingCost, MovementMeanAndRootFloor)
{
    const HcVoicing previous { 3, { 60, 64, 67 } };
    const HcVoicing same { 3, { 60, 64, 67 } };
    const HcVoicing lower { 3, { 55, 60, 64 } };
    EXPECT_EQ (hc_voicing_cost (&same, &previous, 0, 4), 0);
    // 4 x 5 + 4 + 3 + 2 x |59 - 63| = 35, plus 8 x (60 - 55) below the root's note.
    EXPECT_EQ (hc_voicing_cost (&lower, &previous, 0, 4), 75);
    // In octave 3 the root is 48 and the lowest note, 55, lies above it, so only the 35 for
    // movement remains.
    EXPECT_EQ (hc_voicing_cost (&lower, &previous, 0, 3), 35);
    // With nothing to compare, on either side, the cost is 0.
    const HcVoicing empty {};
    EXPECT_EQ (hc_voicing_cost (&empty, &previous, 0, 4), 0);
    EXPECT_EQ (hc_voicing_cost (&same, nullptr, 0, 4), 0);
}

// The result is an index relative to the chord's own octave, so it is turned back into notes by
// hc_voicing_for before comparing.
TEST (HcAutoVoicing, MovesLeastWithinTheOctavePreference)
{
    const HcVoicing cMajor { 3, { 60, 64, 67 } };
    const std::uint8_t minor[] = { 0, 3, 7 };
    // Without the octave weight A minor keeps C and E and moves G to A.
    const int free = hc_auto_voicing (9, minor, 3, 4, 4, 0.0f, &cMajor, 0);
    // C E A is inversion 1 of A minor in octave 3, which is index -2 counted from octave 4.
    HcVoicing v;
    ASSERT_TRUE (hc_voicing_for (9, minor, 3, 4, free, &v));
    EXPECT_EQ (notesOf (v), (std::vector<int> { 60, 64, 69 }));
    // With the default weight the octave below costs 100 and root position at octave 4 wins.
    const int weighted = hc_auto_voicing (9, minor, 3, 4, 4, 0.5f, &cMajor, 0);
    ASSERT_TRUE (hc_voicing_for (9, minor, 3, 4, weighted, &v));
    EXPECT_EQ (notesOf (v), (std::vector<int> { 69, 72, 76 }));

    // Without a usable previous chord, with a single tone or without intervals there is nothing to
    // lead from, and the search answers index 0.
    EXPECT_EQ (hc_auto_voicing (9, minor, 3, 4, 4, 0.5f, nullptr, 0), 0);
    const HcVoicing empty {};
    EXPECT_EQ (hc_auto_voicing (9, minor, 3, 4, 4, 0.5f, &empty, 0), 0);
    EXPECT_EQ (hc_auto_voicing (9, minor, 1, 4, 4, 0.5f, &cMajor, 0), 0);
    EXPECT_EQ (hc_auto_voicing (9, nullptr, 3, 4, 4, 0.5f, &cMajor, 0), 0);

    // A far-away previous chord pulls the search by whole octaves.
    const HcVoicing high { 3, { 96, 100, 103 } };
    // The chord's own octave is 2 and the previous chord lies in octave 7, so root position there
    // is five octaves up, index 5 x 3 = 15.
    const int shifted = hc_auto_voicing (0, std::vector<std::uint8_t> { 0, 4, 7 }.data(), 3, 2, 7, 0.0f, &high, 0);
    ASSERT_TRUE (hc_voicing_for (0, std::vector<std::uint8_t> { 0, 4, 7 }.data(), 3, 2, shifted, &v));
    EXPECT_EQ (notesOf (v), (std::vector<int> { 96, 100, 103 }));

    // A non-finite weight does not poison the choice.
    const int nanWeight = hc_auto_voicing (9, minor, 3, 4, 4, std::numeric_limits<float>::quiet_NaN(), &cMajor, 0);
    // NaN must give the same choice as weight 0 did above.
    EXPECT_EQ (nanWeight, free);
}

TEST (HcChordifyHelpers, SmallFunctions)
{
    EXPECT_EQ (hc_clamp_velocity (0), 1);
    EXPECT_EQ (hc_clamp_velocity (-5), 1);
    EXPECT_EQ (hc_clamp_velocity (1), 1);
    EXPECT_EQ (hc_clamp_velocity (127), 127);
    EXPECT_EQ (hc_clamp_velocity (128), 127);
    EXPECT_EQ (hc_clamp_velocity (300), 127);
    // Division and remainder round towards minus infinity, unlike the C++ operators, so negative
    // indices work: -4 / 3 gives -2 here and -1 in C++. A zero divisor gives 0.
    EXPECT_EQ (hc_mod_positive (-1, 12), 11);
    EXPECT_EQ (hc_mod_positive (25, 12), 1);
    EXPECT_EQ (hc_mod_positive (5, 0), 0);
    EXPECT_EQ (hc_div_floor (-1, 3), -1);
    EXPECT_EQ (hc_div_floor (-3, 3), -1);
    EXPECT_EQ (hc_div_floor (-4, 3), -2);
    EXPECT_EQ (hc_div_floor (5, 3), 1);
    EXPECT_EQ (hc_div_floor (5, 0), 0);
    EXPECT_EQ (hc_div_floor_by (-7, 12), -1);
    EXPECT_EQ (hc_clamp (9, 2, 7), 7);
    EXPECT_EQ (hc_clamp (-9, 2, 7), 2);

    // The comparison ignores octave, order and doubling: `b` is C G E C and matches `a`, while `c`
    // has E flat in place of E.
    const HcVoicing a { 3, { 60, 64, 67 } };
    const HcVoicing b { 4, { 48, 55, 64, 72 } };
    const HcVoicing c { 3, { 60, 63, 67 } };
    EXPECT_TRUE (hc_same_pitch_classes (&a, &b));
    EXPECT_FALSE (hc_same_pitch_classes (&a, &c));
    EXPECT_FALSE (hc_same_pitch_classes (&a, nullptr));
    // 191 / 3 is 63.67 and the fraction is dropped.
    EXPECT_EQ (hc_voicing_mean (&a), 63);
    const HcVoicing empty {};
    EXPECT_EQ (hc_voicing_mean (&empty), 0);

    // The repeated 60 must survive sorting.
    std::int16_t notes[] = { 67, 60, 64, 60 };
    hc_sort_notes (notes, 4);
    EXPECT_EQ (std::vector<int> (notes, notes + 4), (std::vector<int> { 60, 60, 64, 67 }));
}

// A small driver: settings with a few mapped keys, a state, and the events as readable records.
struct Chordify : ::testing::Test
{
    HcChordifySettings settings;
    HcChordifyState state;

    // The fixed seed makes strum order and jitter the same on each run.
    void SetUp() override
    {
        hc_chordify_settings_init (&settings);
        hc_chordify_state_init (&state, 1);
    }

    // Overwrites the whole mapping, so nothing from an earlier one on the same key remains.
    // `inversion` is a voicing index and may be negative or exceed the number of tones.
    void map (int key, std::uint8_t tag, int root, std::vector<std::uint8_t> intervals, int octave = 4,
              int inversion = 0, bool locked = false)
    {
        HcChordifyKey& k = settings.keys[key];
        std::memset (&k, 0, sizeof k);
        k.enabled = 1;
        k.tag = tag;
        k.root = static_cast<std::uint8_t> (root);
        k.toneCount = static_cast<std::uint8_t> (intervals.size());
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes. The cap of 16 keeps the copy inside the interval array, while toneCount keeps the
        // full size.
        if (! intervals.empty())
            std::memcpy (k.intervals, intervals.data(), intervals.size() < 16 ? intervals.size() : 16);
        k.octave = static_cast<std::int8_t> (octave);
        k.inversion = static_cast<std::int16_t> (inversion);
        k.locked = locked ? 1 : 0;
    }

    // The event is handed over uninitialised, so the tests rely on the call filling it even when
    // nothing happens.
    HcChordifyEvent down (int key)
    {
        HcChordifyEvent e;
        hc_chordify_key_down (&state, &settings, key, &e);
        return e;
    }

    HcChordifyEvent up (int key)
    {
        HcChordifyEvent e;
        hc_chordify_key_up (&state, &settings, key, &e);
        return e;
    }

    // Keeps the order of the event, which is the order of playing and not of pitch.
    static std::vector<std::pair<int, int>> notesAndVelocities (const HcChordifyEvent& e)
    {
        std::vector<std::pair<int, int>> result;
        for (int i = 0; i < e.noteCount; ++i)
            result.emplace_back (e.notes[i].note, e.notes[i].velocity);
        return result;
    }

    static std::vector<int> offsets (const HcChordifyEvent& e)
    {
        std::vector<int> result;
        for (int i = 0; i < e.noteCount; ++i)
            result.push_back (e.notes[i].offset);
        return result;
    }
};

using NV = std::vector<std::pair<int, int>>;

TEST_F (Chordify, DefaultsOfSettingsAndState)
{
    EXPECT_EQ (settings.autoVoiceLeading, 1);
    EXPECT_EQ (settings.preferredOctave, 4);
    EXPECT_FLOAT_EQ (settings.octaveWeight, 0.5f);
    // -1 places an added bass below the chord.
    EXPECT_EQ (settings.bassOctave, -1);
    EXPECT_EQ (settings.velocity, 100);
    // -1 gives the bass no velocity of its own, so it is treated like the other notes.
    EXPECT_EQ (settings.bassVelocity, -1);
    EXPECT_EQ (settings.strum.bassMode, HC_BASS_FIRST);
    for (const auto& k : settings.keys)
        EXPECT_EQ (k.enabled, 0);
    EXPECT_EQ (state.lastRoot, HC_NO_PITCH_CLASS);
    EXPECT_EQ (state.lastOctave, -1);
    // The state holds its generator as a function pointer next to the generator's value.
    EXPECT_EQ (state.rng.next, hc_rng_xorshift32);
    // Null pointers must be accepted without a crash.
    hc_chordify_settings_init (nullptr);
    hc_chordify_state_init (nullptr, 0);
}

TEST_F (Chordify, FirstChordUsesIndexZeroInItsOwnOctave)
{
    map (60, 7, 0, { 0, 4, 7 }, 4, 2); // its own inversion is ignored under voice leading
    const auto e = down (60);
    EXPECT_EQ (e.type, HC_CHORDIFY_CHORD_ON);
    EXPECT_EQ (e.key, 60);
    EXPECT_EQ (e.tag, 7);
    EXPECT_EQ (e.voicingIndex, 0);
    EXPECT_EQ (e.octave, 4);
    EXPECT_EQ (notesOf (e.voicing), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (notesAndVelocities (e), (NV { { 60, 100 }, { 64, 100 }, { 67, 100 } }));
    EXPECT_EQ (offsets (e), (std::vector<int> { 0, 0, 0 }));
    EXPECT_EQ (state.sounding, 1);
    EXPECT_EQ (state.lastRoot, 0);
    EXPECT_EQ (state.lastOctave, 4);

    map (61, 8, 0, { 0, 4, 7 }, 9, 0); // octave clamped to 7
    // Both resets are needed: the same C major still sounding would make this press end it, and a
    // remembered voicing would steer the new one.
    hc_chordify_clear_sounding (&state);
    hc_chordify_set_last_voicing (&state, nullptr, 0, -1);
    const auto high = down (61);
    EXPECT_EQ (high.octave, 7);
    EXPECT_EQ (notesOf (high.voicing), (std::vector<int> { 96, 100, 103 }));
}

// A locked key bypasses voice leading. Index 4 is inversion 1 in octave 5, hence 76 79 84.
TEST_F (Chordify, LockedKeyKeepsItsOwnVoicing)
{
    map (60, 1, 0, { 0, 4, 7 }, 4, 4, true);
    const auto e = down (60);
    EXPECT_EQ (e.voicingIndex, 4);
    EXPECT_EQ (notesOf (e.voicing), (std::vector<int> { 76, 79, 84 }));
    // With voice leading off, an unlocked key uses its own index as well.
    settings.autoVoiceLeading = 0;
    map (62, 2, 0, { 0, 4, 7 }, 4, -1);
    // Both keys play C major, so the first must be released or the second press would end the
    // chord instead of starting one.
    up (60);
    const auto f = down (62);
    EXPECT_EQ (notesOf (f.voicing), (std::vector<int> { 55, 60, 64 }));
    EXPECT_EQ (f.voicingIndex, -1);
}

TEST_F (Chordify, VoiceLeadingFollowsThePreviousChord)
{
    // Takes the octave preference out, so that only the movement from C major decides and A minor
    // settles around the same notes.
    settings.octaveWeight = 0.0f;
    map (60, 1, 0, { 0, 4, 7 });
    map (69, 2, 9, { 0, 3, 7 });
    down (60);
    up (60);
    const auto e = down (69);
    EXPECT_EQ (e.type, HC_CHORDIFY_CHORD_ON);
    EXPECT_EQ (notesOf (e.voicing), (std::vector<int> { 60, 64, 69 }));
    EXPECT_EQ (state.lastRoot, 9);

    // A chord played elsewhere becomes the starting point.
    const HcVoicing outside { 3, { 67, 71, 74 } }; // G major
    // The release that follows must not replace this voicing. From 67 71 74 the nearest C major
    // moves by 0, 1 and 2 semitones.
    hc_chordify_set_last_voicing (&state, &outside, 7, 4);
    up (69);
    const auto g = down (60);
    EXPECT_EQ (notesOf (g.voicing), (std::vector<int> { 67, 72, 76 })); // C major nearest to G B D
}

// Chords are matched by their pitch classes, so the octave of the second mapping does not matter.
// The press toggles the chord off while both keys stay held.
TEST_F (Chordify, SecondKeyOnTheSameChordEndsIt)
{
    map (60, 1, 0, { 0, 4, 7 });
    map (72, 2, 0, { 0, 4, 7 }, 5);
    EXPECT_EQ (down (60).type, HC_CHORDIFY_CHORD_ON);
    const auto second = down (72);
    EXPECT_EQ (second.type, HC_CHORDIFY_CHORD_OFF);
    EXPECT_EQ (second.tag, 2);
    EXPECT_EQ (state.sounding, 0);
    EXPECT_EQ (up (60).type, HC_CHORDIFY_NOTHING);
    EXPECT_EQ (up (72).type, HC_CHORDIFY_NOTHING); // already silent
}

// A new chord replaces the sounding one while the first key is still down, so releasing that first
// key must not cut it off.
TEST_F (Chordify, OnlyTheLastReleasedKeyEndsTheChord)
{
    map (60, 1, 0, { 0, 4, 7 });
    map (67, 2, 7, { 0, 4, 7 });
    EXPECT_EQ (down (60).type, HC_CHORDIFY_CHORD_ON);
    EXPECT_EQ (down (67).type, HC_CHORDIFY_CHORD_ON);
    EXPECT_EQ (state.keysDown, 2);
    EXPECT_EQ (up (60).type, HC_CHORDIFY_NOTHING);
    const auto off = up (67);
    EXPECT_EQ (off.type, HC_CHORDIFY_CHORD_OFF);
    EXPECT_EQ (off.key, 67);
    // An event caused by a release names the key but no mapping.
    EXPECT_EQ (off.tag, HC_NO_TAG);
    EXPECT_EQ (state.keysDown, 0);
}

TEST_F (Chordify, IgnoredKeysChangeNothing)
{
    map (60, 1, 0, { 0, 4, 7 });
    down (60);
    // The whole state is copied so that the byte comparison below also catches changes to held
    // keys, the velocity step and the generator.
    const HcChordifyState before = state;
    // Key 61 is in range but not mapped; the others lie outside 0 to 127.
    for (int key : { 61, 128, -1, 300 })
    {
        const auto e = down (key);
        EXPECT_EQ (e.type, HC_CHORDIFY_NOTHING);
        EXPECT_EQ (e.tag, HC_NO_TAG);
    }
    // A second press without a release in between is a repeat and must not toggle the chord.
    const auto repeat = down (60);
    EXPECT_EQ (repeat.type, HC_CHORDIFY_NOTHING);
    EXPECT_EQ (repeat.tag, HC_NO_TAG);
    EXPECT_EQ (up (61).type, HC_CHORDIFY_NOTHING);
    EXPECT_EQ (std::memcmp (&before, &state, sizeof state), 0);

    // Neither a missing state nor a missing event may be written through.
    hc_chordify_key_down (nullptr, &settings, 60, nullptr);
    HcChordifyEvent e;
    hc_chordify_key_down (&state, nullptr, 60, &e);
    EXPECT_EQ (e.type, HC_CHORDIFY_NOTHING);
}

// A press on an enabled key that yields no voicing acts as a stop: it ends the sounding chord,
// reports its own tag and plays nothing.
TEST_F (Chordify, MappingWithoutAVoicingEndsTheSoundingChord)
{
    map (60, 1, 0, { 0, 4, 7 });
    map (61, 2, 0, {});
    // Seventeen tones are set directly, because this mapping is a copy of key 60 with only the
    // count changed.
    HcChordifyKey& wide = settings.keys[62];
    wide = settings.keys[60];
    wide.toneCount = 17;
    down (60);
    const auto empty = down (61);
    EXPECT_EQ (empty.type, HC_CHORDIFY_CHORD_OFF);
    EXPECT_EQ (empty.tag, 2);
    EXPECT_EQ (empty.noteCount, 0);
    down (60 + 0); // still held: nothing
    up (60);
    up (61);
    // A chord must sound again, or the oversized mapping would have nothing to end.
    down (60);
    // Once this press has ended the chord, none is left for the next one to end.
    EXPECT_EQ (down (62).type, HC_CHORDIFY_CHORD_OFF);
    EXPECT_EQ (down (61).type, HC_CHORDIFY_NOTHING) << "held";
}

TEST_F (Chordify, VelocityPatternRunsAcrossChords)
{
    settings.velocityPattern[0] = 30;
    settings.velocityPattern[1] = 60;
    settings.velocityPattern[2] = 90;
    settings.velocityPatternLength = 3;
    // With voice leading off, each chord keeps the notes of its own mapping.
    settings.autoVoiceLeading = 0;
    map (60, 1, 0, { 0, 4, 7 });
    map (62, 2, 2, { 0, 3, 7 });
    map (64, 3, 7, { 0, 4, 7, 10 });

    auto velocities = [] (const HcChordifyEvent& e) {
        std::vector<int> v;
        for (int i = 0; i < e.noteCount; ++i)
            v.push_back (e.notes[i].velocity);
        return v;
    };
    EXPECT_EQ (velocities (down (60)), (std::vector<int> { 30, 60, 90 }));
    up (60);
    EXPECT_EQ (velocities (down (62)), (std::vector<int> { 30, 60, 90 }));
    up (62);
    // Four notes use the pattern of three one and a third times. Ten notes have been played by
    // now, so the next chord begins at entry 10 mod 3 = 1, which is 60.
    EXPECT_EQ (velocities (down (64)), (std::vector<int> { 30, 60, 90, 30 }));
    up (64);
    EXPECT_EQ (velocities (down (60)), (std::vector<int> { 60, 90, 30 }));
    up (60);

    settings.velocityPattern[0] = 0;   // becomes 1
    settings.velocityPattern[1] = 200; // becomes 127
    // Puts the pattern back to its first entry so that the changed values line up with the first
    // notes.
    state.velocityStep = 0;
    EXPECT_EQ (velocities (down (62)), (std::vector<int> { 1, 127, 90 }));
}

TEST_F (Chordify, AddedBassBelowWithItsOwnVelocity)
{
    settings.addBass = 1;
    settings.bassVelocity = 50;
    map (60, 1, 0, { 0, 4, 7 });
    const auto e = down (60);
    EXPECT_EQ (notesAndVelocities (e), (NV { { 48, 50 }, { 60, 100 }, { 64, 100 }, { 67, 100 } }));
    // Voice leading works on the chord alone; the bass is only part of what sounds, hence three
    // notes here and four in soundingVoicing.
    EXPECT_EQ (notesOf (e.voicing), (std::vector<int> { 60, 64, 67 })); // without the bass
    EXPECT_EQ (notesOf (state.lastVoicing), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (state.soundingVoicing.count, 4);
    up (60);

    // Without its own velocity the bass takes the next pattern entry like the others.
    settings.bassVelocity = -1;
    settings.velocityPattern[0] = 10;
    settings.velocityPattern[1] = 20;
    settings.velocityPatternLength = 2;
    // The bass is the first note to draw, so four notes get 10, 20, 10, 20.
    const auto f = down (60);
    ASSERT_EQ (f.noteCount, 4);
    EXPECT_EQ (notesAndVelocities (f)[0], (std::pair<int, int> { 48, 10 }));
    EXPECT_EQ (notesAndVelocities (f)[3], (std::pair<int, int> { 67, 20 }));
}

TEST_F (Chordify, BassInAFixedOctaveComesFirstEvenAboveTheChord)
{
    settings.addBass = 1;
    settings.bassOctave = 5;
    // Locked, so that the chord stays at 48 52 55 and the bass at 72 lies above it.
    map (48, 1, 0, { 0, 4, 7 }, 3, 0, true);
    const auto e = down (48);
    EXPECT_EQ (notesAndVelocities (e), (NV { { 72, 100 }, { 48, 100 }, { 52, 100 }, { 55, 100 } }));
}

TEST_F (Chordify, StrumSpreadsTheEventNotesWithTheBassFirst)
{
    settings.addBass = 1;
    settings.strumEnabled = 1;
    settings.strum.spread = 90;
    map (60, 1, 0, { 0, 4, 7 });
    const auto e = down (60);
    EXPECT_EQ (notesAndVelocities (e), (NV { { 48, 100 }, { 60, 100 }, { 64, 100 }, { 67, 100 } }));
    // Four notes make three gaps, so a spread of 90 puts them 30 apart.
    EXPECT_EQ (offsets (e), (std::vector<int> { 0, 30, 60, 90 }));
    up (60);

    settings.strum.order = HC_STRUM_DOWN;
    settings.strum.bassMode = HC_BASS_ON_BEAT;
    const auto f = down (60);
    EXPECT_EQ (notesAndVelocities (f), (NV { { 48, 100 }, { 67, 100 }, { 64, 100 }, { 60, 100 } }));
    // On the beat, the bass stays at 0 and the other three share the spread: 90 / 2 = 45 between
    // them. The downward order turns round these three only.
    EXPECT_EQ (offsets (f), (std::vector<int> { 0, 0, 45, 90 }));
    up (60);

    settings.strum.spread = 0; // strum off: every note at once
    EXPECT_EQ (offsets (down (60)), (std::vector<int> { 0, 0, 0, 0 }));
}

// One call ends the chord and forgets the held keys, so later presses are not taken for repeats. A
// second call finds nothing to end.
TEST_F (Chordify, AllOffReleasesEveryKey)
{
    map (60, 1, 0, { 0, 4, 7 });
    map (62, 2, 2, { 0, 3, 7 });
    down (60);
    down (62);
    HcChordifyEvent e;
    hc_chordify_all_off (&state, &e);
    EXPECT_EQ (e.type, HC_CHORDIFY_CHORD_OFF);
    EXPECT_EQ (e.key, 0);
    EXPECT_EQ (state.keysDown, 0);
    EXPECT_EQ (state.keyDown[60], 0);
    hc_chordify_all_off (&state, &e);
    EXPECT_EQ (e.type, HC_CHORDIFY_NOTHING);
    EXPECT_EQ (down (60).type, HC_CHORDIFY_CHORD_ON); // can be pressed again
}

// Key 60 remains held throughout. Without the clear, key 72 would end the chord, as the test of
// the second key on the same chord shows.
TEST_F (Chordify, ClearSoundingMakesTheSameChordSoundAgain)
{
    map (60, 1, 0, { 0, 4, 7 });
    map (72, 2, 0, { 0, 4, 7 }, 5);
    down (60);
    hc_chordify_clear_sounding (&state);
    EXPECT_EQ (down (72).type, HC_CHORDIFY_CHORD_ON);
}

TEST_F (Chordify, SetLastVoicingForgetsAndKeepsTheOctave)
{
    const HcVoicing v { 3, { 62, 66, 69 } };
    hc_chordify_set_last_voicing (&state, &v, 2, 4);
    EXPECT_EQ (state.lastRoot, 2);
    EXPECT_EQ (state.lastOctave, 4);
    EXPECT_EQ (notesOf (state.lastVoicing), (std::vector<int> { 62, 66, 69 }));
    // A null voicing drops the remembered chord and its root, while octave -1 leaves the stored
    // octave alone.
    hc_chordify_set_last_voicing (&state, nullptr, 2, -1);
    EXPECT_EQ (state.lastRoot, HC_NO_PITCH_CLASS);
    EXPECT_EQ (state.lastVoicing.count, 0);
    EXPECT_EQ (state.lastOctave, 4);
    hc_chordify_set_last_voicing (nullptr, &v, 2, 4);
}

TEST_F (Chordify, NotesAboveMidiRangeAreNotEmitted)
{
    // B13 at octave 7 reaches past note 127.
    settings.autoVoiceLeading = 0;
    // The root is 96 + 11 = 107 and the last tone 107 + 21 = 128, so one of the seven notes falls
    // outside the range.
    map (60, 1, 11, { 0, 4, 7, 10, 14, 17, 21 }, 7, 0);
    const auto e = down (60);
    ASSERT_EQ (e.type, HC_CHORDIFY_CHORD_ON);
    int above = 0;
    for (int i = 0; i < e.voicing.count; ++i)
        above += e.voicing.notes[i] > 127;
    // Guards the test itself: without a note past 127 the checks below would prove nothing.
    ASSERT_GT (above, 0) << "fixture must reach past 127";
    EXPECT_EQ (e.noteCount, e.voicing.count - above);
    for (int i = 0; i < e.noteCount; ++i)
        EXPECT_LE (e.notes[i].note, 127);
    EXPECT_EQ (state.soundingVoicing.count, e.voicing.count); // the voicing itself is kept
}

TEST_F (Chordify, CopiedStateDrawsFromItsOwnGenerator)
{
    settings.strumEnabled = 1;
    settings.strum.spread = 100;
    settings.strum.jitter = 30;
    settings.strum.order = HC_STRUM_RANDOM;
    map (60, 1, 0, { 0, 4, 7, 11 });
    // The generator lies inside the state, so a plain copy must be independent. Random order and
    // jitter force the copy to draw.
    HcChordifyState copy = state;
    const std::uint32_t originalState = state.rng.state;
    HcChordifyEvent e;
    hc_chordify_key_down (&copy, &settings, 60, &e);
    EXPECT_EQ (state.rng.state, originalState);
    EXPECT_NE (copy.rng.state, originalState);
}

// 1,000 random chords with voice leading: every voicing stays within the octave range and
// every emitted note is a valid MIDI note, whatever the chord or the bass settings.
TEST_F (Chordify, RandomChordsKeepOctavesAndNotesInRange)
{
    HcRng rng;
    // A fixed seed lets a failing round be reproduced; the round number is printed with the
    // failure.
    hc_rng_init (&rng, 31337);
    settings.strumEnabled = 1;
    settings.strum.spread = 40;
    settings.strum.jitter = 10;
    for (int round = 0; round < 1000; ++round)
    {
        const int key = hc_rng_below (&rng, 128);
        std::vector<std::uint8_t> intervals { 0 };
        const int tones = 1 + hc_rng_below (&rng, 16);
        // Each tone lies 1 to 5 semitones above the last, so sixteen tones can span up to 75
        // semitones.
        for (int t = 1; t < tones; ++t)
            intervals.push_back (static_cast<std::uint8_t> (intervals.back() + 1 + hc_rng_below (&rng, 5)));
        // Octaves run from -1 to 8 and indices from -20 to 19, past the limits on both sides.
        // About one key in four is locked.
        map (key, static_cast<std::uint8_t> (round), hc_rng_below (&rng, 12), intervals, hc_rng_below (&rng, 10) - 1,
             static_cast<int> (hc_rng_below (&rng, 40)) - 20, hc_rng_below (&rng, 4) == 0);
        settings.addBass = hc_rng_below (&rng, 2);
        settings.bassOctave = static_cast<std::int8_t> (static_cast<int> (hc_rng_below (&rng, 10)) - 2);
        settings.preferredOctave = static_cast<std::int8_t> (hc_rng_below (&rng, 10));

        // Releases what the previous round left, so that the new press is neither a repeat nor the
        // end of a matching chord. Passing no event must work too.
        hc_chordify_all_off (&state, nullptr);
        HcChordifyEvent e;
        hc_chordify_all_off (&state, &e);
        hc_chordify_key_down (&state, &settings, key, &e);
        ASSERT_NE (e.type, HC_CHORDIFY_NOTHING) << round;
        if (e.type != HC_CHORDIFY_CHORD_ON)
            continue;
        EXPECT_GE (e.octave, 2);
        EXPECT_LE (e.octave, 7);
        EXPECT_GE (state.lastOctave, 2);
        EXPECT_LE (state.lastOctave, 7);
        ASSERT_EQ (e.voicing.count, intervals.size());
        // Ascending; intervals an octave apart may meet once inverted.
        for (int i = 1; i < e.voicing.count; ++i)
            EXPECT_LE (e.voicing.notes[i - 1], e.voicing.notes[i]);
        // Nothing below the root of octave 2.
        EXPECT_GE (e.voicing.notes[0], 36);
        for (int i = 0; i < e.noteCount; ++i)
        {
            EXPECT_GE (e.notes[i].note, 0);
            EXPECT_LE (e.notes[i].note, 127);
            EXPECT_GE (e.notes[i].velocity, 1);
            EXPECT_LE (e.notes[i].velocity, 127);
            EXPECT_GE (e.notes[i].offset, 0);
            // Jitter of up to 10 must not move a note before the beat or past the spread of 40,
            // nor change the order of the offsets.
            EXPECT_LE (e.notes[i].offset, 40);
            if (i > 0)
            {
                EXPECT_LE (e.notes[i - 1].offset, e.notes[i].offset);
            }
        }
    }
}

// Settings come from snapshots the interface publishes: whatever they hold (roots past 11,
// wild octaves and inversions, more tones than fit, a non-finite octave weight), a call
// never reads or writes out of bounds and never emits an invalid note or velocity.
TEST_F (Chordify, ArbitrarySettingsNeverEmitInvalidNotes)
{
    // The state is never reset between rounds, so damage done by one call can show up in a later
    // one.
    HcRng rng;
    hc_rng_init (&rng, 777);
    const auto draw = [&] { return hc_rng_next (&rng); };
    const float weights[] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0f };
    for (int round = 0; round < 20000; ++round)
    {
        // 128 and 129 are no keys; they go to the calls all the same, but not into the settings
        // array.
        const int key = static_cast<int> (draw() % 130);
        if (key < 128)
        {
            auto& k = settings.keys[key];
            k.enabled = draw() % 4 != 0;
            k.root = static_cast<std::uint8_t> (draw());
            // 0 to 17 covers a chord without tones and one with more than the 16 that fit.
            k.toneCount = static_cast<std::uint8_t> (draw() % 18);
            for (auto& interval : k.intervals)
                interval = static_cast<std::uint8_t> (draw());
            k.locked = draw() % 2;
            // The casts keep the low bits only, so these fields take any value their type can
            // hold, negative ones included.
            k.octave = static_cast<std::int8_t> (draw());
            k.inversion = static_cast<std::int16_t> (draw());
        }
        settings.autoVoiceLeading = draw() % 2;
        settings.preferredOctave = static_cast<std::int8_t> (draw());
        settings.octaveWeight = weights[draw() % 6];
        settings.addBass = draw() % 2;
        settings.bassOctave = static_cast<std::int8_t> (draw());
        settings.velocity = static_cast<std::uint8_t> (draw());
        settings.bassVelocity = static_cast<std::int16_t> (draw());
        for (auto& v : settings.velocityPattern)
            v = static_cast<std::uint8_t> (draw());
        settings.velocityPatternLength = static_cast<std::uint8_t> (draw());
        settings.strumEnabled = draw() % 2;
        settings.strum = HcStrumSettings { static_cast<std::uint16_t> (draw()), static_cast<std::uint8_t> (draw()),
                                           static_cast<std::int8_t> (draw()), static_cast<std::uint8_t> (draw()) };

        HcChordifyEvent e;
        // Two rounds in five press a key; releasing, setting a voicing from outside and ending
        // everything take one each.
        switch (draw() % 5)
        {
            case 0:
            case 1: hc_chordify_key_down (&state, &settings, key, &e); break;
            case 2: hc_chordify_key_up (&state, &settings, key, &e); break;
            case 3:
            {
                HcVoicing v {};
                // The count stays within the array, but the notes may be any 16-bit value.
                v.count = static_cast<std::uint8_t> (draw() % 17);
                for (auto& n : v.notes)
                    n = static_cast<std::int16_t> (draw());
                hc_chordify_set_last_voicing (&state, &v, static_cast<std::uint8_t> (draw()), static_cast<int> (draw() % 300) - 150);
                // This call fills no event, so the round must end before `e` is read.
                continue;
            }
            default: hc_chordify_all_off (&state, &e); break;
        }
        // Checked first and fatally, as the loop below reads that many notes.
        ASSERT_LE (e.noteCount, HC_MAX_VOICING_NOTES) << round;
        for (int i = 0; i < e.noteCount; ++i)
        {
            ASSERT_GE (e.notes[i].note, 0) << round;
            ASSERT_LE (e.notes[i].note, 127) << round;
            ASSERT_GE (e.notes[i].velocity, 1) << round;
            ASSERT_LE (e.notes[i].velocity, 127) << round;
        }
    }
}

TEST_F (Chordify, KeyPathsAllocateNothing)
{
    settings.addBass = 1;
    settings.strumEnabled = 1;
    settings.strum.spread = 60;
    settings.strum.jitter = 5;
    settings.strum.order = HC_STRUM_RANDOM;
    // Mapping builds vectors and so allocates; it has to be finished before the counter starts.
    // Sixteen tones make the largest chord a mapping can hold.
    for (int key = 0; key < 128; ++key)
        map (key, static_cast<std::uint8_t> (key), key % 12, { 0, 4, 7, 10, 14, 17, 21, 23, 26, 29, 33, 35, 38, 41, 45, 47 });
    qel::test::ScopedAllocationCount count;
    HcChordifyEvent e;
    // Adds up the notes so that the end of the test can tell that chords were really played.
    int sink = 0;
    for (int key = 0; key < 128; ++key)
    {
        hc_chordify_key_down (&state, &settings, key, &e);
        sink += e.noteCount;
        hc_chordify_key_up (&state, &settings, key, &e);
    }
    hc_chordify_all_off (&state, &e);

    // The other paths a sequencer takes: a second key on the sounding chord, a velocity
    // pattern, a locked key and a chord played in the interface.
    settings.velocityPatternLength = 3;
    settings.velocityPattern[0] = 30;
    settings.velocityPattern[1] = 0;
    settings.velocityPattern[2] = 90;
    settings.keys[5].locked = 1;
    // Keys 0 and 12 share root 0 and the same tones, so the second press ends the chord.
    hc_chordify_key_down (&state, &settings, 0, &e);
    hc_chordify_key_down (&state, &settings, 12, &e);
    // Kept for later, because `e` is reused and an assertion made here could itself allocate and
    // be counted.
    const auto secondKeyOnTheSameChord = e.type;
    hc_chordify_key_down (&state, &settings, 5, &e);
    sink += e.noteCount;
    const HcVoicing played { 3, { 62, 65, 69 } };
    hc_chordify_clear_sounding (&state);
    hc_chordify_set_last_voicing (&state, &played, 2, 4);
    hc_chordify_key_down (&state, &settings, 7, &e);
    sink += e.noteCount;
    hc_chordify_all_off (&state, &e);
    // The count is read before the remaining assertions run.
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_GT (sink, 0);
    EXPECT_EQ (secondKeyOnTheSameChord, HC_CHORDIFY_CHORD_OFF);
}
} // namespace
