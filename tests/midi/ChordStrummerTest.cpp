/*
 * Tests the chord strummer in two steps: the plan it builds from a chord and the way it plays that
 * plan out. buildStrumEvents turns notes and settings into a list of events in playing order,
 * which many tests compare as plain note and time pairs. start also reports the plan through
 * onSchedule, hands over the notes due at zero before it returns, and leaves later ones to a
 * timer. Each onNotes call carries the whole chord so far, not just the new notes. The timer tests
 * have to run the JUCE message loop, or no later note would arrive.
 */
#include "midi/ChordStrummer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using qel::ChordStrummer;
using qel::StrumEvent;
using qel::StrumNote;
using qel::StrumSettings;

namespace
{
// Leaves velocity out to keep the expected lists short; the order table checks it separately.
// EXPECT_EQ on whole vectors needs the defaulted comparison.
struct Timed
{
    int note;
    int timeMs;
    bool operator== (const Timed&) const = default;
};

// Keeps the strummer's own order and does not sort, so comparing the result checks playing order
// as well as times.
std::vector<Timed> timed (const std::vector<StrumEvent>& events)
{
    std::vector<Timed> out;
    for (const auto& e : events)
        out.push_back ({ e.note, e.timeMs });
    return out;
}

// Takes direction and bass mode as plain ints, so a test can pass unknown values such as direction
// 9 or bass mode 7. All four numbers have the same type, so swapped arguments would compile
// without a word.
void configure (ChordStrummer& s, int timeMs, int humanizeMs, int direction, int bassMode)
{
    s.settings.timeMs = timeMs;
    s.settings.humanizeMs = humanizeMs;
    s.settings.direction = direction;
    s.settings.bassMode = bassMode;
}

// A bass note and a chord given out of pitch order, so that every direction shows.
const std::vector<StrumNote> chordWithBass { { 48, 90, true }, { 67, 91, false }, { 60, 92, false }, { 64, 93, false } };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Timed.
// A failed comparison then prints 64@15 instead of raw bytes.
[[maybe_unused]] void PrintTo (const Timed& t, std::ostream* os) { *os << t.note << "@" << t.timeMs; }
} // namespace

struct OrderCase
{
    // 0 goes up in pitch, 1 goes down, 2 takes the outer notes first and 3 the inner ones; 9 is an
    // unknown value, which keeps the input order.
    int direction;
    // 0 strums the bass like any other note, 1 plays it alone in the first slot, and 2 plays it
    // together with the first chord note. In modes 1 and 2 the direction orders just the chord
    // notes, so 48 leads even when the strum goes down.
    int bassMode;
    std::vector<Timed> expected;
};

[[maybe_unused]] static void PrintTo (const OrderCase& c, std::ostream* os)
{
    *os << "direction " << c.direction << ", bass mode " << c.bassMode;
}

class StrumOrderTable : public ::testing::TestWithParam<OrderCase>
{};

// Jitter is 0, so the times are exact: the notes share the 30 ms evenly, from 0 to 30. In modes 0
// and 1 four slots lie 30 / 3 = 10 ms apart; in mode 2 the three chord notes have the spread to
// themselves and lie 30 / 2 = 15 ms apart.
TEST_P (StrumOrderTable, OrdersAndTimesNotesByDirectionAndBassMode)
{
    const auto& c = GetParam();
    ChordStrummer strummer;
    configure (strummer, 30, 0, c.direction, c.bassMode);
    // Direction 3 with the bass included: from the centre 57.5, note 60 is 2.5 away, 64 is 6.5,
    // and 48 and 67 are both 9.5. Nearest first gives 60, 64, 48, 67; direction 2 sorts the same
    // distances farthest first.
    const auto events = strummer.buildStrumEvents (chordWithBass);
    EXPECT_EQ (timed (events), c.expected);

    for (const auto& e : events)
    {
        // Looking a note up by its number works because the chord holds no note twice. Its four
        // velocities all differ, so one that stayed behind in the reordering would show.
        auto input = std::find_if (chordWithBass.begin(), chordWithBass.end(), [&] (auto& n) { return n.note == e.note; });
        ASSERT_NE (input, chordWithBass.end());
        EXPECT_EQ (e.velocity, input->velocity) << "velocity must travel with its note";
    }
}

