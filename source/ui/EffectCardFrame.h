#pragma once

#include "theme/LegacyColourSet.h"
#include "ui/CardHeaderLayout.h"
#include "ui/OrderHandle.h"
#include "ui/RingKnob.h"
#include "ui/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qel::ui
{

// The frame the FX page's effect cards share: the header row (order handle, enable switch,
// title, the card's own controls at the right), a picture area and a knob row; the edit
// rule (every user edit updates the card, its animation and its picture, then calls
// onChange); and a 60 Hz animation that runs only while the card shows.
//
// A card derives from it, adds its knobs with addKnob and its own controls, calls
// handleEdit from its own controls' hooks, and ends its constructor with
// setSize (defaultWidth, defaultHeight). The owner pushes stored values straight into the
// controls without notification (no onChange follows) and repaints the card.
//
// Drawing is split so that an animation frame stays cheap: what stays still between ticks
// (the frame and the card's still picture) is kept in an image, drawn again only when what
// it shows changes, and a tick repaints only the area its moving parts can reach.
class EffectCardFrame : public juce::Component,
                        public juce::Timer
{
public:
    static constexpr int defaultWidth = 440, defaultHeight = 332;

    ~EffectCardFrame() override;

    std::function<void()> onChange;

    SwitchToggle enableSwitch { juce::String() };
    OrderHandle orderHandle;

    const juce::String& getTitle() const noexcept { return title; }
    juce::Colour getAccentColour() const;

    void setOrderNumber (int number);
    int getOrderNumber() const noexcept { return orderHandle.getOrderNumber(); }

    const std::vector<RingKnob*>& getKnobs() const noexcept { return knobs; }
    juce::Rectangle<int> getPictureArea() const noexcept { return pictureArea; }

    struct Layout
    {
        CardHeaderLayout header;
        juce::Rectangle<int> headerRest; // the header row right of the enable switch
        juce::Rectangle<int> picture, knobRow;
    };

    // The frame's layout of a card's bounds.
    static Layout computeLayout (juce::Rectangle<int> bounds, bool handleVisible);
    // Picture and knob row in the space below a header (x, y, W, r): the picture starts
    // min (r, 10) down and is r' - 104 high from r' = 145, else 40 (never above r'); the
    // knob row follows 12 px lower (less when short), at most 92 high.
    static void layoutBody (juce::Rectangle<int> below, juce::Rectangle<int>& picture, juce::Rectangle<int>& knobRow);

    // The animation: 60 Hz while it runs; started only while the card shows.
    bool isAnimating() const noexcept { return isTimerRunning(); }
    double getAnimationStartTime() const noexcept { return animationStart; }

    // Off: the card never animates and its picture shows the sound at rest (no onset lights
    // it, no pushed phase moves it). On at first.
    void setAnimationEnabled (bool enabled);
    bool isAnimationEnabled() const noexcept { return animationEnabled; }

    // Whether the engine sounds, as the owner hears it. While it is silent a card moves only
    // until its picture comes to rest. A card on its own counts as sounding.
    void setSounding (bool sounding);
    bool isSounding() const noexcept { return sounding; }

    // Where the moving parts of the picture can be drawn now; a tick repaints this area
    // (joined with the one before, so that parts that shrank are wiped).
    virtual juce::Rectangle<int> getMovingArea() const { return pictureArea; }

    // Seconds on the high-resolution clock; tests replace it.
    std::function<double()> clockForTesting;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    // A tick repaints the picture area and stops once the card no longer wants to move.
    void timerCallback() override;

protected:
    // accent colours the knobs' arcs; orderNumber is shown on the handle.
    EffectCardFrame (const juce::String& title, std::function<juce::Colour()> accent, int orderNumber);

    // Configures the knob's colour and edit hook and shows it; the knob row takes the knobs
    // in the order they were added.
    void addKnob (RingKnob& knob);

    // The edit handler of every control: editMade, the animation rule, repaint, onChange.
    void handleEdit();

    // Starts the 60 Hz animation when the card shows and it is not yet running.
    void startAnimation();
    void stopAnimation();
    // Starts or stops the animation by wantsAnimation, the animation switch and whether the
    // card shows.
    void updateAnimation();
    void repaintPicture();
    // Repaints what the moving parts covered and cover now.
    void repaintMovingArea();
    // Whether what the owner pushes (a phase, an input block) should repaint the picture: it
    // may move, and the engine sounds or the card is still coming to rest.
    bool isPictureLive() const noexcept { return animationEnabled && (sounding || isAnimating()); }
    // The card's clock in seconds (clockForTesting when set).
    double now() const;
    // Seconds since the animation started or since the last call, whichever is later.
    double takeTickSeconds();
    // For a card whose own layout moves the picture (a second header row, say).
    void setPictureArea (juce::Rectangle<int> area) noexcept { pictureArea = area; }

    // What a card adds.
    virtual void editMade() {}
    virtual bool wantsAnimation() const { return false; }
    virtual bool pictureFits (juce::Rectangle<int> area) const { return ! area.isEmpty(); }
    // The moving parts, drawn over the still layer at every paint that reaches the picture.
    virtual void paintPicture (juce::Graphics&, juce::Rectangle<int>) {}
    // The parts that stay still between ticks, drawn into the still layer after the frame
    // (the header extras in the card's bounds, the picture in its area when it fits). They
    // may show nothing but the layout, the colours and the font, which is what the layer is
    // drawn again for, and must not overlap the moving parts, which are drawn after them.
    virtual void paintStillHeader (juce::Graphics&) {}
    virtual void paintStillPicture (juce::Graphics&, juce::Rectangle<int>) {}
    // Lets transient lights (flashes, taps) go at once, when the animation is switched off.
    virtual void settle() {}
    // The card's own header controls, right-aligned in the row after the enable switch.
    virtual void layoutHeaderControls (juce::Rectangle<int>) {}

private:
    // A card also shows or hides when an ancestor does or when it joins or leaves a window;
    // each counts as a visibility change of the card itself, so the animation follows.
    struct ShowingWatcher : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (EffectCardFrame& c) : juce::ComponentMovementWatcher (&c), card (c) {}
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override { card.visibilityChanged(); }
        EffectCardFrame& card;
    };

    // Everything the still layer was drawn from.
    struct StillKey
    {
        juce::Rectangle<int> bounds, picture;
        bool handleVisible = false;
        float scale = 0.0f;
        PublishedColours colours;
        juce::String fontName;
        bool operator== (const StillKey& other) const noexcept;
    };
    StillKey makeStillKey (float scale) const;
    void paintStillLayer (juce::Graphics&);
    void drawStill (juce::Graphics&);

    juce::String title;
    std::function<juce::Colour()> accent;
    std::vector<RingKnob*> knobs;
    juce::Rectangle<int> pictureArea;
    juce::Rectangle<int> lastMovingArea;
    double animationStart = 0.0;
    double lastTick = 0.0; // seconds, on the card's clock
    bool animationEnabled = true;
    bool sounding = true;
    juce::Image stillImage;
    StillKey stillKey;
    ShowingWatcher showingWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectCardFrame)
};

} // namespace qel::ui
