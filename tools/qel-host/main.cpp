// qel-host: loads a VST3 bundle headless through JUCE's VST3 hosting and drives it as a host
// would, for the plug-in's tests. Run without arguments for its usage.
#include "AllocationCounter.h"
#include "ComponentState.h"
#include "FactoryInfo.h"
#include "HostedPlugin.h"
#include "ProcessBlockAllocations.h"
#include "StateDifferences.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorCapture.h"

#include <link.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using qel::tools::bundleFile;
using qel::tools::countOnlyThePlugIn;
using qel::tools::loadInstance;
using qel::tools::moduleOf;

// Printed whole on stderr, with exit code 2, when there are fewer than two arguments or when no
// command in main matches. A known command with the wrong number of arguments, such as cycles
// without its N, also ends there.
const char* const usage = R"(usage:
  qel-host identity BUNDLE [--expect FILE]
      the factory's records, the plug-in's buses and flags and its parameters (id, name,
      unit, steps, default, and the text at 0, 0.25, 0.5, 0.75 and 1 of the range, which
      shows range, skew and step; choices for discrete ones); with --expect, compares with
      FILE and exits 1 at the first difference
  qel-host render BUNDLE [options]
      --rate HZ (48000)  --block N (512)  --samples N (48000)  --instances K (1)
      --to K                   later notes and parameter changes go to instance K
      --note AT:NOTE:VEL:LEN   note-on at absolute sample AT, note-off LEN samples later
      --param AT:NAME:TEXT     at sample AT the parameter named NAME takes the value TEXT,
                               as the plug-in reads it ("800", "Square", "On"); the block
                               is split there, as the host hands changes over at block start
      --load-state FILE  --save-state FILE   (instance 0)
      --wav FILE               instance 0's output (instance K's into FILE.K.wav)
      --midi-out FILE          every MIDI message the plug-in sent, one per line:
                               instance, absolute sample, bytes in hex (on stdout without
                               it or with FILE "-")
      --count-allocations      allocations by the plug-in's code on the audio thread in
                               processBlock, after the first two blocks
      --count-process-block    every allocation (malloc and realloc too) made while the
                               module's process call (JUCE's wrapper and processBlock) runs,
                               but not by the host's own code, after the first two blocks
      --peak-every N           also each instance's peak in every N samples from the start:
                               "instance K window FROM TO peak X dBFS"
      prints each instance's peak in dBFS
  qel-host state BUNDLE
      sets a few parameters, saves, loads into a fresh instance, saves again, and says
      whether the two saved states are byte for byte the same, at once and after the
      plug-in's interface took the loaded sound (exit 1 if not)
  qel-host reload-every BUNDLE
      moves every parameter away from its default through the host, saves at once and
      again after the plug-in's interface had time to capture the sound, loads each state
      into a fresh instance and, after its interface took the sound, compares every
      parameter with the value set and the state saved again with the one loaded (exit 1
      at any difference)
  qel-host refuse-nan BUNDLE
      moves every parameter away from its default, then sets every one to NaN through the
      host, plays a block and lets the plug-in's interface tick; says how many parameters
      the host reads back as set and whether the state saved then is the one saved before
      (exit 1 if not all, or not the same)
  qel-host cycles BUNDLE N
      creates, plays and destroys an instance N times
  qel-host component-state BUNDLE --hex BYTES
      hands a fresh instance BYTES as its raw component state (hex pieces joined by +, each
      repeated N times with *N: "ff*64", "00*0" is empty), plays a chord, and says whether
      the state changed anything and how the instance played (exit 1 on non-finite output)
  qel-host component-state BUNDLE --saved-cuts [K/N]
      the same for a real saved state cut at every length, from 0 bytes to the whole (with
      K/N only the lengths L with L % N == K, and the two below): a cut that is not binary
      XML must change nothing, the state without its trailer and the whole state must load
      and save back byte for byte (exit 1 if not)
  qel-host editor BUNDLE --png FILE [options]
      opens the plug-in's editor in a window (a display is needed), reads the window back
      from the X server into FILE and prints the editor's size; then, in this order:
      --click FX,FY            a left click at that fraction of the editor's width and height
      --note NOTE              a host note held from then on, played through 8 blocks
      --key NAME               a key through the X server ("Right", "ctrl+z"), then 8 blocks
      --release                the host note let go: 8 blocks, the interface's tick, 8 more
                               blocks and, a second later, 8 more
      --reopen                 the editor closed and opened again
      --region NAME:FX,FY,FW,FH
                               a part of the window, in fractions of the editor's size
      after each step the window is read back into FILE.STEP.png and the number of pixels
      that differ from the picture before is printed, for the whole and for each part; each
      step with blocks prints the note-ons and note-offs the plug-in sent and its peak
)";

// Returns 2 so that a command can end with "return fail (...)". The checks in this program return
// 1 when they ran and found a difference, so a script can tell a failed comparison from a run that
// could not be made.
int fail (const std::string& message)
{
    std::cerr << "qel-host: " << message << "\n";
    return 2;
}

std::string quoted (const juce::String& s) { return ("\"" + s + "\"").toStdString(); }

// Seventeen significant digits are enough to read any double back exactly, so two different values
// never print alike. A float is widened first: 0.1f prints as 0.10000000149011612.
std::string number (double v)
{
    std::ostringstream s;
    s.precision (17);
    s << v;
    return s.str();
}

// ---------------------------------------------------------------------------------------------