// Participate: the bass is an ordinary strum note. Centre for Inward/Outward there is 57.5
// (48 and 67 tie at 9.5 and keep input order); without the bass it is 63.5 (67 and 60 tie).
INSTANTIATE_TEST_SUITE_P (
    DirectionByBassMode, StrumOrderTable,
    ::testing::Values (
        OrderCase { 0, 0, { { 48, 0 }, { 60, 10 }, { 64, 20 }, { 67, 30 } } },
        OrderCase { 1, 0, { { 67, 0 }, { 64, 10 }, { 60, 20 }, { 48, 30 } } },
        OrderCase { 2, 0, { { 48, 0 }, { 67, 10 }, { 64, 20 }, { 60, 30 } } },
        OrderCase { 3, 0, { { 60, 0 }, { 64, 10 }, { 48, 20 }, { 67, 30 } } },
        OrderCase { 9, 0, { { 48, 0 }, { 67, 10 }, { 60, 20 }, { 64, 30 } } },
        OrderCase { 0, 1, { { 48, 0 }, { 60, 10 }, { 64, 20 }, { 67, 30 } } },
        OrderCase { 1, 1, { { 48, 0 }, { 67, 10 }, { 64, 20 }, { 60, 30 } } },
        OrderCase { 2, 1, { { 48, 0 }, { 67, 10 }, { 60, 20 }, { 64, 30 } } },
        OrderCase { 3, 1, { { 48, 0 }, { 64, 10 }, { 67, 20 }, { 60, 30 } } },
        OrderCase { 9, 1, { { 48, 0 }, { 67, 10 }, { 60, 20 }, { 64, 30 } } },
        OrderCase { 0, 2, { { 48, 0 }, { 60, 0 }, { 64, 15 }, { 67, 30 } } },
        OrderCase { 1, 2, { { 48, 0 }, { 67, 0 }, { 64, 15 }, { 60, 30 } } },
        OrderCase { 2, 2, { { 48, 0 }, { 67, 0 }, { 60, 15 }, { 64, 30 } } },
        OrderCase { 3, 2, { { 48, 0 }, { 64, 0 }, { 67, 15 }, { 60, 30 } } },
        OrderCase { 9, 2, { { 48, 0 }, { 67, 0 }, { 60, 15 }, { 64, 30 } } },
        // Unknown bass modes behave like On Beat.
        OrderCase { 0, 7, { { 48, 0 }, { 60, 0 }, { 64, 15 }, { 67, 30 } } }),
    [] (const ::testing::TestParamInfo<OrderCase>& info) {
        // GoogleTest needs a unique name for each row, made of letters, digits and underscores. A
        // second row with the same direction and bass mode would clash.
        return "direction" + std::to_string (info.param.direction) + "_bass" + std::to_string (info.param.bassMode);
    });

// The centre is halfway between the lowest and highest note, (60 + 67) / 2 = 63.5, and not the
// mean, which would leave no tie. 60 and 67 are both 3.5 away, 64 only 0.5. 60 precedes 67 in both
// directions because it comes first in the input; a sort that is not stable could swap them.
TEST (ChordStrummer, InwardAndOutwardKeepInputOrderOnTies)
{
    ChordStrummer strummer;
    const std::vector<StrumNote> triad { { 60, 100, false }, { 64, 100, false }, { 67, 100, false } };
    configure (strummer, 30, 0, StrumSettings::inward, 0);
    EXPECT_EQ (timed (strummer.buildStrumEvents (triad)), (std::vector<Timed> { { 60, 0 }, { 67, 15 }, { 64, 30 } }));
    configure (strummer, 30, 0, StrumSettings::outward, 0);
    EXPECT_EQ (timed (strummer.buildStrumEvents (triad)), (std::vector<Timed> { { 64, 0 }, { 60, 15 }, { 67, 30 } }));
}

