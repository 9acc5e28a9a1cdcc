#pragma once

#include "theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel::ui
{
// The settings page's theme picker: one tile per registered theme, four to a row, each with
// a striped bar of four of its colours and, when large enough, its name. Holds no theme data:
// the list, the current id and the colours come from the registry at every paint and click.
class ThemeSwatches : public juce::Component, public juce::TooltipClient
{
public:
    std::function<void (const ThemeInfo&)> onSelect;
    int columns = 4;

    int getPreferredHeight() const;
    juce::Rectangle<float> tileBounds (int index) const;

    juce::String getTooltip() override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // The theme under a point, or -1 (the first tile that contains it).
    int tileAt (juce::Point<float> position) const;
};
} // namespace qel::ui
