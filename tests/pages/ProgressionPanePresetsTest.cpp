// The palette's preset row: the box, Load with its key question, Save, Save As, Delete, New,
// the Transpose menu with export and import, failed writes, and the toolbar's change callback.
#include "ProgressionPaneTestSupport.h"

#include "core/theory/TheoryTables.h"
#include "platform/FileNames.h"
#include "stores/ProgressionTransposition.h"
#include "stores/UndoHistory.h"
#include "support/ScopedVanishedWorkingFolder.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace qel;
using namespace qel::test;

namespace
{
using Probe = ProgressionPaneProbe;
using Kind = ScriptedPageDialogs::Kind;

// Fills the palette cells from index 0 upwards. The loop stops at the preset's own cell count, so
// surplus cells are dropped, and cells beyond the given ones keep their default state. An empty
// list therefore gives a preset whose keys are all untouched defaults. The factory flag is left at
// its default as well.
ProgressionPreset userPreset (const std::string& name, const std::string& key, std::vector<ProgressionCell> cells,
                              const std::string& scale = "Major")
{
    ProgressionPreset preset;
    preset.name = name;
    preset.key = key;
    preset.scale = scale;
    preset.surface = 0;
    for (size_t i = 0; i < cells.size() && i < preset.cells.size(); ++i)
        preset.cells[i] = cells[i];
    return preset;
}

// Marks the cell saved as well as locked and leaves the function label empty. Tests use it for a
// key that a change of key must pass over.
ProgressionCell lockedCell (std::string root, std::string quality)
{
    ProgressionCell cell (std::move (root), std::move (quality), "");
    cell.locked = true;
    cell.saved = true;
    return cell;
}

// Joins root and quality, for example "D|m". A slot without a root gives an empty string whatever
// its quality says, so two empty keys compare equal even if one still carries a quality.
std::string chordOf (const PaletteSlot& slot)
{
    return slot.rootName.empty() ? std::string() : slot.rootName + "|" + slot.qualityKey;
}

class PalettePresets : public PalettePageTest
{
protected:
    // The order matters: the starting palette is built first, then the history is attached,
    // cleared and the page's own undo state reset, so that building the palette does not count as
    // a step. Tests can then expect exactly one step after their first edit. The counting callback
    // goes in last.
    void SetUp() override
    {
        triadsIn (playbackToggle);
        pane->setUndoHistory (&history);
        history.clear();
        pane->resetUndoHistory();
        pane->getKeyScaleToolbar().onChange = countingChange (*pane);
    }

    // The page is inherited from the base fixture while the history is a member of this class, and
    // derived members are destroyed first. Detaching here keeps the page from holding a pointer to
    // a history that is gone.
    void TearDown() override { pane->setUndoHistory (nullptr); }

    // What the shell does: the page's own rebuild, counted.
    std::function<void()> countingChange (ProgressionPane& page)
    {
        // Taken by value before SetUp overwrites the toolbar's callback. Calling the member from
        // inside the lambda instead would make it call itself without end.
        auto original = page.getKeyScaleToolbar().onChange;
        return [this, original] {
            ++toolbarChanges;
            original();
        };
    }

    // Replaces the whole user file with the given list, then lets the page take it up, so presets
    // stored earlier in the same test disappear. A failed ASSERT returns from this helper alone;
    // the calling test carries on.
    void storeUserPresets (const std::vector<ProgressionPreset>& presets)
    {
        ASSERT_TRUE (saveUserProgressionPresets (presets));
        pane->refreshPresetBox();
    }

    // Factory presets come first in the page's list, so the search for a user preset starts behind
    // them and skips a factory preset of the same name. With user set to false it starts at 0 and
    // would still reach a user preset if no factory one matched. The first match wins; -1 means
    // none.
    int indexOf (const std::string& name, bool user = true) const
    {
        const auto& presets = pane->getPresets();
        for (int i = user ? pane->getFactoryPresetCount() : 0; i < (int) presets.size(); ++i)
            if (presets[(size_t) i].name == name)
                return i;
        return -1;
    }

    // The box as a click chooses an item.
    void choose (const std::string& name, bool user = true)
    {
        const int index = indexOf (name, user);
        ASSERT_GE (index, 0) << name;
        // Item ids are the list index plus one, because a JUCE ComboBox uses id 0 for "nothing
        // selected". The synchronous notification runs the change handler before the call returns,
        // so the index can be checked straight away.
        pane->getPresetBox().setSelectedId (index + 1, juce::sendNotificationSync);
        ASSERT_EQ (pane->getSelectedPresetIndex(), index);
    }

    // Returns copies in the order the dialogs were asked, so a result stays valid after the record
    // is cleared. Dialogs that were already answered are included; a test that counts per turn has
    // to clear dialogs.asked first.
    std::vector<ScriptedPageDialogs::Asked> askedOf (Kind kind) const
    {
        std::vector<ScriptedPageDialogs::Asked> out;
        for (const auto& a : dialogs.asked)
            if (a.kind == kind)
                out.push_back (a);
        return out;
    }

    std::vector<std::string> paletteChords() const
    {
        std::vector<std::string> out;
        for (const auto& s : pane->getSlots())
            out.push_back (chordOf (s));
        return out;
    }

    // Reads the stored file rather than the page's list, so a comparison proves what was really
    // written.
    std::vector<std::string> userNames() const
    {
        std::vector<std::string> names;
        for (const auto& p : loadUserProgressionPresets())
            names.push_back (p.name);
        return names;
    }

    // Besides checking the box, it calls Load and expects neither a palette change nor a menu. The
    // menu check covers everything asked since the record was last cleared, so a caller must not
    // have opened a menu before.
    void expectNothingSelected (const char* after)
    {
        EXPECT_EQ (pane->getPresetBox().getSelectedId(), 0) << after;
        EXPECT_EQ (pane->getSelectedPresetIndex(), -1) << after;
        EXPECT_EQ (pane->getPresetBox().getTextWhenNothingSelected(), "Choose");
        const auto before = paletteChords();
        pane->loadSelectedPreset();
        EXPECT_EQ (paletteChords(), before) << "Load after " << after << " does nothing";
        EXPECT_TRUE (askedOf (Kind::menu).empty());
    }

