#pragma once

#include "ui/OrderHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qel::ui
{

// The FX page's chooser and orderer of effects: a strip of one tile per registered effect,
// and below it the cards of the active effects, flowed in chain order into columns of
// 396 px. The user changes the chain only with the mouse: a click on an inactive tile
// appends it, a tile dragged into the body inserts it at a dashed placeholder, a card
// dragged by its order handle moves, and a card dropped above the strip's line (y < 76) or
// its "Remove" button takes it out. Effect ids mean nothing here; the cards and handles
// belong to the owner.
class EffectRack : public juce::Component,
                   private juce::ComponentListener
{
public:
    static constexpr int kPlaceholderId = -1;

    static constexpr int stripHeight = 68;
    static constexpr int firstRowY = 84;
    static constexpr int gap = 16;
    static constexpr int columnWidth = 396; // a column and its gap
    static constexpr int removeLineY = 76;  // a pointer above this is over the strip
    static constexpr int defaultCardHeight = 332;
    static constexpr int moveMilliseconds = 140;

    struct Entry
    {
        int id = -1;
        juce::String title;
        int icon = -1;                            // 0 reverb, 1 digital delay, 2 analog delay, 3 chorus
        std::function<juce::Colour()> tileColour; // empty: the accent
        juce::Component* card = nullptr;          // not owned; a deleted card's entry is dropped
        OrderHandle* handle = nullptr;            // not owned; null: the card cannot be dragged
        std::function<void (int)> onOrderNumber;  // told the 1-based chain position
        int span = 1;                             // columns, 1 or 2
        int height = defaultCardHeight;
    };

    struct Layout
    {
        juce::Rectangle<int> strip;
        std::map<int, juce::Rectangle<int>> cards;
        int height = 0;
    };

    class Tile;
    class RemoveButton;

    EffectRack();
    ~EffectRack() override;

    // Fired when the committed chain changes through the mouse, never from setOrder.
    std::function<void (const std::vector<int>&)> onOrderChanged;
    // Paints a shadow under the strip and under each visible card.
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> onPaintShadow;

    // Refused without a card, with id -1 or with an id already registered.
    void addEffect (Entry entry);
    void setMargin (int margin);
    int getMargin() const noexcept { return margin; }

    // The owner's load: unregistered ids dropped, duplicates keep their first place. Shows
    // exactly the chain's cards and tells each its position; fires nothing.
    void setOrder (const std::vector<int>& ids, bool animate);
    // setOrder with animation, then onOrderChanged when the chain changed.
    void setActiveOrder (const std::vector<int>& ids);
    // Inserts an inactive effect at a position (negative or past the end: the end); its card
    // starts on its tile and flies out.
    void activateEffect (int id, int position);
    void removeEffect (int id);

    bool isActive (int id) const;
    const std::vector<int>& getChain() const noexcept { return chain; }
    const std::vector<int>& getPreview() const noexcept { return preview; }
    int getEntryCount() const noexcept { return (int) entries.size(); }

    // The rack's height at a width, with room for one more card while any effect is inactive.
    int getHeightForWidth (int width) const;
    Layout computeLayout (int width, const std::vector<int>& order) const;
    // `others` with `id` inserted where its card's centre comes nearest the point; the
    // earlier index on a tie.
    std::vector<int> computeDropOrder (int id, const std::vector<int>& others, juce::Point<float> point) const;

    int getTileWidth() const noexcept { return tileWidth; }
    juce::Rectangle<int> getTileBounds (int id) const; // empty for an unregistered id
    Tile* getTile (int id) const;
    RemoveButton* getRemoveButton (int id) const;

    int getDraggedCard() const noexcept { return draggedCard; }
    int getDraggedTile() const noexcept { return draggedTile; }
    int getHovered() const noexcept { return hovered; }
    bool isOverStrip() const noexcept { return overStrip; }
    bool isAnimating (int id) const;

    // Card drags, driven by the cards' order handles.
    void beginCardDrag (int id, const juce::MouseEvent& e);
    void dragCard (const juce::MouseEvent& e);
    void endCardDrag (const juce::MouseEvent& e);

    static void paintTile (juce::Graphics& g, juce::Rectangle<float> r, const Entry& entry, bool highlight);
    static void paintEffectIcon (juce::Graphics& g, int kind, juce::Rectangle<float> r, juce::Colour colour);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // A child of the rack that stands for one effect and lights up under the pointer.
    class EffectPart : public juce::Component
    {
    public:
        int getId() const noexcept { return id; }
        bool isHovered() const noexcept { return hover; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    protected:
        EffectPart (EffectRack& rack, int id, juce::MouseCursor::StandardCursorType cursor);

        EffectRack& rack;
        const int id;
        bool hover = false;
    };

    class Tile : public EffectPart
    {
    public:
        Tile (EffectRack& rack, int id);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        bool moved = false;
    };

    class RemoveButton : public EffectPart
    {
    public:
        RemoveButton (EffectRack& rack, int id);

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
    };

private:
    friend class Tile;
    friend class RemoveButton;

    const Entry* findEntry (int id) const;
    int indexOf (int id) const;
    std::vector<int> filtered (const std::vector<int>& ids) const;
    void animateToOrder (const std::vector<int>& order, bool animate);
    void updateRemoveButtons();
    static juce::Rectangle<int> removeButtonBounds (juce::Rectangle<int> card);

    void beginTileDrag (int id, const juce::MouseEvent& e);
    void dragTile (const juce::MouseEvent& e);
    void endTileDrag (const juce::MouseEvent& e, bool moved);

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Tile>> tiles;
    std::vector<std::unique_ptr<RemoveButton>> removeButtons;
    std::map<juce::Component*, juce::Rectangle<int>> lastBounds;
    std::vector<int> chain, preview;
    int draggedCard = -1;
    juce::Point<int> grabOffset;
    int draggedTile = -1;
    juce::Point<int> tileDragPos;
    bool overStrip = false;
    int hovered = -1;
    int margin = 0;
    int tileWidth = 172;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRack)
};

} // namespace qel::ui
