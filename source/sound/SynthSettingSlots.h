#pragma once

#include "SynthCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel_chords
{
// Where one single-valued sound setting travels in a command: the opcode, the payload field
// that carries the value, the mask bits that say the field is set and, for the oscillator
// commands, which oscillator. One generic command (slot, value) is built from it, so a new
// setting that rides an existing opcode needs a slot here and nothing in the posting code.
struct SettingSlot
{
    enum class Type : uint8_t
    {
        Real,   // float
        Byte,   // uint8_t, the value truncated toward zero
        Flag,   // bool, on when the value is not 0
        MaskBit // a switch carried as the bit `valueBit` of the mask itself
    };

    uint8_t opcode = opcodeCount;
    Type type = Type::Real;
    uint8_t offset = 0;     // of the value inside the payload
    uint8_t maskOffset = 0; // of the mask inside the payload
    uint8_t maskBits = 0;   // set with the value; 0 when the command has no mask
    uint8_t valueBit = 0;
    int8_t indexOffset = -1; // of the oscillator index inside the payload, -1 for none
    uint8_t index = 0;

    constexpr bool isValid() const noexcept { return opcode < opcodeCount; }
    // Two slots whose values can share one command (the masked commands).
    constexpr bool sharesCommandWith (const SettingSlot& other) const noexcept
    {
        return maskBits != 0 && opcode == other.opcode && indexOffset == other.indexOffset && index == other.index;
    }
};

// Writes the slot's value (and mask bits) into a command of the slot's opcode, keeping what
// the command already carries for other fields.
inline void addSetting (SynthCommand& c, const SettingSlot& slot, float value) noexcept
{
    auto* bytes = reinterpret_cast<unsigned char*> (&c.payload);
    if (slot.indexOffset >= 0)
        bytes[slot.indexOffset] = slot.index;
    uint8_t mask = slot.maskBits != 0 ? bytes[slot.maskOffset] : 0;
    switch (slot.type)
    {
        case SettingSlot::Type::Real: std::memcpy (bytes + slot.offset, &value, sizeof value); break;
        case SettingSlot::Type::Byte: bytes[slot.offset] = (uint8_t) (int) value; break;
        case SettingSlot::Type::Flag:
        {
            const bool on = value != 0.0f;
            std::memcpy (bytes + slot.offset, &on, sizeof on);
            break;
        }
        case SettingSlot::Type::MaskBit: mask = (uint8_t) ((mask & ~slot.valueBit) | (value != 0.0f ? slot.valueBit : 0)); break;
    }
    if (slot.maskBits != 0)
        bytes[slot.maskOffset] = (uint8_t) (mask | slot.maskBits);
}

// The one command that changes this setting alone.
inline SynthCommand settingCommand (const SettingSlot& slot, float value) noexcept
{
    SynthCommand c ((SynthOpcode) slot.opcode);
    addSetting (c, slot, value);
    return c;
}

namespace setting_slots
{
namespace detail
{
#define QEL_PAYLOAD_OFFSET(member, field) \
    (uint8_t) (offsetof (SynthCommand::Payload, member) + offsetof (decltype (SynthCommand::Payload::member), field))

constexpr SettingSlot plain (SynthOpcode op, SettingSlot::Type type, uint8_t offset) noexcept
{
    SettingSlot s;
    s.opcode = op;
    s.type = type;
    s.offset = offset;
    return s;
}

constexpr SettingSlot masked (SynthOpcode op, SettingSlot::Type type, uint8_t offset, uint8_t maskOffset, uint8_t bits,
                              uint8_t valueBit = 0) noexcept
{
    SettingSlot s = plain (op, type, offset);
    s.maskOffset = maskOffset;
    s.maskBits = bits;
    s.valueBit = valueBit;
    return s;
}

constexpr SettingSlot real (SynthOpcode op) noexcept { return plain (op, SettingSlot::Type::Real, QEL_PAYLOAD_OFFSET (real, value)); }
constexpr SettingSlot flag (SynthOpcode op) noexcept { return plain (op, SettingSlot::Type::Flag, QEL_PAYLOAD_OFFSET (flag, value)); }
constexpr SettingSlot byte (SynthOpcode op) noexcept { return plain (op, SettingSlot::Type::Byte, QEL_PAYLOAD_OFFSET (byte, value)); }

constexpr SettingSlot oscillator (SettingSlot::Type type, uint8_t offset, uint8_t bit, uint8_t index) noexcept
{
    SettingSlot s = masked (opOscillator, type, offset, QEL_PAYLOAD_OFFSET (oscillator, mask), bit);
    s.indexOffset = (int8_t) QEL_PAYLOAD_OFFSET (oscillator, index);
    s.index = index;
    return s;
}
} // namespace detail

using Type = SettingSlot::Type;

inline constexpr SettingSlot portamento = detail::flag (opPortamento);
inline constexpr SettingSlot glideTime = detail::real (opGlideTime);
inline constexpr SettingSlot glideProportional = detail::flag (opGlideProportional);
inline constexpr SettingSlot slop = detail::real (opSlop);
inline constexpr SettingSlot osc2Detune = detail::real (opOsc2Detune);
inline constexpr SettingSlot filterEnabled = detail::flag (opFilterEnabled);
inline constexpr SettingSlot keyTrack = detail::flag (opKeyTrack);
inline constexpr SettingSlot filterFirst = detail::flag (opFilterFirst);
inline constexpr SettingSlot quality = detail::byte (opQuality);

// The filter command: mask 1 type, 2 style, 4 cutoff, 8 resonance, 16 mix.
inline constexpr uint8_t filterMask = QEL_PAYLOAD_OFFSET (filter, mask);
inline constexpr SettingSlot filterType = detail::masked (opFilter, Type::Byte, QEL_PAYLOAD_OFFSET (filter, type), filterMask, 1);
inline constexpr SettingSlot filterStyle = detail::masked (opFilter, Type::Byte, QEL_PAYLOAD_OFFSET (filter, style), filterMask, 2);
inline constexpr SettingSlot filterCutoff = detail::masked (opFilter, Type::Real, QEL_PAYLOAD_OFFSET (filter, cutoff), filterMask, 4);
inline constexpr SettingSlot filterResonance = detail::masked (opFilter, Type::Real, QEL_PAYLOAD_OFFSET (filter, resonance), filterMask, 8);
inline constexpr SettingSlot filterMix = detail::masked (opFilter, Type::Real, QEL_PAYLOAD_OFFSET (filter, mix), filterMask, 16);

// The distortion command: flags 1 style, 2 drive, 4 mix, 8 level, 16 enabled (its value in 32).
inline constexpr uint8_t distortionFlags = QEL_PAYLOAD_OFFSET (distortion, flags);
inline constexpr SettingSlot distortionStyle = detail::masked (opDistortion, Type::Byte, QEL_PAYLOAD_OFFSET (distortion, style), distortionFlags, 1);
inline constexpr SettingSlot distortionDrive = detail::masked (opDistortion, Type::Real, QEL_PAYLOAD_OFFSET (distortion, drive), distortionFlags, 2);
inline constexpr SettingSlot distortionMix = detail::masked (opDistortion, Type::Real, QEL_PAYLOAD_OFFSET (distortion, mix), distortionFlags, 4);
inline constexpr SettingSlot distortionLevel = detail::masked (opDistortion, Type::Real, QEL_PAYLOAD_OFFSET (distortion, level), distortionFlags, 8);
inline constexpr SettingSlot distortionEnabled = detail::masked (opDistortion, Type::MaskBit, 0, distortionFlags, 16, 32);

// The oscillator command of oscillator 0 or 1: mask 1 wave, 2 foot, 4 level, 8 shape.
constexpr SettingSlot oscWave (uint8_t osc) noexcept { return detail::oscillator (Type::Byte, QEL_PAYLOAD_OFFSET (oscillator, wave), 1, osc); }
constexpr SettingSlot oscFoot (uint8_t osc) noexcept { return detail::oscillator (Type::Byte, QEL_PAYLOAD_OFFSET (oscillator, foot), 2, osc); }
constexpr SettingSlot oscLevel (uint8_t osc) noexcept { return detail::oscillator (Type::Real, QEL_PAYLOAD_OFFSET (oscillator, level), 4, osc); }
constexpr SettingSlot oscShape (uint8_t osc) noexcept { return detail::oscillator (Type::Real, QEL_PAYLOAD_OFFSET (oscillator, shape), 8, osc); }

#undef QEL_PAYLOAD_OFFSET
} // namespace setting_slots
} // namespace qel_chords
