/*
 * Tests the chord palette of ProgressionPane, a row of seventeen keys from note 60 to 76, where
 * slot index is note minus 60. A change of key, scale, spelling, sevenths or mapping rebuilds the
 * slots, stores and reloads voicings and guitar picks under a text that names those five settings,
 * clears the saved and locked marks, and selects the lowest filled key. Selecting a key fills the
 * chord card, and changes made on the card are written back to that key's records. Because a
 * rebuild resets so much, the tests choose the settings first and then write slots, records or
 * marks through the probe.
 */
#include "ProgressionPaneTestSupport.h"

#include "pages/HarmonicFunction.h"
#include "stores/Preferences.h"
#include "ui/ChordHeader.h"

#include <functional>
#include <map>

using namespace qel;
using namespace qel::test;

namespace
{
using Probe = ProgressionPaneProbe;
using State = ProgressionPane::PaletteState;

// The expected texts hold symbols as raw UTF-8 bytes, which juce::String's plain char constructor
// does not decode, so they have to pass through here before a comparison.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

//==============================================================================
class PaletteRebuild : public PalettePageTest
{
protected:
    // What key `note` shows: its tile against the page's own key and scale.
    ProgressionPane::KeyText keyText (int note)
    {
        // Key name, scale name and pitch classes all come from the same toolbar, so the numeral is
        // worked out for the key the page shows now.
        const auto& toolbar = pane->getKeyScaleToolbar();
        // The note has to lie inside the palette. One below the first note turns into a huge index
        // in the cast, and at() then throws instead of reading outside the list.
        const auto& slot = pane->getSlots().at ((size_t) (note - pane->getFirstNote()));
        return ProgressionPane::describeSlot (slot, toolbar.getKeyName(), toolbar.getScaleName(),
                                              toolbar.getScalePitchClasses(), false);
    }
};

// With the map off, a chord sits on the key that sounds its root, so the filled keys move with the
// tonic.
TEST_F (PaletteRebuild, EachScaleChordOnTheKeyOfItsOwnRootWithTheMapOff)
{
    setMapAsCScale (false);
    // Roots are compared as text and the page starts with flat spelling, so sharps are chosen
    // before F# and C# are expected.
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    setKeyAndScale (2, "Major");

    struct Expected
    {
        int note;
        const char* root;
        int degree;
        const char* numeral;
    };
    // The rows go by degree, not by note. In D major the seventh degree, C#, lies at 61, below the
    // tonic at 62, which is why 61 comes last.
    const Expected expected[] = { { 62, "D", 0, "I" }, { 64, "E", 1, "ii" }, { 66, "F#", 2, "iii" }, { 67, "G", 3, "IV" }, { 69, "A", 4, "V" }, { 71, "B", 5, "vi" }, { 61, "C#", 6, "vii\xc2\xb0" } };

    ASSERT_EQ (pane->getSlots().size(), 17u);
    for (const auto& e : expected)
    {
        const auto& slot = pane->getSlots()[(size_t) (e.note - 60)];
        EXPECT_EQ (slot.rootName, e.root) << e.note;
        EXPECT_EQ (slot.scaleDegree, e.degree) << e.note;
        EXPECT_TRUE (slot.diatonic) << e.note;
        EXPECT_EQ (keyText (e.note).tile.secondText, utf8 (e.numeral)) << e.note;
    }
    // D5 (74) and E5 (76) are in the palette's range too, but stay empty: a degree is placed once,
    // in the lowest octave.
    EXPECT_EQ (filledKeys(), (std::vector<int> { 61, 62, 64, 66, 67, 69, 71 }));

    setKeyAndScale (4, "Major");
    EXPECT_EQ (filledKeys(), (std::vector<int> { 61, 63, 64, 66, 68, 69, 71 }));
    // Collected from the lowest key up. In E major the first filled key is C#, degree 5, and the
    // count starts again at 0 on E.
    std::vector<int> degrees;
    for (const int note : filledKeys())
        degrees.push_back (pane->getSlots()[(size_t) (note - 60)].scaleDegree);
    EXPECT_EQ (degrees, (std::vector<int> { 5, 6, 0, 1, 2, 3, 4 })) << "vi, vii, I, ii, iii, IV, V";

    // Every key stays enabled and knows its pitch class.
    for (size_t i = 0; i < 17; ++i)
    {
        EXPECT_TRUE (pane->getSlots()[i].enabled);
        // The pitch class belongs to the piano key, filled or not: slot 13 is note 73, and 73 % 12
        // gives 1, the same as slot 1.
        EXPECT_EQ (pane->getSlots()[i].pitchClass, (int) ((60 + i) % 12));
    }
}

// With the map on, the white key's position chooses the degree, so the chord's root need not match
// the key that plays it.
TEST_F (PaletteRebuild, TheMapPutsTheSevenDegreesOnTheWhiteKeysWhateverTheKey)
{
    ASSERT_TRUE (pane->isMapAsCScale()) << "on by default";
    // Sevenths are on at the start. Turning them off gives triads, which is what the qualities m,
    // dim and M below describe.
    pane->getKeyScaleToolbar().setSevenths (false, true);
    setKeyAndScale (9, "Natural Minor");

    struct Expected
    {
        int note;
        const char* root;
        const char* quality;
        int degree;
    };
    // A natural minor laid out from C4: note 64 is an E on the piano but holds the third degree, C
    // major.
    const Expected expected[] = { { 60, "A", "m", 0 }, { 62, "B", "dim", 1 }, { 64, "C", "M", 2 }, { 65, "D", "m", 3 }, { 67, "E", "m", 4 }, { 69, "F", "M", 5 }, { 71, "G", "M", 6 } };
    for (const auto& e : expected)
    {
        const auto& slot = pane->getSlots()[(size_t) (e.note - 60)];
        EXPECT_EQ (slot.rootName, e.root) << e.note;
        EXPECT_EQ (slot.qualityKey, e.quality) << e.note;
        EXPECT_EQ (slot.scaleDegree, e.degree) << e.note;
    }
    EXPECT_EQ (filledKeys(), (std::vector<int> { 60, 62, 64, 65, 67, 69, 71 })) << "C#4 and the upper keys empty";
    // The numeral follows the chord, not the piano key. Note 69 is an A, yet it holds F, the sixth
    // degree of A minor.
    EXPECT_EQ (keyText (69).tile.secondText, "VI");
}

// The palette needs seven degrees. With any of the five-tone and blues scales tried here, the
// slots and the lists that run parallel to them must be emptied together.
TEST_F (PaletteRebuild, AFiveToneScaleEmptiesThePaletteAndASevenToneOneRefillsIt)
{
    // The hidden Diatonic switch keeps the toolbar to the nine seven-note scales.
    auto& toolbar = pane->getKeyScaleToolbar();
    EXPECT_FALSE (toolbar.getScaleNames().contains ("Blues"));
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    ASSERT_TRUE (toolbar.getScaleNames().contains ("Pentatonic Minor"));

    for (const char* scale : { "Pentatonic Minor", "Blues", "Pentatonic Major" })
    {
        // Each round starts again from a full palette and a filled card. Otherwise the second
        // scale would find everything already empty and the checks would prove nothing.
        setKeyAndScale (0, "Major");
        ASSERT_EQ (pane->getSlots().size(), 17u);
        ASSERT_FALSE (pane->getChordDetails().isEmpty());

        toolbar.setScale (scale, true);
        EXPECT_TRUE (pane->isNonHeptatonic()) << scale;
        EXPECT_TRUE (pane->getSlots().empty()) << scale;
        EXPECT_TRUE (pane->getVoicings().empty() && pane->getGuitarPicks().empty());
        EXPECT_TRUE (pane->getSavedSlots().empty() && pane->getLockedSlots().empty());
        EXPECT_EQ (pane->getSelectedSlot(), -1);
        EXPECT_TRUE (pane->getChordDetails().isEmpty()) << "the card is cleared";

        // Keys can neither be selected nor played, and none opens a menu.
        pane->getPiano().onKeyClicked (60, "C4");
        pane->getPiano().onKeyRightClicked (60, "C4");
        // Index 0 is the first slot of a full palette, but it is out of range while the list is
        // empty.
        pane->playSlot (0, true);
        EXPECT_EQ (pane->getSelectedSlot(), -1);
        EXPECT_TRUE (pane->getChordDetails().isEmpty());
        EXPECT_TRUE (dialogs.asked.empty());
    }

    toolbar.setScale ("Dorian", true);
    EXPECT_FALSE (pane->isNonHeptatonic());
    EXPECT_EQ (pane->getSlots().size(), 17u);
    EXPECT_EQ (filledKeys().size(), 7u);
}

TEST_F (PaletteRebuild, SelectsTheLowestFilledKeyAndShowsItOnTheCard)
{
    setKeyAndScale (0, "Major");
    EXPECT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "C");