int identity (const juce::String& bundle, const juce::String& expectPath)
{
    std::string error;
    // This loads the module, reads its factory and unloads it again before JUCE loads it below. An
    // empty text counts as failure.
    const auto factory = describeFactory (moduleOf (bundle).toStdString(), error);
    if (factory.empty())
        return fail (error);

    // Rate and block size are fixed so that the printed lines can be compared from one run to the
    // next.
    auto instance = loadInstance (bundle, 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);

    std::ostringstream out;
    out << factory;
    const auto d = instance->getPluginDescription();
    out << "plugin name " << quoted (d.name) << " vendor " << quoted (d.manufacturerName) << " version " << quoted (d.version)
        << " category " << quoted (d.category) << " instrument " << d.isInstrument << "\n";
    out << "midi in " << instance->acceptsMidi() << " out " << instance->producesMidi() << " programs " << instance->getNumPrograms()
        << " tail " << number (instance->getTailLengthSeconds()) << "\n";
    // Input buses are listed first, then output buses, each group numbered from 0. The order is
    // part of what --expect compares.
    for (const bool input : { true, false })
        for (int i = 0; i < instance->getBusCount (input); ++i)
        {
            const auto* bus = instance->getBus (input, i);
            out << (input ? "input " : "output ") << i << " " << quoted (bus->getName()) << " channels " << bus->getNumberOfChannels()
                << " enabled " << bus->isEnabled() << " default-enabled " << bus->isEnabledByDefault() << "\n";
        }

    const auto& params = instance->getParameters();
    out << "parameters " << params.size() << "\n";
    for (auto* p : params)
    {
        // Only hosted parameters carry an id; for another kind the cast gives null and "?" is
        // printed in its place.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        out << "parameter " << p->getParameterIndex() << " id " << (hosted != nullptr ? hosted->getParameterID().toStdString() : "?")
            << " name " << quoted (p->getName (100)) << " unit " << quoted (p->getLabel()) << " steps " << p->getNumSteps()
            << " default " << number (p->getDefaultValue()) << " " << quoted (p->getText (p->getDefaultValue(), 100)) << " texts";
        for (const float v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            out << " " << quoted (p->getText (v, 100));
        // At least two steps are needed, as the loop divides by steps - 1, and the upper bound
        // keeps finely stepped parameters from printing a huge list. With 4 steps the texts are
        // asked for at 0, 1/3, 2/3 and 1.
        if (const int steps = p->getNumSteps(); p->isDiscrete() && steps >= 2 && steps <= 128)
        {
            juce::StringArray choices;
            for (int i = 0; i < steps; ++i)
                choices.add (p->getText ((float) i / (float) (steps - 1), 100));
            out << " choices " << quoted (choices.joinIntoString ("|"));
        }
        out << "\n";
    }

    const auto text = out.str();
    if (expectPath.isEmpty())
    {
        std::cout << text;
        return 0;
    }
    const auto expected = juce::StringArray::fromLines (bundleFile (expectPath).loadFileAsString());
    const auto actual = juce::StringArray::fromLines (juce::String (text));
    // Runs to the longer of the two lists. StringArray gives an empty string for an index past its
    // end, so a line that only one side has is compared with an empty one and reported unless it
    // is empty too.
    for (int i = 0; i < std::max (expected.size(), actual.size()); ++i)
        if (expected[i] != actual[i])
        {
            std::cout << "line " << (i + 1) << " differs\n  expected: " << expected[i] << "\n  actual:   " << actual[i] << "\n";
            return 1;
        }
    std::cout << "identity as expected: " << actual.size() << " lines\n";
    return 0;
}

// ---------------------------------------------------------------------------------------------

struct NoteEvent
{
    // Both at and length are in samples, with at counted from the start of the render: at 100 and
    // length 50 put the note-off at sample 150. The instance is the --to target in force when the
    // option was read.
    int instance, at, note, velocity, length;
};

struct ParamEvent
{
    // The instance is taken from --to as for notes, and at is the absolute sample that becomes the
    // start of a block.
    int instance, at;
    juce::String name, text;
};

// Filled by parseRender, which also checks the ranges that render relies on: a positive rate and
// block size, at least one instance, and notes and changes that name an existing instance.
struct RenderOptions
{
    double rate = 48000.0;
    // A peakEvery of 0 means that no windows are printed.
    int block = 512, samples = 48000, instances = 1, peakEvery = 0;
    std::vector<NoteEvent> notes;
    std::vector<ParamEvent> params;
    juce::String loadState, saveState, wav, midiOut;
    bool countAllocations = false;
    bool countProcessBlock = false;
};

// The comparison is exact, case included, and the first match in the plug-in's own order wins.
// Null means no such parameter. The pointer belongs to the instance and must not be used after it.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE file output stream opens an existing file at its end, so without this a second run
    // would append to the old recording.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    // Without a writer the stream still belongs to the unique_ptr, which closes it on return.
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and deletes it. Letting go any earlier would leak the stream
    // when no writer was made, and not letting go at all would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Runs all instances side by side: each pass of the main loop picks one span of samples and takes
// every instance through it before moving on. Audio and MIDI are gathered in memory and written
// out only after the last span, so file work never falls between two blocks.
int render (const juce::String& bundle, const RenderOptions& o)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < o.instances; ++i)
    {
        std::string error;
        instances.push_back (loadInstance (bundle, o.rate, o.block, error));
        if (instances.back() == nullptr)
            return fail (error);
    }
    // Only instance 0 gets the state, and it gets it before prepareToPlay, so the sound is in
    // place when playing is set up.
    if (o.loadState.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (! bundleFile (o.loadState).loadFileAsData (state))
            return fail ("cannot read " + o.loadState.toStdString());
        instances[0]->setStateInformation (state.getData(), (int) state.getSize());
    }
    for (auto& instance : instances)
        instance->prepareToPlay (o.rate, o.block);
    // Both counters look for the plug-in's module among the loaded ones, so they can be set up
    // only after the instances exist.
    if (o.countAllocations && ! countOnlyThePlugIn (bundle))
        return fail ("the plug-in's module is not among the loaded ones");
    if (std::string error; o.countProcessBlock && ! qel_host::watchProcessBlockOf (moduleOf (bundle).toStdString(), error))
        return fail (error);

    // Parameter changes split the blocks: the sample positions where any instance changes one.
    std::vector<int> cuts;
    for (const auto& p : o.params)
        cuts.push_back (p.at);
    // Sorted so that the first cut found inside a block is also the earliest. Positions from all
    // instances are mixed, because every instance is run with the same block borders.
    std::sort (cuts.begin(), cuts.end());

    std::vector<juce::AudioBuffer<float>> outputs;
    // A plug-in without audio outputs still gets one channel, which stays silent, so the peak and
    // WAV code below needs no special case.
    for (auto& instance : instances)
        outputs.emplace_back (std::max (1, instance->getTotalNumOutputChannels()), o.samples);
    // AudioBuffer's constructor leaves its samples uninitialised.
    for (auto& out : outputs)
        out.clear();

    // processBlock works in place, so the buffer must hold the inputs or the outputs, whichever
    // are more. All instances come from the same bundle, so the first one speaks for the rest.
    const int channels = std::max (2, std::max (instances[0]->getTotalNumInputChannels(), instances[0]->getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer (channels, o.block);
    juce::MidiBuffer midi;
    // Room is reserved up front so that the events added below, and those the plug-in writes back,
    // seldom make the buffer grow during a counted call.
    midi.ensureSize (8192);
    std::ostringstream midiLines;
    uint64_t allocations = 0, mostInOneCall = 0, calls = 0, inProcessBlock = 0, mostInProcessBlock = 0;
    int blockIndex = 0;

    int pos = 0;
    while (pos < o.samples)
    {
        // After a cut the next block starts at the cut and is full length again; it does not
        // return to multiples of the block size. With block 512, 1000 samples and a change at 300,
        // the spans are 0 to 300, 300 to 812 and 812 to 1000.
        int end = std::min (pos + o.block, o.samples);
        for (int c : cuts)
            if (c > pos && c < end)
            {
                end = c;
                break;
            }
        const int n = end - pos;

        for (size_t k = 0; k < instances.size(); ++k)
        {
            auto& instance = *instances[k];
            // The cuts make a block start at each change position inside the render, so an
            // equality test is enough. A change at 0 needs no cut, and one at or past the end is
            // never applied.
            for (const auto& p : o.params)
                if ((size_t) p.instance == k && p.at == pos)
                {
                    auto* param = findParameter (instance, p.name);
                    if (param == nullptr)
                        return fail ("no parameter named " + p.name.toStdString());
                    // The plug-in turns the text into its own 0 to 1 value, so ranges and skews
                    // need not be known here.
                    param->setValue (param->getValueForText (p.text));
                }

            midi.clear();
            // Every note is tested against every span. The span is half-open, so an event right on
            // a border is sent once, at offset 0 of the later block. For the span 512 to 1024, a
            // note at 600 of length 100 gives a note-on at 88 and a note-off at 188.
            for (const auto& e : o.notes)
            {
                if ((size_t) e.instance != k)
                    continue;
                if (e.at >= pos && e.at < end)
                    midi.addEvent (juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity), e.at - pos);
                // Tested apart from the note-on, since a long note ends in a later span. A
                // note-off at or past the last sample is never sent.
                if (e.at + e.length >= pos && e.at + e.length < end)
                    midi.addEvent (juce::MidiMessage::noteOff (1, e.note), e.at + e.length - pos);
            }
            // The last argument keeps the memory already allocated when the block is shorter, so
            // changing block lengths costs no allocation.
            buffer.setSize (channels, n, false, false, true);
            // The buffer still holds the output of the previous call, which would otherwise reach
            // the plug-in as input.
            buffer.clear();

            // Both totals only ever grow, so a call's own share is the difference between before
            // and after. They are read whether or not counting was asked for; the options decide
            // only what is set up and printed.
            const auto before = qel::test::AllocationCounter::watchedAllocations();
            const auto blockBefore = qel_host::processBlockAllocations();
            {
                // The two guards live just for this scope, so that the string building and copying
                // around the call are not watched.
                qel::test::ScopedWatchedThread watched;
                qel_host::ScopedProcessBlockWatch watchedBlock;
                instance.processBlock (buffer, midi);
            }
            // The index counts spans, not calls, so the first two spans are left out for every
            // instance. Two instances over five spans give 6 counted calls.
            if (blockIndex >= 2)
            {
                const auto inBlock = qel_host::processBlockAllocations() - blockBefore;
                inProcessBlock += inBlock;
                mostInProcessBlock = std::max (mostInProcessBlock, inBlock);
                const auto made = qel::test::AllocationCounter::watchedAllocations() - before;
                allocations += made;
                mostInOneCall = std::max (mostInOneCall, made);
                ++calls;
            }

            for (int c = 0; c < outputs[k].getNumChannels() && c < buffer.getNumChannels(); ++c)
                outputs[k].copyFrom (c, pos, buffer, c, 0, n);
            // The plug-in has replaced the buffer's content with what it sent. Positions are
            // relative to the block, so pos is added to get the absolute sample.
            for (const auto event : midi)
            {
                midiLines << "midi " << k << " " << (pos + event.samplePosition);
                for (int b = 0; b < event.numBytes; ++b)
                    midiLines << " " << juce::String::toHexString (event.data[b]).paddedLeft ('0', 2).toUpperCase();
                midiLines << "\n";
            }
        }
        pos = end;
        ++blockIndex;
    }

    // The floor of -1000 dB keeps very quiet peaks from being reported as JUCE's default floor of
    // -100 dB. True silence has no logarithm and prints "-inf".
    const auto decibels = [] (float peak) { return peak > 0.0f ? number (juce::Decibels::gainToDecibels (peak, -1000.0f)) : "-inf"; };
    for (size_t k = 0; k < instances.size(); ++k)
    {
        std::cout << "instance " << k << " peak " << decibels (outputs[k].getMagnitude (0, o.samples)) << " dBFS\n";
        // The test on peakEvery comes first because a step of 0 would never advance. The last
        // window may be short: 1000 samples in windows of 400 give 0 to 400, 400 to 800 and 800 to
        // 1000.
        for (int from = 0; o.peakEvery > 0 && from < o.samples; from += o.peakEvery)
        {
            const int to = std::min (o.samples, from + o.peakEvery);
            std::cout << "instance " << k << " window " << from << " " << to << " peak "
                      << decibels (outputs[k].getMagnitude (from, to - from)) << " dBFS\n";
        }
    }
    if (o.midiOut.isNotEmpty() && o.midiOut != "-")
        bundleFile (o.midiOut).replaceWithText (midiLines.str());
    else
        std::cout << midiLines.str();
    if (o.countAllocations)
        std::cout << "audio allocations " << allocations << " in " << calls << " calls, at most " << mostInOneCall << " in one\n";
    if (o.countProcessBlock)
        std::cout << "processBlock allocations " << inProcessBlock << " in " << calls << " calls, at most " << mostInProcessBlock << " in one\n";

    if (o.wav.isNotEmpty())
        for (size_t k = 0; k < instances.size(); ++k)
        {
            // Instance 0 keeps the given name and the others add to it: with "out.wav", instance 1
            // goes into "out.wav.1.wav".
            const auto file = k == 0 ? bundleFile (o.wav) : bundleFile (o.wav + "." + juce::String ((int) k) + ".wav");
            if (! writeWav (file, outputs[k], o.rate))
                return fail ("cannot write " + file.getFullPathName().toStdString());
        }
    if (o.saveState.isNotEmpty())
    {
        juce::MemoryBlock state;
        // Taken after the render, so the state includes the parameter changes made on the way.
        instances[0]->getStateInformation (state);
        if (! bundleFile (o.saveState).replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + o.saveState.toStdString());
    }
    for (auto& instance : instances)
        instance->releaseResources();
    return 0;
}

