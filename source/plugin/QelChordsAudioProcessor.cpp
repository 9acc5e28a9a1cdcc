#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "app/MainContent.h"
#include "midi/MidiEngine.h"
#include "pages/AppToolbar.h"
#include "pages/SoundPane.h"
#include "plugin/PluginEditor.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "stores/HostParameters.h"
#include "stores/SynthPreset.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    for (auto* parameter : juce::AudioProcessor::getParameters())
        finiteGuard.watch (*parameter);
    pushAllParametersToSynth();

    // The interface lives on JUCE's message thread, which on Linux is not the thread the host
    // builds and destroys the processor on: both run there, the host's thread waiting.
    onMessageThread ([this] { buildInterface(); });
}

QelChordsAudioProcessor::~QelChordsAudioProcessor()
{
    onMessageThread ([this] { destroyInterface(); });
    for (int i = 0; i < qel_chords::HostParameterDispatch::parameterCount; ++i)
        parameters.removeParameterListener (juce::String (dispatch->idAt (i)), this);
    for (auto* parameter : juce::AudioProcessor::getParameters())
        parameter->removeListener (&finiteGuard);
    if (--liveInstances == 0)
        qel::shutdownDataStores();
}

void QelChordsAudioProcessor::onMessageThread (const std::function<void()>& work)
{
    // The VST3 wrapper destroys the processor holding the message-thread lock: the message
    // thread is then held still, and waiting for it would never end.
    auto* messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread() || messages->currentThreadHasLockedMessageManager())
    {
        work();
        return;
    }
    messages->callFunctionOnMessageThread (
        [] (void* w) -> void* {
            (*static_cast<const std::function<void()>*> (w))();
            return nullptr;
        },
        const_cast<std::function<void()>*> (&work));
}

void QelChordsAudioProcessor::buildInterface()
{
    lookAndFeel = std::make_unique<qel::QelLookAndFeel>();
    qel::initThemeSystem();
    qel::initThemeFromSettings (lookAndFeel.get());

    mainContent = std::make_unique<qel::MainContent> (synthCore.get(), midiEngine.get(), qel::MainContent::Flavour::plugin());
    mainContent->setLookAndFeel (lookAndFeel.get());
    installThemeHooks();

    // The Sound page loaded its own last sound into the engine: the parameters hold the sound
    // the host knows, so they go in again and the page follows them.
    pushAllParametersToSynth();
    mainContent->getSoundPage().syncFromEngine();
    mainContent->getToolbar().setVolume (juce::roundToInt (synthCore->getVolume() * 100.0f), false);
    mainContent->getToolbar().setVolumeMuted (synthCore->isMuted());
    for (int i = 0; i < qel_chords::HostParameterDispatch::parameterCount; ++i)
        hostSoundEdits.hostChanged (i);

    sequencer = std::make_unique<RealtimeChordify> (synthCore.get(), (uint32_t) juce::Random::getSystemRandom().nextInt());
    synthCore->sequencer = sequencer.get();

    mainContent->onChordPlayed = [this] { syncVoicingNow(); };

    timerCallback();
    startTimerHz (30);

    captureSynthPreset();
    presetCaptureTimer.startTimer (1000);
}

void QelChordsAudioProcessor::destroyInterface()
{
    stopTimer();
    presetCaptureTimer.stopTimer();
    cancelPendingUpdate();
    if (mainContent != nullptr)
        mainContent->onChordPlayed = nullptr;
    synthCore->sequencer = nullptr;
    syncedVoicing.notes.clear();
    sequencer.reset();
    // The interface goes before the look-and-feel it draws with.
    if (mainContent != nullptr)
        mainContent->setLookAndFeel (nullptr);
    mainContent.reset();
    lookAndFeel.reset();
}

juce::AudioProcessorEditor* QelChordsAudioProcessor::createEditor()
{
    return new QelChordsAudioProcessorEditor (*this);
}

void QelChordsAudioProcessor::installThemeHooks()
{
    mainContent->setOnCycleTheme ([this] (int step) {
        qel::cycleTheme (step, lookAndFeel.get());
        if (mainContent != nullptr)
            qel::QelLookAndFeel::resetComponentColours (*mainContent);
    });
    mainContent->setOnThemeSelected ([this] (const std::string& themeId) {
        qel::selectTheme (juce::String (themeId), lookAndFeel.get());
        qel::saveThemeSetting();
        if (mainContent != nullptr)
            qel::QelLookAndFeel::resetComponentColours (*mainContent);
    });
}

