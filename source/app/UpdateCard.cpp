/*
 * Shows an update checker's state as rows of labels, buttons and a progress bar, and passes the
 * user's choices back to it. The checker holds the truth: the button handlers call it and then
 * refresh, which reads everything again and decides which rows show. One routine, layoutRows, both
 * measures the height and places the rows, so the two agree. While a download runs, a timer
 * updates the status text and the bar, and a full refresh follows when it ends. Notes are fitted
 * once per text and width, then drawn from that result.
 */
#include "app/UpdateCard.h"

#include "app/UpdateChecker.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace qel
{
namespace
{
constexpr int bandHeight = 40;
constexpr int rowHeight = 32;
constexpr int rowGap = 6;
constexpr int spacing = 8;
constexpr float textHeight = 13.0f;

juce::Font labelFont() { return getAppFont (textHeight).boldened(); }
juce::Font valueFont() { return getAppFont (textHeight); }

// What a label needs to show its text on one line, its border included.
int textWidth (const juce::Label& label, const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    // Rounded up with 2 pixels to spare, since the labels do not squeeze their text: a text 60.3
    // wide with borders of 5 on each side gives 61 + 2 + 10 = 73.
    return (int) std::ceil (ui::measureTextWidth (font, text)) + 2 + label.getBorderSize().getLeftAndRight();
}

int textWidth (const juce::Label& label, const juce::Font& font) { return textWidth (label, font, label.getText()); }

// Used for measuring and for painting alike, so both break the lines at the same places.
juce::TextLayout layOutNotes (const juce::String& text, const juce::Font& font, float width, juce::Colour colour)
{
    juce::AttributedString string;
    string.setWordWrap (juce::AttributedString::byWord);
    string.setJustification (juce::Justification::topLeft);
    string.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (string, width);
    return layout;
}

// Keeps its width p right-aligned in w, or centred on it when w is too narrow.
int placeInWidth (int w, int p) { return w >= p ? w - p : (w - p) / 2; }
} // namespace

FittedNotes fitNotes (const juce::String& source, const juce::Font& font, float width, int maxLines)
{
    // Only what can show is laid out: no line holds anywhere near this many characters.
    constexpr int maxCharacters = 4096;
    // Trimmed first, so blank notes count as empty and leading space does not use up the limit.
    const auto text = source.trim().substring (0, maxCharacters);
    FittedNotes fitted;
    // The negated test also turns away a width that is not a number. The result keeps lines at 0,
    // which makes layoutRows leave the notes row out.
    if (text.isEmpty() || maxLines <= 0 || ! (width > 0.0f))
        return fitted;

    // The colour has no effect on line breaks, so measuring passes an empty one.
    const auto linesOf = [&] (const juce::String& t) { return layOutNotes (t, font, width, {}).getNumLines(); };
    fitted.text = text;
    // A text that fills the limit may have been cut by it, so it gets an ellipsis even if its
    // lines would fit.
    if (text.length() == maxCharacters || linesOf (text) > maxLines)
    {
        const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        const auto shortened = [&] (int length) { return text.substring (0, length).trimEnd() + ellipsis; };

        // The longest beginning that fits with its ellipsis...
        int fits = 0, tooLong = text.length();
        // Halves the range between a length taken to fit and one known to be too long until they
        // are neighbours. With 100 characters it tries 50 first, then 75 or 25. If not even one
        // character fits, fits stays 0 and the ellipsis stands alone.
        while (tooLong - fits > 1)
        {
            const int middle = (fits + tooLong) / 2;
            (linesOf (shortened (middle)) <= maxLines ? fits : tooLong) = middle;
        }
        // ...ending after a whole word when it has one.
        const int wordEnd = text.substring (0, fits + 1).lastIndexOfAnyOf (" \t\r\n");
        fitted.text = shortened (wordEnd > 0 ? wordEnd : fits);
    }

    // Measured again, because going back to a word's end can leave fewer lines than the search
    // last saw.
    const auto layout = layOutNotes (fitted.text, font, width, {});
    fitted.lines = layout.getNumLines();
    fitted.height = layout.getHeight();
    return fitted;
}

UpdateCard::UpdateCard (bool isPlugin) : plugin (isPlugin)
{
    // Clicks on the card's bare area pass to what lies behind it, while its buttons and switch
    // still receive theirs.
    setInterceptsMouseClicks (false, true);

    const auto addLabel = [this] (juce::Label& label, const juce::String& text) {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setInterceptsMouseClicks (false, false);
        // A scale of 1 forbids squeezing the letters together; a text too long for its label is
        // shortened instead.
        label.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (label);
    };
    addLabel (statusLabel, "Status");
    addLabel (statusText, {});
    addLabel (versionLabel, "Installed Version");
    addLabel (versionText, {});
    addLabel (latestLabel, "Latest Version");
    addLabel (latestText, {});
    addLabel (autoCheckLabel, "Check for Updates Daily");
    addLabel (folderLabel, "VST3 Folder");
    addLabel (folderText, {});
    // Overrides the left alignment that addLabel gave these four.
    for (auto* value : { &statusText, &versionText, &latestText, &folderText })
        value->setJustificationType (juce::Justification::centredRight);
    folderText.setInterceptsMouseClicks (true, false); // for its tooltip, the whole path

    autoCheckSwitch.setTooltip ("Look for a newer version at most once a day, in the background");
    autoCheckSwitch.onClick = [this] {
        if (checker != nullptr)
            checker->setAutoCheckEnabled (autoCheckSwitch.getToggleState());
        refresh(); // shows what was stored, also when nothing was
    };
    addAndMakeVisible (autoCheckSwitch);

    checkNowButton.setTooltip ("Ask the update server for a newer version now");
    checkNowButton.onClick = [this] {
        if (checker == nullptr)
            return;
        checker->checkNow();
        refresh(); // a started check announces nothing until it ends
    };
    addAndMakeVisible (checkNowButton);

    installButton.setTooltip (plugin ? "Back up the settings and start the installer"
                                     : "Back up the settings, start the installer and quit");
    installButton.onClick = [this] { installUpdate(); };
    // Added hidden, as is the default folder button; refresh shows each when the checker's state
    // calls for it.
    addChildComponent (installButton);

    chooseFolderButton.setTooltip ("Choose the folder the VST3 plug-in is installed into");
    chooseFolderButton.onClick = [this] { chooseVst3Folder(); };
    addAndMakeVisible (chooseFolderButton);

    defaultFolderButton.setTooltip ("Install the VST3 plug-in into its default folder");
    defaultFolderButton.onClick = [this] {
        // An empty File is how the card asks for the default folder.
        if (checker != nullptr)
            checker->setVst3Folder ({});
        refresh();
    };
    addChildComponent (defaultFolderButton);

    // Without a checker yet, this empties the values, disables the switch and "Check Now", and
    // hides the optional rows.
    refresh();
}

// The Timer base outlives this class's members during destruction, so ticks are stopped before
// those members go.
UpdateCard::~UpdateCard() { stopTimer(); }

void UpdateCard::setChecker (std::shared_ptr<UpdateChecker> newChecker)
{
    // Taking the same checker again would chain the card's own function behind itself and refresh
    // twice for each change.
    if (newChecker == checker)
        return;
    checker = std::move (newChecker);
    // The flag spoke of the previous checker's installer; kept, it could leave the new one's
    // install button disabled.
    installStarted = false;
    if (checker != nullptr)
    {
        // The function left behind stays harmless when this card goes first.
        checker->onChange = [safe = juce::Component::SafePointer<UpdateCard> (this), previous = checker->onChange] {
            if (safe != nullptr)
                safe->refresh();
            if (previous)
                previous();
        };
    }
    refresh();
}

//==============================================================================
void UpdateCard::refresh()
{
    const bool has = checker != nullptr;
    const auto state = has ? checker->getState() : UpdateState::Idle;
    // Set before refreshProgress and applyColours, which read these flags instead of asking the
    // checker for its state.
    downloading = state == UpdateState::Downloading;
    failed = state == UpdateState::Failed;
    // Leaving the ready state ends the block on a second install, so an update that becomes ready
    // later can be installed.
    if (state != UpdateState::ReadyToInstall)
        installStarted = false;

    refreshProgress();
    versionText.setText (has ? checker->getConfig().version : juce::String(), juce::dontSendNotification);
    // What the service says without a signature is not shown as fact.
    const auto latest = has && checker->getInfo().latestSigned ? checker->getInfo().latest : juce::String();
    latestText.setText (latest, juce::dontSendNotification);
    // layoutRows tests this visibility to decide whether the row takes up height, so it must be
    // settled before the layout below.
    latestLabel.setVisible (latest.isNotEmpty());
    latestText.setVisible (latest.isNotEmpty());
    const auto newNotes = has ? checker->getInfo().notes.trim() : juce::String();
    if (newNotes != notesSource)
    {
        notesSource = newNotes;
        // A fitted width is never below 0, so -1 matches none and forces layoutRows to fit the
        // notes again.
        notesWidth = -1;
    }

    // Sent without notification, so that showing the stored setting does not run onClick, which
    // would store it and refresh again.
    autoCheckSwitch.setToggleState (has && checker->isAutoCheckEnabled(), juce::dontSendNotification);
    autoCheckSwitch.setEnabled (has);
    checkNowButton.setEnabled (has && checker->hasService() && ! checker->isBusy());
    installButton.setVisible (state == UpdateState::ReadyToInstall);
    installButton.setEnabled (! installStarted);

    const bool folderChoice = has && checker->canChooseVst3Folder();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &folderLabel, &folderText, &chooseFolderButton })
        c->setVisible (folderChoice);
    defaultFolderButton.setVisible (folderChoice && checker->usesCustomVst3Folder());
    const auto folder = folderChoice ? checker->getVst3Folder().getFullPathName() : juce::String();
    folderText.setText (folder, juce::dontSendNotification);
    folderText.setTooltip (folder);

    applyColours();
    // A running timer is left alone: starting it again would restart its interval, and frequent
    // refreshes could keep putting off the next tick.
    if (downloading && ! isTimerRunning())
        startTimer (progressIntervalMs);
    else if (! downloading)
        stopTimer();

    // When the height no longer matches, the owner is told and is expected to give the card new
    // bounds, which lays out the rows. Otherwise the rows are placed here, since their contents
    // can change while the height stays the same.
    if (onLayoutChanged != nullptr && getHeightForWidth (getWidth()) != getHeight())
        onLayoutChanged();
    else
        resized();
    repaint();
}

