/*
 * Lets the user build a chain of effects: a strip of tiles on top, one per registered effect, and
 * below it the active cards in a grid of rows. The vectors entries, tiles and removeButtons run in
 * parallel, so one index serves all three. The member chain is the committed order, while preview
 * is the order now laid out, which during a drag may differ from it or hold a placeholder.
 * Dragging changes preview alone; a release commits through setActiveOrder, which tells the owner
 * if the chain changed. Calling setOrder directly applies an order without that notice.
 */
#include "ui/EffectRack.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace qel::ui
{

namespace
{
juce::Font titleFont()
{
    return getAppFont (15.0f).boldened();
}

bool holds (const std::vector<int>& ids, int id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

EffectRack::EffectRack()
{
    setOpaque (false);
    // Listening to nested children too keeps hover tracking alive while the pointer is over a card
    // or its controls. Events therefore arrive relative to other components, and the handlers
    // convert them to the rack's coordinates first.
    addMouseListener (this, true);
}

EffectRack::~EffectRack()
{
    removeMouseListener (this);
    // Passing false leaves the cards where they are instead of jumping them to their targets.
    animator.cancelAllAnimations (false);

    for (auto& entry : entries)
    {
        entry.card->removeComponentListener (this);

        // The handles outlive the rack when the owner keeps its cards: leave them no hook into it.
        if (entry.handle != nullptr)
        {
            entry.handle->onPress = nullptr;
            entry.handle->onDrag = nullptr;
            entry.handle->onRelease = nullptr;
        }
    }

    // Both kinds of child hold a reference to the rack, so they go while its members still exist.
    removeButtons.clear();
    tiles.clear();
}

//==============================================================================
const EffectRack::Entry* EffectRack::findEntry (int id) const
{
    const int i = indexOf (id);
    // Points into the vector, so adding or erasing an entry makes the result stale.
    return i < 0 ? nullptr : &entries[(size_t) i];
}

int EffectRack::indexOf (int id) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return (int) i;

    return -1;
}

// Keeps the first occurrence of each registered id and drops the placeholder, unknown ids and
// repeats. With 1, 2 and 3 registered, { 3, 9, 3, 1 } becomes { 3, 1 }.
std::vector<int> EffectRack::filtered (const std::vector<int>& ids) const
{
    std::vector<int> result;
    for (int id : ids)
        if (id != kPlaceholderId && indexOf (id) >= 0 && ! holds (result, id))
            result.push_back (id);
    return result;
}

bool EffectRack::isActive (int id) const
{
    return holds (chain, id);
}

bool EffectRack::isAnimating (int id) const
{
    const auto* entry = findEntry (id);
    return entry != nullptr && animator.isAnimating (entry->card);
}

EffectRack::Tile* EffectRack::getTile (int id) const
{
    const int i = indexOf (id);
    return i < 0 ? nullptr : tiles[(size_t) i].get();
}

EffectRack::RemoveButton* EffectRack::getRemoveButton (int id) const
{
    const int i = indexOf (id);
    return i < 0 ? nullptr : removeButtons[(size_t) i].get();
}

//==============================================================================
void EffectRack::addEffect (Entry entry)
{
    // A null card, the placeholder's id or an id already registered is ignored. Ids should be zero
    // or more, because -1 stands for none in hovered, draggedCard and draggedTile.
    if (entry.card == nullptr || entry.id == kPlaceholderId || indexOf (entry.id) >= 0)
        return;

    entry.span = juce::jlimit (1, 2, entry.span);
    const int id = entry.id;
    entries.push_back (entry);

    addChildComponent (entry.card, -1); // its visibility stays as the owner left it
    // Reports the card's movements, for repainting around it, and its deletion, for dropping its
    // entry.
    entry.card->addComponentListener (this);

    if (entry.handle != nullptr)
    {
        // The hook captures the id, not a pointer to the entry, since the vector may move its
        // elements when it grows.
        entry.handle->onPress = [this, id] (const juce::MouseEvent& e) { beginCardDrag (id, e); };
        entry.handle->onDrag = [this] (const juce::MouseEvent& e) { dragCard (e); };
        entry.handle->onRelease = [this] (const juce::MouseEvent& e) { endCardDrag (e); };
    }

    // Appended at the same position as the entry, which keeps the three vectors in step. The tile
    // shows at once; the remove button stays hidden until its card is hovered.
    tiles.push_back (std::make_unique<Tile> (*this, id));
    addAndMakeVisible (*tiles.back());
    removeButtons.push_back (std::make_unique<RemoveButton> (*this, id));
    addChildComponent (*removeButtons.back());

    // All tiles share the width of the longest title plus 74, and at least 172. The title starts
    // about 60 px into a tile (10 inset, 40 icon, 10 gap), which leaves some 14 px after it. A
    // title measuring 120.3 px gives 121 + 74 = 195.
    int widest = 172;
    for (const auto& e : entries)
        widest = juce::jmax (widest, (int) std::ceil (measureTextWidth (titleFont(), e.title)) + 74);
    tileWidth = widest;

    resized();
}

void EffectRack::setMargin (int newMargin)
{
    margin = juce::jmax (newMargin, 0);
    resized();
}

void EffectRack::setOrder (const std::vector<int>& ids, bool animate)
{
    // The filter returns a new vector, so ids may be chain itself, as it is when a card is
    // deleted.
    chain = filtered (ids);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Visibility has to be settled before animateToOrder, which glides visible cards and moves
        // hidden ones at once.
        entries[i].card->setVisible (isActive (entries[i].id));
        tiles[i]->repaint();
    }

    // Numbers start at 1. Effects outside the chain get no call here.
    for (size_t i = 0; i < chain.size(); ++i)
        if (const auto* entry = findEntry (chain[i]); entry != nullptr && entry->onOrderNumber)
            entry->onOrderNumber ((int) i + 1);

    animateToOrder (std::vector<int> (chain), animate);
}

void EffectRack::setActiveOrder (const std::vector<int>& ids)
{
    // Compared after filtering, so a request that differs only in unknown or repeated ids does not
    // count as a change. The owner is told last, when the cards already have their new order and
    // numbers.
    const auto before = chain;
    setOrder (ids, true);

    if (chain != before && onOrderChanged)
        onOrderChanged (chain);
}

void EffectRack::activateEffect (int id, int position)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr || isActive (id))
        return;

    auto order = chain;
    // A negative position, or one at or past the end, appends.
    if (position < 0 || position >= (int) order.size())
        order.push_back (id);
    else
        order.insert (order.begin() + position, id);

    if (getWidth() > 0)
    {
        // The card starts from its tile's place, so the move that setActiveOrder begins makes it
        // grow out of the strip. Its earlier animation is cancelled first, as it would overwrite
        // these bounds.
        animator.cancelAnimation (entry->card, false);
        entry->card->setBounds (getTileBounds (id));
    }

    setActiveOrder (order);
}

