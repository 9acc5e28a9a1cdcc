#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qel
{
// The text a degree card shows as the chord's name: the root with real accidental signs and
// the quality's suffix; a plain suffix too wide for availableWidth (at the card's 19 px bold)
// gives way to the shorter jazz symbol.
juce::String chordCardName (const juce::String& root, const juce::String& quality, bool useJazzSymbols,
                            int availableWidth);

// One degree card: chord name, roman numeral, key-hint box and play marker on the colour of
// the chord's harmonic function. A left press reports the degree; any release does too.
class ChordCell : public juce::Component
{
public:
    ChordCell();
    ~ChordCell() override;

    void setChord (const juce::String& root, const juce::String& quality, const juce::StringArray& notes,
                   const juce::String& key, const juce::String& scale, const juce::String& accidental);
    void clear();

    void setDegree (int degree);
    void setSelected (bool selected);
    void setShowKeyHint (bool show);
    void setKeyHint (const juce::String& hint);
    void setPlaying (bool playing);
    void setUseJazzSymbols (bool useJazz);
    void setCardStyle (bool cardStyle);
    // Left edge of the card's diagram (-1 unknown): the numeral stops short of it.
    void setDiagramX (int x);

    int getDegree() const noexcept { return degree; }
    const juce::String& getRoot() const noexcept { return root; }
    const juce::String& getQuality() const noexcept { return quality; }
    const juce::StringArray& getNotes() const noexcept { return notes; }
    bool isSelected() const noexcept { return selected; }
    bool isPlaying() const noexcept { return playing; }
    bool isShowingKeyHint() const noexcept { return showKeyHint; }
    const juce::String& getKeyHint() const noexcept { return keyHint; }
    bool isUsingJazzSymbols() const noexcept { return useJazzSymbols; }
    bool isCardStyle() const noexcept { return cardStyle; }
    int getDiagramX() const noexcept { return diagramX; }

    juce::String getRomanNumeral() const;
    int getHarmonicFunction() const;
    juce::Colour getFillColour() const;
    juce::Colour getTextColour() const;

    // Where the texts go in the card's current bounds.
    struct TextLayout
    {
        juce::Rectangle<float> face; // the card without the selection shadow
        int textLeft = 0;
        int nameWidth = 0;
        int availableWidth = 0; // the numeral's width, short of the diagram
    };
    TextLayout getTextLayout() const;
    juce::String getChordName() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (int degree)> onPress;
    std::function<void (int degree)> onRelease;

private:
    int degree = 0;
    juce::String root;
    juce::String quality { "M" };
    juce::StringArray notes;
    juce::String key { "C" }, scale { "Major" }, accidental;
    bool selected = false, showKeyHint = false, playing = false, useJazzSymbols = false, cardStyle = false;
    juce::String keyHint;
    int diagramX = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordCell)
};
} // namespace qel
