/*
 * Puts up menus, alerts, prompts and file choosers and hands each answer to a callback. Callers go
 * through pageDialogs(), which picks the installed override or else a single process-wide object
 * that opens JUCE windows. The scripted version instead turns each callback into one common form
 * and passes it to take(), which records the request and either posts a prepared answer or keeps
 * the callback until answer() is called. In both versions an empty callback is allowed and the
 * answer is then dropped.
 */
#include "pages/PageDialogs.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qel
{
MenuEntry MenuEntry::item (int id, const juce::String& text, bool enabled, bool ticked)
{
    MenuEntry entry;
    entry.id = id;
    entry.text = text;
    entry.enabled = enabled;
    entry.ticked = ticked;
    return entry;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry entry;
    entry.kind = Kind::separator;
    return entry;
}

MenuEntry MenuEntry::header (const juce::String& text)
{
    MenuEntry entry;
    entry.kind = Kind::header;
    entry.text = text;
    return entry;
}

// Takes the entries by value, so a caller can move a nested list in without copying it.
MenuEntry MenuEntry::submenu (const juce::String& text, std::vector<MenuEntry> entries)
{
    MenuEntry entry;
    entry.kind = Kind::submenu;
    entry.text = text;
    entry.entries = std::move (entries);
    return entry;
}

std::vector<DialogButton> defaultAlertButtons()
{
    return { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) } };
}

// Cancel answers 0, the same as closing the window without a button, so callers need only one test
// for both.
std::vector<DialogButton> defaultPromptButtons()
{
    return { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
             { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
}

namespace
{
// Not owned; null means the JUCE dialogs are in force.
PageDialogs* overrideDialogs = nullptr;

juce::MessageBoxIconType toolkitIcon (DialogIcon icon)
{
    switch (icon)
    {
        case DialogIcon::info: return juce::MessageBoxIconType::InfoIcon;
        case DialogIcon::warning: return juce::MessageBoxIconType::WarningIcon;
        case DialogIcon::question: return juce::MessageBoxIconType::QuestionIcon;
        case DialogIcon::none: break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

// Calls itself for each submenu, so entries may nest to any depth. An item's id is passed on
// unchanged, and as JUCE reports 0 for a dismissed menu, an item with id 0 could not be told from
// a dismissal.
juce::PopupMenu buildMenu (const std::vector<MenuEntry>& entries)
{
    juce::PopupMenu menu;
    for (const auto& entry : entries)
    {
        switch (entry.kind)
        {
            case MenuEntry::Kind::item: menu.addItem (entry.id, entry.text, entry.enabled, entry.ticked); break;
            case MenuEntry::Kind::separator: menu.addSeparator(); break;
            case MenuEntry::Kind::header: menu.addSectionHeader (entry.text); break;
            case MenuEntry::Kind::submenu: menu.addSubMenu (entry.text, buildMenu (entry.entries), entry.enabled); break;
        }
    }
    return menu;
}

// An alert window that deletes itself when dismissed; the callback runs before it goes, so it
// can still read the window's text field.
juce::AlertWindow* openAlertWindow (const juce::String& title, const juce::String& message, DialogIcon icon,
                                    const std::vector<DialogButton>& buttons)
{
    // No smart pointer holds the window: the caller must go on to enterModalState() with deletion
    // on dismissal, or it leaks.
    auto* window = new juce::AlertWindow (title, message, toolkitIcon (icon));
    for (const auto& button : buttons)
        window->addButton (button.text, button.result, button.shortcut);
    return window;
}

class ToolkitPageDialogs final : public PageDialogs
{
public:
    void showMenu (const MenuRequest& request, std::function<void (int)> onResult) override
    {
        auto options = juce::PopupMenu::Options();
        // The target is a SafePointer, so a component deleted since the request was built reads as
        // null and the menu opens at the mouse instead.
        options = request.target != nullptr ? options.withTargetComponent (request.target.getComponent())
                                            : options.withMousePosition();
        buildMenu (request.entries).showMenuAsync (options, [onResult = std::move (onResult)] (int id) {
            if (onResult)
                onResult (id);
        });
    }

    void showAlert (const AlertRequest& request, std::function<void (int)> onResult) override
    {
        auto* window = openAlertWindow (request.title, request.message, request.icon,
                                        request.buttons.empty() ? defaultAlertButtons() : request.buttons);
        // Returns at once. The last argument, true, hands the window over to JUCE for deletion
        // once it is dismissed.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result) {
                                     if (onResult)
                                         onResult (result);
                                 }),
                                 true);
    }

    void showPrompt (const PromptRequest& request, std::function<void (const PromptAnswer&)> onResult) override
    {
        auto* window = openAlertWindow (request.title, request.message, request.icon,
                                        request.buttons.empty() ? defaultPromptButtons() : request.buttons);
        // The field is added before the window becomes modal, under the id with which the callback
        // looks its text up again.
        window->addTextEditor (request.fieldId, request.text, request.fieldLabel);
        juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
        // The field id is copied into the callback because the request may be gone by the time the
        // user answers. If the window has been deleted by then, the result is still reported, with
        // an empty text.
        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safeWindow, fieldId = request.fieldId, onResult = std::move (onResult)] (int result) {
                                         PromptAnswer answer { result, {} };
                                         if (safeWindow != nullptr)
                                             answer.text = safeWindow->getTextEditorContents (fieldId);
                                         if (onResult)
                                             onResult (answer);
                                     }),
                                 true);
    }

    void chooseFileToSave (const FileRequest& request, std::function<void (const juce::File&)> onResult) override
    {
        auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
        if (request.warnAboutOverwriting)
            flags |= juce::FileBrowserComponent::warnAboutOverwriting;
        launch (request, flags, std::move (onResult));
    }

    void chooseFileToOpen (const FileRequest& request, std::function<void (const juce::File&)> onResult) override
    {
        launch (request, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                std::move (onResult));
    }

    void release() { chooser.reset(); }
    bool hasChooser() const noexcept { return chooser != nullptr; }

