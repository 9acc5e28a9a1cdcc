// Host notes become chords through the processor's block: at their samples, strummed across
// blocks, with and without legato, on the snapshot's channel, and released when chordify goes
// off. The snapshot is built by hand: key 60 plays C major.
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "sound/SynthCore.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

// The C allocator, counted on threads that ask for it: JUCE's containers (a MidiBuffer among
// them) grow with realloc, which operator new counting never sees. A sanitizer brings its own
// allocator: there only operator new is counted.
namespace
{
// Feeds key events block by block to the chord sequencer and checks what comes of them: the MIDI
// sent, the voices that sound and the results queued for the interface. The fixture turns
// positions inside a block into absolute samples on a running clock, so strums and releases can be
// followed from block to block. Expected strum times and led voicings come from the chordify core,
// run on a separate state with the same settings. The allocation counters belong to one thread and
// count only while their flag is set. The last test drives the sequencer without a processor.
thread_local bool countingMalloc = false;
thread_local std::uint64_t mallocCalls = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Asked in an #if of its own: a compiler without __has_feature could not parse the call in the
// same condition as the defined() check.
#define QEL_COUNT_MALLOC 0
#endif
#endif
#ifndef QEL_COUNT_MALLOC
#define QEL_COUNT_MALLOC 1
#endif

#if QEL_COUNT_MALLOC
// These replace the C allocator of the whole test program and forward to glibc's own entry points,
// so they need glibc. All memory still comes from its heap, which is why free needs no
// replacement.
extern "C"
{
    void* __libc_malloc (size_t) noexcept;
    void* __libc_calloc (size_t, size_t) noexcept;
    void* __libc_realloc (void*, size_t) noexcept;

    // Must not allocate by any route itself, or it would call itself without end.
    void* malloc (size_t size) noexcept
    {
        mallocCalls += countingMalloc ? 1 : 0;
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size) noexcept
    {
        mallocCalls += countingMalloc ? 1 : 0;
        return __libc_calloc (n, size);
    }

    // Each call counts, also one that shrinks the memory or leaves it where it is.
    void* realloc (void* p, size_t size) noexcept
    {
        mallocCalls += countingMalloc ? 1 : 0;
        return __libc_realloc (p, size);
    }
}
#endif

using qel::plugin::ChordResult;
using qel::plugin::QelChordsAudioProcessor;
using qel::plugin::RealtimeChordify;
using qel::plugin::SequencerSnapshot;

namespace
{
// toneCount is also the write index: { 0, 4, 7 } fills places 0 to 2 and leaves a count of 3. The
// list must fit the key's interval array; the longest one used here has 16 entries.
HcChordifyKey chordKey (std::uint8_t tag, std::uint8_t root, std::initializer_list<std::uint8_t> intervals)
{
    HcChordifyKey k {};
    k.enabled = 1;
    k.tag = tag;
    k.root = root;
    for (auto i : intervals)
        k.intervals[k.toneCount++] = i;
    k.locked = 1; // fixed voicings: the tests name the notes
    k.octave = 4;
    return k;
}

// 60: C major (60 64 67); 62: C E A (60 64 69); 64: D minor (62 65 69).
SequencerSnapshot chords()
{
    // The index is the key the host plays, while root and octave place the chord. With octave 4,
    // root 0 starts at note 60 and root 2 at 62, so key 64 gives 62 65 69.
    SequencerSnapshot s;
    s.settings.keys[60] = chordKey (0, 0, { 0, 4, 7 });
    s.settings.keys[62] = chordKey (2, 0, { 0, 4, 9 });
    s.settings.keys[64] = chordKey (4, 2, { 0, 3, 7 });
    return s;
}

SequencerSnapshot strummed (std::uint16_t ms)
{
    auto s = chords();
    s.settings.strumEnabled = 1;
    s.settings.strum = { ms, 0, 0, 0 };
    return s;
}

// The defaulted comparison covers every member, so an expected list pins the time, velocity and
// channel of each message as well as its note.
struct Out
{
    std::int64_t at;
    bool on;
    int note, velocity, channel;
    bool operator== (const Out&) const = default;
};

// Each test starts with a new processor and the clock at 0. The sent messages pile up over the
// blocks until a test clears them.
struct Chordify : ::testing::Test
{
    static constexpr double rate = 48000.0;
    std::unique_ptr<QelChordsAudioProcessor> processor = std::make_unique<QelChordsAudioProcessor>();
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    std::int64_t clock = 0; // absolute sample of the next block's start
    std::vector<Out> notes; // every note message the processor sent, at absolute samples
    std::vector<juce::MidiMessage> others;