// ---------------------------------------------------------------------------------------------

int stateRoundTrip (const juce::String& bundle)
{
    std::string error;
    auto first = loadInstance (bundle, 48000.0, 512, error);
    if (first == nullptr)
        return fail (error);
    // The values are texts as a user would read them, turned into numbers by the plug-in below. A
    // name that the plug-in does not have ends the command with an error.
    const std::map<juce::String, juce::String> changes { { "Cutoff", "640" }, { "Waveform", "Square" }, { "LFO B Depth", "-0.5" }, { "Legato", "Off" }, { "Chord Quality", "Minor 7" } };
    for (const auto& [name, text] : changes)
    {
        auto* p = findParameter (*first, name);
        if (p == nullptr)
            return fail ("no parameter named " + name.toStdString());
        p->setValue (p->getValueForText (text));
    }
    // The changes reach the plug-in with a block.
    first->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);

    juce::MemoryBlock saved, again;
    // This first save is the reference; both later saves from the second instance are compared
    // with it.
    first->getStateInformation (saved);
    if (! countOnlyThePlugIn (bundle))
        return fail ("the plug-in's module is not among the loaded ones");
    {
        // The allocation counter reaches into the plug-in: saving allocates there.
        qel::test::ScopedWatchedThread watched;
        // The probe is thrown away. The count is only printed and has no part in the exit code.
        const auto before = qel::test::AllocationCounter::watchedAllocations();
        juce::MemoryBlock probe;
        first->getStateInformation (probe);
        std::cout << "allocations while saving " << (qel::test::AllocationCounter::watchedAllocations() - before) << "\n";
    }

    auto second = loadInstance (bundle, 48000.0, 512, error);
    if (second == nullptr)
        return fail (error);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    // Saved again at once, before the plug-in's interface has had time to react to the loaded
    // sound. The save further down is taken after that reaction.
    second->getStateInformation (again);
    // The lookup needs no null check, because each of these names was already found in the first
    // instance of the same plug-in.
    for (const auto& [name, text] : changes)
        std::cout << "loaded " << quoted (name) << " " << quoted (findParameter (*second, name)->getCurrentValueAsText()) << "\n";
    // Compares size and every byte, so a different order of the same settings also counts as
    // different.
    const bool same = saved == again;
    std::cout << "state " << saved.getSize() << " bytes, " << (same ? "identical" : "different") << " after a round trip\n";

    // Loaded on this thread, the sound reaches the plug-in's interface on its own message
    // thread a little later, and rewrites the sound's parameters there.
    juce::Thread::sleep (500);
    juce::MemoryBlock shown;
    second->getStateInformation (shown);
    for (const auto& [name, text] : changes)
        std::cout << "shown " << quoted (name) << " " << quoted (findParameter (*second, name)->getCurrentValueAsText()) << "\n";
    const bool stillSame = saved == shown;
    std::cout << "state " << (stillSame ? "identical" : "different") << " after the interface took the sound\n";
    return same && stillSame ? 0 : 1;
}