TEST (ChordStrummer, BassEdgeCases)
{
    ChordStrummer strummer;
    const std::vector<StrumNote> onlyBass { { 40, 80, true } };
    const std::vector<StrumNote> twoBass { { 40, 80, true }, { 43, 80, true }, { 60, 80, false }, { 64, 80, false } };

    // Modes 1 and 2 set the bass apart. A lone bass note leaves no chord to spread, and must still
    // give one event at 0.
    for (int mode : { 1, 2 })
    {
        configure (strummer, 30, 0, StrumSettings::up, mode);
        EXPECT_EQ (timed (strummer.buildStrumEvents (onlyBass)), (std::vector<Timed> { { 40, 0 } })) << "mode " << mode;

        // 43 is flagged as bass too and is dropped, not moved into the chord: one bass and two
        // chord notes make three events.
        const auto events = strummer.buildStrumEvents (twoBass);
        ASSERT_EQ (events.size(), 3u) << "only the first bass note plays, mode " << mode;
        EXPECT_EQ (events[0].note, 40);
        EXPECT_TRUE (std::none_of (events.begin(), events.end(), [] (auto& e) { return e.note == 43; }));
    }

    // Mode 0 ignores the flag, so both bass notes are strummed and the four notes lie 10 ms apart.
    configure (strummer, 30, 0, StrumSettings::up, 0);
    EXPECT_EQ (timed (strummer.buildStrumEvents (twoBass)),
               (std::vector<Timed> { { 40, 0 }, { 43, 10 }, { 60, 20 }, { 64, 30 } }));
}

// The jitter of 50 is there to show up if it were still applied: with no spread to stay inside, it
// has to be dropped as well.
TEST (ChordStrummer, ZeroOrNegativeTimePutsEveryNoteAtZeroIgnoringJitter)
{
    for (int timeMs : { 0, -20 })
    {
        ChordStrummer strummer;
        configure (strummer, timeMs, 50, StrumSettings::up, 2);
        int calls = 0;
        std::vector<int> received;
        strummer.onNotes = [&] (const std::vector<int>& n, const std::vector<std::uint8_t>&) { ++calls; received = n; };
        strummer.start (chordWithBass);
        // One call carries all four notes, already in strum order, and it comes before start
        // returns, as no message loop runs here.
        EXPECT_EQ (calls, 1) << timeMs;
        EXPECT_EQ (received, (std::vector<int> { 48, 60, 64, 67 }));
        EXPECT_FALSE (strummer.isTimerRunning());
        for (const auto& e : strummer.getEvents())
            EXPECT_EQ (e.timeMs, 0);
    }
}

// A single note sits at 0 whatever the spread and jitter, so start releases it itself and has
// nothing to leave to the timer.
TEST (ChordStrummer, SingleNoteIsReleasedAtOnceWithoutTimer)
{
    ChordStrummer strummer;
    configure (strummer, 100, 20, StrumSettings::up, 1);
    std::vector<std::vector<int>> calls;
    int schedules = 0;
    strummer.onNotes = [&] (const std::vector<int>& n, const std::vector<std::uint8_t>& v) {
        calls.push_back (n);
        EXPECT_EQ (v, (std::vector<std::uint8_t> { 77 }));
    };
    // Checks inside a callback pass unnoticed if it is never called, so the counter is checked
    // afterwards.
    strummer.onSchedule = [&] (const std::vector<StrumEvent>& e) { ++schedules; EXPECT_EQ (e.size(), 1u); };
    strummer.start ({ { 62, 77, false } });
    EXPECT_EQ (calls, (std::vector<std::vector<int>> { { 62 } }));
    EXPECT_EQ (schedules, 1);
    EXPECT_FALSE (strummer.isTimerRunning());
}

// A listener to onSchedule learns that the plan is now empty, while onNotes stays silent because
// there is no note to hand over.
TEST (ChordStrummer, EmptyChordStillReportsItsScheduleAndReleasesNothing)
{
    ChordStrummer strummer;
    int schedules = 0, notes = 0;
    strummer.onSchedule = [&] (const std::vector<StrumEvent>& e) { ++schedules; EXPECT_TRUE (e.empty()); };
    strummer.onNotes = [&] (auto&, auto&) { ++notes; };
    strummer.start ({});
    EXPECT_EQ (schedules, 1);
    EXPECT_EQ (notes, 0);
    EXPECT_FALSE (strummer.isTimerRunning());
}

