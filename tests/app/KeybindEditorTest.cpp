// The key-binding editor: its texts and layout, key capture through a real window, and the
// Keybinds card's two buttons.
#include "SettingsTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using R = juce::Rectangle<int>;

TEST (KeybindTitleCase, CapitalisesAllButJoiningWords)
{
    // In the fourth case "the" gets its capital as the first word, while "of", "a", "or", "an" and
    // "and" stay small. Blanks have to survive exactly, doubled, leading and trailing ones too,
    // and capitals already there are not lowered.
    const std::pair<const char*, const char*> cases[] = {
        { "Switch to Scale tab", "Switch to Scale Tab" },
        { "Scale visible on fret 12", "Scale Visible on Fret 12" },
        { "Toggle Portamento (Glide)", "Toggle Portamento (Glide)" },
        { "the end of a list or an idea and more", "The End of a List or an Idea and More" },
        { "to the top", "To the Top" },
        { "toggle  two  blanks", "Toggle  Two  Blanks" },
        { " leading and trailing ", " Leading and Trailing " },
        { "The And OF", "The And OF" }, // joining words count only in lower case
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (toTitleCase (in), juce::String (out)) << '"' << in << '"';

    // Signs and brackets have no capital: the word stays as it is.
    EXPECT_EQ (toTitleCase (juce::String (juce::CharPointer_UTF8 ("Toggle accidental spelling (\xe2\x99\xad / \xe2\x99\xaf)"))),
               juce::String (juce::CharPointer_UTF8 ("Toggle Accidental Spelling (\xe2\x99\xad / \xe2\x99\xaf)")));
}

TEST (KeybindSections, OneColumnBelow760TwoFrom760)
{
    // Rows per section. A section is 26 for the header, 30 per row and 10 for the inset: 13 rows
    // give 426, 15 give 486 and 1 gives 66.
    const std::vector<int> table { 13, 15, 1 }; // Global, Chords, Synth
    struct Case
    {
        int width;
        std::vector<R> sections;
    };
    // Columns and sections are 12 apart. At 760 a column is (760 - 12) / 2 = 374 wide, so the
    // second starts at 386 and Synth at 486 + 12 = 498. At 759 everything is stacked, at 0, 438
    // and 936. Width 0 still keeps the heights.
    const Case cases[] = {
        { 760, { { 0, 0, 374, 426 }, { 386, 0, 374, 486 }, { 386, 498, 374, 66 } } },
        { 759, { { 0, 0, 759, 426 }, { 0, 438, 759, 486 }, { 0, 936, 759, 66 } } },
        { 0, { { 0, 0, 0, 426 }, { 0, 438, 0, 486 }, { 0, 936, 0, 66 } } },
        // A first block that fills more than half stays alone in its column.
        { 800, { { 0, 0, 394, 426 }, { 406, 0, 394, 486 }, { 406, 498, 394, 66 } } },
    };
    for (const auto& k : cases)
        EXPECT_EQ (layoutKeybindSections (table, k.width), k.sections) << k.width;

    // Small first blocks share the first column until half the total is passed.
    EXPECT_EQ (layoutKeybindSections ({ 1, 1, 1, 1 }, 800),
               (std::vector<R> { { 0, 0, 394, 66 }, { 0, 78, 394, 66 }, { 406, 0, 394, 66 }, { 406, 78, 394, 66 } }));
    // No sections give no boxes, at a width that would otherwise make two columns.
    EXPECT_TRUE (layoutKeybindSections ({}, 800).empty());
}

//==============================================================================
class KeybindEditor : public SettingsTest
{
protected:
    // The editor's card, wide enough for two columns.
    static KeybindEditorContent& editorOf (SettingsPane& pane)
    {
        // At this size the editor is 940 wide, two columns of 464 with 12 between them. The exact
        // positions in the tests depend on it.
        pane.setSize (1000, 1000);
        return pane.getContent().keybindEditor;
    }

    static juce::String capText (KeybindEditorContent& editor, const std::string& id)
    {
        // The id has to belong to a row, because the result is used without a check.
        return editor.findRow (id)->keyLabel.getText();
    }
};

TEST_F (KeybindEditor, ListsTheTableUnderItsCategories)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    const auto& actions = KeybindMap::getInstance().getActions();
    // 13 + 15 + 1 actions. Both counts are asserted, since the loop below uses one index for the
    // actions and the rows.
    ASSERT_EQ (actions.size(), 29u);
    ASSERT_EQ (editor.getRows().size(), 29u);

    juce::StringArray headers;
    for (const auto& h : editor.getHeaders())
        headers.add (h->label.getText());
    EXPECT_EQ (headers.joinIntoString ("|"), "Global|Chords|Synth");

    // Rows have to follow the order of the table, not just contain the same actions.
    for (size_t i = 0; i < actions.size(); ++i)
    {
        const auto& row = *editor.getRows()[i];
        EXPECT_EQ (row.getActionId(), actions[i].id);
        EXPECT_EQ (row.keyLabel.getText(), keyPressDisplayText (actions[i].key)) << actions[i].id;
    }
    // Ids and visible texts differ: "tab_chords" is shown as the Scale tab. Find rows by id.
    EXPECT_EQ (editor.findRow ("tab_chords")->descriptionLabel.getText(), "Switch to Scale Tab");
    // 0x2192 is the right arrow character: arrow keys are shown as a sign, not as a word.
    EXPECT_EQ (capText (editor, "inversion_up"), juce::String::charToString (0x2192));

    // Sections in two columns; header 26 and rows of 30 inside a 10 and 5 pixel inset.
    EXPECT_EQ (editor.getSections(), (std::vector<R> { { 0, 0, 464, 426 }, { 476, 0, 464, 486 }, { 476, 498, 464, 66 } }));
    // Section 1 starts at x = 476, so with the inset of 10 its header is at 486 and 464 - 20 = 444
    // wide. The first row follows at 5 + 26 = 31, and in the section at 498 the row is at 498 + 31
    // = 529.
    EXPECT_EQ (editor.getHeaders()[1]->getBounds(), R (486, 5, 444, 26));
    EXPECT_EQ (editor.findRow ("play")->getBounds(), R (486, 31, 444, 30));
    EXPECT_EQ (editor.findRow ("portamento")->getBounds(), R (486, 529, 444, 30));
    // Relative to the row: the cap takes the right-hand 120 of 444 and is centred with (30 - 22) /
    // 2 = 4 above it. The description gets the other 324.
    EXPECT_EQ (editor.findRow ("play")->getKeyCapBounds(), R (324, 4, 120, 22));
    EXPECT_EQ (editor.findRow ("play")->descriptionLabel.getBounds(), R (0, 0, 324, 30));
}

