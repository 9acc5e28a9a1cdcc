#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qel
{
// The build date and time as the About page shows them: "Nov 1 2026 21:28" from the
// compiler's "Nov  1 2026" and "21:28:05".
juce::String formatBuildText (const char* date, const char* time);

// The About page: one centred card with the logo, the product name, the version, build,
// town and website rows, and a copyright line.
class InfoPane : public juce::Component
{
public:
    InfoPane();
    ~InfoPane() override;

    const juce::String& getVersionText() const noexcept { return versionText; }
    const juce::String& getBuildText() const noexcept { return buildText; }

    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    juce::Rectangle<int> getLogoBounds() const noexcept { return logoBox; }
    juce::Rectangle<int> getTitleBounds() const noexcept { return title; }
    juce::Rectangle<int> getRowsBounds() const noexcept { return rows; }
    juce::Rectangle<int> getCopyrightBounds() const noexcept { return copyright; }
    juce::HyperlinkButton& getLink() noexcept { return link; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    // Opens its address through the platform layer instead of JUCE's own launcher.
    class WebLink : public juce::HyperlinkButton
    {
    public:
        WebLink();
        void clicked() override;
    };

    void layoutRows();
    void styleLink();

    juce::String versionText, buildText;
    juce::Image logo, scaledLogo;
    int scaledLogoWidth = -1;
    juce::Rectangle<int> card, logoBox, title, rows, copyright;
    WebLink link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPane)
};
} // namespace qel