// A value away from the parameter's default, as a host's automation would set it: the next
// step of a discrete one, a point well apart from the default of a continuous one.
float awayFromDefault (const juce::AudioProcessorParameter& p)
{
    const float d = p.getDefaultValue();
    // The bounds leave out parameters too finely stepped for a single step to matter, and the
    // lower one also keeps steps - 1 from being 0.
    if (const int steps = p.getNumSteps(); p.isDiscrete() && steps >= 2 && steps <= 128)
    {
        const int index = juce::roundToInt (d * (float) (steps - 1));
        // The modulo wraps the last step to the first, so the result always differs from the
        // default. With 4 steps and a default of 1 the index is 3, and the result is 0; with a
        // default of 0 it is 1/3.
        return (float) ((index + 1) % steps) / (float) (steps - 1);
    }
    // Stays within 0 to 1 for any default in that range: 0 gives 0.37, 0.5 gives 0.09 and 1 gives
    // 0.59.
    return d < 0.5f ? d + 0.37f : d - 0.41f;
}

// Moves the parameters of one instance, saves it twice and checks each save in a fresh instance.
// Each parameter that did not come back and each difference in the saved state adds one to the
// faults, and all of them are printed before the result is returned.
int reloadEvery (const juce::String& bundle)
{
    std::string error;
    auto first = loadInstance (bundle, 48000.0, 512, error);
    if (first == nullptr)
        return fail (error);
    first->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);

    // The pointer belongs to the first instance, which lives to the end of the function. It is
    // used later for the name and the index, while the value and text are copies from the moment
    // of setting.
    struct Moved
    {
        juce::AudioProcessorParameter* p;
        float value;
        juce::String text;
    };
    std::vector<Moved> moved;
    for (auto* p : first->getParameters())
        if (p != first->getBypassParameter())
        {
            // Onto the parameter's own grid, as the plug-in reads its text, so that the value the
            // host keeps is the one the plug-in holds.
            p->setValue (awayFromDefault (*p));
            p->setValue (p->getValueForText (p->getCurrentValueAsText()));
            // Both are read back after the second setValue, so the comparison is made with what
            // the parameter really holds and not with what was asked for.
            moved.push_back ({ p, p->getValue(), p->getCurrentValueAsText() });
        }
    // A block has to run for the new values to reach the plug-in before the first save.
    first->processBlock (buffer, midi);

    // Saved at once, and once the plug-in's own capture of its sound has run.
    std::vector<std::pair<std::string, juce::MemoryBlock>> states (2);
    states[0].first = "saved at once";
    first->getStateInformation (states[0].second);
    juce::Thread::sleep (1500);
    states[1].first = "saved after a capture";
    first->getStateInformation (states[1].second);

    int faults = 0;
    for (const auto& [when, state] : states)
    {
        // A new instance for each state, so that nothing left over from the first load can hide a
        // value missing from the second.
        auto fresh = loadInstance (bundle, 48000.0, 512, error);
        if (fresh == nullptr)
            return fail (error);
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        // The loaded sound reaches the plug-in's interface on its own message thread.
        juce::Thread::sleep (600);
        fresh->prepareToPlay (48000.0, 512);
        fresh->processBlock (buffer, midi);
        int same = 0;
        for (const auto& m : moved)
        {
            // Found by index, as m.p is a parameter of the other instance. The same plug-in lists
            // its parameters in the same order in both.
            auto* p = fresh->getParameters()[m.p->getParameterIndex()];
            // The tolerance allows for rounding on the way through text and state. A NaN fails the
            // comparison and so counts as not come back.
            if (std::abs (p->getValue() - m.value) < 1.0e-5f)
                ++same;
            else
            {
                std::cout << when << ": parameter " << quoted (m.p->getName (100)) << " set " << quoted (m.text) << ", reloaded "
                          << quoted (p->getCurrentValueAsText()) << "\n";
                ++faults;
            }
        }
        juce::MemoryBlock again;
        fresh->getStateInformation (again);
        const auto differences = qel::tools::stateDifferences (state, again);
        for (const auto& d : differences)
            std::cout << when << ", loaded and saved again: " << d << "\n";
        faults += (int) differences.size();
        std::cout << when << ": " << same << " of " << moved.size() << " parameters came back, the state saved again "
                  << (differences.empty() ? "the same" : "different") << "\n";
    }
    return faults == 0 ? 0 : 1;
}