    // D major with the map off: the lowest chord is C#'s vii°.
    setMapAsCScale (false);
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    setKeyAndScale (2, "Major");
    // Slot 1 is note 61. The tonic D sits one higher, on slot 2, so the lowest filled key wins
    // over the tonic.
    EXPECT_EQ (pane->getSelectedSlot(), 1);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "C#");
    // The card keeps reading the chord in the toolbar's key, D, although the chord's own root is
    // C#.
    EXPECT_EQ (pane->getChordDetails().getVoicingModel().getKeyName(), "D");
}

//==============================================================================
using PaletteContext = PalettePageTest;

// The context text is the name under which voicings are stored, so any setting that should keep
// separate records must show up in it.
TEST_F (PaletteContext, TextOfTheToolbarAndTheMapping)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    setMapAsCScale (false);
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    toolbar.setSevenths (false, true);
    setKeyAndScale (2, "Major");
    // The parts are key number, scale, spelling, then 7 for sevenths or t for triads, then c with
    // the map on or r with it off.
    EXPECT_EQ (pane->makeKeyContext(), "2|Major|sharp|t|r");

    struct Case
    {
        int key;
        const char* scale;
        const char* accidentals;
        bool sevenths, map;
        const char* text;
    };
    const Case cases[] = { { 11, "Dorian", "flat", true, true, "11|Dorian|flat|7|c" },
                           { 0, "Natural Minor", "sharp", false, true, "0|Natural Minor|sharp|t|c" } };
    for (const auto& c : cases)
        EXPECT_EQ (ProgressionPane::keyContextFor (c.key, c.scale, c.accidentals, c.sevenths, c.map), c.text);
}

