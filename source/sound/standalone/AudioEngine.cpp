/*
 * Runs the synth on a sound card: the constructor opens an output device, and once the callback is
 * attached the device's thread pulls audio through render. Changing the device or the buffer size
 * follows one course: detach and silence, apply the setup, then attach again if it was attached
 * before. A device that stops outside the message thread only leaves a flag, which the next
 * callback turns into a release of all notes.
 */
#include "sound/standalone/AudioEngine.h"

namespace qel_chords
{
namespace
{
constexpr const char* switchFailedText = "Qel_Chords: audio output switch failed: ";
constexpr const char* qualityFailedText = "Qel_Chords: audio quality setup failed";
} // namespace

void AudioEngine::DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // A given factory replaces the platform's list entirely, so the JACK reordering is skipped
    // too. The default constructor passes an empty one, which tests false here.
    if (factory)
    {
        factory (types);
        return;
    }
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    preferAnsweringJack (types);
}

void AudioEngine::preferAnsweringJack (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    for (int i = 0; i < types.size(); ++i)
    {
        auto* type = types[i];
        if (type == nullptr || type->getTypeName() != "JACK")
            continue;
        type->scanForDevices(); // never starts a server: it only asks a running one
        // The names are known only after the scan above. Moving entry 2 to the front shifts
        // entries 0 and 1 down by one and keeps their order.
        if (! type->getDeviceNames (false).isEmpty())
            types.move (i, 0);
        return;
    }
}

AudioEngine::AudioEngine() : AudioEngine (DeviceTypeFactory {}) {}

AudioEngine::AudioEngine (DeviceTypeFactory factory) : deviceManager (std::move (factory))
{
    deviceManager.initialiseWithDefaultDevices (0, 2); // no device at all leaves the program silent
    applyQuality();
}

AudioEngine::~AudioEngine()
{
    // The callback goes first so that the device thread no longer enters this object while it is
    // torn down.
    if (callbackAttached)
        removeCallbackAndSilence();
    deviceManager.closeAudioDevice();
}

void AudioEngine::addCallback()
{
    // When a device is open, JUCE calls audioDeviceAboutToStart from here, so the synth is
    // prepared for its sample rate before the first render.
    deviceManager.addAudioCallback (this);
    callbackAttached = true;
}

void AudioEngine::removeCallbackAndSilence()
{
    deviceManager.removeAudioCallback (this);
    callbackAttached = false;
    // Notes held now would otherwise still be sounding when rendering resumes.
    allNotesOff();
    clearHeldChord();
}

void AudioEngine::attachCallback()
{
    if (! callbackAttached)
        addCallback();
}

void AudioEngine::detachCallback()
{
    if (callbackAttached)
        removeCallbackAndSilence();
}

juce::StringArray AudioEngine::getOutputDeviceNames()
{
    juce::StringArray names { "System Default" };
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        names.addArray (type->getDeviceNames (false));
    return names;
}

void AudioEngine::rescanOutputDevices()
{
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        type->scanForDevices();
}

int AudioEngine::getCurrentOutputIndex()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return 0;
    // A device opened as System Default is found under its own name: with A and B listed and B
    // open, the result is 2. A name no longer listed gives -1.
    return getOutputDeviceNames().indexOf (device->getName(), false);
}

bool AudioEngine::selectOutputDevice (int index)
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr || index < 0)
        return false;
    type->scanForDevices();

    const auto restore = deviceManager.getAudioDeviceSetup();
    auto changed = restore;
    const auto names = type->getDeviceNames (false);
    if (index >= 1)
    {
        // The index counts from the list with System Default in front. With two devices, index 3
        // fails here, before the running device is touched.
        if (index - 1 >= names.size())
            return false;
        changed.outputDeviceName = names[index - 1];
    }
    else
    {
        // "System Default" opens the type's default output instead of closing the device,
        // which would leave the user in silence.
        if (names.isEmpty())
            return false;
        // The limit covers a default index outside the list: -1 becomes 0. It needs at least one
        // name, hence the check above.
        changed.outputDeviceName = names[juce::jlimit (0, names.size() - 1, type->getDefaultDeviceIndex (false))];
    }

    // Remembered in a local because removeCallbackAndSilence clears the member.
    const bool wasAttached = callbackAttached;
    if (wasAttached)
        removeCallbackAndSilence();

    juce::String error;
    try
    {
        error = deviceManager.setAudioDeviceSetup (changed, true);
    }
    catch (...)
    {
        error = "exception while applying audio device setup";
    }

    if (error.isNotEmpty())
    {
        try
        {
            deviceManager.setAudioDeviceSetup (restore, true);
        }
        catch (...)
        {
        }
        // Runs whether or not the restore succeeded, so a failed switch leaves the callback
        // attached as before.
        if (wasAttached)
            addCallback();
        juce::Logger::writeToLog (switchFailedText + error);
        return false;
    }
    if (wasAttached)
        addCallback();
    return true;
}

void AudioEngine::applyQuality()
{
    const bool wasAttached = callbackAttached;
    if (wasAttached)
        removeCallbackAndSilence();

    auto setup = deviceManager.getAudioDeviceSetup();
    // At 48000 Hz, 1024 samples last about 21.3 ms and 512 about 10.7 ms.
    setup.bufferSize = quality == 2 ? 1024 : 512;
    try
    {
        deviceManager.setAudioDeviceSetup (setup, true);
    }
    catch (...)
    {
        juce::Logger::writeToLog (qualityFailedText);
    }
    // Posted before the callback returns, so the command is already waiting when rendering
    // resumes.
    engine.postQuality (quality);

    if (wasAttached && ! callbackAttached)
        addCallback();
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The exchange reads and clears the flag in one step, so each stop is applied once and a later
    // one sets it again.
    if (releaseOnResume.exchange (false, std::memory_order_acq_rel))
    {
        engine.drainCommands(); // what was posted before the stop comes first
        // A note still queued at the stop is started by the drain and released here; in the other
        // order it would go on sounding.
        engine.releaseAllNow();
    }
    render (const_cast<float**> (outputChannelData), numOutputChannels, numSamples);
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device != nullptr ? (float) device->getCurrentSampleRate() : 44100.0f);
}

void AudioEngine::audioDeviceStopped()
{
    // Also false when no message manager exists, in which case the flag is used.
    if (juce::MessageManager::existsAndIsCurrentThread())
        allNotesOff();
    else
        releaseOnResume.store (true, std::memory_order_release);
}
} // namespace qel_chords
