// qel-validate: loads a VST3 bundle through JUCE's VST3 hosting and sweeps it through sample
// rates and block sizes with notes, strums and automation of every parameter, NaN among the
// values, and poison (NaN, infinity, denormals) in the buffer before every call. Each case
// checks every output sample, the allocations in processBlock and a state round trip; the
// first fault stops the sweep. Run without arguments for its usage.
#include "AllocationCounter.h"
#include "HostedPlugin.h"
#include "StateDifferences.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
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

const char* const usage = R"(usage:
  qel-validate BUNDLE [--seed S] [--seconds X] [--subset K | --case N ...]
      runs every case of rates 44100 48000 88200 96000 176400 192000 x blocks 1 2 3 64
      511 512 1024 4096 and randomly varying sizes (seeded), one line per case, on one
      instance with a release and a prepare between the cases; exits 1 at the first fault
      --seed S     the seed of notes, strums, automation and varying sizes (1)
      --seconds X  audio per case, at least 16 blocks (0.5)
      --subset K   only K cases, picked by the seed
      --case N     only case N (from 1; repeatable), on a fresh instance
      --bypassed   the host's bypass on throughout: the wrapper then passes the input bus
                   through, so the cases with the input on must fail (a check of the sweep)
      --flip-after-load NAME
                   the host flips the switch NAME of the reloaded instance before it is
                   saved again, so the round trip must fail naming it (a check of the sweep)
)";

// Six rates times nine block entries make the 54 cases of the grid. The order in both tables
// decides the case numbers, so an insertion changes what a --case number from an earlier run
// refers to.
constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int blocks[] = { 1, 2, 3, 64, 511, 512, 1024, 4096, 0 }; // 0: varying
// The cases of varying size draw their blocks up to this length and are prepared with it, so no
// call exceeds what prepareToPlay was told.
constexpr int largestBlock = 4096;
// Calls after a prepare that may still allocate (first-use set-up in the plug-in).
constexpr int warmUpCalls = 2;
// run refuses a plug-in with another count, bypass left out. The number has to follow when the
// plug-in gains or loses a parameter.
constexpr int expectedParameters = 59;

// Returns the exit code 2, for a sweep that could not start. A fault found in the plug-in exits
// with 1 instead.
int fail (const std::string& message)
{
    std::cerr << "qel-validate: " << message << "\n";
    return 2;
}

// ---------------------------------------------------------------------------------------------

struct Case
{
    int number; // from 1
    double rate;
    int block; // 0: varying
    bool inputBus;
};

// Blocks run fastest: cases 1 to 9 are at 44100, and case 10 is 48000 with block 1. As nine is
// odd, a given block size alternates between input off and on from one rate to the next: block 1
// is case 1 with the input off, then case 10 with it on.
std::vector<Case> grid()
{
    std::vector<Case> cases;
    for (const double rate : rates)
        for (const int block : blocks)
        {
            const int number = (int) cases.size() + 1;
            // Every other case also feeds the poisoned buffer in as the input bus, which is
            // the only way a host's buffer contents reach the plug-in.
            cases.push_back ({ number, rate, block, number % 2 == 0 });
        }
    return cases;
}

std::string describe (const Case& c)
{
    std::ostringstream s;
    s << "case " << c.number << ": rate " << (int) c.rate << " block " << (c.block > 0 ? std::to_string (c.block) : "varying")
      << " input " << (c.inputBus ? "on" : "off");
    return s.str();
}

// A MIDI message at a sample position counted from the start of the case; runCase turns it into an
// offset within the block.
struct Event
{
    int at;
    juce::MidiMessage message;
};

// parameter is an index into the list automatable returns, not into the instance's own parameter
// list, which may include the bypass. The value is normalised, 0 to 1, or NaN.
struct Change
{
    int at;
    int parameter;
    float value;
};