// Leaving a context stores its voicings and picks and entering one loads them. The saved and
// locked marks are not part of that memory.
TEST_F (PaletteContext, LeavingAKeyAndComingBackRestoresItsVoicingsButNotItsMarks)
{
    setKeyAndScale (0, "Major");
    // The fields are inversion, octave, guitar shape and the record's own saved flag, in that
    // order.
    const VoicingSlot stored { 2, 5, 3, true };
    // Written straight into the page's lists, without the card, so that nothing but the switch of
    // context can change them.
    Probe::voicings (*pane)[0] = stored;
    Probe::guitarPicks (*pane)[4] = { 2, true };
    Probe::savedSlots (*pane)[0] = true;
    Probe::lockedSlots (*pane)[4] = true;

    setKeyAndScale (7, "Major");
    EXPECT_EQ (pane->getVoicings()[0], VoicingSlot {}) << "G major has none of its own yet";
    EXPECT_EQ (pane->getGuitarPicks()[4], GuitarVoicingPick {});
    EXPECT_EQ (pane->getSavedSlots(), std::vector<bool> (17, false));
    EXPECT_EQ (pane->getLockedSlots(), std::vector<bool> (17, false));
    // G major gets a different record in the same slot, which shows that neither context
    // overwrites the other.
    Probe::voicings (*pane)[0] = { 1, 3, 0, true };

    setKeyAndScale (0, "Major");
    EXPECT_EQ (pane->getVoicings()[0], stored);
    EXPECT_EQ (pane->getGuitarPicks()[4], (GuitarVoicingPick { 2, true }));
    EXPECT_EQ (pane->getSavedSlots(), std::vector<bool> (17, false)) << "marks are cleared by every switch";
    EXPECT_EQ (pane->getLockedSlots(), std::vector<bool> (17, false));

    setKeyAndScale (7, "Major");
    EXPECT_EQ (pane->getVoicings()[0], (VoicingSlot { 1, 3, 0, true })) << "G's own came back too";
}

TEST_F (PaletteContext, AnEmptyPaletteInBetweenStoresNothingOverTheKeysRecords)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    setKeyAndScale (0, "Major");
    Probe::voicings (*pane)[3] = { 1, 5, 2, true };

    // Two five-tone scales in a row, so the page also goes from one empty palette to another.
    // Storing those empty lists under C major would lose the record in slot 3.
    toolbar.setScale ("Blues", true);
    toolbar.setScale ("Pentatonic Major", true);
    toolbar.setScale ("Major", true);
    EXPECT_FALSE (toolbar.isSevenths()) << "a five-tone scale turns sevenths off";
    // The record was written under 0|Major|flat|7|c, but with sevenths now off the page returns to
    // 0|Major|flat|t|c, which has nothing stored.
    EXPECT_EQ (pane->getVoicings()[3], VoicingSlot {}) << "C major's triads are a context of their own";

    toolbar.setSevenths (true, true);
    EXPECT_EQ (pane->getVoicings()[3], (VoicingSlot { 1, 5, 2, true }));
}

TEST_F (PaletteContext, SpellingSeventhsAndMappingAreContextsOfTheirOwn)
{
    setKeyAndScale (0, "Major");
    const VoicingSlot stored { 1, 5, 0, true };

    struct Change
    {
        const char* name;
        std::function<void()> away, back;
    };
    auto& toolbar = pane->getKeyScaleToolbar();
    // These alter the third, fourth and fifth part of the context text in turn, with key and scale
    // left alone.
    const Change changes[] = {
        { "spelling", [&] { pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling); },
          [&] { pane->setAccidentalStyle (KeyScaleToolbar::flatSpelling); } },
        { "sevenths", [&] { toolbar.setSevenths (false, true); }, [&] { toolbar.setSevenths (true, true); } },
        { "mapping", [&] { setMapAsCScale (false); }, [&] { setMapAsCScale (true); } },
    };

    for (const auto& change : changes)
    {
        // Each change is undone at the end of its round, so the next one starts in the same
        // context again.
        Probe::voicings (*pane)[2] = stored;
        change.away();
        EXPECT_EQ (pane->getVoicings()[2], VoicingSlot {}) << change.name;
        change.back();
        EXPECT_EQ (pane->getVoicings()[2], stored) << change.name;
    }
}

