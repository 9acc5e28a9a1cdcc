// The host's project keeps the parameters and the whole sound: what a saved state holds, what
// a fresh instance makes of it, what happens to states that are partial or broken, and loads
// and saves on threads other than JUCE's message thread.
#include "plugin/PluginState.h"
#include "plugin/QelChordsAudioProcessor.h"

#include "app/MainContent.h"
#include "pages/SoundPane.h"
#include "sound/SynthCore.h"
#include "stores/SynthPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

using qel::plugin::QelChordsAudioProcessor;

namespace
{
// A sound the parameters cannot hold all of: effects, rack order and routing besides the
// fields that are parameters too.
qel::SynthPreset distinctSound()
{
    auto sound = qel::SoundPane::initSound();
    sound.osc[0].wave = 3;
    sound.filter_cutoff = 640.0f;
    sound.adsr[0].decay = 1.25f;
    sound.reverb_enabled = true;
    sound.reverb_mix = 0.6f;
    sound.chorus_rate = 1.5f;
    sound.fx_rack = { 3, 0 };
    return sound;
}

juce::MemoryBlock save (QelChordsAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (QelChordsAudioProcessor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::String soundOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getStringAttribute ("synth_preset") : juce::String();
}

// A state as text, so that a difference shows where it is.
std::string textOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString().replace ("\" ", "\"\n").toStdString() : "(no state)";
}

float real (QelChordsAudioProcessor& p, const char* id) { return p.getParameters().getRawParameterValue (id)->load(); }

void setReal (QelChordsAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

const qel::SynthPreset& shownSound (QelChordsAudioProcessor& p) { return p.getMainContent()->getSoundPage().getCurrentSound(); }

qel::SynthPreset parsed (const juce::String& text)
{
    qel::SynthPreset preset;
    EXPECT_TRUE (qel::parseSynthPresetText (text.toStdString(), preset)) << text;
    return preset;
}

void expectDistinctSound (const qel::SynthPreset& s)
{
    EXPECT_EQ (s.osc[0].wave, 3);
    EXPECT_FLOAT_EQ (s.filter_cutoff, 640.0f);
    EXPECT_TRUE (s.reverb_enabled);
    EXPECT_FLOAT_EQ (s.reverb_mix, 0.6f);
    EXPECT_FLOAT_EQ (s.chorus_rate, 1.5f);
    EXPECT_EQ (s.fx_rack, (std::vector<int> { 3, 0 }));
}

// Runs JUCE's message loop for a while: the asynchronous update and the timers.
void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct ParameterNotifications : juce::AudioProcessorListener
{
    std::set<int> indices;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (PluginState, ASavedStateHoldsTheParametersAndTheWholeSoundAndComesBackWhole)
{
    QelChordsAudioProcessor first;
    first.getMainContent()->getSoundPage().applyPreset (distinctSound());
    // Host-only settings: the sound leaves them alone.
    setReal (first, "legato", 0.0f);
    setReal (first, "chordify_on", 0.0f);
    const auto saved = save (first);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QEL_CHORDS_STATE"));
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* params = xml->getChildByName ("QEL_CHORDS");
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->getNumChildElements(), 59);
    int paramElements = 0;
    for (const auto* child : params->getChildIterator())
        paramElements += child->hasTagName ("PARAM") && child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (paramElements, 59);
    const auto soundText = soundOf (saved);
    EXPECT_TRUE (juce::JSON::parse (soundText).isObject()) << soundText;
    expectDistinctSound (parsed (soundText));

    // The interface's sound became the parameters' values: a second round trip changes nothing.
    QelChordsAudioProcessor fresh;
    load (fresh, saved);
    expectDistinctSound (shownSound (fresh));
    EXPECT_FLOAT_EQ (real (fresh, "filter_cutoff"), 640.0f) << "the sound's own fields become the parameters";
    EXPECT_FLOAT_EQ (real (fresh, "env_decay"), 1.25f);
    EXPECT_EQ (real (fresh, "chordify_on"), 0.0f);
    EXPECT_EQ (real (fresh, "legato"), 0.0f);
    EXPECT_FLOAT_EQ (fresh.getSynthCore().getFilterCutoff(), 640.0f);
    const auto resaved = save (fresh);
    EXPECT_EQ (soundOf (resaved), soundText);

    QelChordsAudioProcessor third;
    load (third, resaved);
    const auto again = save (third);
    EXPECT_EQ (textOf (again), textOf (resaved));
    EXPECT_EQ (again, resaved) << "saved again, the state is the same byte for byte";
}

// The host's own edits of the sound survive a reload; the interface's later edit of the same
// field wins over an earlier one of the host.
TEST (PluginState, TheHostsEditsOfTheSoundComeBackWithTheProject)
{
    QelChordsAudioProcessor first;
    setReal (first, "filter_cutoff", 640.0f);
    setReal (first, "lfo_b_depth", -0.5f);
    setReal (first, "dist_drive", 4.0f);
    save (first);
    auto sound = first.getMainContent()->getSoundPage().makePresetSnapshot();
    sound.dist_drive = 6.0f;
    first.getMainContent()->getSoundPage().applyPreset (sound);
    const auto saved = save (first);

    QelChordsAudioProcessor fresh;
    load (fresh, saved);
    EXPECT_FLOAT_EQ (real (fresh, "filter_cutoff"), 640.0f);
    EXPECT_FLOAT_EQ (real (fresh, "lfo_b_depth"), -0.5f);
    EXPECT_FLOAT_EQ (real (fresh, "dist_drive"), 6.0f);
    EXPECT_FLOAT_EQ (shownSound (fresh).filter_cutoff, 640.0f);
    EXPECT_FLOAT_EQ (shownSound (fresh).lfo[1].depth, -0.5f);
}

TEST (PluginState, AParameterTheHostSetToNaNIsSavedAsTheValueTheSoundKept)
{
    QelChordsAudioProcessor first;
    setReal (first, "filter_cutoff", 640.0f);
    setReal (first, "osc2_detune", 7.0f);
    for (const char* id : { "filter_cutoff", "osc2_detune" })
        first.getParameters().getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const auto saved = save (first);
    EXPECT_EQ (textOf (saved).find ("value=\"nan"), std::string::npos) << textOf (saved);

    QelChordsAudioProcessor fresh;
    load (fresh, saved);
    EXPECT_FLOAT_EQ (real (fresh, "filter_cutoff"), 640.0f);
    EXPECT_FLOAT_EQ (real (fresh, "osc2_detune"), 7.0f);
    EXPECT_EQ (textOf (save (fresh)), textOf (saved)) << "the reloaded project saves the same";
}

TEST (PluginState, AParametersOnlyStateRestoresTheParametersAndLeavesTheSound)
{
    QelChordsAudioProcessor source;
    setReal (source, "filter_resonance", 12.0f);
    setReal (source, "lfo_b_rate", 7.0f);
    auto parametersOnly = source.getParameters().copyState().createXml();
    ASSERT_NE (parametersOnly, nullptr);
    EXPECT_TRUE (parametersOnly->hasTagName ("QEL_CHORDS"));

    QelChordsAudioProcessor target;
    target.getMainContent()->getSoundPage().applyPreset (distinctSound());
    save (target); // captures the sound shown
    const auto soundBefore = target.getCapturedSynthPreset();
    load (target, blobOf (*parametersOnly));

    EXPECT_FLOAT_EQ (real (target, "filter_resonance"), 12.0f);
    EXPECT_FLOAT_EQ (real (target, "lfo_b_rate"), 7.0f);
    EXPECT_EQ (target.getCapturedSynthPreset(), soundBefore);
    expectDistinctSound (shownSound (target));
}

// A state whose bytes were changed in place: `from` replaced by `to`, of the same length.
juce::MemoryBlock withBytes (const juce::MemoryBlock& block, const std::string& from, const std::string& to)
{
    std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
    const auto at = bytes.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    EXPECT_EQ (from.size(), to.size());
    if (at != std::string::npos)
        bytes.replace (at, from.size(), to);
    return { bytes.data(), bytes.size() };
}

juce::MemoryBlock binaryXmlAround (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a x=\"<b>\">";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (QEL_TEST_FIXTURES).getChildFile (name).loadFileAsData (block)) << name;
    return block;
}

TEST (PluginState, DataThatIsNoUsableStateChangesNothing)
{
    QelChordsAudioProcessor p;
    p.getMainContent()->getSoundPage().applyPreset (distinctSound());
    setReal (p, "dist_drive", 7.5f);
    const auto good = save (p);
    const auto soundBefore = p.getCapturedSynthPreset();

    // Another usable state, and the same with bytes the toolkit's XML reader cannot read safely.
    QelChordsAudioProcessor other;
    setReal (other, "dist_drive", 3.0f);
    const auto otherState = save (other);
    auto longerLength = otherState;
    static_cast<uint8_t*> (longerLength.getData())[4] += 2; // past the NUL that ends the data

    juce::XmlElement otherRoot ("SOMETHING_ELSE");
    otherRoot.createNewChildElement ("PARAM")->setAttribute ("id", "dist_drive");
    juce::XmlElement badSound ("QEL_CHORDS_STATE");
    badSound.setAttribute ("synth_preset", "{ not a sound");

    const juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock junk (4096);
    juce::Random random (7);
    random.fillBitsRandomly (junk.getData(), junk.getSize());
    juce::MemoryBlock negativeLength (good);
    static_cast<uint8_t*> (negativeLength.getData())[7] = 0xff; // the wrapper's length field

    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
        bool soundTextKept; // an unreadable sound stays the one saved until the next capture
    } cases[] = {
        { "empty", {}, true },
        { "random bytes", junk, true },
        { "truncated state", truncated, true },
        { "a negative length", negativeLength, true },
        { "another plug-in's XML", blobOf (otherRoot), true },
        { "the smallest text that is not UTF-8", fixture ("state-text-not-utf8.bin"), true },
        { "a byte that is not UTF-8", withBytes (otherState, "Preset", "Pres\xf8t"), true },
        { "an overlong UTF-8 sequence", withBytes (otherState, "Preset", "Pre\xc0\xaft"), true },
        { "a UTF-16 surrogate in UTF-8", withBytes (otherState, "Preset", "Pr\xed\xa0\x80t"), true },
        { "a length past the end of the data", longerLength, true },
        { "elements nested 100000 deep", binaryXmlAround (nested (100000)), true },
        { "a sound that does not parse", blobOf (badSound), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (p, c.blob);
        pumpMessages (20);
        EXPECT_FLOAT_EQ (real (p, "dist_drive"), 7.5f);
        EXPECT_FLOAT_EQ (p.getSynthCore().getDistortionDrive(), 7.5f);
        expectDistinctSound (shownSound (p));
        if (c.soundTextKept)
        {
            EXPECT_EQ (p.getCapturedSynthPreset(), soundBefore);
        }
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (textOf (save (p)), textOf (good)) << "saved on the message thread, the shown sound is captured again";
}

TEST (PluginState, AStateIsReadWhenItsTextIsSafeForTheXmlReader)
{
    QelChordsAudioProcessor p;
    const auto state = save (p);
    const auto text = std::string (static_cast<const char*> (state.getData()) + 8, state.getSize() - 9);
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
        bool readable;
    } cases[] = {
        { "a saved state", state, true },
        { "a saved state and what a host keeps after it", [&] {
             auto b = state;
             b.append ("JUCEPrivateData", 15);
             return b;
         }(),
          true },
        { "a text ending at a NUL inside its length", binaryXmlAround (text + std::string ("\0\xff<", 3)), true },
        { "text in UTF-8 of two, three and four bytes", binaryXmlAround ("<a b=\"\xc3\xa9\xe2\x99\xaf\xf0\x9f\x8e\xb9\"/>"), true },
        { "elements nested to the limit", binaryXmlAround (nested (qel::plugin::maxStateNesting)), true },
        { "elements nested one deeper", binaryXmlAround (nested (qel::plugin::maxStateNesting + 1)), false },
        { "a length of zero", binaryXmlAround (""), false },
        { "the header alone", juce::MemoryBlock (state.getData(), 8), false },
        { "a code point beyond U+10FFFF", binaryXmlAround ("<a b=\"\xf4\x90\x80\x80\"/>"), false },
        { "a cut UTF-8 sequence", binaryXmlAround ("<a b=\"\xe2\x99\"/>"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qel::plugin::readStateXml (c.blob.getData(), (int) c.blob.getSize()) != nullptr, c.readable) << c.name;
}

TEST (PluginState, ALoadOnAWorkerThreadIsSavedAtOnceAndReachesTheInterfaceLater)
{
    QelChordsAudioProcessor source;
    source.getMainContent()->getSoundPage().applyPreset (distinctSound());
    setReal (source, "filter_resonance", 12.0f);
    const auto saved = save (source);

    QelChordsAudioProcessor target;
    target.prepareToPlay (48000.0, 256);
    const auto initialShown = shownSound (target);
    auto& core = target.getSynthCore();
    const auto commandsBefore = core.engine.commands.writeIndex.load();
    juce::MemoryBlock savedOnWorker;
    std::thread worker ([&] {
        load (target, saved);
        target.getStateInformation (savedOnWorker);
    });
    worker.join();
    // Off the message thread the loaded parameters wait in their slots for the next block.
    EXPECT_EQ (core.engine.commands.writeIndex.load(), commandsBefore) << "nothing was posted into the command ring";
    EXPECT_FLOAT_EQ (core.getFilterResonance(), 5.0f) << "the mirrors are the message thread's";
    EXPECT_FLOAT_EQ (real (target, "filter_resonance"), 12.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    target.processBlock (buffer, midi);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedOnWorker.getData(), (int) savedOnWorker.getSize());
    ASSERT_NE (xml, nullptr);
    expectDistinctSound (parsed (xml->getStringAttribute ("synth_preset")));
    EXPECT_EQ (shownSound (target), initialShown) << "the interface takes the sound on the message thread";

    pumpMessages (100);
    expectDistinctSound (shownSound (target));
    EXPECT_FLOAT_EQ (real (target, "filter_cutoff"), 640.0f);
    EXPECT_FLOAT_EQ (real (target, "filter_resonance"), 12.0f) << "the host's edit came with the sound";
    EXPECT_FLOAT_EQ (core.getFilterResonance(), 12.0f);
    EXPECT_EQ (soundOf (save (target)), soundOf (saved));
}

// Run under ThreadSanitizer: a save on the host's thread reads only the captured text and
// the parameter tree, while the interface changes the sound.
TEST (PluginState, SavingOnAnotherThreadLeavesTheInterfaceAlone)
{
    QelChordsAudioProcessor p;
    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 };
    std::thread host ([&] {
        while (! done.load())
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            if (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) != nullptr)
                ++saves;
        }
    });
    auto sound = distinctSound();
    for (int i = 0; i < 40; ++i)
    {
        sound.reverb_mix = 0.01f * (float) i;
        p.getMainContent()->getSoundPage().applyPreset (sound);
        save (p);
    }
    while (saves.load() < 5)
        std::this_thread::yield();
    done = true;
    host.join();
    EXPECT_FLOAT_EQ (parsed (p.getCapturedSynthPreset()).reverb_mix, 0.39f);
}

