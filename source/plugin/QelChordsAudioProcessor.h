#pragma once

#include "plugin/NoMidiPorts.h"
#include "plugin/PluginState.h"
#include "plugin/RealtimeChordify.h"
#include "sound/HostParameterDispatch.h"
#include "sound/SoundTail.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qel_chords
{
class MidiEngine;
class SynthCore;
} // namespace qel_chords

namespace qel
{
class MainContent;
class QelLookAndFeel;
} // namespace qel

namespace qel::plugin
{
// The instrument a VST3 host creates. It owns, for the whole life of the instance, the sound
// engine, the MIDI engine (which opens no port: everything it sends goes to the host), the host
// parameters (hostParameterCount, one per entry of the host layout), the look-and-feel and the
// whole interface (MainContent), which the editor only borrows.
//
// Threads: construction and destruction on the thread the host uses for them, which hands the
// building and destroying of the interface to JUCE's message thread and waits (on Linux the
// host's thread is not JUCE's message thread); the timers and the asynchronous update on
// JUCE's message thread;
// processBlock on the host's audio thread; parameterChanged and the state calls on any thread
// (HostParameterDispatch keeps SynthCore's command ring to one producer, and a state loaded
// elsewhere reaches the interface through the asynchronous update).
class QelChordsAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public juce::AsyncUpdater,
                                public juce::Timer
{
public:
    static constexpr const char* productName = "Qel Chords";
    static constexpr const char* stateType = "QEL_CHORDS";
    static constexpr const char* stateRoot = "QEL_CHORDS_STATE";
    static constexpr int uiMidiRingSize = 512;

    QelChordsAudioProcessor();
    ~QelChordsAudioProcessor() override;

    // The parameters of the host layout (hostParameterLayout), in its order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // juce::AudioProcessor
    const juce::String getName() const override { return productName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // How long the current sound rings after its last note-off (release, echoes, plate) until
    // it stays below -80 dBFS; worked out on the message thread (reportTail).
    double getTailLengthSeconds() const override { return soundTail.seconds(); }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // juce::AudioProcessorValueTreeState::Listener: `value` is the real value.
    void parameterChanged (const juce::String& parameterId, float value) override;

    // Every parameter's current value into the sound, in layout order.
    void pushAllParametersToSynth();
    // A sound's 51 parameters, each notifying the host.
    void writePresetToParameters (const qel::SynthPreset& preset);

    // The MIDI engine's output sink (message thread): the message waits for the next block,
    // which puts it out at sample 0. A full ring drops it.
    void queueOutgoingMidi (const juce::MidiMessage& message);

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    qel_chords::SynthCore& getSynthCore() noexcept { return *synthCore; }
    qel_chords::MidiEngine& getMidiEngine() noexcept { return *midiEngine; }
    qel_chords::HostParameterDispatch& getDispatch() noexcept { return *dispatch; }
    // Null only while the processor is built or destroyed. Message thread.
    qel::MainContent* getMainContent() noexcept { return mainContent.get(); }
    qel::QelLookAndFeel* getLookAndFeel() noexcept { return lookAndFeel.get(); }
    // The sound that a state saved now carries (synth-preset text); any thread.
    juce::String getCapturedSynthPreset() const;
    static int getLiveInstanceCount() noexcept { return liveInstances.load(); }
    // Message thread, 30 times a second: the interface's settings to the sequencer, the
    // sequencer's chords to the interface, and the voicing both lead on from. Public so that a
    // tick can be run at a known moment.
    void timerCallback() override;

private:
    // Message thread, at every tick: the tail of the sound as it now stands, and the host told
    // when it changed (JUCE 7.0.5 has no tail flag: the latency flag is its nearest).
    void reportTail()
    {
        if (soundTail.update (*synthCore, getSampleRate()))
            updateHostDisplay (ChangeDetails().withLatencyChanged (true));
    }
    qel_chords::SoundTail soundTail;

    void handleAsyncUpdate() override;
    // Message thread: the Sound page's current sound into capturedSynthPreset.
    void captureSynthPreset();
    // Message thread: a sound loaded with a state into the interface and the parameters.
    void applyPendingSynthPreset();
    // The interface played a chord: the sequencer takes its voicing.
    void syncVoicingNow();
    void installThemeHooks();
    juce::ValueTree savedParameters();
    juce::ValueTree loadedParameters (const juce::XmlElement& element);
    // Runs the work on JUCE's message thread, waiting for it when called elsewhere.
    static void onMessageThread (const std::function<void()>& work);
    void buildInterface();
    void destroyInterface();

    static std::atomic<int> liveInstances;

    NoMidiPorts noMidiPorts; // outlives the MIDI engine
    std::shared_ptr<qel_chords::SynthCore> synthCore;
    std::shared_ptr<qel_chords::MidiEngine> midiEngine;
    std::unique_ptr<qel_chords::HostParameterDispatch> dispatch;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<qel::QelLookAndFeel> lookAndFeel;
    std::unique_ptr<qel::MainContent> mainContent;

    // Interface MIDI on its way to the host (message thread writes, audio thread reads).
    std::array<juce::MidiMessage, uiMidiRingSize> uiMidiRing;
    alignas (64) std::atomic<int> uiMidiWrite { 0 };
    alignas (64) std::atomic<int> uiMidiRead { 0 };
    juce::MidiBuffer outputMidi;
    std::atomic<bool> releasePending { false };

    HostSoundEdits hostSoundEdits;
    // Message thread: the host's changes counted when SynthCore's mirrors last took them.
    HostSoundEdits::Counts mirroredChanges {};
    // Hears every parameter's new value as the host gives it (normalised), before any
    // conversion: a non-finite one is refused there.
    struct FiniteGuard final : juce::AudioProcessorParameter::Listener
    {
        explicit FiniteGuard (QelChordsAudioProcessor& p) : owner (p) {}
        void watch (juce::AudioProcessorParameter& parameter)
        {
            if (const int i = parameter.getParameterIndex(); i >= 0 && i < (int) held.size())
                held[(size_t) i].store (parameter.getValue());
            parameter.addListener (this);
        }
        void parameterValueChanged (int index, float newValue) override;
        void parameterGestureChanged (int, bool) override {}
        // Message thread: the host hears the values kept in place of refused ones.
        void tellHost();

        QelChordsAudioProcessor& owner;
        std::array<std::atomic<float>, qel_chords::HostParameterDispatch::parameterCount> held {};
        std::array<std::atomic<bool>, qel_chords::HostParameterDispatch::parameterCount> refused {};
    } finiteGuard { *this };
    mutable juce::CriticalSection presetLock;
    juce::String capturedSynthPreset;
    juce::String pendingSynthPreset;
    std::uint64_t soundLoads = 0; // states with a sound loaded so far, under presetLock
    // A timer calling one function (JUCE 7.0.5 has no TimedCallback).
    struct CallbackTimer final : juce::Timer
    {
        explicit CallbackTimer (std::function<void()> f) : callback (std::move (f)) {}
        void timerCallback() override { callback(); }
        std::function<void()> callback;
    };
    CallbackTimer presetCaptureTimer { [this] { captureSynthPreset(); } };

    // The chord sequencer that SynthCore's render hands each block to; the block's own
    // helpers live in QelChordsAudioProcessorBlock.cpp.
public:
    RealtimeChordify& getSequencer() noexcept { return *sequencer; }

private:
    std::unique_ptr<RealtimeChordify> sequencer;
    bool wasRealtime = false;
    int32_t resultsConsumed = 0;
    SequencerSnapshot tickSnapshot;                              // filled by every tick, kept off the stack
    std::array<ChordResult, RealtimeChordify::ringSize> drained; // one tick's results
    struct SyncedVoicing
    {
        std::vector<int> notes;
        int root = -2; // -2: never sent
        int octave = -2;

        bool operator== (const SyncedVoicing&) const = default;
        HcVoicing toHcVoicing() const noexcept;
    } syncedVoicing;
    // Message thread: the palette's voicing to lead on from, as the sequencer is sent it.
    SyncedVoicing readInterfaceVoicing() const;

    // The parameters as the block reads them.
    std::atomic<float>* chordifyOn = nullptr;
    std::atomic<float>* midiThru = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelChordsAudioProcessor)
};
} // namespace qel::plugin