// Progress is never announced, so while downloading the timer asks for it.
void UpdateCard::refreshProgress()
{
    const auto status = checker != nullptr ? checker->getStatusText() : juce::String();
    // Compared before the new text is set, because the old width is measured from the label. The
    // text's width fixes where the bar ends, so a different width needs a new layout; an equal one
    // needs only the bar repainted.
    const bool widthChanged = textWidth (statusText, valueFont(), status) != textWidth (statusText, valueFont());
    statusText.setText (status, juce::dontSendNotification);
    // The checker is there whenever downloading is true: refresh sets the flag from it, and
    // setChecker refreshes after a swap. The clamp keeps the filled part inside the bar.
    shownProgress = downloading ? juce::jlimit (0.0f, 1.0f, checker->getProgress()) : 0.0f;
    if (widthChanged)
        resized();
    repaint (progressBar);
}

void UpdateCard::timerCallback()
{
    QEL_PROFILE_SCOPE ("UpdateCard::timerCallback");
    if (checker == nullptr || checker->getState() != UpdateState::Downloading)
    {
        // The download has ended or the checker is gone, so buttons and rows may change too;
        // refresh also stops this timer.
        refresh();
        return;
    }
    refreshProgress();
}

void UpdateCard::installUpdate()
{
    // Tested here as well as through the button's state, so a second call does nothing once an
    // installer has started.
    if (checker == nullptr || checker->getState() != UpdateState::ReadyToInstall || installStarted)
        return;
    const bool started = checker->install();
    // The installer runs now: a second one would only fight the first.
    installStarted = started && checker->getState() == UpdateState::ReadyToInstall;
    refresh();
    // Comes after the refresh, as the program may begin to quit inside this call. The plug-in
    // stops before it, since it lives in a host.
    if (started && ! plugin && onQuitForInstall)
        onQuitForInstall();
}

