// The editor borrows the processor's interface: scaled to the window, handed every key, and
// gone without a trace of the interface's state when the host closes it.
#include "plugin/PluginEditor.h"
#include "plugin/QelChordsAudioProcessor.h"

#include "app/MainContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using qel::QelTabbedComponent;
using qel::plugin::QelChordsAudioProcessor;
using qel::plugin::QelChordsAudioProcessorEditor;

namespace
{
// The caller owns the editor that createEditor() hands over, and destroying it is how these tests
// close the window. The check is EXPECT because a fatal ASSERT cannot be used in a function that
// returns a value.
std::unique_ptr<QelChordsAudioProcessorEditor> openEditor (QelChordsAudioProcessor& p)
{
    auto* editor = dynamic_cast<QelChordsAudioProcessorEditor*> (p.createEditor());
    EXPECT_NE (editor, nullptr);
    return std::unique_ptr<QelChordsAudioProcessorEditor> (editor);
}
} // namespace

TEST (PluginEditor, BorrowsTheInterfaceScaledAndClosingItLosesNothing)
{
    QelChordsAudioProcessor p;
    EXPECT_TRUE (p.hasEditor());
    // This reference is used again after the editor is destroyed, so the content has to belong to
    // the processor and not to the window.
    auto& content = *p.getMainContent();
    const int w = content.getDesignWidth(), h = content.getDesignHeight();

    auto editor = openEditor (p);
    auto* wrapper = editor->getWrapper();
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (content.getParentComponent(), wrapper);
    EXPECT_FLOAT_EQ (wrapper->getMaxScale(), 2.0f);
    EXPECT_EQ (wrapper->getDesignWidth(), w);
    EXPECT_EQ (wrapper->getDesignHeight(), h);
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), QelChordsAudioProcessorEditor::smallestSide (w));
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), QelChordsAudioProcessorEditor::smallestSide (h));
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 4096);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 4096);

    // Twice the design size: the content may not grow past 1100 high, so the scale stops there.
    editor->setSize (2 * w, 2 * h);
    EXPECT_EQ (wrapper->getBounds(), editor->getLocalBounds());
    // At a design height of 934 this is 1868 / 1100, about 1.70; from 1100 upwards it is the full
    // 2.0.
    EXPECT_FLOAT_EQ (wrapper->getScale(), juce::jmin (2.0f, 2.0f * (float) h / (float) juce::jmax (h, 1100)));
    // A scaled transform here gives the identity check after closing its meaning.
    EXPECT_FALSE (content.getTransform().isIdentity());

    content.playChord ({ 48, 55, 64 }, false);
    content.getTabs().selectTab (QelTabbedComponent::Sound);
    const auto notes = content.getLastChordNotes();
    // An empty chord would let the comparison after reopening pass without proving anything.
    ASSERT_FALSE (notes.empty());

    // Closing has to detach the content and undo the scaling, while the tab and the chord stay for
    // the next editor.
    editor.reset();
    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_TRUE (content.getTransform().isIdentity());
    EXPECT_EQ (content.getTabs().getCurrentTabId(), QelTabbedComponent::Sound);

    auto again = openEditor (p);
    EXPECT_EQ (content.getParentComponent(), again->getWrapper());
    EXPECT_EQ (content.getTabs().getCurrentTabId(), QelTabbedComponent::Sound);
    EXPECT_EQ (content.getLastChordNotes(), notes);
}

