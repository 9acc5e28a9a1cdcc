/*
 * Plays a chord as a strum, its notes spread over a short time. start builds a time-sorted event
 * list, shows it to onSchedule, sends what is due at 0 ms and runs a timer if notes remain; each
 * tick then sends what has become due. onNotes receives all notes reached so far, not just the new
 * ones. forget drops the current strum and is the common first step of start, stop and clear.
 */
#include "midi/ChordStrummer.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
void orderStrumNotes (std::vector<StrumNote>& notes, int direction, juce::Random& random)
{
    if (notes.empty())
        return;

    auto byNote = [] (auto less) { return [less] (const StrumNote& a, const StrumNote& b) { return less (a.note, b.note); }; };

    switch (direction)
    {
        case StrumSettings::up:
            std::stable_sort (notes.begin(), notes.end(), byNote (std::less<int>()));
            break;
        case StrumSettings::down:
            std::stable_sort (notes.begin(), notes.end(), byNote (std::greater<int>()));
            break;
        case StrumSettings::inward:
        case StrumSettings::outward:
        {
            auto [lo, hi] = std::minmax_element (notes.begin(), notes.end(),
                                                 [] (const StrumNote& a, const StrumNote& b) { return a.note < b.note; });
            // Taken before sorting, because lo and hi point into the list being reordered. For 60,
            // 64, 67 the centre is 63.5 and the distances are 3.5, 0.5, 3.5: inward gives 60, 67,
            // 64 and outward 64, 60, 67, since the stable sort keeps equal distances in input
            // order.
            const float centre = (float) (lo->note + hi->note) * 0.5f;
            auto distance = [centre] (const StrumNote& n) { return std::abs ((float) n.note - centre); };
            if (direction == StrumSettings::inward)
                std::stable_sort (notes.begin(), notes.end(),
                                  [&] (const StrumNote& a, const StrumNote& b) { return distance (a) > distance (b); });
            else
                std::stable_sort (notes.begin(), notes.end(),
                                  [&] (const StrumNote& a, const StrumNote& b) { return distance (a) < distance (b); });
            break;
        }
        case StrumSettings::random:
            // A Fisher-Yates shuffle: nextInt (i + 1) yields 0 to i, so a note may also stay where
            // it is.
            for (int i = (int) notes.size() - 1; i >= 1; --i)
                std::swap (notes[(size_t) i], notes[(size_t) random.nextInt (i + 1)]);
            break;
        default:
            break; // input order
    }
}

// i of a list spread evenly over [0, spread], the last landing on spread.
int spreadTime (size_t i, size_t count, int spread)
{
    // Also keeps the division below from dividing by zero.
    if (count <= 1)
        return 0;
    // Rounds down: four notes over 100 ms land on 0, 33, 66 and 100. The product is formed in long
    // long so that it cannot overflow int.
    return (int) ((long long) i * spread / (long long) (count - 1));
}
} // namespace

ChordStrummer::ChordStrummer() = default;

ChordStrummer::~ChordStrummer()
{
    stopTimer();
}

