/*
 * Draws a piano keyboard for a span of MIDI notes and turns presses and tile drags into callbacks.
 * layoutKeys sorts the notes from lowestNote on into white and black keys, updateMetrics turns the
 * white key count and the component's size into pixel geometry, and getKeyBounds reads both for
 * painting and hit testing alike. Whatever changes lowestNote or keyCount must call layoutKeys
 * afterwards. Marks, labels, locks and tiles are stored by note number, so they survive a move of
 * the visible range. In range mode 1, fitRangeToNotes chooses lowestNote by itself.
 */
#include "ui/PianoWidget.h"

#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qel
{

namespace
{
// Key sizes at scale 1. computeKeyMetrics multiplies all four by one factor, so the keys keep
// their proportions until rounding or lack of room interferes.
constexpr int designKeyWidth = 48;
constexpr int designKeyHeight = 240;
constexpr int designBlackWidth = 30;
constexpr int designBlackHeight = 150;

bool isWhitePitchClass (int pc)
{
    return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

int pitchClassOf (int note)
{
    // The % operator keeps the sign of a negative note, so 12 is added before the second one: -1
    // becomes 11, not -1.
    return ((note % 12) + 12) % 12;
}

// What a MIDI keyboard can show: notes 0 to 127, so at most 11 octaves.
constexpr int highestNote = 127;
constexpr int maxOctaves = 11;

// floor (max (note, 0) / 12) * 12
int octaveStart (int note)
{
    // 61 gives 60, 127 gives 120 and any negative note gives 0.
    return (std::max (note, 0) / 12) * 12;
}

int clampOctaves (int octaves)
{
    return std::clamp (octaves, 1, maxOctaves);
}

juce::Path bottomRoundedKey (juce::Rectangle<float> r, float radius)
{
    juce::Path p;
    // The four flags round the bottom corners and leave the top ones square.
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, false, false, true, true);
    return p;
}
} // namespace

juce::String pianoNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 60 gives 5 - 1, so "C4". The floor matters below zero: -1 belongs to octave -2, while
    // integer division would put it in -1.
    const int octave = (int) std::floor ((double) note / 12.0) - 1;
    return juce::String (names[pitchClassOf (note)]) + juce::String (octave);
}

// Fits whiteKeys keys into the area at the largest scale that both directions allow, rounds sizes
// down to whole pixels and centres the result.
PianoKeyMetrics computeKeyMetrics (int width, int height, int whiteKeys)
{
    PianoKeyMetrics m;
    const int n = std::max (whiteKeys, 0);
    // Even the fallback returns one zero entry per white key, so an index that is valid for
    // whiteKeys is valid here too. Its whiteKeyHeight stays unset, which hasLayout checks.
    auto degenerate = [&] {
        m.whiteKeyX.assign ((size_t) n, 0);
        m.whiteKeyWidths.assign ((size_t) n, 0);
        return m;
    };

    if (n == 0 || width <= 0 || height <= 0)
        return degenerate();

    const int gaps = (n - 1) * m.gap;
    const float s = std::min ((float) (height - 2 * m.verticalMargin) / (float) designKeyHeight,
                              (float) (width - 2 * m.horizontalMargin) / (float) (gaps + n * designKeyWidth));
    if (s <= 0.001f)
        return degenerate();

    int whiteWidth = std::max ((int) std::floor ((float) designKeyWidth * s), 1);
    int whiteHeight = std::max ((int) std::floor ((float) designKeyHeight * s), 1);
    m.blackKeyWidth = std::max ((int) std::floor ((float) designBlackWidth * s), 1);
    m.blackKeyHeight = std::max ((int) std::floor ((float) designBlackHeight * s), 1);
    m.cornerRadius = std::max (3.0f * s, 1.0f);

    const int room = width - 2 * m.horizontalMargin - gaps;
    // Gaps are not scaled, so small keys can overflow. With gaps and margins of 1, 52 keys in 400
    // px get a width of 7 and need 417; the 347 px of room then give 6 each, 365 in all. With less
    // than a pixel per key the width stays as it is.
    if (n * whiteWidth + gaps + 2 * m.horizontalMargin > width && room >= n)
        whiteWidth = std::max (room / n, 1);
    if (2 * m.verticalMargin + whiteHeight > height && height - 2 * m.verticalMargin > 0)
        whiteHeight = std::max (height - 2 * m.verticalMargin, 1);

    m.whiteKeyHeight = whiteHeight;
    m.totalWidth = n * whiteWidth + gaps + 2 * m.horizontalMargin;
    m.totalHeight = whiteHeight + 2 * m.verticalMargin;
    // Spare space is split evenly; the offset is held at 0 when the keys are wider than the area.
    m.xOffset = std::max ((width - m.totalWidth) / 2, 0);
    m.yOffset = std::max ((height - m.totalHeight) / 2, 0);

    m.whiteKeyX.resize ((size_t) n);
    m.whiteKeyWidths.assign ((size_t) n, whiteWidth);
    for (int i = 0; i < n; ++i)
        m.whiteKeyX[(size_t) i] = m.horizontalMargin + m.xOffset + i * (whiteWidth + m.gap);
    return m;
}

//==============================================================================
PianoWidget::PianoWidget()
{
    layoutKeys();
}

PianoWidget::~PianoWidget() = default;

