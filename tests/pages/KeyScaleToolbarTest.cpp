/*
 * Drives a key and scale toolbar through its setters, selectors and switch clicks, and checks the
 * callbacks, text, layout and pixels that come out. The setter tests share one fixture: record()
 * ties the toolbar's callbacks to a log, and the tests compare that whole log in order, so it has
 * to be cleared before the next step. The last bool of a setter picks the path: true reports the
 * change, false makes it quietly. The render tests run once per theme and compare pixels with the
 * colours that theme publishes.
 */
#include "ToolbarTestSupport.h"

#include "pages/KeyScaleToolbar.h"
#include "stores/KeybindMap.h"
#include "theme/AccidentalText.h"
#include "theme/LegacyColourSet.h"

#include <memory>

using namespace qel;
using namespace qel::test;

namespace
{
// These are the Unicode music signs, not the characters # and b. Text read from the widgets is
// compared with them, while callback names and getKeyName() use plain characters, so "Db" and "D"
// + flat are different expectations for the same key.
const juce::String sharp = juce::String::charToString (0x266F);
const juce::String flat = juce::String::charToString (0x266D);

// Every callback of the toolbar, written to the log.
void record (KeyScaleToolbar& bar, ToolbarCallLog& log)
{
    // Each lambda holds the log by reference, so the log must exist whenever the toolbar can fire.
    bar.onKey = [&log] (int key, const juce::String& name) { log.add ("key " + juce::String (key) + " " + name); };
    bar.onScale = [&log] (const juce::String& name) { log.add ("scale " + name); };
    bar.onDiatonic = [&log] (bool on) { log.add (juce::String ("diatonic ") + (on ? "on" : "off")); };
    bar.onSevenths = [&log] (bool on) { log.add (juce::String ("sevenths ") + (on ? "on" : "off")); };
    bar.onAutoInvert = [&log] (bool on) { log.add (juce::String ("autoInvert ") + (on ? "on" : "off")); };
    bar.onSaveChanges = [&log] (bool on) { log.add (juce::String ("saveChanges ") + (on ? "on" : "off")); };
    // The style is logged as its enum number, which ties the expected text "accidental 0" to the
    // value of sharpSpelling.
    bar.onAccidentalStyle = [&log] (KeyScaleToolbar::AccidentalStyle style) { log.add ("accidental " + juce::String ((int) style)); };
    // The expected logs show this entry after a key, scale, diatonic, sevenths or auto invert
    // report, and after a spelling change once the key has been reported again. A save changes
    // report brings no "change" of its own.
    bar.onChange = [&log] { log.add ("change"); };
}

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

// The toolbar as the chords page sets it up.
struct ChordsPageBar
{
    ChordsPageBar() { bar.setDiatonicVisible (false); }
    KeyScaleToolbar bar;
};

//==============================================================================
class KeyScaleToolbarSetters : public ToolbarTest
{
protected:
    // Members are initialised in declaration order, so page has to stand before the reference that
    // binds to its toolbar.
    ChordsPageBar page;
    KeyScaleToolbar& bar = page.bar;
    ToolbarCallLog log;
};

TEST_F (KeyScaleToolbarSetters, SetKeyWrapsIntoTheOctaveAndFiresOnlyOnAChange)
{
    record (bar, log);

    // Keys wrap modulo 12: 13 becomes 1, and -1 below becomes 11. The callback receives the
    // wrapped key together with its plain name, and the selector shows the same key with a real
    // flat sign.
    bar.setKey (13, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "key 1 Db", "change" }));
    EXPECT_EQ (bar.keySelector.getSelectedItemIndex(), 1);
    EXPECT_EQ (bar.keySelector.getText(), "D" + flat);

    log.clear();
    bar.setKey (-1, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "key 11 B", "change" }));
    EXPECT_EQ (bar.getKey(), 11);

    log.clear();
    // Both values wrap to 11, which is already the key. The comparison therefore has to be made on
    // the wrapped value; comparing the raw 23 with 11 would report a change that did not happen.
    bar.setKey (-1, true);
    bar.setKey (23, true);
    EXPECT_TRUE (log.calls.empty());

    // A quiet change still has to refresh the notes field. D major needs F and C sharp, although
    // this toolbar has just named key 1 "Db".
    bar.setKey (2, false);
    EXPECT_TRUE (log.calls.empty()) << "quiet";
    EXPECT_EQ (bar.getNotesField().getText(), "D  E  F" + sharp + "  G  A  B  C" + sharp);
}

