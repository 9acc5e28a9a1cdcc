#pragma once

#include <vector>

namespace qel
{
// The chord that sounded last, as both chord cards lead their next chord from it: the
// voicing's ascending MIDI notes (no added bass) and its root's pitch class (0 when the root
// name did not parse, -1 until anything is written). The shell owns one for both pages; each
// card keeps its own while none is bound.
struct LastVoicing
{
    std::vector<int> notes;
    int rootPitchClass = -1;

    bool operator== (const LastVoicing& other) const
    {
        return notes == other.notes && rootPitchClass == other.rootPitchClass;
    }
};
} // namespace qel
