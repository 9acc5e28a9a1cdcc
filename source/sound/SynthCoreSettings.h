#pragma once

#include "sound/SynthCore.h"
#include "stores/SoundSettings.h"

#include <cstdint>
#include <type_traits>

// The sound settings that SynthCore carries: each with its setter, the mirror that reads it
// back and what the setter does with a value outside the setting's range. The sound push and
// the plug-in's host parameters go through this list rather than naming the setters again.
namespace qel_chords
{
enum class CoreClamp : uint8_t
{
    ToRange,      // into the setting's range
    ToLowerBound, // raised to the lower bound only (envelope times)
    None          // passed on: the stage limits it (filter, distortion, ids)
};

// Where the setting comes in the sound page's push of a whole sound.
enum class CorePush : uint8_t
{
    WithTheVoice, // before the insert order, in list order
    AfterTheRack, // after the effect rack, in list order
    Apart         // volume, glide switch and amplitude envelope follow rules of their own
};

// Values travel as double: a switch is 0 or 1, an id a whole number.
//
// `set` is the message thread's route (the setter: clamp, mirror, one command). The audio
// thread, which applies host changes at a block's start without the ring, takes `slot`: the
// generic command of the setting, which `set` posts too; or `now` where the setting changes
// more than the engine. A setting marked `atOnce` lives in atomics and is set from any thread.
struct CoreSetting
{
    qel::SettingRef setting;
    void (*set) (SynthCore&, double) noexcept;
    double (*get) (const SynthCore&) noexcept;
    CoreClamp clamp;
    CorePush push;
    SettingSlot slot {};
    void (*now) (SynthCore&, double) noexcept = nullptr;
    bool atOnce = false;