//==============================================================================
using PaletteSnapshot = PalettePageTest;

TEST_F (PaletteSnapshot, CopiesTheToolbarAndThePalette)
{
    setMapAsCScale (false);
    setKeyAndScale (5, "Dorian");
    // Set after the key change, since the switch would have cleared the mark.
    Probe::savedSlots (*pane)[2] = true;
    const auto state = pane->buildPaletteState();

    EXPECT_EQ (state.key, 5);
    EXPECT_EQ (state.scale, "Dorian");
    EXPECT_TRUE (state.sevenths);
    EXPECT_EQ (state.accidentalStyle, (int) KeyScaleToolbar::flatSpelling);
    EXPECT_FALSE (state.mapAsCScale);
    EXPECT_EQ (state.slots.size(), 17u);
    // With the map off, F sits on its own key: note 65 is slot 5.
    EXPECT_EQ (state.slots[5].rootName, "F");
    EXPECT_TRUE (state.savedSlots[2]);
    EXPECT_EQ (state.selectedSlot, pane->getSelectedSlot());
    // Turning the map off above left the starting context, and leaving it is what entered it in
    // the memory.
    EXPECT_EQ (state.voicingsByContext.count ("0|Major|flat|7|c"), 1u) << "the context left at the start";

    // A copy is independent of the page.
    auto copy = state;
    Probe::savedSlots (*pane)[2] = false;
    EXPECT_TRUE (copy.savedSlots[2]);
}

// Equality is about what would be heard or shown. The selection, the per-context memory and the
// voicing of an unmarked key can differ without making two states unequal.
TEST_F (PaletteSnapshot, EqualityIgnoresWhatAKeyDoesNotPlay)
{
    setKeyAndScale (0, "Major");
    auto& saved = Probe::savedSlots (*pane);
    auto& locked = Probe::lockedSlots (*pane);
    saved[1] = true;
    locked[2] = true; // locked without the saved bit still counts as keeping its voicing
    Probe::voicings (*pane)[1] = { 1, 4, 0, true };
    Probe::voicings (*pane)[2] = { 2, 4, 0, true };
    // In this base slot 1 keeps its voicing through the saved mark and slot 2 through the lock,
    // while slot 3 has no mark.
    const auto base = pane->buildPaletteState();

    struct Case
    {
        const char* name;
        std::function<void (State&)> change;
        bool equal;
    };
    // A guitar pick counts by its index when set and as 0 when unset, so { 0, true } and { 3,
    // false } both equal no pick, while { 2, true } does not. The quality case relies on sevenths
    // being on: C's chord is then not already "M".
    const Case cases[] = {
        { "nothing", [] (State&) {}, true },
        { "the selection only", [] (State& s) { s.selectedSlot = 4; }, true },
        { "another voicing on an unmarked key", [] (State& s) { s.voicings[3] = { 2, 6, 1, true }; }, true },
        { "another voicing on a saved key", [] (State& s) { s.voicings[1].inversion = 2; }, false },
        { "another shape on a locked key", [] (State& s) { s.voicings[2].guitarVoicingIndex = 1; }, false },
        { "a saved key's record no longer kept", [] (State& s) { s.voicings[1].saved = false; }, false },
        { "a guitar pick of 2", [] (State& s) { s.guitarPicks[5] = { 2, true }; }, false },
        { "a pick of 0 against none", [] (State& s) { s.guitarPicks[5] = { 0, true }; }, true },
        { "an unset pick's index", [] (State& s) { s.guitarPicks[5] = { 3, false }; }, true },
        { "another function label", [] (State& s) { s.slots[0].functionLabel = "V/V"; }, false },
        { "another root", [] (State& s) { s.slots[0].rootName = "C#"; }, false },
        { "another quality", [] (State& s) { s.slots[0].qualityKey = "M"; }, false },
        { "no longer diatonic", [] (State& s) { s.slots[0].diatonic = false; }, false },
        { "another degree", [] (State& s) { s.slots[0].scaleDegree = 3; }, false },
        { "disabled", [] (State& s) { s.slots[0].enabled = false; }, false },
        { "another pitch class", [] (State& s) { s.slots[0].pitchClass = 5; }, true },
        { "the per-context memory", [] (State& s) { s.voicingsByContext["x"] = {}; s.guitarPicksByContext.clear(); }, true },
        { "a saved bit", [] (State& s) { s.savedSlots[6] = true; }, false },
        { "a locked bit", [] (State& s) { s.lockedSlots[6] = true; }, false },
        { "the key", [] (State& s) { s.key = 7; }, false },
        { "the scale's text", [] (State& s) { s.scale = "major"; }, false },
        { "sevenths", [] (State& s) { s.sevenths = false; }, false },
        { "the spelling", [] (State& s) { s.accidentalStyle = KeyScaleToolbar::sharpSpelling; }, false },
        { "the mapping", [] (State& s) { s.mapAsCScale = false; }, false },
        { "fewer keys", [] (State& s) { s.slots.pop_back(); }, false },
        { "fewer voicings", [] (State& s) { s.voicings.pop_back(); }, false },
        { "fewer picks", [] (State& s) { s.guitarPicks.pop_back(); }, false },
    };

    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps the changes from adding up.
        auto other = base;
        c.change (other);
        EXPECT_EQ (base.equalsIgnoringSelection (other), c.equal) << c.name;
        // The order matters most for the shortened lists: the difference has to be seen whether
        // the shorter list is on the left or the right.
        EXPECT_EQ (other.equalsIgnoringSelection (base), c.equal) << c.name << ", the other way round";
    }
}