TEST (PluginState, ALoadedSoundRewritesTheFiftyOneSoundParametersAndTellsTheHostOfEach)
{
    QelChordsAudioProcessor source;
    source.getMainContent()->getSoundPage().applyPreset (distinctSound());
    const auto saved = save (source); // the parameters at their defaults, the sound not

    QelChordsAudioProcessor target;
    ParameterNotifications notifications;
    target.addListener (&notifications);
    load (target, saved);
    target.removeListener (&notifications);

    EXPECT_EQ (notifications.indices.size(), 51u);
    for (const char* id : { "quality", "mute", "legato", "playback_mode", "bass", "chordify_on", "chord_quality", "midi_thru" })
    {
        const int index = target.getParameters().getParameter (id)->getParameterIndex();
        EXPECT_EQ (notifications.indices.count (index), 0u) << id;
    }
    EXPECT_EQ (real (target, "waveform"), 3.0f);
}

// "Filter First" is a flag and an order in the sound: the host's switch must move the order
// too, or the sound saved beside the parameter says otherwise and wins on reload.
TEST (PluginState, TheHostsFilterFirstReachesTheSavedSoundOnEveryThread)
{
    for (const bool onWorker : { false, true })
    {
        SCOPED_TRACE (onWorker ? "saved on a worker thread" : "saved on the message thread");
        QelChordsAudioProcessor first;
        setReal (first, "chain_filter_first", 1.0f);
        juce::MemoryBlock saved;
        if (onWorker)
            std::thread ([&] { first.getStateInformation (saved); }).join();
        else
            saved = save (first);
        const auto sound = parsed (soundOf (saved));
        EXPECT_TRUE (sound.chain_filter_first);
        const auto filter = std::find (sound.fx_order.begin(), sound.fx_order.end(), 0);
        const auto distortion = std::find (sound.fx_order.begin(), sound.fx_order.end(), 1);
        EXPECT_LT (filter, distortion) << "the order follows the flag";

        QelChordsAudioProcessor fresh;
        load (fresh, saved);
        EXPECT_EQ (real (fresh, "chain_filter_first"), 1.0f);
        EXPECT_TRUE (fresh.getSynthCore().isFilterFirst());
        EXPECT_EQ (textOf (save (fresh)), textOf (saved));
    }
}