    constexpr CoreSetting travels (SettingSlot s) const
    {
        auto c = *this;
        c.slot = s;
        return c;
    }
    constexpr CoreSetting appliedBy (void (*f) (SynthCore&, double) noexcept) const
    {
        auto c = *this;
        c.now = f;
        return c;
    }
    constexpr CoreSetting setAtOnce() const
    {
        auto c = *this;
        c.atOnce = true;
        return c;
    }
};

// What SynthCore carries for a host parameter that no preset holds, by the parameter's id.
struct CoreControl
{
    const char* id;
    void (*set) (SynthCore&, double) noexcept;
    SettingSlot slot {};
    void (*now) (SynthCore&, double) noexcept = nullptr;
    bool atOnce = false;
};

namespace detail
{
// What a setter takes, so that each entry converts the value to it.
template <typename>
struct SetterValue;

template <typename V>
struct SetterValue<void (SynthCore::*) (V) noexcept>
{
    using type = V;
};

template <typename V>
struct SetterValue<void (SynthCore::*) (uint8_t, V) noexcept>
{
    using type = V;
};

template <typename V>
constexpr V fromDouble (double v) noexcept
{
    if constexpr (std::is_same_v<V, bool>)
        return v != 0.0;
    else if constexpr (std::is_floating_point_v<V>)
        return (V) v;
    else
        return (V) (int) v;
}

template <auto setter, auto getter>
constexpr CoreSetting value (qel::SettingRef setting, CoreClamp clamp, CorePush push = CorePush::WithTheVoice)
{
    using V = typename SetterValue<decltype (setter)>::type;
    return { setting, [] (SynthCore& c, double v) noexcept { (c.*setter) (fromDouble<V> (v)); },
             [] (const SynthCore& c) noexcept { return (double) (c.*getter)(); }, clamp, push };
}

template <auto setter, auto getter, uint8_t osc>
constexpr CoreSetting oscillator (qel::SettingRef setting, CoreClamp clamp)
{
    using V = typename SetterValue<decltype (setter)>::type;
    return { setting, [] (SynthCore& c, double v) noexcept { (c.*setter) (osc, fromDouble<V> (v)); },
             [] (const SynthCore& c) noexcept { return (double) (c.*getter) (osc); }, clamp, CorePush::WithTheVoice };
}

// The amplitude envelope is set whole: one part changes, the mirror gives the other three.
template <int part>
constexpr CoreSetting ampEnvelope (qel::SettingRef setting, CoreClamp clamp)
{
    return { setting,
             [] (SynthCore& c, double v) noexcept {
                 float e[4] = { c.getAmpAttack(), c.getAmpDecay(), c.getAmpSustain(), c.getAmpRelease() };
                 e[part] = (float) v;
                 c.setAmpEnvelope (e[0], e[1], e[2], e[3]);
             },
             [] (const SynthCore& c) noexcept {
                 const float e[4] = { c.getAmpAttack(), c.getAmpDecay(), c.getAmpSustain(), c.getAmpRelease() };
                 return (double) e[part];
             },
             clamp, CorePush::Apart };
}

using S = SynthCore;
using qel::envelopeSetting;
using qel::oscillatorSetting;
using qel::presetSetting;
inline constexpr auto none = CoreClamp::None;
inline constexpr auto range = CoreClamp::ToRange;
inline constexpr auto lower = CoreClamp::ToLowerBound;

namespace slots = setting_slots;

inline constexpr CoreSetting synthCoreSettings[] = {
    oscillator<&S::setOscWave, &S::getOscWave, 0> (oscillatorSetting (0, "wave"), none).travels (slots::oscWave (0)),
    oscillator<&S::setOscFoot, &S::getOscFoot, 0> (oscillatorSetting (0, "foot"), none).travels (slots::oscFoot (0)),
    oscillator<&S::setOscLevel, &S::getOscLevel, 0> (oscillatorSetting (0, "level"), range).travels (slots::oscLevel (0)),
    oscillator<&S::setOscShape, &S::getOscShape, 0> (oscillatorSetting (0, "shape"), range).travels (slots::oscShape (0)),
    oscillator<&S::setOscWave, &S::getOscWave, 1> (oscillatorSetting (1, "wave"), none).travels (slots::oscWave (1)),
    oscillator<&S::setOscFoot, &S::getOscFoot, 1> (oscillatorSetting (1, "foot"), none).travels (slots::oscFoot (1)),
    oscillator<&S::setOscLevel, &S::getOscLevel, 1> (oscillatorSetting (1, "level"), range).travels (slots::oscLevel (1)),
    oscillator<&S::setOscShape, &S::getOscShape, 1> (oscillatorSetting (1, "shape"), range).travels (slots::oscShape (1)),
    value<&S::setOsc2Detune, &S::getOsc2Detune> (presetSetting ("osc2_detune"), range).travels (slots::osc2Detune),
    value<&S::setSlop, &S::getSlop> (presetSetting ("slop"), range).travels (slots::slop),
    value<&S::setGlideTime, &S::getGlideTime> (presetSetting ("glide_time"), range).travels (slots::glideTime),
    value<&S::setGlideProportional, &S::isGlideProportional> (presetSetting ("glide_proportional"), none).travels (slots::glideProportional),
    value<&S::setFilterType, &S::getFilterType> (presetSetting ("filter_type"), none).travels (slots::filterType),
    value<&S::setFilterStyle, &S::getFilterStyle> (presetSetting ("filter_style"), none).travels (slots::filterStyle),
    value<&S::setFilterCutoff, &S::getFilterCutoff> (presetSetting ("filter_cutoff"), none).travels (slots::filterCutoff),
    value<&S::setFilterResonance, &S::getFilterResonance> (presetSetting ("filter_resonance"), none).travels (slots::filterResonance),
    value<&S::setFilterMix, &S::getFilterMix> (presetSetting ("filter_mix"), none).travels (slots::filterMix),
    value<&S::setFilterEnabled, &S::isFilterEnabled> (presetSetting ("filter_enabled"), none).travels (slots::filterEnabled),
    value<&S::setKeyTrack, &S::isKeyTrack> (presetSetting ("key_track"), none).travels (slots::keyTrack),
    value<&S::setDistortionStyle, &S::getDistortionStyle> (presetSetting ("dist_style"), none).travels (slots::distortionStyle),
    value<&S::setDistortionDrive, &S::getDistortionDrive> (presetSetting ("dist_drive"), none).travels (slots::distortionDrive),
    value<&S::setDistortionMix, &S::getDistortionMix> (presetSetting ("dist_mix"), none).travels (slots::distortionMix),
    value<&S::setDistortionLevel, &S::getDistortionLevel> (presetSetting ("dist_level"), none).travels (slots::distortionLevel),
    value<&S::setDistortionEnabled, &S::isDistortionEnabled> (presetSetting ("dist_enabled"), none).travels (slots::distortionEnabled),

    value<&S::setSubOscillator, &S::isSubOscillator> (presetSetting ("sub_osc"), none, CorePush::AfterTheRack)
        .appliedBy ([] (SynthCore& c, double v) noexcept { c.setSubOscillatorNow (v != 0.0); }),
    value<&S::setLimitPolyphony, &S::isLimitPolyphony> (presetSetting ("limit_polyphony"), none, CorePush::AfterTheRack).setAtOnce(),

    value<&S::setVolume, &S::getVolume> (presetSetting ("volume"), range, CorePush::Apart).setAtOnce(),
    value<&S::setPortamento, &S::isPortamento> (presetSetting ("glide_enabled"), none, CorePush::Apart).travels (slots::portamento),
    ampEnvelope<0> (envelopeSetting (0, "attack"), lower),
    ampEnvelope<1> (envelopeSetting (0, "decay"), lower),
    ampEnvelope<2> (envelopeSetting (0, "sustain"), range),
    ampEnvelope<3> (envelopeSetting (0, "release"), lower),
};

// The plug-in's parameters that are SynthCore's own rather than a preset's.
inline constexpr CoreControl synthCoreControls[] = {
    { "quality", [] (SynthCore& c, double v) noexcept { c.setQuality ((int) v); }, {}, [] (SynthCore& c, double v) noexcept {
          if (c.engine.quality != (uint8_t) (int) v)
              c.engine.processCommand (settingCommand (slots::quality, (float) v)); } },
    { "mute", [] (SynthCore& c, double v) noexcept { c.setMuted (v != 0.0); }, {}, nullptr, true },
    { "legato", [] (SynthCore& c, double v) noexcept { c.setLegato (v != 0.0); } }, // the mirror only
    { "playback_mode", [] (SynthCore& c, double v) noexcept { c.setPlaybackMode ((uint8_t) (int) v); }, {}, [] (SynthCore& c, double v) noexcept { c.setPlaybackModeNow ((uint8_t) (int) v); } },
    { "bass", [] (SynthCore& c, double v) noexcept { c.setRootBass (v != 0.0); }, {}, nullptr, true },
    { "chain_filter_first", [] (SynthCore& c, double v) noexcept { c.setFilterFirst (v != 0.0); }, slots::filterFirst },
};
} // namespace detail

using detail::synthCoreControls;
using detail::synthCoreSettings;
} // namespace qel_chords