//==============================================================================
class PaletteSelection : public PalettePageTest
{
protected:
    void SetUp() override
    {
        // In C major with the map off, slot and root agree: 0 is C, 2 is D, 4 is E, 5 is F, 7 is G
        // and 9 is A. The indexes in these tests depend on it.
        setMapAsCScale (false);
        setKeyAndScale (0, "Major");
    }
};

TEST_F (PaletteSelection, AKeptVoicingShowsOnlyWhileTheKeyIsSavedOrLocked)
{
    const VoicingSlot stored { 2, 6, 3, true };
    const int slot = 2; // D minor 7

    struct Case
    {
        // saved and locked are the marks on the key, recordSaved is the flag inside its voicing.
        // The voicing returns when at least one mark and the flag are set; the last row has the
        // mark but not the flag.
        bool saved, locked, recordSaved, restored;
    };
    const Case cases[] = { { false, false, true, false },
                           { true, false, true, true },
                           { false, true, true, true }, // the shape too, although the card is locked
                           { true, true, true, true },
                           { true, false, false, false } };

    for (const auto& c : cases)
    {
        auto record = stored;
        record.saved = c.recordSaved;
        Probe::voicings (*pane)[slot] = record;
        // The pick is 1 while the stored voicing has shape 3, so the shape on the card tells which
        // of the two it came from.
        Probe::guitarPicks (*pane)[slot] = { 1, true };
        Probe::savedSlots (*pane)[slot] = c.saved;
        Probe::lockedSlots (*pane)[slot] = c.locked;

        pane->playSlot (slot, false);
        const auto& card = pane->getChordDetails();
        const auto state = card.getVoicingState();
        const auto text = juce::String ((int) c.saved) + " " + juce::String ((int) c.locked) + " "
                          + juce::String ((int) c.recordSaved);

        EXPECT_EQ (card.getRoot(), "D") << text;
        // A locked key counts as saved on the card even without a saved mark of its own.
        EXPECT_EQ (card.isSaved(), c.saved || c.locked) << text;
        EXPECT_EQ (card.isLocked(), c.locked) << text;
        if (c.restored)
        {
            EXPECT_EQ (state, (ChordDetails::VoicingState { 2, 6, 3 })) << text;
        }
        else
        {
            // Without a restored voicing the page finds inversion and octave itself, so the test
            // asks just that they are not the stored pair.
            EXPECT_NE (std::make_pair (state.inversion, state.octave), std::make_pair (2, 6)) << text;
            EXPECT_EQ (state.guitarVoicingIndex, 1) << text << ": the last pick";
        }
    }
}

TEST_F (PaletteSelection, TheCardShowsTheSlotInTheToolbarsKeyWithPlainSymbols)
{
    pane->setUseJazzSymbols (true);
    pane->setPreferredOctave (3);
    // The label goes into the slot before it is played, because the card receives it when the slot
    // is selected.
    Probe::slots (*pane)[7].functionLabel = "V/V";
    pane->playSlot (7, false);

    auto& card = pane->getChordDetails();
    EXPECT_EQ (pane->getSelectedSlot(), 7);
    EXPECT_EQ (card.getRoot(), "G");
    EXPECT_EQ (card.getQuality(), "7");
    EXPECT_EQ (card.getVoicingModel().getKeyName(), "C");
    EXPECT_EQ (card.getVoicingModel().getScaleName(), "Major");
    EXPECT_EQ (card.getVoicingModel().getAccidentalStyle(), "flat");
    EXPECT_FALSE (card.isUseJazzSymbols()) << "the card keeps plain symbols";
    EXPECT_EQ (card.getVoicingModel().getPreferredOctave(), 3);
    ASSERT_TRUE (card.getFunctionLabel().has_value());
    EXPECT_EQ (*card.getFunctionLabel(), "V/V");

    // An empty key empties the card; an unknown index selects nothing.
    pane->playSlot (1, false);
    // An empty key can still be the selected one; C# holds no chord in C major, so the card has
    // nothing to show.
    EXPECT_EQ (pane->getSelectedSlot(), 1);
    EXPECT_TRUE (card.isEmpty());
    // selectSlot drops the selection for an index outside the palette, whereas playSlot leaves the
    // current one in place.
    pane->selectSlot (40);
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (card.isEmpty());
}

