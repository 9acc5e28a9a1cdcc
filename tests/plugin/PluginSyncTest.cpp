// The sequencer plays what the interface shows and the interface shows what the sequencer
// played: a real processor, its interface changed through the pages, host notes through
// processBlock, the notes read from the block's MIDI and the interface read after a tick.
#include "plugin/QelChordsAudioProcessor.h"
#include "plugin/RealtimeChordify.h"

#include "app/MainContent.h"
#include "core/theory/TheoryTables.h"
#include "sound/SynthCore.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using qel::plugin::ChordResult;
using qel::plugin::QelChordsAudioProcessor;
using qel::plugin::RealtimeChordify;

namespace
{
struct Sent
{
    bool on;
    int note, velocity, channel;
};

juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

void prepare (QelChordsAudioProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    p.getParameters().getParameter ("chordify_on")->setValueNotifyingHost (1.0f);
    p.getParameters().getParameter ("midi_thru")->setValueNotifyingHost (0.0f);
}

struct Host
{
    QelChordsAudioProcessor* processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    // One block with the messages at sample 0; the note messages the processor sent.
    std::vector<Sent> block (std::vector<juce::MidiMessage> in = {})
    {
        midi.clear();
        for (const auto& m : in)
            midi.addEvent (m, 0);
        buffer.clear();
        processor->processBlock (buffer, midi);
        std::vector<Sent> sent;
        for (const auto e : midi)
        {
            const auto m = e.getMessage();
            if (m.isNoteOnOrOff())
                sent.push_back ({ m.isNoteOn(), m.getNoteNumber(), m.getVelocity(), m.getChannel() });
        }
        return sent;
    }

    // The interface published, then the key pressed: the notes it starts, ascending.
    std::vector<int> press (int key)
    {
        processor->timerCallback();
        return onNotes (block ({ on (key) }));
    }

    static std::vector<int> onNotes (const std::vector<Sent>& sent)
    {
        std::vector<int> r;
        for (const auto& s : sent)
            if (s.on)
                r.push_back (s.note);
        std::sort (r.begin(), r.end());
        return r;
    }
};

std::set<int> pitchClasses (const std::vector<int>& notes)
{
    std::set<int> r;
    for (int n : notes)
        r.insert (((n % 12) + 12) % 12);
    return r;
}

std::set<int> pitchClassesOf (int root, const std::string& quality)
{
    std::set<int> r;
    for (int i : qel::theory::intervalsForQuality (quality))
        r.insert ((root + i) % 12);
    return r;
}

struct Sync : ::testing::Test
{
    std::unique_ptr<QelChordsAudioProcessor> processor = std::make_unique<QelChordsAudioProcessor>();
    Host host { processor.get() };

    void SetUp() override
    {
        prepare (*processor);
        host.block(); // takes the first tick's snapshot and voicing
    }

    void restart()
    {
        host = {};
        processor = std::make_unique<QelChordsAudioProcessor>();
        host.processor = processor.get();
        SetUp();
    }

    qel::MainContent& ui() { return *processor->getMainContent(); }
    qel::ProgressionPane& palette() { return ui().getPalettePage(); }
    void tick() { processor->timerCallback(); }

    void editPalette (const std::function<void (qel::ProgressionPane::PaletteState&)>& edit)
    {
        auto state = palette().buildPaletteState();
        ASSERT_EQ (state.slots.size(), 17u);
        edit (state);
        palette().applyPaletteState (state);
    }

    // How many voicing messages wait for the sequencer: the ring is filled with played
    // voicings, and the last that fitted tells how many places were taken. Leaves the ring and
    // the results empty.
    int waitingVoicingMessages()
    {
        auto& sequencer = processor->getSequencer();
        const int before = sequencer.getMessageSequence();
        for (int i = 0; i < RealtimeChordify::ringSize; ++i)
            sequencer.setVoicing (HcVoicing {}, 255, -1);
        host.block ({ on (60) });
        host.block ({ off (60) });
        ChordResult r;
        int last = -1;
        while (sequencer.popResult (r))
            last = r.sequence;
        settle();
        return RealtimeChordify::ringSize - 1 - (last - before);
    }

    // Until no voice sounds: a card edit meanwhile would play its chord.
    void settle()
    {
        for (int i = 0; i < 4000 && processor->getSynthCore().engine.isAnyVoiceActive(); ++i)
            host.block();
        ASSERT_FALSE (processor->getSynthCore().engine.isAnyVoiceActive());
    }