// Takes a snapshot of moved values and saved state, writes NaN over every moved parameter, and
// then expects both to be unchanged. The bypass parameter is left out of the whole test.
int refuseNan (const juce::String& bundle)
{
    std::string error;
    auto instance = loadInstance (bundle, 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The first block hands the parameter changes to the plug-in, the message loop then gives its
    // interface 300 ms to react, and the second block carries on whatever that reaction changed.
    const auto settle = [&] {
        instance->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        instance->processBlock (buffer, midi);
    };
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> moved;
    for (auto* p : instance->getParameters())
        if (p != instance->getBypassParameter())
        {
            p->setValue (awayFromDefault (*p));
            // Reading its own text back puts the value on the parameter's grid, so that later
            // rounding by the plug-in is not taken for a change.
            p->setValue (p->getValueForText (p->getCurrentValueAsText()));
            moved.emplace_back (p, p->getValue());
        }
    // Settling before the snapshot lets the interface finish its work on the moved values;
    // otherwise that work would show up as a difference after the NaNs.
    settle();
    juce::MemoryBlock before, after;
    instance->getStateInformation (before);

    for (auto& [p, value] : moved)
        p->setValue (std::numeric_limits<float>::quiet_NaN());
    settle();
    int kept = 0;
    for (auto& [p, value] : moved)
    {
        // A NaN that got through makes this comparison false, so it is reported and not counted as
        // kept.
        if (std::abs (p->getValue() - value) < 1.0e-5f)
            ++kept;
        else
            std::cout << "parameter " << quoted (p->getName (100)) << " set " << number (value) << ", read back " << number (p->getValue())
                      << "\n";
    }
    instance->getStateInformation (after);
    const auto differences = qel::tools::stateDifferences (before, after);
    for (const auto& d : differences)
        std::cout << "saved before and after: " << d << "\n";
    std::cout << kept << " of " << moved.size() << " parameters read back the value kept, the state saved "
              << (differences.empty() ? "the same" : "different") << "\n";
    instance->releaseResources();
    return kept == (int) moved.size() && differences.empty() ? 0 : 1;
}

// The instance is local to the loop body, so it is destroyed at the end of each turn, before the
// next is created. The first failure stops the run and names its cycle, counted from 0.
int cycles (const juce::String& bundle, int count)
{
    for (int i = 0; i < count; ++i)
    {
        std::string error;
        auto instance = loadInstance (bundle, 48000.0, 256, error);
        if (instance == nullptr)
            return fail ("cycle " + std::to_string (i) + ": " + error);
        instance->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // No note-off follows, so each instance is released and destroyed with the note still
        // held.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        for (int b = 0; b < 4; ++b)
        {
            instance->processBlock (buffer, midi);
            // Without this the note-on, or whatever the plug-in left in the buffer, would be fed
            // in again with each of the four blocks.
            midi.clear();
        }
        instance->releaseResources();
    }
    std::cout << count << " load and unload cycles\n";
    return 0;
}

// ---------------------------------------------------------------------------------------------

struct EditorRegion
{
    juce::String name;
    juce::Rectangle<float> area; // in fractions of the editor's size
};

// The steps run in the fixed order clicks, note, keys, release, reopen, whatever their order on
// the command line. Within clicks and within keys the given order is kept.
struct EditorOptions
{
    juce::String png;
    bool reopen = false;
    bool release = false;
    std::vector<juce::Point<float>> clicks; // in fractions of the editor's size
    // Below 0 means no host note, and then --release has nothing to let go either.
    int note = -1;
    std::vector<juce::String> keys;
    std::vector<EditorRegion> regions;
};

// Reads exactly count numbers from 0 to 1, so "0.5,0.25" with a count of 2 gives 0.5 and 0.25,
// while "1.5,0" is refused. On failure out may be partly filled, so it must be used only after
// true.
bool parseFractions (const juce::String& text, int count, std::vector<float>& out)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size() != count)
        return false;
    out.clear();
    for (const auto& p : parts)
    {
        const float v = p.getFloatValue();
        // getFloatValue stops quietly at the first character it can't read, so the characters are
        // checked as well. That also rules out signs and exponents.
        if (! p.containsOnly ("0123456789.") || v < 0.0f || v > 1.0f)
            return false;
        out.push_back (v);
    }
    return true;
}