    // Names the folder without creating it; tests that need it on disk create it themselves.
    juce::File folder() const { return platform.root().getChildFile ("exports"); }

    // Uses at(), so an index outside the palette throws and fails the test instead of reading past
    // the end.
    const PaletteSlot& slot (int index) const { return pane->getSlots().at ((size_t) index); }

    UndoHistory history;
    int toolbarChanges = 0;
};

//==============================================================================
TEST_F (PalettePresets, TheBoxListsFactoryThenUserPresetsAndChoosingLoadsNothing)
{
    // With F factory presets the list indices are F, F + 1 and F + 2, giving the ids F + 1, F + 2
    // and F + 3. The nameless preset owns F + 2 but gets no item, so the item positions close up
    // while the ids keep the gap.
    storeUserPresets ({ userPreset ("Mine", "C", {}), userPreset ("", "C", {}), userPreset ("Later", "C", {}) });
    const int factory = pane->getFactoryPresetCount();
    ASSERT_GT (factory, 0);

    auto& box = pane->getPresetBox();
    ASSERT_EQ ((int) pane->getPresets().size(), factory + 3);
    EXPECT_EQ (box.getNumItems(), factory + 2) << "a nameless preset has no item";
    // The "(factory)" suffix belongs to the item's text alone. The preset's name stays bare, which
    // is why choose() looks names up in the page's list and not in the box.
    EXPECT_EQ (box.getItemText (0), juce::String (pane->getPresets()[0].name) + "  (factory)");
    EXPECT_EQ (box.getItemId (factory), factory + 1);
    EXPECT_EQ (box.getItemText (factory), "Mine");
    EXPECT_EQ (box.getItemId (factory + 1), factory + 3) << "the nameless preset's id is skipped";
    EXPECT_EQ (box.getItemText (factory + 1), "Later");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Choose");

    const auto before = paletteChords();
    choose ("Borrowed Chords", false);
    EXPECT_EQ (paletteChords(), before) << "choosing only records the index";

    // The nameless preset is written back with the others.
    choose ("Mine");
    pane->savePreset (false);
    EXPECT_EQ (userNames(), (std::vector<std::string> { "Mine", "", "Later" }));
}

TEST_F (PalettePresets, SaveOverwritesAUserPresetInPlaceAndAsksForAFactoryOnesName)
{
    storeUserPresets ({ userPreset ("First", "C", {}), userPreset ("Second", "C", {}) });

    choose ("First");
    // The stored presets have no chords at all, so the cleared first key and the D found at index
    // 2 below can both be told apart from the old contents: they come from the page's palette.
    pane->clearSlot (0);
    pane->savePreset (false);
    EXPECT_TRUE (askedOf (Kind::prompt).empty()) << "no dialog for a user preset";
    EXPECT_EQ (userNames(), (std::vector<std::string> { "First", "Second" })) << "in place";
    // Copied by value, since the vector returned by the load is a temporary that ends with this
    // statement.
    const auto stored = loadUserProgressionPresets()[0];
    EXPECT_TRUE (stored.cells[0].root.empty());
    EXPECT_EQ (stored.cells[2].root, "D");
    EXPECT_FALSE (stored.factory);
    EXPECT_EQ (stored.key, "C");
    expectNothingSelected ("Save");

    choose ("Borrowed Chords", false);
    // Same call as for the user preset, but a factory preset cannot be overwritten, so the save
    // turns into a name prompt prefilled with the factory name. Nothing is stored until that
    // prompt is answered.
    pane->savePreset (false);
    auto prompts = askedOf (Kind::prompt);
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].prompt.title, "Save Progression");
    EXPECT_EQ (prompts[0].prompt.message, "Enter a preset name:");
    EXPECT_EQ (prompts[0].prompt.fieldId, "name");
    EXPECT_EQ (prompts[0].prompt.fieldLabel, "Name:");
    EXPECT_EQ (prompts[0].prompt.text, "Borrowed Chords");
    EXPECT_EQ (prompts[0].prompt.icon, DialogIcon::none);
    ASSERT_EQ (prompts[0].prompt.buttons.size(), 2u);
    EXPECT_EQ (prompts[0].prompt.buttons[0].text, "OK");
    EXPECT_EQ (prompts[0].prompt.buttons[1].text, "Cancel");
    // An answer holds the chosen button or menu result, the typed text and the chosen file, in
    // that order. Here result 1 is OK.
    ASSERT_TRUE (dialogs.answer ({ 1, "Borrowed Chords", {} }));
    EXPECT_EQ (userNames(), (std::vector<std::string> { "First", "Second", "Borrowed Chords" }));
    // The saved copy joins the user presets at the end although it shares its name, so the search
    // from index 0 still meets the factory one first.
    EXPECT_EQ (indexOf ("Borrowed Chords", false), 1) << "the factory preset stays where it was";
    expectNothingSelected ("Save of a factory preset");
}

TEST_F (PalettePresets, SaveAsNamesTrimmedReplacesTheFirstOfThatNameAndAFreshPageListsIt)
{
    // The argument true asks for a name whatever is selected; false would write straight over a
    // selected user preset.
    pane->savePreset (true);
    auto prompts = askedOf (Kind::prompt);
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].prompt.text, "My Progression") << "nothing selected";
    // Blanks on both sides, a tab among them, must go, or the later save under "Test" would add a
    // second preset instead of replacing this one.
    ASSERT_TRUE (dialogs.answer ({ 1, "  Test \t", {} }));
    EXPECT_EQ (userNames(), (std::vector<std::string> { "Test" }));
    expectNothingSelected ("Save As");

    // A fresh page on the same data folder.
    ProgressionPane fresh (synth, false, &keys);
    // The second page shares no list with the first, so finding the preset here shows that it
    // travelled through the file. Being the newest user preset, it stands last in both the list
    // and the box.
    const auto& presets = fresh.getPresets();
    ASSERT_FALSE (presets.empty());
    EXPECT_EQ (presets.back().name, "Test");
    EXPECT_EQ (fresh.getPresetBox().getItemText (fresh.getPresetBox().getNumItems() - 1), "Test");

    // The same name again replaces it, without asking; a user preset may carry a factory name.
    pane->clearProgression();
    // savePresetAs takes the name directly and skips the prompt. The palette was emptied just
    // before, so an empty first cell in the stored "Test" proves the replacement, and the two
    // names below prove that no duplicate was added.
    pane->savePresetAs ("Test");
    pane->savePresetAs ("Default");
    EXPECT_EQ (userNames(), (std::vector<std::string> { "Test", "Default" }));
    EXPECT_TRUE (loadUserProgressionPresets()[0].cells[0].root.empty());
    EXPECT_TRUE (askedOf (Kind::alert).empty());
}

