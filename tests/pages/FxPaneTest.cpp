/*
 * Follows effect settings between the current sound, the cards in their rack and the engine's
 * effect chain. In one direction a card's control is turned, its value is looked up in the sound,
 * and a rendered block brings it into the chain. In the other the sound is changed first and a
 * refresh must show it on the cards without pushing or saving anything. Further tests fix the
 * layout's numbers, the page's height and the single delayed save after the chain is edited. Much
 * of the code turns on units, since knobs, sound and chain do not always count alike.
 */
#include "FxPaneTestSupport.h"

using namespace qel;
using namespace qel::test;
using R = juce::Rectangle<int>;

namespace
{
using FxPaneModel = FxPaneTest;

// Copies the chain's counters into plain numbers, in the chain's own order, so that two snapshots
// can be compared whole or unit by unit. A counter that has grown between them shows that its unit
// was pushed in the meantime; equal snapshots show that nothing was.
std::vector<std::uint32_t> changeCounts (const qel_chords::FxChain& chain)
{
    std::vector<std::uint32_t> counts;
    for (const auto& c : chain.changeCounters)
        counts.push_back (c.load());
    return counts;
}

//==============================================================================
TEST_F (FxPaneModel, TheStartingRackShowsChorusAnalogDelayAndReverbWithDigitalDelayAsATile)
{
    auto& f = makeFx();
    ASSERT_EQ (currentSound().fx_rack, (std::vector<int> { 3, 2, 0 }));

    EXPECT_EQ (f.rack.getChain(), (std::vector<int> { 3, 2, 0 }));
    // All four effects stay registered with the rack, in the chain or not; the chain only decides
    // which cards show and in what order.
    EXPECT_EQ (f.rack.getEntryCount(), 4);
    EXPECT_TRUE (f.chorusCard.isVisible());
    EXPECT_TRUE (f.analogDelayCard.isVisible());
    EXPECT_TRUE (f.reverbCard.isVisible());
    EXPECT_FALSE (f.digitalDelayCard.isVisible()) << "only its tile shows";
    EXPECT_FALSE (f.rack.isActive (FxPane::digitalDelayId));

    // The handles number the chain.
    EXPECT_EQ (f.chorusCard.getOrderNumber(), 1);
    // Numbers count places in the chain from 1 and have nothing to do with ids: the chorus, id 3,
    // is number 1 and the reverb, id 0, is number 3.
    EXPECT_EQ (f.chorusCard.orderHandle.getOrderNumber(), 1);
    EXPECT_EQ (f.analogDelayCard.getOrderNumber(), 2);
    EXPECT_EQ (f.reverbCard.getOrderNumber(), 3);
    EXPECT_EQ (f.reverbCard.handle.getOrderNumber(), 3);

    // Two columns at 1,100: chorus and analog delay share the first row, the reverb spans the
    // second, and a slot stays free for the digital delay.
    EXPECT_EQ (f.rack.getBounds(), R (16, 0, 1073, 1121));
    EXPECT_EQ (f.chorusCard.getBounds(), R (0, 84, 526, 332));
    EXPECT_EQ (f.analogDelayCard.getBounds(), R (542, 84, 526, 332));
    EXPECT_EQ (f.reverbCard.getBounds(), R (0, 432, 1068, 336)) << "two columns wide, 336 high";
}

TEST_F (FxPaneModel, EntriesAreRegisteredByIdWithTheirSpansAndHeights)
{
    auto& f = makeFx();
    EXPECT_EQ (f.rack.getMargin(), 5);

    // Tiles stand in registration order: reverb, digital delay, analog delay, chorus.
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ (f.rack.getTileBounds (id).getX(), id * (f.rack.getTileWidth() + 10) + 10) << id;

    // Four columns at 1,600: the reverb takes two of them and is 336 high, the others one
    // column and 332.
    const auto layout = f.rack.computeLayout (1600, { 1, 0, 3 });
    // The layout's cards are looked up by effect id, not by place in the chain, so at (1) is the
    // digital delay, which comes first here.
    const auto& digital = layout.cards.at (1);
    const auto& reverb = layout.cards.at (0);
    const auto& chorus = layout.cards.at (3);
    EXPECT_EQ (digital.getHeight(), 332);
    EXPECT_EQ (reverb.getHeight(), 336);
    EXPECT_EQ (chorus.getHeight(), 332);
    // A card over two columns also covers the gap of 16 between them. Four columns share 1600 - 5
    // - 3 * 16 = 1547 px, which is 386.75 each, so widths may differ by a pixel.
    EXPECT_NEAR (reverb.getWidth(), 2 * digital.getWidth() + 16, 1);
    EXPECT_NEAR (chorus.getWidth(), digital.getWidth(), 1);
    EXPECT_EQ (chorus.getY(), 84);
    EXPECT_EQ (f.rack.computeLayout (1600, { 2 }).cards.at (2).getHeight(), 332);
}

TEST_F (FxPaneModel, ContentHeightIsTheRacksHeightLessThePageMarginsPlusEleven)
{
    auto& f = makeFx();
    const struct
    {
        // The page's height is the rack's plus 11. At 1,100 that is 1121 + 11 = 1132. In one
        // column the strip, three cards and the free slot stack up to 84 + 332 + 16 + 332 + 16 +
        // 336 + 16 + 332 + 5 = 1469, which gives 1,480. Widths too small to leave the rack any
        // room end in that same single column.
        int width, height;
    } cases[] = {
        { 1600, 784 },  // four columns: one row and the free slot below it
        { 1100, 1132 }, // two columns
        { 800, 1480 },  // one column
        { 10, 1480 },   // the rack keeps at least 1 px
        { 0, 1480 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.getContentHeight (c.width), c.height) << c.width;
}

TEST_F (FxPaneModel, EveryMixKnobResetsTo35AndShowsTheSoundsMix)
{
    auto sound = SoundPane::initSound();
    // Four different mixes, none of them 0.35, so a knob that showed another effect's mix or its
    // own reset value would be caught.
    sound.reverb_mix = 0.25f;
    sound.delay_mix = 0.1f;
    sound.analog_mix = 0.2f;
    sound.chorus_mix = 0.3f;
    auto& f = makeFx();
    applySound (sound);

    const struct
    {
        const ui::RingKnob& knob;
        double value;
    } cases[] = {
        { f.reverbCard.mixKnob, 25.0 },
        { f.digitalDelayCard.mixKnob, 10.0 },
        { f.analogDelayCard.mixKnob, 20.0 },
        { f.chorusCard.mixKnob, 30.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob.getResetValue(), 35.0) << c.knob.getLabel();
        EXPECT_NEAR (c.knob.getValue(), c.value, 1.0e-3) << "setting the reset value moved " << c.knob.getLabel();
    }
}

//==============================================================================
// Each control, turned as the user turns it: the sound's field in its own units, the whole
// effect part pushed, the rack's units holding it after the next block, a save asked for.
TEST_F (FxPaneModel, KnobEditsReachTheSoundInItsUnitsAndTheEngine)
{
    using Chain = qel_chords::FxChain;
    const struct
    {
        const char* name;
        // A function rather than a reference, because every case builds a new page: a reference
        // taken while the table is filled would point into a page that is gone by the time the
        // case runs.
        ui::RingKnob& (*knob) (FxPane&);
        double value;
        float SynthPreset::*field;
        float expected;
        // Reads the value back from the rack in the sound's unit, so that one expected number
        // serves for both checks.
        float (*inEngine) (const Chain&);
    } cases[] = {
        { "reverb Size", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.sizeKnob; }, 80.0, &SynthPreset::reverb_size, 0.8f,
          [] (const Chain& c) { return c.reverb->size; } },
        { "reverb Decay", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.decayKnob; }, 4.0, &SynthPreset::reverb_decay, 4.0f,
          [] (const Chain& c) { return c.reverb->decay; } },
        { "reverb Pre-Delay", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.preDelayKnob; }, 55.0,
          &SynthPreset::reverb_pre_delay, 55.0f, [] (const Chain& c) { return c.reverb->preDelayMs; } },
        { "reverb Damping", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.dampingKnob; }, 9000.0,
          &SynthPreset::reverb_damping, 9000.0f, [] (const Chain& c) { return c.reverb->dampingHz; } },
        { "reverb Low Cut", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.lowCutKnob; }, 300.0,
          &SynthPreset::reverb_low_cut, 300.0f, [] (const Chain& c) { return c.reverb->lowCutHz; } },
        { "reverb Mix", [] (FxPane& f) -> ui::RingKnob& { return f.reverbCard.mixKnob; }, 60.0, &SynthPreset::reverb_mix, 0.6f,
          [] (const Chain& c) { return c.reverb->mix; } },
        { "digital Feedback", [] (FxPane& f) -> ui::RingKnob& { return f.digitalDelayCard.feedbackKnob; }, 70.0,
          &SynthPreset::delay_feedback, 0.7f, [] (const Chain& c) { return c.digitalDelay->feedback; } },
        { "digital Tone", [] (FxPane& f) -> ui::RingKnob& { return f.digitalDelayCard.toneKnob; }, 8000.0, &SynthPreset::delay_tone,
          8000.0f, [] (const Chain& c) { return c.digitalDelay->toneHz; } },
        { "digital Mix", [] (FxPane& f) -> ui::RingKnob& { return f.digitalDelayCard.mixKnob; }, 20.0, &SynthPreset::delay_mix, 0.2f,
          [] (const Chain& c) { return c.digitalDelay->mix; } },
        { "analog Time", [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.timeKnob; }, 500.0, &SynthPreset::analog_time,
          0.5f, [] (const Chain& c) { return c.analogDelay->time; } },
        { "analog Feedback", [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.feedbackKnob; }, 80.0,
          &SynthPreset::analog_feedback, 0.8f, [] (const Chain& c) { return c.analogDelay->feedback; } },
        { "analog Warmth", [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.warmthKnob; }, 10.0,
          &SynthPreset::analog_warmth, 0.1f, [] (const Chain& c) { return c.analogDelay->warmth; } },
        { "analog Wobble", [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.wobbleKnob; }, 90.0,
          &SynthPreset::analog_wobble, 0.9f, [] (const Chain& c) { return c.analogDelay->wobble; } },
        { "analog Mix", [] (FxPane& f) -> ui::RingKnob& { return f.analogDelayCard.mixKnob; }, 30.0, &SynthPreset::analog_mix, 0.3f,
          [] (const Chain& c) { return c.analogDelay->mix; } },
        { "chorus Rate", [] (FxPane& f) -> ui::RingKnob& { return f.chorusCard.rateKnob; }, 1.5, &SynthPreset::chorus_rate, 1.5f,
          [] (const Chain& c) { return c.chorus->rate; } },
        { "chorus Depth", [] (FxPane& f) -> ui::RingKnob& { return f.chorusCard.depthKnob; }, 3.5, &SynthPreset::chorus_depth, 3.5f,
          [] (const Chain& c) { return c.chorus->depth * 1000.0f; } }, // milliseconds in the sound, seconds in the rack
        { "chorus Width", [] (FxPane& f) -> ui::RingKnob& { return f.chorusCard.widthKnob; }, 40.0, &SynthPreset::chorus_width, 0.4f,
          [] (const Chain& c) { return c.chorus->width; } },
        { "chorus Mix", [] (FxPane& f) -> ui::RingKnob& { return f.chorusCard.mixKnob; }, 75.0, &SynthPreset::chorus_mix, 0.75f,
          [] (const Chain& c) { return c.chorus->mix; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case's page is destroyed before the next is built, so no edit or waiting
        // save of one case can pass for the work of another.
        fx.reset();
        auto& f = makeFx(); // no save waiting
        renderBlock();
        ASSERT_FALSE (page->isSavePending());
        // The counters rise as soon as the page pushes, before a block is rendered. Taken right
        // around the edit, the two snapshots differ only by what the knob sent.
        const auto before = changeCounts (engine.fxChain);

        c.knob (f).setValue (c.value, juce::sendNotification);

        // The knob's number is turned into the sound's unit on the way: a Size of 80 is stored as
        // 0.8 and an analog Time of 500 ms as 0.5 s, while a Decay of 4 stays 4.
        EXPECT_NEAR (currentSound().*c.field, c.expected, 1.0e-4f);
        const auto after = changeCounts (engine.fxChain);
        for (size_t u = 0; u < after.size(); ++u)
            EXPECT_GT (after[u], before[u]) << "the whole effect part goes out, unit " << u;
        EXPECT_TRUE (page->isSavePending());

        renderBlock();
        EXPECT_NEAR (c.inEngine (engine.fxChain), c.expected, 1.0e-3f);
    }
    EXPECT_FALSE (engine.engine.engineReverb.enabled) << "the voice engine's own reverb stays off";
}

