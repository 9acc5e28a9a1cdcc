/*
 * Turns the notes of one chord into timed events. hc_strum_plan sorts or shuffles input indices,
 * gives each place in that order a time, shifts the times by jitter and sorts again, so the output
 * runs by time even where jitter swapped neighbours. Notes and velocities are looked up through
 * the indices only at the end. Shuffle and jitter draw from the same generator, the shuffle first.
 */
#include "core/hc/HcStrum.h"

namespace
{
// Offsets are 16-bit and the jitter draw range 2 * jitter + 1 must fit 8 bits.
constexpr int maxSpread = 32767;
constexpr int maxJitter = 127;

int absolute (int v) noexcept { return v < 0 ? -v : v; }
} // namespace

void hc_sort_by_key (int* values, int* keys, std::uint8_t count)
{
    if (values == nullptr || keys == nullptr)
        return;
    for (int i = 1; i < count; ++i)
    {
        const int value = values[i], key = keys[i];
        int j = i - 1;
        // The strict comparison leaves equal keys in their input order. The final sort by time
        // needs this to keep the first event ahead of others that jitter moved to 0.
        while (j >= 0 && keys[j] > key)
        {
            values[j + 1] = values[j];
            keys[j + 1] = keys[j];
            --j;
        }
        values[j + 1] = value;
        keys[j + 1] = key;
    }
}

std::uint8_t hc_strum_plan (const HcStrumSettings* settings, const std::int16_t* notes, const std::uint8_t* velocities,
                            std::uint8_t count, bool separateBass, HcRng* generator, HcStrumNote* out)
{
    if (settings == nullptr || notes == nullptr || velocities == nullptr || out == nullptr || count == 0)
        return 0;

    const int used = count < HC_MAX_STRUM_NOTES ? count : HC_MAX_STRUM_NOTES;
    const bool separate = settings->bassMode != HC_BASS_WITH_CHORD && separateBass;
    const int first = separate ? 1 : 0;
    const int s = settings->spread < maxSpread ? settings->spread : maxSpread;
    const int jitter = settings->jitter < maxJitter ? settings->jitter : maxJitter;

    // The notes to order, as input indices.
    int order[HC_MAX_STRUM_NOTES];
    int keys[HC_MAX_STRUM_NOTES];
    const int m = used - first;
    int lo = 127, hi = 0;
    for (int i = 0; i < m; ++i)
    {
        order[i] = first + i;
        const int note = notes[first + i];
        lo = note < lo ? note : lo;
        hi = note > hi ? note : hi;
    }
    // The sum of the outer notes is twice their midpoint, so comparing it with 2 * note avoids
    // halves. For 60, 64, 67 it is 127 and the distances are 7, 1, 7: outside in gives 60, 67, 64.
    const int c = lo + hi;

    const int mode = settings->order;
    if (mode >= HC_STRUM_UP && mode <= HC_STRUM_INSIDE_OUT)
    {
        for (int i = 0; i < m; ++i)
        {
            const int note = notes[order[i]];
            switch (mode)
            {
                case HC_STRUM_UP: keys[i] = note; break;
                case HC_STRUM_DOWN: keys[i] = -note; break;
                case HC_STRUM_OUTSIDE_IN: keys[i] = -absolute (2 * note - c); break;
                default: keys[i] = absolute (2 * note - c); break;
            }
        }
        hc_sort_by_key (order, keys, static_cast<std::uint8_t> (m));
    }
    else
    {
        // Fisher-Yates shuffle from the end; without a generator each note swaps with itself and
        // the input order stays.
        for (int i = m - 1; i >= 1; --i)
        {
            const int j = generator != nullptr ? hc_rng_below (generator, static_cast<std::uint8_t> (i + 1)) : i;
            const int t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
    }

    // Events in strum order with their times.
    int events[HC_MAX_STRUM_NOTES];
    int times[HC_MAX_STRUM_NOTES];
    int n = 0;
    if (separate)
    {
        events[n] = 0;
        times[n++] = 0;
    }
    if (separate && settings->bassMode == HC_BASS_ON_BEAT)
    {
        // Spread 30 with three chord notes gives 0, 15, 30, so the lowest place in the order
        // sounds together with the bass.
        for (int p = 0; p < m; ++p)
        {
            events[n] = order[p];
            times[n++] = m > 1 ? s * p / (m - 1) : 0;
        }
    }
    else
    {
        // Here a separate bass takes up the first step: spread 30 with a bass and three notes
        // gives 0, 10, 20, 30.
        const int total = m + first;
        for (int p = 0; p < m; ++p)
        {
            const int k = n;
            events[n] = order[p];
            times[n++] = total > 1 ? s * k / (total - 1) : 0;
        }
    }

    // The first event is left out and stays at 0; the clamp keeps the others inside the spread.
    if (jitter > 0 && generator != nullptr)
        for (int k = 1; k < n; ++k)
        {
            const int d = hc_rng_below (generator, static_cast<std::uint8_t> (2 * jitter + 1)) - jitter;
            const int t = times[k] + d;
            times[k] = t < 0 ? 0 : (t > s ? s : t);
        }

    hc_sort_by_key (events, times, static_cast<std::uint8_t> (n));
    for (int k = 0; k < n; ++k)
    {
        out[k].note = notes[events[k]];
        out[k].velocity = velocities[events[k]];
        out[k].offset = static_cast<std::int16_t> (times[k]);
    }
    return static_cast<std::uint8_t> (n);
}