void EffectRack::removeEffect (int id)
{
    if (! isActive (id))
        return;

    // Works on a copy, since setActiveOrder compares the new order with the current chain.
    auto order = chain;
    order.erase (std::find (order.begin(), order.end(), id));
    setActiveOrder (order);

    // Otherwise the effect would still count as hovered if it were put back before the pointer
    // moved.
    if (hovered == id)
        hovered = -1;
    updateRemoveButtons();
}

//==============================================================================
EffectRack::Layout EffectRack::computeLayout (int width, const std::vector<int>& order) const
{
    // Works from its arguments, the margin and the entries and moves nothing, so it can also try
    // out orders that are never shown.
    Layout layout;
    const int W = juce::jmax (width - margin, 1);
    layout.strip = { 0, 0, W, stripHeight };

    // The unit columnWidth includes one gap, and adding a gap to W makes up for the one the last
    // column lacks. If gap were 20 and columnWidth 300, W = 900 would give c = 920 / 300 = 3 and a
    // pitch of 860 / 3 + 20 = 306.67.
    const int c = juce::jmax (1, (W + gap) / columnWidth);
    const double pitch = (double) (W - gap * c + gap) / c + gap;

    int f = 0, y = firstRowY, h = 0;
    for (int id : order)
    {
        // The placeholder has no entry, so it takes one column and the default height.
        const auto* entry = findEntry (id);
        // A card of span 2 shrinks to one column when the rack has no more, as it could not fit in
        // a row otherwise.
        const int s = juce::jmin (entry != nullptr ? entry->span : 1, c);
        const int height = entry != nullptr ? entry->height : defaultCardHeight;

        // A card that does not fit in the rest of the row starts the next one, below the tallest
        // card of the row just closed.
        if (f + s > c)
        {
            f = 0;
            y += h + gap;
            h = 0;
        }

        // Both edges come from rounded multiples of the pitch, so rounding errors do not add up
        // and neighbours stay exactly one gap apart. With a pitch of 306.67 and a gap of 20, three
        // cards span 0 to 287, 307 to 593 and 613 to 900. The last column ends at W itself.
        const int left = (int) std::round (f * pitch);
        f += s;
        const int right = f >= c ? W : (int) std::round (f * pitch) - gap;
        layout.cards[id] = { left, y, right - left, height };
        h = juce::jmax (h, height);
    }

    layout.height = (order.empty() ? stripHeight : y + h) + margin;
    return layout;
}