TEST_F (KeybindEditor, TabActionsKeepTheirKeysDimmed)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    int tabRows = 0;
    for (const auto& row : editor.getRows())
    {
        const bool tab = juce::String (row->getActionId()).startsWith ("tab_");
        tabRows += tab ? 1 : 0;
        // Locked rows differ in two ways, which are checked together: they refuse editing and
        // their key is drawn dimmed.
        EXPECT_EQ (row->isEditable(), ! tab) << row->getActionId();
        EXPECT_EQ (row->keyLabel.findColour (juce::Label::textColourId),
                   tab ? published().shellTextDim : published().shellText)
            << row->getActionId();
    }
    // Without the count the test would still pass if no id began with the prefix.
    EXPECT_EQ (tabRows, 8);
}

TEST_F (KeybindEditor, ClickingACapAndPressingAKeyBindsIt)
{
    // Clicks and keys go through a real window here, so that focus and key routing are tested as
    // well.
    QEL_REQUIRE_DISPLAY();
    SettingsPane pane (nullptr);
    pane.setSize (1000, 900);
    DesktopWindow window (pane, 1000, 900);
    auto& c = pane.getContent();
    auto& editor = c.keybindEditor;
    int changes = 0;
    pane.onKeybindsChanged = [&] { ++changes; };

    auto* play = editor.findRow ("play");
    // Scrolls the row into view; a click through the window only reaches what is visible there.
    pane.getViewport().setViewPosition (0, 500);
    window.click (*play, play->getKeyCapBounds().getCentre().toFloat());
    EXPECT_EQ (editor.getCaptureId(), "play");
    EXPECT_EQ (play->keyLabel.getText(), "[press key...]");
    // The click has to move the focus to the editor, or the next key would go elsewhere.
    EXPECT_TRUE (editor.hasKeyboardFocus (true));

    EXPECT_TRUE (window.key (juce::KeyPress ('P', {}, 'p')));
    EXPECT_EQ (play->keyLabel.getText(), "P");
    // The binding applies in the map at once. The file is only written by the save button, so it
    // must not exist yet.
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress ('P'));
    EXPECT_TRUE (editor.getCaptureId().empty());
    EXPECT_TRUE (c.saveKeybindsButton.isActive());
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (keybindsFile().existsAsFile());

    // Idle again: keys pass on.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('Q')));

    click (c.saveKeybindsButton);
    EXPECT_FALSE (c.saveKeybindsButton.isActive());
    // Saving calls the callback as well: one call for the binding, one for the save.
    EXPECT_EQ (changes, 2);
    EXPECT_NE (keybindsFile().loadFileAsString().indexOf ("\"play\": \"P\""), -1);

    // A click on the description, or on a tab action's cap, starts nothing.
    window.click (*play, { 20.0f, 15.0f });
    auto* tab = editor.findRow ("tab_fx");
    window.click (*tab, tab->getKeyCapBounds().getCentre().toFloat());
    EXPECT_TRUE (editor.getCaptureId().empty());
    EXPECT_EQ (tab->keyLabel.getText(), "ctrl + 8");
}

