/*
 * Holds the state behind the degree cards and the calls that change it. Key, scale, sevenths and
 * accidental style determine the chords and take effect through rebuildRows(). Selection, playing
 * marker and shape indices are kept apart from the chords, so a rebuild leaves the selection where
 * it was. Passing notify as false keeps a call from firing the callbacks.
 */
#pragma once

#include "pages/ChordMiniRow.h"

#include <array>
#include <functional>

namespace qel
{
// The seven degree cards I to VII of the chords page's key and scale, side by side. Keeps per
// degree the guitar shape the user last stepped to. Plays nothing: the page owns it, feeds it
// key, scale and display settings and acts on its callbacks.
class DiatonicChordColumn : public juce::Component
{
public:
    static constexpr int degreeCount = 7;
    // resized() subtracts six gaps as a literal, which goes with a degreeCount of 7.
    static constexpr int cardGap = 10;

    DiatonicChordColumn();
    ~DiatonicChordColumn() override;

    void setKey (const juce::String& key, bool notify);
    void setScale (const juce::String& scale, bool notify);
    void setSevenths (bool sevenths, bool notify);
    void setAccidentalStyle (const juce::String& style, bool notify);
    void setNonHeptatonic (bool nonHeptatonic);
    void setCardLayout (bool cardLayout);
    void setFretLayout (FretLayout layout, bool notify);
    void setShowKeybindHints (bool show, bool notify);
    void setUseJazzSymbols (bool useJazz, bool notify);

    void selectDegree (int degree, bool notify);
    int getSelectedDegree() const noexcept { return selectedDegree; }
    // A degree outside 0..6 removes the marker.
    void setPlayingDegree (int degree, bool notify);
    int getPlayingDegree() const noexcept { return playingDegree; }

    void stepGuitarVoicing (int delta, bool notify);
    int getVoicingIndex (int degree) const;
    void setVoicingIndex (int degree, int index, bool notify);
    void resetVoicingIndices();

    juce::String getDegreeRoot (int degree) const;
    juce::String getDegreeQuality (int degree) const;
    juce::StringArray getDegreeNotes (int degree) const;
    bool isDegreeEmpty (int degree) const;

    // Needed after resetVoicingIndices() to bring the cards in line with the cleared indices.
    void rebuildRows (bool notify);

    const juce::String& getKey() const noexcept { return key; }
    const juce::String& getScale() const noexcept { return scale; }
    const juce::String& getAccidentalStyle() const noexcept { return accidental; }
    bool isSevenths() const noexcept { return sevenths; }
    bool isNonHeptatonic() const noexcept { return nonHeptatonic; }
    bool isCardLayout() const noexcept { return cardLayout; }
    juce::Rectangle<int> getLayoutArea() const noexcept { return layoutArea; }
    // Clamps the degree, so 9 returns the last row. The reference is valid as long as the column
    // lives.
    ChordMiniRow& getRow (int degree) { return rows[(size_t) juce::jlimit (0, degreeCount - 1, degree)]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Fires on each press of a card, and from selectDegree() when the selection changes and notify
    // is true.
    std::function<void (int degree)> onDegreePressed;
    std::function<void (int degree)> onDegreeReleased;
    std::function<void()> onChange;

private:
    void markSelection();
    void fireChange (bool notify);
    void rowPressed (int degree);

    std::array<ChordMiniRow, degreeCount> rows;
    // Stays within 0..6, as both places that write it clamp first.
    int selectedDegree = 0;
    int playingDegree = -1;
    bool showKeyHints = true;
    bool useJazzSymbols = false;
    bool sevenths = true;
    juce::String key { "C" };
    juce::String scale { "Major" };
    juce::String accidental { "flat" };
    bool nonHeptatonic = false;
    // Zeroed when key, scale or sevenths change; kept when only the accidental style does.
    std::array<int, degreeCount> voicingIndex {};
    bool cardLayout = false;
    // Empty while the rows are stacked.
    juce::Rectangle<int> layoutArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiatonicChordColumn)
};
} // namespace qel