void PianoWidget::setRange (int lowest, int octaves)
{
    // Held to note 127 first, so the range starts at 120 at the latest.
    rangeLow = octaveStart (std::min (lowest, highestNote));
    rangeOctaves = clampOctaves (octaves);
    // With fitNotes empty this falls back to the home position, limited to the new range.
    if (rangeMode == 1)
        fitRangeToNotes (fitNotes);
    repaint();
}

void PianoWidget::setRangeMode (int mode)
{
    // Leaving mode 1 moves nothing: the keyboard stays where the last fit put it.
    rangeMode = mode;
    if (mode == 1)
    {
        if (! fitNotes.empty())
            fitRangeToNotes (fitNotes);
        else
            fitNoNotes();
        layoutKeys();
    }
    repaint();
}

void PianoWidget::setLowestNote (int note)
{
    // Does not look at rangeMode, so in mode 1 the next fit can move the keyboard away again.
    lowestNote = octaveStart (std::min (note, highestNote));
    layoutKeys();
    repaint();
}

void PianoWidget::setHomeLowestNote (int note)
{
    // Only stored. It takes effect at the next fit that has no notes.
    homeLowestNote = note;
}

void PianoWidget::setOctaveCount (int octaves)
{
    octaveCount = clampOctaves (octaves);
    // Keeps both counts in step: layoutKeys works with keyCount, fitRangeToNotes with octaveCount.
    keyCount = 12 * octaveCount;
    layoutKeys();
    if (rangeMode == 1 && ! fitNotes.empty())
        fitRangeToNotes (fitNotes);
    repaint();
}

void PianoWidget::setKeySpan (int first, int count)
{
    keyCount = std::max (count, 1);
    // Rounds up to whole octaves, so 25 keys count as 3. The 64-bit sum cannot overflow for a huge
    // count.
    octaveCount = std::max ((int) (((std::int64_t) keyCount + 11) / 12), 1);
    layoutKeys();
    // Unlike setLowestNote this does not round to an octave start, so the keyboard may begin on
    // any note, a black one included.
    lowestNote = std::clamp (first, 0, highestNote);
    layoutKeys();
    repaint();
}

void PianoWidget::setInteractive (bool shouldBeInteractive)
{
    interactive = shouldBeInteractive;
}

void PianoWidget::layoutKeys()
{
    // Remembered before clearing, so that a shift by whole octaves with the same number of white
    // keys can keep its metrics.
    const auto previousWhiteCount = whiteKeys.size();
    whiteKeys.clear();
    blackKeys.clear();
    whiteIndex.clear();
    blackSet.clear();

    // Keys above the last MIDI note are never laid out.
    const std::int64_t first = lowestNote;
    // From note 120 with 24 keys the last would be 143, so it is cut to 127 and 8 keys remain. The
    // 64-bit sum keeps a large keyCount from overflowing.
    const std::int64_t last = std::min<std::int64_t> (first + (std::int64_t) keyCount - 1, highestNote);
    for (std::int64_t n = first; n <= last; ++n)
    {
        const int note = (int) n;
        if (isWhitePitchClass (pitchClassOf (note)))
        {
            // The stored index is also the key's position in the whiteKeyX and whiteKeyWidths
            // arrays of the metrics.
            whiteIndex[note] = (int) whiteKeys.size();
            whiteKeys.push_back (note);
        }
        else
        {
            blackSet.insert (note);
            blackKeys.push_back (note);
        }
    }

    // The metrics describe one entry per white key: a new count needs new metrics now, not at
    // the next resize, or painting and hit testing would read past them.
    if (whiteKeys.size() != previousWhiteCount || metrics.whiteKeyX.size() != whiteKeys.size())
        updateMetrics();
}

// Moves lowestNote, in whole octaves, to where the given notes show best within the range set by
// setRange. An empty list leads to the home note.
void PianoWidget::fitRangeToNotes (const std::vector<int>& notes)
{
    if (12 * (std::int64_t) octaveCount <= 0)
        return;

    const int visible = std::max (octaveCount, 1);
    // The last start from which the visible octaves still end inside the range: from 36 with 4
    // octaves, 2 of them visible, it is 60. A range smaller than the view leaves rangeLow as the
    // only start.
    const std::int64_t upperRaw = (std::int64_t) rangeLow + 12 * ((std::int64_t) std::max (rangeOctaves, visible) - visible);
    const int upper = octaveStart ((int) std::clamp<std::int64_t> (upperRaw, 0, 127));

    std::int64_t candidate = homeLowestNote;
    if (! notes.empty())
    {
        const auto [lo, hi] = std::minmax_element (notes.begin(), notes.end());
        candidate = octaveStart (*lo);
        // The first octave start from which the visible keys reach the highest note.
        const std::int64_t span = 12 * (std::int64_t) octaveCount;
        // Notes 60 to 88 on 2 octaves: starting at 60 the keys end at 83, 5 short, which rounds up
        // to one octave, so the start becomes 72. When both ends cannot fit, the highest note wins
        // over the lowest.
        if (candidate + span - 1 < *hi)
            candidate += ((*hi - (candidate + span - 1)) + 11) / 12 * 12;
    }

    // The range has the last word, even if notes then fall outside the view.
    const std::int64_t chosen = candidate < rangeLow ? rangeLow : std::min<std::int64_t> (candidate, upper);
    lowestNote = octaveStart ((int) chosen);
    layoutKeys();
    repaint();
}