    // What the sequencer's core plays for a key after the given voicing, with the interface's
    // settings.
    std::vector<int> leadFrom (const std::vector<int>& previous, int root, int octave, int key)
    {
        HcChordifySettings settings;
        ui().fillChordifySettings (settings);
        HcChordifyState state;
        hc_chordify_state_init (&state, 1);
        HcVoicing v {};
        for (int n : previous)
            v.notes[v.count++] = (std::int16_t) n;
        hc_chordify_set_last_voicing (&state, &v, (std::uint8_t) root, (std::int8_t) octave);
        HcChordifyEvent e;
        hc_chordify_key_down (&state, &settings, (std::uint8_t) key, &e);
        std::vector<int> r;
        for (int i = 0; i < e.noteCount; ++i)
            r.push_back (e.notes[i].note);
        std::sort (r.begin(), r.end());
        return r;
    }
};
} // namespace

TEST (PluginSyncKeys, EveryKeyPlaysThePaletteKeyOfItsPitchClassNearestToItOnChannelOne)
{
    // Fresh instances: each press leads from the same voicing.
    const auto chordOf = [] (int key) {
        QelChordsAudioProcessor p;
        prepare (p);
        Host h { &p };
        h.block();
        p.timerCallback();
        const auto sent = h.block ({ on (key) });
        for (const auto& s : sent)
        {
            EXPECT_EQ (s.channel, 1) << key;
        }
        return Host::onNotes (sent);
    };
    {
        QelChordsAudioProcessor p;
        const auto& slots = p.getMainContent()->getPalettePage().getSlots();
        ASSERT_EQ (slots[0].rootName, "C");
        EXPECT_EQ (pitchClasses (chordOf (60)), pitchClassesOf (0, slots[0].qualityKey));
        ASSERT_EQ (slots[7].rootName, "G");
        EXPECT_EQ (pitchClasses (chordOf (67)), pitchClassesOf (7, slots[7].qualityKey));
        ASSERT_TRUE (slots[12].rootName.empty()) << "the factory palette's upper C is empty";
    }

    struct Case
    {
        int key, paletteKey;
    };
    const Case cases[] = { { 36, 60 }, { 0, 60 }, { 48, 60 }, { 12, 60 }, { 43, 67 }, { 79, 67 }, { 127, 67 }, { 89, 65 }, { 84, 72 }, { 100, 76 } };
    for (const auto& c : cases)
        EXPECT_EQ (chordOf (c.key), chordOf (c.paletteKey)) << c.key;
    EXPECT_TRUE (chordOf (84).empty()) << "the upper C plays nothing";
}