// A state whose sound and parameters disagree (an older project, another version's save): the
// parameters end as the sound's whatever the host does before the interface took the sound, so
// a save right after the load is the save of a second later.
TEST (PluginState, ASaveRightAfterALoadOnAWorkerIsTheSaveOfASecondLater)
{
    QelChordsAudioProcessor source;
    auto sound = distinctSound();
    sound.chain_filter_first = true;
    setChainOrder (sound, 0, 1, 2);
    source.getMainContent()->getSoundPage().applyPreset (sound);
    const auto original = save (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (original.getData(), (int) original.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildByName ("QEL_CHORDS")->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (id == "filter_cutoff")
            param->setAttribute ("value", 9000.0);
        else if (id == "chain_filter_first")
            param->setAttribute ("value", 0.0);
    }
    const auto disagreeing = blobOf (*xml);

    QelChordsAudioProcessor target;
    juce::MemoryBlock atOnce, later;
    std::thread ([&] {
        load (target, disagreeing);
        target.getStateInformation (atOnce);
    }).join();
    pumpMessages (100);
    std::thread ([&] { target.getStateInformation (later); }).join();

    EXPECT_EQ (textOf (atOnce), textOf (later));
    EXPECT_FLOAT_EQ (real (target, "filter_cutoff"), 640.0f) << "the sound wins";
    EXPECT_EQ (real (target, "chain_filter_first"), 1.0f);
    EXPECT_TRUE (target.getSynthCore().isFilterFirst());
}

// The interface's capture of its sound runs on the message thread while the host loads and
// saves on its own: a capture that read the interface before a load (the sound of the load
// before) must not replace the loaded sound, which the save right after returns.
TEST (PluginState, ACaptureDuringALoadOnTheHostsThreadLeavesTheLoadedSound)
{
    QelChordsAudioProcessor source;
    std::array<juce::MemoryBlock, 2> states;
    std::array<juce::String, 2> sounds;
    for (int i = 0; i < 2; ++i)
    {
        auto sound = distinctSound();
        sound.chorus_rate = 0.5f + (float) i;
        source.getMainContent()->getSoundPage().applyPreset (sound);
        states[(size_t) i] = save (source);
        sounds[(size_t) i] = soundOf (states[(size_t) i]);
    }

    QelChordsAudioProcessor p;
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::thread host ([&] {
        for (int i = 0; i < 1000; ++i)
        {
            const auto k = (size_t) (i % 2);
            load (p, states[k]);
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (soundOf (saved) != sounds[k])
                ++wrong;
        }
        done = true;
    });
    while (! done.load())
    {
        pumpMessages (1); // the loaded sound reaches the interface
        save (p);         // captures on the message thread
    }
    host.join();
    EXPECT_EQ (wrong.load(), 0);
}

namespace
{
// A saved state of `p` whose PARAM `id` carries the value text given (or, with `twice`, a
// second value attribute after it).
juce::MemoryBlock withParamText (QelChordsAudioProcessor& p, const char* id, const char* value, const char* twice = nullptr)
{
    const auto state = save (p);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    const auto tag = "<PARAM id=\"" + juce::String (id) + "\" value=\"";
    const int at = text.indexOf (tag);
    EXPECT_GE (at, 0) << id;
    const int end = text.indexOfChar (at + tag.length(), '"');
    text = text.substring (0, at + tag.length()) + value + "\"" + (twice != nullptr ? " value=\"" + juce::String (twice) + "\"" : "")
           + text.substring (end + 1);
    return binaryXmlAround (text.toStdString());
}

struct LastNotified : juce::AudioProcessorListener
{
    std::map<int, float> values;
    std::mutex lock;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::scoped_lock l (lock);
        values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

// NaN and infinity from the host's automation never reach a parameter: it keeps its value and
// the host is told that value, so that it reads a number back.
TEST (PluginState, AHostsNonFiniteValueLeavesTheParameterAndTheHostReadsTheValueKept)
{
    const struct
    {
        const char* id;
        float held;
    } parameters[] = { { "filter_cutoff", 640.0f }, { "osc2_detune", -7.0f }, { "lfo_a_wave", 3.0f }, { "chordify_on", 0.0f }, { "chain_filter_first", 1.0f } };
    for (const bool onWorker : { false, true })
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (juce::String (onWorker ? "on a worker, " : "on the message thread, ") + juce::String (bad));
            QelChordsAudioProcessor p;
            LastNotified notified;
            p.addListener (&notified);
            for (const auto& c : parameters)
            {
                setReal (p, c.id, c.held);
                auto* param = p.getParameters().getParameter (c.id);
                const auto set = [param, bad] { param->setValueNotifyingHost (bad); };
                if (onWorker)
                    std::thread (set).join();
                else
                    set();
                EXPECT_EQ (real (p, c.id), c.held) << c.id;
                EXPECT_FLOAT_EQ (param->getValue(), param->convertTo0to1 (c.held)) << c.id;
            }
            pumpMessages (100);
            for (const auto& c : parameters)
            {
                auto* param = p.getParameters().getParameter (c.id);
                const std::scoped_lock l (notified.lock);
                EXPECT_FLOAT_EQ (notified.values[param->getParameterIndex()], param->convertTo0to1 (c.held)) << c.id << ": the host is told";
            }
            p.removeListener (&notified);
            for (const char* text : { "value=\"nan", "value=\"-nan", "value=\"inf", "value=\"-inf" })
                EXPECT_EQ (textOf (save (p)).find (text), std::string::npos) << text;
        }
}

// A loaded value that is no finite number leaves the parameter as it was.
TEST (PluginState, ANonFiniteValueInALoadedStateLeavesTheParameter)
{
    for (const char* text : { "nan", "-nan", "inf", "-inf", "1e39" })
    {
        SCOPED_TRACE (text);
        QelChordsAudioProcessor p;
        setReal (p, "filter_resonance", 12.0f);
        setReal (p, "chord_quality", 2.0f);
        setReal (p, "legato", 0.0f);
        // Only the parameters, so that no sound overwrites the sound's own ones.
        auto xml = p.getParameters().copyState().createXml();
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "filter_resonance" || param->getStringAttribute ("id") == "chord_quality")
                param->setAttribute ("value", text);

        QelChordsAudioProcessor fresh;
        setReal (fresh, "filter_resonance", 3.0f);
        setReal (fresh, "chord_quality", 4.0f);
        load (fresh, blobOf (*xml));
        EXPECT_FLOAT_EQ (real (fresh, "filter_resonance"), 3.0f);
        EXPECT_FLOAT_EQ (fresh.getSynthCore().getFilterResonance(), 3.0f);
        EXPECT_EQ (real (fresh, "chord_quality"), 4.0f);
        EXPECT_EQ (real (fresh, "legato"), 0.0f) << "the other parameters load";
        EXPECT_EQ (textOf (save (fresh)).find ("value=\"" + std::string (text)), std::string::npos);
    }
}

// The state saves what each parameter holds, whatever text it was loaded from.
TEST (PluginState, ASaveHoldsEachParametersValueNotTheTextItWasLoadedFrom)
{
    const struct
    {
        const char* id;
        const char* loaded;
        const char* twice;
        const char* saved;
    } cases[] = {
        { "legato", "2", nullptr, "1.0" },
        { "chordify_on", "2", nullptr, "1.0" },
        { "playback_mode", "9", nullptr, "2.0" },
        { "chord_quality", "-5", nullptr, "0.0" },
        { "mute", "1", nullptr, "1.0" },
        { "midi_thru", "1", "0", nullptr },
        { "quality", "2", "1", nullptr },
        { "legato", "0", "2", nullptr },
        { "playback_mode", "9", "0", nullptr },
        { "chord_quality", "3", "3", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.loaded + (c.twice != nullptr ? juce::String (" and ") + c.twice : juce::String()));
        QelChordsAudioProcessor p;
        QelChordsAudioProcessor fresh;
        // The host moved the parameter and back, and saved, before it loads.
        auto* param = fresh.getParameters().getParameter (c.id);
        const float before = param->getValue();
        param->setValueNotifyingHost (before < 0.5f ? 1.0f : 0.0f);
        param->setValueNotifyingHost (before);
        save (fresh);
        load (fresh, withParamText (p, c.id, c.loaded, c.twice));
        const auto once = save (fresh);
        if (c.saved != nullptr)
        {
            EXPECT_NE (textOf (once).find ("id=\"" + std::string (c.id) + "\"\nvalue=\"" + c.saved + "\""), std::string::npos) << textOf (once);
        }
        QelChordsAudioProcessor third;
        load (third, once);
        EXPECT_EQ (textOf (save (third)), textOf (once)) << "save, load and save again";
    }
}

// The host's changes on its own thread reach SynthCore's mirrors at the interface's next tick,
// where the Sound page reads the glide switch and the volume: that is the host's value arriving,
// not an edit of the page, even when the host has changed the parameter again since; and the
// host's thread saves it too.
TEST (PluginState, AHostsValueReachingTheSoundPageIsNoEditOfThePage)
{
    // Also when the page takes the engine's values itself (shown, say), between two ticks.
    {
        QelChordsAudioProcessor p;
        save (p);
        std::thread ([&] { setReal (p, "filter_cutoff", 640.0f); }).join();
        p.timerCallback();
        std::thread ([&] { setReal (p, "filter_cutoff", 900.0f); }).join();
        p.getMainContent()->getSoundPage().syncFromEngine(); // shows 640, what the mirrors hold
        const auto saved = save (p);
        QelChordsAudioProcessor fresh;
        load (fresh, saved);
        EXPECT_FLOAT_EQ (real (fresh, "filter_cutoff"), 900.0f) << "synced from the engine";
    }
    for (const bool saveOnWorker : { false, true })
        for (const auto& [id, first, second] : { std::tuple { "portamento", 1.0f, 0.0f }, std::tuple { "volume", 0.3f, 0.6f } })
        {
            SCOPED_TRACE (juce::String (id) + (saveOnWorker ? ", saved on a worker" : ", saved on the message thread"));
            QelChordsAudioProcessor p;
            save (p); // the page's sound as the processor last looked at it
            std::thread ([&, id = id, first = first] { setReal (p, id, first); }).join();
            p.timerCallback(); // the value reaches the mirrors
            std::thread ([&, id = id, second = second] { setReal (p, id, second); }).join();
            p.timerCallback();
            juce::MemoryBlock saved;
            if (saveOnWorker)
                std::thread ([&] { p.getStateInformation (saved); }).join();
            else
                saved = save (p);

            QelChordsAudioProcessor fresh;
            load (fresh, saved);
            EXPECT_FLOAT_EQ (real (fresh, id), second) << textOf (saved);
        }
}

// The host changes the volume on its own thread while the interface captures its sound, which
// reads the volume from SynthCore: a host change that the capture did not see stays newer than
// the captured sound, so a save right after holds it.
TEST (PluginState, AHostsChangeDuringACaptureStaysInTheSavedSound)
{
    QelChordsAudioProcessor p;
    std::atomic<bool> capturing { false }, idle { true }, stop { false };
    std::atomic<int> changes { 0 };
    std::thread host ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            if (! capturing.load())
            {
                idle = true;
                continue;
            }
            idle = false;
            setReal (p, "volume", 0.01f * (float) (i % 90 + 5));
            ++changes;
        }
    });
    int wrong = 0, rounds = 0;
    for (; rounds < 300 && wrong == 0; ++rounds)
    {
        const int before = changes.load();
        capturing = true;
        while (changes.load() == before)
            std::this_thread::yield();
        save (p); // captures while the host changes the volume
        capturing = false;
        while (! idle.load())
            std::this_thread::yield();
        juce::MemoryBlock saved;
        std::thread ([&] { p.getStateInformation (saved); }).join();
        if (std::abs (parsed (soundOf (saved)).volume - real (p, "volume")) > 1.0e-6f)
            ++wrong;
    }
    stop = true;
    host.join();
    EXPECT_EQ (wrong, 0) << "after " << rounds << " rounds";
}