TEST_F (FxPaneModel, SwitchesAndTheVoiceCountReachTheSound)
{
    const struct
    {
        const char* name;
        juce::Button& (*control) (FxPane&);
        bool SynthPreset::*field;
    } cases[] = {
        { "reverb on", [] (FxPane& f) -> juce::Button& { return f.reverbCard.enableSwitch; }, &SynthPreset::reverb_enabled },
        { "digital on", [] (FxPane& f) -> juce::Button& { return f.digitalDelayCard.enableSwitch; }, &SynthPreset::delay_enabled },
        { "ping pong", [] (FxPane& f) -> juce::Button& { return f.digitalDelayCard.pingPongSwitch; }, &SynthPreset::delay_ping_pong },
        { "analog on", [] (FxPane& f) -> juce::Button& { return f.analogDelayCard.enableSwitch; }, &SynthPreset::analog_enabled },
        { "freeze", [] (FxPane& f) -> juce::Button& { return f.analogDelayCard.freezeSwitch; }, &SynthPreset::analog_freeze },
        { "chorus on", [] (FxPane& f) -> juce::Button& { return f.chorusCard.enableSwitch; }, &SynthPreset::chorus_enabled },
    };

    auto& f = makeFx();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Two clicks take the switch both ways whatever its starting state, and the field is
        // compared with the button after each, so no default has to be known here.
        for (int click = 0; click < 2; ++click)
        {
            auto& button = c.control (f);
            clickSwitch (button);
            EXPECT_EQ (currentSound().*c.field, button.getToggleState());
        }
    }

    renderBlock();
    // Put to off without telling the page, so that the click below is certain to turn the reverb
    // on, whatever the clicks above left behind.
    f.reverbCard.enableSwitch.setToggleState (false, juce::dontSendNotification);
    clickSwitch (f.reverbCard.enableSwitch);
    renderBlock();
    EXPECT_TRUE (engine.fxChain.reverb->enabled);
    EXPECT_FALSE (engine.engine.engineReverb.enabled) << "the rack's reverb sounds, never the voice engine's";

    // First 4, then 2: whatever count the card started with, the second call is a real change, and
    // it is the one the engine must hold after the block.
    f.chorusCard.setVoices (4, true);
    EXPECT_EQ (currentSound().chorus_voices, 4);
    f.chorusCard.setVoices (2, true);
    EXPECT_EQ (currentSound().chorus_voices, 2);
    renderBlock();
    EXPECT_EQ (engine.fxChain.chorus->voices, 2);
}