int EffectRack::getHeightForWidth (int width) const
{
    // While some effect is inactive, the height includes room for one more card, so that there is
    // a place to drop it.
    auto order = chain;
    if (chain.size() < entries.size())
        order.push_back (kPlaceholderId);
    return computeLayout (width, order).height;
}

std::vector<int> EffectRack::computeDropOrder (int id, const std::vector<int>& others, juce::Point<float> point) const
{
    // Tries each insertion point and keeps the order in which the card's own centre would land
    // nearest to the point. For id 3 and others { 1, 2 } it weighs { 3, 1, 2 }, { 1, 3, 2 } and {
    // 1, 2, 3 }. The list others must not contain id already, because the layout holds one
    // rectangle per id.
    std::vector<int> best;
    float bestDistance = std::numeric_limits<float>::max();

    for (size_t k = 0; k <= others.size(); ++k)
    {
        auto candidate = others;
        candidate.insert (candidate.begin() + (std::ptrdiff_t) k, id);
        const auto layout = computeLayout (getWidth(), candidate);
        const auto r = layout.cards.at (id).toFloat();
        const float distance = r.getCentre().getDistanceFrom (point);

        if (distance < bestDistance) // strictly nearer: the earlier index wins a tie
        {
            bestDistance = distance;
            best = std::move (candidate);
        }
    }

    return best;
}

juce::Rectangle<int> EffectRack::getTileBounds (int id) const
{
    const int i = indexOf (id);
    if (i < 0)
        return {};

    // Tiles keep their order of registration whatever the chain is. With a tile width of 172,
    // index 2 starts at 2 * 182 + 10 = 374.
    return { i * (tileWidth + 10) + 10, 10, tileWidth, 48 };
}

juce::Rectangle<int> EffectRack::removeButtonBounds (juce::Rectangle<int> card)
{
    // The button sits over the card's top right corner and sticks out 6 px above and to the right:
    // a card ending at x = 300 with its top at 100 has its button from 284 to 306 and from 94 to
    // 116.
    return { card.getRight() - 16, card.getY() - 6, 22, 22 };
}

//==============================================================================
void EffectRack::animateToOrder (const std::vector<int>& order, bool animate)
{
    // Stored even while the rack has no width, so that the next resized can lay it out.
    preview = order;

    if (getWidth() > 0)
    {
        const auto layout = computeLayout (getWidth(), preview);

        for (const auto& entry : entries)
        {
            // The dragged card follows the pointer; laying it out here would pull it away.
            if (entry.id == draggedCard)
                continue;

            const auto found = layout.cards.find (entry.id);
            if (found == layout.cards.end())
                continue;

            if (animate && entry.card->isVisible())
            {
                // The speeds 1 and 0 make the card start fast and slow down to a stop. It also
                // ends fully opaque.
                animator.animateComponent (entry.card, found->second, 1.0f, moveMilliseconds, false, 1.0, 0.0);
            }
            else
            {
                // A move still in progress would carry the card off its new bounds at the next
                // step.
                animator.cancelAnimation (entry.card, false);
                entry.card->setBounds (found->second);
            }
        }
    }

    updateRemoveButtons();
    repaint();
}

