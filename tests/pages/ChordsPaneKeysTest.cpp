/*
 * Sends key presses to the chords page and checks two things: whether the page took the key, and
 * what it then did to its children and to the log. A refused key is as much a part of the contract
 * as a taken one, because it stays free for the shell. The log joins its entries with " | " in
 * call order, and tests clear it once set-up has added to it. Key bindings and handedness live in
 * stores outside the page, so some tests write or read these too. The last group covers bounds,
 * focus and the links between toolbar, degree column and chord card.
 */
#include "ChordsPaneTestSupport.h"

#include "stores/KeybindMap.h"
#include "stores/Preferences.h"

using namespace qel;
using namespace qel::test;

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

using ChordsPaneKeys = ChordsPaneTest;

TEST_F (ChordsPaneKeys, PlayKeyOnlyEverStops)
{
    // Space is taken even when nothing sounds, but it starts no chord, so the log stays empty.
    triadsIn (playbackHold);
    EXPECT_TRUE (press (juce::KeyPress::spaceKey)) << "consumed while silent";
    EXPECT_EQ (log.joined(), "");

    // Two keys are held so that the stop has to end both with a single "release". Held keys, timer
    // and playing degree must all be reset with it, or the page would still count as playing.
    keyDown ('1');
    keyDown ('5');
    log.clear();
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_EQ (log.joined(), "release") << "a stop, not the last key let go";
    EXPECT_FALSE (page->hasHeldKeys());
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_FALSE (page->isSounding());
    EXPECT_EQ (page->getColumn().getPlayingDegree(), -1);
}

TEST_F (ChordsPaneKeys, DigitsWithShiftPlayAndWithCtrlDoNot)
{
    triadsIn (playbackOneShot);
    EXPECT_FALSE (press ('1', ctrl)) << "left to the shell's tab shortcuts";
    EXPECT_EQ (log.joined(), "");
    EXPECT_TRUE (press ('3', shift));
    // Degree III of C major is E minor. The first number is a bass note two octaves below the
    // root: 64 - 24 = 40.
    EXPECT_EQ (log.joined(), "chord E m | play 40 64 67 71");
    // Only 1 to 7 name a degree, so 8 and 0 are left alone.
    EXPECT_FALSE (press ('8'));
    EXPECT_FALSE (press ('0'));
}

TEST_F (ChordsPaneKeys, KeySteppingWrapsAndRunsTheToolbarHandlerOnce)
{
    struct StepCase
    {
        int from;
        int keyCode;
        int to;
    };
    // Both ends of the twelve keys and one plain step: 11 goes on to 0, and 0 goes back to 11.
    for (const auto& c : { StepCase { 11, ']', 0 }, StepCase { 0, '[', 11 }, StepCase { 4, ']', 5 } })
    {
        makePage();
        triadsIn (playbackToggle);
        // Set without a notification, so the one "release" in the log can only come from the key
        // press.
        page->getKeyScaleToolbar().setKey (c.from, false);
        EXPECT_TRUE (press (c.keyCode));
        EXPECT_EQ (page->getKeyScaleToolbar().getKey(), c.to) << c.from;
        EXPECT_EQ (log.joined(), "release") << "one toolbar change, one stop";
        EXPECT_EQ (page->getColumn().getKey(), page->getKeyScaleToolbar().getKeyName());
    }
}

// The two scale keys undo each other, and the degree column has to follow the toolbar after a
// step.
TEST_F (ChordsPaneKeys, ScaleAndSpellingKeys)
{
    triadsIn (playbackToggle);
    auto& toolbar = page->getKeyScaleToolbar();
    EXPECT_TRUE (press ('='));
    EXPECT_NE (toolbar.getScaleName(), "Major");
    EXPECT_EQ (page->getColumn().getScale(), toolbar.getScaleName());
    EXPECT_TRUE (press ('-'));
    EXPECT_EQ (toolbar.getScaleName(), "Major");

    log.clear();
    EXPECT_TRUE (press ('X'));
    EXPECT_EQ (toolbar.getAccidentalStyle(), KeyScaleToolbar::sharpSpelling);
    // The page starts with flats, so the key turns them off, and the change of spelling also stops
    // the sound.
    EXPECT_EQ (log.joined(), "flats 0 | release");
}

TEST_F (ChordsPaneKeys, ArrowsStepTheInversionWhateverTheyAreBoundTo)
{
    triadsIn (playbackOneShot);
    // Right and left step the inversion, up and down the octave. Binding another key to the same
    // action adds that key and takes nothing from the arrow.
    KeybindMap::getInstance().setKeyPress ("inversion_up", juce::KeyPress ('U'));
    auto& card = page->getChordDetails();
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (card.getVoicingState().inversion, 1);
    EXPECT_TRUE (press ('U'));
    EXPECT_EQ (card.getVoicingState().inversion, 2);
    EXPECT_TRUE (press (juce::KeyPress::leftKey, shift)) << "modifiers do not matter to the arrows";
    EXPECT_EQ (card.getVoicingState().inversion, 1);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (card.getVoicingState().octave, 3);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (card.getVoicingState().octave, 4);
}