// Stands in for the main content: whatever the page does not use reaches it.
struct KeyRecorder : juce::Component
{
    // Adding the page as a child makes this its parent, and JUCE offers a key that the focused
    // component refuses to its parents in turn. The page is only referenced, so it has to outlive
    // the recorder.
    explicit KeyRecorder (juce::Component& page) : page (page) { addAndMakeVisible (page); }
    void resized() override { page.setBounds (getLocalBounds()); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        // Reports each key as used, so it goes no further up.
        return true;
    }
    juce::Component& page;
    std::vector<juce::KeyPress> keys;
};

TEST_F (KeybindEditor, CtrlCombinationsPassOnDuringACapture)
{
    QEL_REQUIRE_DISPLAY();
    SettingsPane pane (nullptr);
    // Declared after the pane it refers to, so it is destroyed first.
    KeyRecorder main (pane);
    main.setSize (1000, 900);
    DesktopWindow window (main, 1000, 900);
    auto& editor = pane.getContent().keybindEditor;
    auto* play = editor.findRow ("play");
    pane.getViewport().setViewPosition (0, 500);
    window.click (*play, play->getKeyCapBounds().getCentre().toFloat());
    ASSERT_EQ (editor.getCaptureId(), "play");

    const juce::KeyPress ctrl5 ('5', juce::ModifierKeys::ctrlModifier, 0);
    // This direct call only shows the refusal and bypasses the parents. The same key sent through
    // the window is the one that gets recorded, hence a single entry below.
    EXPECT_FALSE (editor.keyPressed (ctrl5));
    window.key (ctrl5);
    EXPECT_EQ (main.keys, std::vector<juce::KeyPress> { ctrl5 });
    EXPECT_EQ (play->keyLabel.getText(), "[press key...]");
    // The refused key neither ends the capture nor binds anything; the row goes on waiting.
    EXPECT_EQ (editor.getCaptureId(), "play");
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress (juce::KeyPress::spaceKey));

    // Shift and Alt combinations are keys like any other.
    window.key (juce::KeyPress ('K', juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (play->keyLabel.getText(), "shift + alt + K");
    // Still only the Ctrl key: the one that was bound did not get through to the parent.
    EXPECT_EQ (main.keys.size(), 1u);
}

TEST_F (KeybindEditor, EscapeCancelsAndCannotBeBound)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    int changes = 0;
    pane.onKeybindsChanged = [&] { ++changes; };

    // Escape cancels with any of these modifiers. With Ctrl this is an exception, since other Ctrl
    // combinations are passed on during a capture.
    for (const auto mods : { 0, (int) juce::ModifierKeys::shiftModifier, (int) juce::ModifierKeys::ctrlModifier })
    {
        editor.beginCapture ("mute");
        EXPECT_EQ (capText (editor, "mute"), "[press key...]");
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (mods), 0))) << mods;
        EXPECT_TRUE (editor.getCaptureId().empty()) << mods;
        // Escape is the key "mute" already has, so its cap shows "escape" again after a cancel.
        // That alone cannot tell a cancel from a binding, which is why "play" is tried below: it
        // has to keep Space.
        EXPECT_EQ (capText (editor, "mute"), "escape") << mods;
    }

    editor.beginCapture ("play");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress (juce::KeyPress::spaceKey));
    // A cancelled capture is no change: no callback, and nothing to save.
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (pane.getContent().saveKeybindsButton.isActive());
}

