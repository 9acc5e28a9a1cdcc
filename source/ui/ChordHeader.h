#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qel::ui
{

// Colour of a harmonic function (0 tonic, 1 predominant, 2 dominant, 3 outside; anything else
// counts as tonic), looked up in the active theme at each call.
juce::Colour harmonyFunctionColour (int function);

// One Lissajous figure per interval class of a chord, in the unit square.
struct IntervalFigures
{
    std::vector<juce::Path> curves;
    juce::StringArray labels;
};

inline constexpr int maxIntervalFigures = 4;

// Figures for up to four intervals (unisons and octaves skipped), the x term shifted by `phase`.
IntervalFigures buildIntervalFigures (const std::vector<int>& intervals, float phase);

// The top band of the chord details card: function colour, boxed numeral, chord name, caption,
// chips, lock button and the interval figures, which turn while the header is on screen.
class ChordHeader : public juce::Component, public juce::Timer
{
public:
    struct State
    {
        juce::String roman;
        juce::String chordName;
        juce::String functionName;
        juce::String detail;
        std::vector<juce::String> chips;
        int selectedChip = -1;
        int function = 0;
        bool showLock = true;
        bool locked = false;
        juce::String keyHint { "C" };
        std::vector<int> intervals;

        bool operator== (const State& other) const;
        bool operator!= (const State& other) const { return ! (*this == other); }
    };

    // Geometry of everything but the figures, for a given width.
    struct Layout
    {
        juce::Rectangle<float> nameBox;
        float textX = 0.0f;
        float chipRowWidth = 0.0f;
        bool wrapped = false;
        juce::Rectangle<float> title;
        juce::Rectangle<float> caption;
        juce::Rectangle<float> chipRow;
        juce::Rectangle<float> lockButton; // empty without the lock
        float badgeWidth = 0.0f;
    };

    ChordHeader();
    ~ChordHeader() override;

    void setState (const State& newState);
    const State& getState() const noexcept { return state; }

    void setAnimated (bool shouldAnimate);
    bool isAnimated() const noexcept { return animated; }

    Layout computeLayout (int width) const;
    // The chord name's height: 40, or smaller to fit the title rectangle, but at least 18.
    float getTitleHeight (const Layout& layout) const;

    // Figure placement, valid after a full paint (or `layOutCurves`).
    void layOutCurves();
    int getTimerHz() const noexcept { return timerHz; }
    float getPhase() const noexcept { return phase; }
    const std::vector<juce::Path>& getCurves() const noexcept { return curves; }
    const juce::StringArray& getCurveLabels() const noexcept { return curveLabels; }
    juce::Rectangle<int> getCurveArea() const noexcept { return curveArea; }
    float getCurveX() const noexcept { return curveX; }
    float getCurveY() const noexcept { return curveY; }
    float getCurveSize() const noexcept { return curveSize; }
    int getCurveCount() const noexcept { return curveCount; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    std::function<void()> onLockClick;
    std::function<void()> onLockRightClick;

private:
    class ShowingWatcher;

    void updateTimer();
    void rebuildCurves();
    void drawCurves (juce::Graphics& g, juce::Colour colour, bool withLabels) const;

    std::unique_ptr<ShowingWatcher> showingWatcher;
    State state;
    std::vector<juce::Path> curves;
    juce::StringArray curveLabels;
    bool animated = false;
    float phase = 0.5f;
    int timerHz = 0;
    float curveX = 0.0f, curveY = 0.0f, curveSize = 0.0f;
    int curveCount = 0;
    bool curvesLaidOut = false;
    juce::Rectangle<int> curveArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordHeader)
};

} // namespace qel::ui