TEST_F (ChordsPaneKeys, ShiftReversesVoicingAndThemeSteps)
{
    triadsIn (playbackOneShot);
    auto& card = page->getChordDetails();
    const int shapes = (int) card.getVoicingModel().getShapes().size();
    // With more than two shapes, index 1 and the last index differ, so a forward step cannot be
    // mistaken for a backward one that wrapped.
    ASSERT_GT (shapes, 2);
    EXPECT_TRUE (press ('V'));
    EXPECT_EQ (card.getGuitarVoicingIndex(), 1);
    EXPECT_TRUE (press ('V', shift));
    // The second backward step starts at 0 and wraps to the last shape, and the degree's row in
    // the column has to store the same index.
    EXPECT_TRUE (press ('V', shift));
    EXPECT_EQ (card.getGuitarVoicingIndex(), shapes - 1);
    EXPECT_EQ (page->getColumn().getVoicingIndex (0), shapes - 1);

    EXPECT_TRUE (press ('R'));
    EXPECT_TRUE (press ('R', shift));
    EXPECT_EQ (log.joined(), "theme 1 | theme -1");
    EXPECT_FALSE (press ('V', ctrl)) << "other modifiers make another key";
}

TEST_F (ChordsPaneKeys, FretboardKeys)
{
    triadsIn (playbackOneShot);
    auto& card = page->getChordDetails();
    // The starting values are read and not assumed, so the checks hold whichever way these
    // switches begin.
    const bool names = card.isShowNoteNames(), scale = card.isShowScale();
    EXPECT_TRUE (press ('N'));
    EXPECT_NE (card.isShowNoteNames(), names);
    EXPECT_TRUE (press ('I'));
    EXPECT_NE (card.isShowScale(), scale);

    // One key press has to reach four places: the card, the store, the diagrams in the column and
    // the shell through the log.
    EXPECT_TRUE (press ('M'));
    EXPECT_EQ (card.getFretLayout().leftHanded, 1);
    EXPECT_EQ (getFretboardOrientation().leftHanded, 1) << "stored";
    EXPECT_TRUE (page->getColumn().getRow (0).getDiagram().isLeftHanded());
    EXPECT_TRUE (press ('M'));
    EXPECT_EQ (card.getFretLayout().leftHanded, 0);
    EXPECT_EQ (log.joined(), "left 1 | left 0");

    const bool neck = card.isNeckViewShown();
    EXPECT_TRUE (press ('/'));
    EXPECT_NE (card.isNeckViewShown(), neck);
    EXPECT_FALSE (press ('Q')) << "the shell's";
}

TEST_F (ChordsPaneKeys, TheCardsHandednessToggleReachesShellAndStore)
{
    triadsIn (playbackOneShot);
    auto& toggle = page->getChordDetails().getLeftHandedToggle();
    // Imitates a click in two parts: the state is changed silently and then the handler is called
    // once, so the log shows a single entry.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    EXPECT_EQ (log.joined(), "left 1");
    EXPECT_EQ (getFretboardOrientation().leftHanded, 1);
    EXPECT_TRUE (page->getColumn().getRow (3).getDiagram().isLeftHanded());
}

TEST_F (ChordsPaneKeys, ThePlugInAnswersCtrlPOnly)
{
    makePage (true);
    triadsIn (playbackHold);
    EXPECT_TRUE (page->isForPlugin());
    // The casts give the braced list one element type, as character literals and JUCE key codes
    // would not agree. Each of these keys works in the program but is refused in the plug-in.
    for (int code : { (int) '1', (int) '7', juce::KeyPress::spaceKey, juce::KeyPress::rightKey, (int) ']', (int) 'V' })
        EXPECT_FALSE (press (code)) << code;
    EXPECT_TRUE (press ('P', juce::ModifierKeys::commandModifier));
    EXPECT_FALSE (page->hasHeldKeys());
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_EQ (log.joined(), "");

    // Cards still play, and in Hold mode sound while pressed.
    cardDown (1);
    // Letting the card go ends the chord in Hold mode, which the log shows as "allReleased" and
    // not as the "release" of a stop.
    cardUp (1);
    EXPECT_EQ (log.joined(), "chord D m | play 38 62 65 69 | allReleased");
}