void PianoWidget::fitNoNotes()
{
    fitRangeToNotes ({});
}

//==============================================================================
void PianoWidget::setChordNotes (const std::vector<int>& notes, int root, int bassNote)
{
    // Fit first, so that the bass is judged on the keys that will be shown.
    if (rangeMode == 1)
    {
        // Kept so that later changes of range or octave count can fit the same chord again.
        fitNotes = notes;
        fitRangeToNotes (fitNotes);
    }

    // A bass note that is not on the keyboard gets no bass mark; the same goes for a negative one.
    const bool bassShown = bassNote >= 0 && (whiteIndex.count (bassNote) != 0 || blackSet.count (bassNote) != 0);
    // Adds to the marks already there and overwrites only equal notes, so an earlier chord remains
    // until clearChordNotes is called. Bass takes precedence over root, and a root is matched in
    // every octave.
    for (const int note : notes)
    {
        Mark mark;
        if (bassShown && note == bassNote)
            mark.kind = MarkKind::bass;
        else if (pitchClassOf (note) == pitchClassOf (root))
            mark.kind = MarkKind::root;
        else
            mark.kind = MarkKind::chordTone;
        mark.colour = juce::Colour (0x00000000);
        marks[note] = mark;
    }
    repaint();
}

void PianoWidget::setNoteColour (int note, juce::Colour colour)
{
    Mark mark;
    // Fully transparent black means "no colour of its own" and gives an ordinary chord tone mark.
    if (colour.getARGB() == 0)
        mark.kind = MarkKind::chordTone;
    else
    {
        mark.kind = MarkKind::customColour;
        mark.colour = colour;
    }
    marks[note] = mark;

    // Fits to this one note without touching fitNotes, so the next refit returns to the stored
    // chord.
    if (rangeMode == 1)
        fitRangeToNotes ({ note });
    repaint();
}

void PianoWidget::markRootNotes (const std::vector<int>& notes)
{
    for (const int note : notes)
        marks[note] = Mark { MarkKind::root, juce::Colour (0x00000000) };
    repaint();
}

void PianoWidget::clearChordNotes()
{
    // Chord marks, custom colours and marks toggled by clicks share this map, so they all go
    // together. The scale and the notes to fit stay.
    marks.clear();
    repaint();
}

void PianoWidget::clearNoteColours()
{
    // Goes further than clearChordNotes: the scale and the fitted notes are dropped too, and mode
    // 1 returns to the home position.
    marks.clear();
    scalePitchClasses.clear();
    fitNotes.clear();
    if (rangeMode == 1)
        fitNoNotes();
    repaint();
}

void PianoWidget::setScalePitchClasses (const std::vector<int>& pitchClasses)
{
    scalePitchClasses.clear();
    // Reduced to 0..11, so whole notes and negative values are accepted: 14 counts as 2, -1 as 11.
    for (const int pc : pitchClasses)
        scalePitchClasses.insert (pitchClassOf (pc));
    repaint();
}

namespace
{
// An empty text removes the key's label.
void storeLabel (std::unordered_map<int, juce::String>& labels, int note, const juce::String& text)
{
    if (text.isEmpty())
        labels.erase (note);
    else
        labels[note] = text;
}

// Whether there was anything to clear.
template <typename Container>
bool clearAny (Container& container)
{
    if (container.empty())
        return false;
    container.clear();
    return true;
}

// Returns whether the set changed, so that callers repaint only when there is something new to
// see.
bool setMembership (std::unordered_set<int>& set, int note, bool member)
{
    if ((set.count (note) != 0) == member)
        return false;
    if (member)
        set.insert (note);
    else
        set.erase (note);
    return true;
}
} // namespace

void PianoWidget::setKeyChordLabel (int note, const juce::String& text)
{
    storeLabel (chordLabels, note, text);
    repaint();
}

void PianoWidget::clearKeyChordLabels()
{
    if (clearAny (chordLabels))
        repaint();
}

void PianoWidget::setKeyCapLabel (int note, const juce::String& text)
{
    storeLabel (keyCaps, note, text);
    repaint();
}

void PianoWidget::clearKeyCapLabels()
{
    if (clearAny (keyCaps))
        repaint();
}

void PianoWidget::setKeyLocked (int note, bool locked)
{
    if (setMembership (lockedKeys, note, locked))
        repaint();
}

void PianoWidget::clearKeyLocked()
{
    if (clearAny (lockedKeys))
        repaint();
}

void PianoWidget::setKeyCustomVoicing (int note, bool saved)
{
    if (setMembership (savedVoicingKeys, note, saved))
        repaint();
}

void PianoWidget::clearKeyCustomVoicing()
{
    if (clearAny (savedVoicingKeys))
        repaint();
}

void PianoWidget::setPaletteKeys (const std::vector<int>& disabledNotes)
{
    // Replaces the whole set: a note missing from the list is enabled again.
    disabledKeys = std::unordered_set<int> (disabledNotes.begin(), disabledNotes.end());
    repaint();
}

void PianoWidget::setKeyTile (int note, const ui::PaletteCell& tile)
{
    tiles[note] = tile;
    repaint();
}

void PianoWidget::clearKeyTiles()
{
    tiles.clear();
    repaint();
}

