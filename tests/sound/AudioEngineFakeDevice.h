/*
 * FakeDeviceType turns its list of entries into FakeOutputDevice objects, looked up by name. A
 * device is opened, then started with a callback, and from then on pump runs that callback on the
 * thread that calls it. There is no audio thread or timer here, so nothing is rendered between
 * calls to pump. Stopping or closing takes the callback away again, after which pump returns
 * silence.
 */
#pragma once

// An in-process output device type for AudioEngine's tests: named devices that open or
// fail on demand, and a device whose callback the test drives by hand.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace qel::test
{
class FakeOutputDevice : public juce::AudioIODevice
{
public:
    FakeOutputDevice (const juce::String& name, bool failsToOpen, double rate)
        : juce::AudioIODevice (name, "Fake"), broken (failsToOpen), sampleRate (rate)
    {
    }
    // Closing here means a callback that is still attached gets its audioDeviceStopped before the
    // device goes away.
    ~FakeOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 256; }

    // An empty string means success, as JUCE expects. The requested rate is ignored because the
    // device has just one, while a buffer size of zero or less becomes 256. A broken device
    // returns before any state changes, so it stays closed.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int bufferSizeSamples) override
    {
        if (broken)
            return "the device refused to open";
        bufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : 256;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || ! opened)
            return;
        // The callback prepares itself before it is published, so pump cannot run it unprepared.
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        // The exchange hands the pointer to one caller only, so stop followed by close and the
        // destructor still notifies the callback once.
        if (auto* cb = callback.exchange (nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs `blocks` callbacks of the current buffer size; returns the last stereo block.
    std::vector<std::vector<float>> pump (int blocks)
    {
        // Both channels start at zero and are reused for each block. With 256 frames, pump (3)
        // renders 768 and returns the last 256; with no callback or no blocks it returns zeros.
        std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) bufferSize));
        float* channels[2] = { out[0].data(), out[1].data() };
        for (int b = 0; b < blocks; ++b)
            if (auto* cb = callback.load())
                cb->audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, bufferSize, {});
        return out;
    }

    const bool broken;
    const double sampleRate;
    // Zero until the first successful open, then kept even after close.
    int bufferSize = 0;
    bool opened = false;
    // Only reported back; pump passes two channels whatever was asked for.
    juce::BigInteger activeOutputs;
    // Null means not playing.
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    struct DeviceInfo
    {
        juce::String name;
        bool failsToOpen = false;
        double rate = 48000.0;
    };

    explicit FakeDeviceType (std::vector<DeviceInfo> list, juce::String typeName = "Fake")
        : juce::AudioIODeviceType (typeName), devices (std::move (list))
    {
    }

    // Counts calls and leaves the list alone; names are read from it afresh at each request.
    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        if (! wantInputNames)
            for (const auto& s : devices)
                names.add (s.name);
        return names;
    }
    int getDefaultDeviceIndex (bool) const override { return defaultIndex; }
    // Matches by name, so of two entries with the same name the first index is returned.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the returned device. An entry that fails to open still yields a device, and
    // the failure shows only in open; an unknown name yields null.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        for (const auto& s : devices)
            if (s.name == outputName)
                return new FakeOutputDevice (s.name, s.failsToOpen, s.rate);
        return nullptr;
    }

    std::vector<DeviceInfo> devices;
    int defaultIndex = 0;
    int scans = 0;
};
} // namespace qel::test