TEST_F (KeybindEditor, KeyOfAnotherActionBindsBoth)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    editor.beginCapture ("play");
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('Z')));
    EXPECT_EQ (capText (editor, "play"), "Z");
    // Z was already the key of "jazz_symbols". Duplicates are allowed, and the other action does
    // not lose its key.
    EXPECT_EQ (capText (editor, "jazz_symbols"), "Z");
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("jazz_symbols"), juce::KeyPress ('Z'));

    // Pressing the key the action already has still counts as a binding.
    int changes = 0;
    // Set only now, so that the first binding is not counted.
    pane.onKeybindsChanged = [&] { ++changes; };
    editor.beginCapture ("play");
    editor.keyPressed (juce::KeyPress ('Z'));
    EXPECT_EQ (changes, 1);
}

TEST_F (KeybindEditor, SecondCapRestoresTheFirst)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    editor.beginCapture ("legato");
    // Starting a second capture cancels the first without binding it: one row waits at a time, and
    // the first shows its old key again.
    editor.beginCapture ("next_key");
    EXPECT_EQ (capText (editor, "legato"), "B");
    EXPECT_FALSE (editor.findRow ("legato")->isCapturing());
    EXPECT_EQ (capText (editor, "next_key"), "[press key...]");
    EXPECT_EQ (editor.getCapturingRow(), editor.findRow ("next_key"));

    // Only the row that is waiting gets the key.
    editor.keyPressed (juce::KeyPress ('K'));
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("next_key"), juce::KeyPress ('K'));
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("legato"), juce::KeyPress ('B'));
}