void PianoWidget::setSelectedKey (int note)
{
    if (note == selectedKey)
        return;
    selectedKey = note;
    repaint();
}

void PianoWidget::setEditKey (int note)
{
    if (note == editKey)
        return;
    editKey = note;
    repaint();
}

void PianoWidget::setPaletteMode (bool shouldUsePaletteMode)
{
    if (paletteMode == shouldUsePaletteMode)
        return;
    paletteMode = shouldUsePaletteMode;
    // The two modes compute different metrics for the same size, and JUCE calls resized only when
    // the size changes, so it is called by hand.
    resized();
    repaint();
}

// Forgets both ends of a drag. A tile dropped outside this widget leaves draggingKey set, and
// mouseDrag starts no new drag until it is cleared here.
void PianoWidget::clearHover()
{
    if (draggingKey < 0 && dropTargetKey < 0)
        return;
    draggingKey = -1;
    dropTargetKey = -1;
    repaint();
}

const PianoWidget::Mark* PianoWidget::getMark (int note) const
{
    // The pointer leads into the marks map and is valid only until that mark is erased.
    const auto it = marks.find (note);
    return it == marks.end() ? nullptr : &it->second;
}

//==============================================================================
int PianoWidget::getDesignHeight()
{
    return 242;
}

// At design size n white keys take 48 px each plus 1 px gaps and side margins, 49n + 1 in all, and
// the height is the key height plus 2. 15 keys that are 5 key widths high give 736 / 242, about
// 3.04.
float PianoWidget::getAspectRatio (int whiteKeys, float keyHeightInKeyWidths)
{
    if (whiteKeys <= 0 || keyHeightInKeyWidths <= 0.0f)
        return 1.0f;
    return (float) (49 * whiteKeys + 1) / (48.0f * keyHeightInKeyWidths + 2.0f);
}

float PianoWidget::getAspectRatioForOctaves (int whiteKeys)
{
    if (whiteKeys < 1)
        return 1.0f;
    return (float) (49 * whiteKeys + 1) / 242.0f;
}

// The part of the component that the keys occupy. The palette uses all of it; otherwise the design
// shape is kept.
juce::Rectangle<int> PianoWidget::getKeyboardBounds() const
{
    if (paletteMode)
        return getLocalBounds();

    const int width = getWidth(), height = getHeight();
    if (whiteKeys.empty() || width <= 0 || height <= 0)
        return {};

    const double a = (double) (49 * (std::int64_t) whiteKeys.size() + 1) / 242.0;
    // Too wide: full height, centred. 14 white keys have a ratio of 687 / 242, so in 1000 x 200
    // the keyboard is 568 wide and starts at x = 216. A component that is too narrow gets full
    // width and a lower keyboard at its top edge.
    if ((double) width / (double) height > a)
    {
        const int w = std::max (juce::roundToInt (a * height), 1);
        return { std::max ((width - w) / 2, 0), 0, w, height };
    }

    const int h = std::clamp (juce::roundToInt ((double) width / a), 1, height);
    return { 0, 0, width, h };
}

void PianoWidget::updateMetrics()
{
    // Reset first, so that an early return leaves no stale geometry behind and hasLayout reports
    // false.
    metrics = PianoKeyMetrics();
    const auto bounds = getKeyboardBounds();
    const int n = (int) whiteKeys.size();
    if (n == 0 || bounds.isEmpty())
        return;

    metrics = computeKeyMetrics (bounds.getWidth(), bounds.getHeight(), n);

    if (paletteMode && ! metrics.whiteKeyX.empty())
    {
        // The palette fills its whole area with keys instead of keeping the design shape.
        auto& m = metrics;
        m.yOffset = 0;
        m.whiteKeyHeight = std::max (bounds.getHeight() - 2, 1);
        // 15 keys in 500 px: 500 - 2 - 14 leaves 484, so each is 32 wide. The total is 496 and the
        // offset 2, while black keys become 20 wide.
        const int whiteWidth = std::max ((bounds.getWidth() - 2 - (n - 1)) / n, 1);
        m.blackKeyWidth = juce::roundToInt (0.62 * whiteWidth);
        m.blackKeyHeight = juce::roundToInt (0.56 * m.whiteKeyHeight);
        m.totalWidth = n * whiteWidth + (n - 1) * m.gap + 2 * m.horizontalMargin;
        m.totalHeight = m.whiteKeyHeight + 2 * m.verticalMargin;
        m.xOffset = (bounds.getWidth() - m.totalWidth) / 2;
        m.whiteKeyWidths.assign ((size_t) n, whiteWidth);
        for (int i = 0; i < n; ++i)
            m.whiteKeyX[(size_t) i] = m.horizontalMargin + m.xOffset + i * (whiteWidth + m.gap);
    }
}

void PianoWidget::resized()
{
    QEL_PROFILE_SCOPE ("PianoWidget::resized");
    updateMetrics();
}

// Has to hold before the metrics are indexed by a white key's position. It is false for no keys,
// no area or the zero-filled fallback.
bool PianoWidget::hasLayout() const
{
    return ! whiteKeys.empty() && metrics.whiteKeyX.size() == whiteKeys.size() && metrics.whiteKeyHeight > 0
           && ! getKeyboardBounds().isEmpty();
}

int PianoWidget::whiteIndexOf (int note) const
{
    const auto it = whiteIndex.find (note);
    return it == whiteIndex.end() ? -1 : it->second;
}

