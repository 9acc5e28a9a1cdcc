/*
 * Drives the inline text editor of ValueEntry through a real window and checks when it opens,
 * commits, cancels and goes away. A test opens the editor as a child of a focusable box, and typed
 * keys then reach it through keyboard focus. The outcome comes back through the commit callback,
 * mostly into a vector local to the test. Both boxes share the single active editor, so TearDown
 * cancels it before the window goes. An editor closes at once but its deletion is posted, so tests
 * pump the message loop before they check what is left.
 */
#include "UiTestSupport.h"

#include "ui/ValueEntry.h"

#include <memory>
#include <vector>

using qel::ui::ValueEntry;
using namespace qel::test;

namespace
{

// A plain juce::Component does not ask for keyboard focus. This flag lets a box take focus on a
// click and get it back when an editor closes.
struct FocusableBox : juce::Component
{
    FocusableBox() { setWantsKeyboardFocus (true); }
};

// Two focusable controls side by side in one window.
class EditorFixture : public testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test types into a window
    // that lacks focus.
    void SetUp() override
    {
        QEL_REQUIRE_DISPLAY();
        root.setBounds (0, 0, 400, 200);
        // The boxes cover only the upper half of root. The strip from y = 100 down stays free for
        // the extra owner in the deletion test.
        first.setBounds (0, 0, 200, 100);
        second.setBounds (200, 0, 200, 100);
        root.addAndMakeVisible (first);
        root.addAndMakeVisible (second);
        window = std::make_unique<DesktopWindow> (root, 400, 200);
        ASSERT_TRUE (window->isFocused());
    }

    // The editor is cancelled first, while its owner and the window still exist.
    void TearDown() override
    {
        cancelOpenValueEditor();
        window.reset();
    }

    // The callback holds commits by reference, so the vector must outlive the editor. The returned
    // pointer is good only until the posted deletion of a closed editor has run.
    ValueEntry::Editor* openOn (juce::Component& owner, const juce::String& text, std::vector<juce::String>& commits)
    {
        ValueEntry::open (owner, { 100, 50, 30, 16 }, text, [&commits] (const juce::String& t) { commits.push_back (t); });
        return ValueEntry::getActiveEditor();
    }

    // Members are destroyed in reverse order, so the boxes go before the root that holds them as
    // children.
    juce::Component root;
    FocusableBox first, second;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F (EditorFixture, OpensOverTheAreaWithTextSelectedAndFocused)
{
    std::vector<juce::String> commits;
    auto* editor = openOn (first, "440 Hz", commits);

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &first);
    // The 30 x 16 area grows to 48 x 20 about its centre: x = 100 + (30 - 48) / 2 = 91 and y = 50
    // + (16 - 20) / 2 = 48.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (91, 48, 48, 20));
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    EXPECT_EQ (editor->getHighlightedText(), "440 Hz");
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId),
               qel::ThemeTokens::getInstance().getColour ("textEditor.backgroundActive"));
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), qel::published().shellAccent);
}

TEST_F (EditorFixture, ReturnCommitsTheTypedTextAndGivesFocusBack)
{
    std::vector<juce::String> commits;
    openOn (first, "1", commits);

    window->type ("250 ms");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    // Gives the posted deletion time to run, so the child count below can show that no editor was
    // left behind.
    pump (30);

    ASSERT_EQ (commits.size(), 1u);
    EXPECT_EQ (commits[0], "250 ms"); // typing replaced the selected text
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
    EXPECT_TRUE (first.hasKeyboardFocus (false));
    EXPECT_EQ (first.getNumChildComponents(), 0);
}

TEST_F (EditorFixture, EscapeCancels)
{
    std::vector<juce::String> commits;
    openOn (first, "1", commits);

    // Text is changed before Escape, so the empty vector proves that an edit was dropped.
    window->type ("99");
    window->key (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (30);

    EXPECT_TRUE (commits.empty());
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
    EXPECT_EQ (first.getNumChildComponents(), 0);
}

TEST_F (EditorFixture, ClickElsewhereThatTakesFocusCommits)
{
    std::vector<juce::String> commits;
    openOn (first, "1", commits);
    window->type ("7");

    // No key ends this edit: the click moves focus to the second box, and losing focus is what
    // commits. Unlike after Return, focus must stay where the click put it.
    window->click (second, { 50.0f, 50.0f });
    pump (40);

    ASSERT_EQ (commits.size(), 1u);
    EXPECT_EQ (commits[0], "7");
    EXPECT_TRUE (second.hasKeyboardFocus (false));
}

TEST_F (EditorFixture, OpeningASecondEditorCommitsTheFirstBeforeCreatingIt)
{
    std::vector<juce::String> events;
    ValueEntry::open (first, { 0, 0, 50, 20 }, "first", [&] (const juce::String& t) {
        // The second editor does not exist yet.
        events.push_back ("commit " + t + (ValueEntry::getActiveEditor() == nullptr ? " alone" : " with another"));
    });
    auto* firstEditor = ValueEntry::getActiveEditor();

    // Runs the first editor's callback before it returns, so the event can be checked below
    // without a pump.
    ValueEntry::open (second, { 0, 0, 50, 20 }, "second", [&] (const juce::String& t) { events.push_back ("commit " + t); });
    auto* secondEditor = ValueEntry::getActiveEditor();

    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0], "commit first alone");
    EXPECT_NE (secondEditor, firstEditor);
    EXPECT_EQ (secondEditor->getParentComponent(), &second);
    EXPECT_TRUE (secondEditor->hasKeyboardFocus (false));
    // The first editor is closed but not yet deleted. Its pointer must not be used after the pump
    // that follows.
    EXPECT_FALSE (firstEditor->isVisible());

    pump (30);
    EXPECT_EQ (events.size(), 1u); // the hidden first editor lost focus without committing twice
}

