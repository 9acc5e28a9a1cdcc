#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "midi/MidiEngine.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/HostParameters.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"

namespace qel::plugin
{
std::atomic<int> QelChordsAudioProcessor::liveInstances { 0 };

juce::AudioProcessorValueTreeState::ParameterLayout QelChordsAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& p : qel::hostParameterLayout())
    {
        const juce::ParameterID id { juce::String (p.id), 1 };
        const juce::String name (p.name);
        switch (p.kind)
        {
            case HostParameterKind::Float:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, name, juce::NormalisableRange<float> (p.low, p.high, p.interval, p.skew), p.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (juce::String (p.unit))));
                break;
            case HostParameterKind::Choice:
            {
                juce::StringArray choices;
                for (const char* c : p.choices)
                    choices.add (juce::String::fromUTF8 (c));
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, choices, (int) p.defaultValue));
                break;
            }
            case HostParameterKind::Switch:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, name, p.defaultValue >= 0.5f));
                break;
        }
    }
    return layout;
}

QelChordsAudioProcessor::QelChordsAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      synthCore (std::make_shared<qel_chords::SynthCore>()),
      midiEngine (std::make_shared<qel_chords::MidiEngine> (noMidiPorts)),
      dispatch (std::make_unique<qel_chords::HostParameterDispatch> (*synthCore)),
      parameters (*this, nullptr, stateType, createParameterLayout())
{
    ++liveInstances;
    chordifyOn = parameters.getRawParameterValue ("chordify_on");
    midiThru = parameters.getRawParameterValue ("midi_thru");

    midiEngine->setOutputSink ([this] (const juce::MidiMessage& m) { queueOutgoingMidi (m); });

    for (int i = 0; i < qel_chords::HostParameterDispatch::parameterCount; ++i)
        parameters.addParameterListener (juce::String (dispatch->idAt (i)), this);
    pushAllParametersToSynth();

    lookAndFeel = std::make_unique<qel::QelLookAndFeel>();
    qel::initThemeSystem();
    qel::initThemeFromSettings (lookAndFeel.get());

    sequencer = std::make_unique<RealtimeChordify> (synthCore.get(), (uint32_t) juce::Random::getSystemRandom().nextInt());
    synthCore->sequencer = sequencer.get();

    timerCallback();
    startTimerHz (30);

    captureSynthPreset();
    presetCaptureTimer.startTimer (1000);
}

QelChordsAudioProcessor::~QelChordsAudioProcessor()
{
    stopTimer();
    presetCaptureTimer.stopTimer();
    cancelPendingUpdate();
    for (int i = 0; i < qel_chords::HostParameterDispatch::parameterCount; ++i)
        parameters.removeParameterListener (juce::String (dispatch->idAt (i)), this);
    synthCore->sequencer = nullptr;
    syncedVoicing.notes.clear();
    sequencer.reset();
    lookAndFeel.reset();
    if (--liveInstances == 0)
        qel::shutdownDataStores();
}

// ---------------------------------------------------------------------------------------------
// Parameters

void QelChordsAudioProcessor::parameterChanged (const juce::String& parameterId, float value)
{
    dispatch->parameterChanged (std::string_view (parameterId.toRawUTF8()), value);
}

void QelChordsAudioProcessor::pushAllParametersToSynth()
{
    for (int i = 0; i < qel_chords::HostParameterDispatch::parameterCount; ++i)
    {
        const auto* value = parameters.getRawParameterValue (juce::String (dispatch->idAt (i)));
        dispatch->parameterChanged (i, value != nullptr ? value->load() : 0.0f);
    }
}

void QelChordsAudioProcessor::writePresetToParameters (const qel::SynthPreset& preset)
{
    for (const auto& [index, value] : qel_chords::HostParameterDispatch::presetValues (preset))
        if (auto* p = parameters.getParameter (juce::String (dispatch->idAt (index))))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// ---------------------------------------------------------------------------------------------
// State

void QelChordsAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement root (stateRoot);
    if (auto xml = parameters.copyState().createXml())
        root.addChildElement (xml.release());
    if (juce::MessageManager::existsAndIsCurrentThread())
        captureSynthPreset();
    {
        const juce::ScopedLock lock (presetLock);
        if (capturedSynthPreset.isNotEmpty())
            root.setAttribute ("synth_preset", capturedSynthPreset);
    }
    copyXmlToBinary (root, destination);
}

void QelChordsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    const auto* element = xml->hasTagName (stateType) ? xml.get() : xml->getChildByName (stateType);
    if (element != nullptr)
    {
        parameters.replaceState (juce::ValueTree::fromXml (*element));
        pushAllParametersToSynth();
    }
    if (xml->hasAttribute ("synth_preset"))
    {
        {
            const juce::ScopedLock lock (presetLock);
            pendingSynthPreset = xml->getStringAttribute ("synth_preset");
            capturedSynthPreset = pendingSynthPreset;
        }
        triggerAsyncUpdate();
    }
}

// The interface takes a loaded sound, and the current sound is captured, once the main
// content is there.
void QelChordsAudioProcessor::handleAsyncUpdate() {}

void QelChordsAudioProcessor::captureSynthPreset() {}

// ---------------------------------------------------------------------------------------------
// Timer

void QelChordsAudioProcessor::timerCallback()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        dispatch->syncMirrors();
}
} // namespace qel::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qel::plugin::QelChordsAudioProcessor();
}