TEST_F (PalettePresets, ANameOfSpacesCancelAndEscapeSaveNothing)
{
    // OK with spaces only, OK with no text, and Cancel with a usable name. The last one shows that
    // the button decides and not the text.
    const ScriptedPageDialogs::Answer answers[] = { { 1, "   ", {} }, { 1, "", {} }, { 0, "Named", {} } };
    for (const auto& answer : answers)
    {
        pane->savePreset (true);
        ASSERT_TRUE (dialogs.answer (answer));
    }
    EXPECT_TRUE (userNames().empty());
    // No file at all, which is stricter than an empty list: a refused name must not lead to a
    // write.
    EXPECT_FALSE (getProgressionsFilePath().exists());
}

TEST_F (PalettePresets, DeleteErasesOnlyASelectedUserPreset)
{
    storeUserPresets ({ userPreset ("Keep", "C", {}), userPreset ("Drop", "C", {}) });
    const int count = (int) pane->getPresets().size();

    // First with nothing selected, then with a factory preset. Both calls must leave the list at
    // its full length.
    pane->deleteSelectedPreset();
    choose ("Default", false);
    pane->deleteSelectedPreset();
    EXPECT_EQ ((int) pane->getPresets().size(), count) << "nothing or a factory preset: nothing";

    choose ("Drop");
    pane->deleteSelectedPreset();
    EXPECT_EQ (userNames(), (std::vector<std::string> { "Keep" }));
    EXPECT_EQ ((int) pane->getPresets().size(), count - 1);
    EXPECT_TRUE (askedOf (Kind::alert).empty()) << "no confirmation";
    expectNothingSelected ("Delete");
}

//==============================================================================
TEST_F (PalettePresets, AFactoryPresetLandsInThePagesKeyWithItsOwnScale)
{
    setKeyAndScale (2, "Major");
    // Reset after the page has been put in its starting key, so that the count covers the load
    // alone. Other tests do the same after their own preparation.
    toolbarChanges = 0;
    choose ("Minor Colours", false);
    pane->loadSelectedPreset();

    EXPECT_TRUE (askedOf (Kind::menu).empty()) << "no key question";
    auto& toolbar = pane->getKeyScaleToolbar();
    EXPECT_EQ (toolbar.getKey(), 2);
    EXPECT_EQ (toolbar.getScaleName(), "Natural Minor");
    EXPECT_EQ (toolbarChanges, 1) << "the scale changed: through the toolbar's callback, once";

    // Its colour chords moved from A to D, its leading keys filled from D minor; none is the scale's.
    bool neapolitan = false;
    for (const auto& s : pane->getSlots())
    {
        EXPECT_FALSE (s.diatonic);
        // The flat second of A is Bb; moved up five semitones from A to D it becomes Eb, still
        // labelled bII. The flag gathers over all slots, so the test does not depend on which key
        // holds the chord.
        neapolitan = neapolitan || (chordOf (s) == "Eb|M" && s.functionLabel == "bII");
    }
    EXPECT_TRUE (neapolitan);

    // A preset in the page's own key and scale changes nothing of the toolbar.
    choose ("Default", false);
    // The first load already counted one change, so the counter starts again for this one.
    toolbarChanges = 0;
    pane->loadSelectedPreset();
    EXPECT_EQ (toolbarChanges, 0);
    EXPECT_EQ (toolbar.getKey(), 2);
}

TEST_F (PalettePresets, AUserPresetInAnotherKeyAsksWhichKey)
{
    // Moving from D to C lowers roots by two semitones: D becomes C and the A of the seventh chord
    // becomes G. The G in the middle is locked and must come out as G in every case that applies
    // the preset.
    storeUserPresets ({ userPreset ("In D", "D", { { "D", "M", "" }, lockedCell ("G", "M"), { "A", "7", "V7" } }) });

    struct Case
    {
        int choice;
        int key;
        // The chords expected on the first keys. An empty list means the answer must leave the
        // palette as it was.
        std::vector<std::string> first;
    };
    const Case cases[] = {
        { 1, 0, { "C|M", "G|M", "G|7" } }, // moved to C; the locked key stays
        { 2, 2, { "D|M", "G|M", "A|7" } }, // the page takes D
        { 3, 0, {} },                      // Cancel
        { 0, 0, {} },                      // dismissed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        // Every turn starts again from C major, since the case that keeps D leaves the page there.
        // The palette is recorded after this reset, so the Cancel cases compare with the right
        // state.
        setKeyAndScale (0, "Major");
        const auto before = paletteChords();
        dialogs.asked.clear();
        toolbarChanges = 0;

        choose ("In D");
        pane->loadSelectedPreset();
        const auto menus = askedOf (Kind::menu);
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (ScriptedPageDialogs::describe (menus[0].menu.entries),
                   juce::StringArray ({ "1 Transpose to current key (C)", "2 Keep original (D)", "3 Cancel" }));
        EXPECT_EQ (menus[0].menu.target.getComponent(), &pane->getPresetBox());
        ASSERT_TRUE (dialogs.answer ({ c.choice, {}, {} }));

        EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), c.key);
        // The page starts at key 0, so keeping D is the one answer here that changes the toolbar.
        // Transposing moves the chords to the page and leaves its key alone.
        EXPECT_EQ (toolbarChanges, c.key != 0 ? 1 : 0);
        if (c.first.empty())
        {
            EXPECT_EQ (paletteChords(), before);
            continue;
        }
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ (chordOf (slot ((int) i)), c.first[i]) << i;
        EXPECT_TRUE (pane->getLockedSlots()[1]);
        // The label describes the chord's place in its key, so it survives the move: A7 in D and
        // G7 in C are both V7.
        EXPECT_EQ (slot (2).functionLabel, "V7");
    }
}