// Everything one case plays, drawn before the first processBlock call. Both lists are sorted by
// time, which the forward-only cursors in runCase rely on. The three counters only feed the
// printed line.
struct Script
{
    int samples = 0;
    std::vector<Event> events;
    std::vector<Change> changes;
    int notes = 0, strums = 0, nanChanges = 0;
};

// Notes and strums (chords whose notes start a few milliseconds apart, up or down) over the
// case, and every parameter changed one to three times: NaN, the ends of the range or a
// value between.
Script makeScript (const Case& c, juce::Random& random, int parameters, double seconds)
{
    Script s;
    const int block = c.block > 0 ? c.block : largestBlock;
    // Large blocks need the 16-block minimum: half a second at 44100 is 22050 samples, but block
    // 4096 raises it to 65536. A fixed size is then rounded up to whole blocks, so 22050 samples
    // at block 511 become 44 blocks, 22484 samples, and every call gets its full size.
    s.samples = std::max ((int) (c.rate * seconds), 16 * block);
    if (c.block > 0)
        s.samples = (s.samples + c.block - 1) / c.block * c.block;
    const auto ms = [&] (double m) { return (int) (m * c.rate / 1000.0); };

    // The order of the random draws is part of what a seed means. Adding, removing or moving one
    // changes the rest of the script, and a reproduce line printed earlier no longer gives the
    // same case. Starts lie about 10 to 70 ms apart while notes last about 5 to 405 ms, so notes
    // overlap.
    for (int at = random.nextInt (ms (20.0) + 1); at < s.samples; at += ms (10.0) + random.nextInt (ms (60.0) + 1))
    {
        // One start in three is a strum of 3 to 6 notes; the others are single notes.
        const bool strum = random.nextInt (3) == 0;
        const int count = strum ? 3 + random.nextInt (4) : 1;
        const int root = 24 + random.nextInt (72);
        const int gap = strum ? ms (1.0) + random.nextInt (ms (25.0) + 1) : 0;
        const bool down = random.nextBool();
        const int length = ms (5.0) + random.nextInt (ms (400.0) + 1);
        for (int k = 0; k < count; ++k)
        {
            // The step of 3 to 5 semitones is drawn anew for each note, so the intervals are
            // uneven and two notes of a strum can share a key: the fourth with step 4 and the
            // fifth with step 3 both lie 12 above the root. Playing downwards counts the
            // multiplier from count - 1 to 0.
            const int note = std::min (127, root + (down ? count - 1 - k : k) * (3 + random.nextInt (3)));
            // Late notes of a strum, and many note-offs, can fall past the end of the script.
            // runCase does not deliver those, so a case can end with notes still held.
            const int on = at + k * gap;
            const auto velocity = (juce::uint8) (1 + random.nextInt (127));
            s.events.push_back ({ on, juce::MidiMessage::noteOn (1, note, velocity) });
            // Now and then a note-on of velocity 0 ends the note, as some hosts send.
            s.events.push_back ({ on + length, random.nextInt (8) == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 0)
                                                                       : juce::MidiMessage::noteOff (1, note) });
        }
        ++(strum ? s.strums : s.notes);
    }

    for (int p = 0; p < parameters; ++p)
    {
        const int count = 1 + random.nextInt (3);
        std::vector<int> times;
        for (int k = 0; k < count; ++k)
            times.push_back (random.nextInt (s.samples));
        std::sort (times.begin(), times.end());
        for (int k = 0; k < count; ++k)
        {
            // Of ten picks, 0 gives NaN, 1 the lower end, 2 the upper end, and the other seven a
            // random value. Pick 0 draws a random float as well before NaN replaces it.
            const int pick = random.nextInt (10);
            float value = pick == 1 ? 0.0f : pick == 2 ? 1.0f
                                                       : random.nextFloat();
            if (pick == 0)
            {
                value = std::numeric_limits<float>::quiet_NaN();
                ++s.nanChanges;
            }
            s.changes.push_back ({ times[(size_t) k], p, value });
        }
    }
    const auto byTime = [] (const auto& a, const auto& b) { return a.at < b.at; };
    // Stable, so that entries at the same sample keep the order they were generated in, whichever
    // standard library sorts them. Changes to one parameter at the same sample thus end on the
    // same value in every run.
    std::stable_sort (s.events.begin(), s.events.end(), byTime);
    std::stable_sort (s.changes.begin(), s.changes.end(), byTime);
    return s;
}