// Which of the page's sound and the host's parameters is newer, field by field: a change the
// page shows is the page's, but a host change made after the page was read stays the host's,
// however late the page's look is taken.
TEST (PluginState, AHostChangeAfterThePageWasReadStaysNewerThanThePage)
{
    const int volume = 2; // the layout index of "volume"
    const auto hostValue = [] (int index) { return index == 2 ? 0.9f : 0.0f; };
    for (const bool hostChangesAfterTheRead : { false, true })
    {
        SCOPED_TRACE (hostChangesAfterTheRead ? "the host changes after the page was read" : "the page is newer");
        qel::plugin::HostSoundEdits edits;
        auto page = qel::SoundPane::initSound();
        edits.notePageSound (page, edits.counts()); // the first look
        edits.hostChanged (volume);
        const auto seen = edits.counts();
        page.volume = 0.4f; // the page read now shows a change
        if (hostChangesAfterTheRead)
            edits.hostChanged (volume);
        const auto merged = edits.merge (page, seen, hostValue);
        EXPECT_FLOAT_EQ (merged.volume, hostChangesAfterTheRead ? 0.9f : 0.4f);
        edits.publish(); // the merged sound is the saved one
        EXPECT_EQ (edits.any(), hostChangesAfterTheRead);
    }
}