void EffectRack::updateRemoveButtons()
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto& button = *removeButtons[i];
        // No button shows during a drag of either kind, nor on a card outside the chain.
        const bool show = entry.id == hovered && draggedCard < 0 && draggedTile < 0 && isActive (entry.id);

        if (show)
        {
            // Follows the card's present bounds, which may still be changing;
            // componentMovedOrResized calls this again as the card moves.
            button.setBounds (removeButtonBounds (entry.card->getBounds()));
            button.toFront (false);
        }
        button.setVisible (show);
    }
}

//==============================================================================
void EffectRack::beginCardDrag (int id, const juce::MouseEvent& e)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr || ! isActive (id))
        return;

    draggedCard = id;
    // A running move would compete with the pointer for the card's position.
    animator.cancelAnimation (entry->card, false);
    // Where the card was gripped, so that it does not jump to put its corner under the pointer.
    grabOffset = e.getEventRelativeTo (entry->card).getPosition();
    entry->card->toFront (false);
    updateRemoveButtons();
    repaint();
}

void EffectRack::dragCard (const juce::MouseEvent& e)
{
    const auto* entry = findEntry (draggedCard);
    if (entry == nullptr)
        return;

    const auto pointer = e.getEventRelativeTo (this).getPosition();
    entry->card->setTopLeftPosition (pointer - grabOffset);

    const bool above = pointer.y < removeLineY;
    // Acts on the crossing alone, so the card's fading and the strip's highlight are not redone at
    // each mouse move.
    if (above != overStrip)
    {
        overStrip = above;
        entry->card->setAlpha (above ? 0.45f : 1.0f);
        repaint (0, 0, getWidth(), stripHeight);
    }

    // Over the strip the other cards keep the last previewed order, since a release here removes
    // the card.
    if (above)
        return;

    auto others = preview;
    others.erase (std::remove (others.begin(), others.end(), draggedCard), others.end());
    // Judged by the centre of the card, not the pointer, so the result does not depend on where
    // the card was gripped.
    const auto target = computeDropOrder (draggedCard, others, entry->card->getBounds().toFloat().getCentre());
    // Restarting the animations for an unchanged order at each mouse move would keep the cards
    // from settling.
    if (target != preview)
        animateToOrder (target, true);
}

void EffectRack::endCardDrag (const juce::MouseEvent& e)
{
    const auto* entry = findEntry (draggedCard);
    if (entry == nullptr)
        return;

    // The id is saved and the drag state cleared before anything is committed, because
    // animateToOrder skips draggedCard and updateRemoveButtons hides the buttons while it is set.
    const int id = draggedCard;
    draggedCard = -1;
    overStrip = false;
    // Restored before a possible removal too, or the card would come back faded later.
    entry->card->setAlpha (1.0f);

    if (e.getEventRelativeTo (this).getPosition().y < removeLineY)
    {
        removeEffect (id);
        return;
    }

    // If the order is the same as before, the owner hears nothing, but the card still glides back
    // into its slot.
    setActiveOrder (std::vector<int> (preview));

    if (getWidth() > 0)
    {
        const auto layout = computeLayout (getWidth(), chain);
        if (const auto found = layout.cards.find (id); found != layout.cards.end())
            animator.animateComponent (entry->card, found->second, 1.0f, moveMilliseconds, false, 1.0, 0.0);
    }
}

//==============================================================================
void EffectRack::beginTileDrag (int id, const juce::MouseEvent& e)
{
    const auto tile = getTileBounds (id);
    // From here paintOverChildren draws a copy of the tile at tileDragPos; the tile itself stays
    // in the strip.
    draggedTile = id;
    grabOffset = e.getEventRelativeTo (getTile (id)).getPosition();
    tileDragPos = tile.getPosition();
    updateRemoveButtons();
}

void EffectRack::dragTile (const juce::MouseEvent& e)
{
    const auto pointer = e.getEventRelativeTo (this).getPosition();
    const juce::Rectangle<int> before (tileDragPos.x, tileDragPos.y, tileWidth, 48);
    tileDragPos = pointer - grabOffset;
    const juce::Rectangle<int> after (tileDragPos.x, tileDragPos.y, tileWidth, 48);
    // The dragged copy is painted by the rack itself, so both its old and new places need
    // repainting.
    repaint (before.getUnion (after).expanded (4));

    if (pointer.y >= removeLineY)
    {
        // The placeholder goes into chain, not preview, which may already hold one from an earlier
        // mouse move.
        const auto target = computeDropOrder (kPlaceholderId, chain, pointer.toFloat());
        if (target != preview)
            animateToOrder (target, true);
    }
    else if (preview != chain)
    {
        // Back over the strip, the gap opened for the placeholder closes again.
        animateToOrder (std::vector<int> (chain), true);
    }
}