// The plan is 48 and 60 at 0, 64 at 15 and 67 at 30. Elapsed milliseconds are passed in by hand,
// so the result does not depend on how punctual a timer is.
TEST (ChordStrummer, DispatchHandsOverTheWholeChordSoFar)
{
    ChordStrummer strummer;
    configure (strummer, 30, 0, StrumSettings::up, 2);
    std::vector<std::vector<int>> calls;
    strummer.onNotes = [&] (const std::vector<int>& n, const std::vector<std::uint8_t>&) { calls.push_back (n); };
    strummer.start (chordWithBass);
    strummer.clear(); // stop the real timer; drive the steps by hand
    // This start hands over 48 and 60 once more, which is why the expected list has that pair
    // twice. stopTimer then leaves the plan in place for the steps below.
    strummer.start (chordWithBass);
    strummer.stopTimer();

    strummer.dispatchDueEvents (14); // nothing new: no call
    // 64 is due at exactly 15, so an event counts as due once the elapsed time reaches its time,
    // not only when it has passed.
    strummer.dispatchDueEvents (15);
    strummer.dispatchDueEvents (400); // everything left at once
    strummer.dispatchDueEvents (500); // nothing left: no call
    EXPECT_EQ (calls, (std::vector<std::vector<int>> { { 48, 60 }, { 48, 60 }, { 48, 60, 64 }, { 48, 60, 64, 67 } }));
    // Counts notes and not calls, and starts afresh with each strum: the two notes released by the
    // first start are not included.
    EXPECT_EQ (strummer.getDispatchedCount(), 4);
}

// The settings can be written directly with any int, so buildStrumEvents has to limit them itself.
TEST (ChordStrummer, TimeAndJitterAreClampedForDirectCallers)
{
    ChordStrummer strummer;
    strummer.setRandomSeed (7);
    configure (strummer, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), StrumSettings::up, 0);
    std::vector<StrumNote> notes;
    for (int n = 40; n < 56; ++n)
        notes.push_back ({ n, 100, false });

    // Jitter is random, so one plan would prove little; 200 plans of 16 notes give it many chances
    // to push a note out of range.
    for (int round = 0; round < 200; ++round)
    {
        const auto events = strummer.buildStrumEvents (notes);
        ASSERT_EQ (events.size(), notes.size());
        EXPECT_EQ (events.front().timeMs, 0);
        for (const auto& e : events)
            ASSERT_TRUE (e.timeMs >= 0 && e.timeMs <= ChordStrummer::maxTimeMs) << e.timeMs;
    }

    // Without jitter the last note falls on the end of the spread, so this pins the exact limit
    // where the loop above shows only that nothing exceeds it.
    configure (strummer, std::numeric_limits<int>::max(), 0, StrumSettings::up, 0);
    EXPECT_EQ (strummer.buildStrumEvents (notes).back().timeMs, ChordStrummer::maxTimeMs);
}

TEST (ChordStrummer, TenThousandRandomStrumsStayInsideTheSpread)
{
    // The fixed seeds make a failing round come back when the same build runs again.
    std::mt19937 gen (20261221);
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (gen); };

    ChordStrummer strummer;
    strummer.setRandomSeed (12345);

    for (int round = 0; round < 10000; ++round)
    {
        configure (strummer, pick (0, 250), pick (0, 50), pick (0, 4), pick (0, 2));
        // At least one note, because events.front() below needs a plan that is not empty.
        std::vector<StrumNote> notes ((size_t) pick (1, 10));
        int flagged = 0;
        for (auto& n : notes)
        {
            // About one note in four is flagged as bass, so chords with none, one or several all
            // occur, and pitches may repeat.
            n = { pick (0, 127), (std::uint8_t) pick (1, 127), pick (0, 3) == 0 };
            flagged += n.bass ? 1 : 0;
        }

        const auto events = strummer.buildStrumEvents (notes);
        // When the bass is set apart, one flagged note stays and the others go: six notes with
        // three flagged give 6 - 3 + 1 = 4 events. With none flagged nothing is dropped.
        const size_t expectedCount = strummer.settings.bassMode == 0 || flagged == 0 ? notes.size()
                                                                                     : notes.size() - (size_t) flagged + 1;
        ASSERT_EQ (events.size(), expectedCount) << "round " << round;
        ASSERT_EQ (events.front().timeMs, 0) << "round " << round;
        for (size_t i = 0; i < events.size(); ++i)
        {
            ASSERT_GE (events[i].timeMs, 0) << "round " << round;
            ASSERT_LE (events[i].timeMs, strummer.settings.timeMs) << "round " << round;
            if (i > 0)
            {
                // Jitter may bring notes together but not make them change places. Equal times are
                // allowed, as with a spread of 0 or a bass on the beat.
                ASSERT_LE (events[i - 1].timeMs, events[i].timeMs) << "round " << round;
            }
        }
    }
}

