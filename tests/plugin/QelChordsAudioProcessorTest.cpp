// The processor in-process: what it tells a host, its 59 parameters, the way host changes
// and a preset reach the sound, the interface MIDI on its way out, and the saved parameters.
#include "plugin/QelChordsAudioProcessor.h"

#include "midi/MidiEngine.h"
#include "sound/SynthCore.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using qel::plugin::QelChordsAudioProcessor;

namespace
{
// Runs a complete processor without a host and checks what a host would see of it, together with
// the state of the engine behind it. The fixture builds a fresh processor for each test and
// prepares it at 48 kHz for blocks of 256 samples. Its helpers write a parameter in real units,
// render one block and read a parameter back. One MIDI buffer serves as both input and output: a
// test fills it before block() and finds the processor's output in it afterwards. The test of the
// instance count builds its own processors in place of the fixture's.
struct Processor : ::testing::Test
{
    std::unique_ptr<QelChordsAudioProcessor> processor = std::make_unique<QelChordsAudioProcessor>();
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;

    void SetUp() override { processor->prepareToPlay (48000.0, 256); }

    // Clears only the audio. The MIDI buffer stays as the test left it, so what one block sent is
    // the input of the next one unless the test clears it in between.
    void block()
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor->getParameters().getParameter (id);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Takes the value in the parameter's own unit and normalises it, because setValueNotifyingHost
    // wants 0 to 1. For a choice the value is the index of the entry.
    void setReal (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The parameter tree keeps this value in real units, so it compares directly with what setReal
    // was given.
    float real (const char* id) { return processor->getParameters().getRawParameterValue (id)->load(); }
};
} // namespace

TEST_F (Processor, TellsTheHostWhatItIs)
{
    EXPECT_EQ (processor->getName(), "Qel Chords");
    EXPECT_GT (processor->getTailLengthSeconds(), 3.0); // the default sound's echoes and plate
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_FALSE (processor->supportsMPE());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // There is one program only, so a request for program 3 must leave program 0 selected.
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // Fatal, because the bus pointers fetched next are dereferenced without a check.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    const auto* in = processor->getBus (true, 0);
    const auto* out = processor->getBus (false, 0);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (in->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (in->isEnabledByDefault());
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (out->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (out->isEnabledByDefault());
}

TEST_F (Processor, HasTheFiftyNineParametersOfTheTableWithTheirRangesAndDefaults)
{
    const auto layout = qel::hostParameterLayout();
    // Compared with the table by index, so the order of the parameters is pinned as well as their
    // contents.
    const auto& params = processor->getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), 59);
    for (int i = 0; i < 59; ++i)
    {
        const auto& definition = layout[(size_t) i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (definition.id)) << i;
        EXPECT_EQ (p->getVersionHint(), 1) << definition.id;
        EXPECT_EQ (p->getName (100), juce::String (definition.name)) << definition.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, definition.low) << definition.id;
        EXPECT_EQ (range.end, definition.high) << definition.id;
        // The default is kept normalised. Mapping it back through the range can round, hence the
        // float comparison where the limits above are compared exactly.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), definition.defaultValue) << definition.id;
        EXPECT_FLOAT_EQ (real (definition.id.c_str()), definition.defaultValue) << definition.id;
        if (definition.kind == qel::HostParameterKind::Float)
        {
            EXPECT_EQ (range.interval, definition.interval) << definition.id;
            EXPECT_EQ (range.skew, definition.skew) << definition.id;
            EXPECT_EQ (p->getLabel(), juce::String (definition.unit)) << definition.id;
        }
        if (definition.kind == qel::HostParameterKind::Choice)
        {
            const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr) << definition.id;
            ASSERT_EQ (choice->choices.size(), (int) definition.choices.size()) << definition.id;
            for (int c = 0; c < choice->choices.size(); ++c)
                EXPECT_EQ (choice->choices[c], juce::String::fromUTF8 (definition.choices[(size_t) c])) << definition.id;
        }
    }
    // A literal value on purpose: the loop compares the processor only with the table, so a
    // changed default in the table would pass there unnoticed.
    EXPECT_EQ (param ("filter_resonance").getNormalisableRange().convertFrom0to1 (param ("filter_resonance").getDefaultValue()), 5.0f);
}

TEST_F (Processor, TheSoundStartsFromTheParametersNotFromTheEnginesOwnDefaults)
{
    // The engine on its own starts at resonance 0.5; the parameter says 5.
    block();
    // Checked in two places: the target in the engine's insert and the value the core reports to
    // its readers.
    EXPECT_FLOAT_EQ (processor->getSynthCore().engine.insert.resonance.target, 5.0f);
    EXPECT_FLOAT_EQ (processor->getSynthCore().getFilterResonance(), 5.0f);
}

