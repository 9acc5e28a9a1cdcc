/*
 * Packs a lane chord into a dynamic object for dragging; index, token and flag are left out.
 */
#include "ui/LaneChord.h"

namespace qel::ui
{

juce::var laneChordToJson (const LaneChord& chord)
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("qelLaneChord", true);
    object->setProperty ("symbol", chord.symbol);
    object->setProperty ("roman", chord.roman);
    object->setProperty ("function", chord.function);
    object->setProperty ("tension", (double) chord.tension);
    object->setProperty ("length", chord.length);
    // The var takes its own reference, keeping the object alive after the local pointer goes.
    return juce::var (object.get());
}

} // namespace qel::ui