TEST_F (Sync, TheGSharpKeyPlaysItsChordForEveryGSharpAndShowsSelected)
{
    struct Case
    {
        const char* how;
        std::function<void()> makeGSharpKey;
        std::set<int> chord;
    };
    const Case cases[] = {
        { "E major on its own keys",
          [this] {
              palette().getMapAsCScaleSwitch().setToggleState (false, juce::sendNotification);
              palette().getKeyScaleToolbar().setKey (4, true);
          },
          pitchClassesOf (8, "m7") },
        { "a palette state with a G sharp 7 key",
          [this] {
              editPalette ([] (auto& s) {
                  s.slots[8] = qel::PaletteSlot { 8, true, false, -1, "G#", "7", {} };
              });
          },
          pitchClassesOf (8, "7") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        restart();
        EXPECT_TRUE (host.press (80).empty()) << "the factory palette's G sharp key holds no chord";
        host.block ({ off (80) });
        tick();

        c.makeGSharpKey();
        palette().selectSlot (0);
        ASSERT_TRUE (palette().getSlots()[8].enabled);
        const auto notes = host.press (80);
        EXPECT_EQ (pitchClasses (notes), pitchClassesOf (8, palette().getSlots()[8].qualityKey));
        EXPECT_EQ (pitchClasses (notes), c.chord);
        EXPECT_NE (palette().getSelectedSlot(), 8);
        tick();
        EXPECT_EQ (palette().getSelectedSlot(), 8);
        EXPECT_TRUE (palette().isSequencerSounding());
        const auto& shown = palette().getSequencerNotes();
        EXPECT_EQ (std::set<int> (shown.begin(), shown.end()), std::set<int> (notes.begin(), notes.end()));
    }
}

TEST_F (Sync, ADisabledKeyGivesNothingAndAnEnabledKeyWithoutAChordStopsTheChord)
{
    // Both C sharp keys off; D emptied but left on.
    editPalette ([] (auto& s) {
        s.slots[1].enabled = false;
        s.slots[13].enabled = false;
    });
    palette().clearSlot (2);
    ASSERT_FALSE (palette().getSlots()[1].enabled);
    ASSERT_TRUE (palette().getSlots()[2].enabled);
    ASSERT_TRUE (palette().getSlots()[2].rootName.empty());

    for (int key : { 1, 37, 61, 73, 121 })
    {
        tick();
        EXPECT_TRUE (host.block ({ on (key) }).empty()) << key;
        EXPECT_TRUE (host.block ({ off (key) }).empty()) << key;
    }

    const auto c = host.press (60);
    ASSERT_FALSE (c.empty());
    EXPECT_TRUE (host.block ({ on (61) }).empty()) << "nor does it stop the chord";
    tick();
    ASSERT_TRUE (palette().isSequencerSounding());

    const auto sent = host.block ({ on (50) });
    EXPECT_TRUE (Host::onNotes (sent).empty());
    std::vector<int> released;
    for (const auto& s : sent)
        if (! s.on)
            released.push_back (s.note);
    std::sort (released.begin(), released.end());
    EXPECT_EQ (released, c) << "the chord stops at once";
    tick();
    EXPECT_FALSE (palette().isSequencerSounding());
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::noSource);
    host.block ({ off (60), off (50) });
    tick();

    // The interface's own chord: the empty key stops it as the page's Stop would.
    palette().playSlot (4, true);
    const auto interfaceNotes = Host::onNotes (host.block());
    ASSERT_FALSE (interfaceNotes.empty());
    ASSERT_EQ (ui().getSoundingSource(), (int) qel::MainContent::paletteSource);
    tick();
    EXPECT_TRUE (host.block ({ on (50) }).empty());
    tick();
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::noSource);
    std::vector<int> ended;
    for (const auto& s : host.block())
        if (! s.on)
            ended.push_back (s.note);
    std::sort (ended.begin(), ended.end());
    EXPECT_EQ (ended, interfaceNotes);
    EXPECT_FALSE (palette().isSounding()) << "the page knows its chord ended";
    EXPECT_EQ (palette().getPiano().getEditKey(), -1) << "no key is marked as sounding";
}

TEST_F (Sync, RandVelocityWithoutARangeGivesTheFixedVelocityAndWithOneVariesInsideIt)
{
    auto& card = ui().getHumanizePage().velocityCard;
    ui().getToolbar().setRandomVelocity (true, false);

    struct Case
    {
        int centre, fixed;
    };
    card.setRange (0);
    for (const auto& c : { Case { 90, 90 }, Case { 0, 1 }, Case { 127, 127 } })
    {
        card.setCenter (c.centre);
        for (int i = 0; i < 4; ++i)
        {
            tick();
            for (const auto& s : host.block ({ on (60 + 2 * i) }))
            {
                if (s.on)
                {
                    EXPECT_EQ (s.velocity, c.fixed) << c.centre;
                }
            }
            host.block ({ off (60 + 2 * i) });
        }
    }

    // A bass velocity of its own goes to the added bass, the lowest note.
    card.setCenter (90);
    card.setBassVelocity (30);
    ASSERT_TRUE (ui().getScalePage().isRootBass());
    tick();
    const auto withBass = host.block ({ on (60) });
    host.block ({ off (60) });
    ASSERT_GE (withBass.size(), 2u);
    const auto lowest = std::min_element (withBass.begin(), withBass.end(), [] (auto& a, auto& b) { return a.note < b.note; });
    for (const auto& s : withBass)
    {
        EXPECT_EQ (s.velocity, &s == &*lowest ? 30 : 90) << s.note;
    }
    card.setBassVelocity (std::nullopt);

    card.setCenter (80);
    card.setRange (20);
    std::set<int> seen;
    for (int i = 0; i < 12; ++i)
    {
        tick();
        for (const auto& s : host.block ({ on (60 + i % 5) }))
            if (s.on)
            {
                EXPECT_GE (s.velocity, 60);
                EXPECT_LE (s.velocity, 100);
                seen.insert (s.velocity);
            }
        host.block ({ off (60 + i % 5) });
    }
    EXPECT_GE (seen.size(), 3u) << "the velocities vary";
}