std::vector<StrumEvent> ChordStrummer::buildStrumEvents (const std::vector<StrumNote>& notes)
{
    std::vector<StrumEvent> result;
    if (notes.empty())
        return result;

    const int bassMode = settings.bassMode;
    std::vector<StrumNote> strum;
    std::vector<StrumNote> bass;
    strum.reserve (notes.size());
    // With participate, or when no note is flagged, bass stays empty and all notes are ordered
    // together. In the other modes flagged notes leave the strum, and those after the first are
    // not played.
    for (const auto& n : notes)
        (bassMode != StrumSettings::participate && n.bass ? bass : strum).push_back (n);

    orderStrumNotes (strum, settings.direction, random);

    // Clamped so that a direct caller cannot push the timing arithmetic out of range.
    const int timeMs = juce::jlimit (0, maxTimeMs, settings.timeMs);
    const int jitter = juce::jlimit (0, maxHumanizeMs, settings.humanizeMs);
    const int spread = timeMs < 1 ? 0 : timeMs;

    result.reserve (strum.size() + 1);
    auto add = [&result] (const StrumNote& n, int time) { result.push_back ({ n.note, n.velocity, time }); };

    if (bass.empty())
    {
        for (size_t i = 0; i < strum.size(); ++i)
            add (strum[i], spreadTime (i, strum.size(), spread));
    }
    else if (bassMode == StrumSettings::first)
    {
        // Only the first flagged bass note plays; it leads the spread.
        const size_t m = strum.size() + 1;
        add (bass.front(), 0);
        // The bass takes slot 0 of m. With two strum notes and a spread of 60 they land on 30 and
        // 60; in the branch below they would land on 0 and 60.
        for (size_t i = 0; i < strum.size(); ++i)
            add (strum[i], spreadTime (i + 1, m, spread));
    }
    else
    {
        // On the beat: the bass and the first strum note start together.
        add (bass.front(), 0);
        for (size_t i = 0; i < strum.size(); ++i)
            add (strum[i], spreadTime (i, strum.size(), spread));
    }

    // Starts at index 1 so that the first event stays at 0 ms. A jitter of 5 draws 0 to 10 and
    // shifts by -5 to +5, and the clamp keeps the result within the spread, so a spread of 0 is
    // not humanized at all.
    if (jitter > 0)
        for (size_t i = 1; i < result.size(); ++i)
            result[i].timeMs = juce::jlimit (0, spread, result[i].timeMs + random.nextInt (2 * jitter + 1) - jitter);

    // Jitter can make events swap places, yet dispatchDueEvents stops at the first one that is not
    // due and so needs ascending times.
    std::stable_sort (result.begin(), result.end(),
                      [] (const StrumEvent& a, const StrumEvent& b) { return a.timeMs < b.timeMs; });
    return result;
}

void ChordStrummer::start (const std::vector<StrumNote>& notes)
{
    forget();
    events = buildStrumEvents (notes);

    // Called before the empty check, so the listener also hears about a chord without notes.
    if (onSchedule)
        onSchedule (events);

    if (events.empty())
        return;

    startTime = juce::Time::getMillisecondCounterHiRes();
    dispatchDueEvents (0);

    // If onNotes called stop, events is empty and dispatched is 0 by now, so no timer starts.
    if (dispatched < (int) events.size())
        startTimerHz (timerHz);
}

void ChordStrummer::dispatchDueEvents (int elapsedMs)
{
    const int before = dispatched;
    while (dispatched < (int) events.size() && events[(size_t) dispatched].timeMs <= elapsedMs)
        ++dispatched;

    if (dispatched == before || ! onNotes)
        return;

    // Local copies, so the lists stay valid even if onNotes calls stop or start, which clear or
    // rebuild events.
    std::vector<int> notes;
    std::vector<std::uint8_t> velocities;
    notes.reserve ((size_t) dispatched);
    velocities.reserve ((size_t) dispatched);
    for (int i = 0; i < dispatched; ++i)
    {
        notes.push_back (events[(size_t) i].note);
        velocities.push_back (events[(size_t) i].velocity);
    }
    onNotes (notes, velocities);
}

void ChordStrummer::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (now < startTime)
    {
        stopTimer();
        return;
    }

    const int elapsed = (int) (now - startTime);
    const auto strumBefore = strumCount;
    dispatchDueEvents (elapsed);

    // The note callback may have stopped or replaced the strum.
    if (strumCount != strumBefore)
        return;

    const bool remaining = dispatched < (int) events.size();
    // events.back() is read only when notes remain, which means the list is not empty.
    if (! remaining || elapsed > events.back().timeMs + graceMs)
        stopTimer();
}

void ChordStrummer::forget()
{
    stopTimer();
    events.clear();
    dispatched = 0;
    // Tells timerCallback that the strum it was serving is gone, even if a new one of the same
    // length has taken its place.
    ++strumCount;
}

void ChordStrummer::stop()
{
    forget();
    // Runs after the reset, so a new strum started from the callback is not wiped. clear does the
    // same reset without telling anyone.
    if (onStop)
        onStop();
}

void ChordStrummer::clear()
{
    forget();
}
} // namespace qel
