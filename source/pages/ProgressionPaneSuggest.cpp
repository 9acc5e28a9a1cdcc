/*
 * Asks the theory code for chords that suit a palette key and writes the chosen ones into the
 * slots. buildSuggestionContext feeds the picker, the fill and mutate commands and the dice alike.
 * writeSuggestion takes a key out of the scale, so its chord no longer steers the suggestions for
 * other keys, while chooseSuggestion leaves the key's place in the scale alone. After a write,
 * recomputeAnalysis has to run so the piano shows the new chord, and selecting the slot again
 * brings the card up to date.
 */
#include "pages/ProgressionPane.h"

#include "core/theory/SuggestionAdapter.h"
#include "theme/ProfileScope.h"

#include <algorithm>
#include <set>

namespace qel
{
namespace
{
// Limits how far down a key's suggestion list the dice can reach.
constexpr size_t maxDiceCandidates = 8;

// Two suggestions are the same chord when root and quality match as text, whatever their numeral
// or score. Spelling counts: "C#|m" and "Db|m" are different entries.
std::string usedChordKey (const std::string& root, const std::string& quality)
{
    return root + "|" + quality;
}

std::string usedChordKey (const Suggestion& suggestion)
{
    return usedChordKey (suggestion.root, suggestion.quality);
}

// Each chord once, at its best-scored place.
std::vector<Suggestion> withoutRepeats (std::vector<Suggestion> list)
{
    // Relies on the list being ordered best first: insert reports false for a chord already seen,
    // so the later, weaker copy is dropped.
    std::set<std::string> kept;
    std::vector<Suggestion> out;
    out.reserve (list.size());
    for (auto& suggestion : list)
        if (kept.insert (usedChordKey (suggestion)).second)
            out.push_back (std::move (suggestion));
    return out;
}
} // namespace

//==============================================================================
std::vector<Suggestion> ProgressionPane::buildSuggestionContext (int index) const
{
    QEL_PROFILE_SCOPE ("ProgressionPane::buildSuggestionContext");

    // The keys in one row, each seeing its two neighbours; only the scale's own chords speak.
    std::vector<theory::SuggestionCell> cells (slots.size());
    // Cells of keys outside the scale stay blank, which is how chords written by writeSuggestion
    // are kept from influencing the result.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].diatonic)
        {
            cells[i].root = slots[i].rootName;
            cells[i].quality = slots[i].qualityKey;
        }

    static const std::map<std::string, bool> sides { { "left", true }, { "right", true } };
    return theory::suggestChords (cells, index, toolbar.getKeyName().toStdString(),
                                  toolbar.getScaleName().toStdString(), toolbar.isSevenths(), sides, (int) slots.size());
}

void ProgressionPane::refreshSuggestions()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::refreshSuggestions");

    // Rebuilding now would delete the tile being dragged; the end of the drag catches up.
    if (isDragAndDropActive())
    {
        suggestionsDeferred = true;
        return;
    }

    // With no slots there is not even a first key to ask about.
    if (slots.empty())
    {
        picker.clearSuggestions();
        return;
    }

    // Without a selection the picker shows suggestions for the first key.
    const int index = isValidSlot (selectedSlot) ? selectedSlot : 0;
    picker.setKeyContext (toolbar.getKey(), toolbar.getScalePitchClasses());
    picker.setSuggestions (buildSuggestionContext (index), useJazzSymbols);
}

std::vector<Suggestion> ProgressionPane::suggestionsForSelected() const
{
    if (! isValidSlot (selectedSlot))
        return {};
    return withoutRepeats (buildSuggestionContext (selectedSlot));
}

//==============================================================================
void ProgressionPane::writeSuggestion (int index, const Suggestion& suggestion)
{
    // The index is not checked here; callers have to pass a valid slot.
    auto& slot = slots[(size_t) index];
    slot.rootName = suggestion.root;
    slot.qualityKey = suggestion.quality;
    slot.functionLabel = suggestion.roman;
    // Together with scaleDegree -1 this marks the chord as not the scale's own, and
    // buildSuggestionContext then skips it.
    slot.diatonic = false;
    slot.scaleDegree = -1;
}

void ProgressionPane::setSlotChord (const Suggestion& suggestion, bool trigger)
{
    if (! isValidSlot (selectedSlot))
        return;

    const auto chosen = suggestion; // the list it came from is rebuilt below
    writeSuggestion (selectedSlot, chosen);
    recomputeAnalysis();
    // Selecting the same slot again makes the card show its new chord, and it has to happen before
    // the trigger.
    selectSlot (selectedSlot);
    if (trigger)
        triggerSelectedSlot();
}

void ProgressionPane::chooseSuggestion (const Suggestion& suggestion)
{
    if (! isValidSlot (selectedSlot))
        return;

    // A chosen chord keeps the key's place in the scale, so a key of the scale still serves
    // as its neighbours' context with its new chord.
    const auto chosen = suggestion;
    auto& slot = slots[(size_t) selectedSlot];
    slot.rootName = chosen.root;
    slot.qualityKey = chosen.quality;
    slot.functionLabel = chosen.roman;

    recomputeAnalysis();
    selectSlot (selectedSlot);
    triggerSelectedSlot();
}

void ProgressionPane::fillSelectedSlot()
{
    // Works just on an empty, unlocked key. The validity test comes first because the other two
    // index the lists directly.
    if (! isValidSlot (selectedSlot) || ! slots[(size_t) selectedSlot].rootName.empty()
        || lockedSlots[(size_t) selectedSlot])
        return;

    const auto list = suggestionsForSelected();
    if (! list.empty())
        setSlotChord (list.front(), true);
}