TEST_F (PaletteSelection, PlayingIgnoresKeysOutsideThePaletteAndDisabledOnes)
{
    pane->playSlot (4, false);
    // Valid slots run from 0 to 16, so -1 and 17 are the nearest values outside at either end.
    for (const int index : { -1, 17, 100 })
    {
        pane->playSlot (index, true);
        EXPECT_EQ (pane->getSelectedSlot(), 4) << index;
    }

    // Slot 9 holds the A chord, so it is the flag and not a missing chord that stops it, both
    // through playSlot and through a click on note 69.
    Probe::slots (*pane)[9].enabled = false;
    pane->playSlot (9, true);
    pane->getPiano().onKeyClicked (69, "A4");
    EXPECT_EQ (pane->getSelectedSlot(), 4);

    pane->getPiano().onKeyClicked (65, "F4");
    EXPECT_EQ (pane->getSelectedSlot(), 5);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "F");
}

TEST_F (PaletteSelection, CardChangesRecordTheKeysShapeAndASavedKeysVoicing)
{
    pane->playSlot (0, false);
    auto& card = pane->getChordDetails();
    // A shape chosen on the card is remembered as the key's pick whether or not the key is saved.
    card.stepGuitarVoicing (1, true);
    EXPECT_EQ (pane->getGuitarPicks()[0], (GuitarVoicingPick { 1, true }));
    EXPECT_FALSE (pane->getVoicings()[0].saved) << "an unsaved key keeps no voicing";

    // The mark alone writes no voicing. The next change on the card does, and it stores inversion,
    // octave and shape together.
    Probe::savedSlots (*pane)[0] = true;
    card.stepInversion (1, true);
    const auto state = card.getVoicingState();
    // The 1 is the shape stepped to earlier, carried into the record by the inversion step.
    EXPECT_EQ (pane->getVoicings()[0], (VoicingSlot { state.inversion, state.octave, 1, true }));

    // A controller step is a card change too.
    pane->setVoicingFromControl (0.9f);
    EXPECT_EQ (pane->getVoicings()[0].octave, card.getVoicingState().octave);
    EXPECT_EQ (pane->getGuitarPicks()[1], GuitarVoicingPick {}) << "other keys untouched";
}

//==============================================================================
using PalettePianoMarks = PalettePageTest;

TEST_F (PalettePianoMarks, TonicsAreMarkedWithTheMapOffExceptOnTheSelectedKey)
{
    using Kind = PianoWidget::MarkKind;
    const auto& piano = pane->getPiano();

    struct Case
    {
        bool map;
        int key;
        // Maps a note to its expected mark; a note left out must have none.
        std::map<int, Kind> marks; // every other key has none
    };
    // The selected key's chordTone takes precedence over root. In C that covers 60 and leaves 72
    // as a tonic mark; in D the selected key is 61, so both 62 and 74 are marked. With the map on,
    // the tonics get no mark.
    const Case cases[] = {
        { false, 0, { { 60, Kind::chordTone }, { 72, Kind::root } } },
        { false, 2, { { 61, Kind::chordTone }, { 62, Kind::root }, { 74, Kind::root } } },
        { true, 2, { { 60, Kind::chordTone } } },
    };

    for (const auto& c : cases)
    {
        setMapAsCScale (c.map);
        setKeyAndScale (c.key, "Major");
        for (int note = 60; note <= 76; ++note)
        {
            const auto* mark = piano.getMark (note);
            const auto expected = c.marks.find (note);
            const auto where = "map " + juce::String ((int) c.map) + " key " + juce::String (c.key) + " note "
                               + juce::String (note);
            // A note missing from the map has to return null. For the others the pointer is tested
            // before kind is read, so a missing mark fails the check instead of crashing.
            if (expected == c.marks.end())
                EXPECT_EQ (mark, nullptr) << where;
            else
                EXPECT_TRUE (mark != nullptr && mark->kind == expected->second) << where;
        }
    }
}

//==============================================================================
using PaletteKeyTexts = testing::Test;