TEST (PluginEditor, HasNoGlobalShortcuts)
{
    QelChordsAudioProcessor p;
    auto& content = *p.getMainContent();
    auto editor = openEditor (p);
    // The page starts away from Sound, so a working tab shortcut would show as a change.
    content.getTabs().selectTab (QelTabbedComponent::Scale);

    const juce::KeyPress undo ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress soundTab ('3', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redo ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    for (const auto& key : { undo, redo, soundTab })
    {
        SCOPED_TRACE (key.getTextDescription());
        const auto undoSteps = content.getUndoHistory().undoCount();
        // The key goes straight to the editor, so the test needs neither a visible window nor
        // keyboard focus.
        editor->keyPressed (key);
        EXPECT_EQ (content.getTabs().getCurrentTabId(), QelTabbedComponent::Scale);
        EXPECT_EQ (content.getUndoHistory().undoCount(), undoSteps);
    }
}

TEST (PluginEditor, OpensInsideTheScreenAndAtSixTenthsOfTheDesignOnASmallOne)
{
    QelChordsAudioProcessor p;
    const int w = p.getMainContent()->getDesignWidth(), h = p.getMainContent()->getDesignHeight();
    using E = QelChordsAudioProcessorEditor;

    // The margins are 24 at each side and 48 at top and bottom: 1600 - 48 = 1552 and 1000 - 96 =
    // 904.
    EXPECT_EQ (E::availableArea (juce::Rectangle<int> (10, 20, 1600, 1000), w, h), juce::Rectangle<int> (34, 68, 1552, 904));
    // Margins larger than the screen give a size of zero, not a negative one; the origin still
    // moves by 24 and 48.
    EXPECT_EQ (E::availableArea (juce::Rectangle<int> (0, 0, 40, 80), w, h), juce::Rectangle<int> (24, 48, 0, 0));
    // With no screen known, the area is the design size itself.
    EXPECT_EQ (E::availableArea (std::nullopt, w, h), juce::Rectangle<int> (0, 0, w, h));

    // The margins leave 752 x 504. A height of 934 would need a scale of about 0.54 to fit, so the
    // lower limit of 0.6 decides and the window is taller than the area.
    const auto small = qel::ui::ScaleToFit::getInitialSize (w, h, E::availableArea (juce::Rectangle<int> (0, 0, 800, 600), w, h));
    EXPECT_EQ (small.height, (int) std::floor (0.6 * h));
    EXPECT_EQ (small.width, (int) std::floor (0.6 * w));
    if (h == 934)
    {
        EXPECT_EQ (small.height, 560);
    }
    EXPECT_EQ (E::smallestSide (934), 560);
    // The limit rounds to the nearest pixel: 560.4 becomes 560, but 696.6 becomes 697, where
    // rounding down would give 696.
    EXPECT_EQ (E::smallestSide (1161), 697);
}

// The interface's chord sounds in its own instance and goes to the host's MIDI output at the
// start of the next block; another instance hears nothing of it.
TEST (PluginEditor, AChordPlayedInTheInterfaceSoundsOnlyInItsInstanceAndReachesTheHost)
{
    QelChordsAudioProcessor played, other;
    for (auto* p : { &played, &other })
        p->prepareToPlay (48000.0, 256);
    auto editor = openEditor (played);
    played.getMainContent()->playChord ({ 48, 55, 64 }, false);

    std::vector<int> notesOut;
    float peaks[2] = {};
    // Forty blocks of 256 samples are about 213 ms at 48 kHz, time for the chord to become
    // audible.
    for (int b = 0; b < 40; ++b)
    {
        int k = 0;
        for (auto* p : { &played, &other })
        {
            juce::AudioBuffer<float> buffer (2, 256);
            // A new AudioBuffer holds undefined samples, which would spoil the peak of the silent
            // instance.
            buffer.clear();
            // The MIDI buffer starts empty in each block, so any note found afterwards was added
            // by the processor.
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
            peaks[k] = juce::jmax (peaks[k], buffer.getMagnitude (0, 256));
            if (p == &played)
                for (const auto event : midi)
                    if (event.getMessage().isNoteOn())
                    {
                        EXPECT_EQ (event.samplePosition, 0);
                        notesOut.push_back (event.getMessage().getNoteNumber());
                    }
            ++k;
        }
    }
    std::sort (notesOut.begin(), notesOut.end());
    // Notes are gathered over all the blocks, so one sent twice would fail here as well as one
    // left out. Sorting first makes their order within the block irrelevant.
    EXPECT_EQ (notesOut, (std::vector<int> { 48, 55, 64 }));
    EXPECT_GT (juce::Decibels::gainToDecibels (peaks[0]), -40.0f);
    // The floor of -200 is needed because gainToDecibels() stops at -100 dB by default, and
    // complete silence would then miss the -120 limit.
    EXPECT_LT (juce::Decibels::gainToDecibels (peaks[1], -200.0f), -120.0f);
}