HcVoicing QelChordsAudioProcessor::SyncedVoicing::toHcVoicing() const noexcept
{
    HcVoicing v {};
    v.count = (std::uint8_t) std::min<size_t> (notes.size(), HC_MAX_VOICING_NOTES);
    for (int i = 0; i < v.count; ++i)
        v.notes[i] = (std::int16_t) juce::jlimit (-32768, 32767, notes[(size_t) i]);
    return v;
}

QelChordsAudioProcessor::SyncedVoicing QelChordsAudioProcessor::readInterfaceVoicing() const
{
    SyncedVoicing v;
    mainContent->getPalettePage().getLastVoicing (v.notes, v.root, v.octave);
    return v;
}

// The interface played a chord: the sequencer drops its own and leads on from this one.
void QelChordsAudioProcessor::syncVoicingNow()
{
    if (sequencer == nullptr || mainContent == nullptr)
        return;
    syncedVoicing = readInterfaceVoicing();
    sequencer->setVoicing (syncedVoicing.toHcVoicing(), (std::uint8_t) syncedVoicing.root, (std::int8_t) syncedVoicing.octave);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void QelChordsAudioProcessor::parameterChanged (const juce::String& parameterId, float value)
{
    const int index = dispatch->indexOf (std::string_view (parameterId.toRawUTF8()));
    // What the parameter holds now: the toolkit's copy passed in can be older when the host
    // changes the parameter on its thread while the host is told a value on this one.
    if (const auto* parameter = parameters.getParameter (parameterId))
        value = parameter->convertFrom0to1 (parameter->getValue());
    if (! std::isfinite (value))
        return; // refused by the finite guard, which puts the last finite value back
    dispatch->parameterChanged (index, value);
    // On the message thread the page's earlier edits are told from this one; elsewhere the
    // page is not to be touched, and its edits in the same second count as the newer.
    const bool here = juce::MessageManager::existsAndIsCurrentThread();
    if (here && mainContent != nullptr)
    {
        const auto seen = hostSoundEdits.counts();
        hostSoundEdits.notePageSound (mainContent->getCurrentSynthPreset(), seen);
    }
    hostSoundEdits.hostChanged (index);
    // On the message thread the change is in SynthCore's mirrors already.
    if (here && index >= 0 && index < HostSoundEdits::parameterCount)
        mirroredChanges[(size_t) index] = hostSoundEdits.counts()[(size_t) index];
}

void QelChordsAudioProcessor::FiniteGuard::parameterValueChanged (int index, float newValue)
{
    if (index < 0 || index >= (int) held.size())
        return;
    if (std::isfinite (newValue))
    {
        held[(size_t) index].store (newValue, std::memory_order_relaxed);
        return;
    }
    // NaN or infinity from the host: the parameter goes back to the last finite value at once,
    // before the block, the sound or a save can meet it. Inside the host's own change the
    // wrapper passes nothing back, so the next tick tells the host the value kept.
    refused[(size_t) index].store (true, std::memory_order_relaxed);
    if (auto* parameter = owner.juce::AudioProcessor::getParameters()[index])
        parameter->setValueNotifyingHost (held[(size_t) index].load (std::memory_order_relaxed));
}

void QelChordsAudioProcessor::FiniteGuard::tellHost()
{
    for (int i = 0; i < (int) refused.size(); ++i)
        if (refused[(size_t) i].exchange (false, std::memory_order_relaxed))
            if (auto* parameter = owner.juce::AudioProcessor::getParameters()[i])
                parameter->sendValueChangedMessageToListeners (parameter->getValue());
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
        {
            // The value the sound gives back keeps its stored bits, so a reload changes none.
            const float target = p->convertTo0to1 (value);
            p->setValueNotifyingHost (std::abs (target - p->getValue()) < 1.0e-6f ? p->getValue() : target);
        }
    // The sound and the parameters agree again.
    hostSoundEdits.forgetAll();
}

// ---------------------------------------------------------------------------------------------
// State

void QelChordsAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement root (stateRoot);
    if (auto xml = savedParameters().createXml())
        root.addChildElement (xml.release());
    if (juce::MessageManager::existsAndIsCurrentThread())
        captureSynthPreset();
    juce::String sound;
    {
        const juce::ScopedLock lock (presetLock);
        sound = capturedSynthPreset;
        // Elsewhere the interface is not to be touched: the host's changes that the captured
        // sound does not hold go over it instead, read under the lock with which a capture
        // publishes the two together.
        if (sound.isNotEmpty() && pendingSynthPreset.isEmpty() && ! juce::MessageManager::existsAndIsCurrentThread() && hostSoundEdits.any())
        {
            qel::SynthPreset preset;
            if (qel::parseSynthPresetText (sound.toStdString(), preset))
            {
                hostSoundEdits.overlay (preset, [this] (int index) { return dispatch->getValue (index); });
                sound = juce::String (qel::serialiseSynthPreset (qel::SoundPane::sanitizePreset (preset)));
            }
        }
    }
    if (sound.isNotEmpty())
        root.setAttribute ("synth_preset", sound);
    copyXmlToBinary (root, destination);
}