bool PianoWidget::isBlackKey (int note) const
{
    return blackSet.count (note) != 0;
}

// The key's rectangle in the component's coordinates, empty if the note is not shown. The metrics
// count from the keyboard area's corner, so that corner is added.
juce::Rectangle<float> PianoWidget::getKeyBounds (int note) const
{
    if (! hasLayout())
        return {};

    const auto origin = getKeyboardBounds().getPosition().toFloat();
    const float y0 = (float) (metrics.yOffset + metrics.verticalMargin);

    if (const int i = whiteIndexOf (note); i >= 0)
        return juce::Rectangle<float> ((float) metrics.whiteKeyX[(size_t) i], y0, (float) metrics.whiteKeyWidths[(size_t) i],
                                       (float) metrics.whiteKeyHeight)
               + origin;

    // A black key is placed by the white key a semitone below. If the keyboard begins with a black
    // key, that neighbour is absent and the result is empty.
    if (isBlackKey (note))
        if (const int i = whiteIndexOf (note - 1); i >= 0)
        {
            // Centred on the gap between two white keys: a white key from 0 to 24, a gap of 1 and
            // a black width of 15 put it at 17 to 32.
            const float left = (float) (metrics.whiteKeyX[(size_t) i] + metrics.whiteKeyWidths[(size_t) i])
                               + (float) metrics.gap / 2.0f - (float) metrics.blackKeyWidth / 2.0f;
            return juce::Rectangle<float> (left, y0, (float) metrics.blackKeyWidth, (float) metrics.blackKeyHeight) + origin;
        }

    return {};
}

// The strip at the key's bottom where a palette tile sits, also the area that starts a drag. Its
// height follows the key up to a limit: a 200 px white key gets 66 + 4 = 70.
juce::Rectangle<float> PianoWidget::getKeyTileBounds (int note) const
{
    const auto key = getKeyBounds (note);
    if (key.isEmpty())
        return {};

    if (isBlackKey (note))
    {
        // paint repeats this height when it places the palette markers, so both must change
        // together.
        const float h = std::min (0.42f * (float) metrics.blackKeyHeight, 46.0f) + 3.0f;
        return { key.getX() + 3.0f, key.getBottom() - h - 3.0f, key.getWidth() - 5.0f, h };
    }

    const float h = std::min (0.36f * (float) metrics.whiteKeyHeight, 66.0f) + 4.0f;
    return { key.getX() + 4.0f, key.getBottom() - h - 3.0f, key.getWidth() - 6.0f, h };
}

juce::Rectangle<int> PianoWidget::getTileArea() const
{
    if (! hasLayout())
        return {};

    const auto bounds = getKeyboardBounds();
    return { bounds.getX() + metrics.xOffset + metrics.horizontalMargin, bounds.getY() + metrics.yOffset,
             metrics.totalWidth - 2 * metrics.horizontalMargin, metrics.whiteKeyHeight };
}

int PianoWidget::keyAt (float x, float y) const
{
    if (! hasLayout())
        return -1;

    const juce::Point<float> p (x, y);
    // Black keys lie over the white ones, whose rectangles continue beneath them, so they are
    // asked first. A point in a gap belongs to no key and gives -1.
    for (const int note : blackKeys)
        if (getKeyBounds (note).contains (p))
            return note;
    for (const int note : whiteKeys)
        if (getKeyBounds (note).contains (p))
            return note;
    return -1;
}

//==============================================================================
juce::Colour PianoWidget::keyColour (int note, bool isBlack, bool scaleHighlight) const
{
    const auto& colours = published();
    const auto base = isBlack ? colours.pianoBlackKey : colours.pianoWhiteKey;

    // Disabled comes before everything else, so such a key shows neither marks nor scale colour.
    // Then follow the marks, ignored in palette mode, then the scale, then the plain key colour.
    if (isDisabled (note))
        return base.interpolatedWith (colours.shellWindow, 0.5f);

    if (! paletteMode)
        if (const auto* mark = getMark (note))
        {
            switch (mark->kind)
            {
                case MarkKind::chordTone: return colours.pianoHighlightChord;
                case MarkKind::bass: return colours.pianoHighlightBass;
                case MarkKind::root: return colours.fretboardRoot;
                case MarkKind::customColour: return mark->colour;
            }
        }

    if (scaleHighlight && scalePitchClasses.count (pitchClassOf (note)) != 0)
        return colours.pianoScaleTone;

    return base;
}

juce::Colour PianoWidget::applyEditTint (juce::Colour colour, int note, bool isBlack) const
{
    if (! paletteMode || note != editKey)
        return colour;

    // Tints towards the colour of the key's tile, or towards the border colour if it has none;
    // black keys are tinted more strongly.
    const auto it = tiles.find (note);
    const auto toward = it != tiles.end() ? it->second.colour : published().shellBorder;
    return colour.interpolatedWith (toward, isBlack ? 0.6f : 0.42f);
}

void PianoWidget::drawKeyTile (juce::Graphics& g, juce::Rectangle<float> area, int note, bool isBlack) const
{
    ui::PaletteCell::State state;
    state.compact = isBlack;
    state.selected = note == selectedKey;
    // The tile being dragged is never shown as its own drop target, as dropping it there does
    // nothing.
    state.dropTarget = note == dropTargetKey && note != draggingKey;
    state.dragging = note == draggingKey;

    const auto it = tiles.find (note);
    if (it != tiles.end())
        it->second.paint (g, area, state);
    else
        ui::paintEmptyCell (g, area, state);
}