// NaN refused on the host's thread is told to the host from the message thread while the host
// goes on changing the parameter there: the sound, the parameter and a save agree afterwards.
TEST (PluginState, TellingTheHostAValueKeptLeavesTheSoundAndTheParameterAgreeing)
{
    QelChordsAudioProcessor p;
    std::atomic<bool> stop { false };
    std::thread host ([&] {
        auto* volume = p.getParameters().getParameter ("volume");
        for (int i = 0; ! stop.load(); ++i)
            volume->setValueNotifyingHost (i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.01f * (float) (i % 97));
    });
    for (int i = 0; i < 3000; ++i)
        p.timerCallback(); // tells the host the values kept
    stop = true;
    host.join();
    EXPECT_FLOAT_EQ (p.getSynthCore().getVolume(), real (p, "volume"));
    juce::MemoryBlock saved;
    std::thread ([&] { p.getStateInformation (saved); }).join();
    EXPECT_FLOAT_EQ (parsed (soundOf (saved)).volume, real (p, "volume"));
}

// The interface's capture looks at the page, then writes its sound out and publishes it: a save
// on the host's thread in between reads the sound published before, and the host's change that
// the look took must still go over that sound.
TEST (PluginState, ASaveBetweenTheCapturesLookAndItsPublicationHoldsTheHostsChange)
{
    const int volume = 2; // the layout index of "volume"
    const auto hostValue = [] (int index) { return index == 2 ? 0.9f : 0.0f; };
    qel::plugin::HostSoundEdits edits;
    const auto published = qel::SoundPane::initSound();
    edits.notePageSound (published, edits.counts()); // the look behind the published sound
    edits.hostChanged (volume);
    const auto seen = edits.counts();
    auto page = published;
    page.volume = 0.9f; // the page reads the volume the host gave SynthCore
    EXPECT_FLOAT_EQ (edits.merge (page, seen, hostValue).volume, 0.9f);

    // The host's thread saves now, before the capture's sound is published.
    EXPECT_TRUE (edits.any());
    auto saved = published;
    edits.overlay (saved, hostValue);
    EXPECT_FLOAT_EQ (saved.volume, 0.9f) << "the host's change is lost in a save before the capture is published";

    edits.publish(); // the captured sound, holding the host's change, is the saved one now
    EXPECT_FALSE (edits.any());
}