bool parseEditor (const juce::StringArray& args, int from, EditorOptions& o, std::string& error)
{
    for (int i = from; i < args.size(); ++i)
    {
        const auto a = args[i];
        // These two take no value, so they are handled before the test for a following argument
        // and may stand last.
        if (a == "--reopen" || a == "--release")
        {
            (a == "--reopen" ? o.reopen : o.release) = true;
            continue;
        }
        if (i + 1 >= args.size())
        {
            error = a.toStdString() + " needs a value";
            return false;
        }
        const auto v = args[++i];
        std::vector<float> f;
        // Each branch tests the value together with the option's name, so a known option with a
        // bad value, such as "--click 2,0", falls through to the same error as an unknown option.
        if (a == "--png")
            o.png = v;
        else if (a == "--click" && parseFractions (v, 2, f))
            o.clicks.push_back ({ f[0], f[1] });
        else if (a == "--note" && v.containsOnly ("0123456789") && v.getIntValue() <= 127)
            o.note = v.getIntValue();
        else if (a == "--key")
            o.keys.push_back (v);
        else if (a == "--region" && v.indexOfChar (':') > 0 && parseFractions (v.fromFirstOccurrenceOf (":", false, false), 4, f))
            o.regions.push_back ({ v.upToFirstOccurrenceOf (":", false, false), { f[0], f[1], f[2], f[3] } });
        else
        {
            error = "bad editor option " + a.toStdString() + " " + v.toStdString();
            return false;
        }
    }
    if (o.png.isEmpty())
        error = "the editor needs --png FILE";
    // The caller must pass in an empty error, as its being empty is the sign of success.
    return error.empty();
}