TEST_F (KeybindEditor, ResetToDefaultsWritesNothing)
{
    // Puts P into the file first, so that the saved key, the default (Space) and the unsaved edits
    // below can be told apart.
    KeybindMap::getInstance().setKeyPress ("play", juce::KeyPress ('P'));
    ASSERT_TRUE (KeybindMap::getInstance().save());
    const auto saved = keybindsFile().loadFileAsString();

    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    auto& editor = editorOf (pane);
    int changes = 0;
    pane.onKeybindsChanged = [&] { ++changes; };
    editor.beginCapture ("legato");
    editor.keyPressed (juce::KeyPress ('L'));
    ASSERT_TRUE (c.saveKeybindsButton.isActive());

    // A capture still waiting ends with the reset.
    editor.beginCapture ("next_key");
    // Resets every binding in memory, including P, which came from the file, and L, which was
    // never saved.
    click (c.resetKeybindsButton);
    EXPECT_TRUE (editor.getCaptureId().empty());
    EXPECT_EQ (capText (editor, "next_key"), "]");
    EXPECT_EQ (capText (editor, "play"), "Space");
    EXPECT_EQ (capText (editor, "legato"), "B");
    EXPECT_FALSE (c.saveKeybindsButton.isActive());
    // One call for binding L and one for the reset. The capture that was interrupted adds none.
    EXPECT_EQ (changes, 2);
    // The capture is over, so the editor refuses the key instead of binding it to "next_key".
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('M')));
    EXPECT_EQ (keybindsFile().loadFileAsString(), saved);

    // The next start loads what was saved before.
    KeybindMap::deleteInstance();
    // The next getInstance creates a new map, which reads the file: P is back. L never reached the
    // file, so "legato" has its default.
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress ('P'));
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("legato"), juce::KeyPress ('B'));
}

TEST_F (KeybindEditor, FailedSaveLeavesSaveKeybindsActive)
{
    // A folder in the file's place: the write fails, for root too.
    ASSERT_TRUE (keybindsFile().createDirectory());
    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    auto& editor = editorOf (pane);
    int changes = 0;
    editor.beginCapture ("play");
    editor.keyPressed (juce::KeyPress ('P'));
    // Set after the binding, so that the count covers the save attempts alone.
    pane.onKeybindsChanged = [&] { ++changes; };

    click (c.saveKeybindsButton);
    EXPECT_TRUE (c.saveKeybindsButton.isActive());
    // A failed save must not call the callback, and the folder in the file's place must be left
    // alone.
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (keybindsFile().isDirectory());

    // Once the way is clear, the same button saves.
    ASSERT_TRUE (keybindsFile().deleteRecursively());
    // Saves without a new edit, so the failed attempt must have kept the change pending.
    click (c.saveKeybindsButton);
    EXPECT_FALSE (c.saveKeybindsButton.isActive());
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (keybindsFile().existsAsFile());
}

//==============================================================================
TEST_F (KeybindEditor, CapsDrawCaptureAndStateColours)
{
    SettingsPane pane (nullptr);
    auto& editor = editorOf (pane);
    editor.beginCapture ("play");
    const auto& colours = published();

    // Calls the row's own paint, which leaves out its child labels, so their text cannot cover the
    // pixels checked here.
    const auto capPixel = [] (KeybindRow& row, juce::Colour expected, const char* what) {
        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        {
            // The inner scope ends the drawing before the image is read.
            juce::Graphics g (image);
            row.paint (g);
        }
        const auto cap = row.getKeyCapBounds();
        // Just inside the cap's corner, past the outline. The second check looks at the
        // description side, which has to stay transparent.
        EXPECT_TRUE (pixelIs (image, cap.getX() + 6, cap.getY() + 4, expected)) << what;
        EXPECT_TRUE (isTransparent (image, 5, 5)) << what << ": the description has no fill";
    };
    capPixel (*editor.findRow ("play"), colours.shellAccent, "capturing");
    capPixel (*editor.findRow ("legato"), colours.shellCard, "idle");
    // A locked cap has the same fill as an idle one; what sets it apart is the dimmed text of its
    // label.
    capPixel (*editor.findRow ("tab_fx"), colours.shellCard, "tab");

    const auto image = renderToFile (editor, "keybind_editor_capturing");
    const auto section = editor.getSections()[0];
    // 4 from the left and 3 from the bottom is in the section's inset, which no row covers, so its
    // own fill shows. The next check takes the outermost column, where the border runs.
    EXPECT_TRUE (pixelIs (image, section.getX() + 4, section.getBottom() - 3, colours.shellElevated));
    EXPECT_TRUE (pixelIs (image, section.getX(), section.getCentreY(), colours.shellBorder));
}
} // namespace