// The same on the processor: the host's thread saves over and over while the interface captures
// its sound on the message thread; every save holds the volume the host set last.
TEST (PluginState, SavesOnTheHostsThreadDuringACaptureHoldTheHostsVolume)
{
    QelChordsAudioProcessor p;
    save (p);
    std::atomic<bool> capturing { false }, idle { true }, stop { false };
    std::atomic<int> wrong { 0 }, saves { 0 };
    std::atomic<float> expected { 0.0f }, found { 0.0f };
    std::thread host ([&] {
        while (! stop.load())
        {
            if (! capturing.load())
            {
                idle = true;
                std::this_thread::yield();
                continue;
            }
            idle = false;
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            ++saves;
            if (const float v = parsed (soundOf (saved)).volume; std::abs (v - expected.load()) > 1.0e-6f)
            {
                found = v;
                ++wrong;
            }
        }
    });
    int rounds = 0;
    for (; rounds < 400 && wrong.load() == 0; ++rounds)
    {
        const float v = 0.01f * (float) (rounds % 90 + 5);
        std::thread ([&] { setReal (p, "volume", v); }).join();
        expected = real (p, "volume");
        p.timerCallback(); // the host's value reaches the interface
        const int before = saves.load();
        capturing = true;
        while (saves.load() == before)
            std::this_thread::yield();
        save (p); // captures on the message thread while the host's thread saves
        capturing = false;
        while (! idle.load())
            std::this_thread::yield();
    }
    stop = true;
    host.join();
    EXPECT_EQ (wrong.load(), 0) << "after " << rounds << " rounds and " << saves.load() << " saves: a save held " << found.load()
                                << ", the host set " << expected.load();
}