void UpdateCard::chooseVst3Folder()
{
    if (checker == nullptr || ! checker->canChooseVst3Folder())
        return;

    // The answer can arrive after the card has been deleted or has lost its checker, so both are
    // tested then. An empty folder means the user cancelled.
    auto chosen = [safe = juce::Component::SafePointer<UpdateCard> (this)] (const juce::File& folder) {
        if (safe == nullptr || safe->checker == nullptr || folder == juce::File())
            return;
        safe->checker->setVst3Folder (folder);
        safe->refresh();
    };
    auto start = checker->getVst3Folder();
    // Climbs to the nearest folder that exists: for /a/b/c with only /a present, the chooser
    // starts at /a. A root is its own parent, which ends the loop when nothing is found.
    while (start != juce::File() && ! start.isDirectory() && start.getParentDirectory() != start)
        start = start.getParentDirectory();

    if (chooseFolder)
    {
        chooseFolder (start, std::move (chosen));
        return;
    }
    // Kept in a member because launchAsync returns at once, and the chooser must live until the
    // user has answered.
    folderChooser = std::make_unique<juce::FileChooser> ("Choose the VST3 Folder", start);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
}

//==============================================================================
void UpdateCard::applyColours()
{
    const auto& colours = published();
    for (auto* label : { &statusLabel, &versionLabel, &latestLabel, &autoCheckLabel, &folderLabel })
    {
        label->setFont (labelFont());
        label->setColour (juce::Label::textColourId, colours.shellText);
    }
    for (auto* value : { &statusText, &versionText, &latestText, &folderText })
    {
        value->setFont (valueFont());
        value->setColour (juce::Label::textColourId, colours.shellText);
    }
    // After the loop above, which gave this label the ordinary text colour.
    if (failed)
        statusText.setColour (juce::Label::textColourId, colours.shellAccentAlert);
}