private:
    // Shared by saving and opening, which differ only in their flags. The chooser is kept in a
    // member because destroying a FileChooser closes it, so a local one would vanish as soon as
    // this returned.
    void launch (const FileRequest& request, int flags, std::function<void (const juce::File&)> onResult)
    {
        // Replacing the chooser closes the one before without an answer.
        chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns,
                                                       request.useNativeDialog);
        chooser->launchAsync (flags, [this, onResult = std::move (onResult)] (const juce::FileChooser& finished) {
            const auto file = finished.getResult();
            // Answered once the chooser has returned from this call, so that it can go and the
            // answer may open the next one.
            juce::MessageManager::callAsync ([this, finishedChooser = &finished, onResult, file] {
                // The captured address is only compared, not followed. If another chooser was
                // launched before this message ran, the member holds that one and it must stay
                // open. The reset comes before onResult because the callback may launch a chooser
                // itself, which a later reset would close.
                if (chooser.get() == finishedChooser)
                    chooser.reset();
                if (onResult)
                    onResult (file);
            });
        });
    }

    std::unique_ptr<juce::FileChooser> chooser;
};

// Returns the concrete type, as release() and hasChooser() are not part of the PageDialogs
// interface. The object is created on first use.
ToolkitPageDialogs& theToolkitDialogs()
{
    static ToolkitPageDialogs dialogs;
    return dialogs;
}
} // namespace

PageDialogs& toolkitPageDialogs()
{
    return theToolkitDialogs();
}

void releaseToolkitPageDialogs()
{
    theToolkitDialogs().release();
}

bool hasToolkitFileChooser()
{
    return theToolkitDialogs().hasChooser();
}

PageDialogs& pageDialogs()
{
    // Looked up on each call, so a reference kept from before an override still leads to the
    // earlier dialogs.
    return overrideDialogs != nullptr ? *overrideDialogs : toolkitPageDialogs();
}

// Remembers what was in force, so overrides can nest if they end in reverse order: with A and then
// B installed, ending B brings back A, and ending A brings back the dialogs from before. The
// replacement must outlive this object.
ScopedPageDialogsOverride::ScopedPageDialogsOverride (PageDialogs& replacement) : previous (overrideDialogs)
{
    overrideDialogs = &replacement;
}

ScopedPageDialogsOverride::~ScopedPageDialogsOverride()
{
    overrideDialogs = previous;
}

//==============================================================================
namespace
{
using Asked = ScriptedPageDialogs::Asked;
using Deliver = std::function<void (const ScriptedPageDialogs::Answer&)>;

// Fills only the member that belongs to the kind and leaves the other requests at their defaults.
// The pointer to member lets one template serve all request types; saving and opening both use
// Asked::file.
template <typename Request>
Asked askedFor (ScriptedPageDialogs::Kind kind, Request Asked::*field, const Request& request)
{
    Asked asked;
    asked.kind = kind;
    asked.*field = request;
    return asked;
}

// Wraps a callback for a plain number so that take() can store it beside those for texts and
// files; the answer's other fields are ignored.
Deliver deliverResult (std::function<void (int)> onResult)
{
    return [onResult = std::move (onResult)] (const ScriptedPageDialogs::Answer& answer) {
        if (onResult)
            onResult (answer.result);
    };
}

Deliver deliverFile (std::function<void (const juce::File&)> onResult)
{
    return [onResult = std::move (onResult)] (const ScriptedPageDialogs::Answer& answer) {
        if (onResult)
            onResult (answer.file);
    };
}
} // namespace