TEST_F (Sync, ASavedOrLockedVoicingPlaysTheSameNotesFromEveryOctaveWithoutLeading)
{
    // C at its second inversion, an octave up; F and G in between would lead it elsewhere.
    const auto playRound = [this] {
        std::vector<std::vector<int>> cs;
        for (int key : { 48, 65, 60, 67, 36, 53, 24 })
        {
            const auto notes = host.press (key);
            host.block ({ off (key) });
            if (key % 12 == 0)
                cs.push_back (notes);
        }
        return cs;
    };

    struct Case
    {
        const char* mark;
        std::function<void (qel::ChordDetails&)> keep;
        int inversion, octave; // 6 of a four-note chord: the third inversion's top an octave up
    };
    const auto save = [] (qel::ChordDetails& card) { card.getSaveToggle().setToggleState (true, juce::sendNotification); };
    const auto lock = [] (qel::ChordDetails& card) { card.getLockToggle().setToggleState (true, juce::sendNotification); };
    const Case cases[] = { { "saved", save, 2, 5 }, { "locked", lock, 2, 5 }, { "saved", save, 6, 3 }, { "locked", lock, -1, 5 } };
    const auto led = playRound(); // neither: C as voice leading takes it
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mark) + " " + juce::String (c.inversion) + " " + juce::String (c.octave));
        restart();
        auto& card = palette().getChordDetails();
        palette().selectSlot (0);
        card.setInversionAndOctave (c.inversion, c.octave, true);
        c.keep (card);
        ASSERT_TRUE (palette().getSavedSlots()[0] || palette().getLockedSlots()[0]);
        const auto kept = palette().getVoicings()[0];
        ASSERT_TRUE (kept.saved);

        auto expected = card.getVoicingNotes();
        const auto cs = playRound();
        ASSERT_EQ (cs.size(), 4u);
        for (size_t i = 1; i < cs.size(); ++i)
            EXPECT_EQ (cs[i], cs[0]) << i;
        EXPECT_NE (cs[0], led[0]);
        const int lowest = *std::min_element (cs[0].begin(), cs[0].end());
        if (palette().isRootBass() && std::find (expected.begin(), expected.end(), lowest) == expected.end())
            expected.push_back (lowest);
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (cs[0], expected) << "the kept inversion and octave";
    }
}

TEST_F (Sync, AChordOfTheSequencerShowsOnThePaletteAfterATickAndItsEndClearsIt)
{
    auto& card = palette().getChordDetails();
    ASSERT_EQ (palette().getSelectedSlot(), 0);
    host.press (60);
    host.block ({ off (60) });
    tick();

    // F after C: voice leading takes an inversion other than the root position.
    ui().getToolbar().setRandomVelocity (true, false);
    ui().getHumanizePage().velocityCard.setRange (20);
    tick();
    const auto sent = host.block ({ on (65) });
    const auto notes = Host::onNotes (sent);
    ASSERT_FALSE (notes.empty());
    EXPECT_NE (palette().getSelectedSlot(), 5) << "nothing shown before the tick";

    const int sequence = processor->getSequencer().getMessageSequence();
    tick();
    EXPECT_EQ (processor->getSequencer().getMessageSequence(), sequence) << "showing is not playing";
    EXPECT_TRUE (host.block().empty()) << "the sequencer's notes keep sounding, none are added";
    EXPECT_EQ (palette().getSelectedSlot(), 5);
    EXPECT_TRUE (palette().isSequencerSounding());
    EXPECT_EQ (palette().getSequencerNotes(), notes);
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::paletteSource);
    auto shown = card.getVoicingNotes();
    for (int n : shown)
        ASSERT_TRUE (std::find (notes.begin(), notes.end(), n) != notes.end()) << "the card shows the played voicing: " << n;
    EXPECT_GE (shown.size(), 3u);
    EXPECT_NE (card.getVoicingState().inversion, 0) << "the led voicing, not the card's own";

    juce::Array<int> velocities;
    for (const auto& s : sent)
        if (s.on)
            velocities.add (s.velocity);
    auto played = ui().getHumanizePage().velocityCard.getDistributionBar().played;
    played.sort();
    velocities.sort();
    EXPECT_EQ (played, velocities);

    host.block ({ off (65) });
    tick();
    EXPECT_FALSE (palette().isSequencerSounding());
    EXPECT_TRUE (palette().getSequencerNotes().empty());
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::noSource);
    EXPECT_EQ (palette().getSelectedSlot(), 5) << "the key stays selected";
}

