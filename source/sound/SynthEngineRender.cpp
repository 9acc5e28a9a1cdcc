// Reset and the block render that ties the engine's stages together.
#include "SynthEngine.h"

#include <cstring>

namespace qel_chords
{
void SynthEngine::reset() noexcept
{
    drainCommands(); // a change posted just before a rate change must not be lost
    resetVoicesAndModulation();
    engineReverb.setModulation (0.0f, 0.0f);
    reverbModulation[0] = reverbModulation[1] = 0.0f;
    engineReverb.reset();
    engineReverbActive = engineReverb.isAudible();
    resetInsertStage();
    publishMonitors();
}

void SynthEngine::render (float** channels, int numChannels, int numSamples) noexcept
{
    drainCommands();
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0 || channels[0] == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c], 0, sizeof (float) * (size_t) numSamples);

    const float gainTarget = masterLevel.load (std::memory_order_relaxed);
    engineReverbActive = engineReverb.isAudible();
    const bool stereo = numChannels >= 2 && channels[1] != nullptr && needsStereo();
    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    // Voices (in 32-sample sub-blocks while modulation is live), monitors, the sub voice
    // and this block's reverb modulation pair.
    renderVoices (left, right, numSamples);

    if (engineReverb.isAudible())
    {
        engineReverb.setModulation (reverbModulation[0], reverbModulation[1]);
        engineReverb.process (left, right, numSamples);
    }
    processInsertStage (left, right, numSamples);
    softClip (left, numSamples);
    if (right != nullptr)
        softClip (right, numSamples);
    applyMasterGain (left, right, numSamples, gainTarget);

    for (int c = stereo ? 2 : 1; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memcpy (channels[c], channels[stereo ? c % 2 : 0], sizeof (float) * (size_t) numSamples);
}
} // namespace qel_chords
