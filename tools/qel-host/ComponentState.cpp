#include "ComponentState.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

// JUCE's hosting keeps a VST3 plug-in's state as binary XML with the component's bytes in
// base64 under "IComponent"; loading that XML hands exactly those bytes to IComponent::setState
// (and to the controller's setComponentState), as a host loading its project does.
juce::MemoryBlock getComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

namespace
{
int usageError (const std::string& message)
{
    std::cerr << "qel-host: " << message << "\n";
    return 2;
}

// "51454c+00*7+ff": hex pieces joined by "+", each repeated N times with "*N"; "00*0" is empty.
std::optional<juce::MemoryBlock> parseBytes (const juce::String& text)
{
    juce::MemoryBlock bytes;
    for (const auto& piece : juce::StringArray::fromTokens (text, "+", ""))
    {
        const auto hex = piece.upToFirstOccurrenceOf ("*", false, false);
        const int times = piece.contains ("*") ? piece.fromFirstOccurrenceOf ("*", false, false).getIntValue() : 1;
        if (hex.length() % 2 != 0 || ! hex.containsOnly ("0123456789abcdefABCDEF") || times < 0)
            return std::nullopt;
        juce::MemoryBlock one;
        one.loadFromHexString (hex);
        for (int i = 0; i < times; ++i)
            bytes.append (one.getData(), one.getSize());
    }
    return bytes;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

struct Played
{
    bool finite = true;
    float peak = 0.0f;
};

// A C major triad for a quarter of a second, then its release.
Played playChord (juce::AudioPluginInstance& instance)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 48;
    instance.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (std::max (2, instance.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    Played played;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        for (const int note : { 60, 64, 67 })
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == blocks / 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        buffer.clear();
        instance.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
            {
                const float s = buffer.getSample (c, i);
                if (! std::isfinite (s))
                    played.finite = false;
                else
                    played.peak = std::max (played.peak, std::abs (s));
            }
    }
    instance.releaseResources();
    return played;
}

// Silence is reported, not failed: whether a host's notes sound is the block's business.
std::string describe (const Played& p)
{
    if (! p.finite)
        return "non-finite output";
    if (p.peak <= 0.001f)
        return "finite, silent";
    return "finite, plays at " + juce::String (juce::Decibels::gainToDecibels (p.peak), 1).toStdString() + " dBFS";
}

enum class Outcome
{
    unchanged,
    loaded,
    other
};

const char* name (Outcome o)
{
    if (o == Outcome::unchanged)
        return "unchanged";
    return o == Outcome::loaded ? "loaded" : "changed";
}

struct Result
{
    Outcome outcome;
    Played played;
};

// One state on a fresh instance: what it changed (nothing, or exactly `loaded` when given), and
// whether the instance plays afterwards.
std::optional<Result> tryState (const InstanceFactory& newInstance, const juce::MemoryBlock& state, const juce::MemoryBlock* loaded, std::string& error)
{
    auto instance = newInstance (error);
    if (instance == nullptr)
        return std::nullopt;
    const auto stateBefore = getComponentState (*instance);
    const auto valuesBefore = parameterValues (*instance);
    setComponentState (*instance, state);
    const auto stateAfter = getComponentState (*instance);

    Result r { Outcome::other, {} };
    if (stateAfter == stateBefore && parameterValues (*instance) == valuesBefore)
        r.outcome = Outcome::unchanged;
    else if (loaded != nullptr && stateAfter == *loaded)
        r.outcome = Outcome::loaded;
    r.played = playChord (*instance);
    return r;
}

// A real saved state: a fresh instance with a few settings changed, as a host saves it.
std::optional<juce::MemoryBlock> savedState (const InstanceFactory& newInstance, std::string& error)
{
    auto instance = newInstance (error);
    if (instance == nullptr)
        return std::nullopt;
    for (const auto& [param, text] : { std::pair { "Cutoff", "640" }, { "Waveform", "Square" }, { "Chord Quality", "Minor 7" } })
        for (auto* p : instance->getParameters())
            if (p->getName (100) == param)
                p->setValue (p->getValueForText (text));
    playChord (*instance);
    return getComponentState (*instance);
}

// Every cut of a saved state, from 0 bytes to the whole, each on a fresh instance; with
// shards > 1 only the lengths that leave `shard` over, plus the two that must round-trip. A
// cut that does not read as binary XML must change nothing. The state without its trailer,
// as an older wrapper wrote it, and the whole state must load and save back byte for byte.
int savedCuts (const InstanceFactory& newInstance, int shard, int shards)
{
    std::string error;
    const auto saved = savedState (newInstance, error);
    if (! saved)
        return usageError (error);
    const auto size = (int) saved->getSize();
    if (juce::AudioProcessor::getXmlFromBinary (saved->getData(), size) == nullptr)
        return usageError ("the saved state is not binary XML");
    // Binary XML: a magic number, the text's length, the text and a terminating zero.
    const int withoutTrailer = 9 + (int) juce::ByteOrder::littleEndianInt (saved->begin() + 4);
    std::cout << "saved state " << size << " bytes, " << withoutTrailer << " without its trailer\n";

    int tried = 0, wrong = 0, nonFinite = 0, audible = 0, loaded = 0, changedXml = 0;
    for (int length = 0; length <= size; ++length)
    {
        const bool mustLoad = length == withoutTrailer || length == size;
        if (length % shards != shard && ! mustLoad)
            continue;
        const juce::MemoryBlock cut (saved->getData(), (size_t) length);
        const auto r = tryState (newInstance, cut, &*saved, error);
        if (! r)
            return usageError (error);
        ++tried;
        const bool xml = juce::AudioProcessor::getXmlFromBinary (cut.getData(), length) != nullptr;
        const char* fault = nullptr;
        if (mustLoad && r->outcome != Outcome::loaded)
            fault = "does not round-trip";
        else if (! xml && r->outcome != Outcome::unchanged)
            fault = "is not binary XML but changed the state";
        else if (! r->played.finite)
            fault = "left non-finite output";
        if (fault != nullptr && wrong++ < 10)
            std::cout << "cut " << length << " " << fault << "\n";
        if (! r->played.finite)
            ++nonFinite;
        if (r->played.peak > 0.001f)
            ++audible;
        if (r->outcome == Outcome::loaded)
            ++loaded;
        else if (xml && r->outcome == Outcome::other)
            ++changedXml;
        if (mustLoad && r->outcome == Outcome::loaded)
            std::cout << (length == size ? "the whole state" : "the state without its trailer") << " (" << length
                      << " bytes) round-trips byte for byte\n";
    }
    std::cout << tried << " cuts: " << wrong << " faults, " << nonFinite << " with non-finite output, " << audible << " played, "
              << loaded << " loaded the saved state, " << changedXml << " other XML changed it\n";
    return wrong == 0 ? 0 : 1;
}
} // namespace

int componentStateCommand (const juce::StringArray& args, int from, const InstanceFactory& newInstance)
{
    if ((args.size() == from + 1 || args.size() == from + 2) && args[from] == "--saved-cuts")
    {
        int shard = 0, shards = 1;
        if (args.size() == from + 2)
        {
            shard = args[from + 1].upToFirstOccurrenceOf ("/", false, false).getIntValue();
            shards = args[from + 1].fromFirstOccurrenceOf ("/", false, false).getIntValue();
            if (shards < 1 || shard < 0 || shard >= shards)
                return usageError ("--saved-cuts wants K/N with 0 <= K < N");
        }
        return savedCuts (newInstance, shard, shards);
    }
    if (args.size() != from + 2 || args[from] != "--hex")
        return usageError ("component-state takes --hex BYTES or --saved-cuts");
    const auto state = parseBytes (args[from + 1]);
    if (! state)
        return usageError ("--hex wants hex pieces joined by +, each with an optional *N");

    std::string error;
    const auto r = tryState (newInstance, *state, nullptr, error);
    if (! r)
        return usageError (error);
    std::cout << "state " << state->getSize() << " bytes: " << name (r->outcome) << ", " << describe (r->played) << "\n";
    return r->played.finite ? 0 : 1;
}