TEST_F (FxPaneModel, SyncOnStoresTheDivisionAndSyncOffTheTimeEachKeepingTheOther)
{
    auto& f = makeFx();
    auto& card = f.digitalDelayCard;
    // Written straight into the sound, so the refresh below is needed before the card shows free
    // time. Both values are set, so that the one not in use can be watched staying put.
    currentSound().delay_sync = false;
    currentSound().delay_time = 0.375f;
    currentSound().delay_division = 4;
    f.refreshCards();
    ASSERT_FALSE (card.isSynced());

    card.setSync (true, true); // the right click on Time
    EXPECT_TRUE (currentSound().delay_sync);
    // While synced, the knob's value stands for the index of a division and not for milliseconds.
    // 9.6 is held to the top index, 7, instead of being rounded to 10.
    card.timeKnob.setValue (9.6, juce::sendNotification);
    EXPECT_EQ (currentSound().delay_division, 7);
    EXPECT_FLOAT_EQ (currentSound().delay_time, 0.375f) << "the free time is left alone while synced";

    card.setSync (false, true);
    EXPECT_FALSE (currentSound().delay_sync);
    // The same knob counts milliseconds again, so 500 is stored as 0.5 s.
    card.timeKnob.setValue (500.0, juce::sendNotification);
    EXPECT_FLOAT_EQ (currentSound().delay_time, 0.5f);
    EXPECT_EQ (currentSound().delay_division, 7) << "the division is kept for the next sync";

    renderBlock();
    EXPECT_FALSE (engine.fxChain.delaySync);
    EXPECT_EQ (engine.fxChain.delayDivision, 7);
}