void EffectRack::endTileDrag (const juce::MouseEvent& e, bool moved)
{
    const int id = draggedTile;
    draggedTile = -1;
    repaint();

    if (! moved)
    {
        // A press without a real movement is a click and appends the effect to the chain.
        activateEffect (id, -1);
        return;
    }

    if (e.getEventRelativeTo (this).getPosition().y < removeLineY)
    {
        // A release over the strip cancels the drag; the chain itself was not touched.
        animateToOrder (std::vector<int> (chain), true);
        return;
    }

    auto order = chain;
    // The preview is the chain plus the placeholder, so the placeholder's index is also the
    // insertion index. Chain { 1, 2 } with the placeholder second in the preview and id 3 gives {
    // 1, 3, 2 }. The index is limited to the chain's size.
    const auto slot = std::find (preview.begin(), preview.end(), kPlaceholderId);
    if (slot == preview.end())
        order.push_back (id);
    else
        order.insert (order.begin() + juce::jmin ((std::ptrdiff_t) order.size(), slot - preview.begin()), id);

    if (const auto* entry = findEntry (id); entry != nullptr && getWidth() > 0)
    {
        animator.cancelAnimation (entry->card, false);
        // Read before setActiveOrder, which replaces the preview and with it the placeholder. The
        // card then appears in the outlined slot and grows from there if it is wider or higher.
        const auto layout = computeLayout (getWidth(), preview);
        if (const auto found = layout.cards.find (kPlaceholderId); found != layout.cards.end())
            entry->card->setBounds (found->second);
    }

    setActiveOrder (order);
}

//==============================================================================
void EffectRack::mouseMove (const juce::MouseEvent& e)
{
    const auto pointer = e.getEventRelativeTo (this).getPosition();
    int now = -1;

    for (const auto& entry : entries)
    {
        const auto bounds = entry.card->getBounds();
        // The remove button reaches beyond the card, so its area counts as the card's; otherwise
        // the button would vanish as the pointer moved onto its outer edge. Where cards overlap
        // during a move, the one registered first wins.
        if ((entry.card->isVisible() && bounds.contains (pointer))
            || (isActive (entry.id) && removeButtonBounds (bounds).contains (pointer)))
        {
            now = entry.id;
            break;
        }
    }

    if (now != hovered)
    {
        hovered = now;
        updateRemoveButtons();
    }
}

void EffectRack::mouseExit (const juce::MouseEvent& e)
{
    // Exits from children arrive here as well, for instance when the pointer goes from a card to a
    // gap, so the hover is dropped only if the pointer has left the rack.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()) && hovered != -1)
    {
        hovered = -1;
        updateRemoveButtons();
    }
}

void EffectRack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // A card seen for the first time gets an empty entry here, and then its new bounds alone are
    // repainted.
    auto& last = lastBounds[&component];
    const auto now = component.getBounds();
    // The shadow belongs to the rack's painting, not the card's, so the places the card left and
    // reached are both repainted, with a margin for what is drawn around it.
    const auto dirty = last.isEmpty() ? now : now.isEmpty() ? last
                                                            : last.getUnion (now);
    last = now;
    repaint (dirty.expanded (12));

    if (hovered >= 0)
        updateRemoveButtons();
}

void EffectRack::componentBeingDeleted (juce::Component& component)
{
    // The owner may delete a card before the rack: forget its entry, so nothing here touches
    // it again. Its handle is gone with it (or no longer ours to reach), so leave it alone.
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.card == &component; });
    if (found == entries.end())
        return;

    // Taken now, because erasing the entry makes found invalid.
    const int id = found->id;
    const auto index = found - entries.begin();
    animator.cancelAnimation (&component, false);
    lastBounds.erase (&component);
    // All three vectors lose the same index, and this comes before setOrder, whose filter drops
    // ids that are no longer registered.
    entries.erase (found);
    tiles.erase (tiles.begin() + index);
    removeButtons.erase (removeButtons.begin() + index);

    if (draggedCard == id)
    {
        draggedCard = -1;
        overStrip = false;
    }
    if (draggedTile == id)
        draggedTile = -1;
    if (hovered == id)
        hovered = -1;

    preview.erase (std::remove (preview.begin(), preview.end(), id), preview.end());
    if (isActive (id))
        setOrder (chain, false); // drops the unregistered id and renumbers the rest; fires nothing

    // The tiles after the erased one move up a slot, and tileWidth keeps its value.
    resized();
    repaint();
}

