// Re-theming cost: applyThemeColours, then resetComponentColours over 500 stock widgets
// (painting excluded). Target: 20 ms or less.
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_ApplyAndResetOver500Widgets (benchmark::State& state)
{
    // Declared before any component, so JUCE is up first and is torn down last.
    juce::ScopedJuceInitialiser_GUI juce;
    qel::registerEmbeddedFonts();
    {
        // Destruction runs backwards: the widgets go first, then root, then the look. Keep this
        // order when adding locals.
        qel::QelLookAndFeel look;
        juce::Component root;
        juce::OwnedArray<juce::Component> widgets;
        for (int i = 0; i < 500; ++i)
        {
            juce::Component* w = nullptr;
            // The remainder runs through 0 to 4, so the tree holds 100 widgets of each kind.
            switch (i % 5)
            {
                case 0: w = new juce::Label ({}, "Label"); break;
                case 1: w = new juce::TextButton ("Button"); break;
                case 2: w = new juce::ToggleButton ("Toggle"); break;
                case 3: w = new juce::Slider(); break;
                default:
                {
                    auto* box = new juce::ComboBox();
                    box->addItem ("One", 1);
                    w = box;
                    break;
                }
            }
            w->setBounds (0, 0, 120, 24);
            // add returns the pointer it was given: the array owns the widget, while root only
            // refers to it as a child.
            root.addAndMakeVisible (widgets.add (w));
        }

        // The tree is built before this loop, so its cost stays out of the timing.
        for (auto _ : state)
        {
            look.applyThemeColours();
            qel::QelLookAndFeel::resetComponentColours (root);
        }
    }
}
} // namespace

BENCHMARK (BM_ApplyAndResetOver500Widgets)->Unit (benchmark::kMillisecond);