TEST_F (KeyScaleToolbarSetters, AutoInvertAndSaveChangesSwitchEachOtherOffFirst)
{
    // Starting from Save Changes on (which turned Auto Invert off quietly).
    bar.setSaveChanges (true, false);
    ASSERT_FALSE (bar.isAutoInvert());
    record (bar, log);

    bar.setAutoInvert (true, true);
    // The other switch goes off before this one goes on, so a listener following the callbacks
    // never sees both on. The single "change" belongs to auto invert and comes last here.
    EXPECT_EQ (log.calls, expectedCalls ({ "saveChanges off", "autoInvert on", "change" }));
    EXPECT_TRUE (bar.isAutoInvert());
    EXPECT_FALSE (bar.isSaveChanges());
    EXPECT_FALSE (bar.getSaveChangesSwitch().getToggleState());

    log.clear();
    bar.setSaveChanges (true, true);
    // In this direction "change" sits in the middle: it closes the auto invert report, and the
    // save changes report follows without one.
    EXPECT_EQ (log.calls, expectedCalls ({ "autoInvert off", "change", "saveChanges on" }));
    EXPECT_FALSE (bar.getAutoInvertSwitch().getToggleState());
    EXPECT_TRUE (bar.getSaveChangesSwitch().getToggleState());

    log.clear();
    bar.setSaveChanges (true, true);
    // Auto invert is already off since the previous step, so switching it off again counts as no
    // change, just like the repeated save changes call.
    bar.setAutoInvert (false, true);
    EXPECT_TRUE (log.calls.empty()) << "no change, no callback";

    bar.setAutoInvert (true, false);
    EXPECT_TRUE (log.calls.empty());
    EXPECT_FALSE (bar.isSaveChanges()) << "the quiet path excludes the other switch too";
}

TEST_F (KeyScaleToolbarSetters, SpellingChangeRefillsTheKeysAndReportsTheKeyAgain)
{
    bar.setKey (1, false);
    record (bar, log);

    bar.setAccidentalStyle (KeyScaleToolbar::sharpSpelling, true);
    // Key 1 keeps its number but its name goes from Db to C#, so the key is reported again with
    // the new name. The style comes first, and one "change" closes both reports.
    EXPECT_EQ (log.calls, expectedCalls ({ "accidental 0", "key 1 C#", "change" }));
    EXPECT_EQ (bar.getAccidentalName(), "sharp");
    EXPECT_EQ (bar.keySelector.getSelectedItemIndex(), 1);

    const juce::StringArray sharps { "C", "C" + sharp, "D", "D" + sharp, "E", "F", "F" + sharp, "G", "G" + sharp,
                                     "A", "A" + sharp, "B" };
    EXPECT_EQ (itemTexts (bar.keySelector), sharps);
    // Item ids are the index plus one, because a juce::ComboBox uses id 0 for "nothing selected".
    // Key 11 therefore has id 12.
    EXPECT_EQ (bar.keySelector.getItemId (11), 12);

    log.clear();
    bar.setAccidentalStyle (KeyScaleToolbar::sharpSpelling, true);
    EXPECT_TRUE (log.calls.empty());

    bar.setAccidentalStyle (KeyScaleToolbar::flatSpelling, false);
    EXPECT_TRUE (log.calls.empty());
    EXPECT_EQ (itemTexts (bar.keySelector)[10], "B" + flat);
    EXPECT_EQ (bar.getKeyName(), "Db") << "names for the pages keep plain signs";
}

TEST_F (KeyScaleToolbarSetters, ScaleNotesAreSpelledAsTheScaleNeeds)
{
    // The chosen style does not override the scale's own spelling: F major keeps B flat under
    // sharp spelling, and D major keeps its sharps under flat spelling. In these seven-note scales
    // each letter appears once, as in Dorian on key 3, whose pitch classes 3 5 6 8 10 0 1 take the
    // letters E F G A B C D.
    struct Case
    {
        int key;
        const char* scale;
        KeyScaleToolbar::AccidentalStyle style;
        juce::String notes;
    };
    const Case cases[] = {
        { 0, "Major", KeyScaleToolbar::flatSpelling, "C  D  E  F  G  A  B" },
        { 5, "Major", KeyScaleToolbar::sharpSpelling, "F  G  A  B" + flat + "  C  D  E" },
        { 2, "Major", KeyScaleToolbar::flatSpelling, "D  E  F" + sharp + "  G  A  B  C" + sharp },
        { 9, "Natural Minor", KeyScaleToolbar::flatSpelling, "A  B  C  D  E  F  G" },
        { 3, "Dorian", KeyScaleToolbar::flatSpelling, "E" + flat + "  F  G" + flat + "  A" + flat + "  B" + flat + "  C  D" + flat },
    };

    for (const auto& c : cases)
    {
        // One toolbar serves all the cases, so each pass sets style, key and scale again and
        // inherits nothing from the case before it.
        bar.setAccidentalStyle (c.style, false);
        bar.setKey (c.key, false);
        bar.setScale (c.scale, false);
        EXPECT_EQ (bar.getNotesField().getText(), c.notes) << c.key << " " << c.scale;
        EXPECT_EQ (bar.getNotesField().getNoteNames().size(), 7);
    }
}