void UpdateCard::updateColours()
{
    applyColours();
    notesWidth = -1; // the font may have changed
    resized();
    repaint();
}

// A new application font re-fonts every label first; these keep their weights.
void UpdateCard::lookAndFeelChanged() { updateColours(); }

// Moves no component, but may fit the notes anew for this width; a later layout at another width
// fits them again.
int UpdateCard::getHeightForWidth (int width) { return layoutRows (std::max (width, 0), false); }

void UpdateCard::resized()
{
    QEL_PROFILE_SCOPE ("UpdateCard::resized");
    layoutRows (getWidth(), true);
}

// The title band holds the buttons; below it rows of 32 with gaps of 6, labels on the left and
// values and controls on the right; the notes wrap under the latest version.
int UpdateCard::layoutRows (int width, bool apply)
{
    // The notes start where the labels' text does, inside the border, and keep the same margin on
    // the right.
    const int inset = statusLabel.getBorderSize().getLeft();
    const int noteWidth = std::max (width - 2 * inset, 0);
    // Fitting lays the text out several times, so the result is kept until the width changes or
    // notesWidth is reset to -1.
    if (notesWidth != noteWidth)
    {
        notes = fitNotes (notesSource, valueFont(), (float) noteWidth, maxNoteLines);
        notesWidth = noteWidth;
    }

    const int check = checkNowButton.getPreferredWidth();
    const int install = installButton.getPreferredWidth();
    if (apply)
    {
        checkNowButton.setBounds (placeInWidth (width, check), 1, check, 28);
        // What "Check Now" leaves over, less a gap of 10. With width 400 and buttons of 100 and
        // 120, room goes from 300 to 290, so the install button spans 170 to 290 and "Check Now"
        // starts at 300.
        int room = width - std::min (width, check);
        room -= std::min (room, 10);
        installButton.setBounds (placeInWidth (room, install), 1, install, 28);
    }

    int y = bandHeight;
    // Returns the row's top and moves y past the row and its gap: the first rows start at 40, 78
    // and 116.
    const auto nextRow = [&y] (int height) {
        const int top = y;
        y += height + rowGap;
        return top;
    };
    // A label as wide as its text, its value right-aligned in what is left.
    const auto valueRow = [&] (juce::Label& label, juce::Label& value) {
        // Claimed before the early return, so that measuring counts the same rows as placing.
        const int top = nextRow (rowHeight);
        if (! apply)
            return;
        const int labelWidth = std::min (textWidth (label, labelFont()), width);
        label.setBounds (0, top, labelWidth, rowHeight);
        const int left = std::min (labelWidth + spacing, width);
        value.setBounds (left, top, width - left, rowHeight);
    };

    // Status, with the download's progress bar left of its text.
    {
        const int top = nextRow (rowHeight);
        if (apply)
        {
            const int labelWidth = std::min (textWidth (statusLabel, labelFont()), width);
            statusLabel.setBounds (0, top, labelWidth, rowHeight);
            const int left = std::min (labelWidth + spacing, width);
            const int status = std::min (textWidth (statusText, valueFont()), width - left);
            statusText.setBounds (width - status, top, status, rowHeight);
            // Cleared on each placement, so paint draws no bar once the download is over.
            progressBar = {};
            if (downloading)
            {
                // The bar takes what lies between label and status text, up to 200. With width
                // 400, left 58 and a status 100 wide, 234 are free, so it is 200 wide and starts
                // at 92. In a narrow card it shrinks to nothing.
                const int free = std::max (width - status - spacing - left, 0);
                const int bar = std::min (200, free);
                progressBar = { width - status - spacing - bar, top + (rowHeight - 8) / 2, bar, 8 };
            }
        }
    }
    valueRow (versionLabel, versionText);
    if (latestText.isVisible())
        valueRow (latestLabel, latestText);
    if (apply)
        notesArea = {};
    if (notes.lines > 0)
    {
        // Rounded up to whole pixels so the last line is not clipped.
        const int height = (int) std::ceil (notes.height);
        const int top = nextRow (height);
        if (apply) // under the labels' text, which sits inside their borders
            notesArea = { inset, top, noteWidth, height };
    }

    {
        const int top = nextRow (rowHeight);
        if (apply)
        {
            // Right-aligned, or centred on the card when that is narrower than the switch: width
            // 400 gives 364, width 30 gives -3.
            const int switchX = width >= 36 ? width - 36 : (width - 36) / 2;
            autoCheckSwitch.setBounds (switchX, top + (rowHeight - 24) / 2, 36, 24);
            autoCheckLabel.setBounds (0, top, std::max (std::min (switchX - spacing, width), 0), rowHeight);
        }
    }

    if (folderLabel.isVisible())
    {
        const int top = nextRow (rowHeight);
        if (apply)
        {
            int right = width;
            // Places buttons from the right edge inwards. With width 400, a button of 120 starts
            // at 280 and leaves right at 272; one of 100 then starts at 172 and leaves 164. Right
            // can drop below 0 in a narrow card, so the next width is held at 0.
            const auto place = [&] (juce::Component& button, int preferred) {
                const int w = std::min (preferred, std::max (right, 0));
                button.setBounds (right - w, top + (rowHeight - 28) / 2, w, 28);
                right -= w + spacing;
            };
            place (chooseFolderButton, chooseFolderButton.getPreferredWidth());
            if (defaultFolderButton.isVisible())
                place (defaultFolderButton, defaultFolderButton.getPreferredWidth());
            const int labelWidth = std::min (textWidth (folderLabel, labelFont()), std::max (right, 0));
            folderLabel.setBounds (0, top, labelWidth, rowHeight);
            const int left = labelWidth + spacing;
            folderText.setBounds (left, top, std::max (right - left, 0), rowHeight);
        }
    }
    // Takes off the gap after the last row: status, version and switch alone give 40 + 3 * 38 - 6
    // = 148.
    return y - rowGap;
}

void UpdateCard::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("UpdateCard::paint");
    const auto& colours = published();
    if (! progressBar.isEmpty())
    {
        const auto bar = progressBar.toFloat();
        g.setColour (colours.shellControlInactive);
        g.fillRect (bar);
        g.setColour (colours.shellControlActive);
        // The filled part lies over the inactive one, and the border is drawn last so that neither
        // covers it.
        g.fillRect (bar.withWidth (bar.getWidth() * shownProgress));
        g.setColour (colours.shellControlBorder);
        g.drawRect (bar, 1.0f);
    }
    // Laid out again with the theme's colour, at the width the notes were fitted to, so the lines
    // break as measured.
    if (! notesArea.isEmpty())
        layOutNotes (notes.text, valueFont(), (float) notesArea.getWidth(), colours.shellTextDim).draw (g, notesArea.toFloat());
}
} // namespace qel
