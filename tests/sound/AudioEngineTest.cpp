// AudioEngine against an in-process device type: listing, switching, falling back, quality.
#include "sound/standalone/AudioEngine.h"

#include "AudioEngineFakeDevice.h"
#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace qel_chords;
using qel::test::FakeDeviceType;
using qel::test::FakeOutputDevice;

namespace
{
// Puts a counter in front of the engine's own device callback and then passes the block on
// unchanged, so a test can tell how often the device really reached the engine while the audio
// path stays the real one.
struct CountingEngine : AudioEngine
{
    using AudioEngine::AudioEngine;
    // Detaching has to happen here and not only in the base destructor: once this body ends, the
    // counter and the override are gone, and a device still calling in would land on a
    // half-destroyed object.
    ~CountingEngine() override { detachCallback(); }
    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        ++callbacks;
        AudioEngine::audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
    }
    int callbacks = 0;
};

class AudioEngineFake : public ::testing::Test
{
protected:
    // The thread that first creates the MessageManager becomes JUCE's message thread, so the test
    // body counts as the message thread from here on.
    void SetUp() override { juce::MessageManager::getInstance(); }

    // Builds the factory that the engine calls for its device types. The list is captured by value
    // because the lambda outlives this call, and the OwnedArray takes ownership of the raw
    // pointer. defaultIndex is the position in `devices` that the type reports as the system's
    // default output.
    static AudioEngine::DeviceTypeFactory types (std::vector<FakeDeviceType::DeviceInfo> devices, int defaultIndex = 0)
    {
        return [devices, defaultIndex] (juce::OwnedArray<juce::AudioIODeviceType>& list) {
            auto* t = new FakeDeviceType (devices);
            t->defaultIndex = defaultIndex;
            list.add (t);
        };
    }

    // Null when no device is open or when it is not a fake one. Fetch it again after a switch
    // instead of keeping the pointer, since the old device may have been destroyed.
    static FakeOutputDevice* device (AudioEngine& e) { return dynamic_cast<FakeOutputDevice*> (e.getDeviceManager().getCurrentAudioDevice()); }

    static bool anyVoiceSounding (AudioEngine& e)
    {
        for (const auto& v : e.engine.voices)
            if (v.isSounding())
                return true;
        return false;
    }
};
} // namespace

TEST_F (AudioEngineFake, ListsSystemDefaultFirstThenTheTypesOutputs)
{
    CountingEngine e (types ({ { "Speakers" }, { "Headphones" } }));
    EXPECT_EQ (e.getOutputDeviceNames(), (juce::StringArray { "System Default", "Speakers", "Headphones" }));
    ASSERT_NE (device (e), nullptr);
    EXPECT_EQ (device (e)->getName(), "Speakers");
    // Entry 0 is "System Default", so a device's index in the engine's list is its position in the
    // type plus one: Speakers, at position 0, is index 1.
    EXPECT_EQ (e.getCurrentOutputIndex(), 1);
    // Opening the device at construction does not start rendering; that takes an explicit
    // attachCallback().
    EXPECT_FALSE (e.isCallbackAttached());
}

TEST_F (AudioEngineFake, BufferSizeFollowsTheQuality)
{
    struct Case
    {
        uint8_t quality;
        int buffer;
    };
    for (const Case& k : { Case { 0, 512 }, Case { 1, 512 }, Case { 2, 1024 }, Case { 0, 512 } })
    {
        CountingEngine e (types ({ { "Speakers" } }));
        // Setting the field alone changes nothing on the device. applyQuality() turns it into a
        // buffer size and an opQuality command for the synth.
        e.quality = k.quality;
        e.applyQuality();
        ASSERT_NE (device (e), nullptr);
        EXPECT_EQ (device (e)->bufferSize, k.buffer) << (int) k.quality;
        std::vector<uint8_t> posted;
        // No callback is attached, so nothing else consumes the ring and the test can drain it
        // itself. Only the last quality posted is compared, which leaves room for one queued
        // earlier.
        e.engine.commands.drain ([&] (const SynthCommand& c) {
            if (c.opcode == opQuality)
                posted.push_back (c.payload.byte.value);
        });
        ASSERT_FALSE (posted.empty());
        EXPECT_EQ (posted.back(), k.quality);
    }
}

TEST_F (AudioEngineFake, CallbackRendersThroughSynthCoreAtTheDeviceRate)
{
    // The second field makes a device refuse to open and the third sets its sample rate.
    CountingEngine e (types ({ { "Speakers", false, 44100.0 } }));
    e.attachCallback();
    EXPECT_EQ (e.getSampleRate(), 44100.0f);
    e.playChord ({ 69 }, { 1.0f }, { 69 }, false, true);
    const auto out = device (e)->pump (40);
    EXPECT_EQ (e.callbacks, 40);
    EXPECT_GT (qel::test::rms (out[0]), 0.01);
    // Note 69 is 440 Hz. A synth still running at 48000 Hz while the device plays at 44100 Hz
    // would sound at 440 * 44100 / 48000, about 404 Hz, far outside the 3 Hz tolerance.
    EXPECT_NEAR (qel::test::zeroCrossingFrequency (out[0], 44100.0), 440.0, 3.0);
}