TEST_F (Sync, AHostChordReplacesTheInterfacesChordAndItsEndLeavesNoKeyMarkedAsSounding)
{
    palette().playSlot (4, true);
    const auto interfaceNotes = Host::onNotes (host.block());
    ASSERT_FALSE (interfaceNotes.empty());
    ASSERT_TRUE (palette().isSounding());

    const auto c = host.press (60);
    ASSERT_FALSE (c.empty());
    tick();
    EXPECT_EQ (palette().getPiano().getEditKey(), 60);
    EXPECT_FALSE (palette().isSounding()) << "the host's chord took the sound";

    host.block ({ off (60) });
    tick();
    EXPECT_FALSE (palette().isSequencerSounding());
    EXPECT_FALSE (palette().isSounding());
    EXPECT_EQ (palette().getPiano().getEditKey(), -1);
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::noSource);

    palette().playSlot (4, true);
    EXPECT_EQ (pitchClasses (Host::onNotes (host.block())), pitchClasses (interfaceNotes))
        << "the interface's key plays again, it does not stop";
}

TEST_F (Sync, AResultQueuedBeforeTheInterfacePlayedIsCountedButNotShown)
{
    host.press (64);              // E minor, waiting for the interface
    palette().playSlot (7, true); // the interface plays C an octave up meanwhile
    ASSERT_EQ (palette().getSelectedSlot(), 7);
    tick();
    EXPECT_EQ (palette().getSelectedSlot(), 7) << "the older chord is not shown";
    EXPECT_FALSE (palette().isSequencerSounding());
    EXPECT_EQ (ui().getSoundingSource(), (int) qel::MainContent::paletteSource);

    // Counted: the next refresh carries it, so the sequencer takes that voicing.
    palette().releaseAll();
    settle();
    tick();
    std::vector<int> before, notes;
    int rootBefore = 0, octaveBefore = 0, root = 0, octave = 0;
    palette().getLastVoicing (before, rootBefore, octaveBefore);
    palette().getChordDetails().stepOctave (-1, true);
    palette().getLastVoicing (notes, root, octave);
    ASSERT_NE (leadFrom (notes, root, octave, 65), leadFrom (before, rootBefore, octaveBefore, 65))
        << "the refresh must make a difference here";
    tick();
    EXPECT_EQ (host.press (65), leadFrom (notes, root, octave, 65));
}

TEST_F (Sync, AnInversionChangeSendsOneRefreshAtTheNextTickAndNoneWithoutAChange)
{
    tick();
    EXPECT_EQ (waitingVoicingMessages(), 0);
    tick();
    tick();
    EXPECT_EQ (waitingVoicingMessages(), 0) << "no change, no message";

    palette().getChordDetails().stepInversion (1, true);
    EXPECT_EQ (waitingVoicingMessages(), 0) << "nothing before the tick";
    palette().getChordDetails().stepInversion (1, true);
    tick();
    tick();
    tick();
    EXPECT_EQ (waitingVoicingMessages(), 1);
}

TEST_F (Sync, AKeyWithAnUnknownQualityPlaysAMajorTriad)
{
    editPalette ([] (auto& s) { s.slots[2].qualityKey = "no-such-quality"; });
    ASSERT_EQ (palette().getSlots()[2].rootName, "D");
    EXPECT_EQ (pitchClasses (host.press (62)), (std::set<int> { 2, 6, 9 }));
}

TEST_F (Sync, TheStrumCardReachesTheSequencerWithItsJitterClampedToAByte)
{
    struct Case
    {
        int jitter, sent;
    };
    for (const auto& c : { Case { -5, 0 }, Case { 0, 0 }, Case { 40, 40 }, Case { 255, 255 }, Case { 300, 255 } })
    {
        auto strum = ui().getHumanizePage().strumCard.settings;
        strum.enabled = true;
        strum.timeMs = 120;
        strum.humanizeMs = c.jitter;
        strum.direction = qel::StrumSettings::down;
        strum.bassMode = qel::StrumSettings::onBeat;
        ui().getHumanizePage().strumCard.setSettings (strum);
        HcChordifySettings settings;
        ui().fillChordifySettings (settings);
        EXPECT_EQ (settings.strumEnabled, 1);
        EXPECT_EQ (settings.strum.spread, 120);
        EXPECT_EQ (settings.strum.jitter, c.sent) << c.jitter;
        EXPECT_EQ (settings.strum.order, qel::StrumSettings::down);
        EXPECT_EQ (settings.strum.bassMode, qel::StrumSettings::onBeat);
    }

    // And the sequencer strums: the notes start one after another.
    auto strum = ui().getHumanizePage().strumCard.settings;
    strum.humanizeMs = 0;
    ui().getHumanizePage().strumCard.setSettings (strum);
    tick();
    const auto first = Host::onNotes (host.block ({ on (60) }));
    int later = 0;
    for (int b = 0; b < 20; ++b)
        later += (int) Host::onNotes (host.block()).size();
    EXPECT_GE (first.size(), 1u);
    EXPECT_GE (later, 2) << "the rest start later, one after another";
}

