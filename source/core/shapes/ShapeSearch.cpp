/*
 * Collects candidate fingerings for a chord, filters them and ranks them. findGuitarShapes gathers
 * stored shapes, movable barre forms and the results of a scan along the neck, drops repeated
 * fingerings and those with foreign notes or no root, then scores and sorts the rest. The helpers
 * share one convention: they count strings from the low E as 0, while GuitarShape stores the high
 * e first, so fretOf and makeGeneratedShape do the mirroring. The shape database is the one piece
 * of shared state, loaded at first use and then read only.
 */
#include "core/shapes/ShapeSearch.h"

#include "core/hc/HcNotes.h"
#include "core/shapes/ShapeDatabase.h"

#include <algorithm>
#include <unordered_set>

namespace qel::shapes
{
namespace
{
using Frets = std::array<std::optional<std::int32_t>, 6>;

// Fret of a string counted low E first (the shape stores high e first).
const std::optional<std::int32_t>& fretOf (const GuitarShape& shape, int string)
{
    // String 0 (low E) is at index 5 and string 5 (high e) at index 0.
    return shape.frets[static_cast<std::size_t> (5 - string)];
}

int wrap12 (int value)
{
    // The % operator keeps the sign of its left side, so -1 gives -1 here and needs the 12 added
    // to become 11.
    const int pc = value % 12;
    return pc < 0 ? pc + 12 : pc;
}

const ShapeDatabase& database()
{
    // A function-local static is initialised once, even with several threads calling. If loading
    // throws, the next call tries again.
    static const ShapeDatabase db = loadShapeDatabase();
    return db;
}

struct BarreForm
{
    const char* quality;
    int offsets[6]; // above the base fret, low E first; -1 = muted
    const char* name;
};

constexpr BarreForm eFamily[] = {
    { "M", { 0, 2, 2, 1, 0, 0 }, "E-shape barre" },
    { "m", { 0, 2, 2, 0, 0, 0 }, "Em-shape barre" },
    { "7", { 0, 2, 0, 1, 0, 0 }, "E7-shape barre" },
    { "m7", { 0, 2, 0, 0, 0, 0 }, "Em7-shape barre" },
    { "maj7", { 0, 2, 1, 1, 0, 0 }, "Emaj7-shape barre" },
};

constexpr BarreForm aFamily[] = {
    { "M", { -1, 0, 2, 2, 2, 0 }, "A-shape barre" },
    { "m", { -1, 0, 2, 2, 1, 0 }, "Am-shape barre" },
    { "7", { -1, 0, 2, 0, 2, 0 }, "A7-shape barre" },
    { "m7", { -1, 0, 2, 0, 1, 0 }, "Am7-shape barre" },
    { "maj7", { -1, 0, 2, 1, 2, 0 }, "Amaj7-shape barre" },
};

void addBarre (std::vector<GuitarShape>& into, const BarreForm (&family)[5], int base, const std::string& qualityKey)
{
    // Base 0 would be an open chord, not a barre; barreShapes passes it as 12, which this range
    // also rejects. With offsets up to 2, the highest fret produced is 11.
    if (base < 1 || base > 9)
        return;
    for (const auto& form : family)
    {
        if (qualityKey != form.quality)
            continue;
        Frets lowEFirst;
        // Muted strings stay empty. Base 1 with the "M" form of the E family gives 1 3 3 2 1 1, an
        // F major barre.
        for (int s = 0; s < 6; ++s)
            if (form.offsets[s] >= 0)
                lowEFirst[static_cast<std::size_t> (s)] = base + form.offsets[s];
        makeGeneratedShape (into, lowEFirst, { base }, form.name);
    }
}
} // namespace

std::string fretKey (const GuitarShape& shape)
{
    // Barres, name and sources are left out, so two shapes with the same frets share a key even
    // when they differ in those. Fret 12 becomes 'c'.
    std::string key;
    for (int s = 0; s < 6; ++s)
    {
        const auto& fret = fretOf (shape, s);
        if (! fret.has_value())
            key += 'x';
        else if (*fret < 10)
            key += static_cast<char> ('0' + *fret);
        else
            key += static_cast<char> ('a' + (*fret - 10));
    }
    return key;
}

std::vector<std::pair<int, int>> soundedStrings (const GuitarShape& shape)
{
    std::vector<std::pair<int, int>> strings;
    for (int s = 0; s < 6; ++s)
        if (const auto& fret = fretOf (shape, s); fret.has_value())
            strings.emplace_back (s, *fret);
    return strings;
}

std::set<int> shapePitchClasses (const GuitarShape& shape)
{
    std::set<int> pcs;
    // Fret 3 on the A string is 9 + 3 = 12, which wraps to 0, a C.
    for (const auto& [string, fret] : soundedStrings (shape))
        pcs.insert (wrap12 (kOpenStringPitchClasses[string] + fret));
    return pcs;
}

std::vector<int> soundedFrets (const GuitarShape& shape)
{
    std::vector<int> frets;
    for (const auto& [string, fret] : soundedStrings (shape))
        frets.push_back (fret);
    return frets;
}

std::vector<int> frettedFrets (const GuitarShape& shape)
{
    std::vector<int> frets;
    for (const int fret : soundedFrets (shape))
        if (fret > 0)
            frets.push_back (fret);
    return frets;
}

void makeGeneratedShape (std::vector<GuitarShape>& into, const Frets& lowEFirst, std::vector<std::int32_t> barres,
                         std::string name, std::string source)
{
    GuitarShape shape;
    // Mirrors the order: entry 0, the low E, goes to frets[5].
    for (std::size_t s = 0; s < 6; ++s)
        shape.frets[5 - s] = lowEFirst[s];
    shape.barres = std::move (barres);
    shape.sources = { std::move (source) };
    shape.name = std::move (name);
    into.push_back (std::move (shape));
}

std::vector<GuitarShape> barreShapes (int rootPitchClass, const std::string& qualityKey)
{
    // A root that falls on the open string moves to fret 12, its next place on that string, which
    // addBarre then turns down.
    const auto baseFret = [] (int pc) { return pc == 0 ? 12 : pc; };
    std::vector<GuitarShape> shapes;
    // The root sits on the low E string (pitch class 4) here and on the A string (9) below. Adding
    // 8 and 3 equals subtracting 4 and 9 modulo 12: C gets base 8 in the E family and base 3 in
    // the A family.
    addBarre (shapes, eFamily, baseFret (wrap12 (rootPitchClass + 8)), qualityKey);
    addBarre (shapes, aFamily, baseFret (wrap12 (rootPitchClass + 3)), qualityKey);
    return shapes;
}

std::vector<GuitarShape> searchFretWindows (const std::set<int>& chordPitchClasses)
{
    std::vector<GuitarShape> shapes;
    for (int w = 0; w <= 9; ++w)
    {
        // Each window covers five frets but stops at fret 12, so the one from fret 9 has four.
        const int end = std::min (w + 5, 13);
        Frets lowEFirst;
        int sounding = 0;
        for (int s = 0; s < 6; ++s)
        {
            for (int fret = w; fret < end; ++fret)
            {
                // Takes the lowest fitting fret on each string and mutes strings without one. For
                // C major (0, 4, 7) the window from fret 0 gives 0 3 2 0 1 0. Nothing here ensures
                // that the root sounds or that the chord is complete; findGuitarShapes and
                // scoreShape deal with that.
                if (chordPitchClasses.count (wrap12 (kOpenStringPitchClasses[s] + fret)) != 0)
                {
                    lowEFirst[static_cast<std::size_t> (s)] = fret;
                    ++sounding;
                    break;
                }
            }
        }
        if (sounding >= 3)
            makeGeneratedShape (shapes, lowEFirst, {}, "search from fret " + std::to_string (w), "generated-search");
    }
    return shapes;
}

ShapeCandidate scoreShape (const GuitarShape& shape, int rootPitchClass, const std::set<int>& chordPitchClasses)
{
    ShapeCandidate candidate;
    candidate.shape = shape;

    const auto sounded = shapePitchClasses (shape);
    for (const int pc : chordPitchClasses)
        if (sounded.count (pc) == 0)
            candidate.missing.insert (pc);

    const auto strings = soundedStrings (shape);
    const auto fretted = frettedFrets (shape);
    const int span = fretted.empty() ? 0
                                     : *std::max_element (fretted.begin(), fretted.end())
                                           - *std::min_element (fretted.begin(), fretted.end());

    // Worked example, x32010 for C major with one source: nothing missing 0, source -4, span 2
    // gives 10, highest fret 3, open string -12, root in the bass -12, no inner mutes, five
    // strings 0; total -15. The barre 133211 for F gets -4 + 10 + 3 - 12 + 3 + 2 = 2.
    int score = 18 * static_cast<int> (candidate.missing.size());
    score -= 4 * static_cast<int> (std::min<std::size_t> (shape.sources.size(), 3));
    if (! fretted.empty())
        score += 5 * span + *std::max_element (fretted.begin(), fretted.end());
    if (std::any_of (strings.begin(), strings.end(), [] (const auto& sf) { return sf.second == 0; }))
        score -= 12;
    if (! strings.empty())
    {
        const auto& [bassString, bassFret] = strings.front();
        score += wrap12 (kOpenStringPitchClasses[bassString] + bassFret) == wrap12 (rootPitchClass) ? -12 : 8;

        // Muted strings between the lowest and the highest sounded string are hard to damp.
        const int lowest = strings.front().first;
        const int highest = strings.back().first;
        // The range from lowest to highest string, less the strings that sound, is the number of
        // muted ones in between, at 12 points each.
        score += 12 * ((highest - lowest + 1) - static_cast<int> (strings.size()));
    }
    if (strings.size() < 4)
        score += 8;
    else if (strings.size() == 6)
        score += 3;
    // Comes on top of the 5 per fret above: a span of 5 costs 25 + 12.
    if (span > 4)
        score += 12 * (span - 4);
    if (! shape.barres.empty())
        score += 2;

    candidate.score = score;
    return candidate;
}

bool candidateLess (const ShapeCandidate& a, const ShapeCandidate& b)
{
    // Completeness outranks playability: a shape with fewer missing tones comes first whatever its
    // score. The fret key settles ties, so the order does not depend on std::sort, which is not
    // stable.
    if (a.missing.size() != b.missing.size())
        return a.missing.size() < b.missing.size();
    if (a.score != b.score)
        return a.score < b.score;
    return fretKey (a.shape) < fretKey (b.shape);
}

std::vector<GuitarShape> findGuitarShapes (const std::string& root, const std::string& qualityKey,
                                           const std::vector<int>& intervals, int maxShapes)
{
    const int rootPc = rootPitchClass (root);
    char sharp[HC_NAME_BUFFER] = {};
    // Database keys use sharp names, so a flat root such as "Db" has to be turned into "C#" before
    // the lookup.
    hc_note_name (rootPc, HC_SHARPS, sharp, sizeof (sharp));

    std::set<int> chordPcs;
    // Intervals above an octave fold down: 14 counts as 2. The list must hold the root itself (0
    // or a multiple of 12), because the filter below wants the root sounded and also among these
    // tones.
    for (const int interval : intervals)
        chordPcs.insert (wrap12 (rootPc + interval));

    std::vector<GuitarShape> candidates;
    if (const auto found = database().find (std::string (sharp) + ":" + qualityKey); found != database().end())
        candidates = found->second;
    for (auto& shape : barreShapes (rootPc, qualityKey))
        candidates.push_back (std::move (shape));
    for (auto& shape : searchFretWindows (chordPcs))
        candidates.push_back (std::move (shape));

    std::unordered_set<std::string> seen;
    std::vector<ShapeCandidate> survivors;
    for (const auto& shape : candidates)
    {
        // The first of equal fingerings wins, so a database shape keeps its name and tags.
        if (! seen.insert (fretKey (shape)).second)
            continue;
        const auto sounded = shapePitchClasses (shape);
        if (sounded.empty() || sounded.count (rootPc) == 0)
            continue;
        // Foreign notes rule a shape out, whereas missing chord tones just cost it rank.
        if (std::any_of (sounded.begin(), sounded.end(), [&] (int pc) { return chordPcs.count (pc) == 0; }))
            continue;
        survivors.push_back (scoreShape (shape, rootPc, chordPcs));
    }
    std::sort (survivors.begin(), survivors.end(), candidateLess);

    // A negative maxShapes becomes 0 before the cast; cast directly, it would turn into a huge
    // count.
    const std::size_t count = std::min<std::size_t> (survivors.size(), static_cast<std::size_t> (std::max (maxShapes, 0)));
    std::vector<GuitarShape> result;
    result.reserve (count);
    for (std::size_t i = 0; i < count; ++i)
        result.push_back (std::move (survivors[i].shape));
    return result;
}
} // namespace qel::shapes