//==============================================================================
TEST_F (FxPaneModel, ARefreshWritesTheSoundIntoTheCardsAndEchoesNothingBack)
{
    auto& f = makeFx();
    // A reference to the live sound: the assignments below go past the cards and the engine, and
    // only the refresh further down makes the cards read them.
    auto& s = currentSound();
    s.reverb_enabled = true;
    s.reverb_size = 0.42f;
    s.reverb_decay = 6.0f;
    s.reverb_pre_delay = 80.0f;
    s.reverb_damping = 4000.0f;
    s.reverb_low_cut = 250.0f;
    s.reverb_mix = 0.7f;
    s.delay_enabled = false;
    s.delay_ping_pong = false;
    s.delay_sync = true;
    s.delay_division = 6;
    s.delay_time = 0.9f;
    s.delay_feedback = 0.25f;
    s.delay_tone = 3000.0f;
    s.delay_mix = 0.15f;
    s.analog_enabled = false;
    s.analog_freeze = true;
    s.analog_time = 0.6f;
    s.analog_feedback = 0.9f;
    s.analog_warmth = 0.2f;
    s.analog_wobble = 0.1f;
    s.analog_mix = 0.65f;
    s.chorus_enabled = false;
    s.chorus_voices = 4;
    s.chorus_rate = 2.0f;
    s.chorus_depth = 1.5f;
    s.chorus_width = 0.3f;
    s.chorus_mix = 0.85f;
    s.fx_rack = { 1, 0 };

    // Settles any save still waiting and lets earlier pushes arrive, so that whatever shows up
    // after the refresh can only come from the refresh.
    page->saveState();
    renderBlock();
    const auto before = changeCounts (engine.fxChain);
    f.refreshCards();

    const struct
    {
        const char* name;
        const ui::RingKnob& knob;
        // In the knob's unit: fractions are shown as percent, the analog time in milliseconds. The
        // digital Time reads 6, the division's index, because sync is on; its free time of 0.9 s
        // does not show yet.
        double expected;
    } knobs[] = {
        { "reverb Size", f.reverbCard.sizeKnob, 42.0 },
        { "reverb Decay", f.reverbCard.decayKnob, 6.0 },
        { "reverb Pre-Delay", f.reverbCard.preDelayKnob, 80.0 },
        { "reverb Damping", f.reverbCard.dampingKnob, 4000.0 },
        { "reverb Low Cut", f.reverbCard.lowCutKnob, 250.0 },
        { "reverb Mix", f.reverbCard.mixKnob, 70.0 },
        { "digital Time", f.digitalDelayCard.timeKnob, 6.0 },
        { "digital Feedback", f.digitalDelayCard.feedbackKnob, 25.0 },
        { "digital Tone", f.digitalDelayCard.toneKnob, 3000.0 },
        { "digital Mix", f.digitalDelayCard.mixKnob, 15.0 },
        { "analog Time", f.analogDelayCard.timeKnob, 600.0 },
        { "analog Feedback", f.analogDelayCard.feedbackKnob, 90.0 },
        { "analog Warmth", f.analogDelayCard.warmthKnob, 20.0 },
        { "analog Wobble", f.analogDelayCard.wobbleKnob, 10.0 },
        { "analog Mix", f.analogDelayCard.mixKnob, 65.0 },
        { "chorus Rate", f.chorusCard.rateKnob, 2.0 },
        { "chorus Depth", f.chorusCard.depthKnob, 1.5 },
        { "chorus Width", f.chorusCard.widthKnob, 30.0 },
        { "chorus Mix", f.chorusCard.mixKnob, 85.0 },
    };
    for (const auto& k : knobs)
        EXPECT_NEAR (k.knob.getValue(), k.expected, 1.0e-3) << k.name;

    EXPECT_TRUE (f.reverbCard.enableSwitch.getToggleState());
    EXPECT_FALSE (f.digitalDelayCard.enableSwitch.getToggleState());
    EXPECT_FALSE (f.digitalDelayCard.pingPongSwitch.getToggleState());
    EXPECT_TRUE (f.digitalDelayCard.isSynced()) << "Time reads as a division";
    EXPECT_EQ (f.digitalDelayCard.formatTime (f.digitalDelayCard.timeKnob.getValue()), "1/4 D");
    EXPECT_FALSE (f.analogDelayCard.enableSwitch.getToggleState());
    EXPECT_TRUE (f.analogDelayCard.freezeSwitch.getToggleState());
    EXPECT_FALSE (f.chorusCard.enableSwitch.getToggleState());
    EXPECT_EQ (f.chorusCard.getVoices(), 4);
    EXPECT_EQ (f.rack.getChain(), (std::vector<int> { 1, 0 }));
    EXPECT_FALSE (f.isUpdating());

    EXPECT_EQ (changeCounts (engine.fxChain), before) << "a refresh pushes nothing";
    EXPECT_FALSE (page->isSavePending()) << "and saves nothing";
    // Had the refresh been taken for an edit, the Time knob's 6 could have ended up in this field.
    EXPECT_FLOAT_EQ (s.delay_time, 0.9f) << "nor writes back";

    // A free time comes back in milliseconds.
    s.delay_sync = false;
    f.refreshCards();
    EXPECT_FALSE (f.digitalDelayCard.isSynced());
    EXPECT_NEAR (f.digitalDelayCard.timeKnob.getValue(), 900.0, 1.0e-3);
}