TEST_F (Sync, ProcessBlockAllocatesNothingWhileTheInterfaceTicksWithPatternsAndStrums)
{
    ui().getToolbar().setRandomVelocity (true, false);
    ui().getHumanizePage().velocityCard.setRange (20);
    auto strum = ui().getHumanizePage().strumCard.settings;
    strum.enabled = true;
    strum.timeMs = 20;
    ui().getHumanizePage().strumCard.setSettings (strum);
    host.midi.ensureSize (4096);

    std::uint64_t made = 0;
    for (int b = 0; b < 120; ++b)
    {
        if (b % 3 == 0)
            tick();
        if (b == 40)
            palette().getChordDetails().stepInversion (1, true);
        if (b == 80)
            palette().playSlot (4, true);
        host.midi.clear();
        host.midi.addEvent (b % 2 == 0 ? on (36 + b % 50) : off (36 + (b - 1) % 50), b % 512);
        host.buffer.clear();
        qel::test::ScopedAllocationCount count;
        processor->processBlock (host.buffer, host.midi);
        made += count.allocations();
    }
    EXPECT_EQ (made, 0u);
}

// Every note-on the processor sends is ended by a note-off once everything is let go.
TEST_F (Sync, AScalePageChordPlayedOverAHeldHostKeyGetsItsNoteOffsAfterTheHostLetsGo)
{
    std::array<int, 128> balance {};
    const auto count = [&] (const std::vector<Sent>& sent) {
        for (const auto& s : sent)
            balance[(size_t) s.note] += s.on ? 1 : -1;
    };

    tick();
    count (host.block ({ on (60) }));
    tick();
    auto& scale = ui().getScalePage();
    scale.selectDegree (3);
    ASSERT_TRUE (scale.isSounding());
    ASSERT_EQ (ui().getSoundingSource(), (int) qel::MainContent::scaleSource);
    count (host.block());
    count (host.block ({ off (60) }));
    tick();
    count (host.block());

    scale.stopAll();
    tick();
    for (int b = 0; b < 8; ++b)
        count (host.block());
    for (int n = 0; n < 128; ++n)
        EXPECT_LE (balance[(size_t) n], 0) << "note " << n << " left sounding on the MIDI output";
}

// A host chord that starts before the interface's next tick keeps sounding while its key is
// held, whatever the tick does with the results before it.
TEST_F (Sync, AHostChordStartedWithinATickKeepsSoundingWhileItsKeyIsHeld)
{
    struct Case
    {
        const char* name;
        std::function<void (Sync&)> before; // ends with the host's keys let go
    };
    const std::vector<Case> cases {
        { "after letting go of a chord the interface took over",
          [] (Sync& t) {
              t.tick();
              t.host.block ({ on (60) });
              t.tick();
              t.palette().playSlot (5, true);
              t.host.block();
              t.tick();
              t.host.block ({ off (60) });
          } },
        { "after a key without a chord",
          [] (Sync& t) {
              t.editPalette ([] (auto& s) { s.slots[3].rootName.clear(); });
              t.tick();
              t.host.block ({ on (63) });
              t.host.block ({ off (63) });
          } },
    };
    for (const auto& c : cases)
    {
        restart();
        c.before (*this);
        const auto d = Host::onNotes (host.block ({ on (62) }));
        ASSERT_FALSE (d.empty()) << c.name;
        tick();
        for (int b = 0; b < 4; ++b)
            for (const auto& s : host.block())
                EXPECT_FALSE (! s.on && std::find (d.begin(), d.end(), s.note) != d.end())
                    << c.name << ": D's note " << s.note << " ended while its key is held";
    }
}