TEST_F (PalettePresets, AStoredFlatKeyOnASharpPageAsksAndRespellsTheUnlockedKeys)
{
    // Given a shape choice and a rotation, so that the checks below can show which of the two
    // outlasts a respelling.
    ProgressionCell voiced ("Gb", "M", "");
    voiced.saved = true;
    voiced.voicing_idx = 3;
    voiced.rotation = 1;
    auto locked = lockedCell ("Ab", "m");
    locked.voicing_idx = 2;
    storeUserPresets ({ userPreset ("Flats", "Db", { { "Db", "M", "" }, voiced, locked }) });
    // Pitch class 1 reads as C# with sharps and as Db with flats. The preset was stored with Db,
    // so page and preset agree in pitch but not in name.
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    pane->getKeyScaleToolbar().setKey (1, true);
    ASSERT_EQ (pane->getKeyScaleToolbar().getKeyName(), "C#");
    toolbarChanges = 0;

    choose ("Flats");
    pane->loadSelectedPreset();
    const auto menus = askedOf (Kind::menu);
    ASSERT_EQ (menus.size(), 1u) << "same pitch, other spelling: still asked";
    EXPECT_EQ (ScriptedPageDialogs::describe (menus[0].menu.entries)[0], "1 Transpose to current key (C#)");
    ASSERT_TRUE (dialogs.answer ({ 1, {}, {} }));

    // The distance moved is zero semitones, yet the roots take the page's spelling: Db becomes C#
    // and Gb becomes F#.
    EXPECT_EQ (chordOf (slot (0)), "C#|M");
    EXPECT_EQ (chordOf (slot (1)), "F#|M");
    EXPECT_EQ (chordOf (slot (2)), "Ab|m") << "locked: as stored";
    // A changed root name counts as a move even at the same pitch, so shape 3 falls back to 0
    // while rotation 1 lives on as the inversion. The locked key keeps its shape 2 along with its
    // flat name.
    EXPECT_EQ (pane->getVoicings()[1].guitarVoicingIndex, 0) << "moved: its shape choice goes";
    EXPECT_EQ (pane->getVoicings()[1].inversion, 1);
    EXPECT_EQ (pane->getVoicings()[2].guitarVoicingIndex, 2);
    EXPECT_EQ (pane->getKeyScaleToolbar().getKeyName(), "C#");
    EXPECT_EQ (toolbarChanges, 0) << "the key's pitch did not change";
}

TEST_F (PalettePresets, AUserPresetWithoutAKeyOrInThePagesKeyIsAppliedAtOnce)
{
    setKeyAndScale (5, "Major");
    // An empty key gives nothing to transpose from, so that preset's chords are taken as they
    // stand. The other one names F, which is the page's key 5, so there is nothing to ask either.
    storeUserPresets ({ userPreset ("Keyless", "", { { "Bb", "M", "IV" } }), userPreset ("In F", "F", { { "C", "7", "" } }) });
    toolbarChanges = 0;

    choose ("Keyless");
    pane->loadSelectedPreset();
    EXPECT_EQ (chordOf (slot (0)), "Bb|M");
    choose ("In F");
    pane->loadSelectedPreset();
    EXPECT_EQ (chordOf (slot (0)), "C|7");

    EXPECT_TRUE (askedOf (Kind::menu).empty());
    EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), 5);
    EXPECT_EQ (toolbarChanges, 0);
}

//==============================================================================
TEST_F (PalettePresets, ASnapshotAndItsApplyCarryChordsMarksAndKeptVoicings)
{
    setMapAsCScale (false);
    pane->playSlot (2, false); // D minor
    auto& card = pane->getChordDetails();
    // One step of inversion on D minor is what should appear as rotation 1 in the snapshot and as
    // inversion 1 after the apply.
    card.stepInversion (1, true);
    auto& save = card.getSaveToggle();
    // The state is set without notification and the click handler is then called by hand, so it
    // runs exactly once and already sees the new state. The lock toggle is driven the same way in
    // later tests.
    save.setToggleState (true, juce::dontSendNotification);
    save.onClick();
    pane->clearSlot (4);

    const auto preset = pane->snapshotPreset ("Snap");
    EXPECT_EQ (preset.name, "Snap");
    EXPECT_FALSE (preset.factory);
    EXPECT_EQ (preset.surface, 0);
    EXPECT_EQ (preset.layout, 0);
    EXPECT_EQ (preset.key, "C");
    EXPECT_EQ (preset.scale, "Major");
    EXPECT_FALSE (preset.sevenths);
    EXPECT_EQ (preset.cells[2].root, "D");
    EXPECT_EQ (preset.cells[2].rotation, 1);
    EXPECT_EQ (preset.cells[2].base_octave, pane->getVoicings()[2].octave);
    EXPECT_TRUE (preset.cells[2].saved);
    // An empty key is stored with an empty root but the quality "M". The root decides when the
    // preset comes back: slot 4, cleared above, returns with neither root nor quality.
    EXPECT_EQ (preset.cells[1].root, "") << "an empty key";
    EXPECT_EQ (preset.cells[1].quality, "M");
    EXPECT_EQ (preset.cells[0].base_octave, 3) << "a key without a kept voicing gives the defaults";

    // Emptied first, so that whatever the checks find afterwards came from the preset and was not
    // left over.
    pane->clearProgression();
    pane->applyPreset (preset);
    EXPECT_EQ (chordOf (slot (2)), "D|m");
    EXPECT_TRUE (pane->getSavedSlots()[2]);
    EXPECT_EQ (pane->getVoicings()[2].inversion, 1);
    EXPECT_TRUE (pane->getVoicings()[2].saved);
    // Applying a saved voicing also marks the guitar pick of that key as set.
    EXPECT_TRUE (pane->getGuitarPicks()[2].set);
    EXPECT_TRUE (slot (4).rootName.empty());
    EXPECT_TRUE (slot (4).qualityKey.empty()) << "an empty cell leaves the key without a quality";
    EXPECT_FALSE (pane->getVoicings()[4].saved);
    // Chords that come from a preset are not flagged as belonging to the scale, even where they
    // do, as D minor does in C major.
    for (const auto& s : pane->getSlots())
        EXPECT_FALSE (s.diatonic);
}