    void SetUp() override
    {
        processor->prepareToPlay (rate, 512);
        // Chordify on and thru off: the host's own notes do not come back, so the recorded notes
        // are the sequencer's or the interface's.
        setSwitch ("chordify_on", true);
        setSwitch ("midi_thru", false);
        processor->getSequencer().publishSettings (chords());
    }

    // Only for on/off parameters, where the normalised values 0 and 1 need no conversion.
    void setSwitch (const char* id, bool on) { processor->getParameters().getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    // Renders one block and records what the processor sent. Event positions go in as given, even
    // outside the block, since some tests depend on that. The clock moves on only after the output
    // is read, so a test that needs the block's start must take it before the call.
    void block (int samples = 512, std::vector<std::pair<int, juce::MidiMessage>> in = {})
    {
        midi.clear();
        for (const auto& [at, m] : in)
            midi.addEvent (m, at);
        // The last argument keeps the memory when the block gets smaller, and the old contents are
        // not preserved.
        buffer.setSize (2, samples, false, false, true);
        buffer.clear();
        processor->processBlock (buffer, midi);
        for (const auto e : midi)
        {
            const auto m = e.getMessage();
            // A note-on with velocity 0 counts as a release here. Other messages carry their
            // absolute sample in the time stamp.
            if (m.isNoteOnOrOff())
                notes.push_back ({ clock + e.samplePosition, m.isNoteOn(), m.getNoteNumber(), m.getVelocity(), m.getChannel() });
            else
                others.push_back (m.withTimeStamp (clock + e.samplePosition));
        }
        clock += samples;
    }

    // The default velocity of 10 differs from the 100 of the chords, so a test can tell which of
    // the two was used.
    static juce::MidiMessage on (int note, int velocity = 10) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
    static juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

    // Matches the exact sample and keeps the order of sending. A note sent twice is listed twice.
    std::vector<int> noteNumbers (bool isOn, std::int64_t at) const
    {
        std::vector<int> r;
        for (const auto& n : notes)
            if (n.on == isOn && n.at == at)
                r.push_back (n.note);
        return r;
    }

    // The notes the synthesizer's voices sound now.
    std::set<int> soundingVoices()
    {
        std::set<int> r;
        // Turns each voice's frequency back into a note number: 440 Hz gives 69 and 261.63 Hz
        // gives 60. Two voices on the same note count once, because the result is a set.
        for (const auto& v : processor->getSynthCore().engine.voices)
            if (v.isSounding())
                r.insert ((int) std::lround (69.0 + 12.0 * std::log2 (v.noteHz / 440.0)));
        return r;
    }

    // Looks at the last rendered block only. The end is exclusive: (0, 100) covers samples 0 to
    // 99.
    float peak (int from, int to) const
    {
        float p = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            p = std::max (p, buffer.getMagnitude (c, from, to - from));
        return p;
    }
};
} // namespace

TEST_F (Chordify, ANoteBecomesItsChordAtItsSampleAndTheBlockIsSilentUntilThen)
{
    block (512, { { 100, on (60, 10) } });
    EXPECT_LT (peak (0, 100), 1e-7f);
    EXPECT_GT (peak (100, 512), 1e-4f);
    // The snapshot's velocity, not the host's.
    EXPECT_EQ (notes, (std::vector<Out> { { 100, true, 60, 100, 1 }, { 100, true, 64, 100, 1 }, { 100, true, 67, 100, 1 } }));
    EXPECT_EQ (soundingVoices(), (std::set<int> { 60, 64, 67 }));
}

TEST_F (Chordify, EventPositionsClampIntoTheBlock)
{
    struct Case
    {
        int samples, at, expected;
    };
    // A late event moves to the last sample, so 700 becomes 511, and an early one to 0. A block of
    // one sample leaves only 0.
    for (const auto& c : { Case { 512, 700, 511 }, Case { 512, -5, 0 }, Case { 1, 5, 0 }, Case { 1, 0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.samples << " samples, note at " << c.at);
        notes.clear();
        const auto start = clock;
        block (c.samples, { { c.at, on (60) } });
        EXPECT_EQ (noteNumbers (true, start + c.expected), (std::vector<int> { 60, 64, 67 }));
        // Lets go of the key, so the next case starts with nothing held.
        block (c.samples, { { 0, off (60) } });
    }

    // An empty block renders nothing, but its events are kept at offset 0.
    block (0, { { 3, on (60) } });
    auto& sequencer = processor->getSequencer();
    ASSERT_EQ (sequencer.getEventCount(), 1);
    EXPECT_EQ (sequencer.getEvent (0).offset, 0);
}

TEST_F (Chordify, ThePartAfterTheTwoHundredFiftySixthEventOfABlockIsIgnored)
{
    // With 255 fillers the note is event 256 and still counts. With 256 it is number 257 and its
    // chord must be missing.
    for (const int fillers : { 255, 256 })
    {
        SCOPED_TRACE (fillers);
        notes.clear();
        std::vector<std::pair<int, juce::MidiMessage>> in;
        // The fillers lie at samples 0 to 255, before the note at 300, so the note is the last
        // event in the buffer.
        for (int i = 0; i < fillers; ++i)
            in.push_back ({ i, off (70) }); // releases of a key nobody holds: no chord
        in.push_back ({ 300, on (60) });
        const auto start = clock;
        block (512, in);
        EXPECT_EQ (noteNumbers (true, start + 300), fillers == 255 ? (std::vector<int> { 60, 64, 67 }) : std::vector<int> {});
        block (512, { { 0, off (60) } });
    }
}

TEST_F (Chordify, ControllersBendAndProgramChangesTriggerNothingAndPassOnlyWithThru)
{
    // The last controller lies past the block's end, to check that thru moves it to sample 511.
    const std::vector<std::pair<int, juce::MidiMessage>> in { { 10, juce::MidiMessage::controllerEvent (1, 1, 64) },
                                                              { 20, juce::MidiMessage::pitchWheel (1, 9000) },
                                                              { 30, juce::MidiMessage::programChange (1, 5) },
                                                              { 700, juce::MidiMessage::controllerEvent (1, 7, 99) } };
    for (const bool thru : { false, true })
    {
        SCOPED_TRACE (thru ? "thru" : "no thru");
        setSwitch ("midi_thru", thru);
        others.clear();
        const auto start = clock;
        block (512, in);
        EXPECT_TRUE (notes.empty());
        EXPECT_TRUE (soundingVoices().empty());
        std::vector<std::int64_t> at;
        for (const auto& m : others)
            at.push_back ((std::int64_t) m.getTimeStamp() - start);
        // Thru stays inside the block the host reads.
        EXPECT_EQ (at, thru ? (std::vector<std::int64_t> { 10, 20, 30, 511 }) : std::vector<std::int64_t> {});
    }

    // A note past the block's end: its chord and its thru copy both at the last sample.
    notes.clear();
    const auto start = clock;
    // Thru is still on from the loop's last pass, so note 60 leaves twice: first the host's copy
    // with velocity 33, then the chord's own.
    block (512, { { 700, on (60, 33) } });
    EXPECT_EQ (notes.front(), (Out { start + 511, true, 60, 33, 1 }));
    EXPECT_EQ (noteNumbers (true, start + 511), (std::vector<int> { 60, 60, 64, 67 }));
}

TEST_F (Chordify, AStrumStartsEachNoteAtItsSampleAcrossBlocksWithTheWholeChordSoFar)
{
    const auto s = strummed (100);
    processor->getSequencer().publishSettings (s);

    // The core's own plan for this chord, in ms.
    HcChordifyState fresh;
    // A separate state plays the same key, so the times to expect come from the core, and the test
    // checks only that the sequencer keeps to them.
    hc_chordify_state_init (&fresh, 1);
    HcChordifyEvent plan;
    hc_chordify_key_down (&fresh, &s.settings, 60, &plan);
    ASSERT_EQ (plan.noteCount, 3);
    // Without a real spread between the notes, a sequencer that ignored the strum would pass as
    // well.
    ASSERT_GT (plan.notes[2].offset, plan.notes[1].offset);

    block (512); // the clock is not at 0 when the note comes
    const auto start = clock + 300;
    std::vector<Out> expected;
    // Milliseconds become samples at the block's rate and are rounded to the nearest: 100 ms at 48
    // kHz is 4800 samples.
    for (int j = 0; j < plan.noteCount; ++j)
        expected.push_back ({ start + std::llround (plan.notes[j].offset * rate / 1000.0), true, plan.notes[j].note, plan.notes[j].velocity, 1 });

    block (512, { { 300, on (60) } });
    // Runs 5000 samples past the key, a little more than the 4800 of a 100 ms strum.
    while (clock < start + 5000)
    {
        block (512);
        // The voices hold every note due so far: none was released for the next.
        std::set<int> due;
        // Strictly before: the clock already stands at the next block's start, and a note due
        // exactly there has not sounded yet.
        for (const auto& e : expected)
            if (e.at < clock)
                due.insert (e.note);
        EXPECT_EQ (soundingVoices(), due) << "at " << clock;
    }
    EXPECT_EQ (notes, expected);
}

TEST_F (Chordify, ANewChordDropsTheRestOfAStrum)
{
    processor->getSequencer().publishSettings (strummed (200));
    block (512, { { 0, on (60) } });
    // Only the first note may have started: 200 ms is 9600 samples, and the new chord comes after
    // 522.
    ASSERT_EQ (noteNumbers (true, 0), (std::vector<int> { 60 }));
    const auto change = clock + 10;
    block (512, { { 10, on (64) } });
    // Thirty blocks are 15360 samples, longer than the whole strum, so a note left over from the
    // old chord would have shown up.
    for (int b = 0; b < 30; ++b)
        block (512);

    std::set<int> laterOns, offsAtChange;
    for (const auto& n : notes)
    {
        if (n.on && n.at >= change)
            laterOns.insert (n.note);
        // The old chord had started only note 60, so that is the one release at the change.
        if (! n.on && n.at == change)
            offsAtChange.insert (n.note);
    }
    EXPECT_EQ (laterOns, (std::set<int> { 62, 65, 69 })) << "only D minor's notes, never C major's 64 and 67";
    EXPECT_EQ (offsAtChange, (std::set<int> { 60 }));
    EXPECT_EQ (soundingVoices(), (std::set<int> { 62, 65, 69 }));
}

TEST_F (Chordify, LegatoKeepsTheCommonNotesAndWithoutItEveryNoteRestarts)
{
    struct Case
    {
        bool legato;
        std::vector<int> offs, ons;
    };
    // The chords 60 64 67 and 60 64 69 share two notes. Legato ends 67 and starts 69, while
    // without it all three notes end and start again.
    for (const auto& c : { Case { true, { 67 }, { 69 } }, Case { false, { 60, 64, 67 }, { 60, 64, 69 } } })
    {
        SCOPED_TRACE (c.legato ? "legato" : "no legato");
        auto s = chords();
        s.legato = c.legato ? 1 : 0;
        processor->getSequencer().publishSettings (s);
        notes.clear();
        block (512, { { 0, on (60) } });
        const auto at = clock + 40;
        block (512, { { 40, on (62) } });
        EXPECT_EQ (noteNumbers (false, at), c.offs);
        EXPECT_EQ (noteNumbers (true, at), c.ons);
        // The sum rules out messages at other samples: 3 + 1 + 1 = 5 with legato and 3 + 3 + 3 = 9
        // without.
        EXPECT_EQ (notes.size(), 3 + c.offs.size() + c.ons.size());
        block (512, { { 0, off (60) }, { 0, off (62) } });
    }
}

TEST_F (Chordify, AChordOffReleasesOnlyTheNotesTheSequencerStarted)
{
    block (512, { { 5, on (60) } });
    // On channel 3, to tell it from the sequencer's notes on channel 1. It waits in the queue
    // until the next block.
    processor->queueOutgoingMidi (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 90)); // the interface's
    block (512, { { 7, off (60) } });
    // Index 3, because the chord's three starts were recorded first. The note leaves at sample
    // 512, ahead of the release at 512 + 7.
    EXPECT_EQ (notes[3], (Out { 512, true, 50, 90, 3 }));
    EXPECT_EQ (noteNumbers (false, 512 + 7), (std::vector<int> { 60, 64, 67 }));
    // Empty although note 50 was never released: the queued note goes out as MIDI and does not
    // become a voice.
    EXPECT_TRUE (soundingVoices().empty());

    // A later chord replaces the interface's note too, on the interface's channel.
    notes.clear();
    block (512, { { 9, on (64) } });
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front(), (Out { 1024 + 9, false, 50, 0, 3 }));
}

TEST_F (Chordify, TheSnapshotChannelIsClampedToTheSixteenMidiChannels)
{
    struct Case
    {
        int snapshot, channel;
    };
    // The snapshot counts channels from 0 and the messages from 1, so 9 becomes 10. Values outside
    // 0 to 15 move to the nearer end: 20 becomes 16, and -1 becomes 1.
    for (const auto& c : { Case { 20, 16 }, Case { -1, 1 }, Case { 0, 1 }, Case { 9, 10 } })
    {
        auto s = chords();
        s.midiChannel = c.snapshot;
        processor->getSequencer().publishSettings (s);
        notes.clear();
        block (512, { { 0, on (60) } });
        block (512, { { 0, off (60) } });
        // Three starts and three releases, so the channel is checked on both.
        ASSERT_EQ (notes.size(), 6u);
        for (const auto& n : notes)
            EXPECT_EQ (n.channel, c.channel) << "snapshot channel " << c.snapshot;
    }
}

TEST_F (Chordify, SwitchingChordifyOffReleasesTheChordAtTheNextBlocksStartAndIgnoresNotes)
{
    block (512, { { 100, on (60) } });
    // Key 60 is still down here: the switch alone has to end the chord.
    setSwitch ("chordify_on", false);
    notes.clear();
    block (512, { { 50, on (64) } });
    // The releases come at 512, not at the new note's position, and key 64 at offset 50 adds
    // nothing.
    EXPECT_EQ (notes, (std::vector<Out> { { 512, false, 60, 0, 1 }, { 512, false, 64, 0, 1 }, { 512, false, 67, 0, 1 } }));
    block (512);
    EXPECT_TRUE (soundingVoices().empty());

    // Thru still passes them, and nothing else comes.
    setSwitch ("midi_thru", true);
    notes.clear();
    block (512, { { 50, on (64, 77) } });
    EXPECT_EQ (notes, (std::vector<Out> { { clock - 512 + 50, true, 64, 77, 1 } }));
}

TEST_F (Chordify, InterfaceMidiLeavesAtTheNextBlocksStartEvenWithChordifyOffButNotAfterARelease)
{
    setSwitch ("chordify_on", false);
    processor->queueOutgoingMidi (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90));
    // The host's key at 100 must bring no chord, so the queued note at sample 0 is the only
    // message.
    block (512, { { 100, on (60) } });
    EXPECT_EQ (notes, (std::vector<Out> { { 0, true, 72, 90, 1 } }));

