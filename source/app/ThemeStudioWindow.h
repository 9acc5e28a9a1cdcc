#pragma once

#include "app/ThemeStudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qel
{
// Opens the one theme studio window of the process (made at the first call, kept when it
// is closed), shown in front with every edit still in place. The studio reports each change
// of the live theme to onChange, which replaces the previous opener's; owner's look is the
// one the edited theme is applied to while it lives.
void openThemeStudio (juce::Component* owner, std::function<void()> onChange);

// The window's content: the studio, 16 pixels inside the window colour.
class StudioFrame : public juce::Component
{
public:
    StudioFrame();

    ui::QelThemeStudio& getStudio() noexcept { return studio; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ui::QelThemeStudio studio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioFrame)
};

// An ordinary desktop window in the program and the plug-in alike. Closing only hides it.
class ThemeStudioWindow : public juce::DocumentWindow
{
public:
    ThemeStudioWindow();
    ~ThemeStudioWindow() override;

    void closeButtonPressed() override;

    // After every studio change: makes the edited theme live, stores the choice, recolours
    // every top-level window and tells the opener.
    void applyStudioTheme();

    void setOwner (juce::Component* newOwner);
    juce::Component* getOwner() const { return owner.getComponent(); }
    void setOnChange (std::function<void()> callback) { onChange = std::move (callback); }

    // Null once the content is no longer the studio's frame.
    ui::QelThemeStudio* getStudio();

private:
    std::function<void()> onChange;
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeStudioWindow)
};

// Owns the studio window until JUCE's shut-down deletes it. A holder that has been deleted
// (the plug-in's last instance gone, say) is made again at the next opening.
class ThemeStudioHolder : public juce::DeletedAtShutdown
{
public:
    ThemeStudioHolder() = default;
    ~ThemeStudioHolder() override;

    ThemeStudioWindow* getWindow() const noexcept { return window.get(); }
    ThemeStudioWindow& getOrCreateWindow();

    JUCE_DECLARE_SINGLETON (ThemeStudioHolder, false)

private:
    std::unique_ptr<ThemeStudioWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ThemeStudioHolder)
};
} // namespace qel
