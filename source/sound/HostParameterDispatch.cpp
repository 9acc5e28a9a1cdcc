/*
 * Carries host parameter values into the synth core from whichever thread reports them. The
 * constructor works out one route per parameter, and each value lives in an atomic slot. On the
 * message thread parameterChanged() calls the core's setters directly; on another thread it flags
 * the slot, unless the route applies at once, and startBlock() turns flagged slots into engine
 * commands. syncMirrors() later replays those changes on the message thread. The object hooks
 * itself into the core for its lifetime, so the core has to outlive it.
 */
#include "sound/HostParameterDispatch.h"

#include <cmath>

namespace qel_chords
{
namespace
{
using qel::HostParameterKind;

// One field of an LFO's record from a parameter's value; any other field leaves it as it is.
void setLfoField (LfoSettings& s, int field, float v) noexcept
{
    const bool on = v != 0.0f;
    switch (field)
    {
        case 0: s.enabled = on; break;
        // Going through int keeps the conversion defined for negative values, which a direct cast
        // from float to an unsigned type would not.
        case 1: s.wave = (uint8_t) (int) v; break;
        case 2: s.rate = v; break;
        case 3: s.sync = on; break;
        case 4: s.division = (uint8_t) (int) v; break;
        case 5: s.depth = v; break;
        case 6: s.phase = v; break;
        case 7: s.retrigger = on; break;
        case 8: s.fade = v; break;
        default: break;
    }
}
} // namespace

// A definition with a setting is matched by that setting, and LFO and envelope fields return early
// because they travel as whole records. Anything still unmatched is looked up by id among the
// controls.
HostParameterDispatch::Route HostParameterDispatch::resolve (const qel::HostParameterDefinition& definition)
{
    Route r;
    r.kind = definition.kind;
    const auto takeSetting = [&r] (const auto& c) {
        r.group = Group::Setting;
        r.set = c.set;
        r.slot = c.slot;
        r.now = c.now;
        r.atOnce = c.atOnce;
    };
    if (definition.setting.has_value())
    {
        const auto ref = *definition.setting;
        const auto info = qel::settingInfo (ref);
        r.low = info.low;
        r.high = info.high;
        r.index = ref.index;
        if (ref.record == qel::SettingRecord::Lfo)
        {
            r.group = Group::Lfo;
            r.field = ref.row; // the LFO table's rows are LfoSettings' fields in order
            return r;
        }
        for (const auto& c : synthCoreSettings)
            if (c.setting == ref)
            {
                r.clamp = c.clamp;
                if (ref.record == qel::SettingRecord::Envelope)
                {
                    static constexpr std::string_view parts[] = { "attack", "decay", "sustain", "release" };
                    for (uint8_t k = 0; k < 4; ++k)
                        if (parts[k] == info.key)
                        {
                            r.group = Group::AmpEnvelope;
                            // Replaces the setting's own index with the position in the envelope,
                            // so "release" gets 3. envelopeAt and the four-value envelope calls
                            // rely on this order.
                            r.index = k;
                        }
                    return r;
                }
                takeSetting (c);
                return r;
            }
    }
    for (const auto& c : synthCoreControls)
        if (definition.id == c.id)
            takeSetting (c);
    return r;
}

HostParameterDispatch::HostParameterDispatch (SynthCore& c)
    : core (c), layout (qel::hostParameterLayout())
{
    jassert (layout.size() == (size_t) parameterCount);
    for (int i = 0; i < parameterCount && i < (int) layout.size(); ++i)
    {
        routes[(size_t) i] = resolve (layout[(size_t) i]);
        const Route& r = routes[(size_t) i];
        // Only the slot gets the default here; nothing is sent to the core.
        slots[(size_t) i].value.store (converted (i, layout[(size_t) i].defaultValue), std::memory_order_relaxed);
        if (r.group == Group::AmpEnvelope && r.index < 4)
            envelopeAt[r.index] = i;
        else if (r.group == Group::Lfo && r.index < 2 && r.field < std::size (lfoAt[0]))
            lfoAt[r.index][r.field] = i;
    }
    // Comes last, so routes, slots and the reverse index tables are filled before the core can
    // call back.
    core.blockStart = this;
}

HostParameterDispatch::~HostParameterDispatch()
{
    // Another dispatcher may have taken the hook since, and its registration must survive this
    // one.
    if (core.blockStart == this)
        core.blockStart = nullptr;
}

int HostParameterDispatch::indexOf (std::string_view id) const noexcept
{
    for (size_t i = 0; i < layout.size(); ++i)
        if (layout[i].id == id)
            return (int) i;
    return -1;
}

float HostParameterDispatch::getValue (int index) const noexcept
{
    return index >= 0 && index < parameterCount ? slots[(size_t) index].value.load (std::memory_order_relaxed) : 0.0f;
}

// Brings a host value to the form stored in the slot: a switch turns on from 0.5, and a choice
// drops its fraction, so 2.9 becomes 2. The index is not checked here, so callers must pass a
// valid one.
float HostParameterDispatch::converted (int index, float value) const noexcept
{
    switch (routes[(size_t) index].kind)
    {
        case HostParameterKind::Switch: return value >= 0.5f ? 1.0f : 0.0f;
        case HostParameterKind::Choice: return std::trunc (value);
        case HostParameterKind::Float: break;
    }
    return value;
}

float HostParameterDispatch::limited (const Route& r, float value) const noexcept
{
    switch (r.clamp)
    {
        // The negated comparison also sends NaN to the low bound. The next case does the same,
        // since NaN is not greater than anything.
        case CoreClamp::ToRange: return ! (value >= r.low) ? r.low : (value > r.high ? r.high : value);
        case CoreClamp::ToLowerBound: return value > r.low ? value : r.low;
        case CoreClamp::None: break;
    }
    return value;
}

void HostParameterDispatch::parameterChanged (int index, float value) noexcept
{
    if (index < 0 || index >= parameterCount || ! std::isfinite (value))
        return;
    const float v = converted (index, value);
    Slot& slot = slots[(size_t) index];
    slot.value.store (v, std::memory_order_relaxed);

    const Route& r = routes[(size_t) index];
    if (r.group == Group::None)
        return;
    if (r.atOnce)
    {
        applyHere (index, v);
        return;
    }
    if (isMessageThread())
    {
        // A value waiting from another thread is older than this one.
        slot.pending.store (false, std::memory_order_relaxed);
        // Taking over the current count marks earlier changes from other threads as seen, so
        // syncMirrors() does not replay them.
        mirrored[(size_t) index] = slot.elsewhere.load (std::memory_order_relaxed);
        applyHere (index, v);
        return;
    }
    slot.elsewhere.fetch_add (1, std::memory_order_relaxed);
    // The release pairs with the acquire in startBlock(): once the audio thread sees the flag, it
    // also sees the value stored above.
    slot.pending.store (true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Message thread (and, for the atomics, any thread): SynthCore's setters.

void HostParameterDispatch::applyHere (int index, float v) noexcept
{
    const Route& r = routes[(size_t) index];
    switch (r.group)
    {
        case Group::None: return;
        case Group::AmpEnvelope:
        {
            // The setter takes the whole envelope, so all four values come from the slots. The
            // changed one is already there, because parameterChanged() stores before it applies.
            float e[4];
            for (int k = 0; k < 4; ++k)
                e[k] = envelopeAt[k] < 0 ? 0.0f : slots[(size_t) envelopeAt[k]].value.load (std::memory_order_relaxed);
            core.setAmpEnvelope (e[0], e[1], e[2], e[3]);
            return;
        }
        case Group::Lfo:
        {
            LfoSettings s = core.getLfoSettings (r.index);
            setLfoField (s, r.field, v);
            core.setLfo (r.index, s);
            return;
        }
        case Group::Setting:
            if (r.set != nullptr)
                r.set (core, v);
            return;
    }
}

void HostParameterDispatch::syncMirrors() noexcept
{
    jassert (isMessageThread());
    // startBlock() takes these same changes to the engine, so the setters are replayed with this
    // flag raised. It must drop again before returning, as later direct changes use the same
    // setters.
    core.engine.discardPosts = true;
    for (int i = 0; i < parameterCount; ++i)
    {
        const uint32_t n = slots[(size_t) i].elsewhere.load (std::memory_order_acquire);
        // Several changes collapse into one call: a count of 7 against a mirrored 4 applies the
        // newest value once.
        if (n == mirrored[(size_t) i])
            continue;
        mirrored[(size_t) i] = n;
        // The audio thread writes the LFO mirror itself, field by field.
        if (routes[(size_t) i].group != Group::Lfo)
            applyHere (i, slots[(size_t) i].value.load (std::memory_order_relaxed));
    }
    core.engine.discardPosts = false;
}

// ---------------------------------------------------------------------------------------------
// Audio thread: the same changes as commands applied at once.

void HostParameterDispatch::startBlock() noexcept
{
    Batch batch;
    bool envelope = false;
    uint32_t lfoFields[2] {};
    for (int i = 0; i < parameterCount; ++i)
    {
        Slot& slot = slots[(size_t) i];
        // The plain load spares untouched parameters an atomic exchange in every block. The flag
        // is cleared before the value is read, so a change arriving in between raises it again and
        // is picked up next block.
        if (! slot.pending.load (std::memory_order_relaxed) || ! slot.pending.exchange (false, std::memory_order_acquire))
            continue;
        const Route& r = routes[(size_t) i];
        if (r.group == Group::AmpEnvelope)
            envelope = true;
        else if (r.group == Group::Lfo)
            lfoFields[r.index & 1] |= 1u << r.field;
        else
            applyNow (r, slot.value.load (std::memory_order_relaxed), batch);
    }
    for (int k = 0; k < batch.count; ++k)
        core.engine.processCommand (batch.commands[k]);
    if (envelope)
        applyEnvelopeNow();
    for (int l = 0; l < 2; ++l)
        if (lfoFields[l] != 0)
        {
            // Starting from the core's current record keeps the fields whose bits are not set.
            LfoSettings s = core.getLfoSettings (l);
            for (int field = 0; field < (int) std::size (lfoAt[l]); ++field)
                if ((lfoFields[l] & (1u << field)) != 0)
                    setLfoField (s, field, slots[(size_t) lfoAt[l][field]].value.load (std::memory_order_relaxed));
            core.applyLfoNow (l, s);
        }
}

void HostParameterDispatch::applyEnvelopeNow() noexcept
{
    float e[4];
    for (int k = 0; k < 4; ++k)
    {
        const int at = envelopeAt[k];
        // These values go straight to the engine as a command, so the route's limits are applied
        // here.
        e[k] = at < 0 ? 0.0f : limited (routes[(size_t) at], slots[(size_t) at].value.load (std::memory_order_relaxed));
    }
    core.engine.processCommand (SynthEngine::makeAmpEnvelope (e[0], e[1], e[2], e[3]));
}

void HostParameterDispatch::applyNow (const Route& r, float v, Batch& batch) noexcept
{
    if (r.now != nullptr)
    {
        r.now (core, v);
        return;
    }
    if (! r.slot.isValid())
        return; // legato lives in the mirror only; the atomics were set at once
    const float x = limited (r, v);
    // Settings that share a command are merged into one entry, which startBlock() sends after its
    // scan. A slot without mask bits, or one that finds the batch full, is sent immediately and so
    // runs ahead of the batched ones.
    if (r.slot.maskBits != 0)
    {
        for (int k = 0; k < batch.count; ++k)
            if (batch.slots[k].sharesCommandWith (r.slot))
            {
                addSetting (batch.commands[k], r.slot, x);
                return;
            }
        if (batch.count < Batch::capacity)
        {
            batch.slots[batch.count] = r.slot;
            batch.commands[batch.count++] = settingCommand (r.slot, x);
            return;
        }
    }
    core.engine.processCommand (settingCommand (r.slot, x));
}

// Pairs each parameter that has a setting with the preset's value for it. The index is the
// position in the full layout, as parameterChanged() expects; controls without a setting are left
// out.
std::vector<std::pair<int, float>> HostParameterDispatch::presetValues (const qel::SynthPreset& preset)
{
    std::vector<std::pair<int, float>> values;
    const auto all = qel::hostParameterLayout();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].setting.has_value())
            values.emplace_back ((int) i, (float) qel::settingValue (preset, *all[i].setting));
    return values;
}
} // namespace qel_chords