TEST_F (FxPaneModel, EveryAppliedSoundReachesTheCardsThroughTheSoundPage)
{
    auto& f = makeFx();
    auto sound = SoundPane::initSound();
    sound.analog_time = 0.75f;
    sound.fx_rack = { 2, 1 };
    applySound (sound);

    // The test makes no refresh of its own: applying the sound has to bring 0.75 s to the knob as
    // 750 ms, and the new order to both rack and engine.
    EXPECT_NEAR (f.analogDelayCard.timeKnob.getValue(), 750.0, 1.0e-3);
    EXPECT_EQ (f.rack.getChain(), (std::vector<int> { 2, 1 }));
    EXPECT_TRUE (f.digitalDelayCard.isVisible());
    EXPECT_FALSE (f.chorusCard.isVisible());
    EXPECT_EQ (engineOrder(), (std::vector<int> { 2, 1 }));
}

//==============================================================================
TEST_F (FxPaneModel, RemovingAnEffectStoresTheChainPassesItOnSavesOnceAndResizesThePage)
{
    auto& f = makeFx (1100, true);
    page->saveState();
    SoundSaveWatch watch { *page, clock };
    watch.letTimePass (20);
    // Saves made while setting up are counted beforehand, so only the difference matters below.
    const auto savesBefore = watch.saves.size();
    const int heightBefore = f.getContentHeight (1100);

    f.rack.removeEffect (FxPane::reverbId); // what the card's "Remove" does
    const auto removedAt = clock.now();

    EXPECT_EQ (currentSound().fx_rack, (std::vector<int> { 3, 2 }));
    EXPECT_EQ (engineOrder(), (std::vector<int> { 3, 2 }));
    EXPECT_EQ (heightChanges, 1);
    EXPECT_FALSE (f.reverbCard.isVisible());
    EXPECT_EQ (f.rack.getHeight(), f.rack.getHeightForWidth (1073)) << "the rack itself follows";
    EXPECT_NE (f.getContentHeight (1100), heightBefore);
    EXPECT_TRUE (page->isSavePending());

    // Stops 1 ms short of the delay. The next step goes on to 800 ms in all, long enough for a
    // wrongly repeated save to show up in the count as well.
    watch.letTimePass (399);
    EXPECT_EQ (watch.saves.size(), savesBefore) << "saved before 400 ms had passed";
    watch.letTimePass (401);
    ASSERT_EQ (watch.saves.size(), savesBefore + 1) << "one save";
    EXPECT_EQ (watch.saves.back().at - removedAt, 400.0) << "400 ms after the edit";
    // Parsed from the text that was saved, which shows that the save was made with the shortened
    // chain and not with the one before the edit.
    EXPECT_EQ (parsedSound (watch.saves.back().text).fx_rack, (std::vector<int> { 3, 2 }));

    // The pushed order could be read back before any block, but the chain's own flags are checked
    // only after one has been rendered.
    renderBlock();
    EXPECT_FALSE (engine.fxChain.inOrder[qel_chords::FxReverb]);
}