TEST_F (AudioEngineFake, IndexBeyondTheListChangesNothing)
{
    CountingEngine e (types ({ { "Speakers" }, { "Headphones" } }));
    e.attachCallback();
    // Empties the ring of anything queued so far, so that the zero count at the end speaks for the
    // two refused selections alone.
    e.engine.drainCommands();
    auto* before = device (e);
    // The list has three entries, so 3 is the first index past its end.
    EXPECT_FALSE (e.selectOutputDevice (3));
    EXPECT_FALSE (e.selectOutputDevice (-1));
    EXPECT_EQ (device (e), before);
    EXPECT_TRUE (e.isCallbackAttached());
    EXPECT_EQ (e.engine.commands.waiting(), 0u); // not even a release
}

TEST_F (AudioEngineFake, SwitchWhileAChordSoundsSilencesItAndForgetsTheHeldChord)
{
    CountingEngine e (types ({ { "Speakers" }, { "Headphones" } }));
    e.attachCallback();
    e.playChord ({ 60, 64, 67 }, { 1.0f, 1.0f, 1.0f }, { 60, 64, 67 }, false, true);
    // The chord is only queued until a block is rendered. Without these blocks no voice would
    // sound and the silence checked after the switch would prove nothing.
    device (e)->pump (8);
    ASSERT_TRUE (anyVoiceSounding (e));

    EXPECT_TRUE (e.selectOutputDevice (2));
    EXPECT_EQ (device (e)->getName(), "Headphones");
    EXPECT_EQ (e.getCurrentOutputIndex(), 2);
    EXPECT_TRUE (e.isCallbackAttached());
    EXPECT_TRUE (e.getHeldChord().empty());
    // The first block on the new device must already stop the voices; the 100 blocks after it let
    // any remaining tail run out, so that the last one can be compared with exact zero.
    device (e)->pump (1);
    EXPECT_FALSE (anyVoiceSounding (e));
    device (e)->pump (100);
    EXPECT_EQ (qel::test::maxAbs (device (e)->pump (1)[0]), 0.0f);
}

TEST_F (AudioEngineFake, DeviceThatFailsToOpenKeepsTheOldOneRunning)
{
    CountingEngine e (types ({ { "Speakers" }, { "Broken", true } }));
    e.attachCallback();
    EXPECT_FALSE (e.selectOutputDevice (2));
    ASSERT_NE (device (e), nullptr);
    EXPECT_EQ (device (e)->getName(), "Speakers");
    EXPECT_TRUE (e.isCallbackAttached());
    // An open device with an attached callback could still be stopped, so a new note has to come
    // out audibly as well.
    e.playChord ({ 57 }, { 1.0f }, { 57 }, false, true);
    EXPECT_GT (qel::test::rms (device (e)->pump (20)[0]), 0.01);
}

TEST_F (AudioEngineFake, SystemDefaultOpensTheDefaultOutputInsteadOfClosing)
{
    CountingEngine e (types ({ { "Speakers" }, { "Headphones" } }, 1));
    e.attachCallback();
    // Moves away from the default, Headphones, first. Otherwise selecting entry 0 would find the
    // right device already open and the test would pass without a switch.
    EXPECT_TRUE (e.selectOutputDevice (1));
    EXPECT_EQ (device (e)->getName(), "Speakers");
    EXPECT_TRUE (e.selectOutputDevice (0));
    ASSERT_NE (device (e), nullptr);
    EXPECT_EQ (device (e)->getName(), "Headphones");
    e.playChord ({ 64 }, { 1.0f }, { 64 }, false, true);
    EXPECT_GT (qel::test::rms (device (e)->pump (20)[0]), 0.01);
}

TEST_F (AudioEngineFake, AttachTwiceRegistersOnceAndDetachWithoutAttachDoesNothing)
{
    CountingEngine e (types ({ { "Speakers" } }));
    e.detachCallback();
    // Clears what construction queued, so the second detach is measured on an empty ring and must
    // not post a release.
    e.engine.drainCommands();
    e.detachCallback();
    EXPECT_EQ (e.engine.commands.waiting(), 0u);

    e.attachCallback();
    e.attachCallback();
    device (e)->pump (3);
    // A second registration would deliver each block twice and count 6.
    EXPECT_EQ (e.callbacks, 3);
    e.detachCallback();
    EXPECT_FALSE (e.isCallbackAttached());
    device (e)->pump (3);
    EXPECT_EQ (e.callbacks, 3);
}