TEST_F (Processor, HostChangesReachTheSoundButInterfaceChangesNeverWriteTheParameters)
{
    auto& core = processor->getSynthCore();
    // Set on the test's own thread, the change is there at once: no block has to run before the
    // core reports it. The second oscillator keeps its wave 1.
    setReal ("waveform", 3.0f); // "Square", on the message thread
    EXPECT_EQ (core.getOscWave (0), 3);
    EXPECT_EQ (core.getOscWave (1), 1);

    // A write from another thread takes the longer way: a block brings it to the engine, and
    // syncMirrors() then brings it to the value the core reports.
    std::thread automation ([&] { setReal ("filter_cutoff", 640.0f); });
    automation.join();
    block();
    // The engine keeps the cutoff as a base 2 logarithm, so 640 Hz is a target of about 9.32.
    EXPECT_FLOAT_EQ (core.engine.insert.cutoffLog2.target, std::log2 (640.0f));
    processor->getDispatch().syncMirrors(); // the 30 Hz timer
    EXPECT_FLOAT_EQ (core.getFilterCutoff(), 640.0f);

    // The way is one-directional: the core goes to 0.2 while the parameter the host sees stays at
    // 0.75.
    core.setVolume (0.2f); // the interface's volume knob
    EXPECT_FLOAT_EQ (real ("volume"), 0.75f);
    EXPECT_FLOAT_EQ (core.getVolume(), 0.2f);
}

TEST_F (Processor, APresetWritesItsFiftyOneParametersAndLeavesTheFiveThatAreNotSound)
{
    // Written before the listener is added, so these calls are not counted. The same values are
    // read back at the end of the test.
    setReal ("quality", 2.0f);
    setReal ("mute", 1.0f);
    setReal ("legato", 0.0f);
    setReal ("playback_mode", 0.0f);
    setReal ("bass", 0.0f);
    setReal ("chordify_on", 0.0f);

    struct Listener : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor->addListener (&host);

    qel::SynthPreset preset;
    preset.osc[0].wave = 0;
    preset.osc[1].wave = 2;
    preset.filter_cutoff = 900.0f;
    preset.filter_resonance = 1.5f;
    preset.adsr[0].attack = 0.5f;
    preset.lfo[1].rate = 4.0f;
    preset.volume = 0.5f;
    processor->writePresetToParameters (preset);
    // Removed here because the listener is a local object, and the processor must not keep a
    // pointer to it after the test.
    processor->removeListener (&host);

    // The count is of notifications, 51 for a processor with 59 parameters. It has to change
    // together with the set of parameters a preset writes.
    EXPECT_EQ (host.changes, 51) << "each write notifies the host";
    EXPECT_EQ (real ("waveform"), 0.0f);
    EXPECT_EQ (real ("osc2_wave"), 2.0f);
    EXPECT_FLOAT_EQ (real ("filter_cutoff"), 900.0f);
    EXPECT_FLOAT_EQ (real ("env_attack"), 0.5f);
    EXPECT_FLOAT_EQ (real ("lfo_b_rate"), 4.0f);
    // No block has run since the preset was written: the core follows the parameters directly.
    EXPECT_FLOAT_EQ (processor->getSynthCore().getFilterResonance(), 1.5f) << "and reaches the sound";
    EXPECT_FLOAT_EQ (processor->getSynthCore().getVolume(), 0.5f);

    EXPECT_EQ (real ("quality"), 2.0f);
    EXPECT_EQ (real ("mute"), 1.0f);
    EXPECT_EQ (real ("legato"), 0.0f);
    EXPECT_EQ (real ("playback_mode"), 0.0f);
    EXPECT_EQ (real ("bass"), 0.0f);
    EXPECT_EQ (real ("chordify_on"), 0.0f);
}

TEST_F (Processor, TheMidiEngineOpensNothingAndItsMessagesLeaveAtTheNextBlocksStart)
{
    auto& engine = processor->getMidiEngine();
    EXPECT_FALSE (engine.isInitialised());
    EXPECT_TRUE (engine.getInputDeviceNames().isEmpty());
    EXPECT_TRUE (engine.getOutputDeviceNames().isEmpty());
    EXPECT_FALSE (engine.createVirtualOutput ("Qel_Chords"));

    setReal ("chordify_on", 0.0f);
    // The chord is only queued here. The block below takes it and puts both notes at sample 0.
    engine.playChordNotes ({ 60, 64 }, { 100, 90 }, false);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 70), 30); // not passed: thru and chordify are off
    block();
    std::vector<std::pair<int, int>> out; // sample, note
    for (const auto e : midi)
        out.emplace_back (e.samplePosition, e.getMessage().getNoteNumber());
    // The output replaces the input: the host's note 50 at sample 30 is no longer in the buffer.
    EXPECT_EQ (out, (std::vector<std::pair<int, int>> { { 0, 60 }, { 0, 64 } }));

    midi.clear();
    engine.releaseChord();
    processor->releaseResources(); // what was queued before never reaches the host
    processor->prepareToPlay (48000.0, 256);
    block();
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (Processor, ThruPassesTheHostsMidiAtItsOwnPositions)
{
    setReal ("midi_thru", 1.0f);
    setReal ("chordify_on", 0.0f); // only the host's own messages
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 70), 30);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 700); // beyond the block: at its last sample
    block();
    std::vector<int> positions;
    for (const auto e : midi)
        positions.push_back (e.samplePosition);
    // The note keeps its position 30. The controller at 700 lies outside the 256 samples and moves
    // to 255, the last position the host reads.
    EXPECT_EQ (positions, (std::vector<int> { 30, 255 }));
}