TEST_F (KeyScaleToolbarSetters, UnknownOrMiscasedScaleNamesSelectMajor)
{
    EXPECT_EQ (bar.getScaleNames(), juce::StringArray ({ "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor",
                                                         "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian" }));

    record (bar, log);
    for (const char* name : { "Blues", "major", "" })
    {
        // Starting from Dorian makes the fallback to Major a real change. From Major the same call
        // would be silent, as the last step of this test shows. The clear that follows drops the
        // entries of the previous pass.
        bar.setScale ("Dorian", false);
        log.clear();
        bar.setScale (name, true);
        EXPECT_EQ (bar.getScaleName(), "Major") << name;
        EXPECT_EQ (log.calls, expectedCalls ({ "scale Major", "change" })) << name;
    }

    log.clear();
    bar.setScale ("Major", true);
    EXPECT_TRUE (log.calls.empty()) << "already shown";
}

TEST_F (KeyScaleToolbarSetters, StepScaleWrapsAroundTheList)
{
    struct Case
    {
        const char* from;
        int delta;
        const char* to;
    };
    // Indices wrap over the nine names listed in the previous test. Locrian is 8, so one step
    // gives 9 and wraps to 0. From Major, -10 leaves remainder -1 in C++, which must be brought up
    // to 8, and nine steps from Dorian return to Dorian.
    const Case cases[] = {
        { "Locrian", 1, "Major" },
        { "Major", -1, "Locrian" },
        { "Major", 2, "Harmonic Minor" },
        { "Major", -10, "Locrian" },
        { "Dorian", 9, "Dorian" },
        { "Mixolydian", 0, "Mixolydian" },
    };

    for (const auto& c : cases)
    {
        bar.setScale (c.from, false);
        bar.stepScale (c.delta, false);
        EXPECT_EQ (bar.getScaleName(), c.to) << c.from << " " << c.delta;
    }

    bar.setScale ("Locrian", false);
    record (bar, log);
    bar.stepScale (1, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "scale Major", "change" }));
}

TEST_F (KeyScaleToolbarSetters, HidingDiatonicKeepsTheSevenNoteListAndOnlyThoseAllowSevenths)
{
    // A separate toolbar is needed because the fixture hides the diatonic switch, and setDiatonic
    // (false) has no effect while it is hidden.
    KeyScaleToolbar full;
    ASSERT_TRUE (full.getDiatonicSwitch().isVisible());
    record (full, log);

    full.setDiatonic (false, true);
    EXPECT_EQ (log.calls, expectedCalls ({ "diatonic off", "change" }));
    // The longer list is not the short one with names added at the end: index 4 is Pentatonic
    // Major here and Dorian in the nine-name list. A scale has to be carried over by name, not by
    // position.
    ASSERT_EQ (full.getScaleNames().size(), 12);
    EXPECT_EQ (full.getScaleNames()[4], "Pentatonic Major");
    EXPECT_EQ (full.getScaleName(), "Major") << "the shown scale is kept";
    EXPECT_EQ (full.scaleSelector.getNumItems(), 12);

    // Blues has six pitch classes, so sevenths are refused in three places: the allowed flag, the
    // value that isSevenths() returns, and the enabled state of the switch.
    full.setScale ("Blues", false);
    EXPECT_FALSE (full.isSeventhsAllowed());
    EXPECT_FALSE (full.isSevenths()) << "no seventh chords for a six-note scale";
    EXPECT_FALSE (full.getSeventhsSwitch().isEnabled());
    EXPECT_EQ (full.getNotesField().getNoteNames().size(), 6);
    EXPECT_EQ (full.getScalePitchClasses(), (std::vector<int> { 0, 3, 5, 6, 7, 10 }));

    log.clear();
    // Hiding the switch forces the seven-note list, which drops Blues and falls back to Major.
    // Neither the flag nor the new scale is reported, so a page that hides the switch must read
    // the state itself.
    full.setDiatonicVisible (false);
    EXPECT_TRUE (log.calls.empty()) << "hiding the switch sets the flag quietly";
    EXPECT_TRUE (full.isDiatonic());
    EXPECT_EQ (full.getScaleName(), "Major") << "Blues left the list";
    EXPECT_TRUE (full.getSeventhsSwitch().isEnabled());

    full.setDiatonic (false, true);
    EXPECT_TRUE (full.isDiatonic()) << "the flag stays on while the switch is hidden";
    EXPECT_TRUE (log.calls.empty());
}