TEST_F (PalettePresets, AfterAnApplyTheCardShowsThePresetsChordOfTheSelectedKey)
{
    // The selected index stays 0 through the apply, so no selection change would prompt the card
    // to update. It has to be refreshed because the chord under that index was replaced.
    ASSERT_EQ (pane->getSelectedSlot(), 0);
    pane->applyPreset (userPreset ("Other", "C", { { "A", "m7", "vi7" } }));
    ASSERT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "A");
    EXPECT_EQ (pane->getChordDetails().getQuality(), "m7");

    pane->applyPreset (userPreset ("Empty first", "C", { { "", "M", "" }, { "G", "M", "" } }));
    EXPECT_TRUE (pane->getChordDetails().isEmpty()) << "the selected key is empty now";
}

TEST_F (PalettePresets, NewEmptiesEveryKeyAndKeepsKeyScaleSoundAndChoice)
{
    setKeyAndScale (9, "Dorian");
    choose ("Default", false);
    // The chord goes on sounding after the key is let go, in the playback mode chosen in SetUp.
    // That gives New a running sound it could wrongly stop.
    ASSERT_TRUE (keyDown ('a'));
    keyUp ('a');
    ASSERT_TRUE (pane->isSounding());
    // Moves the selection to another key, so that the -1 below shows New dropping a real
    // selection. Clearing the log afterwards leaves it to record calls made by New alone, and it
    // must stay empty.
    pane->playSlot (2, false);
    log.clear();

    pane->clearProgression();
    for (const auto& s : pane->getSlots())
    {
        EXPECT_TRUE (s.rootName.empty() && s.qualityKey.empty() && s.functionLabel.empty());
        EXPECT_FALSE (s.diatonic);
        EXPECT_EQ (s.scaleDegree, -1);
    }
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());
    EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), 9);
    EXPECT_EQ (pane->getKeyScaleToolbar().getScaleName(), "Dorian");
    EXPECT_TRUE (pane->isSounding());
    EXPECT_TRUE (log.calls.empty()) << log.joined();
    EXPECT_EQ (pane->getSelectedPresetIndex(), indexOf ("Default", false));
}

TEST_F (PalettePresets, AnApplyOrNewIsOnePaletteEditStep)
{
    const auto built = paletteChords();
    pane->applyPreset (userPreset ("Two", "C", { { "E", "7", "" }, { "A", "m", "" } }));
    // An edit becomes a history step some time after it was made. Without this wait the count
    // would be read too early, and the next edit could end up in the same step.
    ASSERT_TRUE (waitFor ([this] { return ! pane->hasPendingEdit(); }));
    EXPECT_EQ (history.undoCount(), 1u);
    const auto applied = paletteChords();

    pane->clearProgression();
    ASSERT_TRUE (waitFor ([this] { return ! pane->hasPendingEdit(); }));
    EXPECT_EQ (history.undoCount(), 2u);

    // Two undos walk back through both edits: from the empty palette to the preset's chords, then
    // to the palette SetUp built.
    history.undo();
    EXPECT_EQ (paletteChords(), applied);
    history.undo();
    EXPECT_EQ (paletteChords(), built);
}

//==============================================================================
TEST_F (PalettePresets, TheTransposeMenuMovesEverythingButTheLockedKeys)
{
    pane->playSlot (0, false);
    auto& card = pane->getChordDetails();
    card.stepInversion (2, true);
    auto& lock = card.getLockToggle();
    lock.setToggleState (true, juce::dontSendNotification);
    lock.onClick();
    // A copy, taken before the transposition, to compare the locked key's voicing with afterwards.
    const auto keptVoicing = pane->getVoicings()[0];
    // The quality on slot 11 is read from the page, so the check further down concerns just the
    // root, which moves from B to C#.
    const auto seventh = slot (11).qualityKey;
    toolbarChanges = 0;

    pane->showMoreMenu();
    const auto menus = askedOf (Kind::menu);
    ASSERT_EQ (menus.size(), 1u);
    const auto& entries = menus[0].menu.entries;
    EXPECT_EQ (ScriptedPageDialogs::describe (entries).joinIntoString (" | "),
               juce::String (juce::CharPointer_UTF8 ("[Transpose whole progression] | New key > | - | "
                                                     "100 Export preset (.qelc)\xe2\x80\xa6 | "
                                                     "101 Import preset (.qelc)\xe2\x80\xa6")));
    EXPECT_EQ (menus[0].menu.target.getComponent(), &pane->getPresetButton (5));
    const auto accidentals = pane->getKeyScaleToolbar().getAccidentalName();
    juce::StringArray keysOffered;
    // Menu results are the pitch class plus one, since 0 means the menu was dismissed. The names
    // follow the toolbar's accidentals, so the menu spells keys as the page does.
    for (int pc = 0; pc < 12; ++pc)
        keysOffered.add (juce::String (pc + 1) + " " + juce::String (theory::noteName (pc, accidentals)));
    EXPECT_EQ (ScriptedPageDialogs::describe (entries[1].entries), keysOffered);

    // Result 3 is pitch class 2, so from C everything unlocked rises two semitones: D minor
    // becomes E minor, and E minor becomes F# minor.
    ASSERT_TRUE (dialogs.answer ({ 3, {}, {} })); // D
    EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), 2);
    EXPECT_EQ (toolbarChanges, 1);
    EXPECT_EQ (chordOf (slot (0)), "C|M") << "locked";
    EXPECT_TRUE (pane->getLockedSlots()[0]);
    EXPECT_EQ (pane->getVoicings()[0].inversion, keptVoicing.inversion) << "its voicing stays";
    EXPECT_EQ (chordOf (slot (2)), "E|m");
    EXPECT_EQ (chordOf (slot (4)), "F#|m");
    EXPECT_EQ (chordOf (slot (11)), "C#|" + seventh);

    // A dismissed menu, and any other answer, do nothing.
    const auto before = paletteChords();
    // Values just outside the valid ones: 0 for a dismissed menu, 13 above the twelve keys, 99 and
    // 102 on either side of export and import.
    for (const int answer : { 0, 13, 99, 102 })
    {
        pane->showMoreMenu();
        ASSERT_TRUE (dialogs.answer ({ answer, {}, {} }));
    }
    EXPECT_EQ (paletteChords(), before);
    EXPECT_TRUE (askedOf (Kind::saveFile).empty() && askedOf (Kind::openFile).empty());
}

