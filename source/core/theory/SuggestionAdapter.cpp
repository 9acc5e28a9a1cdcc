/*
 * Feeds the suggestion engine from a chord grid and turns its numeric results back into text.
 * suggestChords checks index, scale and key, picks the neighbours that exist and are switched on,
 * converts them through contextChord and runs the engine once. It then names root, quality, tier
 * and strategy of each result, in the order the engine wrote them. contextChord takes its tones
 * from chordNoteNames, so the engine sees them in the cell's rotation.
 */
#include "core/theory/SuggestionAdapter.h"

#include "core/hc/HcNotes.h"
#include "core/hc/HcSuggest.h"
#include "core/theory/ScaleChords.h"
#include "core/theory/TheoryTables.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace qel::theory
{
namespace
{
// Position is the link between these tables and the engine: its strategy number indexes this list,
// and strategyLabel uses the position found here to read kStrategyLabels. An entry added or moved
// in one must be added or moved in the other. kTierNames is indexed by the engine's tier number in
// the same way.
constexpr std::array<const char*, 8> kStrategyIds = { "functional", "voice_leading", "circle", "modal",
                                                      "leading_tone", "relative", "cadence", "extension" };
constexpr std::array<const char*, 8> kStrategyLabels = { "Functional", "Voice-Leading", "Circle", "Modal",
                                                         "Leading-Tone", "Relative", "Cadence", "Extension" };
constexpr std::array<const char*, 5> kTierNames = { "safe", "borrowed", "secondary_dominant", "chromatic_mediant",
                                                    "advanced" };

// A side that is missing from the map counts as switched off.
bool sideOn (const std::map<std::string, bool>& sides, const char* side)
{
    const auto found = sides.find (side);
    return found != sides.end() && found->second;
}

std::string noteNameIn (int pitchClass, HcSpelling spelling)
{
    char name[HC_NAME_BUFFER] = {};
    hc_note_name (pitchClass, spelling, name, sizeof (name));
    return name;
}

// The context record of one neighbour: root, quality and the tones in rotation order.
HcChord contextChord (const SuggestionCell& cell)
{
    HcChord chord {};
    chord.root = static_cast<std::uint8_t> (pitchClassOf (cell.root));
    const auto quality = qualityIdsByKey().find (cell.quality);
    // An unknown quality key gets id 0 here, while its tones come from the {0, 4, 7} fallback in
    // intervalsForQuality.
    chord.quality = quality != qualityIdsByKey().end() ? quality->second : 0;
    // The names are parsed straight back to pitch classes, so their spelling has no effect here;
    // what matters is their order. A root that is no note throws, and suggestChords catches that.
    const auto names = chordNoteNames (cell);
    const std::size_t count = std::min<std::size_t> (names.size(), HC_MAX_CHORD_TONES);
    for (std::size_t i = 0; i < count; ++i)
        chord.tones[i] = static_cast<std::uint8_t> (pitchClassOf (names[i]));
    chord.toneCount = static_cast<std::uint8_t> (count);
    return chord;
}
} // namespace

std::vector<std::string> chordNoteNames (const SuggestionCell& cell)
{
    if (cell.root.empty())
        return {};

    const auto intervals = intervalsForQuality (cell.quality);
    const int root = pitchClassOf (cell.root);
    std::vector<int> pcs;
    for (const int interval : intervals)
        pcs.push_back (((root + interval) % 12 + 12) % 12);

    const int n = static_cast<int> (pcs.size());
    // The inner remainder can be negative, so n is added before the second one. For C major (0, 4,
    // 7), rotation 1 gives start 1 and the order E, G, C; rotation -1 gives start 2 and G, C, E.
    const int start = (n + cell.rotation % n) % n;
    const HcSpelling spelling = keySpellingName (cell.root) == "flat" ? HC_FLATS : HC_SHARPS;
    std::vector<std::string> names;
    names.reserve (pcs.size());
    for (int i = 0; i < n; ++i)
        names.push_back (noteNameIn (pcs[static_cast<std::size_t> ((start + i) % n)], spelling));
    return names;
}

std::vector<Suggestion> suggestChords (const std::vector<SuggestionCell>& cells, int index, const std::string& key,
                                       const std::string& scaleName, bool sevenths,
                                       const std::map<std::string, bool>& sides, int rowWidth)
{
    const int cellCount = static_cast<int> (cells.size());
    if (index < 0 || index >= cellCount)
        return {};

    // A width below 2 means a single column: column is then 0 and row equals index, so only
    // "above" and "below" can pass their geometry tests.
    const int width = rowWidth >= 2 ? rowWidth : 1;
    const int column = index % width;
    const int row = index / width;

    const auto scale = scaleIdsByName().find (scaleName);
    if (scale == scaleIdsByName().end())
        return {};
    int keyPc = 0;
    try
    {
        keyPc = pitchClassOf (key);
    }
    catch (const std::invalid_argument&)
    {
        return {};
    }

    std::vector<int> neighbours;
    // The geometry test keeps a sideways step from slipping into another row. With width 4, index
    // 4 sits in column 0, so index 3, the end of the row above, is not taken as its left
    // neighbour. Neighbours are collected as left, right, above, below, and the engine receives
    // its context in that order.
    const auto consider = [&] (bool geometry, const char* side, int neighbour) {
        if (geometry && sideOn (sides, side) && neighbour >= 0 && neighbour < cellCount)
            neighbours.push_back (neighbour);
    };
    consider (column > 0, "left", index - 1);
    consider (column < width - 1, "right", index + 1);
    consider (row >= 1, "above", index - width);
    consider (row < cellCount / width - 1, "below", index + width);

    std::vector<HcChord> context;
    for (const int n : neighbours)
    {
        const auto& cell = cells[static_cast<std::size_t> (n)];
        if (cell.root.empty())
            continue;
        try
        {
            context.push_back (contextChord (cell));
        }
        catch (const std::invalid_argument&)
        {
            // A hand-edited or imported cell whose root is no note gives no context.
        }
    }

    std::array<HcSuggestion, HC_MAX_SUGGESTIONS> results {};
    std::uint8_t count = 0;
    // At most four neighbours can be in the context, so the narrowing cast loses nothing.
    hc_suggest_next (keyPc, scale->second, context.data(), static_cast<std::uint8_t> (context.size()), sevenths,
                     nullptr, 0, results.data(), HC_MAX_SUGGESTIONS, &count);

    // Scale tones are named as the scale spells them (as scaleChords does), so they keep their
    // degree in the numeral: the Bb of D minor, not A#. Other roots follow the key's own habit.
    const HcSpelling keySpelling = keySpellingName (key) == "flat" ? HC_FLATS : HC_SHARPS;
    const HcSpelling scaleSpelling = chooseScaleSpelling (keyPc, scale->second, keySpelling);
    std::array<bool, 12> inScale {};
    for (const int tone : scaleNotes (scale->second, keyPc))
        inScale[static_cast<std::size_t> (tone % 12)] = true;

    std::vector<Suggestion> out;
    out.reserve (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const HcSuggestion& r = results[i];
        Suggestion s;
        // The range test has to come first because inScale has twelve entries; a root of 12 or
        // more takes the key's spelling.
        s.root = noteNameIn (r.root, r.root < 12 && inScale[r.root] ? scaleSpelling : keySpelling);
        const auto quality = qualityKeysById().find (r.quality);
        s.quality = quality != qualityKeysById().end() ? quality->second : "?";
        s.tier = (r.tier >= 0 && r.tier < static_cast<int> (kTierNames.size())) ? kTierNames[static_cast<std::size_t> (r.tier)]
                                                                                : kTierNames[0];
        s.strategy = (r.strategy >= 0 && r.strategy < static_cast<int> (kStrategyIds.size()))
                         ? kStrategyIds[static_cast<std::size_t> (r.strategy)]
                         : kStrategyIds[0];
        // A strategy number outside the table has already become "functional" and so takes the
        // engine's label too. The other branch derives the numeral from the spelled name, so
        // s.root must be set before this point.
        if (s.strategy == "functional")
            s.roman = r.label != nullptr ? r.label : "";
        else
            s.roman = romanNumeralFor (s.root, key, scaleName);

        if (r.tier == HC_TIER_SECONDARY_DOMINANT && r.label != nullptr)
        {
            // Keeps what follows the first slash: "V/ii" gives "ii". A label with no slash, or
            // with nothing after it, is used whole.
            const char* slash = std::strchr (r.label, '/');
            s.target = (slash != nullptr && slash[1] != '\0') ? std::string (slash + 1) : std::string (r.label);
        }
        s.distance = r.distance;
        s.score = r.score;
        s.special = r.special != 0;
        out.push_back (std::move (s));
    }
    return out;
}

const std::vector<std::string>& strategyIds()
{
    static const std::vector<std::string> ids (kStrategyIds.begin(), kStrategyIds.end());
    return ids;
}

std::string strategyLabel (const std::string& strategyId)
{
    for (std::size_t i = 0; i < kStrategyIds.size(); ++i)
        if (strategyId == kStrategyIds[i])
            return kStrategyLabels[i];
    return strategyId;
}
} // namespace qel::theory