TEST_F (KeyScaleToolbarSetters, SelectorChangesAndSwitchClicksReportThemselves)
{
    record (bar, log);

    // The synchronous notification runs the selector's listener before the call returns, so the
    // log can be read on the next line.
    bar.keySelector.setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (log.calls, expectedCalls ({ "key 4 E", "change" }));
    EXPECT_EQ (bar.getNotesField().getText(), "E  F" + sharp + "  G" + sharp + "  A  B  C" + sharp + "  D" + sharp);

    log.clear();
    bar.scaleSelector.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (log.calls, expectedCalls ({ "scale Natural Minor", "change" }));

    log.clear();
    bar.getSeventhsSwitch().triggerClick();
    bar.getSaveChangesSwitch().triggerClick();
    // triggerClick() posts its click as a message, so nothing has been logged until the message
    // loop runs. The two clicks arrive in the order they were posted. The "off" entries also show
    // that sevenths and auto invert start on.
    pump (20);
    EXPECT_EQ (log.calls, expectedCalls ({ "sevenths off", "change", "autoInvert off", "change", "saveChanges on" }));
    EXPECT_FALSE (bar.isSevenths());
    EXPECT_TRUE (bar.isSaveChanges());
}

TEST_F (KeyScaleToolbarSetters, NoControlTakesTheKeyboardFocus)
{
    // The list type is spelled out because the pointers have different classes and need
    // juce::Component* as a common one. Wanting focus and grabbing it on a click are separate
    // flags in JUCE, so both are checked.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &bar.keySelector, &bar.scaleSelector, &bar.getDiatonicSwitch(), &bar.getSeventhsSwitch(),
             &bar.getAutoInvertSwitch(), &bar.getSaveChangesSwitch() })
    {
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getComponentID();
        EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus()) << child->getComponentID();
    }

    EXPECT_EQ (bar.findChildWithID ("keyCombo"), &bar.keySelector);
    EXPECT_EQ (bar.keySelector.getName(), "keyCombo");
    EXPECT_EQ (bar.findChildWithID ("scaleCombo"), &bar.scaleSelector);
    EXPECT_EQ (bar.findChildWithID ("autoInvToggle"), &bar.getAutoInvertSwitch());
}

TEST_F (KeyScaleToolbarSetters, SelectorTooltipsFollowTheKeyBindings)
{
    // The outer brackets belong to the tooltip format and the inner one is the bound key, hence
    // "[]]".
    EXPECT_EQ (bar.keySelector.getTooltip(), "Select key []]");
    EXPECT_EQ (bar.scaleSelector.getTooltip(), "Select scale [- =]");

    auto& keys = KeybindMap::getInstance();
    keys.setKeyPress ("next_key", juce::KeyPress ('J'));
    // The new binding reaches its listeners through a pending message. Dispatching it here updates
    // the tooltip before the next line reads it.
    keys.dispatchPendingMessages();
    EXPECT_EQ (bar.keySelector.getTooltip(), "Select key [J]");
}