    notes.clear();
    processor->queueOutgoingMidi (juce::MidiMessage::noteOff (1, 72));
    // The queued release is still waiting at this point. Stopping drops it, and preparing again
    // must not bring it back.
    processor->releaseResources();
    processor->prepareToPlay (rate, 512);
    block (512);
    EXPECT_TRUE (notes.empty());
}

TEST_F (Chordify, TheOutputBuffersGrowOnceAndTheSteadyStateAllocatesNothing)
{
    setSwitch ("midi_thru", true);
    auto s = chords();
    for (int k = 0; k < 128; ++k)
    {
        // Sixteen tones on all 128 keys, so whichever key the loop below picks, it moves 16 notes.
        s.settings.keys[k] = chordKey ((std::uint8_t) (k % 17), (std::uint8_t) (k % 12), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        s.settings.keys[k].octave = (std::int8_t) (2 + k % 3);
    }
    processor->getSequencer().publishSettings (s);

    // A host's small buffer, as JUCE's wrapper has; two quiet blocks first, so that only a
    // buffer grown in advance holds the full ones.
    midi = juce::MidiBuffer();
    midi.ensureSize (2048);
    std::uint64_t made = 0;
    for (int b = 0; b < 8; ++b)
    {
        midi.clear();
        if (b >= 2)
        {
            // Fills the interface's queue to one below its size before each full block.
            for (int i = 0; i < QelChordsAudioProcessor::uiMidiRingSize - 1; ++i)
                processor->queueOutgoingMidi (juce::MidiMessage::controllerEvent (1, 1, i % 128));
            // Each event starts or ends a chord of 16 notes.
            for (int i = 0; i < RealtimeChordify::maxEvents; ++i)
            {
                // i / 2 gives an even event and the odd one after it the same key, so each chord
                // that starts is ended by the next event. The keys stay between 30 and 119.
                const int key = 30 + (i / 2 + b) % 90;
                midi.addEvent (i % 2 == 0 ? on (key, 100) : off (key), i);
            }
        }
        buffer.clear();
        qel::test::ScopedAllocationCount count;
        // Reset and switched on directly around the call, so that queueing and adding the events
        // above is not counted. The flag goes down again before the checks.
        mallocCalls = 0;
        countingMalloc = true;
        processor->processBlock (buffer, midi);
        countingMalloc = false;
        // The two quiet blocks stay out of the total. From the third on, a single allocation fails
        // the test.
        if (b >= 2)
            made += count.allocations() + mallocCalls;
    }
    EXPECT_EQ (made, 0u);
    // 256 events of 16 notes make 4096 messages by themselves, and the interface's messages and
    // the thru copies come on top. A lower number would mean that the zero above was measured on a
    // light load.
    EXPECT_GT (midi.getNumEvents(), 4096) << "the load is there";
}

namespace
{
// The count is the write index here too, so the list must fit the voicing's note array.
HcVoicing voicingOf (std::initializer_list<int> notes)
{
    HcVoicing v {};
    for (int n : notes)
        v.notes[v.count++] = (std::int16_t) n;
    return v;
}

// Key 65 plays F major with voice leading; what the core makes of it after a given voicing.
SequencerSnapshot withLeadingKey()
{
    auto s = chords();
    s.settings.keys[65] = chordKey (5, 5, { 0, 4, 7 });
    // Unlocked, so the core may choose the voicing from the one before it. The other keys keep
    // their fixed notes.
    s.settings.keys[65].locked = 0;
    return s;
}

// Asks the core directly which notes key 65 gets after the given voicing. With a null pointer the
// state stays fresh and nothing leads.
std::vector<int> leadFrom (const HcVoicing* previous, std::uint8_t root, int octave)
{
    const auto s = withLeadingKey();
    HcChordifyState state;
    hc_chordify_state_init (&state, 1);
    if (previous != nullptr)
        hc_chordify_set_last_voicing (&state, previous, root, octave);
    HcChordifyEvent e;
    hc_chordify_key_down (&state, &s.settings, 65, &e);
    std::vector<int> r;
    for (int i = 0; i < e.noteCount; ++i)
        r.push_back (e.notes[i].note);
    return r;
}
} // namespace

TEST_F (Chordify, TheVoicingAndResultRingsHoldSixtyThreeOfSixtyFour)
{
    auto& sequencer = processor->getSequencer();
    block(); // takes the interface's first voicing refresh, sent when the processor was built
    // Seven more than the ring's 63 places, with no block in between to empty it.
    for (int i = 0; i < 70; ++i)
        sequencer.setVoicing (voicingOf ({ 60, 64, 67 }), 0, 4);
    EXPECT_EQ (sequencer.getMessageSequence(), 70) << "dropped messages still use their number";

    // Each pass gives two results, one for the chord and one for its release. Nobody reads them,
    // so 80 results meet a ring that holds 63.
    for (int b = 0; b < 40; ++b)
        block (512, { { 0, on (60) }, { 100, off (60) } });
    // This is the loop's second last block. Before it came 76 results, so the ring was already
    // full when its chord started.
    EXPECT_EQ (noteNumbers (true, 39 * 512).size(), 3u) << "a full result ring still lets the chord sound";

    int results = 0;
    ChordResult r;
    std::set<int> sequences;
    while (sequencer.popResult (r))
    {
        ++results;
        sequences.insert (r.sequence);
    }
    EXPECT_EQ (results, RealtimeChordify::ringSize - 1);
    // The first block of the loop takes all waiting voicing messages before its key, so each
    // result carries 63. The messages numbered 64 to 70 did not fit.
    EXPECT_EQ (sequences, (std::set<int> { RealtimeChordify::ringSize - 1 })) << "the last voicing message that fitted";
}

TEST_F (Chordify, AChordPlayedInTheInterfaceReleasesTheSequencersNotesAndLeadsItsNextVoicing)
{
    processor->getSequencer().publishSettings (withLeadingKey());
    const auto first = voicingOf ({ 72, 76, 79 });
    const auto fromFirst = leadFrom (&first, 0, 5);
    // If both ways gave the same notes, the last check could not tell whether the voicing was
    // used.
    ASSERT_NE (fromFirst, leadFrom (nullptr, 255, -1)) << "the voicing must make a difference here";

    block (512, { { 30, on (60) } });
    // Only queued here. It takes effect at the start of the next block, sample 512, before the
    // key's release at offset 20.
    processor->getSequencer().setVoicing (first, 0, 5);
    notes.clear();
    block (512, { { 20, off (60) } });
    EXPECT_EQ (noteNumbers (false, 512), (std::vector<int> { 60, 64, 67 })) << "released at the block's start";
    EXPECT_TRUE (noteNumbers (false, 512 + 20).empty()) << "the core forgot the chord: its key ends nothing";

    notes.clear();
    block (512, { { 0, on (65) } });
    EXPECT_EQ (noteNumbers (true, 1024), fromFirst);
}

// The interface may take over a chord while the host holds its key (a re-voicing): the
// release of the host's last held key then tells the interface to end that chord, once.
TEST_F (Chordify, TheHostsReleaseEndsAChordTheInterfaceTookOver)
{
    auto& sequencer = processor->getSequencer();
    // Empties the ring, so that a later check sees only the results of the blocks run since.
    const auto drain = [&] {
        std::vector<ChordResult> r;
        ChordResult one;
        while (sequencer.popResult (one))
            r.push_back (one);
        return r;
    };
    struct Case
    {
        const char* what;
        bool interfacePlays;
        int resultsAtRelease; // of type chord off
    };
    for (const auto& c : { Case { "the sequencer's own chord ends as ever", false, 1 },
                           Case { "the interface's chord is told to end", true, 1 } })
    {
        SCOPED_TRACE (c.what);
        // Both keys stay down and the chord of 64 replaces that of 60. Two held keys are needed to
        // show that only the last release counts.
        block (512, { { 0, on (60) }, { 10, on (64) } });
        drain();
        if (c.interfacePlays)
            sequencer.setVoicing (voicingOf ({ 64, 67, 72 }), 0, 4);
        // Key 64 is still held after this block, so neither case may report an end yet.
        block (512, { { 5, off (60) } });
        EXPECT_TRUE (drain().empty()) << "a key is still held";
        notes.clear();
        block (512, { { 7, off (64) } });
        const auto results = drain();
        // Fatal, because the first result is read next.
        ASSERT_EQ ((int) results.size(), c.resultsAtRelease);
        EXPECT_EQ (results[0].event.type, HC_CHORDIFY_CHORD_OFF);
        // The result carries the number of the interface's newest message, so the interface can
        // tell it from a result that came before its chord.
        EXPECT_EQ (results[0].sequence, sequencer.getMessageSequence()) << "shown, not taken for an older result";
        // In the second case the notes ended when the voicing message was taken, a block earlier.
        // The release then brings a result but no MIDI.
        if (c.interfacePlays)
            EXPECT_TRUE (notes.empty()) << "the sequencer had released its notes already";
        else
            EXPECT_EQ (noteNumbers (false, clock - 512 + 7).size(), 3u) << "its notes end at the release";
        block (512, { { 0, off (64) } });
        EXPECT_TRUE (drain().empty()) << "reported once";
    }

    // A new chord from the host owns the keys again: nothing extra at its release.
    block (512, { { 0, on (60) } });
    sequencer.setVoicing (voicingOf ({ 64, 67, 72 }), 0, 4);
    // Key 62 goes down while 60 is still held, after the interface took over: this gives the chord
    // back to the sequencer.
    block (512, { { 0, on (62) } });
    drain();
    notes.clear();
    block (512, { { 0, off (60) }, { 1, off (62) } });
    const auto results = drain();
    ASSERT_EQ (results.size(), 1u) << "the sequencer's own chord off only";
    // The clock has already moved past the block, hence the minus 512. The notes end with the
    // second release, at offset 1.
    EXPECT_EQ (noteNumbers (false, clock - 512 + 1).size(), 3u);
}

TEST_F (Chordify, ARefreshLeadsOnlyWhenTheInterfaceHasSeenEveryResult)
{
    auto& sequencer = processor->getSequencer();
    sequencer.publishSettings (withLeadingKey());
    const auto high = voicingOf ({ 81, 84, 88 });
    const auto afterC = voicingOf ({ 60, 64, 67 });
    // The two starting points must lead to different notes, or the result would not show which one
    // was used.
    ASSERT_NE (leadFrom (&high, 9, 6), leadFrom (&afterC, 0, 4));

    struct Case
    {
        // Relative to the number of results so far: -1 means that the interface has missed the
        // latest one, 0 that it has seen them all.
        int consumed;
        bool applied;
    };
    // Must follow every result the sequencer sends, because the refresh is compared with that
    // number. Each pair of key on and off adds 2.
    int pushed = 0;
    for (const auto& c : { Case { -1, false }, Case { 0, true } })
    {
        block (512, { { 0, on (60) }, { 10, off (60) } }); // C major, on and off: two results
        pushed += 2;
        // In the first pass 2 results are out and the refresh knows of 1, so key 65 follows the C
        // major just played. In the second both numbers are 6 and the refresh leads.
        sequencer.refreshVoicing (high, 9, 6, pushed + c.consumed);
        notes.clear();
        const auto at = clock;
        block (512, { { 0, on (65) }, { 10, off (65) } });
        pushed += 2;
        EXPECT_EQ (noteNumbers (true, at), c.applied ? leadFrom (&high, 9, 6) : leadFrom (&afterC, 0, 4)) << c.consumed;
    }
}

TEST (ChordifyRate, WithoutARateFromPrepareStrumsRunAt44100UntilARenderBringsOne)
{
    auto core = std::make_unique<qel_chords::SynthCore>();
    auto sequencer = std::make_unique<RealtimeChordify> (core.get(), 1u);
    const auto s = strummed (100);
    sequencer->publishSettings (s);
    // A rate of 0 gives the sequencer nothing to work with, so it falls back to 44100.
    sequencer->prepare (0.0);
    EXPECT_EQ (sequencer->getSampleRate(), 44100.0);

    HcChordifyState fresh;
    hc_chordify_state_init (&fresh, 1);
    HcChordifyEvent plan;
    hc_chordify_key_down (&fresh, &s.settings, 60, &plan);
    ASSERT_EQ (plan.noteCount, 3);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer out;
    out.ensureSize (4096);
    std::vector<std::int64_t> ons;
    // Does by hand what a block needs, in this order: set the output, add the events, render. The
    // clock is read first because rendering moves it on, and the output positions count from the
    // block's start.
    const auto run = [&] (double rate, bool note) {
        out.clear();
        const auto start = sequencer->getSampleClock();
        sequencer->beginBlock (&out);
        if (note)
            sequencer->pushEvent ({ qel::plugin::SequencerEvent::noteOn, 60, 0 });
        sequencer->render (core->engine, const_cast<float**> (buffer.getArrayOfWritePointers()), 2, 512, rate);
        for (const auto e : out)
            if (e.getMessage().isNoteOn())
                ons.push_back (start + e.samplePosition);
    };
    run (0.0, true);
    // A fifth of a second is 8820 samples, twice the length of the 100 ms strum, so all three
    // notes have come by then.
    while (sequencer->getSampleClock() < 44100 / 5)
        run (0.0, false);
    EXPECT_EQ (sequencer->getSampleRate(), 44100.0);
    ASSERT_EQ (ons.size(), 3u);
    // The times show the rate that was really used: 100 ms is 4410 samples here and would be 4800
    // at 48 kHz.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ (ons[(size_t) j], std::llround (plan.notes[j].offset * 44100.0 / 1000.0));

    // A real rate passed to render replaces the fallback, without another call to prepare.
    run (96000.0, false);
    EXPECT_EQ (sequencer->getSampleRate(), 96000.0);
}
