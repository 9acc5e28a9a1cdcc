#pragma once

// The toolbar, the play card and the settings undo speak of the trigger mode (1 Toggle,
// 2 Hold); the sound engine keeps a playback mode (0 Toggle, 1 One Shot, 2 Hold). These two
// are the only conversions between them, so that every page maps One Shot the same way.
namespace qel
{
enum TriggerMode : int
{
    triggerToggle = 1,
    triggerHold = 2
};

enum PlaybackMode : int
{
    playbackToggle = 0,
    playbackOneShot = 1,
    playbackHold = 2
};

// 1 gives Toggle (0); anything else Hold (2).
constexpr int playbackModeForTriggerMode (int triggerMode) noexcept
{
    return triggerMode == triggerToggle ? playbackToggle : playbackHold;
}

// Toggle (0) gives 1; One Shot, Hold and anything else 2, as the two-way control shows them.
constexpr int triggerModeForPlaybackMode (int playbackMode) noexcept
{
    return playbackMode == playbackToggle ? triggerToggle : triggerHold;
}
} // namespace qel
