#pragma once

#include "DistortionStage.h"
#include "FilterStage.h"
#include "ParamSmoother.h"

#include <cstdint>

namespace qel_chords
{
// Where the filter (0), the distortion (1) and the voice sum (2) sit in the chain: stages
// before the 2 run inside every voice, stages after it once on the summed signal.
struct InsertOrder
{
    uint8_t slots[3] = { 1, 0, 2 };
};

// The post-sum filter and distortion, one of each per output channel, with their own
// smoothing, modulation and a 5 ms bypass crossfade. Runs inside SynthEngine.
struct InsertStage
{
    FilterStage filters[2];
    DistortionStage distortions[2];
    bool filterPost = false;
    bool distortionPost = false;
    bool filterFirst = false;
    bool filterOn = true;
    bool distortionOn = true;
    ParamSmoother cutoffLog2 { 10.965784f, 10.965784f, 10.965784f, 1.0f };
    ParamSmoother resonance { 5.0f, 5.0f, 5.0f, 1.0f };
    ParamSmoother filterMix { 1.0f, 1.0f, 1.0f, 1.0f };
    ParamSmoother drive { 2.0f, 2.0f, 2.0f, 1.0f };
    ParamSmoother distortionMix { 1.0f, 1.0f, 1.0f, 1.0f };
    ParamSmoother level { 1.0f, 1.0f, 1.0f, 1.0f };
    uint8_t distortionStyle = 0;
    float filterBypass = 0.0f;
    float distortionBypass = 0.0f;
    float bypassStep = 1.0f / 240.0f;
    bool stereo = false;
    bool primed = false;
    float previousMods[6] {};
    // Result of the last parameter computation: the filter's wet amount before bypass.
    float filterMixNow = 1.0f;
    // The order in use. A change of filterFirst waits until one of the two stages is out
    // of the post-sum chain, so the order never flips under a sounding signal.
    bool activeFilterFirst = false;
};
} // namespace qel_chords