TEST_F (Processor, SavedParametersComeBackInAFreshInstanceAndBrokenDataChangesNothing)
{
    // Differs from the 2000 Hz of a new instance, so a load that did nothing would show below.
    setReal ("filter_cutoff", 700.0f);
    setReal ("lfo_a_wave", 4.0f);
    setReal ("chordify_on", 0.0f);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // The saved block is JUCE's binary form of XML: an outer state element whose single child is
    // the parameter tree, with one element for each parameter.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QEL_CHORDS_STATE"));
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* params = xml->getChildByName ("QEL_CHORDS");
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->getNumChildElements(), 59);

    // Never prepared: a state must load, and reach the sound, before the host has called
    // prepareToPlay.
    QelChordsAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto freshReal = [&] (const char* id) { return fresh.getParameters().getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (freshReal ("filter_cutoff"), 700.0f);
    EXPECT_EQ (freshReal ("lfo_a_wave"), 4.0f);
    EXPECT_EQ (freshReal ("chordify_on"), 0.0f);
    EXPECT_FLOAT_EQ (fresh.getSynthCore().getFilterCutoff(), 700.0f) << "the sound follows the loaded parameters";
    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    // Saving straight after loading gives the same bytes, so the round trip neither loses nor
    // reorders anything.
    EXPECT_EQ (again, saved);

    // Only the parameters, as the tree writes them: restored as well.
    juce::MemoryBlock bare;
    juce::AudioProcessor::copyXmlToBinary (*params, bare);
    // Moved away first: without a real restore the parameter would stay at 300.
    setReal ("filter_cutoff", 300.0f);
    processor->setStateInformation (bare.getData(), (int) bare.getSize());
    EXPECT_FLOAT_EQ (real ("filter_cutoff"), 700.0f);

    // Not binary XML at all.
    const char garbage[] = "VC2!\xff\xff\xff\x7f not a state";
    // Neither this call nor the null pointer with size zero may touch a parameter: the 700
    // restored above must still be there.
    processor->setStateInformation (garbage, (int) sizeof garbage);
    processor->setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (real ("filter_cutoff"), 700.0f);
}

TEST (ProcessorInstances, EachInstanceHasItsOwnEnginesAndTheCountFollowsTheirLives)
{
    // The count covers the whole program, so the test compares with the number at its start and
    // not with zero.
    const int before = QelChordsAudioProcessor::getLiveInstanceCount();
    auto a = std::make_unique<QelChordsAudioProcessor>();
    auto b = std::make_unique<QelChordsAudioProcessor>();
    EXPECT_EQ (QelChordsAudioProcessor::getLiveInstanceCount(), before + 2);
    EXPECT_NE (&a->getSynthCore(), &b->getSynthCore());
    EXPECT_NE (&a->getMidiEngine(), &b->getMidiEngine());

    // Changed in the first instance only. The second one keeps 2000 Hz, which shows that the
    // engines share no cutoff.
    auto* p = a->getParameters().getParameter ("filter_cutoff");
    p->setValueNotifyingHost (p->convertTo0to1 (250.0f));
    EXPECT_FLOAT_EQ (a->getSynthCore().getFilterCutoff(), 250.0f);
    EXPECT_FLOAT_EQ (b->getSynthCore().getFilterCutoff(), 2000.0f);

    a.reset();
    EXPECT_EQ (QelChordsAudioProcessor::getLiveInstanceCount(), before + 1);
    b.reset();
    EXPECT_EQ (QelChordsAudioProcessor::getLiveInstanceCount(), before);
}

TEST_F (Processor, ProcessBlockAllocatesNothingWithNotesThruAutomationAndInterfaceMidi)
{
    setReal ("midi_thru", 1.0f);
    // One block before the counting starts, so anything the first one sets up is not measured.
    block();
    uint64_t made = 0;
    // Stands for the audio thread. Until the join, only this thread touches the two buffers and
    // the total.
    std::thread audio ([&] {
        for (int b = 0; b < 200; ++b)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), b % 256);
            // Called directly on the audio thread, as automation may arrive there: the cutoff
            // moves from 300 up to 496 in steps of 7.
            if (b % 7 == 0)
                processor->parameterChanged ("filter_cutoff", 300.0f + (float) b);
            if (b % 11 == 0)
                processor->parameterChanged ("lfo_b_depth", -0.5f);
            // Opened after the events are added, so the test's own filling of the MIDI buffer is
            // not counted.
            qel::test::ScopedAllocationCount count;
            processor->processBlock (buffer, midi);
            made += count.allocations();
        }
    });
    // Plays chords from the interface's side while the blocks run, so both sides use the queue at
    // the same time.
    for (int i = 0; i < 50; ++i)
        processor->getMidiEngine().playChordNotes ({ 48, 55 }, { 90, 90 }, false);
    // The total is a plain integer, so it may be read only after the thread has ended.
    audio.join();
    EXPECT_EQ (made, 0u);
}