TEST_F (ChordsPaneKeys, CtrlPIsTakenInTheProgram)
{
    triadsIn (playbackOneShot);
    // Upper and lower case are the same key here, but Shift added to Ctrl makes it another one,
    // which is refused.
    EXPECT_TRUE (press ('p', juce::ModifierKeys::commandModifier));
    EXPECT_TRUE (press ('P', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (log.joined(), "");
    EXPECT_FALSE (press ('P', juce::ModifierKeys::commandModifier | shift));
}

//==============================================================================
using ChordsPaneLayout = ChordsPaneTest;

// The card leaves 16 pixels on the left and 11 on the right and below: 16 + 1098 + 11 = 1125 wide
// and 775 + 11 = 786 high.
TEST_F (ChordsPaneLayout, PreferredSizeAndThePlacesOfCardColumnAndPrint)
{
    makePage();
    EXPECT_EQ (page->getDetailsMinimumHeight(), 786);
    EXPECT_EQ (page->getToolbarMinimumHeight(), 1125);
    EXPECT_EQ (page->getMinimumWidth(), 1125);

    EXPECT_EQ (page->getChordDetails().getBounds(), juce::Rectangle<int> (16, 0, 1098, 775));
    EXPECT_EQ (page->getColumn().getBounds(), juce::Rectangle<int> (30, 112, 1065, 96));
    const auto print = page->getPrintButton().getBounds();
    EXPECT_EQ (print.getY(), 253);
    EXPECT_EQ (print.getRight(), 719);
    EXPECT_EQ (print.getHeight(), 28);
    EXPECT_EQ (print.getWidth(), page->getPrintButton().getPreferredWidth());
    EXPECT_EQ (page->getPrintButton().getTooltip(), "Save a chord sheet to print (Ctrl+P)");
    EXPECT_EQ (page->getPrintButton().getButtonText(), "Print");
}

TEST_F (ChordsPaneLayout, SmallerAndEmptyPages)
{
    makePage();
    page->setSize (900, 700);
    EXPECT_EQ (page->getChordDetails().getBounds(), juce::Rectangle<int> (16, 0, 873, 689));
    // The card gives its areas in its own coordinates, so the page shifts them by the card's left
    // edge of 16 before placing the column and the print button.
    EXPECT_EQ (page->getColumn().getBounds(), page->getChordDetails().getDegreeArea() + juce::Point<int> (16, 0));
    EXPECT_EQ (page->getPrintButton().getRight(), 16 + page->getChordDetails().getKeysCardArea().getRight() - 14);

    // Without room the card keeps a small width and no height, and the print button gets empty
    // bounds and not negative ones.
    page->setSize (0, 0);
    EXPECT_EQ (page->getChordDetails().getBounds(), juce::Rectangle<int> (16, 0, 5, 0));
    EXPECT_TRUE (page->getPrintButton().getBounds().isEmpty());
}

TEST_F (ChordsPaneLayout, ChildrenAsThePageSetsThemUp)
{
    makePage();
    auto& toolbar = page->getKeyScaleToolbar();
    EXPECT_FALSE (toolbar.isVisible()) << "shown by the application toolbar";
    EXPECT_EQ (toolbar.getParentComponent(), page.get());
    EXPECT_TRUE (toolbar.isDiatonic());
    EXPECT_FALSE (toolbar.getDiatonicSwitch().isVisible());
    EXPECT_TRUE (page->getColumn().isCardLayout());
    EXPECT_TRUE (page->getChordDetails().isCompactLayout());
    EXPECT_TRUE (page->getWantsKeyboardFocus());
    // The page itself takes the keyboard focus. A child that took it on a click would receive the
    // digit keys before the page does.
    for (juce::Component* child : std::initializer_list<juce::Component*> { &toolbar, &page->getColumn(),
                                                                            &page->getChordDetails(), &page->getPrintButton() })
    {
        EXPECT_FALSE (child->getWantsKeyboardFocus());
        EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus());
    }

    // The card opens on degree I of C major, which the degree card shows too.
    EXPECT_EQ (page->getChordDetails().getRoot(), "C");
    EXPECT_EQ (page->getColumn().getSelectedDegree(), 0);
    EXPECT_FALSE (page->isSounding());
}

TEST_F (ChordsPaneLayout, StoredHandednessAtConstruction)
{
    // Has to be stored before the page is made, because the test expects card and column to pick
    // it up without any later change.
    setFretboardOrientation ({ 0, 1 });
    makePage();
    EXPECT_EQ (page->getChordDetails().getFretLayout().leftHanded, 1);
    EXPECT_TRUE (page->getColumn().getRow (2).getDiagram().isLeftHanded());
}

TEST_F (ChordsPaneLayout, TheCardsChordNotesLightTheToolbarsScaleNotes)
{
    triadsIn (playbackOneShot);
    keyDown ('5');
    auto& field = page->getKeyScaleToolbar().getNotesField();
    // Key 5 is degree V, G major, with pitch classes 7, 11 and 2. C belongs to the scale but not
    // to this chord, so it must stay unlit.
    for (int pc : { 7, 11, 2 })
        EXPECT_TRUE (field.isChordPitchClass (pc)) << pc;
    EXPECT_FALSE (field.isChordPitchClass (0));
}
} // namespace