// What each parameter holds, whatever text it was loaded from. It is never a non-finite value
// (they are refused where they enter), and the toolkit's writer must never meet one.
juce::ValueTree QelChordsAudioProcessor::savedParameters()
{
    auto tree = parameters.copyState();
    for (auto child : tree)
        if (const auto id = child.getProperty ("id").toString(); const auto* parameter = parameters.getParameter (id))
        {
            const int index = dispatch->indexOf (std::string_view (id.toRawUTF8()));
            const float value = parameter->convertFrom0to1 (parameter->getValue());
            child.setProperty ("value", std::isfinite (value) ? value : (index >= 0 ? dispatch->getValue (index) : 0.0f), nullptr);
        }
    return tree;
}

// The parameter tree as it is, each parameter taking the first value of the first PARAM that
// names it, so that one value counts however often the text names one. A PARAM without a value
// gives the default, as the toolkit does; a value that is no finite number leaves the parameter.
juce::ValueTree QelChordsAudioProcessor::loadedParameters (const juce::XmlElement& element)
{
    auto tree = parameters.copyState();
    for (auto child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        auto* parameter = parameters.getParameter (id);
        const juce::XmlElement* loaded = nullptr;
        for (const auto* param : element.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
            {
                loaded = param;
                break;
            }
        if (parameter == nullptr || loaded == nullptr)
            continue;
        if (! loaded->hasAttribute ("value"))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else if (const auto value = (float) loaded->getStringAttribute ("value").getDoubleValue(); std::isfinite (value))
            child.setProperty ("value", value, nullptr);
    }
    return tree;
}

void QelChordsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;
    // Off the message thread the parameters reach the sound through the dispatch's slots,
    // never through the command ring or SynthCore's mirrors.
    const auto* element = xml->hasTagName (stateType) ? xml.get() : xml->getChildByName (stateType);
    if (element != nullptr)
    {
        parameters.replaceState (loadedParameters (*element));
        pushAllParametersToSynth();
    }
    if (xml->hasAttribute ("synth_preset"))
    {
        const auto text = xml->getStringAttribute ("synth_preset");
        {
            const juce::ScopedLock lock (presetLock);
            pendingSynthPreset = text;
            capturedSynthPreset = text;
            ++soundLoads;
        }
        // The sound's parameters take its values now, on whichever thread the host loads: a
        // save before the interface shows the sound then holds what it holds after, and the
        // host learns the final values with the load itself.
        if (qel::SynthPreset preset; qel::parseSynthPresetText (text.toStdString(), preset))
            writePresetToParameters (qel::SoundPane::sanitizePreset (preset));
        if (juce::MessageManager::existsAndIsCurrentThread())
            applyPendingSynthPreset();
        else
            triggerAsyncUpdate();
    }
}

void QelChordsAudioProcessor::applyPendingSynthPreset()
{
    // The loaded sound stays pending until it is shown, so that a save meanwhile returns it.
    juce::String text;
    std::uint64_t load = 0;
    {
        const juce::ScopedLock lock (presetLock);
        text = pendingSynthPreset;
        load = soundLoads;
    }
    // Only while no newer state arrived: that one is the sound to save and to show next.
    const auto done = [this, &text, load] {
        const juce::ScopedLock lock (presetLock);
        if (soundLoads != load)
            return;
        if (text.isNotEmpty())
            capturedSynthPreset = text;
        pendingSynthPreset.clear();
    };
    qel::SynthPreset preset;
    if (text.isEmpty() || mainContent == nullptr || ! qel::parseSynthPresetText (text.toStdString(), preset))
    {
        // An unreadable sound stays the saved one until the next capture.
        done();
        return;
    }

    // The Sound page takes the whole sound, the toolbar its volume and mute; the parameters
    // hold its values since the load.
    mainContent->applySynthPreset (preset);
    writePresetToParameters (qel::SoundPane::sanitizePreset (preset));
    // The page shows the loaded sound: it stays the saved one, byte for byte, until the next
    // capture finds a change.
    const auto seen = hostSoundEdits.counts();
    hostSoundEdits.notePageSound (mainContent->getCurrentSynthPreset(), seen);
    done();
}

