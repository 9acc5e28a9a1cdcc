/*
 * Keeps one chord and decides how it sounds: inversion, octave, note names and the guitar shape
 * shown. Most operations change the state, let applyVoicing rebuild the notes, publish them as the
 * last voicing and then call the hooks. The inversion is one running number: its remainder by the
 * note count is the position, its quotient an octave shift on top of the base octave. Voice
 * leading scores candidates against the last voicing, so it has to run before the new notes are
 * published over it.
 */
#include "pages/ChordVoicingModel.h"

#include "core/hc/HcMidi.h"
#include "core/shapes/ShapeSearch.h"
#include "core/theory/TheoryTables.h"
#include "pages/ChordLabels.h"
#include "theme/AccidentalText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace qel
{
namespace
{
constexpr int maxTones = 8; // the quality table holds at most 7 intervals

// Rounds down where C++ rounds towards zero, to match positiveMod: with 3 notes, inversion -1 is
// octave shift -1 and position 2.
int floorDiv (int a, int n)
{
    const int q = a / n;
    return (a % n != 0 && ((a < 0) != (n < 0))) ? q - 1 : q;
}

int positiveMod (int a, int n)
{
    return ((a % n) + n) % n;
}

// The count must not be zero. The fraction is dropped: 60, 64, 67 give 191 / 3 = 63.
int meanOf (const int* notes, int count)
{
    long sum = 0;
    for (int i = 0; i < count; ++i)
        sum += notes[i];
    return (int) (sum / count);
}

// buildVoicingNotes into a fixed buffer, so that voice leading tries its 7 x 7 candidates
// without allocating. Returns the note count.
int buildVoicing (int rootPc, const int* intervals, int count, int inversion, int octave, int* out)
{
    if (count <= 0)
        return 0;
    count = std::min (count, maxTones);

    int o = octave;
    for (int i = 0; i < count; ++i)
    {
        // Octave 4 puts C at 60. Each tone is folded into one octave and then raised until it lies
        // above the one before; o keeps the raise for later tones. A major in octave 4: 69, then
        // 61 becomes 73, then 76.
        int note = positiveMod (rootPc + intervals[i], 12) + 12 * o + 12;
        if (i > 0)
            while (note <= out[i - 1])
            {
                note += 12;
                ++o;
            }
        out[i] = note;
    }

    const int k = positiveMod (inversion, count);
    if (k > 0)
    {
        // Lifts the k lowest notes by octaves until they are above note k, then sorts. C major 60,
        // 64, 67 with k = 1 turns 60 into 72 and gives 64, 67, 72.
        const int above = out[k];
        for (int i = 0; i < k; ++i)
            while (out[i] <= above)
                out[i] += 12;
        std::sort (out, out + count);
    }
    return count;
}

juce::String noteNameOf (int note, bool flats)
{
    char name[6] = {};
    // Clamped before the cast, which could otherwise wrap a far-off note round to a valid one.
    hc_midi_note_name ((std::int16_t) std::clamp (note, (int) INT16_MIN, (int) INT16_MAX), flats ? HC_FLATS : HC_SHARPS,
                       name, sizeof (name));
    return withAccidentalGlyphsCompact (name);
}
} // namespace

std::vector<int> buildVoicingNotes (int rootPitchClass, const std::vector<int>& intervals, int inversion, int octave)
{
    std::array<int, maxTones> notes {};
    const int count = buildVoicing (rootPitchClass, intervals.data(), (int) intervals.size(), inversion, octave,
                                    notes.data());
    return { notes.begin(), notes.begin() + count };
}

//==============================================================================
ChordVoicingModel::ChordVoicingModel()
{
    voicing = { 60, 64, 67 };
    setChord ("C", "M", { "C4", "E4", "G4" }, "C", "Major", 0, false);
}

void ChordVoicingModel::call (const std::function<void()>& hook) const
{
    if (hook)
        hook();
}

void ChordVoicingModel::notifyIf (bool notify) const
{
    if (notify)
        call (onChange);
}

// At least 1 while there is a root, even for a quality without intervals, because callers divide
// by it. Zero means no chord.
int ChordVoicingModel::getNoteCount() const noexcept
{
    return root.isEmpty() ? 0 : std::max (1, (int) intervals.size());
}

int ChordVoicingModel::getInversionIndex() const noexcept
{
    const int n = getNoteCount();
    return n > 0 ? positiveMod (inversion, n) : 0;
}

// With 3 notes, base octave 4 and inversion 4, the shift is 1: position 1 in octave 5.
int ChordVoicingModel::getEffectiveOctave() const noexcept
{
    const int n = getNoteCount();
    const int shift = n > 0 ? floorDiv (inversion, n) : 0;
    return std::clamp (octave + shift, lowestOctave, highestOctave);
}

// The pointer goes into shapes and is good only until they are loaded again or cleared.
const shapes::GuitarShape* ChordVoicingModel::getShownShape() const noexcept
{
    if (shapes.empty())
        return nullptr;
    return &shapes[(size_t) std::clamp (guitarVoicingIndex, 0, (int) shapes.size() - 1)];
}

//==============================================================================
void ChordVoicingModel::storeChord (const juce::String& newRoot, const juce::String& newQuality)
{
    root = newRoot;
    quality = newQuality;
    intervals = theory::intervalsForQuality (quality.toStdString());
    // A root that is no note voices as C.
    rootPitchClass = std::max (pitchClassOfNoteName (root), 0);
}

void ChordVoicingModel::voiceNewChord (int index)
{
    // Without a chord to lead from, or without leading, the chord starts afresh.
    if (! autoInvert || record().notes.empty())
    {
        inversion = 0;
        octave = preferredOctave;
    }
    // Reads the last voicing, so it comes before publishLastVoicing, which overwrites it with this
    // chord. With leading on, the base octave reached so far stays the starting point of the
    // search.
    chooseVoiceLeading();
    loadGuitarVoicings (index);
    applyVoicing();
    publishLastVoicing();
    call (onRefresh);
}

void ChordVoicingModel::setChord (const juce::String& newRoot, const juce::String& newQuality,
                                  const juce::StringArray& newNoteNames, const juce::String& keyName,
                                  const juce::String& scaleName, int index, bool notify)
{
    storeChord (newRoot, newQuality);
    noteNames = newNoteNames; // replaced by the voicing's own names below
    key = keyName;
    scale = scaleName;
    voiceNewChord (index);
    notifyIf (notify);
}

void ChordVoicingModel::clearChord (bool notify)
{
    storeChord ({}, {});
    shapes.clear();
    // Only the model's own record is emptied; a bound one keeps its notes.
    own = {};
    inversion = 0;
    guitarVoicingIndex = 0;
    octave = preferredOctave;
    applyVoicing();
    call (onShapeChanged);
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::stepInversion (int delta, bool notify)
{
    if (locked || getNoteCount() < 2)
        return;
    // Stepping past the last position moves into the next octave: with 3 notes, 2 + 1 = 3 is
    // position 0 one octave up. In the highest octave the shift is cut off, so the same step
    // returns to position 0 of that octave.
    inversion += delta;
    normaliseInversion();
    applyVoicing();
    publishLastVoicing();
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::stepOctave (int delta, bool notify)
{
    if (locked)
        return;
    octave = std::clamp (octave + delta, lowestOctave, highestOctave);
    applyVoicing();
    publishLastVoicing();
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::stepGuitarVoicing (int delta, bool notify)
{
    if (locked || shapes.empty())
        return;
    const int count = (int) shapes.size();
    // Wraps at both ends: one step back from shape 0 of 5 gives 4. The shape does not alter the
    // voicing's notes, so nothing is published.
    guitarVoicingIndex = positiveMod ((guitarVoicingIndex + delta) % count, count);
    call (onShapeChanged);
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::setGuitarVoicingIndex (int index, bool notify)
{
    if (locked || shapes.empty())
        return;
    // Unlike a step, an index out of range stops at the nearest end.
    guitarVoicingIndex = std::clamp (index, 0, (int) shapes.size() - 1);
    call (onShapeChanged);
    call (onRefresh);
    notifyIf (notify);
}

// Not held back by the lock, unlike the steps.
void ChordVoicingModel::setInversionAndOctave (int newInversion, int newOctave, bool notify)
{
    if (root.isEmpty())
        return;

    // The state sounds in clamp(octave + shift, 2, 7). Clamping the base octave first would
    // move a state stored with a base octave outside 2..7 (a preferred octave of 0, 1 or 8)
    // to another octave; the shift is adjusted so that the state sounds where it did.
    const int n = getNoteCount();
    const int sounding = std::clamp (newOctave + floorDiv (newInversion, n), lowestOctave, highestOctave);
    // For 3 notes, octave 1 with inversion 4 sounds in octave 2 at position 1. The base becomes 2
    // and the inversion 1 + 3 x 0 = 1, which is the same sound.
    octave = std::clamp (newOctave, lowestOctave, highestOctave);
    inversion = positiveMod (newInversion, n) + n * (sounding - octave);
    applyVoicing();
    publishLastVoicing();
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::setVoicingFromControl (float x, bool notify)
{
    if (locked || root.isEmpty())
        return;

    const int n = getNoteCount();
    // The control runs over 6 octaves of n positions each. With 3 notes the last is 17; x = 0.5
    // gives 8.5, rounded to 8: position 2 in octave 2 + 2 = 4.
    const int last = 6 * n - 1;
    const float rounded = std::nearbyint ((float) last * x); // ties to even
    // Compared as floats before the cast, so an x outside 0..1 lands on an end, and NaN on 0.
    const int e = rounded > (float) last ? last : (rounded > 0.0f ? (int) rounded : 0);
    inversion = e % n;
    octave = e / n + lowestOctave;
    normaliseInversion();
    applyVoicing();
    publishLastVoicing();
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::setAutoInvert (bool on, bool notify)
{
    // With no change the hooks stay silent too, even when notify is set.
    if (on == autoInvert)
        return;
    autoInvert = on;
    // Switching on voices the present chord anew against the last voicing; switching off keeps
    // inversion and octave as they are.
    if (on && ! root.isEmpty())
        chooseVoiceLeading();
    applyVoicing();
    call (onRefresh);
    publishLastVoicing();
    notifyIf (notify);
}

void ChordVoicingModel::setLocked (bool on, bool notify)
{
    // Both flags are compared because clickLockToggle has already moved lockToggle when it calls
    // this.
    if (on == locked && on == lockToggle)
        return;

    if (on)
    {
        // A locked voicing is a saved one, and stays where it is.
        autoInvert = false;
        saved = true;
        applyVoicing();
        publishLastVoicing();
    }
    else
    {
        // Locking set saved, so leading comes back on unlocking only if saved was cleared in
        // between.
        setAutoInvert (! saved, false);
    }

    locked = on;
    lockToggle = on;
    call (onTogglesChanged);
    call (onRefresh);
    notifyIf (notify);
}

void ChordVoicingModel::setSaved (bool on, bool notify)
{
    saved = on;
    call (onTogglesChanged);
    // Leading is the opposite of saved, but stays off under a lock.
    setAutoInvert (! on && ! locked, notify);
}

void ChordVoicingModel::setPreferredOctave (int newOctave, bool notify)
{
    const int p = std::clamp (newOctave, 0, 8);
    if (p == preferredOctave)
        return;
    preferredOctave = p;

    // At full speed the octave jumps to the preferred one; below that it goes part of the way.
    // From 4 towards 6 at speed 0.5 it moves by 1, to 5; at speed 0 it stays.
    if (octaveCorrectionSpeed >= 1.0f)
        octave = std::clamp (p, lowestOctave, highestOctave);
    else
        octave = std::clamp (octave + (int) std::lroundf ((float) (p - octave) * octaveCorrectionSpeed), lowestOctave,
                             highestOctave);

    if (! root.isEmpty())
    {
        applyVoicing();
        call (onRefresh);
    }
    notifyIf (notify);
}

void ChordVoicingModel::setOctaveCorrectionSpeed (float speed)
{
    const float clamped = std::clamp (speed, 0.0f, 1.0f);
    if (clamped == octaveCorrectionSpeed)
        return;
    octaveCorrectionSpeed = clamped;
    if (root.isEmpty())
        return;
    // The result is not published, so further changes of the speed are scored against the same
    // earlier notes.
    chooseVoiceLeading();
    applyVoicing();
    call (onRefresh);
}

void ChordVoicingModel::setAccidentalStyle (const juce::String& style, bool notify)
{
    // Any style other than "flat" counts as sharp.
    const juce::String stored = style == "flat" ? "flat" : "sharp";
    if (stored == accidentalStyle)
        return;
    accidentalStyle = stored;
    applyVoicing();
    call (onAccidentalStyleChanged);
    call (onRefresh);
    notifyIf (notify);
}

//==============================================================================
void ChordVoicingModel::clickSaveToggle (bool toggleState)
{
    if (locked)
    {
        // A locked voicing stays saved.
        saved = true;
        // Lets the listener put the clicked toggle back to saved.
        call (onTogglesChanged);
        return;
    }
    saved = toggleState;
    setAutoInvert (! toggleState, false);
    if (onSaveChanged)
        onSaveChanged (toggleState);
}

void ChordVoicingModel::clickLockToggle (bool toggleState)
{
    lockToggle = toggleState;
    // Passes no notification: a click is reported by onLockChanged, not onChange.
    setLocked (toggleState, false);
    if (onLockChanged)
        onLockChanged (locked);
}

void ChordVoicingModel::changeRootOrQuality (const juce::String& newRoot, const juce::String& newQuality)
{
    storeChord (newRoot, newQuality);
    noteNames.clear();
    // A chord picked by hand starts at its first guitar shape.
    voiceNewChord (0);
    call (onChange);
    if (onRootQualityChanged)
        onRootQualityChanged (root, quality);
}

void ChordVoicingModel::chooseRoot (const juce::String& newRoot)
{
    if (locked)
        return;
    if (newRoot.isEmpty())
    {
        clearChord (true);
        if (onRootQualityChanged)
            onRootQualityChanged ({}, {});
        return;
    }
    // Choosing the present root again keeps the voicing as it is.
    if (newRoot != root)
        changeRootOrQuality (newRoot, quality);
}

void ChordVoicingModel::chooseQuality (const juce::String& newQuality)
{
    if (locked)
        return;
    if (newQuality.isEmpty())
    {
        clearChord (true);
        if (onRootQualityChanged)
            onRootQualityChanged ({}, {});
        return;
    }
    // Without a root this only stores the quality and sounds nothing; a root chosen later is
    // combined with it.
    if (newQuality != quality)
        changeRootOrQuality (root, newQuality);
}

//==============================================================================
void ChordVoicingModel::bindLastVoicing (LastVoicing* newRecord)
{
    // An empty record takes over the model's own last voicing, so the next chord still has notes
    // to lead from. A filled one is left alone.
    if (newRecord != nullptr && newRecord->notes.empty() && ! own.notes.empty())
        *newRecord = own;
    // Only the pointer is kept: the record must live until another one, or null, is bound.
    bound = newRecord;
}

void ChordVoicingModel::publishLastVoicing()
{
    if (freezeLastVoicing || root.isEmpty())
        return;
    auto& target = record();
    target.notes = voicing;
    target.rootPitchClass = rootPitchClass;
}

void ChordVoicingModel::normaliseInversion()
{
    const int n = getNoteCount();
    if (n == 0)
    {
        inversion = 0;
        return;
    }
    // Limits the shift so that base octave plus shift stays within 2..7. With 3 notes, octave 6
    // and inversion 7, shift 2 is cut to 1 and the inversion becomes 1 + 3 = 4. A base octave of 0
    // is lifted the same way, by a shift of at least 2.
    const int shift = std::clamp (floorDiv (inversion, n), lowestOctave - octave, highestOctave - octave);
    inversion = positiveMod (inversion, n) + n * shift;
}

void ChordVoicingModel::applyVoicing()
{
    if (root.isEmpty())
    {
        noteNames.clear();
        voicing.clear();
        call (onVoicingApplied);
        return;
    }

    normaliseInversion();
    voicing = buildVoicingNotes (rootPitchClass, intervals, getInversionIndex(), getEffectiveOctave());

    // Notes above 127 stay in the voicing, with empty names: the card does not clip.
    const bool flats = accidentalStyle == "flat";
    noteNames.clearQuick();
    for (const int note : voicing)
        noteNames.add (noteNameOf (note, flats));
    call (onVoicingApplied);
}

// Tries every inversion in seven octaves around the last voicing and keeps the cheapest. The cost
// is 4 times the bass's movement, plus the other voices' movement paired from the lowest up, plus
// twice the change of the mean, plus a charge for distance from the preferred octave.
void ChordVoicingModel::chooseVoiceLeading()
{
    if (! autoInvert || root.isEmpty())
        return;

    const auto& previous = record().notes;
    const int n = (int) intervals.size();
    if (n < 2 || previous.empty())
    {
        inversion = 0;
        return;
    }

    std::array<int, maxTones> candidate {};
    const int* ivs = intervals.data();
    const int count = buildVoicing (rootPitchClass, ivs, n, 0, octave, candidate.data());
    const int meanPrevious = meanOf (previous.data(), (int) previous.size());
    // Centres the search on the last voicing: if its mean is 75 and the chord's in the base octave
    // 63, the shift is 12 / 12 = 1.
    const int shift = std::clamp ((int) std::lround ((double) (meanPrevious - meanOf (candidate.data(), count)) / 12.0),
                                  -4, 4);
    // Notes beyond the shorter chord have no partner and count only through the mean.
    const int compared = std::min (count, (int) previous.size());

    int bestScore = INT_MAX, bestDistance = INT_MAX, result = 0;
    for (int i = -3; i <= 3; ++i)
    {
        // Near the limits several i give the same octave; such repeats tie, and the first is kept.
        const int f = std::clamp (octave + shift + i, lowestOctave, highestOctave);
        const int distance = std::abs (f - preferredOctave);
        const int octaveTerm = (int) ((float) (200 * distance) * octaveCorrectionSpeed);
        for (int k = 0; k < n; ++k)
        {
            buildVoicing (rootPitchClass, ivs, n, k, f, candidate.data());
            int score = 4 * std::abs (candidate[0] - previous[0]);
            for (int j = 1; j < compared; ++j)
                score += std::abs (candidate[(size_t) j] - previous[(size_t) j]);
            // From C 60, 64, 67 to F, 60, 65, 69 costs 0 + 1 + 2 + 2 = 5, and 65, 69, 72 costs 40.
            // The first lies in octave 3, so with preferred octave 4 and speed 1 it is charged 200
            // more and the second wins; at speed 0 the first does.
            score += 2 * std::abs (meanOf (candidate.data(), count) - meanPrevious) + octaveTerm;

            // Equal costs go to the octave nearer the preferred one.
            if (score < bestScore || (score == bestScore && distance < bestDistance))
            {
                bestScore = score;
                bestDistance = distance;
                result = (i + shift) * n + k;
            }
        }
    }
    // Stored as a shift from the base octave; normalising turns it into the octave scored.
    inversion = result;
}

void ChordVoicingModel::loadGuitarVoicings (int preferredIndex)
{
    shapes.clear();
    guitarVoicingIndex = 0;
    if (root.isEmpty())
    {
        call (onShapeChanged);
        return;
    }

    try
    {
        shapes = shapes::findGuitarShapes (root.toStdString(), quality.toStdString(), intervals, maxGuitarShapes);
    }
    catch (const std::invalid_argument&)
    {
        // A root that is no note voices as C but has no shapes; letting the search's error out
        // of a card operation would end the program.
        shapes.clear();
    }

    // An index past the end falls on the last shape: 9 with 5 shapes gives 4.
    guitarVoicingIndex = preferredIndex < 0 ? 0 : std::min (preferredIndex, (int) shapes.size() - 1);
    call (onShapeChanged);
}
} // namespace qel
