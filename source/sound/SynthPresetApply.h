#pragma once

#include "sound/SynthCore.h"
#include "stores/SoundSettings.h"
#include "stores/SynthPreset.h"

// A whole SynthPreset pushed into the engine the way the sound page pushes it, on the
// message thread. The engine clamps what it receives; nothing here checks the sound.
namespace qel_chords
{
// In this order: both oscillators, detune, slop, glide time and mode, the filter, the
// distortion, the insert order, the effect rack, the sub-oscillator, the voice limit, every
// LFO route off and the two envelopes. The volume and the glide switch are not pushed: the
// page applies them from a chosen preset but keeps the engine's own when it loads its state.
void applySynthPresetToEngine (SynthCore& engine, const qel::SynthPreset& sound);

// The rack's four units and its order from the sound; the engine's own reverb gets the same
// values but always stays off. Does nothing without an engine.
void applyPresetEffectsToEngine (SynthCore* engine, const qel::SynthPreset& sound);

// The settings of SynthCore's list from `first` to `last` in list order (a card's fields): each
// through its setter with the sound's value.
void applySettingsToEngine (SynthCore& engine, const qel::SynthPreset& sound, qel::SettingRef first, qel::SettingRef last);

// The sound takes every setting the engine mirrors, but the volume (the toolbar's) and, while
// the sound's volume envelope is off, the amplitude envelope (the engine holds a stand-in).
void takeSettingsFromEngine (const SynthCore& engine, qel::SynthPreset& sound);

// Envelope 0 drives the amplitude (a short full envelope with depth 1 while it is off),
// envelope 1 the filter cutoff (depth 0 while it is off); every other destination is silenced.
void applyEnvelopesToEngine (SynthCore& engine, const qel::SynthPreset& sound);
} // namespace qel_chords