void QelChordsAudioProcessor::handleAsyncUpdate()
{
    applyPendingSynthPreset();
    timerCallback();
}

void QelChordsAudioProcessor::captureSynthPreset()
{
    if (mainContent == nullptr)
        return;
    std::uint64_t load = 0;
    {
        // A loaded sound not yet shown stays the one to save.
        const juce::ScopedLock lock (presetLock);
        if (pendingSynthPreset.isNotEmpty())
            return;
        load = soundLoads;
    }
    // Sanitised as the page takes a sound, so that a loaded sound comes back unchanged. The
    // page can show only the host's changes that reached SynthCore's mirrors by the last tick
    // (or the message thread's own): one made since stays newer than the page.
    const auto sound = qel::SoundPane::sanitizePreset (hostSoundEdits.merge (
        mainContent->getCurrentSynthPreset(), mirroredChanges, [this] (int index) { return dispatch->getValue (index); }));
    const juce::String text (qel::serialiseSynthPreset (sound));
    const juce::ScopedLock lock (presetLock);
    // A state loaded meanwhile on the host's thread is newer than the sound read here.
    if (soundLoads == load)
    {
        capturedSynthPreset = text;
        hostSoundEdits.publish();
    }
}

juce::String QelChordsAudioProcessor::getCapturedSynthPreset() const
{
    const juce::ScopedLock lock (presetLock);
    return capturedSynthPreset;
}

// ---------------------------------------------------------------------------------------------
// Timer

void QelChordsAudioProcessor::timerCallback()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The host's values that reach SynthCore's mirrors now are no edits of the Sound page,
        // which reads some of them.
        // Counted first: the mirrors then take values at least as new as those counted.
        mirroredChanges = hostSoundEdits.counts();
        if (mainContent != nullptr)
        {
            const auto before = mainContent->getCurrentSynthPreset();
            dispatch->syncMirrors();
            hostSoundEdits.hostValuesReachedPage (before, mainContent->getCurrentSynthPreset());
        }
        else
            dispatch->syncMirrors();
        reportTail(); // the host's own edits are in the mirror now
        finiteGuard.tellHost();
    }
    if (sequencer == nullptr || mainContent == nullptr)
        return;

    // What the interface shows, for the sequencer's next block.
    mainContent->fillChordifySettings (tickSnapshot.settings);
    tickSnapshot.legato = mainContent->getToolbar().isLegato() ? 1 : 0;
    tickSnapshot.midiChannel = juce::jlimit (0, 15, midiEngine->outputChannel);
    sequencer->publishSettings (tickSnapshot);

    // What the sequencer played: shown unless the interface has played a chord since.
    int count = 0;
    while (count < (int) drained.size() && sequencer->popResult (drained[(size_t) count]))
        ++count;
    // A stop followed by a newer chord in the same tick: that chord already replaced what
    // sounded, and stopping now would silence it while its key is held.
    int lastChordOn = -1;
    for (int i = 0; i < count; ++i)
        if (drained[(size_t) i].event.type == HC_CHORDIFY_CHORD_ON && ! drained[(size_t) i].releasesInterfaceChord)
            lastChordOn = i;
    for (int i = 0; i < count; ++i)
    {
        const auto& result = drained[(size_t) i];
        ++resultsConsumed;
        if (result.sequence != sequencer->getMessageSequence())
            continue;
        const bool superseded = i < lastChordOn && drained[(size_t) lastChordOn].sequence == result.sequence;
        if (result.releasesInterfaceChord)
            mainContent->endChordTakenFromHostKeys (superseded);
        else
            mainContent->showChordResult (result.event, superseded);
    }

    // A voicing changed in the interface reaches the sequencer once it has nothing newer.
    if (auto voicing = readInterfaceVoicing(); ! (voicing == syncedVoicing))
    {
        syncedVoicing = std::move (voicing);
        sequencer->refreshVoicing (syncedVoicing.toHcVoicing(), (std::uint8_t) syncedVoicing.root, (std::int8_t) syncedVoicing.octave,
                                   resultsConsumed);
    }
}
} // namespace qel::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qel::plugin::QelChordsAudioProcessor();
}
