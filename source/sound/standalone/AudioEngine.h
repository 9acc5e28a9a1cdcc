#pragma once

#include "sound/SynthCore.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

namespace qel_chords
{
// The standalone program's sound-card driver: a SynthCore that owns the device manager and
// receives the output device's callback. Everything except the callback runs on the
// message thread.
class AudioEngine : public SynthCore, public juce::AudioIODeviceCallback
{
public:
    // Fills the list of device types the manager offers, in order of preference.
    using DeviceTypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    // The platform's device types, with JACK first when a JACK server answers.
    AudioEngine();
    // The given device types only (tests and special hosts).
    explicit AudioEngine (DeviceTypeFactory factory);
    ~AudioEngine() override;

    // Starts and stops rendering into the open device. Both are idempotent.
    void attachCallback();
    void detachCallback();
    bool isCallbackAttached() const noexcept { return callbackAttached; }

    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }

    // "System Default" first, then the current device type's output devices.
    juce::StringArray getOutputDeviceNames() override;
    void rescanOutputDevices() override;
    int getCurrentOutputIndex() override;
    // Index 0 opens the device type's default output; index i > 0 entry i of the list.
    // A device that fails to open leaves the previous one running and returns false.
    bool selectOutputDevice (int index) override;
    // 512-sample buffers, 1024 for Smooth.
    void applyQuality() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                           int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override {}

    // Moves the JACK type to the front when its server answers, so it becomes the current
    // type; otherwise the list keeps its order (ALSA first on Linux). An ALSA "default"
    // device may be listed with no card behind it.
    static void preferAnsweringJack (juce::OwnedArray<juce::AudioIODeviceType>& types);

private:
    struct DeviceManager : juce::AudioDeviceManager
    {
        explicit DeviceManager (DeviceTypeFactory f) : factory (std::move (f)) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
        DeviceTypeFactory factory; // empty: the platform's types
    };

    DeviceManager deviceManager;
    bool callbackAttached = false;
    // A device stopped from a thread other than the message thread (a JACK server going
    // away): the release is applied by the callback when rendering resumes, so the command
    // ring keeps its single producer.
    std::atomic<bool> releaseOnResume { false };

    void removeCallbackAndSilence();
    void addCallback();
};
} // namespace qel_chords
