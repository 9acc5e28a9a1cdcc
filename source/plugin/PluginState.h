#pragma once

#include "stores/HostParameters.h"
#include "stores/SoundSettings.h"
#include "stores/SynthPreset.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qel::plugin
{
// Deeper element nesting counts as no state (the toolkit's XML reader recurses once per level).
inline constexpr int maxStateNesting = 64;

// The XML of a state in the toolkit's binary form ("VC2!", a 32-bit little-endian length, the
// text, a NUL), or null when the data is none or the toolkit's reader could not read it safely:
// the text (up to a NUL) lies within the data, is well-formed UTF-8 and nests elements at most
// maxStateNesting deep. The reader walks past the end of anything else.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// Writes one setting into a preset: the counterpart of settingValue (a switch is on from 0.5,
// an integer is rounded).
void setSettingValue (SynthPreset& preset, SettingRef ref, double value);

// The sound a saved state carries: the Sound page's, with the fields that the host changed
// through a parameter since the page last changed them. Without it a project reloads the
// page's older values over the host's (the loaded sound rewrites the sound parameters).
//
// The message thread looks at the page (merge), writes the sound out and then publishes it
// with publish(), under the lock that guards the published sound. Until then a save on
// another thread reads the sound published before and the host changes counted against it:
// what the look took from the host reaches such a save only with the sound that holds it.
class HostSoundEdits
{
public:
    static constexpr int parameterCount = hostParameterCount;
    // How many changes the host has made to each parameter.
    using Counts = std::array<std::uint32_t, parameterCount>;

    // Any thread; allocates nothing.
    void hostChanged (int index) noexcept;
    // Any thread: the host's changes so far. Read before reading the page's sound, so that a
    // change the host makes meanwhile is never taken for one the page has seen.
    Counts counts() const noexcept;
    // Whether the host changed a parameter that the published sound does not hold.
    bool any() const noexcept;
    // The page took the parameters' values (a loaded sound): nothing of the host's is newer.
    void forgetAll() noexcept;

    // Message thread: the page's sound as it is now, read after `seen`; the fields it changed
    // since the last look are newer than the host's changes counted in `seen`.
    void notePageSound (const SynthPreset& pageSound, const Counts& seen);
    // Message thread: the host's own values reached the page (through SynthCore's mirrors,
    // which it reads) between these two looks; the page changed nothing of its own there.
    void hostValuesReachedPage (const SynthPreset& before, const SynthPreset& after);
    // Message thread: the sound to publish. realValue gives a parameter's real value by layout
    // index.
    SynthPreset merge (const SynthPreset& pageSound, const Counts& seen, const std::function<float (int)>& realValue);
    // Message thread, with the sound of the last merge: it is the published one now.
    void publish() noexcept;
    // Any thread: the host's changes over the published sound; touches nothing else.
    void overlay (SynthPreset& sound, const std::function<float (int)>& realValue) const;

private:
    using Marks = std::array<std::atomic<std::uint32_t>, parameterCount>;
    void overlay (SynthPreset& sound, const Marks& against, const std::function<float (int)>& realValue) const;
    // The host's changes; of them those the page's sound has overridden or taken; and of
    // those the ones the published sound holds.
    Marks changes {}, taken {}, published {};
    std::optional<SynthPreset> lastPageSound;
};
} // namespace qel::plugin
