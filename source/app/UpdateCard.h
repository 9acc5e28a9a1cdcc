#pragma once

#include "ui/RuledButton.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qel
{
class UpdateChecker;

// Release notes as they fit `width`: at most `maxLines` lines, cut after a word with an
// ellipsis when longer; `lines` is 0 for empty notes.
struct FittedNotes
{
    juce::String text;
    int lines = 0;
    float height = 0.0f;
};
FittedNotes fitNotes (const juce::String& notes, const juce::Font& font, float width, int maxLines);

// The inside of the settings page's "Updates" card (the page draws the card and its title):
// the checker's status, the installed and the offered version with its notes, the daily
// check switch, "Check Now", "Install Update" once an update is ready, and the folder the
// VST3 plug-in installs into where the system lets the user choose it. It shows nothing
// useful until it is given a checker.
class UpdateCard : public juce::Component, private juce::Timer
{
public:
    explicit UpdateCard (bool isPlugin);
    ~UpdateCard() override;

    // The checker shown and driven here, shared with its owner. The card takes the checker's
    // onChange and calls the function it found there as well.
    void setChecker (std::shared_ptr<UpdateChecker> checker);
    const std::shared_ptr<UpdateChecker>& getChecker() const noexcept { return checker; }

    // The program only: called after the installer has started, so that it can replace the
    // program. The plug-in never asks its host to quit.
    std::function<void()> onQuitForInstall;
    // The card's height for its width has changed (rows appeared or went).
    std::function<void()> onLayoutChanged;
    // Asks the user for a folder, starting at `current`; calls `chosen` only with a folder.
    // Empty: the system's folder chooser.
    std::function<void (const juce::File& current, std::function<void (const juce::File&)> chosen)> chooseFolder;

    // Reads the checker again: texts, which rows and buttons show, and the progress timer.
    void refresh();
    // Takes the published theme colours and the application font again.
    void updateColours();

    int getHeightForWidth (int width);
    float getShownProgress() const noexcept { return shownProgress; }
    const juce::String& getShownNotes() const noexcept { return notes.text; }
    juce::Rectangle<int> getProgressBarBounds() const noexcept { return progressBar; }
    juce::Rectangle<int> getNotesBounds() const noexcept { return notesArea; }
    bool isFollowingProgress() const { return isTimerRunning(); }

    static constexpr int progressIntervalMs = 250;
    static constexpr int maxNoteLines = 6;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

    juce::Label statusLabel, statusText;
    juce::Label versionLabel, versionText;
    juce::Label latestLabel, latestText;
    juce::Label autoCheckLabel;
    ui::SwitchToggle autoCheckSwitch { juce::String() };
    juce::Label folderLabel, folderText;
    ui::RuledButton checkNowButton { "Check Now" };
    ui::RuledButton installButton { "Install Update" };
    ui::RuledButton chooseFolderButton { "Choose Folder" };
    ui::RuledButton defaultFolderButton { "Use Default" };

private:
    int layoutRows (int width, bool apply);
    void applyColours();
    void refreshProgress();
    void installUpdate();
    void chooseVst3Folder();
    void timerCallback() override;

    const bool plugin;
    std::shared_ptr<UpdateChecker> checker;
    bool installStarted = false;
    bool downloading = false;
    bool failed = false;
    float shownProgress = 0.0f;
    juce::String notesSource;
    FittedNotes notes;
    int notesWidth = -1;
    juce::Rectangle<int> progressBar, notesArea;
    std::unique_ptr<juce::FileChooser> folderChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCard)
};
} // namespace qel
