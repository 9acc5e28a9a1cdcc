/*
 * Tests the dialog service that pages reach through pageDialogs(), in two forms. The scripted form
 * replaces the service for the life of a scoped object, records requests and answers them from a
 * queue or when the test says so. The toolkit form opens real JUCE windows, which the tests find
 * through the modal component manager and operate by pressing buttons or ending the modal state.
 * Answers come through callbacks, so a test has to pump the message loop before it checks an
 * answer that is queued or comes from a window.
 */
#include "ui/UiTestSupport.h"

#include "pages/PageDialogs.h"

#include <optional>

using namespace qel;
using namespace qel::test;

namespace
{
//==============================================================================
TEST (ScriptedDialogs, PreparedAnswersArriveAsynchronouslyInOrder)
{
    // Constructing this object makes it the service behind pageDialogs(), and its destructor puts
    // the toolkit's dialogs back.
    ScopedScriptedDialogs dialogs;
    EXPECT_EQ (&pageDialogs(), &dialogs);

    // The answers are prepared before the requests and handed out in the same order, so the kinds
    // must match: a choice for the menu, a text for the prompt, a file for the chooser.
    dialogs.queueChoice (7);
    dialogs.queueText (1, "My Chords");
    dialogs.queueFile (juce::File ("/tmp/sheet.pdf"));

    std::vector<std::string> answers;
    MenuRequest menu;
    // One entry of each kind, to show how describe() writes them. Item 7 is disabled, and the
    // scripted answer 7 is delivered all the same.
    menu.entries = { MenuEntry::header ("Transpose"),
                     MenuEntry::submenu ("New key", { MenuEntry::item (1, "C"), MenuEntry::item (2, "Db") }),
                     MenuEntry::separator(), MenuEntry::item (7, "Clear", false) };
    pageDialogs().showMenu (menu, [&] (int id) { answers.push_back ("menu " + std::to_string (id)); });

    PromptRequest prompt;
    prompt.title = "Save Progression";
    prompt.text = "My Progression";
    pageDialogs().showPrompt (prompt, [&] (const PromptAnswer& a) {
        answers.push_back ("prompt " + std::to_string (a.result) + " " + a.text.toStdString());
    });

    FileRequest file;
    file.title = "Save Chord Sheet";
    file.patterns = "*.pdf;*.png";
    pageDialogs().chooseFileToSave (file, [&] (const juce::File& f) {
        answers.push_back ("save " + f.getFullPathName().toStdString());
    });

    EXPECT_TRUE (answers.empty()) << "nothing is answered before the message loop runs";
    // Lets the message loop run for 20 ms, in which the queued answers are delivered.
    pump (20);
    EXPECT_EQ (answers, (std::vector<std::string> { "menu 7", "prompt 1 My Chords", "save /tmp/sheet.pdf" }));

    // Must stop the test when requests are missing, because the lines below index into the list.
    ASSERT_EQ (dialogs.asked.size(), 3u);
    EXPECT_EQ (dialogs.asked[0].kind, ScriptedPageDialogs::Kind::menu);
    // A header is put in brackets, a submenu shows just its title and an arrow, and an item its id
    // and text. The enabled state is not part of the description, so it is checked separately
    // below.
    EXPECT_EQ (ScriptedPageDialogs::describe (dialogs.asked[0].menu.entries),
               juce::StringArray ({ "[Transpose]", "New key >", "-", "7 Clear" }));
    EXPECT_FALSE (dialogs.asked[0].menu.entries[3].enabled);
    EXPECT_EQ (dialogs.asked[1].prompt.text, "My Progression");
    EXPECT_EQ (dialogs.asked[2].kind, ScriptedPageDialogs::Kind::saveFile);
    EXPECT_EQ (dialogs.asked[2].file.patterns, "*.pdf;*.png");
}

TEST (ScriptedDialogs, UnpreparedRequestsWaitForTheTest)
{
    ScopedScriptedDialogs dialogs;
    // Optionals tell "not answered yet" from an answer of 0 or an empty file.
    std::optional<int> alertResult;
    std::optional<juce::File> opened;

    AlertRequest alert;
    alert.title = "Chord Sheet";
    alert.message = "Could not save /x.pdf";
    alert.icon = DialogIcon::warning;
    pageDialogs().showAlert (alert, [&] (int r) { alertResult = r; });
    pageDialogs().chooseFileToOpen ({}, [&] (const juce::File& f) { opened = f; });
    // Nothing was queued, so even with the loop running both requests stay open.
    pump (20);
    EXPECT_FALSE (alertResult.has_value());
    EXPECT_EQ (dialogs.getWaitingCount(), 2);

    // The answer goes to the request that has waited longest, here the alert. Its callback runs
    // inside this call, as the next line checks the result without pumping.
    EXPECT_TRUE (dialogs.answer ({ 1, {}, {} }));
    EXPECT_EQ (alertResult, 1);
    EXPECT_TRUE (dialogs.dismiss());
    ASSERT_TRUE (opened.has_value());
    EXPECT_EQ (*opened, juce::File()) << "a cancelled chooser answers an empty file";
    EXPECT_FALSE (dialogs.dismiss()) << "nothing waits any more";
}

TEST (ScriptedDialogs, ANewChooserClosesTheWaitingOneUnanswered)
{
    ScopedScriptedDialogs dialogs;
    // A counter, so that any call of the replaced chooser's callback would show, a cancellation
    // included.
    int firstAnswers = 0;
    std::optional<juce::File> second;
    pageDialogs().chooseFileToSave ({}, [&] (const juce::File&) { ++firstAnswers; });
    pageDialogs().showMenu ({}, [] (int) {});
    // This replaces the waiting save chooser but not the menu, since at most one chooser can be
    // open at a time. Three requests were made and two still wait.
    pageDialogs().chooseFileToOpen ({}, [&] (const juce::File& f) { second = f; });
    EXPECT_EQ (dialogs.getWaitingCount(), 2) << "the menu and the second chooser";

    EXPECT_TRUE (dialogs.dismiss()); // the menu
    // The result number means nothing to a chooser, so the file is what reaches the callback.
    EXPECT_TRUE (dialogs.answer ({ 0, {}, juce::File ("/tmp/a.qelc") }));
    EXPECT_EQ (firstAnswers, 0);
    EXPECT_EQ (second, juce::File ("/tmp/a.qelc"));
}

TEST (ScriptedDialogs, AnswersOnTheirWayWhenTheDialogsGoAreDropped)
{
    // Declared outside the inner scope so that a late callback would still write to a living
    // variable and be noticed.
    bool answered = false;
    {
        ScopedScriptedDialogs dialogs;
        dialogs.queueChoice (1);
        pageDialogs().showMenu ({}, [&] (int) { answered = true; });
    }
    // Gives an answer that was already on its way the chance to arrive after the dialogs are gone.
    pump (20);
    EXPECT_FALSE (answered);
    EXPECT_EQ (&pageDialogs(), &toolkitPageDialogs()) << "the toolkit's dialogs are back";
}

//==============================================================================
// The toolkit's windows, driven as far as a test can without a user.
juce::AlertWindow* openAlert()
{
    // Index 0 is the topmost modal component. The result is null when nothing is modal or when the
    // component is not an alert window, so callers check it first.
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void pressButton (juce::AlertWindow& window, const juce::String& text)
{
    // Finds the button by its text. Without a match the failure is recorded but the calling test
    // goes on.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
        {
            // The click is posted to the message loop and not carried out here, so callers have to
            // pump before they look at the result.
            button->triggerClick();
            return;
        }
    ADD_FAILURE() << "no button " << text;
}

TEST (ToolkitDialogs, AlertAnswersWithThePressedButtonsResult)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    std::optional<int> result;
    AlertRequest alert;
    alert.title = "Replace preset";
    alert.message = "A preset of that name exists.";
    // The results 7, 3 and 0 differ from the button positions, so the 3 below proves that the
    // button's own result is passed on: "Keep Both" stands at index 1.
    alert.buttons = { { "Replace", 7, {} }, { "Keep Both", 3, {} }, { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
    toolkitPageDialogs().showAlert (alert, [&] (int r) { result = r; });

    // The window is already open when showAlert returns, so no pumping is needed here.
    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Replace preset");
    EXPECT_EQ (window->getNumButtons(), 3);
    pressButton (*window, "Keep Both");
    pump (50);
    EXPECT_EQ (result, 3);
    EXPECT_EQ (openAlert(), nullptr) << "the window went";
}

TEST (ToolkitDialogs, PromptAnswersWithTheFieldsText)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    std::optional<PromptAnswer> answer;
    PromptRequest prompt;
    prompt.title = "Save Progression";
    prompt.message = "Enter a preset name:";
    // The id under which the text field is looked up in the window below.
    prompt.fieldId = "name";
    prompt.fieldLabel = "Name:";
    prompt.text = "My Progression";
    toolkitPageDialogs().showPrompt (prompt, [&] (const PromptAnswer& a) { answer = a; });

    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    auto* editor = window->getTextEditor ("name");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "My Progression");
    // The blanks at both ends show that the text is passed on exactly as typed.
    editor->setText ("  Blues in G ");
    pressButton (*window, "OK");
    pump (50);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->result, 1);
    EXPECT_EQ (answer->text, "  Blues in G ") << "the caller trims what it needs";