// describeSlot is static and takes key, scale and pitch classes as arguments, so these cases need
// no page.
TEST_F (PaletteKeyTexts, TileAndLabelOfASlot)
{
    struct Case
    {
        const char* root;
        const char* quality;
        const char* functionLabel;
        bool jazz;
        // Some literals are split before a 7 because a hex escape in C++ takes in all hex digits
        // that follow: \x92 directly followed by 7 would be read as one number.
        const char* tile;
        // A root outside the scale takes the numeral of its letter with the accidental in front,
        // so Bb in C major is read from B's vii. A function label replaces the numeral: D7 shows
        // V/V, not ii.
        const char* numeral;
        // The root, then the quality on a second line. It uses symbols whether jazz is on or off;
        // an empty quality leaves out the line break as well.
        const char* label;
        // Decides the tile's colour. A root in the scale is not enough: A without a quality and D7
        // as V/V are both harmonicOutside.
        int function;
    };
    // C major: C, D, E, F, G, A, B.
    const Case cases[] = {
        { "C", "M", "", false, "C", "I", "C\n\xe2\x96\xb3", harmonicHome },
        { "C", "M", "", true, "C", "I", "C\n\xe2\x96\xb3", harmonicHome }, // "M" shows the root alone
        { "D", "m7", "", false, "Dmin7", "ii", "D\n\xe2\x88\x92"
                                               "7",
          harmonicLift },
        { "D", "m7", "", true, "D\xe2\x88\x92"
                               "7",
          "ii", "D\n\xe2\x88\x92"
                "7",
          harmonicLift },
        { "G", "7", "", false, "G7", "V", "G\n7", harmonicTension },
        { "F#", "dim", "", false, "F\xe2\x99\xaf\xc2\xb0", "\xe2\x99\xafIV", "F\xe2\x99\xaf\n\xc2\xb0", harmonicOutside },
        { "Bb", "M", "", false, "B\xe2\x99\xad", "\xe2\x99\xadvii\xc2\xb0", "B\xe2\x99\xad\n\xe2\x96\xb3", harmonicOutside },
        { "D", "7", "V/V", false, "D7", "V/V", "D\n7", harmonicOutside },
        { "A", "", "", false, "A", "vi", "A", harmonicOutside },
    };

    const std::vector<int> cMajor { 0, 2, 4, 5, 7, 9, 11 };
    for (const auto& c : cases)
    {
        PaletteSlot slot;
        slot.rootName = c.root;
        slot.qualityKey = c.quality;
        slot.functionLabel = c.functionLabel;
        const auto text = ProgressionPane::describeSlot (slot, "C", "Major", cMajor, c.jazz);
        const auto name = juce::String (c.root) + c.quality + (c.jazz ? " jazz" : "");

        EXPECT_TRUE (text.hasTile) << name;
        EXPECT_EQ (text.tile.text, utf8 (c.tile)) << name;
        EXPECT_EQ (text.tile.secondText, utf8 (c.numeral)) << name;
        EXPECT_EQ (text.label, utf8 (c.label)) << name;
        EXPECT_EQ (text.tile.colour, ui::harmonyFunctionColour (c.function)) << name;
    }

    // A default slot has no root name, which is how an empty key is recognised.
    const auto empty = ProgressionPane::describeSlot ({}, "C", "Major", cMajor, false);
    EXPECT_FALSE (empty.hasTile);
    EXPECT_TRUE (empty.label.isEmpty());

    // E minor would be iii in C major, so a missing numeral below is due to the unknown scale or
    // key name and not to the chord.
    PaletteSlot slot;
    slot.rootName = "E";
    slot.qualityKey = "m";
    EXPECT_TRUE (ProgressionPane::describeSlot (slot, "C", "No Such Scale", {}, false).tile.secondText.isEmpty());
    EXPECT_TRUE (ProgressionPane::describeSlot (slot, "H", "Major", cMajor, false).tile.secondText.isEmpty());
}

//==============================================================================
using PaletteSetters = PalettePageTest;

TEST_F (PaletteSetters, ValuesAreClampedAndReachTheCard)
{
    const auto& model = pane->getChordDetails().getVoicingModel();
    // Each pair is the value given and the value kept: octaves are held to 0 to 8, so -3 becomes 0
    // and 9 becomes 8.
    const std::pair<int, int> octaves[] = { { -3, 0 }, { 9, 8 }, { 5, 5 } };
    for (const auto& [given, kept] : octaves)
    {
        pane->setPreferredOctave (given);
        EXPECT_EQ (pane->getPreferredOctave(), kept);
        EXPECT_EQ (model.getPreferredOctave(), kept);
    }

    // Speeds are held to 0 to 1. These values are exact in binary, so comparing floats for
    // equality is sound here.
    const std::pair<float, float> speeds[] = { { -0.5f, 0.0f }, { 2.0f, 1.0f }, { 0.25f, 0.25f } };
    for (const auto& [given, kept] : speeds)
    {
        pane->setOctaveCorrectionSpeed (given);
        EXPECT_EQ (pane->getOctaveCorrectionSpeed(), kept);
        EXPECT_EQ (model.getOctaveCorrectionSpeed(), kept);
    }

    EXPECT_TRUE (pane->isRootBass());
    pane->setRootBass (false);
    EXPECT_FALSE (pane->isRootBass());
    EXPECT_TRUE (pane->isBassOctaveLock());
    EXPECT_EQ (pane->getBassOctave(), 2);
}