void PianoWidget::drawKeyCap (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                              juce::Colour key) const
{
    if (text.isEmpty() || area.getWidth() < 8.0f || area.getHeight() < 10.0f)
        return;
    // Chosen against the colour the key is really painted with, including marks and tint, so
    // callers must pass that colour and not the base one.
    const auto ink = contrastingColour (published().shellText, key, 4.5f);
    drawAccidentalText (g, text, area.toNearestInt(), juce::Justification::centred, fontHeight, true, ink);
}

void PianoWidget::drawChordLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float f,
                                  juce::Colour key) const
{
    if (text.isEmpty() || r.getWidth() < 8.0f || r.getHeight() < 10.0f)
        return;

    const auto ink = contrastingColour (published().shellText, key, 4.5f);
    const auto lines = juce::StringArray::fromLines (text);
    const float innerWidth = std::max (r.getWidth() - 4.0f, 0.0f);
    const float x = r.getX() + 2.0f;
    const float innerBottom = r.getY() + 1.0f + std::max (r.getHeight() - 2.0f, 0.0f);

    if (lines.size() <= 1)
    {
        // A single line sits in a band at the bottom, 22 percent of the key's height.
        const float band = std::min (std::max (r.getHeight() - 2.0f, 0.0f), 0.22f * r.getHeight());
        drawAccidentalText (g, text, juce::Rectangle<float> (x, innerBottom - band, innerWidth, band).toNearestInt(),
                            juce::Justification::centred, f, true, ink);
        return;
    }

    const float block = std::min (std::max (r.getHeight() - 2.0f, 0.0f), 0.3f * r.getHeight());
    // Several lines use a font 1.2 times larger, with a line height 1.2 times that: f = 20 gives a
    // 24 px font and 29 px lines. On a 200 px key two lines take 58 of the block's 60 px.
    const int lineHeight = juce::roundToInt (1.2f * 1.2f * f);
    const float top = std::round (innerBottom - block);
    for (int k = 0; k < lines.size(); ++k)
        drawAccidentalText (g, lines[k],
                            juce::Rectangle<float> (x, top + (float) (k * lineHeight), innerWidth, (float) lineHeight).toNearestInt(),
                            juce::Justification::centred, 1.2f * f, true, ink);
}

void drawLockMarker (juce::Graphics& g, float cx, float top, float s, juce::Colour ink)
{
    if (s < 5.0f)
        return;
    g.setColour (ink);
    g.drawEllipse (cx - 0.26f * s, top, 0.52f * s, 0.62f * s, 1.5f);
    // The body covers the lower part of the ring, so only an arch shows above it. The whole marker
    // is about 1.16 s high, which paint uses to centre it.
    g.fillRoundedRectangle (cx - 0.5f * s, top + 0.341f * s, s, 0.82f * s, 0.12f * s);
}

void drawSavedVoicingMarker (juce::Graphics& g, float cx, float top, float s, juce::Colour ink, juce::Colour key)
{
    if (s < 5.0f)
        return;

    const float w = 0.66f * s;
    const juce::Rectangle<float> square (cx - w / 2.0f, top + (s - w) / 2.0f, w, w);
    g.setColour (ink);
    g.fillRoundedRectangle (square, 0.06f * s);

    const juce::Rectangle<float> label (square.getX() + 0.19f * w, square.getY() + 0.08f * w, 0.62f * w, 0.22f * w);
    // The inner parts use the key's own colour and so look cut out of the square.
    g.setColour (key);
    g.fillRect (label);
    g.setColour (ink);
    const float lineHeight = 0.22f * label.getHeight();
    g.fillRect (label.getX() + 0.18f * label.getWidth(), label.getCentreY() - lineHeight / 2.0f, 0.64f * label.getWidth(), lineHeight);

    g.setColour (key);
    g.fillRect (square.getX() + 0.2f * w, square.getY() + w - 0.26f * w - 0.08f * w, 0.6f * w, 0.26f * w);
}

void PianoWidget::drawMarker (juce::Graphics& g, int note, float centreX, float lockTop, float lockSize, float voicingTop,
                              float voicingSize, juce::Colour key) const
{
    const auto ink = contrastingColour (published().shellText, key, 4.5f);
    // One marker per key: a key that is both locked and saved shows the lock.
    if (lockedKeys.count (note) != 0)
        drawLockMarker (g, centreX, lockTop, lockSize, ink);
    else if (savedVoicingKeys.count (note) != 0)
        drawSavedVoicingMarker (g, centreX, voicingTop, voicingSize, ink, key);
}

