/*
 * Keeps one theme studio window for the process and carries each edit made in it to the whole
 * program. openThemeStudio gets the window from the singleton holder, gives it the new opener's
 * component and callback, and only then shows it. A change in the studio runs applyStudioTheme,
 * which applies and saves the theme, recolours the top-level windows and finally calls the opener.
 * Closing hides the window, so the next opening finds the same studio.
 */
#include "app/ThemeStudioWindow.h"

#include "theme/LegacyColourSet.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"

#include <algorithm>

namespace qel
{
namespace
{
// The owner's look wins; without one, the first top-level window that uses a QelLookAndFeel
// supplies it. The result can be null, and applyStudioTheme passes that on unchanged.
QelLookAndFeel* findProgramLook (juce::Component* owner)
{
    if (owner != nullptr)
        if (auto* look = dynamic_cast<QelLookAndFeel*> (&owner->getLookAndFeel()))
            return look;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
            if (auto* look = dynamic_cast<QelLookAndFeel*> (&window->getLookAndFeel()))
                return look;
    return nullptr;
}
} // namespace

//==============================================================================
StudioFrame::StudioFrame() { addAndMakeVisible (studio); }

void StudioFrame::paint (juce::Graphics& g) { g.fillAll (published().shellWindow); }

void StudioFrame::resized() { studio.setBounds (getLocalBounds().reduced (16)); }

//==============================================================================
ThemeStudioWindow::ThemeStudioWindow()
    : juce::DocumentWindow ("Theme Studio", published().shellWindow,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                                | juce::DocumentWindow::closeButton,
                            true)
{
    auto* frame = new StudioFrame();
    frame->getStudio().onThemeChanged = [this] { applyStudioTheme(); };
    // The window now deletes the frame. The false keeps it from resizing to fit its content, so
    // the size comes from centreWithSize below.
    setContentOwned (frame, false);
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (760, 520, 3000, 2000);
    centreWithSize (1040, 760);
}

ThemeStudioWindow::~ThemeStudioWindow()
{
    // The studio's callback captures this window, so it is unhooked before the content is
    // destroyed.
    if (auto* studio = getStudio())
        studio->onThemeChanged = nullptr;
    owner = nullptr;
    onChange = nullptr;
    clearContentComponent();
}

void ThemeStudioWindow::closeButtonPressed() { setVisible (false); }

void ThemeStudioWindow::setOwner (juce::Component* newOwner) { owner = newOwner; }

ui::QelThemeStudio* ThemeStudioWindow::getStudio()
{
    if (auto* frame = dynamic_cast<StudioFrame*> (getContentComponent()))
        return &frame->getStudio();
    return nullptr;
}

void ThemeStudioWindow::applyStudioTheme()
{
    auto* studio = getStudio();
    if (studio == nullptr)
        return;

    auto* look = findProgramLook (owner.getComponent());

    const auto& savedId = studio->getSavedThemeId();
    const auto& themes = getThemeList();
    // Only a non-empty id found in the list goes to selectTheme; an empty or unlisted one takes
    // applyActiveTheme.
    const bool listed = std::any_of (themes.begin(), themes.end(), [&savedId] (const ThemeInfo& info) { return info.id == savedId; });
    if (savedId.isNotEmpty() && listed)
        selectTheme (savedId, look);
    else
        applyActiveTheme (look);

    saveThemeSetting();

    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            // The colours are read here, after the theme was applied above.
            window->setBackgroundColour (published().shellWindow);
            QelLookAndFeel::resetComponentColours (*window);
            window->repaint();
        }

    // Comes last, so the opener runs when the windows are already recoloured.
    if (onChange)
        onChange();
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (ThemeStudioHolder)

ThemeStudioHolder::~ThemeStudioHolder()
{
    window.reset();
    // Resets the singleton pointer, which would otherwise dangle; the next getInstance can then
    // build a new holder.
    clearSingletonInstance();
}

ThemeStudioWindow& ThemeStudioHolder::getOrCreateWindow()
{
    if (window == nullptr)
        window = std::make_unique<ThemeStudioWindow>();
    return *window;
}

//==============================================================================
void openThemeStudio (juce::Component* owner, std::function<void()> onChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& window = ThemeStudioHolder::getInstance()->getOrCreateWindow();
    window.setOwner (owner);
    window.setOnChange (std::move (onChange));

    if (window.isMinimised())
        window.setMinimised (false);
    window.setVisible (true);
    window.toFront (true);
}
} // namespace qel