// NaN, infinities, denormals and huge values, so that a plug-in adding to its output, or
// reading it as input, shows.
void poison (juce::AudioBuffer<float>& buffer)
{
    constexpr float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                                 -1.0e-40f, 3.0e38f };
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        // The channel shifts the pattern, so even a one-sample block differs between channels: NaN
        // in channel 0, infinity in channel 1. The 3.0e38f entry is an ordinary finite number that
        // badSample lets through, but adding two of them overflows to infinity.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            d[i] = values[(size_t) (i + ch) % std::size (values)];
    }
}

// What is wrong with one sample, judged by its bits so that no denormals-are-zero mode of the
// calling thread hides a denormal.
const char* badSample (float v)
{
    // An exponent field of all ones marks NaN or infinity, told apart by the mantissa. A zero
    // exponent with a nonzero mantissa is a denormal, as 1.0e-40f is. Zero passes with either
    // sign, since the sign bit is not looked at. Null means the sample is fine.
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    const auto exponent = (bits >> 23) & 0xffu, mantissa = bits & 0x7fffffu;
    if (exponent == 0xffu)
        return mantissa != 0 ? "NaN" : "infinity";
    if (exponent == 0 && mantissa != 0)
        return "a denormal";
    return nullptr;
}

// The options shared by all cases of a run. main fills them from the command line, except total,
// which run sets to the size of the full grid before any selection.
struct Sweep
{
    juce::String bundle;
    std::uint32_t seed = 1;
    double seconds = 0.5;
    bool bypassed = false;
    juce::String flipAfterLoad;
    int total = 0;
};

// Names the case by number and leaves out --subset, since the script of a case depends on the
// seed, the case number and the length, not on which other cases were picked. An option that
// alters what a case does has to be added here, or the printed command no longer repeats the
// fault.
std::string reproduce (const Sweep& sweep, const Case& c)
{
    return "reproduce: qel-validate \"" + sweep.bundle.toStdString() + "\" --seed " + std::to_string (sweep.seed) + " --seconds "
           + juce::String (sweep.seconds).toStdString() + (sweep.bypassed ? " --bypassed" : "")
           + (sweep.flipAfterLoad.isNotEmpty() ? " --flip-after-load \"" + sweep.flipAfterLoad.toStdString() + "\"" : "") + " --case " + std::to_string (c.number);
}

// The parameters a host automates: all but the bypass the VST3 wrapper adds.
std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& instance)
{
    // The order of getParameters is kept, because Change.parameter indexes this list. The pointers
    // belong to the instance and are valid only while it lives.
    std::vector<juce::AudioProcessorParameter*> list;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            list.push_back (p);
    return list;
}