void PianoWidget::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("PianoWidget::paint");

    if (getWidth() <= 0 || getHeight() <= 0 || ! hasLayout())
        return;

    const auto bounds = getKeyboardBounds();
    const auto& colours = published();
    const auto& m = metrics;
    const float whiteHeight = (float) m.whiteKeyHeight;
    const float blackHeight = (float) m.blackKeyHeight;
    const float y0 = (float) (m.yOffset + m.verticalMargin);

    juce::Graphics::ScopedSaveState saved (g);
    // From here on the keyboard's corner is the origin, so origin is subtracted from every
    // rectangle that getKeyBounds and getKeyTileBounds return.
    g.setOrigin (bounds.getPosition());

    g.setColour (colours.pianoGap);
    // The whole area gets the gap colour first; what the keys leave uncovered forms the lines
    // between them.
    g.fillRect (m.xOffset, m.yOffset, m.totalWidth, m.totalHeight);

    static const std::unordered_set<int> majorScale { 0, 2, 4, 5, 7, 9, 11 };
    // A scale made of exactly the white keys' pitch classes gets no highlight, since it would just
    // colour every white key.
    const bool scaleHighlight = ! scalePitchClasses.empty() && scalePitchClasses != majorScale;

    const float whiteLabelFont = juce::jlimit (9.0f, 24.0f, 0.1f * whiteHeight);
    const float blackLabelFont = juce::jlimit (7.0f, 13.0f, 0.1f * blackHeight);
    const float keyCapFont = juce::jlimit (7.0f, 11.0f, 0.08f * blackHeight);

    // hasLayout has made sure there is at least one white key, so front has an entry to return.
    const float markerBase = std::min (0.16f * whiteHeight, 0.34f * (float) m.whiteKeyWidths.front());
    float voicingSize = markerBase, lockSize = 0.66f * markerBase;
    float lockTop = (float) m.yOffset + 0.38f * whiteHeight, voicingTop = lockTop;
    if (paletteMode)
    {
        // Palette markers go between the key cap's text and the top of a black key's tile, at 72
        // percent of that space or less. White keys use the same values, so all markers line up.
        // When the space gets tight the size falls below 5 and the markers are not drawn.
        const float top = y0 + 0.055f * whiteHeight + std::max (0.12f * whiteHeight, 8.0f) / 2.0f + keyCapFont / 2.0f;
        const float bottom = y0 + blackHeight - (std::min (0.42f * blackHeight, 46.0f) + 3.0f) - 3.0f;
        voicingSize = std::min (0.72f * (bottom - top), markerBase);
        lockSize = 0.66f * voicingSize;
        const float middle = (top + bottom) / 2.0f;
        // Half the lock's height of 1.16 times its size, which is itself 0.66 of voicingSize.
        lockTop = middle - 0.58f * 0.66f * voicingSize;
        voicingTop = middle - voicingSize / 2.0f;
    }

    const auto origin = bounds.getPosition().toFloat();
    const float radius = m.cornerRadius;
    const float gap = (float) m.gap;

    // White keys first with all their content, as the black keys are painted over them.
    for (const int note : whiteKeys)
    {
        const auto key = getKeyBounds (note) - origin;
        const auto colour = applyEditTint (keyColour (note, false, scaleHighlight), note, false);
        g.setColour (colour);
        g.fillPath (bottomRoundedKey (key, radius));

        if (isDisabled (note))
            continue;

        if (paletteMode)
            drawKeyTile (g, getKeyTileBounds (note) - origin, note, false);
        else if (const auto it = chordLabels.find (note); it != chordLabels.end())
            drawChordLabel (g, it->second, key, whiteLabelFont, colour);

        // Key caps and markers keep clear of the neighbouring black keys.
        const float narrow = ((float) m.blackKeyWidth - gap) / 2.0f;
        // narrow is how far a black key reaches over its neighbour: 7 px for a width of 15 and a
        // gap of 1. Each side shrinks only if a black key is shown there.
        float left = key.getX(), right = key.getRight();
        if (isBlackKey (note - 1))
            left += narrow;
        if (isBlackKey (note + 1))
            right -= narrow;

        if (const auto it = keyCaps.find (note); it != keyCaps.end())
            drawKeyCap (g, it->second,
                        { left, y0 + 0.055f * whiteHeight, right - left, std::max (0.12f * whiteHeight, 8.0f) }, keyCapFont, colour);

        drawMarker (g, note, (left + right) / 2.0f, lockTop, lockSize, voicingTop, voicingSize, colour);
    }

    for (const int note : blackKeys)
    {
        const auto key = getKeyBounds (note) - origin;
        // Happens for a black key at the very start of the keyboard, which has no white neighbour
        // to be placed by.
        if (key.isEmpty())
            continue;

        const auto colour = applyEditTint (keyColour (note, true, scaleHighlight), note, true);
        g.setColour (colours.pianoGap);
        g.fillPath (bottomRoundedKey (key, radius));
        g.setColour (colour);
        // Inset by one gap at the sides and the bottom, so the shape painted before it remains as
        // an outline; the top stays flush.
        g.fillPath (bottomRoundedKey ({ key.getX() + gap, key.getY(), std::max (key.getWidth() - 2.0f * gap, 0.0f),
                                        std::max (key.getHeight() - gap, 0.0f) },
                                      radius));

        if (isDisabled (note))
            continue;

        if (paletteMode)
            drawKeyTile (g, getKeyTileBounds (note) - origin, note, true);
        else if (const auto it = chordLabels.find (note); it != chordLabels.end())
            drawChordLabel (g, it->second, key, blackLabelFont, colour);

        if (const auto it = keyCaps.find (note); it != keyCaps.end())
            drawKeyCap (g, it->second, { key.getX(), y0 + 0.06f * blackHeight, key.getWidth(), std::max (0.12f * blackHeight, 8.0f) },
                        keyCapFont, colour);

        drawMarker (g, note, key.getCentreX(), lockTop, lockSize, voicingTop, voicingSize, colour);
    }
}