void EffectRack::resized()
{
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds (getTileBounds (entries[i].id));

    // Using the preview keeps the slot of a drag in progress open while the rack is resized. Cards
    // jump to their places without gliding, so they keep up with the window.
    animateToOrder (preview.empty() ? std::vector<int> (chain) : std::vector<int> (preview), false);
}

//==============================================================================
void EffectRack::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("EffectRack::paint");

    const auto& colours = published();
    const auto layout = computeLayout (getWidth(), preview);
    const auto strip = layout.strip;

    if (onPaintShadow)
        onPaintShadow (g, strip);

    g.setColour (colours.shellCard);
    g.fillRect (strip);
    g.setColour (overStrip ? colours.shellAccent : colours.shellBorder);
    g.drawRect (strip.toFloat(), 3.0f);

    if (draggedCard >= 0)
    {
        // The drop hint uses the strip to the right of the tiles and appears only if more than 80
        // px are free. Three tiles of 172 px put zoneLeft at 10 + 3 * 182 + 10 = 566; with the
        // strip ending at 900 the zone is 324 px wide, and a group of 92 px starts at 566 + 116 =
        // 682.
        const int zoneLeft = strip.getX() + 10 + (int) entries.size() * (tileWidth + 10) + 10;
        const int zoneRight = strip.getRight() - 10;

        if (zoneRight - zoneLeft > 80)
        {
            const auto font = titleFont();
            const juce::String text ("Remove");
            const float textWidth = measureTextWidth (font, text);
            const float group = 22.0f + 10.0f + textWidth;
            const float x = (float) zoneLeft + ((float) (zoneRight - zoneLeft) - group) / 2.0f;
            const float innerTop = (float) strip.getY() + 10.0f;
            const juce::Rectangle<float> box (x, innerTop + (48.0f - 22.0f) / 2.0f, 22.0f, 22.0f);

            g.setColour (overStrip ? colours.shellAccent : colours.shellTextDim);
            g.drawRect (box, 2.0f);
            // The cross runs from 30 to 70 percent of the 22 px box, that is from 6.6 to 15.4.
            g.drawLine (box.getX() + 6.6f, box.getY() + 6.6f, box.getX() + 15.4f, box.getY() + 15.4f, 2.0f);
            g.drawLine (box.getX() + 6.6f, box.getY() + 15.4f, box.getX() + 15.4f, box.getY() + 6.6f, 2.0f);
            g.setFont (font);
            g.drawText (text, juce::Rectangle<float> (box.getRight() + 10.0f, innerTop, textWidth + 2.0f, 48.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Drawn here, before the children are painted, so a card covers the part of any shadow that
    // falls beneath it.
    if (onPaintShadow)
        for (const auto& entry : entries)
            if (entry.card->isVisible())
                onPaintShadow (g, entry.card->getBounds());

    // The placeholder is in the preview only while a tile is dragged over the cards, so this
    // outline marks where it would land.
    if (const auto found = layout.cards.find (kPlaceholderId); found != layout.cards.end())
    {
        juce::Path outline;
        outline.addRectangle (found->second.reduced (2).toFloat());
        const float dashes[] = { 8.0f, 6.0f };
        juce::Path dashed;
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (colours.shellAccent);
        // Filled rather than stroked, because createDashedStroke has already turned the dashes
        // into closed shapes.
        g.fillPath (dashed);
    }
}

void EffectRack::paintOverChildren (juce::Graphics& g)
{
    // Without a tile drag the id is -1, which finds no entry. Painting here rather than in paint
    // puts the dragged copy above the cards.
    const auto* entry = findEntry (draggedTile);
    if (entry == nullptr)
        return;

    // The layer fades the tile as a whole, so its background does not show through its icon and
    // title.
    g.beginTransparencyLayer (0.9f);
    paintTile (g, juce::Rectangle<int> (tileDragPos.x, tileDragPos.y, tileWidth, 48).toFloat(), *entry, true);
    g.endTransparencyLayer();
}

void EffectRack::paintTile (juce::Graphics& g, juce::Rectangle<float> r, const Entry& entry, bool highlight)
{
    const auto& colours = published();
    g.setColour (colours.shellCard);
    g.fillRect (r);
    g.setColour (highlight ? colours.shellAccent : colours.shellBorder);
    g.drawRect (r, 2.0f);

    // The limits keep the icon's size from going negative in a very small tile.
    const juce::Rectangle<float> picture (r.getX() + 10.0f, r.getY() + 10.0f, juce::jmin (juce::jmax (r.getWidth() - 20.0f, 0.0f), 40.0f),
                                          juce::jmax (r.getHeight() - 20.0f, 0.0f));
    paintEffectIcon (g, entry.icon, picture, entry.tileColour ? entry.tileColour() : colours.shellAccent);

    const auto font = titleFont();
    const float remaining = r.getRight() - picture.getRight();
    g.setColour (colours.shellText);
    g.setFont (font);
    g.drawText (entry.title,
                juce::Rectangle<float> (picture.getRight() + juce::jmin (remaining, 10.0f), r.getY() + 8.0f,
                                        measureTextWidth (font, entry.title) + 2.0f, juce::jmax (r.getHeight() - 16.0f, 0.0f)),
                juce::Justification::centredLeft, false);
}

void EffectRack::paintEffectIcon (juce::Graphics& g, int kind, juce::Rectangle<float> r, juce::Colour colour)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight(), bottom = r.getBottom();

    // Kinds 0 to 3 each have a picture; for any other number nothing is drawn.
    if (kind == 0)
    {
        juce::Path shape;
        shape.startNewSubPath (x, bottom);
        for (int i = 0; i <= 40; ++i)
        {
            const float f = (float) i / 40.0f;
            // A quick rise times a slow decay: zero at f = 0, a peak of about 0.57 h near f =
            // 0.13, and about 0.07 h left at the right edge.
            shape.lineTo (x + f * w, bottom - (1.0f - std::exp (-14.0f * f)) * std::exp (-2.6f * f) * h * 0.95f);
        }
        shape.lineTo (x + w, bottom);
        shape.closeSubPath();
        g.setColour (colour.withAlpha (0.35f));
        g.fillPath (shape);
        g.setColour (colour);
        g.strokePath (shape, juce::PathStrokeType (2.0f));
    }
    else if (kind == 1)
    {
        for (int k = 0; k < 5; ++k)
        {
            // Five bars and four equal gaps make nine parts of the width. Each bar is 0.62 times
            // as high as the one before (1, 0.62, 0.38, 0.24, 0.15) and centred vertically.
            const float barHeight = std::pow (0.62f, (float) k) * h;
            g.setColour (k == 0 ? published().shellText : colour);
            g.fillRect (juce::Rectangle<float> (x + 2.0f * (float) k * w / 9.0f, y + (h - barHeight) / 2.0f, w / 9.0f, barHeight));
        }
    }
    else if (kind == 2)
    {
        for (int k = 0; k < 4; ++k)
        {
            juce::Path wave;
            for (int j = 0; j <= 32; ++j)
            {
                const float t = (float) j / 32.0f;
                // Each wave lies 0.18 h lower than the last, with 0.7 times its swing and 0.2 less
                // opacity. The fourth is centred at 0.84 h and swings 0.11 h, so it stays above
                // the bottom edge.
                const juce::Point<float> p (x + t * w, y + (0.3f + 0.18f * (float) k) * h
                                                           - std::pow (0.7f, (float) k) * 0.32f * h * std::sin (9.0f * t + 0.9f * (float) k));
                if (j == 0)
                    wave.startNewSubPath (p);
                else
                    wave.lineTo (p);
            }
            g.setColour (colour.withMultipliedAlpha (1.0f - 0.2f * (float) k));
            g.strokePath (wave, juce::PathStrokeType (2.0f));
        }
    }
    else if (kind == 3)
    {
        for (int k = 0; k < 3; ++k)
        {
            juce::Path wave;
            for (int j = 0; j <= 40; ++j)
            {
                const float t = (float) j / 40.0f;
                // Three sines of 1.2 cycles, each a third of a cycle apart and fainter by a
                // quarter.
                const juce::Point<float> p (x + t * w, y + h / 2.0f
                                                           + 0.38f * h * std::sin (juce::MathConstants<float>::twoPi * (1.2f * t + (float) k / 3.0f)));
                if (j == 0)
                    wave.startNewSubPath (p);
                else
                    wave.lineTo (p);
            }
            g.setColour (colour.withMultipliedAlpha (1.0f - 0.25f * (float) k));
            g.strokePath (wave, juce::PathStrokeType (2.5f));
        }
    }
}

//==============================================================================
EffectRack::EffectPart::EffectPart (EffectRack& r, int i, juce::MouseCursor::StandardCursorType cursor) : rack (r), id (i)
{
    setMouseCursor (cursor);
    // Pressing a tile or a remove button leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void EffectRack::EffectPart::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void EffectRack::EffectPart::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

//==============================================================================
EffectRack::Tile::Tile (EffectRack& r, int i) : EffectPart (r, i, juce::MouseCursor::DraggingHandCursor)
{
}

void EffectRack::Tile::mouseDown (const juce::MouseEvent& e)
{
    moved = false;
    // The effect is already in the chain, so no drag begins; draggedTile does not become this id,
    // and the drag and release handlers below do nothing.
    if (rack.isActive (id))
        return;

    rack.beginTileDrag (id, e);
}

void EffectRack::Tile::mouseDrag (const juce::MouseEvent& e)
{
    if (rack.draggedTile != id)
        return;

    // Up to 4 px still counts as a click, which allows for an unsteady hand. Once set, the flag
    // stays, so returning to the start does not turn a drag back into a click.
    if (! moved && e.getDistanceFromDragStart() > 4)
        moved = true;

    if (moved)
        rack.dragTile (e);
}

void EffectRack::Tile::mouseUp (const juce::MouseEvent& e)
{
    if (rack.draggedTile == id)
        rack.endTileDrag (e, moved);
}

void EffectRack::Tile::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("EffectRack::Tile::paint");

    const auto* entry = rack.findEntry (id);
    if (entry == nullptr)
        return;

    // A tile whose effect is in the chain is drawn at 35 percent and does not light up under the
    // pointer, as it cannot be dragged.
    const bool active = rack.isActive (id);
    if (active)
        g.beginTransparencyLayer (0.35f);

    EffectRack::paintTile (g, getLocalBounds().reduced (1).toFloat(), *entry, hover && ! active);

    if (active)
        g.endTransparencyLayer();
}

//==============================================================================
EffectRack::RemoveButton::RemoveButton (EffectRack& r, int i) : EffectPart (r, i, juce::MouseCursor::PointingHandCursor)
{
    // The button draws only a cross, so this gives assistive technology a name for it.
    setTitle ("Remove");
}

void EffectRack::RemoveButton::mouseUp (const juce::MouseEvent& e)
{
    // Moving off the button before letting go keeps the effect.
    if (getLocalBounds().contains (e.getPosition()))
        rack.removeEffect (id);
}

void EffectRack::RemoveButton::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("EffectRack::RemoveButton::paint");

    const auto& colours = published();
    const auto r = getLocalBounds().reduced (1).toFloat();
    const float w = r.getWidth(), h = r.getHeight();

    g.setColour (hover ? colours.shellAccent : colours.shellCard);
    g.fillRect (r);
    g.setColour (colours.shellBorder);
    g.drawRect (r, 2.0f);

    // At 22 px the inner square is 20 px wide, so the cross starts 6 px inside it and spans 8 px
    // each way.
    const float left = r.getX() + 0.3f * w, top = r.getY() + 0.3f * w;
    const float across = 0.4f * w, down = juce::jmax (h - 0.6f * w, 0.0f);
    g.setColour (hover ? ThemeTokens::getInstance().getColour ("text.onActive") : colours.shellText);
    g.drawLine (left, top, left + across, top + down, 2.0f);
    g.drawLine (left, top + down, left + across, top, 2.0f);
}

} // namespace qel::ui