TEST_F (FxPaneModel, ARefreshTellsTheShellOnlyWhenTheRacksHeightChanges)
{
    auto& f = makeFx();
    const struct
    {
        // The cases run in order on one page, and each is compared with the rack the case before
        // it left, not with the starting one. So { 0, 7, 0 } changes nothing because it follows {
        // 0 }, and the last case counts as a change only because the rack was empty. Moving or
        // adding a case can alter what its neighbours should expect.
        std::vector<int> rack;
        bool changes;
    } cases[] = {
        { { 3, 2, 0 }, false },    // as it is
        { { 2, 3, 0 }, false },    // reordered, same rows
        { { 3, 2, 0, 1 }, false }, // the free slot taken by the fourth card
        { { 0 }, true },           // two rows fewer
        { { 0, 7, 0 }, false },    // unknown and repeated ids dropped
        { {}, true },              // the strip alone
        { { 3, 2, 0 }, true },
    };
    for (const auto& c : cases)
    {
        // The callback's count adds up over the whole test, so it starts again from zero for each
        // case.
        heightChanges = 0;
        currentSound().fx_rack = c.rack;
        f.refreshCards();
        EXPECT_EQ (heightChanges, c.changes ? 1 : 0) << ::testing::PrintToString (c.rack);
        EXPECT_EQ (f.rack.getHeight(), f.rack.getHeightForWidth (1073));
    }
}
} // namespace
