/*
 * These tests check that a stored value outside what a control can show stays whole in the page's
 * sound and in the engine until that control is moved. Each case applies a preset with such a
 * value, changes a neighbouring control, and reads the value back; then it moves the value's own
 * control and expects the new value in both places. The first test follows the filter resonance
 * step by step, also when the engine is changed directly. The second runs the same path over a
 * table of fields whose accessors serve for both writing and reading.
 */
#include "SoundPaneTestSupport.h"

#include "sound/ModDestination.h"

#include <functional>

using namespace qel;
using namespace qel::test;
using qel_chords::modAmpLevel;
using qel_chords::modCutoff;

// A sound from a preset or the host may hold values that a card's control cannot show: beyond
// the control's range, or between its steps. The control shows the nearest value it can; the
// sound keeps the real one until the user moves that very control.
namespace
{
using SoundPaneKeptValues = SoundPaneTest;

// Controls are set with a notification because the page has to hear the change as it would hear a
// user's move. A silent set would leave both the sound and the engine as they were.
const auto send = juce::sendNotification;

TEST_F (SoundPaneKeptValues, AResonanceAboveTheKnobsRangeSurvivesATouchOfKeyTracking)
{
    auto& p = makePage();
    auto sound = SoundPane::initSound();
    sound.filter_resonance = 15.0f;
    p.applyPreset (sound);
    ASSERT_DOUBLE_EQ (p.filterCard.resonanceKnob.getValue(), 10.0) << "the knob shows what it can";

    // The touched control sits on the same card as the resonance knob. If the page took the whole
    // card's state on any change, the 10 on the knob would replace the 15 in the sound.
    clickSwitch (p.filterCard.keyTrackingSwitch);
    ASSERT_EQ (p.getCurrentSound().key_track, ! sound.key_track);
    EXPECT_FLOAT_EQ (p.getCurrentSound().filter_resonance, 15.0f);
    EXPECT_FLOAT_EQ (engine.getFilterResonance(), 15.0f);
    EXPECT_FLOAT_EQ (p.makePresetSnapshot().filter_resonance, 15.0f);

    // The same from the host: the engine took 15, the page followed it.
    engine.setFilterResonance (12.5f);
    // The engine was set without the page's knowledge, so the page must first read 12.5 back. That
    // is again above the knob's 10, and the next line changes the filter type to see that the
    // value stays.
    p.syncFromEngine();
    p.filterCard.setType (2, true);
    EXPECT_FLOAT_EQ (p.getCurrentSound().filter_resonance, 12.5f);
    EXPECT_FLOAT_EQ (engine.getFilterResonance(), 12.5f);

    // Moving the knob itself takes its value, even back onto the value it showed.
    p.filterCard.resonanceKnob.setValue (4.0, send);
    EXPECT_FLOAT_EQ (engine.getFilterResonance(), 4.0f);
    // The knob goes by way of 4, so that 10 is a real change of its value. It is also what the
    // knob showed while the sound held 15, so this checks that a kept value does not return once
    // the knob has been moved.
    p.filterCard.resonanceKnob.setValue (10.0, send);
    EXPECT_FLOAT_EQ (p.getCurrentSound().filter_resonance, 10.0f);
    EXPECT_FLOAT_EQ (engine.getFilterResonance(), 10.0f);
}

TEST_F (SoundPaneKeptValues, AStoredValueTheControlCannotShowChangesOnlyWhenTheUserMovesThatControl)
{
    auto& p = makePage();
    using Field = std::function<float&(SynthPreset&)>;
    using Action = std::function<void()>;

    // Each envelope card's four values as the card holds them, with one of them replaced.
    const auto envelopeWith = [] (ui::EnvelopeCard& card, int part, double value) {
        // The card hands over all four values at once, and the three that are not replaced are the
        // ones it shows. With an attack of 3.5 s stored, a change of the sustain alone sends back
        // a shown attack of 2 s at most, so the page has to work out which value really changed.
        auto e = card.getEnvelope();
        using Envelope = ui::EnvelopeCard::Envelope;
        // The index picks attack, decay, sustain or release, as 0 to 3. The card holds times in
        // milliseconds and the sound in seconds: envelopeWith (volume, 0, 500.0) must arrive as an
        // attack of 0.5.
        constexpr double Envelope::*parts[] = { &Envelope::attack, &Envelope::decay, &Envelope::sustain, &Envelope::release };
        e.*parts[part] = value;
        card.setEnvelope (e, true);
    };
    auto& volume = p.volumeEnvelopeCard;
    auto& filterEnvelope = p.filterEnvelopeCard;

    // One row is one field of the sound. The stored and moved values are in the sound's own units,
    // while the numbers given to the controls are in the control's units.
    const struct
    {
        const char* name;
        // Returning a reference lets one accessor both write the stored value into the preset and
        // read it from the page's sound.
        Field field;
        float stored;
        // The volume release row clicks the enable switch twice, so the envelope is on again when
        // the engine is read. While that envelope is off, the engine does not hold its own times.
        Action touchOther; // another control of the same card
        // The engine is read apart from the sound, because a page that kept the value in its sound
        // could still send the shown one to the engine.
        std::function<float()> inEngine;
        Action moveItsControl;
        // This is what the sound and the engine must hold after the move. A depth knob at 30 gives
        // 0.3, and the distortion level knob at 25 gives 0.5.
        float moved;
    } cases[] = {
        // Beyond the control's range.
        { "resonance above 10", [] (SynthPreset& s) -> float& { return s.filter_resonance; }, 15.0f,
          [&] { clickSwitch (p.filterCard.keyTrackingSwitch); }, [&] { return engine.getFilterResonance(); },
          [&] { p.filterCard.resonanceKnob.setValue (2.0, send); }, 2.0f },
        { "drive above 5", [] (SynthPreset& s) -> float& { return s.dist_drive; }, 8.0f,
          [&] { clickSwitch (p.distortionCard.autoLevelSwitch); }, [&] { return engine.getDistortionDrive(); },
          [&] { p.distortionCard.driveKnob.setValue (3.0, send); }, 3.0f },
        { "volume attack above 2 s", [] (SynthPreset& s) -> float& { return s.adsr[0].attack; }, 3.5f,
          [&] { volume.depthKnob.setValue (70.0, send); }, [&] { return engine.getAmpAttack(); },
          [&] { envelopeWith (volume, 0, 500.0); }, 0.5f },
        { "volume decay below 1 ms", [] (SynthPreset& s) -> float& { return s.adsr[0].decay; }, 0.0f,
          [&] { volume.depthKnob.setValue (70.0, send); }, [&] { return engine.getAmpDecay(); },
          [&] { envelopeWith (volume, 1, 40.0); }, 0.04f },
        { "volume release above 2 s", [] (SynthPreset& s) -> float& { return s.adsr[0].release; }, 4.0f,
          [&] { clickSwitch (volume.enableSwitch); clickSwitch (volume.enableSwitch); },
          [&] { return engine.getAmpRelease(); }, [&] { envelopeWith (volume, 3, 900.0); }, 0.9f },
        { "volume depth below 0", [] (SynthPreset& s) -> float& { return s.adsr[0].depth; }, -0.5f,
          [&] { envelopeWith (volume, 2, 40.0); }, [&] { return engine.engine.envelopeRoutes[modAmpLevel].depth; },
          [&] { volume.depthKnob.setValue (30.0, send); }, 0.3f },
        { "filter attack below 1 ms", [] (SynthPreset& s) -> float& { return s.adsr[1].attack; }, 0.0002f,
          [&] { filterEnvelope.depthKnob.setValue (20.0, send); },
          [&] { return engine.engine.envelopeRoutes[modCutoff].attack; }, [&] { envelopeWith (filterEnvelope, 0, 10.0); },
          0.01f },
        { "filter release above 2 s", [] (SynthPreset& s) -> float& { return s.adsr[1].release; }, 5.0f,
          [&] { envelopeWith (filterEnvelope, 2, 60.0); }, [&] { return engine.engine.envelopeRoutes[modCutoff].release; },
          [&] { envelopeWith (filterEnvelope, 3, 1500.0); }, 1.5f },
        { "filter depth below 0", [] (SynthPreset& s) -> float& { return s.adsr[1].depth; }, -0.75f,
          [&] { envelopeWith (filterEnvelope, 1, 300.0); }, [&] { return engine.engine.envelopeRoutes[modCutoff].depth; },
          [&] { filterEnvelope.depthKnob.setValue (25.0, send); }, 0.25f },

        // Between the control's steps.
        { "glide time between whole milliseconds", [] (SynthPreset& s) -> float& { return s.glide_time; }, 150.4f,
          [&] { p.glideCard.modeSelector.setSelectedIndex (1, send); }, [&] { return engine.getGlideTime(); },
          [&] { p.glideCard.timeKnob.setValue (300.0, send); }, 300.0f },
        { "oscillator level between percents", [] (SynthPreset& s) -> float& { return s.osc[0].level; }, 0.355f,
          [&] { p.oscillatorsCard.osc1.shapeKnob.setValue (0.8, send); }, [&] { return engine.getOscLevel (0); },
          [&] { p.oscillatorsCard.osc1.levelKnob.setValue (20.0, send); }, 0.2f },
        { "slop between half cents", [] (SynthPreset& s) -> float& { return s.slop; }, 12.3f,
          [&] { p.oscillatorsCard.osc2.levelKnob.setValue (10.0, send); }, [&] { return engine.getSlop(); },
          [&] { p.oscillatorsCard.osc1.fourthKnob.setValue (4.0, send); }, 4.0f },
        { "filter mix between percents", [] (SynthPreset& s) -> float& { return s.filter_mix; }, 0.555f,
          [&] { p.filterCard.cutoffKnob.setValue (900.0, send); }, [&] { return engine.getFilterMix(); },
          [&] { p.filterCard.mixKnob.setValue (30.0, send); }, 0.3f },
        { "distortion level between steps", [] (SynthPreset& s) -> float& { return s.dist_level; }, 1.234f,
          [&] { p.distortionCard.mixKnob.setValue (60.0, send); }, [&] { return engine.getDistortionLevel(); },
          [&] { p.distortionCard.levelKnob.setValue (25.0, send); }, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto sound = SoundPane::initSound();
        // The filter rows compare the engine's cutoff route with the stored times and depth, so
        // the filter envelope is on here whatever initSound() says.
        sound.adsr[1].enabled = true;
        c.field (sound) = c.stored;
        p.applyPreset (sound);
        // A block is rendered after each step, so the values are read from an engine that has run
        // with the new settings.
        renderBlock();

        c.touchOther();
        renderBlock();
        EXPECT_FLOAT_EQ (c.field (p.getCurrentSound()), c.stored) << "the sound";
        EXPECT_FLOAT_EQ (c.inEngine(), c.stored) << "the engine";

        c.moveItsControl();
        renderBlock();
        // Moved values pass through a change of units, such as 40 ms to 0.04 s, hence a tolerance.
        // For the glide time of 300 it amounts to equality, as neighbouring floats there lie about
        // 0.00003 apart.
        EXPECT_NEAR (c.field (p.getCurrentSound()), c.moved, 1.0e-6f) << "the sound after the control moved";
        EXPECT_NEAR (c.inEngine(), c.moved, 1.0e-6f) << "the engine after the control moved";
    }
}
} // namespace