//==============================================================================
TEST (PitchClassOfKeyLabel, ReadsNamesAsTheInterfaceShowsThem)
{
    struct Case
    {
        juce::String label;
        int expected;
    };
    // A label is read as a letter in either case, then its signs, and the rest is ignored, so "C4"
    // gives 0 and "Db7" gives 1. Signs add up and wrap: "G##" is 7 + 2 = 9, "Cb" is 0 - 1 and
    // becomes 11, "B#" is 11 + 1 and becomes 0. Outer spaces are skipped, and a label that does
    // not begin with a note letter gives -1.
    const Case cases[] = {
        { "Bb", 10 },
        { "b" + flat, 10 },
        { "E#", 5 },
        { "Cb", 11 },
        { "C4", 0 },
        { "F" + sharp + "m7", 6 },
        { " D ", 2 },
        { "H", -1 },
        { "", -1 },
        { "  ", -1 },
        { "c", 0 },
        { "G##", 9 },
        { "Abb", 7 },
        { "B#", 0 },
        { "Db7", 1 },
        { "#C", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pitchClassOfKeyLabel (c.label), c.expected) << "\"" << c.label << "\"";
}

//==============================================================================
class ScaleNotesFieldRender : public ToolbarTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (ScaleNotesFieldRender, ChordTonesFillTheirSquaresInTheGivenColour)
{
    ScopedTheme theme (GetParam().make());
    const auto& colours = published();

    KeyScaleToolbar bar;
    bar.setEmbedded (true);
    auto& field = bar.getNotesField();
    EXPECT_EQ (field.getNoteNames(), juce::StringArray ({ "C", "D", "E", "F", "G", "A", "B" }));
    // Squares start every 30 px, so six steps take 180 px and leave 26 px for the seventh.
    EXPECT_EQ (field.getEmbeddedWidth(), 206);
    EXPECT_EQ (bar.getPreferredWidth(), bar.getMinimumWidth()) << "seven notes";
    // Both flags start as true, so a false afterwards can only have been written by the call.
    bool clicksHere = true, clicksOnChildren = true;
    field.getInterceptsMouseClicks (clicksHere, clicksOnChildren);
    EXPECT_FALSE (clicksHere);

    field.setBounds (0, 0, 206, 52);
    const auto highlight = juce::Colour (0xff2a9d5cu);
    // Chord notes carry octave numbers but are matched by pitch class, so C4, E4 and G4 mark
    // squares 0, 2 and 4 of C major.
    field.setChordNotes ({ "C4", "E4", "G4" }, highlight);
    auto marked = render (field, juce::String ("pages_scale_notes_") + GetParam().name);

    const int top = (52 - ScaleNotesField::squareSize) / 2;
    for (int i = 0; i < 7; ++i)
    {
        const int x = i * 30;
        const bool chordTone = i == 0 || i == 2 || i == 4;
        // Five pixels in from the corner lies in the fill, while column x itself is the outline,
        // which keeps its border colour on marked squares too.
        EXPECT_TRUE (pixelIs (marked, x + 5, top + 5, chordTone ? highlight : colours.shellElevated)) << "square " << i;
        EXPECT_TRUE (pixelIs (marked, x, top + 13, colours.shellBorder)) << "outline of square " << i;
    }
    // Column 28 falls between the first square and the second at 30. It must stay transparent, so
    // the field may not paint a background of its own.
    EXPECT_TRUE (isTransparent (marked, 28, top + 5)) << "gap between squares";

    field.setChordNotes ({}, highlight);
    auto cleared = render (field, juce::String ("pages_scale_notes_cleared_") + GetParam().name);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE (pixelIs (cleared, i * 30 + 5, top + 5, colours.shellElevated)) << "square " << i;
}

// The theme name becomes part of the test name, and GoogleTest accepts only unique names made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Themes, ScaleNotesFieldRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (KeyScaleToolbarSetters, SameChordNotesRepaintNothing)
{
    auto& field = bar.getNotesField();
    field.setBounds (0, 0, 206, 52);
    field.setVisible (true);
    field.setChordNotes ({ "D4", "F4" }, juce::Colours::red);
    EXPECT_TRUE (field.isChordPitchClass (2));
    EXPECT_TRUE (field.isChordPitchClass (5));
    EXPECT_FALSE (field.isChordPitchClass (0));

    // The recorder is attached after the first setChordNotes(), so that call's repaint is not
    // counted. Equal notes with an equal colour then request nothing, while a new colour alone
    // requests exactly one repaint.
    auto& recorder = RepaintRecorder::attach (field);
    field.setChordNotes ({ "D4", "F4" }, juce::Colours::red);
    EXPECT_TRUE (recorder.requests.empty());
    field.setChordNotes ({ "D4", "F4" }, juce::Colours::blue);
    EXPECT_EQ (recorder.requests.size(), 1u);
    field.setChordNotes ({ "D4", "X", "" }, juce::Colours::blue);
    EXPECT_TRUE (field.isChordPitchClass (2));
    EXPECT_FALSE (field.isChordPitchClass (5)) << "names that are not notes mark nothing";
}

//==============================================================================
TEST_F (KeyScaleToolbarSetters, EmbeddedLayoutPlacesTheVisibleSwitchesEndToEnd)
{
    struct Case
    {
        const char* name;
        bool diatonic, autoInvert, saveChanges;
    };
    const Case cases[] = {
        { "every switch", true, true, true },
        { "chords page", false, true, true },
        { "progression page", false, false, false },
        { "auto invert only", false, true, false },
    };

    for (const auto& c : cases)
    {
        KeyScaleToolbar toolbar;
        toolbar.setEmbedded (true);
        toolbar.setDiatonicVisible (c.diatonic);
        toolbar.setAutoInvertVisible (c.autoInvert);
        toolbar.setSaveChangesVisible (c.saveChanges);
        // The preferred width depends on which switches are visible, so the bounds are set after
        // the three visibility calls.
        toolbar.setBounds (0, 0, toolbar.getPreferredWidth(), 52);

        std::vector<juce::Component*> shown;
        for (auto* child : toolbar.getChildren())
            if (child->isVisible() && child != &toolbar.keySelector && child != &toolbar.scaleSelector)
                shown.push_back (child);

        // The fixed 2 stands for the notes field and the sevenths switch, which no case hides.
        // "chords page" adds two more and expects 4.
        ASSERT_EQ (shown.size(), 2u + (c.diatonic ? 1 : 0) + (c.autoInvert ? 1 : 0) + (c.saveChanges ? 1 : 0)) << c.name;
        EXPECT_EQ (toolbar.getNotesField().getBounds(), juce::Rectangle<int> (0, 0, 206, 52)) << c.name;

        int right = 0;
        for (auto* child : shown)
        {
            for (auto* other : shown)
            {
                if (other != child)
                {
                    EXPECT_FALSE (child->getBounds().intersects (other->getBounds()))
                        << c.name << ": " << child->getComponentID() << " and " << other->getComponentID();
                }
            }
            if (child != &toolbar.getNotesField())
            {
                EXPECT_EQ (child->getBounds().getY(), 12) << c.name;
            }
            right = juce::jmax (right, child->getRight());
        }
        // Together with the overlap check, this ties the preferred width to the real layout: a
        // width that is too large or too small for the visible switches fails here.
        EXPECT_EQ (right, toolbar.getPreferredWidth()) << c.name << ": the last switch ends at the preferred width";
    }
}

//==============================================================================
class KeySelectorLabel : public ToolbarTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (KeySelectorLabel, DrawsTheSelectedKeyWithRealSigns)
{
    ScopedTheme theme (GetParam().make());

    KeyScaleToolbar bar;
    bar.setAccidentalStyle (KeyScaleToolbar::sharpSpelling, false);
    bar.setKey (1, false);

    auto& box = bar.keySelector;
    box.setBounds (0, 0, 64, 28);
    box.setVisible (true);

    // The label is found by its type among the box's children. If the box went back to a plain
    // juce::Label, the pointer would stay null and the assertion below would stop the test before
    // using it.
    AccidentalTextLabel* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* found = dynamic_cast<AccidentalTextLabel*> (child))
            label = found;
    ASSERT_NE (label, nullptr) << "the key selector's text box draws accidentals";
    EXPECT_EQ (label->getText(), "C" + sharp);

    const auto drawn = render (box, juce::String ("pages_key_selector_") + GetParam().name);

    // The same box without its label, and the text drawn where the label draws it.
    label->setVisible (false);
    auto expected = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    {
        // The inner block ends the Graphics object before the image is read, so its drawing is
        // complete when the pixels are compared.
        juce::Graphics g (expected);
        drawAccidentalText (g, "C" + sharp, label->getBounds().withTrimmedLeft (4).withTrimmedRight (4),
                            juce::Justification::centredLeft, 13.0f, true, published().shellText);
    }
    label->setVisible (true);

    int mismatches = 0;
    // Only the left 40 of the 64 columns are compared, the part that holds the text. A colour
    // distance of up to 12 per pixel is tolerated.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            if (colourDistance (drawn.getPixelAt (x, y), expected.getPixelAt (x, y)) > 12)
                ++mismatches;

    EXPECT_EQ (mismatches, 0);
    // Two images that both lack the text would match perfectly, so the ink is measured as well.
    // The background is sampled at (6, 14), left of the searched area, which starts at column 8.
    const auto ink = inkColumns (drawn, published().shellText, drawn.getPixelAt (6, 14), { 8, 1, 24, 26 });
    EXPECT_GE (ink.getLength(), 10) << "letter and sign are drawn";
}

INSTANTIATE_TEST_SUITE_P (Themes, KeySelectorLabel, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