// The editor in a window of its own, driven as a user and a host would: clicks and keys through
// the X server, host notes through processBlock, and after each step the window read back and
// compared with the picture before it.
int editorWindow (const juce::String& bundle, const EditorOptions& o)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    std::string error;
    auto instance = loadInstance (bundle, rate, block, error);
    if (instance == nullptr)
        return fail (error);
    instance->prepareToPlay (rate, block);

    // Timers, painting and window events of both host and plug-in run only while this loop does,
    // so each step that should become visible is followed by a call to it.
    const auto loop = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };

    // A few blocks with the given MIDI at the first one's start: what the plug-in sent and its peak.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // Eight blocks of 512 are 4096 samples, about 85 ms at 48 kHz. The message loop does not run
    // in between, so what the interface does in answer appears only after a later loop and a later
    // call.
    const auto play = [&] (const std::vector<juce::MidiMessage>& in) {
        std::vector<int> ons;
        int offs = 0;
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            // Also drops what the plug-in sent in the block before, which would otherwise come
            // back to it as input.
            midi.clear();
            if (b == 0)
                for (const auto& m : in)
                    midi.addEvent (m, 0);
            buffer.clear();
            instance->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, block));
            for (const auto event : midi)
            {
                const auto m = event.getMessage();
                if (m.isNoteOn())
                    ons.push_back (m.getNoteNumber());
                else if (m.isNoteOff())
                    ++offs;
            }
        }
        // Sorted by note number, so a chord prints the same whatever order its notes were sent in.
        // A note sent twice is listed twice.
        std::sort (ons.begin(), ons.end());
        std::ostringstream s;
        s << "note-ons";
        for (const int n : ons)
            s << " " << n;
        if (ons.empty())
            s << " none";
        s << ", note-offs " << offs << ", peak "
          << (peak > 0.0f ? std::to_string (juce::roundToInt (juce::Decibels::gainToDecibels (peak))) : std::string ("-inf")) << " dBFS";
        return s.str();
    };

    const auto file = bundleFile (o.png);
    // Declared after the instance, so on an early return the editor is destroyed before the
    // processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Invalid until the first capture, which therefore prints the number of colours and not a
    // difference.
    juce::Image before;
    int step = 0;

    const auto open = [&] {
        // The caller owns the editor that is returned. A null one means the plug-in has no editor
        // to show.
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        // The plug-in's view attaches to this host's run loop and draws there.
        loop (1500);
        return true;
    };
    const auto close = [&] {
        // The processor has to forget its editor before the editor is deleted; otherwise a later
        // createEditorIfNeeded could hand back the dead one.
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        loop (200);
    };
    // Scales the fractions to pixels and clips them to the picture. In a window of 800 by 600, the
    // region 0.5,0,0.5,0.25 covers x 400 to 800 and y 0 to 150.
    const auto differIn = [] (const EditorRegion& r, const juce::Image& a, const juce::Image& b) {
        const auto area = juce::Rectangle<float> (r.area.getX() * (float) b.getWidth(), r.area.getY() * (float) b.getHeight(),
                                                  r.area.getWidth() * (float) b.getWidth(), r.area.getHeight() * (float) b.getHeight())
                              .toNearestInt()
                              .getIntersection (b.getBounds());
        return differingPixels (a.getClippedImage (area), b.getClippedImage (area));
    };
    const auto grab = [&] { return captureXWindow (editor->getWindowHandle(), editor->getWidth(), editor->getHeight()); };
    // Reads the window back, says how it differs from the picture before and writes it. On a
    // busy machine the plug-in may still be drawing: the parts are read until they hold still
    // (the whole never does, some figures move).
    const auto capture = [&] (const juce::String& what, const juce::String& suffix) -> bool {
        auto image = grab();
        // Makes at most 30 tries of 100 ms, about three seconds, and then goes on with the last
        // picture even if a region is still moving. With no regions the first picture is used as
        // it is.
        for (int tries = 0; image.isValid() && ! o.regions.empty() && tries < 30; ++tries)
        {
            loop (100);
            auto next = grab();
            const bool still = next.isValid()
                               && std::all_of (o.regions.begin(), o.regions.end(), [&] (const auto& r) { return differIn (r, image, next) == 0; });
            // Each picture is compared with the one just before it. An invalid one also ends the
            // loop and makes the capture fail below.
            image = next;
            if (still)
                break;
        }
        if (! image.isValid())
            return false;
        if (before.isValid())
        {
            std::cout << what << ": " << differingPixels (before, image) << " pixels differ";
            const char* separator = "; ";
            for (const auto& r : o.regions)
            {
                std::cout << separator << r.name << " " << differIn (r, before, image);
                separator = ", ";
            }
            std::cout << (o.regions.empty() ? "\n" : ".\n");
        }
        else
            std::cout << "colours " << countColours (image) << "\n";
        // The next step is measured against this picture, so each printed count shows the effect
        // of one step and not the sum since the start.
        before = image;
        // With "shot.png" and the suffix "click1" the picture goes to "shot.click1.png" in the
        // same folder; the opening picture has no suffix and takes the name itself.
        const auto target = suffix.isEmpty() ? file : file.getSiblingFile (file.getFileNameWithoutExtension() + "." + suffix + ".png");
        return writePng (image, target);
    };
    const auto at = [&] (juce::Point<float> p) {
        return juce::Point<int> (juce::roundToInt (p.x * (float) editor->getWidth()), juce::roundToInt (p.y * (float) editor->getHeight()));
    };

    if (! open())
        return fail ("the plug-in made no editor");
    std::cout << "editor " << editor->getWidth() << " x " << editor->getHeight() << "\n";
    // This first picture is the base that the first step is compared with.
    if (! capture ({}, {}))
        return fail ("cannot read the editor's window back");

    for (const auto& c : o.clicks)
    {
        const auto p = at (c);
        if (! clickAt (editor->getWindowHandle(), p.x, p.y))
            return fail ("cannot click into the editor");
        // Gives the click time to arrive from the X server and the editor time to redraw before
        // the window is read.
        loop (300);
        // Clicks and keys share one counter for their file names: after click1 and click2 the
        // first key's picture is key3.
        if (! capture ("click " + juce::String (p.x) + "," + juce::String (p.y), "click" + juce::String (++step)))
            return fail ("cannot read the editor's window back");
    }

    if (o.note >= 0)
    {
        // Held to the end; the interface shows it at its next tick.
        std::cout << "host note " << o.note << ": " << play ({ juce::MidiMessage::noteOn (1, o.note, (juce::uint8) 100) }) << "\n";
        loop (300);
        if (! capture ("after host note " + juce::String (o.note), "note"))
            return fail ("cannot read the editor's window back");
    }

    for (const auto& k : o.keys)
    {
        if (! pressKey (k))
            return fail ("no such key " + k.toStdString());
        // The key has to be handled by the interface before the blocks run, or they would be
        // played without its effect.
        loop (300);
        // The interface's chord and the sequencer's answer to it go out with the next blocks.
        std::cout << "key " << k << ": " << play ({}) << "\n";
        loop (300);
        if (! capture ("after key " + k, "key" + juce::String (++step)))
            return fail ("cannot read the editor's window back");
    }

    if (o.release && o.note >= 0)
    {
        // Uses the number of the held note, so that it ends the note-on sent before the keys.
        std::cout << "host note-off " << o.note << ": " << play ({ juce::MidiMessage::noteOff (1, o.note) }) << "\n";
        loop (300);
        if (! capture ("after host note-off " + juce::String (o.note), "note-off"))
            return fail ("cannot read the editor's window back");
        // What the interface sent on its tick goes out now.
        std::cout << "next blocks: " << play ({}) << "\n";
        // Past the sound's release.
        for (int i = 0; i < 20; ++i)
            play ({});
        // The twenty calls above move the plug-in on by 81920 samples, about 1.7 s of its own
        // time, however quickly they run here. This line shows what still sounds or is sent after
        // that.
        std::cout << "a second later: " << play ({}) << "\n";
    }

    if (o.reopen)
    {
        // The instance keeps running with its sound and notes, and only the editor is rebuilt. The
        // new picture is compared with the last one of the closed window, so a difference shows
        // what the editor did not restore.
        close();
        if (! open())
            return fail ("the plug-in made no editor the second time");
        if (! capture ("reopened", "reopened"))
            return fail ("cannot read the editor's window back");
        std::cout << "reopened, blocks: " << play ({}) << "\n";
    }
    // The editor goes while the instance is still prepared and alive.
    close();
    instance->releaseResources();
    return 0;
}