//==============================================================================
void PianoWidget::mouseDown (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("PianoWidget::mouseDown");

    if (! interactive)
        return;

    const int key = keyAt (e.position.x, e.position.y);
    if (key < 0 || isDisabled (key))
        return;

    // A right click only reports the key; it neither toggles the mark nor prepares a drag.
    if (e.mods.isRightButtonDown())
    {
        if (onKeyRightClicked)
            onKeyRightClicked (key, pianoNoteName (key));
        return;
    }

    // Remembers a press on a tile for mouseDrag. A press elsewhere on the key still counts as a
    // click but cannot start a drag.
    pressedTileKey = paletteMode && tiles.count (key) != 0 && getKeyTileBounds (key).contains (e.position) ? key : -1;

    // Toggles: a mark of any kind is removed, an unmarked key becomes a chord tone. This comes
    // before the callback, so the owner's handler finds the new state and can replace it.
    if (marks.erase (key) == 0)
        marks[key] = Mark { MarkKind::chordTone, juce::Colour (0x00000000) };
    repaint();

    if (onKeyClicked)
        onKeyClicked (key, pianoNoteName (key));
}

void PianoWidget::mouseDrag (const juce::MouseEvent& e)
{
    QEL_PROFILE_SCOPE ("PianoWidget::mouseDrag");

    // Starts at most one drag per press, and only after more than 4 px of movement, so a slightly
    // shaky click remains a click.
    if (pressedTileKey < 0 || ! onTileMoved || draggingKey >= 0 || e.getDistanceFromDragStart() <= 4)
        return;

    // Looked up again because the click callback may have removed the tiles since the press.
    const auto tile = tiles.find (pressedTileKey);
    if (tile == tiles.end())
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;

    const int note = pressedTileKey;
    // Set before startDragging, because isInterestedInDragSource accepts this widget's own drag
    // only while draggingKey is valid.
    draggingKey = note;
    pressedTileKey = -1;
    repaint();

    const auto tileBounds = getKeyTileBounds (note);
    const auto ghost = tile->second.dragGhost (tileBounds.withZeroOrigin(), isBlackKey (note),
                                               e.mouseDownPosition - tileBounds.getPosition(),
                                               juce::Component::getApproximateScaleFactorForComponent (this));
    auto offset = ghost.offset;
    container->startDragging (juce::var ("qel-palette-key-tile"), this, ghost.image, false, &offset, &e.source);
}

void PianoWidget::mouseUp (const juce::MouseEvent&)
{
    pressedTileKey = -1;
}

void PianoWidget::mouseMove (const juce::MouseEvent& e)
{
    bool over = false;
    // The hand cursor appears only where a press could start a drag: in palette mode, with a move
    // handler, over an existing tile.
    if (paletteMode && onTileMoved)
    {
        const int key = keyAt (e.position.x, e.position.y);
        over = key >= 0 && tiles.count (key) != 0 && getKeyTileBounds (key).contains (e.position);
    }

    // The cursor is set only when the answer changes, not at every mouse movement.
    if (over != cursorOverTile)
    {
        cursorOverTile = over;
        setMouseCursor (over ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void PianoWidget::mouseExit (const juce::MouseEvent&)
{
    if (! cursorOverTile)
        return;
    cursorOverTile = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
bool PianoWidget::isInterestedInDragSource (const SourceDetails& details)
{
    if (! paletteMode)
        return false;

    auto* source = details.sourceComponent.get();
    // Its own tiles may move when a handler is there; any other source is up to the owner's test.
    // The source pointer is null if that component was deleted during the drag, and the test
    // receives it as it is.
    if (source == this)
        return draggingKey >= 0 && onTileMoved != nullptr;

    return isDropSourceAccepted ? isDropSourceAccepted (source) : false;
}

void PianoWidget::itemDragEnter (const SourceDetails& details)
{
    itemDragMove (details);
}

void PianoWidget::itemDragMove (const SourceDetails& details)
{
    int key = keyAt ((float) details.localPosition.x, (float) details.localPosition.y);
    // A disabled key is no target, so the highlight goes away over it and a drop there has no
    // effect.
    if (key >= 0 && isDisabled (key))
        key = -1;

    if (key != dropTargetKey)
    {
        dropTargetKey = key;
        repaint();
    }
}

void PianoWidget::itemDragExit (const SourceDetails&)
{
    // draggingKey stays, so the tile can be dragged out and back in again.
    dropTargetKey = -1;
    repaint();
}

void PianoWidget::itemDropped (const SourceDetails& details)
{
    // Both keys are copied and the state is reset before a handler runs, so a handler that changes
    // or repaints the widget finds no drag in progress.
    const int target = dropTargetKey;
    const int source = draggingKey;
    dropTargetKey = -1;
    repaint();

    auto* sourceComponent = details.sourceComponent.get();
    if (sourceComponent == this)
    {
        draggingKey = -1;
        // Dropping a tile on its own key, or where no key accepts it, ends the drag without a
        // call.
        if (target >= 0 && source >= 0 && target != source && onTileMoved)
            onTileMoved (source, target);
    }
    else if (target >= 0 && onTileDropped)
    {
        onTileDropped (target, sourceComponent);
    }
}

} // namespace qel
