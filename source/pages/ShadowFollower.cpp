/*
 * Listens to each added card and remembers the bounds it last had, since a move callback arrives
 * after the card has already moved. Each callback repaints the old and new areas, then stores the
 * new bounds for the next one.
 */
#include "pages/ShadowFollower.h"

#include "ui/CardDrawing.h"

namespace qel::chords::cards
{
namespace
{
juce::Rectangle<int> withShadow (juce::Rectangle<int> r)
{
    return r.withSize (r.getWidth() + ui::cardShadowOffset, r.getHeight() + ui::cardShadowOffset);
}
} // namespace

ShadowFollower::~ShadowFollower()
{
    for (auto& target : targets)
        if (auto* c = target.component.getComponent())
            c->removeComponentListener (this);
}

void ShadowFollower::addTarget (juce::Component* component)
{
    if (component == nullptr)
        return;

    component->addComponentListener (this);
    targets.push_back ({ component, component->getBounds() });
}

void ShadowFollower::componentMovedOrResized (juce::Component& component, bool, bool)
{
    for (auto& target : targets)
    {
        if (target.component.getComponent() != &component)
            continue;

        if (auto* parent = component.getParentComponent())
        {
            parent->repaint (withShadow (target.bounds));
            parent->repaint (withShadow (component.getBounds()));
        }
        target.bounds = component.getBounds();
        return;
    }
}
} // namespace qel::chords::cards