// Runs one case on `instance`, which is released; prints its line. False at a fault.
bool runCase (const Sweep& sweep, juce::AudioPluginInstance& instance, const Case& c)
{
    const auto head = describe (c);
    // Prints the whole fault line, with the command that repeats it, and returns false for runCase
    // to pass on. run then stops the sweep.
    const auto fault = [&] (const std::string& what) {
        std::cout << head << ": FAULT " << what << "; " << reproduce (sweep, c) << std::endl;
        return false;
    };

    // The layout is set before prepareToPlay and before the channel counts are read below, as both
    // depend on it. A plug-in without an input bus can still run the cases with the input off.
    auto layout = instance.getBusesLayout();
    if (! layout.inputBuses.isEmpty())
    {
        layout.inputBuses.getReference (0) = c.inputBus ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        if (! instance.setBusesLayout (layout))
            return fault ("the plug-in refuses its input bus " + std::string (c.inputBus ? "on" : "off"));
    }
    else if (c.inputBus)
        return fault ("the plug-in has no input bus");

    // Written for every case, since one instance serves the whole sweep and would carry the value
    // over. The script cannot change it, because automatable leaves the bypass out.
    if (auto* bypass = instance.getBypassParameter())
        bypass->setValue (sweep.bypassed ? 1.0f : 0.0f);
    const int maxBlock = c.block > 0 ? c.block : largestBlock;
    instance.setNonRealtime (false);
    instance.prepareToPlay (c.rate, maxBlock);

    const auto parameters = automatable (instance);
    // The multiplier keeps the streams of different seeds and cases apart: seed 1 with case 10
    // gives 1000013. The product is taken in 64 bits, so a large seed does not overflow. The same
    // generator goes on to draw the varying block sizes, which is why the script has to be made
    // first.
    juce::Random random ((juce::int64) sweep.seed * 1000003 + c.number);
    const auto script = makeScript (c, random, (int) parameters.size(), sweep.seconds);

    // JUCE processes in place, so the one buffer must be wide enough for the inputs and for the
    // outputs, whichever are more.
    const int channels = std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
    const int outputs = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (16384);

    size_t nextEvent = 0, nextChange = 0;
    int pos = 0, call = 0, renderedSincePump = 0;
    std::uint64_t allocations = 0, worstCall = 0;
    int midiOut = 0, firstOverCall = 0;
    float peak = 0.0f;
    while (pos < script.samples)
    {
        int n = c.block;
        // Varying: mostly short and long blocks, now and then an empty call, as some hosts
        // make to hand over parameter changes alone.
        if (n == 0)
            n = random.nextInt (40) == 0 ? 0 : random.nextBool() ? 1 + random.nextInt (64)
                                                                 : 1 + random.nextInt (largestBlock);
        // Shortens only the last call of a varying case, since fixed sizes divide the length
        // exactly.
        n = std::min (n, script.samples - pos);
        const int end = pos + n;

        // Hosts hand parameter changes over at the start of the block they fall in.
        for (; nextChange < script.changes.size() && script.changes[nextChange].at < end; ++nextChange)
            parameters[(size_t) script.changes[nextChange].parameter]->setValue (script.changes[nextChange].value);
        midi.clear();
        // The end is exclusive. With pos 512 and n 512, a message at 1000 goes in at offset 488,
        // while one at 1024 waits for the next call and gets offset 0 there.
        for (; nextEvent < script.events.size() && script.events[nextEvent].at < end; ++nextEvent)
            midi.addEvent (script.events[nextEvent].message, std::max (0, script.events[nextEvent].at - pos));

        // The last argument keeps the storage already allocated, which suffices because n does not
        // exceed maxBlock. The old contents are not cleared; poison overwrites every sample of the
        // new size.
        buffer.setSize (channels, n, false, false, true);
        poison (buffer);

        const auto before = qel::test::AllocationCounter::watchedAllocations();
        {
            // The inner scope ends the watch right after processBlock, so the test's own work
            // before and after it does not count as the plug-in's.
            qel::test::ScopedWatchedThread watched;
            instance.processBlock (buffer, midi);
        }
        const auto made = qel::test::AllocationCounter::watchedAllocations() - before;
        // call counts from 0, so the first two calls are exempt and the third is the first to be
        // judged.
        if (call >= warmUpCalls)
        {
            allocations += made;
            // Has to run before worstCall is raised below: a worstCall of 0 is what marks this as
            // the first allocating call. The call is stored counting from 1, as the messages show
            // it.
            if (made > 0 && worstCall == 0)
                firstOverCall = call + 1;
            worstCall = std::max (worstCall, made);
        }

        // Only the output channels are judged. When there are more inputs than outputs, the
        // channels beyond may still hold the poison.
        for (int ch = 0; ch < outputs; ++ch)
        {
            const auto* d = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                if (const char* what = badSample (d[i]))
                    return fault (std::string (what) + " in channel " + std::to_string (ch) + " at sample " + std::to_string (pos + i)
                                  + " (call " + std::to_string (call + 1) + ", " + std::to_string (n) + " samples)");
                // Reached only by samples that passed badSample, so neither NaN nor infinity gets
                // into the peak.
                peak = std::max (peak, std::abs (d[i]));
            }
        }
        // What the plug-in sends lies inside the block it came with (an empty one: at its start).
        for (const auto event : midi)
        {
            if (event.samplePosition < 0 || event.samplePosition >= std::max (1, n))
                return fault ("a MIDI message at sample " + std::to_string (event.samplePosition) + " of a block of " + std::to_string (n)
                              + " (call " + std::to_string (call + 1) + ")");
            ++midiOut;
        }

        pos = end;
        ++call;
        // The message thread's timers (the plug-in's and the host's) run now and then.
        if ((renderedSincePump += n) >= 8192)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            renderedSincePump = 0;
        }
    }
    // Leaves the instance released, as the next case expects. The returns inside the loop skip
    // this, which holds because run does not use the instance again after a fault.
    instance.releaseResources();

    // Neither the processor nor JUCE's VST3 wrapper around it may allocate once warmed up.
    if (worstCall > 0)
        return fault ("processBlock allocated up to " + std::to_string (worstCall) + " times in one call after the first "
                      + std::to_string (warmUpCalls) + ", first in call " + std::to_string (firstOverCall));

    // The state, loaded into a fresh instance and saved again, is the same to the byte.
    juce::MemoryBlock saved, again;
    // Saved after the automation, so the round trip covers the values the script left behind, not
    // just the defaults.
    instance.getStateInformation (saved);
    std::string error;
    auto fresh = loadInstance (sweep.bundle, c.rate, maxBlock, error);
    if (fresh == nullptr)
        return fault (error);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    // The flip comes between loading and saving, so it shows up in the second state only. A name
    // that matches no parameter changes nothing, and the case then passes as usual.
    if (sweep.flipAfterLoad.isNotEmpty())
        for (auto* p : fresh->getParameters())
            if (p->getName (100) == sweep.flipAfterLoad)
                p->setValue (p->getValue() < 0.5f ? 1.0f : 0.0f);
    fresh->getStateInformation (again);
    if (saved != again)
    {
        // Counts the bytes both states have in common from the start. If one is merely a longer
        // version of the other, the result is the length of the shorter.
        size_t at = 0;
        const auto* a = static_cast<const char*> (saved.getData());
        const auto* b = static_cast<const char*> (again.getData());
        while (at < saved.getSize() && at < again.getSize() && a[at] == b[at])
            ++at;
        return fault ("the state differs after a round trip (" + std::to_string (saved.getSize()) + " and " + std::to_string (again.getSize())
                      + " bytes, first difference at byte " + std::to_string (at) + "; saved and reloaded: "
                      + qel::tools::joined (qel::tools::stateDifferences (saved, again)) + ")");
    }

    std::ostringstream line;
    line << head << ": " << call << " calls, " << script.samples << " samples, " << script.notes << " notes, " << script.strums
         << " strums, " << script.changes.size() << " changes (" << script.nanChanges << " NaN), " << midiOut << " MIDI out, peak "
         << (peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak), 1).toStdString() + " dBFS" : "silent")
         << ", allocations " << allocations << " (at most " << worstCall << " in one call), state " << saved.getSize()
         << " bytes identical: ok";
    std::cout << line.str() << std::endl;
    return true;
}