// The value of the bool is not read. Only the lifetime of the shared pointer counts, as posted
// answers hold a weak pointer to it.
ScriptedPageDialogs::ScriptedPageDialogs() : alive (std::make_shared<bool> (true)) {}

ScriptedPageDialogs::~ScriptedPageDialogs() = default;

// The path of every scripted request. A prepared answer is delivered from the message loop, after
// this has returned, so a caller sees the same order of events as with real windows.
void ScriptedPageDialogs::take (Asked request, std::function<void (const Answer&)> deliver)
{
    // Read before the request is moved into the record below.
    const auto kind = request.kind;
    const auto isChooser = [] (Kind k) { return k == Kind::saveFile || k == Kind::openFile; };
    // Only choosers still waiting are closed; one whose prepared answer is already posted still
    // gets it. With a menu and a save chooser waiting, an open request removes the save chooser
    // and leaves the menu, while the record in asked keeps all three.
    if (isChooser (kind))
        waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [&] (const Waiting& w) { return isChooser (w.kind); }),
                       waiting.end());

    asked.push_back (std::move (request));
    if (prepared.empty())
    {
        waiting.push_back ({ kind, std::move (deliver) });
        return;
    }

    // Copied, since popping destroys the front element. Answers are used strictly in the order
    // queued, whatever the kind of request: a file answer that meets a menu arrives as id 0, a
    // dismissal.
    auto next = prepared.front();
    prepared.pop_front();
    // Weak on purpose: a shared pointer in the message would keep the flag alive and the test
    // below could not fail.
    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([stillAlive, deliver = std::move (deliver), next] {
        // Answers still on their way when the test's dialogs go are dropped.
        if (! stillAlive.expired())
            deliver (next);
    });
}

void ScriptedPageDialogs::showMenu (const MenuRequest& request, std::function<void (int)> onResult)
{
    take (askedFor (Kind::menu, &Asked::menu, request), deliverResult (std::move (onResult)));
}

void ScriptedPageDialogs::showAlert (const AlertRequest& request, std::function<void (int)> onResult)
{
    take (askedFor (Kind::alert, &Asked::alert, request), deliverResult (std::move (onResult)));
}

void ScriptedPageDialogs::showPrompt (const PromptRequest& request, std::function<void (const PromptAnswer&)> onResult)
{
    // Prompts need both the result and the text, so they have a wrapper of their own.
    take (askedFor (Kind::prompt, &Asked::prompt, request), [onResult = std::move (onResult)] (const Answer& answer) {
        if (onResult)
            onResult ({ answer.result, answer.text });
    });
}

void ScriptedPageDialogs::chooseFileToSave (const FileRequest& request, std::function<void (const juce::File&)> onResult)
{
    take (askedFor (Kind::saveFile, &Asked::file, request), deliverFile (std::move (onResult)));
}

void ScriptedPageDialogs::chooseFileToOpen (const FileRequest& request, std::function<void (const juce::File&)> onResult)
{
    take (askedFor (Kind::openFile, &Asked::file, request), deliverFile (std::move (onResult)));
}

// Serves a request made later. One that is already waiting does not look at this queue and needs
// answer().
void ScriptedPageDialogs::queueChoice (int idOrResult)
{
    prepared.push_back ({ idOrResult, {}, {} });
}

void ScriptedPageDialogs::queueText (int result, const juce::String& text)
{
    prepared.push_back ({ result, text, {} });
}

void ScriptedPageDialogs::queueFile (const juce::File& file)
{
    // The result stays 0 because choosers read only the file; an empty File counts as cancelled.
    prepared.push_back ({ 0, {}, file });
}

void ScriptedPageDialogs::queueDismissal()
{
    prepared.push_back ({});
}

bool ScriptedPageDialogs::answer (const Answer& given)
{
    if (waiting.empty())
        return false;
    // Taken out of the queue before it is called, as the callback may make another request, which
    // changes the queue, or call answer() again. Unlike a prepared answer, this one is delivered
    // before the function returns.
    auto deliver = std::move (waiting.front().deliver);
    waiting.pop_front();
    deliver (given);
    return true;
}

// Lists one level only: a submenu gives a single line without its entries, and whether an entry is
// enabled or ticked does not show.
juce::StringArray ScriptedPageDialogs::describe (const std::vector<MenuEntry>& entries)
{
    juce::StringArray lines;
    for (const auto& entry : entries)
    {
        switch (entry.kind)
        {
            case MenuEntry::Kind::item: lines.add (juce::String (entry.id) + " " + entry.text); break;
            case MenuEntry::Kind::separator: lines.add ("-"); break;
            case MenuEntry::Kind::header: lines.add ("[" + entry.text + "]"); break;
            case MenuEntry::Kind::submenu: lines.add (entry.text + " >"); break;
        }
    }
    return lines;
}
} // namespace qel