TEST_F (EditorFixture, ACommitCallbackMayOpenTheNextEditor)
{
    std::vector<juce::String> commits;
    // The inner open runs while the first editor is still closing. If closing cleared the active
    // editor after the callback, the new one would be lost and the check for "b" would fail.
    ValueEntry::open (first, { 0, 0, 50, 20 }, "a", [&] (const juce::String& t) {
        commits.push_back (t);
        ValueEntry::open (second, { 0, 0, 50, 20 }, "b", [&] (const juce::String& u) { commits.push_back (u); });
    });

    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);

    ASSERT_EQ (commits.size(), 1u);
    auto* next = ValueEntry::getActiveEditor();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getParentComponent(), &second);

    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (commits, (std::vector<juce::String> { "a", "b" }));
}

TEST_F (EditorFixture, CloseTwiceCommitsOnce)
{
    std::vector<juce::String> commits;
    auto* editor = openOn (first, "x", commits);
    // Both calls act on the same object, which survives the first because deletion is posted. A
    // pump between them would leave the pointer dangling.
    editor->close (true);
    editor->close (true);
    pump (30);
    EXPECT_EQ (commits.size(), 1u);
}

TEST_F (EditorFixture, OwnerDeletedWhileOpenNeverGetsTheCallback)
{
    auto owner = std::make_unique<FocusableBox>();
    owner->setBounds (0, 100, 200, 100);
    root.addAndMakeVisible (*owner);

    bool called = false;
    auto sentinel = std::make_shared<int> (0);
    std::weak_ptr<int> sentinelAlive = sentinel;

    // The callback owns state tied to the owner's life, as a control's `this` would be.
    ValueEntry::open (*owner, { 10, 10, 40, 20 }, "5", [&called, sentinel] (const juce::String&) { called = true; });
    // Drops the test's own reference, so the copy inside the callback alone keeps the sentinel
    // alive. Its expiry then shows that the callback was destroyed.
    sentinel.reset();
    window->type ("6");

    // A SafePointer turns null when its component is deleted, so the editor can still be asked
    // about after the pump.
    juce::Component::SafePointer<juce::Component> editor (ValueEntry::getActiveEditor());
    ASSERT_NE (editor.getComponent(), nullptr);

    owner.reset();
    EXPECT_TRUE (sentinelAlive.expired()) << "the commit callback is destroyed with the owner";
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);

    pump (40);
    EXPECT_FALSE (called);
    EXPECT_EQ (editor.getComponent(), nullptr) << "the editor's deletion was posted";

    // A new editor still works afterwards.
    std::vector<juce::String> commits;
    openOn (first, "ok", commits);
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (commits, (std::vector<juce::String> { "ok" }));
}

TEST_F (EditorFixture, OpenForValueShowsTheFormatterTextAndReturnsTheNumber)
{
    std::vector<double> values;
    // The values are the low end, high end, step and current value, followed by the formatter. A
    // step of 0 means the range is continuous.
    ValueEntry::ValueSpec valueSpec { 20.0, 20000.0, 0.0, 1000.0, [] (double v) { return juce::String (juce::roundToInt (v)) + " Hz"; } };
    ValueEntry::openForValue (first, { 0, 0, 60, 20 }, valueSpec, [&] (double v) { values.push_back (v); });

    auto* editor = ValueEntry::getActiveEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "1000 Hz");

    window->type ("2");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    // A bare 2 is far below the shown 1000, so it is read as 2 kHz. Read as 2 Hz it would have
    // been clamped to 20.
    EXPECT_EQ (values, (std::vector<double> { 2000.0 }));

    // Nonsense closes the editor and reports nothing.
    ValueEntry::openForValue (first, { 0, 0, 60, 20 }, valueSpec, [&] (double v) { values.push_back (v); });
    window->type ("loud");
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (values.size(), 1u);
    EXPECT_EQ (ValueEntry::getActiveEditor(), nullptr);
}

} // namespace