TEST_F (PalettePresets, ExportThenImportGivesTheSameKeys)
{
    // A fixed seed makes the random fill the same on every run, so a failure can be repeated.
    Probe::diceEngine (*pane).seed (5u);
    pane->clearSlot (1);
    pane->diceFill();
    pane->playSlot (6, false);
    auto& lock = pane->getChordDetails().getLockToggle();
    lock.setToggleState (true, juce::dontSendNotification);
    lock.onClick();
    // Slots, locks and saved marks are copied now, because the page is emptied before the import
    // and the results are compared with these.
    const auto exported = pane->getSlots();
    const auto locked = pane->getLockedSlots();
    const auto saved = pane->getSavedSlots();

    ASSERT_TRUE (folder().createDirectory());
    const auto file = folder().getChildFile ("walk.qelc");
    // Calls the menu's handler directly with entry 100, passing the key and accidentals of the
    // page.
    pane->handleMoreMenu (100, pane->getKeyScaleToolbar().getKey(), pane->getKeyScaleToolbar().getAccidentalName());
    auto choosers = askedOf (Kind::saveFile);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].file.title, "Export progression preset");
    EXPECT_EQ (choosers[0].file.patterns, "*.qelc");
    EXPECT_TRUE (choosers[0].file.warnAboutOverwriting);
    EXPECT_EQ (choosers[0].file.initialFile, juce::File());
    ASSERT_TRUE (dialogs.answer ({ 0, {}, file }));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (askedOf (Kind::alert).empty()) << "success says nothing";

    // Read back without the page, which separates a faulty export from a faulty import. The name
    // in the file is a fixed "Exported", not that of any preset.
    ProgressionPreset read;
    ASSERT_TRUE (importProgressionPreset (file, read));
    EXPECT_EQ (read.name, "Exported");

    // The page is taken to G Dorian and emptied, so each match below has to come out of the file.
    setKeyAndScale (7, "Dorian");
    pane->clearProgression();
    toolbarChanges = 0;
    pane->handleMoreMenu (101, 7, "sharp");
    choosers = askedOf (Kind::openFile);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].file.title, "Import progression preset");
    EXPECT_EQ (choosers[0].file.patterns, "*.qelc");
    ASSERT_TRUE (dialogs.answer ({ 0, {}, file }));

    // An import brings its own key and scale without the key question that Load asks. Both change
    // here, yet the callback runs once.
    EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), 0);
    EXPECT_EQ (pane->getKeyScaleToolbar().getScaleName(), "Major");
    EXPECT_EQ (toolbarChanges, 1);
    ASSERT_EQ (pane->getSlots().size(), exported.size());
    for (size_t i = 0; i < exported.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (chordOf (pane->getSlots()[i]), chordOf (exported[i]));
        EXPECT_EQ (pane->getSlots()[i].functionLabel, exported[i].functionLabel);
    }
    EXPECT_EQ (pane->getLockedSlots(), locked);
    EXPECT_EQ (pane->getSavedSlots(), saved);
    EXPECT_EQ (indexOf ("Exported"), -1) << "an import is not added to the list";
}

TEST_F (PalettePresets, AnExportNameWithoutItsExtensionGetsItAndAsksBeforeReplacing)
{
    ASSERT_TRUE (folder().createDirectory());
    const auto typed = folder().getChildFile ("song");
    const auto appended = folder().getChildFile ("song.qelc");
    // Goes through menu entry 100 and the file chooser. If the page then asks about replacing a
    // file, that question is left open for the test to answer.
    const auto exportTo = [this] (const juce::File& chosen) {
        pane->handleMoreMenu (100, 0, "flat");
        ASSERT_TRUE (dialogs.answer ({ 0, {}, chosen }));
    };

    exportTo (typed);
    EXPECT_TRUE (appended.existsAsFile());
    EXPECT_FALSE (typed.exists());
    EXPECT_TRUE (askedOf (Kind::alert).empty()) << "nothing to replace";

    // Now the appended name exists: asked, and Cancel keeps the file as it was.
    ASSERT_TRUE (appended.replaceWithText ("kept"));
    // The chooser was given "song", so it could not have warned about "song.qelc". The page adds
    // the extension itself and therefore has to ask itself.
    exportTo (typed);
    auto alerts = askedOf (Kind::alert);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].alert.title, "Export progression preset");
    EXPECT_TRUE (alerts[0].alert.message.contains ("song.qelc"));
    ASSERT_EQ (alerts[0].alert.buttons.size(), 2u);
    EXPECT_EQ (alerts[0].alert.buttons[0].text, "Replace");
    EXPECT_EQ (alerts[0].alert.buttons[0].result, 1);
    EXPECT_EQ (alerts[0].alert.buttons[1].text, "Cancel");
    EXPECT_EQ (alerts[0].alert.buttons[1].result, 0);
    ASSERT_TRUE (dialogs.answer ({ 0, {}, {} }));
    EXPECT_EQ (appended.loadFileAsString(), "kept");

    exportTo (typed);
    ASSERT_TRUE (dialogs.answer ({ 1, {}, {} })); // Replace
    ProgressionPreset read;
    // The file held plain text before, so being able to import it proves that the preset was
    // written over it.
    EXPECT_TRUE (importProgressionPreset (appended, read));

    // A name typed with the extension (any case) was the chooser's to ask about.
    dialogs.asked.clear();
    // An upper-case extension counts as present. Otherwise the export would go to "LOUD.QELC.qelc"
    // and leave the old text in this file.
    const auto upper = folder().getChildFile ("LOUD.QELC");
    ASSERT_TRUE (upper.replaceWithText ("old"));
    exportTo (upper);
    EXPECT_TRUE (askedOf (Kind::alert).empty());
    EXPECT_TRUE (importProgressionPreset (upper, read));

    // A cancelled chooser writes nothing.
    pane->handleMoreMenu (100, 0, "flat");
    ASSERT_TRUE (dialogs.dismiss());
    // Just song.qelc and LOUD.QELC. A higher count would point to a file written by the cancelled
    // export or left behind by an earlier one.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 2);
}

