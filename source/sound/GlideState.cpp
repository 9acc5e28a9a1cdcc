/*
 * Moves a pitch in a straight line between two frequencies over a counted number of samples.
 * start() fixes the end points and the length, then next() gives one value per sample until it
 * lands on the target, which it keeps returning from then on.
 */
#include "GlideState.h"

#include "EngineMath.h"

namespace qel_chords
{
void GlideState::prepare (float rate) noexcept { sampleRate = (std::isfinite (rate) && rate > 0.0f) ? rate : 48000.0f; }

void GlideState::setEnabled (bool on) noexcept
{
    enabled = on ? 1 : 0;
    if (! on && gliding)
        stop();
}

void GlideState::setTime (float ms) noexcept { timeMs = clampf (finiteOr (ms, 0.0f), 0.0f, 10000.0f); }

int32_t GlideState::lengthFor (float fromHz, float toHz) const noexcept
{
    double samples = (double) timeMs / 1000.0 * (double) sampleRate;
    if (proportional && fromHz > 0.0f && toHz > 0.0f)
        samples *= std::fabs (std::log2 ((double) toHz / (double) fromHz));
    return (int32_t) samples;
}

float GlideState::start (float fromHz, float toHz) noexcept
{
    target = toHz;
    current = fromHz;
    if (enabled && timeMs > 0.0f && std::fabs (toHz - fromHz) > 0.01f)
    {
        from = fromHz;
        counter = 0;
        length = lengthFor (fromHz, toHz);
        gliding = length > 0 ? 1 : 0;
        if (length <= 0)
            current = toHz;
    }
    else
    {
        current = toHz;
        gliding = 0;
    }
    return current;
}

float GlideState::next() noexcept
{
    if (! gliding)
        return target;
    ++counter;
    // The counter moves first, so the first call is already one step along: 100 to 200 Hz over 4
    // samples gives 125, 150, 175, then exactly 200 from the other branch.
    if (counter < length)
        current = from + (target - from) * ((float) counter / (float) length);
    else
    {
        current = target;
        gliding = 0;
    }
    return current;
}

void GlideState::stop() noexcept
{
    current = target;
    gliding = 0;
    counter = 0;
}
} // namespace qel_chords
