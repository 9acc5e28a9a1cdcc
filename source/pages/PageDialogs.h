#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <vector>

// The menus, alerts, text prompts and file choosers of the pages, behind one small interface:
// the toolkit's windows in the program, a scripted stand-in in tests. Every request returns at
// once and reports its answer later through its callback, on the message thread.
namespace qel
{
struct MenuEntry
{
    enum class Kind
    {
        item,
        separator,
        header,
        submenu
    };

    Kind kind = Kind::item;
    int id = 0; // items only; never 0, which stands for a dismissed menu
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuEntry> entries; // a submenu's own entries

    static MenuEntry item (int id, const juce::String& text, bool enabled = true, bool ticked = false);
    static MenuEntry separator();
    static MenuEntry header (const juce::String& text);
    static MenuEntry submenu (const juce::String& text, std::vector<MenuEntry> entries);
};

struct MenuRequest
{
    std::vector<MenuEntry> entries;
    // Shown below this component while it exists; at the mouse position without one.
    juce::Component::SafePointer<juce::Component> target;
};

struct DialogButton
{
    juce::String text;
    int result = 0;
    juce::KeyPress shortcut;
};

enum class DialogIcon
{
    none,
    info,
    warning,
    question
};

struct AlertRequest
{
    juce::String title, message;
    DialogIcon icon = DialogIcon::none;
    std::vector<DialogButton> buttons; // none: one "OK" answering 1
};

// An alert with one text field. Closing it without a button answers 0.
struct PromptRequest
{
    juce::String title, message;
    DialogIcon icon = DialogIcon::none;
    juce::String fieldId { "text" };
    juce::String fieldLabel;
    juce::String text;                 // the field's starting text
    std::vector<DialogButton> buttons; // none: "OK" (1, Return) and "Cancel" (0, Escape)
};

struct PromptAnswer
{
    int result = 0;
    juce::String text; // the field's text as the user left it
};

struct FileRequest
{
    juce::String title;
    juce::File initialFile;           // a file or a folder to start in; empty: the chooser's default
    juce::String patterns;            // "*.pdf;*.png"; empty: every file
    bool warnAboutOverwriting = true; // saving only
    bool useNativeDialog = true;
};

class PageDialogs
{
public:
    virtual ~PageDialogs() = default;

    // The chosen item's id, 0 when the menu was dismissed.
    virtual void showMenu (const MenuRequest& request, std::function<void (int id)> onResult) = 0;
    // The pressed button's result, 0 when the alert was closed otherwise.
    virtual void showAlert (const AlertRequest& request, std::function<void (int result)> onResult) = 0;
    virtual void showPrompt (const PromptRequest& request, std::function<void (const PromptAnswer&)> onResult) = 0;
    // The chosen file, or an empty File when the chooser was cancelled. One chooser is open at
    // a time: a new one closes the one before without answering it.
    virtual void chooseFileToSave (const FileRequest& request, std::function<void (const juce::File&)> onResult) = 0;
    virtual void chooseFileToOpen (const FileRequest& request, std::function<void (const juce::File&)> onResult) = 0;
};

// The dialogs in force: the toolkit's, or the ones a test installed.
PageDialogs& pageDialogs();

// The toolkit's windows: pop-up menus, alert windows and file choosers.
PageDialogs& toolkitPageDialogs();

// Closes the toolkit's open file chooser, if any, without an answer. The toolkit's dialogs are
// one process-wide object that would keep the chooser until static destruction, after the
// toolkit has shut down: the shell calls this in the program's shut-down step and when the
// plug-in's last instance goes.
void releaseToolkitPageDialogs();
bool hasToolkitFileChooser();

// The standard buttons of an alert or prompt without buttons of its own.
std::vector<DialogButton> defaultAlertButtons();
std::vector<DialogButton> defaultPromptButtons();

// Installs a replacement for as long as it lives (tests only).
class ScopedPageDialogsOverride
{
public:
    explicit ScopedPageDialogsOverride (PageDialogs& replacement);
    ~ScopedPageDialogsOverride();
    ScopedPageDialogsOverride (const ScopedPageDialogsOverride&) = delete;
    ScopedPageDialogsOverride& operator= (const ScopedPageDialogsOverride&) = delete;

private:
    PageDialogs* previous;
};

//==============================================================================
// Dialogs for tests: records every request and answers it from a queue of prepared answers,
// asynchronously as the toolkit would (run the message loop to receive it). A request with
// no prepared answer waits until the test answers it; a file chooser still waiting when the
// next one is asked for is closed unanswered, as the toolkit's is.
class ScriptedPageDialogs : public PageDialogs
{
public:
    enum class Kind
    {
        menu,
        alert,
        prompt,
        saveFile,
        openFile
    };

    struct Answer
    {
        int result = 0;    // menu id, button result
        juce::String text; // prompts
        juce::File file;   // choosers
    };

    struct Asked
    {
        Kind kind = Kind::menu;
        MenuRequest menu;
        AlertRequest alert;
        PromptRequest prompt;
        FileRequest file;
    };

    ScriptedPageDialogs();
    ~ScriptedPageDialogs() override;

    void showMenu (const MenuRequest& request, std::function<void (int id)> onResult) override;
    void showAlert (const AlertRequest& request, std::function<void (int result)> onResult) override;
    void showPrompt (const PromptRequest& request, std::function<void (const PromptAnswer&)> onResult) override;
    void chooseFileToSave (const FileRequest& request, std::function<void (const juce::File&)> onResult) override;
    void chooseFileToOpen (const FileRequest& request, std::function<void (const juce::File&)> onResult) override;

    // Answers for the requests to come, in order.
    void queueChoice (int idOrResult);
    void queueText (int result, const juce::String& text);
    void queueFile (const juce::File& file);
    void queueDismissal(); // 0, no text, no file

    // Answers the oldest waiting request now; false when none waits.
    bool answer (const Answer& answer);
    bool dismiss() { return answer ({}); }
    int getWaitingCount() const noexcept { return (int) waiting.size(); }

    // The texts of a menu's items as asked, "-" for a separator, "[text]" for a header and
    // "text >" for a submenu; with ids: "1 Lock All".
    static juce::StringArray describe (const std::vector<MenuEntry>& entries);

    std::vector<Asked> asked;

private:
    void take (Asked request, std::function<void (const Answer&)> deliver);

    std::deque<Answer> prepared;
    struct Waiting
    {
        Kind kind;
        std::function<void (const Answer&)> deliver;
    };
    std::deque<Waiting> waiting;
    std::shared_ptr<bool> alive;
};

// A ScriptedPageDialogs that is also installed for its lifetime.
class ScopedScriptedDialogs : public ScriptedPageDialogs
{
public:
    ScopedScriptedDialogs() : installed (*this) {}

private:
    ScopedPageDialogsOverride installed;
};
} // namespace qel
