/*
 * Checks what the chord card does and reports, mostly without regard to its layout. The tests
 * drive it through setters, selectors and clicks, then read its labels, header state, piano and
 * fret views, which must all follow from the same chord. A CardCallLog shows which callbacks fired
 * and in what order; many setters end in a flag that asks for the change callback, and setup steps
 * pass false to stay silent. Triggered clicks, key rebindings and queued dialog answers arrive
 * later, so messages have to be pumped or dispatched before the result is read.
 */
#include "ChordCardTestSupport.h"

#include "stores/KeybindMap.h"
#include "support/TestNames.h"
#include "theme/AccidentalText.h"
#include "theme/ThemeTokens.h"

using namespace qel;
using namespace qel::test;

namespace
{
const juce::String triangle = juce::CharPointer_UTF8 ("\xe2\x96\xb3"); // U+25B3

// The down and up buttons of inversion, octave and guitar voicing, gathered so that one loop can
// check whether they are enabled.
std::vector<StepButton*> stepButtons (ChordDetails& card)
{
    return { &card.getInversionDown(), &card.getInversionUp(), &card.getOctaveDown(),
             &card.getOctaveUp(), &card.getGuitarVoicingPrevious(), &card.getGuitarVoicingNext() };
}

//==============================================================================
using ChordCardLabels = ChordCardTest;

// Nothing is set before the checks, so this pins the chord a new card starts with and shows that
// the constructor already fills the labels, the header and both fret views.
TEST_F (ChordCardLabels, CMajorAsTheCardStarts)
{
    ChordDetails card;
    EXPECT_EQ (card.getTitleLabel().getText(), "I");
    EXPECT_EQ (card.getChordNameLabel().getText(), "C Major");
    EXPECT_EQ (card.getNotesLabel().getText(), "C4 E4 G4");
    EXPECT_EQ (card.getInversionValue().getText(), "Root");
    EXPECT_EQ (card.getOctaveValue().getText(), "4");
    // The count after the slash is left open, so the test does not depend on how many voicings C
    // major has.
    EXPECT_TRUE (card.getGuitarVoicingValue().getText().startsWith ("1/"));
    EXPECT_EQ (card.getShapeLabel().getText(), "x32010") << "open C first";
    EXPECT_TRUE (card.getChordDiagram().hasShape());
    EXPECT_FALSE (card.getNeckView().getShape().empty());

    const auto& state = card.getHeader().getState();
    EXPECT_EQ (state.roman, "I");
    EXPECT_EQ (state.chordName, "C") << "the plain symbol of a major triad is empty";
    EXPECT_EQ (state.functionName, "Home");
    EXPECT_EQ (state.detail, "C Major");
    EXPECT_EQ (state.chips, (std::vector<juce::String> { "C4", "E4", "G4" }));
    EXPECT_EQ (state.selectedChip, 0);
    // Intervals are counted in semitones from the root, which is left out itself: E is 4 and G is
    // 7.
    EXPECT_EQ (state.intervals, (std::vector<int> { 4, 7 }));
    EXPECT_FALSE (state.showLock);
}

// The jazz setting reaches the name label and, as the last check shows, the header's detail text,
// while the header's chord name keeps the plain symbol. The setting also outlasts the change of
// chord.
TEST_F (ChordCardLabels, JazzSymbolsInTheNameButNotInTheHeader)
{
    ChordDetails card;
    card.setUseJazzSymbols (true, false);
    EXPECT_EQ (card.getChordNameLabel().getText(), "C " + triangle);
    EXPECT_EQ (card.getHeader().getState().chordName, "C");

    card.setChord ("Eb", "maj7", {}, "Eb", "Major", 0, false);
    EXPECT_EQ (card.getChordNameLabel().getText(), "E" + flatGlyph() + " " + triangle + "7");
    EXPECT_EQ (card.getHeader().getState().chordName, "E" + flatGlyph() + "Maj7");
    EXPECT_EQ (card.getHeader().getState().detail, card.getChordNameLabel().getText());
}

TEST_F (ChordCardLabels, InversionValues)
{
    struct Case
    {
        const char* quality;
        int inversion;
        const char* expected;
    };
    // A major triad has three notes, so inversion 3 does not exist and reads as Root. The chord 7
    // has four notes and gets as far as 3rd, and 13 gets as far as 6th.
    const Case cases[] = { { "M", 0, "Root" }, { "M", 1, "1st" }, { "M", 2, "2nd" }, { "M", 3, "Root" }, { "7", 3, "3rd" }, { "13", 4, "4th" }, { "13", 6, "6th" } };

    ChordDetails card;
    // With auto-invert off, the inversion shown is the one the case asks for and not one the card
    // has picked.
    card.setAutoInvert (false, false);
    for (const auto& c : cases)
    {
        card.setChord ("C", c.quality, {}, "C", "Major", 0, false);
        card.setInversionAndOctave (c.inversion, 4, false);
        EXPECT_EQ (card.getInversionValue().getText(), c.expected) << c.quality << " inversion " << c.inversion;
    }
}

//==============================================================================
using ChordCardEmpty = ChordCardTest;

TEST_F (ChordCardEmpty, ShowsPlaceholdersAndDisablesItsControls)
{
    ChordDetails card;
    CardCallLog log;
    log.attach (card);
    card.setFunctionLabel ("V/V");
    makeEditable (card);

    // The label and the log are in place beforehand, so the test can see what clearing removes and
    // reports. The flag asks for the change callback, which must come exactly once.
    card.clearChord (true);

    EXPECT_EQ (card.getTitleLabel().getText(), "Chord");
    EXPECT_EQ (card.getChordNameLabel().getText(), kEmptyValueText);
    // Pins the placeholder itself, written as UTF-8 bytes so that the comparison does not depend
    // on how the source file is encoded.
    EXPECT_EQ (kEmptyValueText, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    for (auto* value : { &card.getInversionValue(), &card.getOctaveValue(), &card.getGuitarVoicingValue() })
        EXPECT_EQ (value->getText(), kEmptyValueText);
    EXPECT_TRUE (card.getNotesLabel().getText().isEmpty());
    for (auto* button : stepButtons (card))
        EXPECT_FALSE (button->isEnabled());
    EXPECT_FALSE (card.getRootSelector().isEnabled());
    EXPECT_FALSE (card.getQualitySelector().isEnabled());
    EXPECT_FALSE (card.getFunctionLabel().has_value()) << "clearing removes the function label";

    const auto& state = card.getHeader().getState();
    EXPECT_EQ (state.roman, "-");
    EXPECT_EQ (state.chordName, kEmptyValueText);
    // Group 3 is Outside, the same group as for titles that are not plain numerals.
    EXPECT_EQ (state.function, 3);
    EXPECT_TRUE (state.chips.empty());
    EXPECT_EQ (state.selectedChip, -1);

    // The log starts with the note \"unset\" and an opaque colour, so an empty list and the value
    // 0 prove that onChordNotes did fire. That callback is kept out of the call list, which
    // therefore holds just the change.
    EXPECT_TRUE (log.lastNotes.isEmpty());
    EXPECT_EQ (log.lastColour.getARGB(), 0u) << "the transparent colour";
    EXPECT_EQ (log.calls, calls ({ "change" }));

    EXPECT_FALSE (card.getChordDiagram().hasShape());
    EXPECT_TRUE (card.getNeckView().getShape().empty());
    EXPECT_TRUE (card.getShapeLabel().getText().isEmpty());
    // 60 is C4, the lowest note of the chord the card showed before it was cleared.
    EXPECT_TRUE (card.getPiano().getMark (60) == nullptr) << "no keys marked";

    // The header band is drawn in the Outside colour.
    card.getHeader().setSize (280, 196);
    const auto image = card.getHeader().createComponentSnapshot (card.getHeader().getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (pixelIs (image, 10, 100, ThemeTokens::getInstance().getColour ("harmony.outside")));
}

// An empty card has no voicing to move, so stepping it or setting an inversion must not bring one
// into being. A later setChord is enough to restore the title and enable the buttons again.
TEST_F (ChordCardEmpty, StepsAndSelectionsAreIgnoredAndAChordFillsItAgain)
{
    ChordDetails card;
    card.clearChord (false);
    card.stepInversion (1, false);
    card.stepOctave (1, false);
    card.setInversionAndOctave (1, 5, false);
    EXPECT_TRUE (card.getVoicingNotes().empty());
    EXPECT_EQ (card.getInversionValue().getText(), kEmptyValueText);

    card.setChord ("G", "7", {}, "C", "Major", 0, false);
    EXPECT_EQ (card.getTitleLabel().getText(), "V");
    for (auto* button : stepButtons (card))
        EXPECT_TRUE (button->isEnabled());
}

//==============================================================================
struct GroupCase
{
    juce::String label;
    int group;
    const char* word;
};

class ChordCardHeaderGroup : public ChordCardTest, public testing::WithParamInterface<GroupCase>
{};

// The label replaces the title while the chord stays C major, as the reported notes show. The
// group, its word and its colour thus come from the title's text, and the header, the neck and the
// callback must agree on them.
TEST_P (ChordCardHeaderGroup, FromTheTitle)
{
    const auto& c = GetParam();
    ChordDetails card;
    CardCallLog log;
    log.attach (card);
    card.setFunctionLabel (c.label);

    EXPECT_EQ (card.getTitleLabel().getText(), c.label);
    const auto& state = card.getHeader().getState();
    EXPECT_EQ (state.roman, c.label);
    EXPECT_EQ (state.function, c.group);
    EXPECT_EQ (state.functionName, c.word);
    EXPECT_EQ (card.getNeckView().getChordColour(), ui::harmonyFunctionColour (c.group));
    EXPECT_EQ (log.lastColour, ui::harmonyFunctionColour (c.group));
    EXPECT_EQ (log.lastNotes, juce::StringArray ({ "C4", "E4", "G4" }));
}

// Plain numerals fall into Home, Lift or Tension. A slash, a leading flat or sharp, or a word that
// is no numeral leads to Outside, even where the rest of the text would fit another group: the
// flat VII is 3 although vii with the degree sign is 2.
INSTANTIATE_TEST_SUITE_P (Titles, ChordCardHeaderGroup,
                          testing::Values (GroupCase { "V/V", 3, "Outside" },
                                           GroupCase { flatGlyph() + "VII", 3, "Outside" },
                                           GroupCase { sharpGlyph() + "iv", 3, "Outside" },
                                           GroupCase { juce::String (juce::CharPointer_UTF8 ("vii\xc2\xb0")), 2, "Tension" },
                                           GroupCase { "IV", 1, "Lift" },
                                           GroupCase { "vi", 0, "Home" },
                                           GroupCase { "Pedal", 3, "Outside" }),
                          [] (const testing::TestParamInfo<GroupCase>& info) {
                              // The signs spelled out: "V/V" gives V_of_V, a flat VII flat_VII.
                              auto label = info.param.label.replace ("/", " of ")
                                               .replace (flatGlyph(), "flat ")
                                               .replace (sharpGlyph(), "sharp ")
                                               .replace (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")), " dim");
                              // Test names may hold letters, digits and underscores, so the
                              // spelled-out label still has its spaces replaced here.
                              return test::testName (label.toStdString());
                          });

// The function label is an override. While it is set it wins over the numeral worked out from
// chord and key, and an empty one removes it, so D minor in C major reads ii again and returns to
// group 1.
TEST_F (ChordCardLabels, AnEmptyFunctionLabelGivesTheNumeralBack)
{
    ChordDetails card;
    card.setChord ("D", "m", {}, "C", "Major", 0, false);
    card.setFunctionLabel ("Pivot");
    EXPECT_EQ (card.getTitleLabel().getText(), "Pivot");
    card.setFunctionLabel ({});
    EXPECT_EQ (card.getTitleLabel().getText(), "ii");
    EXPECT_EQ (card.getHeader().getState().function, 1);

    card.setChord ("F#", "M", {}, "C", "Major", 0, false);
    EXPECT_EQ (card.getHeader().getState().function, 3) << "a numeral that starts with a sharp sign";
}

//==============================================================================
using ChordCardSelectors = ChordCardTest;

// The selectors mirror the card's chord in silence: each setChord must update them, including
// chords they cannot show exactly.
TEST_F (ChordCardSelectors, FollowTheChord)
{
    ChordDetails card;
    makeEditable (card);
    auto& root = card.getRootSelector();
    auto& quality = card.getQualitySelector();
    EXPECT_EQ (root.getName(), "rootCombo");
    EXPECT_EQ (quality.getName(), "qualityCombo");
    EXPECT_EQ (root.getNumItems(), 12);
    EXPECT_EQ (quality.getNumItems(), 14);
    EXPECT_EQ (root.getText(), "C");
    EXPECT_EQ (quality.getText(), "M");

    card.setChord ("H", "m7", {}, "C", "Major", 0, false);
    EXPECT_EQ (root.getText(), "C") << "a root that is no note sounds and shows as C";
    EXPECT_EQ (quality.getText(), "m7");

    card.setChord ("Eb", "13", {}, "C", "Major", 0, false);
    EXPECT_EQ (root.getText(), "Eb");
    // ID 0 is the combo box's value for no selection. A quality outside the list has to leave the
    // box blank, since any entry left standing would name a different chord.
    EXPECT_EQ (quality.getSelectedId(), 0) << "13 is not among the fourteen";

    // The style renames the items as well as the selected text. Eb and D# are the same pitch, so
    // the selection itself does not move.
    card.setAccidentalStyle ("sharp", false);
    EXPECT_EQ (root.getItemText (1), "C#");
    EXPECT_EQ (root.getText(), "D#");

    card.clearChord (false);
    EXPECT_EQ (root.getSelectedId(), 0);
    EXPECT_EQ (quality.getSelectedId(), 0);
}

TEST_F (ChordCardSelectors, UserChoicesChangeTheChordUnlessLocked)
{
    ChordDetails card;
    makeEditable (card);
    CardCallLog log;
    log.attach (card);
    auto& root = card.getRootSelector();
    auto& quality = card.getQualitySelector();

    // The synchronous notification runs the selector's handler inside this call, so the card and
    // the log can be read right after it. The change callback comes first and rootQuality second.
    quality.setSelectedId (3, juce::sendNotificationSync); // "m"
    EXPECT_EQ (card.getQuality(), "m");
    EXPECT_EQ (card.getChordNameLabel().getText(), "C minor");
    EXPECT_EQ (log.calls, calls ({ "change", "rootQuality C m" }));

    log.clear();
    // The ID of a root is 2 plus its pitch class. G is 7 semitones above C, which gives 9.
    root.setSelectedId (2 + 7, juce::sendNotificationSync); // G
    EXPECT_EQ (card.getRoot(), "G");
    EXPECT_EQ (log.calls, calls ({ "change", "rootQuality G m" }));

    log.clear();
    // Setting a label adds nothing to the log. It is set here to show that clearing through the
    // selector removes it, just as clearChord does.
    card.setFunctionLabel ("Pivot");
    root.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_TRUE (card.isEmpty()) << "nothing chosen clears the card";
    EXPECT_FALSE (card.getFunctionLabel().has_value());
    EXPECT_EQ (card.getTitleLabel().getText(), "Chord");
    // Root and quality are both empty at this point, so the logged text ends in the two spaces
    // that separate them.
    EXPECT_EQ (log.calls, calls ({ "change", "rootQuality  " }));

    card.setChord ("G", "m", {}, "C", "Major", 0, false);
    log.clear();
    card.setLocked (true, false);
    EXPECT_FALSE (root.isEnabled());
    // A disabled box keeps the user out but still accepts setSelectedId, so this reaches the
    // card's own check of the lock. D, with ID 2 + 2 = 4, must be refused and the box put back to
    // G.
    root.setSelectedId (2 + 2, juce::sendNotificationSync);
    EXPECT_EQ (card.getRoot(), "G");
    EXPECT_EQ (root.getText(), "G") << "the selector goes back to the chord";
    EXPECT_TRUE (log.calls.empty());
}

//==============================================================================
using ChordCardKeyHints = ChordCardTest;

// Keys appear in two ways that behave differently. Tags, badges and the Fret View text are
// refreshed when a binding changes, while the step button's tooltip is not, so the old tooltip is
// kept for comparison.
TEST_F (ChordCardKeyHints, TagsAndBadgesFollowRebindingsTooltipsKeepTheirKeys)
{
    auto& keys = KeybindMap::getInstance();
    ChordDetails card;
    const auto down = keys.getKeyText ("inversion_down"), up = keys.getKeyText ("inversion_up");
    EXPECT_EQ (card.getInversionTag().getHint(), down + " " + up);
    // The tag's text has two spaces before the hint and two after it. With hints off they go as
    // well, leaving the bare name.
    EXPECT_EQ (card.getInversionTag().getText(), "Inversion  " + down + " " + up + "  ");
    EXPECT_EQ (card.getGuitarVoicingTag().getHint(), "V");
    EXPECT_EQ (card.getShowNotesToggle().getKeyHint(), "N");
    EXPECT_EQ (card.getShowScaleToggle().getKeyHint(), "I");
    EXPECT_EQ (card.getFretViewButton().getButtonText(), "Fret View [/]");
    EXPECT_EQ (card.getFretViewButton().getTooltip(), "Switch to 5-fret chord diagram (/)");
    EXPECT_EQ (card.getGuitarVoicingPrevious().getTooltip(), "Previous guitar voicing (Shift+V)");
    EXPECT_EQ (card.getGuitarVoicingNext().getTooltip(), "Next guitar voicing [V]");
    EXPECT_EQ (card.getLeftHandedToggle().getTooltip(), "Mirror the fretboards for left-handed players [M]");
    const auto upTooltip = card.getInversionUp().getTooltip();
    EXPECT_EQ (upTooltip, "Next inversion [" + up + "]");

    // The three actions cover one place of each kind that follows a rebinding: a tag, a toggle's
    // badge and a button's text.
    keys.setKeyPress ("inversion_up", juce::KeyPress ('P'));
    keys.setKeyPress ("show_note_names", juce::KeyPress ('J'));
    keys.setKeyPress ("fret_diagram", juce::KeyPress ('O'));
    EXPECT_EQ (card.getInversionTag().getHint(), down + " " + up) << "the change arrives asynchronously";
    // Delivers the queued change at once, without running the message loop. Until then the card
    // still shows the old keys, which the line before relies on.
    keys.dispatchPendingMessages();

    EXPECT_EQ (card.getInversionTag().getHint(), down + " P");
    EXPECT_EQ (card.getShowNotesToggle().getKeyHint(), "J");
    EXPECT_EQ (card.getFretViewButton().getButtonText(), "Fret View [O]");
    EXPECT_EQ (card.getInversionUp().getTooltip(), upTooltip) << "tooltips keep the keys of construction";
}

// The tooltip names the view that a click would lead to, so it changes when the view is switched.
// It carries its key whether hints are on or off, unlike the button's text.
TEST_F (ChordCardKeyHints, HintsOffEmptyTheBadgesButTheFretViewTooltipNamesItsKey)
{
    ChordDetails card;
    card.setShowKeybindHints (false);
    EXPECT_EQ (card.getFretViewButton().getButtonText(), "Fret View");
    EXPECT_EQ (card.getFretViewButton().getTooltip(), "Switch to 5-fret chord diagram (/)");
    EXPECT_TRUE (card.getInversionTag().getHint().isEmpty());
    EXPECT_EQ (card.getInversionTag().getText(), "Inversion");
    EXPECT_TRUE (card.getShowNotesToggle().getKeyHint().isEmpty());

    card.toggleFretDiagram (false);
    EXPECT_EQ (card.getFretViewButton().getTooltip(), "Switch to 12-fret neck view (/)");
}

TEST_F (ChordCardKeyHints, ShowScaleBadgeStaysEmptyWhileItsActionIsUnbound)
{
    auto& keys = KeybindMap::getInstance();
    ChordDetails card;
    // A default KeyPress is no valid key, so this unbinds the action. The badge must then go empty
    // instead of keeping the old letter, and the neighbouring badge must not be touched.
    keys.setKeyPress ("scale_fret12", juce::KeyPress());
    keys.dispatchPendingMessages();
    EXPECT_TRUE (card.getShowScaleToggle().getKeyHint().isEmpty());
    EXPECT_EQ (card.getShowNotesToggle().getKeyHint(), "N");

    keys.setKeyPress ("scale_fret12", juce::KeyPress ('K'));
    keys.dispatchPendingMessages();
    EXPECT_EQ (card.getShowScaleToggle().getKeyHint(), "K");
}

TEST_F (ChordCardKeyHints, PluginCardNamesNoKeyForThePreviousVoicing)
{
    // The constructor's argument selects the plugin form of the card, whose tooltip leaves out the
    // Shift+V that the normal card shows.
    ChordDetails card (true);
    EXPECT_EQ (card.getGuitarVoicingPrevious().getTooltip(), "Previous guitar voicing");
}

//==============================================================================
using ChordCardToggles = ChordCardTest;

TEST_F (ChordCardToggles, SaveOnALockedCardStaysOnAndCallsNothing)
{
    QEL_REQUIRE_DISPLAY();
    ChordDetails card;
    makeEditable (card);
    CardCallLog log;
    log.attach (card);
    // The clicks have to pass through the real mouse handling of the toggle, so the card sits in a
    // window and the test needs a display.
    DesktopWindow window (card, 1000, 196);

    auto& save = card.getSaveToggle();
    const auto centre = save.getLocalBounds().getCentre().toFloat();
    window.click (save, centre);
    EXPECT_TRUE (save.getToggleState());
    // Save and auto-invert are opposites here: turning Save on switches auto-invert off, and
    // turning it off switches auto-invert back on. The click is reported as save alone, with no
    // change call.
    EXPECT_FALSE (card.isAutoInvert());
    EXPECT_EQ (log.calls, calls ({ "save 1" }));

    window.pause();
    window.click (save, centre);
    EXPECT_FALSE (save.getToggleState());
    EXPECT_TRUE (card.isAutoInvert());

    // Locking turns Save on by itself. While the lock holds, a click on Save must neither turn it
    // off nor leave a trace in the log.
    card.setLocked (true, false);
    EXPECT_TRUE (save.getToggleState()) << "locking saves";
    log.clear();
    window.pause();
    window.click (save, centre);
    EXPECT_TRUE (save.getToggleState());
    EXPECT_TRUE (card.isSaved());
    EXPECT_TRUE (log.calls.empty());
}

// A right click asks through a menu and reports the answer for all cards, whereas a left click
// locks this card. Each part clears the log first, so a call from the part before cannot hide a
// missing one.
TEST_F (ChordCardToggles, LockClickLocksRightClickOffersLockAll)
{
    QEL_REQUIRE_DISPLAY();
    ChordDetails card;
    makeEditable (card);
    CardCallLog log;
    log.attach (card);
    DesktopWindow window (card, 1000, 196);

    auto& lock = card.getLockToggle();
    const auto centre = lock.getLocalBounds().getCentre().toFloat();
    // Answer 1 is Lock All and 2 is Unlock All. The second round again finds the toggle off, which
    // shows that choosing Lock All merely reports the choice and does not lock this card by
    // itself.
    for (const auto& [answer, expected] : { std::pair { 1, "lockAll 1" }, std::pair { 2, "lockAll 0" } })
    {
        log.clear();
        window.pause();
        window.click (lock, centre, juce::ModifierKeys::rightButtonModifier);
        EXPECT_FALSE (lock.getToggleState()) << "a right click does not toggle";
        // The assertion stops the test when no menu is waiting, since the next line reads the last
        // entry of the list and there must be one.
        ASSERT_EQ (dialogs.getWaitingCount(), 1);
        const auto& asked = dialogs.asked.back();
        EXPECT_EQ (asked.kind, ScriptedPageDialogs::Kind::menu);
        EXPECT_EQ (ScriptedPageDialogs::describe (asked.menu.entries), juce::StringArray ({ "1 Lock All", "2 Unlock All" }));
        EXPECT_EQ (asked.menu.target, nullptr) << "at the mouse position";
        dialogs.answer ({ answer, {}, {} });
        EXPECT_EQ (log.calls, calls ({ expected }));
    }

    log.clear();
    window.pause();
    window.click (lock, centre, juce::ModifierKeys::rightButtonModifier);
    dialogs.dismiss();
    EXPECT_TRUE (log.calls.empty()) << "dismissing calls nothing";

    // Locking switches Save on and the step buttons off, yet the log holds a single entry. Save
    // going on as a result of the lock is not reported as a save.
    window.pause();
    window.click (lock, centre);
    EXPECT_TRUE (lock.getToggleState());
    EXPECT_TRUE (card.isLocked());
    EXPECT_TRUE (card.getSaveToggle().getToggleState());
    EXPECT_FALSE (card.getInversionUp().isEnabled());
    EXPECT_EQ (log.calls, calls ({ "lock 1" })) << "no change call for the Lock toggle";
}

// The menu can be answered after its card has been destroyed, and the handler must then do
// nothing. The log is declared outside the block so that it outlives the card and could still
// record a wrong call.
TEST_F (ChordCardToggles, LockAllAnsweredAfterTheCardWentCallsNothing)
{
    CardCallLog log;
    {
        ChordDetails card;
        log.attach (card);
        dialogs.queueChoice (1);
        // The handler is called directly with an event made up for the purpose, so no window or
        // display is needed. The queued choice is delivered by the pump after the block, when the
        // card has gone.
        card.getLockToggle().onRightClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &card, &card, {}, {}, {}, 1,
                                                             false));
    }
    pump (20);
    EXPECT_TRUE (log.calls.empty());
}

TEST_F (ChordCardToggles, LeftHandedShowNotesAndShowScale)
{
    ChordDetails card;
    makeCompact (card);
    CardCallLog log;
    log.attach (card);

    // triggerClick posts the click instead of running it, so the message loop has to turn before
    // anything can be read. Without the pump the checks below would see the old state.
    card.getLeftHandedToggle().triggerClick();
    pump (20);
    EXPECT_EQ (card.getNeckView().getHandedness(), 1);
    EXPECT_EQ (card.getNeckView().getOrientation(), 0);
    EXPECT_EQ (card.getChordDiagram().getFretLayout().leftHanded, 1);
    EXPECT_EQ (card.getChordDiagram().getFretLayout().vertical, 1) << "the diagram keeps its orientation";
    EXPECT_EQ (card.getFretLayout().leftHanded, 1);
    EXPECT_EQ (log.calls, calls ({ "change", "leftHanded 1" }));

    log.clear();
    // Show Notes chooses what the dots say: note names while it is on, fret numbers while it is
    // off. Both fret views have to switch together.
    EXPECT_EQ (card.getDotLabelMode(), "note");
    card.getShowNotesToggle().triggerClick();
    pump (20);
    EXPECT_FALSE (card.isShowNoteNames());
    EXPECT_EQ (card.getChordDiagram().getLabelMode(), "fret");
    EXPECT_EQ (card.getNeckView().getLabelMode(), "fret");
    EXPECT_EQ (log.calls, calls ({ "change" }));

    log.clear();
    // Read before the click, so that the empty marker lists further down are known to be the
    // toggle's doing.
    EXPECT_FALSE (card.getNeckView().getMarkers().empty());
    EXPECT_TRUE (card.getShowScaleToggle().getToggleState()) << "shows the state it starts with";
    card.getShowScaleToggle().triggerClick();
    pump (20);
    EXPECT_FALSE (card.isShowScale());
    EXPECT_TRUE (card.getNeckView().getMarkers().empty());
    EXPECT_TRUE (card.getChordDiagram().getScaleMarkers().empty());
    EXPECT_EQ (log.calls, calls ({ "change" }));

    log.clear();
    // Both settings are already off. The flag asks for a callback, but one is due only when a
    // value really changes.
    card.setShowScale (false, true);
    card.setShowNoteNames (false, true);
    EXPECT_TRUE (log.calls.empty()) << "nothing changed";
}

TEST_F (ChordCardToggles, StepButtonsStepAndNotify)
{
    ChordDetails card;
    makeCompact (card);
    CardCallLog log;
    log.attach (card);

    card.getInversionUp().triggerClick();
    card.getOctaveUp().triggerClick();
    pump (20);
    // The card starts with C4 E4 G4, which is 60, 64, 67. One inversion up moves the C to the top,
    // 64, 67, 72, and one octave up adds 12 to each note. Each step notifies once, hence two
    // change calls.
    EXPECT_EQ (card.getVoicingNotes(), (std::vector<int> { 76, 79, 84 }));
    EXPECT_EQ (card.getOctaveValue().getText(), "5");
    EXPECT_EQ (card.getLastVoicing().notes, card.getVoicingNotes());
    EXPECT_EQ (log.calls, calls ({ "change", "change" }));
}

//==============================================================================
using ChordCardFretViews = ChordCardTest;

// Handedness applies to both fret views, orientation does not: the neck ignores a request to stand
// upright. While the neck is shown the card therefore reports vertical as 0, although 1 was asked
// for and the diagram has 1.
TEST_F (ChordCardFretViews, FretLayoutAndTheFretViewSwitch)
{
    ChordDetails card;
    card.setBounds (0, 0, 1065, ChordDetails::getDefaultDetailsHeight());
    card.setFretLayout ({ 1, 1 }, false);
    EXPECT_EQ (card.getNeckView().getOrientation(), 0) << "the neck stays horizontal";
    EXPECT_EQ (card.getNeckView().getHandedness(), 1);
    EXPECT_EQ (card.getChordDiagram().getFretLayout().vertical, 1);
    EXPECT_TRUE (card.getLeftHandedToggle().getToggleState());
    EXPECT_EQ (card.getFretLayout().vertical, 0);
    EXPECT_EQ (card.getFretLayout().leftHanded, 1);

    card.toggleFretDiagram (false);
    EXPECT_FALSE (card.isNeckViewShown());
    EXPECT_TRUE (card.getChordDiagram().isVisible());
    EXPECT_FALSE (card.getNeckView().isVisible());
    // With the diagram on show, the orientation asked for does reach it, turning it from 1 to 0,
    // and the card's own layout agrees.
    card.setFretLayout ({ 0, 0 }, false);
    EXPECT_EQ (card.getChordDiagram().getFretLayout().vertical, 0) << "turns while it is shown";
    EXPECT_EQ (card.getFretLayout().vertical, 0);
    EXPECT_EQ (card.getFretLayout().leftHanded, 0);
}

// The compact card draws the hovered note large and bold, the plain card at 16. In the plain card
// the label's width also follows its text, with 6 px to spare.
TEST_F (ChordCardFretViews, HoverLabelTakesTheNote)
{
    ChordDetails card;
    makeCompact (card);
    card.setFretViewLabel ("E" + flatGlyph());
    EXPECT_EQ (card.getFretViewLabel().getText(), "E" + flatGlyph());
    EXPECT_EQ (card.getFretViewLabel().fontHeight, 22.0f);
    EXPECT_TRUE (card.getFretViewLabel().bold);

    ChordDetails plain;
    plain.setBounds (0, 0, 1065, 900);
    plain.setFretViewLabel ("G");
    EXPECT_EQ (plain.getFretViewLabel().fontHeight, 16.0f);
    EXPECT_EQ (plain.getFretViewLabel().getWidth(), getAccidentalTextWidth ("G", 16.0f, false) + 6);
}

//==============================================================================
using ChordCardPiano = ChordCardTest;

TEST_F (ChordCardPiano, ScrollKeepsTheVoicingInViewWithinTheKeyboard)
{
    ChordDetails card;
    makeCompact (card);
    // Auto-invert is off so that each step gets exactly the inversion and octave it names.
    card.setAutoInvert (false, false);
    auto& piano = card.getPiano();
    const int keys = piano.getKeyCount();
    ASSERT_EQ (keys, 36);

    struct Step
    {
        const char* quality;
        int inversion, octave;
    };
    // The steps run on one card, so each starts from the scroll position the one before has left.
    // The jumps between octaves 2 and 7 make the keyboard scroll both ways, and the high
    // inversions spread the notes far apart.
    const Step steps[] = { { "M", 0, 4 }, { "M", 0, 7 }, { "M", 2, 7 }, { "13", 6, 7 }, { "M", 0, 2 }, { "M", 1, 3 }, { "9", 4, 6 }, { "M", 0, 2 }, { "13", 0, 5 } };
    for (const auto& s : steps)
    {
        card.setChord ("C", s.quality, {}, "C", "Major", 0, false);
        card.setInversionAndOctave (s.inversion, s.octave, false);
        const auto& notes = card.getVoicingNotes();
        const int lowest = piano.getLowestNote();
        SCOPED_TRACE (juce::String (s.quality) + " " + juce::String (s.inversion) + " in octave " + juce::String (s.octave)
                      + ": keyboard from " + juce::String (lowest));
        // The keyboard has 36 keys, so its lowest note lies between 24 and 120 - 36 = 84, and its
        // last key is never above 119.
        EXPECT_GE (lowest, 24);
        EXPECT_LE (lowest, 120 - keys);
        // The last note is the highest of the voicing. When it lies above 119, the end of the
        // range, the voicing cannot be shown whole and is left out of this check.
        if (notes.back() <= 119)
            for (const int note : notes)
            {
                EXPECT_GE (note, lowest);
                EXPECT_LE (note, lowest + keys - 1);
            }
        for (const int note : notes)
        {
            // A note beyond the visible keys has no key to mark, so the check covers the part of
            // the voicing that is in view.
            if (note >= lowest && note < lowest + keys)
            {
                EXPECT_NE (piano.getMark (note), nullptr) << note;
            }
        }
    }
}

TEST_F (ChordCardPiano, ShowsScaleAndRootMarks)
{
    ChordDetails card;
    makeCompact (card);
    card.setChord ("A", "m", {}, "C", "Major", 0, false);
    auto& piano = card.getPiano();
    for (const int note : card.getVoicingNotes())
    {
        ASSERT_NE (piano.getMark (note), nullptr);
        // 9 is the pitch class of A, the root. Comparing two truth values checks both directions:
        // the A is marked as the root, and the C and E are not.
        EXPECT_EQ (piano.getMark (note)->kind == PianoWidget::MarkKind::root, note % 12 == 9) << note;
    }
    EXPECT_EQ (card.scalePitchClasses(), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));

    // A name that matches no scale gives an empty set, and the neck must then drop its markers
    // instead of keeping those of the scale before.
    card.setScaleName ("No Such Scale", false);
    EXPECT_TRUE (card.scalePitchClasses().empty());
    EXPECT_TRUE (card.getNeckView().getMarkers().empty());
}

TEST (NoteNameToMidi, ReadsNamesWithAndWithoutOctave)
{
    struct Case
    {
        juce::String text;
        int note;
    };
    // The number is 12 x (octave + 1) plus the pitch class: F sharp 3 is 48 + 6 = 54, B flat 2 is
    // 36 + 10 = 46, and G 9 is 120 + 7 = 127, the top of the MIDI range. A missing octave counts
    // as 4, and spaces around the name or before the octave do not matter. Text without a valid
    // note letter gives -1.
    const Case cases[] = { { "C4", 60 }, { "C", 60 }, { " Eb ", 63 }, { "F" + sharpGlyph() + "3", 54 }, { "B" + flatGlyph() + "2", 46 }, { "G 9", 127 }, { "H2", -1 }, { "", -1 }, { "   ", -1 }, { "4", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (noteNameToMidi (c.text), c.note) << "\"" << c.text << "\"";
}
} // namespace