TEST_F (PaletteSetters, KeyHintsChangeOnlyWhenTheValueDoes)
{
    auto& piano = pane->getPiano();
    // The size comes before the recorder and the images: the images take the piano's width and
    // height, and repaints from the layout should not be counted.
    pane->setSize (1060, 900);
    auto& recorder = RepaintRecorder::attach (piano);

    pane->setShowKeybindHints (true);
    EXPECT_TRUE (recorder.requests.empty()) << "the current value does nothing";
    EXPECT_TRUE (pane->getChordDetails().isShowKeybindHints());

    juce::Image before (juce::Image::ARGB, piano.getWidth(), piano.getHeight(), true);
    {
        // The block ends the Graphics object before the pixels are compared, so the drawing is
        // complete by then.
        juce::Graphics g (before);
        piano.paintEntireComponent (g, false);
    }
    pane->setShowKeybindHints (false);
    EXPECT_FALSE (recorder.requests.empty());
    EXPECT_FALSE (pane->getChordDetails().isShowKeybindHints());

    juce::Image after (juce::Image::ARGB, piano.getWidth(), piano.getHeight(), true);
    {
        juce::Graphics g (after);
        piano.paintEntireComponent (g, false);
    }
    // The letters sit near the top of the keys.
    const auto top = juce::Rectangle<int> (0, 0, piano.getWidth(), piano.getHeight() / 6);
    // One differing pixel in the top sixth is enough, and both loops stop there. Limiting the
    // search keeps changes lower on the keys from passing as the letters.
    bool lettersGone = false;
    for (int y = 0; y < top.getHeight() && ! lettersGone; ++y)
        for (int x = 0; x < top.getWidth() && ! lettersGone; ++x)
            lettersGone = before.getPixelAt (x, y) != after.getPixelAt (x, y);
    EXPECT_TRUE (lettersGone);
}

TEST_F (PaletteSetters, SpellingGoesThroughTheToolbarAndRebuilds)
{
    std::vector<bool> reported;
    // Attached before the key change, so the single report expected at the end also shows that
    // choosing a key reports nothing.
    pane->onFlatsChanged = [&] (bool flats) { reported.push_back (flats); };
    setKeyAndScale (10, "Major");
    // Slot 4 is chosen because a rebuild selects slot 0: the selection then tells whether a
    // rebuild took place.
    pane->playSlot (4, false);

    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    EXPECT_EQ (pane->getKeyScaleToolbar().getKeyName(), "A#");
    EXPECT_EQ (pane->makeKeyContext(), "10|Major|sharp|7|c");
    EXPECT_EQ (pane->getSelectedSlot(), 0) << "rebuilt: the lowest chord is selected again";
    EXPECT_EQ (pane->getChordDetails().getVoicingModel().getKeyName(), "A#");

    pane->playSlot (4, false);
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    EXPECT_EQ (pane->getSelectedSlot(), 4) << "the same spelling again rebuilds nothing";
    EXPECT_EQ (reported, std::vector<bool> { false }) << "once, for the real change";
}

TEST_F (PaletteSetters, HandednessReachesTheCardAndThePreferences)
{
    pane->setLeftHanded (true);
    EXPECT_EQ (pane->getChordDetails().getFretLayout().leftHanded, 1);
    // The orientation is also kept in the preferences, outside the page, so the setter has to
    // update both places.
    EXPECT_EQ (getFretboardOrientation().leftHanded, 1);

    std::vector<bool> reported;
    // Attached after the setter, so the list holds what comes from the click on the card: the
    // opposite path, from the card to the page, its owner and the preferences.
    pane->onLeftHandedChanged = [&] (bool left) { reported.push_back (left); };
    pane->getChordDetails().getLeftHandedToggle().triggerClick();
    // triggerClick posts a message and returns before the click is handled, so the message loop
    // has to run before the results are checked.
    pump (20);
    EXPECT_EQ (reported, std::vector<bool> { false });
    EXPECT_EQ (pane->getChordDetails().getFretLayout().leftHanded, 0);
    EXPECT_EQ (getFretboardOrientation().leftHanded, 0);
}

TEST_F (PaletteSetters, TheCardsNotesReachTheToolbarAndTheOwner)
{
    juce::StringArray forwarded;
    // The handler has to be in place before the slot is played, because the notes are passed on as
    // the card changes.
    pane->onChordNotes = [&] (const juce::StringArray& notes, juce::Colour) { forwarded = notes; };
    pane->playSlot (4, false); // E minor 7

    const auto& field = pane->getKeyScaleToolbar().getNotesField();
    EXPECT_EQ (forwarded, pane->getChordDetails().getNoteNames());
    EXPECT_EQ (field.getChordNotes(), forwarded);
    // E, G and B are pitch classes 4, 7 and 11. C, pitch class 0, is the key's tonic but no note
    // of E minor 7, so it must stay unmarked.
    EXPECT_TRUE (field.isChordPitchClass (4) && field.isChordPitchClass (7) && field.isChordPitchClass (11));
    EXPECT_FALSE (field.isChordPitchClass (0));
}
} // namespace