TEST_F (AudioEngineFake, NoDeviceAtAllRunsSilentWithoutCrashing)
{
    // Covers both ways to have no output: a device type that lists nothing, and no device type at
    // all.
    for (bool withType : { true, false })
    {
        auto factory = withType ? types ({}) : AudioEngine::DeviceTypeFactory ([] (juce::OwnedArray<juce::AudioIODeviceType>&) {});
        CountingEngine e (factory);
        EXPECT_EQ (e.getOutputDeviceNames(), juce::StringArray { "System Default" });
        EXPECT_EQ (e.getCurrentOutputIndex(), 0);
        EXPECT_FALSE (e.selectOutputDevice (0));
        EXPECT_FALSE (e.selectOutputDevice (1));
        // From here to the detach the calls only have to survive a missing device; the zero count
        // confirms that nothing was rendered.
        e.rescanOutputDevices();
        e.attachCallback();
        e.playChord ({ 60 }, { 1.0f }, { 60 }, false, true);
        e.quality = 2;
        e.applyQuality();
        e.detachCallback();
        EXPECT_EQ (e.callbacks, 0);
    }
}

TEST_F (AudioEngineFake, StopFromAnotherThreadReleasesWhenRenderingResumes)
{
    CountingEngine e (types ({ { "Speakers" } }));
    e.attachCallback();
    e.playChord ({ 60, 64 }, { 1.0f, 1.0f }, { 60, 64 }, false, true);
    device (e)->pump (4);
    ASSERT_TRUE (anyVoiceSounding (e));
    const uint32_t waitingBefore = e.engine.commands.waiting();
    // The join makes the stop complete before the ring is read. Since the ring stays untouched,
    // the release has to reach the renderer by another route and take effect in the next block.
    std::thread ([&e] { e.audioDeviceStopped(); }).join();  // e.g. the JACK server went away
    EXPECT_EQ (e.engine.commands.waiting(), waitingBefore); // that thread never touches the ring
    device (e)->pump (1);
    EXPECT_FALSE (anyVoiceSounding (e));

    e.playChord ({ 62 }, { 1.0f }, { 62 }, false, true);
    e.audioDeviceStopped(); // on the message thread: an ordinary release command
    EXPECT_GT (e.engine.commands.waiting(), 0u);
}

// The platform's own device types with no server and no sound card behind them.
TEST_F (AudioEngineFake, PlatformDeviceTypesWithoutAServerOrCardDoNotCrash)
{
    const char* saved = std::getenv ("JACK_DEFAULT_SERVER");
    // Copied before setenv, which may invalidate the pointer that getenv returned. Afterwards
    // `saved` is only compared with null.
    const std::string previous = saved != nullptr ? saved : "";
    // Points the JACK client at a server name that should not exist, so a server running on the
    // test machine cannot change the outcome.
    setenv ("JACK_DEFAULT_SERVER", "qel-no-server-here", 1);
    {
        // Built without a factory, so the platform's real types are used. The inner scope destroys
        // the engine before the variable is restored.
        CountingEngine e;
        EXPECT_NE (e.getDeviceManager().getCurrentAudioDeviceType(), "JACK");
        ASSERT_NE (e.getDeviceManager().getCurrentDeviceTypeObject(), nullptr);
        EXPECT_EQ (e.getDeviceManager().getCurrentDeviceTypeObject()->getTypeName(), "ALSA");
        juce::StringArray typeNames;
        for (auto* t : e.getDeviceManager().getAvailableDeviceTypes())
            typeNames.add (t->getTypeName());
        EXPECT_TRUE (typeNames.contains ("ALSA")) << typeNames.joinIntoString (", ");
        EXPECT_TRUE (typeNames.contains ("JACK")) << typeNames.joinIntoString (", ");
        EXPECT_EQ (e.getOutputDeviceNames()[0], "System Default");
        EXPECT_GE (e.getCurrentOutputIndex(), -1);
        e.attachCallback();
        e.playChord ({ 60 }, { 1.0f }, { 60 }, false, true);
        // The result is ignored because it depends on which cards the machine has.
        e.selectOutputDevice (1);
        e.detachCallback();
    }
    // Null and empty are kept apart, so a variable that was unset ends up unset and not set to an
    // empty string.
    if (saved != nullptr)
        setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    else
        unsetenv ("JACK_DEFAULT_SERVER");
}

namespace
{
// Collects log lines for as long as it lives. JUCE keeps only a raw pointer to the current logger,
// so the destructor must clear it. It clears to null and does not restore an earlier logger, so
// instances must not be nested.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST_F (AudioEngineFake, FailedSwitchLogsTheManagersErrorAndASuccessfulOneLogsNothing)
{
    CountingEngine e (types ({ { "Speakers" }, { "Broken", true }, { "Headphones" } }));
    e.attachCallback();
    // Installed after attachCallback(), so start-up messages are not counted, and destroyed before
    // the engine, so shutdown messages are not either.
    CapturingLogger log;
    EXPECT_FALSE (e.selectOutputDevice (2));
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].startsWith ("Qel_Chords: audio output switch failed: ")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("the device refused to open")) << log.lines[0];

    EXPECT_TRUE (e.selectOutputDevice (3));
    EXPECT_EQ (device (e)->getName(), "Headphones");
    // Still the one line from the failed switch.
    EXPECT_EQ (log.lines.size(), 1);
}