    // Emptied first, so that the answer of the first prompt cannot pass for the second one.
    answer.reset();
    toolkitPageDialogs().showPrompt (prompt, [&] (const PromptAnswer& a) { answer = a; });
    window = openAlert();
    ASSERT_NE (window, nullptr);
    pressButton (*window, "Cancel");
    pump (50);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->result, 0);
}

TEST (ToolkitDialogs, DismissedMenuAnswersZero)
{
    QEL_REQUIRE_DISPLAY();
    juce::Component target;
    // The menu is attached to this component, which needs a size and a window on the screen.
    target.setSize (120, 30);
    DesktopWindow window (target, 120, 30);

    std::optional<int> chosen;
    MenuRequest menu;
    menu.entries = { MenuEntry::item (1, "Lock All"), MenuEntry::item (2, "Unlock All") };
    menu.target = &target;
    toolkitPageDialogs().showMenu (menu, [&] (int id) { chosen = id; });
    pump (50);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu was open";
    // Dismissing takes effect through the message loop, so the callback needs a second pump.
    pump (50);
    // A 0 and not an empty optional: the callback did run, with the id that stands for no choice.
    EXPECT_EQ (chosen, 0);
}

TEST (ToolkitDialogs, ANewChooserClosesTheOneBeforeWithoutAnAnswer)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    // Lists and not single values, so that a second answer to the same request would be noticed.
    std::vector<juce::File> first, second;
    FileRequest request;
    request.title = "Import progression preset";
    request.patterns = "*.qelc";
    // JUCE's own browser is a modal component that the test can count and close, which the
    // system's native dialog is not.
    request.useNativeDialog = false;

    toolkitPageDialogs().chooseFileToOpen (request, [&] (const juce::File& f) { first.push_back (f); });
    // Lets the first chooser open before the second request replaces it.
    pump (50);
    toolkitPageDialogs().chooseFileToOpen (request, [&] (const juce::File& f) { second.push_back (f); });
    pump (50);

    auto* manager = juce::ModalComponentManager::getInstance();
    ASSERT_EQ (manager->getNumModalComponents(), 1) << "only the second chooser is open";
    // Ending the modal state with 0 is what cancelling does, so the callback gets an empty file.
    manager->getModalComponent (0)->exitModalState (0);
    pump (100);
    EXPECT_TRUE (first.empty());
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0], juce::File()) << "cancelled";
}
} // namespace

namespace
{
TEST (ToolkitDialogs, ReleasingThemClosesTheOpenChooserUnanswered)
{
    QEL_REQUIRE_DISPLAY();
    ScopedDisplayLock display;
    std::vector<juce::File> answers;
    FileRequest request;
    request.title = "Save Chord Sheet";
    request.patterns = "*.pdf;*.png";
    request.useNativeDialog = false;

    toolkitPageDialogs().chooseFileToSave (request, [&] (const juce::File& f) { answers.push_back (f); });
    pump (50);
    // Makes sure there is a chooser to release, otherwise the checks below would pass without
    // testing anything.
    ASSERT_TRUE (hasToolkitFileChooser());
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // What the shell does in its shut-down step and when the plug-in's last instance goes.
    releaseToolkitPageDialogs();
    EXPECT_FALSE (hasToolkitFileChooser()) << "nothing left for static destruction";
    // The chooser is gone at once, while its window may need the message loop to disappear.
    pump (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "its window went with it";
    // Unlike a cancelled chooser, which answers with an empty file, a released one does not call
    // back.
    EXPECT_TRUE (answers.empty());

    releaseToolkitPageDialogs(); // with nothing open: nothing happens
    EXPECT_FALSE (hasToolkitFileChooser());
}
} // namespace