// The name the user typed stays in the folder chosen: a leading "~" is part of it, a long one
// is cut so that ".qelc" still fits, and a folder that is not there yet is made.
TEST_F (PalettePresets, AnExportGoesToTheChosenFolderWhateverItsName)
{
    ScopedVanishedWorkingFolder nowhere (platform.root().getChildFile ("working"));
    // This character takes three bytes in UTF-8. A name of 84 makes 252 bytes, and ".qelc" would
    // bring it to 257, over the usual limit of 255 for a file name. Cut to 83 it is 249 plus 5,
    // which is 254 and fits. The cut has to fall between characters, not inside one.
    const auto han = juce::String::fromUTF8 ("\xe5\x92\x8c");
    const auto missing = folder().getChildFile ("not yet/there");
    const struct
    {
        const char* what;
        // The file picked in the chooser and the one that must exist afterwards. The tilde names
        // are built with platform::childFile because JUCE's getChildFile treats a leading "~" as
        // an absolute path and would leave the folder.
        juce::File chosen, written;
    } cases[] = {
        { "a leading tilde", platform::childFile (folder(), "~walk"), platform::childFile (folder(), "~walk.qelc") },
        { "a leading tilde with the extension", platform::childFile (folder(), "~run.qelc"), platform::childFile (folder(), "~run.qelc") },
        { "a name near the limit", folder().getChildFile (juce::String::repeatedString (han, 84)),
          folder().getChildFile (juce::String::repeatedString (han, 83) + ".qelc") },
        { "a folder not made yet", missing.getChildFile ("walk"), missing.getChildFile ("walk.qelc") },
    };
    // Creates the exports folder but not the nested one of the last case, which the export has to
    // make, both levels of it.
    ASSERT_TRUE (folder().createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.asked.clear();
        pane->handleMoreMenu (100, 0, "flat");
        ASSERT_TRUE (dialogs.answer ({ 0, {}, c.chosen }));
        EXPECT_TRUE (askedOf (Kind::alert).empty());
        ProgressionPreset read;
        EXPECT_TRUE (importProgressionPreset (c.written, read));
        EXPECT_LE (c.written.getFileName().getNumBytesAsUTF8(), 255u);
    }
}

TEST_F (PalettePresets, AnImportedKeyThatIsNoNoteKeepsThePagesKey)
{
    setKeyAndScale (2, "Major");
    ASSERT_TRUE (folder().createDirectory());
    const auto file = folder().getChildFile ("german.qelc");
    // Written without the page, since the page's own exports would carry a key it knows.
    ASSERT_TRUE (exportProgressionPreset (userPreset ("H", "H", { { "H", "M", "" }, { "E", "m", "" } }, "Dorian"), file));
    toolbarChanges = 0;

    pane->importPresetFrom (file);
    // The unreadable key is passed over while the scale from the same file is still taken. The
    // chords are not moved to the page's key: E minor stays E minor.
    EXPECT_EQ (pane->getKeyScaleToolbar().getKey(), 2);
    EXPECT_EQ (pane->getKeyScaleToolbar().getScaleName(), "Dorian");
    EXPECT_EQ (toolbarChanges, 1) << "the scale changed";
    EXPECT_EQ (chordOf (slot (1)), "E|m");

    // Its cells come as the file has them; a key holding a root that is no note still plays.
    ProgressionPreset read;
    ASSERT_TRUE (importProgressionPreset (file, read));
    // Compared with what the reader returns rather than with a literal, so the test holds the page
    // to the reader's result and not to a certain spelling.
    EXPECT_EQ (slot (0).rootName, read.cells[0].root);
    pane->playSlot (0, true);
    pane->playSlot (1, true);
    // Slot 1 being selected shows that playing the key with the odd root did not stop the page
    // from handling the next one.
    EXPECT_EQ (pane->getSelectedSlot(), 1);
}

TEST_F (PalettePresets, AFailedImportChangesNothingSilently)
{
    ASSERT_TRUE (folder().createDirectory());
    const auto broken = folder().getChildFile ("broken.qelc");
    // JSON that breaks off where a value should follow, so the file exists and opens but cannot be
    // parsed.
    ASSERT_TRUE (broken.replaceWithText ("{ \"name\": "));
    const auto before = paletteChords();

    // Three kinds of failure: a file that does not parse, one that does not exist, and a folder in
    // place of a file. None may alter the palette or raise an alert.
    for (const auto& chosen : { broken, folder().getChildFile ("missing.qelc"), folder() })
    {
        pane->handleMoreMenu (101, 0, "flat");
        ASSERT_TRUE (dialogs.answer ({ 0, {}, chosen }));
    }
    pane->handleMoreMenu (101, 0, "flat");
    ASSERT_TRUE (dialogs.dismiss());

    EXPECT_EQ (paletteChords(), before);
    EXPECT_TRUE (askedOf (Kind::alert).empty());
    EXPECT_EQ (toolbarChanges, 0);
}