void ProgressionPane::mutateSelectedSlot()
{
    // The counterpart of fillSelectedSlot: this one needs a key that already has a chord.
    if (! isValidSlot (selectedSlot) || slots[(size_t) selectedSlot].rootName.empty()
        || lockedSlots[(size_t) selectedSlot])
        return;

    const auto list = suggestionsForSelected();
    if (list.empty())
        return;

    const auto& slot = slots[(size_t) selectedSlot];
    const auto current = std::find_if (list.begin(), list.end(), [&slot] (const Suggestion& s) {
        return s.root == slot.rootName && s.quality == slot.qualityKey;
    });
    const auto position = current == list.end() ? -1 : (int) (current - list.begin());
    // Steps to the next suggestion and wraps round: in a list of 5, position 4 gives (4 + 1) % 5 =
    // 0. A chord not in the list has position -1 and so starts at 0. The empty list was ruled out
    // above, as it would divide by zero.
    setSlotChord (list[(size_t) ((position + 1) % (int) list.size())], true);
}

//==============================================================================
std::vector<int> ProgressionPane::diceWeights (const std::vector<int>& scores)
{
    std::vector<int> weights;
    if (scores.empty())
        return weights;

    // Expects scores ordered best first with lower meaning better, so the last is the worst.
    // Scores 2, 5 and 9 become weights 8, 5 and 1; the added 1 leaves even the worst a chance.
    const int worst = scores.back();
    weights.reserve (scores.size());
    for (const int score : scores)
        weights.push_back (worst - score + 1);
    return weights;
}

int ProgressionPane::dicePick (const std::vector<int>& weights, std::uint32_t draw)
{
    long long total = 0;
    for (const int weight : weights)
        total += weight;

    // The draw is reduced to a point within the total, and the loop finds the weight that covers
    // it. With weights 8, 5, 1 and draw 23, 23 % 14 = 9; taking off 8 leaves 1, taking off 5 goes
    // below zero, so index 1 is picked. An empty list or a zero total gives 0.
    long long remaining = total > 0 ? (long long) (draw % (std::uint64_t) total) : 0;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        remaining -= weights[i];
        if (remaining < 0)
            return (int) i;
    }
    return 0;
}

void ProgressionPane::diceFill()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::diceFill");

    // Chords already on the palette, joined by each new pick below, so the dice do not place a
    // chord twice.
    std::set<std::string> used;
    for (const auto& slot : slots)
        if (! slot.rootName.empty())
            used.insert (usedChordKey (slot.rootName, slot.qualityKey));

    bool filledSelected = false;
    int filled = 0;
    for (size_t k = 0; k < slots.size(); ++k)
    {
        if (! slots[k].rootName.empty() || lockedSlots[k])
            continue;

        // Keys filled earlier in this walk are no longer the scale's: only their chords count.
        const auto list = buildSuggestionContext ((int) k);
        std::set<std::string> met;
        // These point into list, which stays unchanged until the end of this pass.
        std::vector<const Suggestion*> candidates;
        for (const auto& suggestion : list)
        {
            const auto chord = usedChordKey (suggestion);
            // met drops repeats within this list, used drops chords already on a key.
            if (! met.insert (chord).second || used.count (chord) > 0)
                continue;
            candidates.push_back (&suggestion);
            if (candidates.size() == maxDiceCandidates)
                break;
        }
        if (candidates.empty())
            continue;

        // Candidates keep the list's order, so the last score is the worst, as diceWeights
        // requires.
        std::vector<int> scores;
        for (const auto* candidate : candidates)
            scores.push_back (candidate->score);
        const auto* pick = candidates[(size_t) dicePick (diceWeights (scores), hc_rng_next (&diceRng))];

        used.insert (usedChordKey (*pick));
        writeSuggestion ((int) k, *pick);
        ++filled;
        filledSelected = filledSelected || (int) k == selectedSlot;
    }

    if (filled == 0)
        return;

    // The piano is updated once after the walk, not for each filled key.
    recomputeAnalysis();
    refreshMarkers();
    // The card would otherwise go on showing the selected key as empty.
    if (filledSelected && ! externalChordShown)
        selectSlot (selectedSlot);
    refreshSuggestions();
    repaint();
}

//==============================================================================
bool ProgressionPane::isSuggestionTile (juce::Component* source) const
{
    return picker.findSuggestionForTile (source) != nullptr;
}

bool ProgressionPane::isPaletteKeyHeld() const noexcept
{
    return hasHeldKeys() || std::find (lettersDown.begin(), lettersDown.end(), true) != lettersDown.end();
}

void ProgressionPane::dropSuggestionOnKey (int note, juce::Component* source)
{
    const auto* tile = picker.findSuggestionForTile (source);
    if (tile == nullptr)
        return;
    const int index = note - firstNote;
    // Rejects notes without a usable key before writeSuggestion indexes the slot unchecked.
    if (! isEnabledSlot (index))
        return;
    // Copied because refreshSuggestions can replace the picker's list, and the tile's chord with
    // it.
    const auto suggestion = *tile;

    // While the musician plays, the chord goes onto the key without taking the selection.
    if (isPaletteKeyHeld() || sounding)
    {
        writeSuggestion (index, suggestion);
        recomputeAnalysis();
        if (index == selectedSlot)
            selectSlot (index);
        refreshPianoHighlights();
        return;
    }

    // setSlotChord writes to selectedSlot, so this order relies on playSlot having moved the
    // selection to the dropped-on key.
    playSlot (index, false);
    setSlotChord (suggestion, false);
    refreshSuggestions();
}
} // namespace qel
