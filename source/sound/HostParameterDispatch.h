#pragma once

#include "sound/SynthCore.h"
#include "sound/SynthCoreSettings.h"
#include "stores/HostParameters.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel_chords
{
// The plug-in's host parameters into SynthCore, each routed by the setting lists.
//
// A host may change parameters on any thread, but SynthCore's setters post into a command
// ring whose one producer is the message thread. So a change on the message thread calls the
// setters at once; a change elsewhere stores the value in the parameter's slot and marks it.
// At the start of the next block (after the ring is drained) the audio thread applies the
// marked slots as commands through SynthEngine::processCommand, and syncMirrors, on the
// message thread, writes them into SynthCore's mirrors without posting them again. Volume,
// mute, the polyphony limit and the root bass are atomics in SynthCore and are set at once
// from any thread.
class HostParameterDispatch final : public SynthBlockStart
{
public:
    static constexpr int parameterCount = qel::hostParameterCount;

    // Installs itself as the core's block start until destroyed. The message thread is JUCE's
    // (in a plug-in on Linux that is the plug-in's own message thread, not the host's thread
    // that constructs the processor).
    explicit HostParameterDispatch (SynthCore& core);
    ~HostParameterDispatch() override;
    HostParameterDispatch (const HostParameterDispatch&) = delete;
    HostParameterDispatch& operator= (const HostParameterDispatch&) = delete;

    // The id's place in the layout, -1 for an unknown id. Any thread, allocates nothing.
    int indexOf (std::string_view id) const noexcept;
    const std::string& idAt (int index) const { return layout[(size_t) index].id; }

    // Any thread. `value` is the parameter's real value (not normalised): a switch is on from
    // 0.5, a choice is the value truncated toward zero. An unknown index or id does nothing.
    void parameterChanged (int index, float value) noexcept;
    void parameterChanged (std::string_view id, float value) noexcept { parameterChanged (indexOf (id), value); }

    // The last value the host gave (the layout's default before any).
    float getValue (int index) const noexcept;

    // Message thread (the processor's timer): SynthCore's mirrors take the values that were
    // applied on the audio thread since the last call. Posts nothing.
    void syncMirrors() noexcept;

    // Audio thread, from SynthCore::render.
    void startBlock() noexcept override;

    static bool isMessageThread() noexcept { return juce::MessageManager::existsAndIsCurrentThread(); }

    // The values a preset gives the parameters it holds (the 51 with a setting), as (layout index, real
    // value), in layout order: a switch as 0 or 1, a choice as its index.
    static std::vector<std::pair<int, float>> presetValues (const qel::SynthPreset& preset);

private:
    // What a parameter drives, from SynthCore's setting lists: a setting of its own, a part of
    // the amplitude envelope (set whole from the four parameters), a field of an LFO (set
    // whole from the core's record), or nothing.
    enum class Group : uint8_t
    {
        None,
        Setting,
        AmpEnvelope,
        Lfo
    };

    struct Route
    {
        Group group = Group::None;
        uint8_t index = 0; // LFO, or the envelope's part (0 attack .. 3 release)
        uint8_t field = 0; // LFO field, in the order of the LFO's parameters
        qel::HostParameterKind kind = qel::HostParameterKind::Float;
        void (*set) (SynthCore&, double) noexcept = nullptr; // message thread
        SettingSlot slot {};                                 // audio thread: the setting's command
        void (*now) (SynthCore&, double) noexcept = nullptr; // audio thread, where no command does it
        bool atOnce = false;                                 // atomics: set at once from any thread
        CoreClamp clamp = CoreClamp::None;
        float low = 0.0f, high = 0.0f; // the setter's range
    };

    struct Slot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };   // waits for the audio thread
        std::atomic<uint32_t> elsewhere { 0 }; // changes made off the message thread
    };

    SynthCore& core;
    std::vector<qel::HostParameterDefinition> layout;
    std::array<Route, parameterCount> routes {};
    std::array<Slot, parameterCount> slots;
    std::array<uint32_t, parameterCount> mirrored {}; // message thread: `elsewhere` as last synced
    int envelopeAt[4] { -1, -1, -1, -1 };
    int lfoAt[2][std::size (qel::hostLfoParameters)] {};

    static Route resolve (const qel::HostParameterDefinition& definition);
    float converted (int index, float value) const noexcept;
    float limited (const Route& r, float value) const noexcept;
    void applyHere (int index, float value) noexcept;
    void applyEnvelopeNow() noexcept;
    // The commands of one block start: fields that share a command (the filter, the
    // distortion, each oscillator) are gathered into one, as every command visits all voices.
    struct Batch
    {
        static constexpr int capacity = 8;
        SynthCommand commands[capacity];
        SettingSlot slots[capacity];
        int count = 0;
    };
    void applyNow (const Route& r, float value, Batch& batch) noexcept;
};
} // namespace qel_chords
