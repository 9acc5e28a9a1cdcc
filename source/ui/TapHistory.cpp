/*
 * Keeps a sliding window of taps by appending the new one, then dropping old ones from the front.
 */
#include "ui/TapHistory.h"

#include <juce_core/juce_core.h>

namespace qel::ui
{

TapHistory::TapHistory (double memorySecondsIn, int capacityIn) : memorySeconds (memorySecondsIn), capacity (capacityIn)
{
    // One spare slot, because add() appends before it trims.
    taps.reserve ((size_t) capacity + 1);
}

void TapHistory::add (double time, float level)
{
    taps.push_back ({ time, juce::jlimit (0.0f, 1.0f, level) });

    while (! taps.empty() && time - taps.front().time > memorySeconds)
        taps.erase (taps.begin());
    if (taps.size() > (size_t) capacity)
        taps.erase (taps.begin());
}

} // namespace qel::ui