// Returns the exit code of the program. Cases named with --case take precedence over --subset, and
// a subset of 0 or less, or of 54 and more, runs the whole grid.
int run (const Sweep& sweepIn, const std::vector<int>& only, int subset)
{
    Sweep sweep = sweepIn;
    auto cases = grid();
    sweep.total = (int) cases.size();
    if (! only.empty())
    {
        std::vector<Case> picked;
        // Case n sits at index n - 1 because grid numbers its cases from 1 in order. The cases run
        // in the order given, and a number given twice runs twice.
        for (const int n : only)
        {
            if (n < 1 || n > sweep.total)
                return fail ("--case wants 1 to " + std::to_string (sweep.total));
            picked.push_back (cases[(size_t) n - 1]);
        }
        cases = picked;
    }
    else if (subset > 0 && subset < sweep.total)
    {
        // A full shuffle from the seed, of which the first K are kept, so no case is picked twice
        // and the same seed gives the same subset. Sorting afterwards restores the order of the
        // grid.
        juce::Random random ((juce::int64) sweep.seed);
        for (int i = sweep.total - 1; i > 0; --i)
            std::swap (cases[(size_t) i], cases[(size_t) random.nextInt (i + 1)]);
        cases.resize ((size_t) subset);
        std::sort (cases.begin(), cases.end(), [] (const Case& a, const Case& b) { return a.number < b.number; });
    }

    std::string error;
    // The rate and block given here only serve the loading, as runCase prepares the instance anew
    // for each case.
    auto instance = loadInstance (sweep.bundle, cases.front().rate, 512, error);
    if (instance == nullptr)
        return fail (error);
    // Checked before the first case because the scripts depend on it: another count means other
    // random draws and other automation for the same seed.
    if (const auto count = automatable (*instance).size(); count != (size_t) expectedParameters)
        return fail ("the plug-in has " + std::to_string (count) + " parameters besides bypass, not " + std::to_string (expectedParameters));
    // Has to follow loadInstance, since the module is looked up among those already loaded into
    // the process.
    if (! countOnlyThePlugIn (sweep.bundle))
        return fail ("the plug-in's module is not among the loaded ones");

    std::cout << "sweeping " << cases.size() << " of " << sweep.total << " cases, seed " << sweep.seed << ", " << sweep.seconds
              << " s each" << std::endl;
    for (const auto& c : cases)
        if (! runCase (sweep, *instance, c))
            return 1;
    std::cout << "all " << cases.size() << " cases passed" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // The bundle has to come first, so a leading option, --help among them, prints the usage and
    // exits with 2.
    if (args.isEmpty() || args[0].startsWith ("-"))
    {
        std::cerr << usage;
        return 2;
    }
    Sweep sweep;
    sweep.bundle = args[0];
    std::vector<int> only;
    int subset = 0;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // The one option without a value, so it is handled before the check that another argument
        // follows.
        if (a == "--bypassed")
        {
            sweep.bypassed = true;
            continue;
        }
        if (i + 1 >= args.size())
            return fail (a.toStdString() + " needs a value\n" + usage);
        // The next argument is taken as the value whatever it looks like. Text that is no number
        // converts to 0, which --seconds refuses below and --case refuses in run.
        const auto v = args[++i];
        if (a == "--seed")
            sweep.seed = (std::uint32_t) v.getLargeIntValue();
        else if (a == "--seconds")
            sweep.seconds = v.getDoubleValue();
        else if (a == "--subset")
            subset = v.getIntValue();
        else if (a == "--case")
            only.push_back (v.getIntValue());
        else if (a == "--flip-after-load")
            sweep.flipAfterLoad = v;
        else
            return fail ("unknown option " + a.toStdString() + "\n" + usage);
    }
    if (sweep.seconds <= 0.0)
        return fail ("--seconds must be positive");
    // Must outlive run, whose cases host the plug-in and pump the message loop. It is created
    // after the argument checks, so a bad command line returns without starting JUCE.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (sweep, only, subset);
}