//==============================================================================
// Writes that fail are said, so that nobody believes the presets or the file are safe.
TEST_F (PalettePresets, AUserFileThatCannotBeWrittenIsReported)
{
    storeUserPresets ({ userPreset ("Old", "C", {}) });
    const auto target = getProgressionsFilePath();
    const auto dataFolder = target.getParentDirectory();

    ::chmod (dataFolder.getFullPathName().toRawUTF8(), 0555);
    // Tries the permission out while the folder is read-only. Root passes access() regardless of
    // the mode, and then the read-only case would not fail and has to be skipped. The mode is
    // restored at once because the tests still need to write there.
    const bool permissionsBind = ::access (dataFolder.getFullPathName().toRawUTF8(), W_OK) != 0; // not for root
    ::chmod (dataFolder.getFullPathName().toRawUTF8(), 0755);

    struct Case
    {
        const char* what;
        std::function<void()> block, unblock;
        // False leaves the case out, for a user whom the permissions do not hold back.
        bool applies;
    };
    const Case cases[] = {
        { "a read-only data folder",
          [&] { ::chmod (dataFolder.getFullPathName().toRawUTF8(), 0555); },
          [&] { ::chmod (dataFolder.getFullPathName().toRawUTF8(), 0755); }, permissionsBind },
        { "a folder where the file goes",
          [&] {
              // The file makes way for a folder of the same name. With a file inside, that folder
              // cannot simply be removed or replaced by the write, and this blocks root too.
              ASSERT_TRUE (target.deleteFile());
              ASSERT_TRUE (target.getChildFile ("inside").create());
          },
          [&] { ASSERT_TRUE (target.deleteRecursively()); }, true },
    };
    // Save As, Save in place and Delete all rewrite the same user file, so each must report the
    // failure in the same way.
    const std::function<void()> writes[] = {
        [this] { pane->savePresetAs ("New"); },
        [this] {
            choose ("Old");
            pane->savePreset (false);
        },
        [this] {
            choose ("Old");
            pane->deleteSelectedPreset();
        },
    };
    for (const auto& c : cases)
    {
        if (! c.applies)
            continue; // the user running the tests writes anywhere
        SCOPED_TRACE (c.what);
        for (const auto& write : writes)
        {
            // Restores a valid file with "Old" in it before blocking, because two of the writes
            // need that preset to choose and the previous turn may have changed the page's list.
            storeUserPresets ({ userPreset ("Old", "C", {}) });
            c.block();
            dialogs.asked.clear();
            write();
            // Lifted before the checks: a failing ASSERT leaves the test at once and would
            // otherwise leave the data folder blocked.
            c.unblock();

            const auto alerts = askedOf (Kind::alert);
            ASSERT_EQ (alerts.size(), 1u);
            EXPECT_EQ (alerts[0].alert.title, "Save Progression");
            EXPECT_EQ (alerts[0].alert.message, "Could not save " + target.getFullPathName());
            EXPECT_EQ (alerts[0].alert.icon, DialogIcon::warning);
            // Closes the warning so that the next turn does not begin with a dialog still open.
            ASSERT_TRUE (dialogs.dismiss());
        }
    }
}

TEST_F (PalettePresets, AnExportThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE (folder().createDirectory());
    const auto readOnly = folder().getChildFile ("locked");
    ASSERT_TRUE (readOnly.createDirectory());
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555);
    const bool permissionsBind = ::access (readOnly.getFullPathName().toRawUTF8(), W_OK) != 0;
    // A plain file used as a parent folder: nothing can be created beneath it, whatever the user's
    // rights, so these cases run for root as well.
    const auto plain = folder().getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("a file, not a folder"));

    const struct
    {
        const char* what;
        // The second path is the one the warning must name. It differs from the chosen one when
        // the extension was added, as with "walk" and "walk.qelc".
        juce::File chosen, written;
        bool applies;
    } cases[] = {
        { "a read-only folder", readOnly.getChildFile ("walk.qelc"), readOnly.getChildFile ("walk.qelc"), permissionsBind },
        { "inside a plain file", plain.getChildFile ("walk.qelc"), plain.getChildFile ("walk.qelc"), true },
        { "inside a plain file, extension added", plain.getChildFile ("walk"), plain.getChildFile ("walk.qelc"), true },
    };
    for (const auto& c : cases)
    {
        if (! c.applies)
            continue;
        SCOPED_TRACE (c.what);
        dialogs.asked.clear();
        pane->handleMoreMenu (100, 0, "flat");
        ASSERT_TRUE (dialogs.answer ({ 0, {}, c.chosen }));
        const auto alerts = askedOf (Kind::alert);
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].alert.title, "Export progression preset");
        EXPECT_EQ (alerts[0].alert.message, "Could not save " + c.written.getFullPathName());
        EXPECT_EQ (alerts[0].alert.icon, DialogIcon::warning);
        ASSERT_TRUE (dialogs.dismiss()); // the warning, read
    }
    // A failed export must leave nothing behind, partial files included. The mode is put back
    // afterwards so that the folder can be cleaned up.
    EXPECT_EQ (readOnly.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (PalettePresets, AKeyChangeFromAPresetGoesThroughTheToolbarsCallbackOnce)
{
    storeUserPresets ({ userPreset ("In E", "E", { { "E", "M", "" } }), userPreset ("In C", "C", { { "F", "M", "" } }),
                        userPreset ("Sevenths", "C", { { "G", "7", "" } }) });
    // The helper has no parameter for sevenths, so the list is stored, read back, altered at index
    // 2 and stored again.
    std::vector<ProgressionPreset> withSevenths = loadUserProgressionPresets();
    withSevenths[2].sevenths = true;
    storeUserPresets (withSevenths);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        int changes;
    };
    // The expected count is 1 where the key or the sevenths setting changes and 0 where neither
    // does. For the transpose entries, 8 stands for pitch class 7, which is G, and 1 for C, the
    // key the page is already in.
    const Case cases[] = {
        { "Load, keeping its key",
          [this] {
              choose ("In E");
              pane->loadSelectedPreset();
              // Answer 2 keeps the preset's key, so the page moves from C to E and the callback
              // runs once.
              dialogs.answer ({ 2, {}, {} });
          },
          1 },
        { "Load in the same key",
          [this] {
              choose ("In C");
              pane->loadSelectedPreset();
          },
          0 },
        { "Load with sevenths",
          [this] {
              choose ("Sevenths");
              pane->loadSelectedPreset();
          },
          1 },
        { "Transpose", [this] { pane->handleMoreMenu (8, 0, "flat"); }, 1 },
        { "Transpose to the same key", [this] { pane->handleMoreMenu (1, 0, "flat"); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setKeyAndScale (0, "Major");
        // The case with sevenths leaves the setting on, so each turn switches it off again. The
        // counter is zeroed after both resets, which may themselves run the callback.
        pane->getKeyScaleToolbar().setSevenths (false, true);
        toolbarChanges = 0;
        c.act();
        EXPECT_EQ (toolbarChanges, c.changes);
    }
}
} // namespace