bool parseRender (const juce::StringArray& args, int from, RenderOptions& o, std::string& error)
{
    // Applies to the notes and changes that follow on the command line: "--note A --to 1 --note B"
    // sends the first to instance 0 and the second to instance 1.
    int target = 0;
    for (int i = from; i < args.size(); ++i)
    {
        const auto a = args[i];
        // Moves i on to the value it returns. A missing value is reported through error and not by
        // an empty return, since an empty string can also be a real argument.
        const auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
            {
                error = a.toStdString() + " needs a value";
                return {};
            }
            return args[++i];
        };
        if (a == "--count-allocations")
        {
            o.countAllocations = true;
            continue;
        }
        if (a == "--count-process-block")
        {
            o.countProcessBlock = true;
            continue;
        }
        const auto v = value();
        if (! error.empty())
            return false;
        if (a == "--rate")
            o.rate = v.getDoubleValue();
        else if (a == "--block")
            o.block = v.getIntValue();
        else if (a == "--samples")
            o.samples = v.getIntValue();
        else if (a == "--instances")
            o.instances = v.getIntValue();
        else if (a == "--to")
            target = v.getIntValue();
        else if (a == "--note")
        {
            // Only the number of fields is checked; text that is not a number reads as 0.
            const auto f = juce::StringArray::fromTokens (v, ":", "");
            if (f.size() != 4)
            {
                error = "--note wants AT:NOTE:VEL:LEN";
                return false;
            }
            o.notes.push_back ({ target, f[0].getIntValue(), f[1].getIntValue(), f[2].getIntValue(), f[3].getIntValue() });
        }
        else if (a == "--param")
        {
            // Splits at the first and the last colon, so the name may contain colons but the text
            // may not: "0:LFO: A:2 Hz" gives sample 0, the name "LFO: A" and the text "2 Hz".
            const int first = v.indexOfChar (':'), last = v.lastIndexOfChar (':');
            if (first <= 0 || last <= first)
            {
                error = "--param wants AT:NAME:TEXT";
                return false;
            }
            o.params.push_back ({ target, v.substring (0, first).getIntValue(), v.substring (first + 1, last), v.substring (last + 1) });
        }
        else if (a == "--load-state")
            o.loadState = v;
        else if (a == "--save-state")
            o.saveState = v;
        else if (a == "--wav")
            o.wav = v;
        else if (a == "--midi-out")
            o.midiOut = v;
        else if (a == "--peak-every")
            o.peakEvery = v.getIntValue();
        else
        {
            error = "unknown option " + a.toStdString();
            return false;
        }
        // Only the lower bound can be checked here, because --instances may still follow. The
        // upper bound is checked after the loop.
        if (target < 0)
        {
            error = "--to wants an instance number";
            return false;
        }
    }
    // A block size of 0 would keep render's main loop from ever advancing. A length of 0 samples
    // is let through and renders nothing.
    if (o.rate <= 0.0 || o.block < 1 || o.samples < 0 || o.instances < 1 || o.peakEvery < 0)
    {
        error = "rate, block, samples, instances and --peak-every must be positive";
        return false;
    }
    for (const auto& n : o.notes)
        if (n.instance >= o.instances)
            error = "--to names an instance beyond --instances";
    for (const auto& p : o.params)
        if (p.instance >= o.instances)
            error = "--to names an instance beyond --instances";
    return error.empty();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    // The arguments are read as UTF-8 so that file and parameter names outside ASCII survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (args.size() < 2)
    {
        std::cerr << usage;
        return 2;
    }
    // Sets up JUCE's message manager on this thread, which the loops and editors depend on. It
    // stays until main returns, so it outlives every instance the commands create.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto command = args[0];
    const auto bundle = args[1];
    if (command == "identity")
    {
        juce::String expect;
        // Any other number or form of arguments is refused, so that a mistyped --expect can't pass
        // for a plain listing.
        if (args.size() == 4 && args[2] == "--expect")
            expect = args[3];
        else if (args.size() != 2)
            return fail ("identity takes only --expect FILE");
        return identity (bundle, expect);
    }
    if (command == "render")
    {
        RenderOptions o;
        std::string error;
        if (! parseRender (args, 2, o, error))
            return fail (error);
        return render (bundle, o);
    }
    if (command == "state")
        return stateRoundTrip (bundle);
    if (command == "reload-every" && args.size() == 2)
        return reloadEvery (bundle);
    if (command == "refuse-nan" && args.size() == 2)
        return refuseNan (bundle);
    // Hands over a way to make instances and not an instance, so the command can start from a
    // fresh one as often as it needs. The 2 is the index of the first argument after the bundle.
    if (command == "component-state")
        return componentStateCommand (args, 2, [&] (std::string& error) { return loadInstance (bundle, 48000.0, 512, error); });
    if (command == "cycles" && args.size() == 3)
        return cycles (bundle, args[2].getIntValue());
    if (command == "editor")
    {
        EditorOptions o;
        std::string error;
        if (! parseEditor (args, 2, o, error))
            return fail (error);
        // Comes after the options are accepted and before the plug-in is loaded or any window is
        // made, as the window-manager atoms must exist by then.
        prepareDisplay();
        return editorWindow (bundle, o);
    }
    std::cerr << usage;
    return 2;
}