// Both strummers build one plan per round, so their random draws stay in step. Jitter is on, so
// the comparison covers the times as well as the order.
TEST (ChordStrummer, SeededRandomOrderIsRepeatableAndAPermutation)
{
    std::vector<StrumNote> notes;
    for (int n = 60; n < 68; ++n)
        notes.push_back ({ n, 100, false });

    ChordStrummer a, b;
    a.setRandomSeed (99);
    b.setRandomSeed (99);
    configure (a, 70, 10, StrumSettings::random, 0);
    b.settings = a.settings;

    bool sawShuffle = false;
    for (int i = 0; i < 20; ++i)
    {
        const auto ea = a.buildStrumEvents (notes);
        EXPECT_EQ (ea, b.buildStrumEvents (notes));
        // Still holds the playing order at first, so the check for a shuffle has to come before
        // the sort.
        std::vector<int> sorted;
        for (auto& e : ea)
            sorted.push_back (e.note);
        sawShuffle |= ! std::is_sorted (sorted.begin(), sorted.end());
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (sorted, (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67 }));
    }
    // One shuffle of eight notes may come out in order by chance (1 in 40320), so a single
    // unsorted plan in 20 rounds is enough.
    EXPECT_TRUE (sawShuffle);
}

// Runs the message loop until the strummer's timer has stopped (or a generous limit passed).
static void runUntilIdle (ChordStrummer& strummer, int limitMs = 3000)
{
    // Timer callbacks need a running message loop, so merely sleeping would not finish a strum.
    // Reaching the deadline is not reported here; callers have to check the outcome themselves.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (strummer.isTimerRunning() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

TEST (ChordStrummerTimer, GroupsArriveInOrderAndNeverBeforeTheirTime)
{
    ChordStrummer strummer;
    configure (strummer, 60, 0, StrumSettings::up, 2);
    const std::vector<StrumNote> chord { { 40, 100, true }, { 52, 100, false }, { 55, 100, false }, { 59, 100, false }, { 64, 100, false } };

    // One onNotes call and when it came, measured from just before start.
    struct Arrival
    {
        std::vector<int> notes;
        double offsetMs;
    };
    std::vector<Arrival> arrivals;
    // Taken before start, so the offsets include the time start itself needs and cannot make a
    // group look early.
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    strummer.onNotes = [&] (const std::vector<int>& n, const std::vector<std::uint8_t>&) {
        arrivals.push_back ({ n, juce::Time::getMillisecondCounterHiRes() - t0 });
    };
    strummer.start (chord);
    EXPECT_TRUE (strummer.isTimerRunning());
    runUntilIdle (strummer);
    EXPECT_FALSE (strummer.isTimerRunning());

    const auto& events = strummer.getEvents();
    // The bass and 52 share time 0, and the four chord notes lie 60 / 3 = 20 ms apart.
    ASSERT_EQ (timed (events), (std::vector<Timed> { { 40, 0 }, { 52, 0 }, { 55, 20 }, { 59, 40 }, { 64, 60 } }));
    ASSERT_FALSE (arrivals.empty());
    EXPECT_EQ (arrivals.back().notes, (std::vector<int> { 40, 52, 55, 59, 64 }));

    size_t previous = 0;
    // The number of groups is left open, since a late timer tick may hand over several at once.
    // Each must still be longer than the one before and match the start of the plan.
    for (const auto& a : arrivals)
    {
        ASSERT_GT (a.notes.size(), previous) << "each group adds notes";
        for (size_t i = 0; i < a.notes.size(); ++i)
            ASSERT_EQ (a.notes[i], events[i].note) << "groups are prefixes of the plan";
        // The newest note of a group has the latest due time, so it alone decides whether the
        // group came too early.
        const int due = events[a.notes.size() - 1].timeMs;
        std::printf ("  group of %zu notes: due %d ms, arrived %.2f ms\n", a.notes.size(), due, a.offsetMs);
        EXPECT_GE (a.offsetMs, (double) due);
        previous = a.notes.size();
    }
}

// The notes are due at 0, 100 and 200 ms, so only the first is out when stop is called.
TEST (ChordStrummerTimer, StopCallsOnStopOnceAndReleasesNothingMore)
{
    ChordStrummer strummer;
    configure (strummer, 200, 0, StrumSettings::up, 0);
    int noteCalls = 0, stops = 0;
    strummer.onNotes = [&] (auto&, auto&) { ++noteCalls; };
    strummer.onStop = [&] { ++stops; };
    strummer.start ({ { 60, 100, false }, { 64, 100, false }, { 67, 100, false } });
    EXPECT_EQ (noteCalls, 1);
    strummer.stop();
    EXPECT_EQ (stops, 1);
    EXPECT_FALSE (strummer.isTimerRunning());
    EXPECT_TRUE (strummer.getEvents().empty());
    // Runs past the last due time of 200 ms; a timer left alive would release the other two notes
    // by then.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (noteCalls, 1);
    EXPECT_EQ (stops, 1);
}

// onStop belongs to stop alone: replacing a strum, letting it finish and clearing it all leave it
// silent.
TEST (ChordStrummerTimer, ClearAndRestartCallNothing)
{
    ChordStrummer strummer;
    configure (strummer, 200, 0, StrumSettings::up, 0);
    int stops = 0;
    std::vector<std::vector<int>> calls;
    strummer.onNotes = [&] (const std::vector<int>& n, auto&) { calls.push_back (n); };
    strummer.onStop = [&] { ++stops; };
    strummer.start ({ { 60, 100, false }, { 64, 100, false }, { 67, 100, false } });
    strummer.start ({ { 50, 100, false }, { 53, 100, false } }); // replaces, no onStop
    // Lets the second strum end by itself at 200 ms. The notes 64 and 67 of the replaced one must
    // not turn up in between.
    runUntilIdle (strummer);
    EXPECT_EQ (stops, 0);
    EXPECT_EQ (calls, (std::vector<std::vector<int>> { { 60 }, { 50 }, { 50, 53 } }));

    strummer.start ({ { 60, 100, false }, { 64, 100, false } });
    strummer.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (stops, 0);
    // The fourth call is note 60, released inside the last start; 64 was due at 200 ms and clear
    // dropped it.
    EXPECT_EQ (calls.size(), 4u);
}

// Restarting from inside onNotes swaps the plan while the strummer is still handing over the old
// one, so it must not go on with the old events afterwards.
TEST (ChordStrummerTimer, NoteCallbackMayRestartTheStrum)
{
    ChordStrummer strummer;
    configure (strummer, 40, 0, StrumSettings::up, 0);
    int restarts = 0;
    std::vector<std::vector<int>> calls;
    strummer.onNotes = [&] (const std::vector<int>& n, auto&) {
        calls.push_back (n);
        // The new strum also reaches two notes, and without the counter it would restart itself
        // again and again. The call is recorded before the restart because start calls back at
        // once with 70.
        if (n.size() == 2 && restarts++ == 0)
            strummer.start ({ { 70, 100, false }, { 74, 100, false } });
    };
    strummer.start ({ { 60, 100, false }, { 64, 100, false }, { 67, 100, false } });
    runUntilIdle (strummer);
    // 67 is missing because the restart came before its time.
    EXPECT_EQ (calls, (std::vector<std::vector<int>> { { 60 }, { 60, 64 }, { 70 }, { 70, 74 } }));
}
