// Every sound setting where it is shown, stored, automated and processed: the knob, the
// preset, the host parameter and the sound stages take the setting's range, or differ where
// its row says so, and the list of those differences is the one below.
#include "FxPaneTestSupport.h"

#include "sound/DistortionStage.h"
#include "sound/FilterStage.h"
#include "stores/HostParameters.h"
#include "stores/SoundSettingsSupport.h"
#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"
#include "ui/ReverbCard.h"
#include "ui/SettingKnob.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

using namespace qel;
using namespace qel::test;

namespace
{
// The default stream format gives six significant digits, so a float 0.1 widened to double still
// prints as 0.1, and 359.999 keeps its decimals. The expected texts below depend on this format.
std::string show (double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Where the row says a knob, a stage or the host parameter leaves the stored range or default.
std::vector<std::string> declaredDifferences()
{
    std::vector<std::string> out;
    // Fetched once, as every setting in the loop searches the same list of host parameters.
    const auto layout = hostParameterLayout();
    for (const auto ref : allSingleSettings())
    {
        const auto info = settingInfo (ref);
        const std::string path = settingPath (ref);
        // Both sides are narrowed to float first: a double 0.1 and a float 0.1 widened to double
        // are unequal, yet mean the same setting. `fromWhat` names the second value in the text,
        // so 100 against a reset of 50 reads "knob initial 100 (reset 50)".
        const auto differ = [&] (const std::string& what, double value, double from, const char* fromWhat = "stored") {
            if ((float) value != (float) from)
                out.push_back (path + " " + what + " " + show (value) + " (" + fromWhat + " " + show (from) + ")");
        };
        // A setting without a knob skips these checks, but its stages and host parameter are still
        // compared.
        if (info.knob.shown)
        {
            // Compared in stored units, as the stored float: 0.95 shows as 95 on a percent knob.
            const auto k = settingKnob (ref);
            const double scale = info.knob.scale;
            // The comparison divides the knob's value by the scale, while the text multiplies the
            // stored one, so both printed numbers are in knob units. With a scale of 100, a stored
            // 0.25 is printed as 25.
            const auto differStored = [&] (const std::string& what, double onKnob, double stored) {
                if ((float) (onKnob / scale) != (float) stored)
                    out.push_back (path + " " + what + " " + show (onKnob) + " (stored " + show (stored * scale) + ")");
            };
            differStored ("knob low", k.low, info.low);
            differStored ("knob high", k.high, info.high);
            differStored ("knob reset", k.reset, settingDefault (ref));
            // These two compare one knob value with another, so no scale is applied. For
            // reverb_mix the page's 35 is set against the knob's 25, whatever the stored default
            // is.
            differ ("knob initial", k.initial, k.reset, "reset");
            differ ("page reset", ui::pageResetValue (ref), k.reset, "knob reset");
        }
        // An entry without a name is an empty place in the row and is passed over. Stage limits
        // are in stored units, and one stage can add two lines, as InsertStage does with its low
        // of 0.5 and high of 12 for filter_resonance.
        for (const auto& stage : info.stages)
            if (stage.name != nullptr)
            {
                differ (std::string (stage.name) + " low", stage.low, info.low);
                differ (std::string (stage.name) + " high", stage.high, info.high);
            }
        // A setting with no Float parameter in the layout adds no line here. The host's limits are
        // compared in stored units, without the knob's scale.
        for (const auto& p : layout)
            if (p.setting == ref && p.kind == HostParameterKind::Float)
            {
                differ ("host low", p.low, info.low);
                differ ("host high", p.high, info.high);
                differ ("host default", p.defaultValue, settingDefault (ref));
            }
    }
    return out;
}
} // namespace

// Holds in both directions: a new difference fails until it is listed, and a listed one fails once
// the ranges agree again. Whoever changes a range, a default or a limit in a row has to change the
// matching text here too.
TEST (SoundSettingRanges, TheOnlyDifferencesFromTheStoredRangesAreTheseNamedInTheTable)
{
    // Each text must match to the character what `differ` or `differStored` builds: path, place,
    // value, then the value it departs from. Numbers on knob and page lines are in knob units,
    // those on stage and host lines in stored units.
    const std::vector<std::string> expected {
        "osc[1].level knob reset 60 (stored 0)",
        "adsr[0].depth knob low 0 (stored -100)",
        "adsr[0].depth knob initial 100 (reset 50)",
        "adsr[0].attack host low 0.001 (stored 0.0001)",
        "adsr[0].attack host default 0.1 (stored 0.005)",
        "adsr[0].decay host default 0.3 (stored 0.03)",
        "adsr[0].sustain host default 0.6 (stored 1)",
        "adsr[0].release host default 0.15 (stored 0.2)",
        "adsr[1].depth knob low 0 (stored -100)",
        "adsr[1].depth knob initial 100 (reset 50)",
        "adsr[2].depth knob low 0 (stored -100)",
        "adsr[2].depth knob initial 100 (reset 50)",
        "adsr[3].depth knob low 0 (stored -100)",
        "adsr[3].depth knob initial 100 (reset 50)",
        "filter_resonance knob high 10 (stored 20)",
        "filter_resonance knob reset 0.71 (stored 0.5)",
        "filter_resonance knob initial 1.2 (reset 0.71)",
        "filter_resonance FilterStage::setResonance high 30 (stored 20)",
        "filter_resonance InsertStage low 0.5 (stored 0.1)",
        "filter_resonance InsertStage high 12 (stored 20)",
        "filter_resonance host default 5 (stored 0.5)",
        "dist_drive knob high 5 (stored 10)",
        "dist_drive DistortionStage::setDrive high 5 (stored 10)",
        "lfo[0].phase host high 360 (stored 359.999)",
        "lfo[1].phase host high 360 (stored 359.999)",
        // The effects page brings every Mix back to 35 % on a double click.
        "reverb_mix page reset 35 (knob reset 25)",
        "delay_mix page reset 35 (knob reset 40)",
        "analog_mix page reset 35 (knob reset 45)",
        "chorus_mix page reset 35 (knob reset 50)",
    };
    auto actual = declaredDifferences();
    // Sorts a copy of each list, so the order in which settings are walked does not matter.
    // Duplicates stay, so a difference reported twice would still fail.
    auto sorted = [] (std::vector<std::string> v) {
        std::sort (v.begin(), v.end());
        return v;
    };
    EXPECT_EQ (sorted (actual), sorted (expected));
}

// The knobs the sound page really shows carry the row's knob, and every row that says it is
// shown has one.
TEST_F (SoundPaneTest, EveryKnobOfASettingShowsTheRangeAndResetOfItsRow)
{
    // The page supplies just the glide knob; the other knobs come from the loose cards below.
    auto& p = makePage();
    // The envelope cards as built, before the page writes a sound into them.
    ui::EnvelopeCard envelopeCards[4] { ui::EnvelopeCard (1), ui::EnvelopeCard (2), ui::EnvelopeCard (3), ui::EnvelopeCard (4) };
    // The index decides what the fourth knob is: slop on the first panel, the detune of oscillator
    // 2 on the second.
    const ui::OscillatorPanel panels[2] { ui::OscillatorPanel (0), ui::OscillatorPanel (1) };
    const ui::FilterCard filter;
    const ui::DistortionCard distortion;
    const ui::ReverbCard reverb;
    const ui::AnalogDelayCard analog;
    const ui::ChorusCard chorus;
    // The digital delay's Time knob shows the division while synced (as built) and the free
    // time otherwise.
    const ui::DigitalDelayCard digital;
    // A second card, because one Time knob cannot carry the ranges of delay_division and
    // delay_time at once.
    ui::DigitalDelayCard freeDigital;
    freeDigital.setSync (false, false);

    struct Shown
    {
        SettingRef setting;
        // Points into the cards and the page above, which therefore have to outlive `shown`.
        const ui::RingKnob* knob;
        bool asBuilt; // the card as constructed; else the page's knob, whose value is the sound's
    };
    std::vector<Shown> shown {
        { presetSetting ("slop"), &panels[0].fourthKnob, true },
        { presetSetting ("osc2_detune"), &panels[1].fourthKnob, true },
        { presetSetting ("glide_time"), &p.glideCard.timeKnob, false },
        { presetSetting ("filter_cutoff"), &filter.cutoffKnob, true },
        { presetSetting ("filter_resonance"), &filter.resonanceKnob, true },
        { presetSetting ("filter_mix"), &filter.mixKnob, true },
        { presetSetting ("dist_drive"), &distortion.driveKnob, true },
        { presetSetting ("dist_level"), &distortion.levelKnob, true },
        { presetSetting ("dist_mix"), &distortion.mixKnob, true },
        { presetSetting ("reverb_size"), &reverb.sizeKnob, true },
        { presetSetting ("reverb_decay"), &reverb.decayKnob, true },
        { presetSetting ("reverb_pre_delay"), &reverb.preDelayKnob, true },
        { presetSetting ("reverb_damping"), &reverb.dampingKnob, true },
        { presetSetting ("reverb_low_cut"), &reverb.lowCutKnob, true },
        { presetSetting ("reverb_mix"), &reverb.mixKnob, true },
        { presetSetting ("delay_division"), &digital.timeKnob, true },
        { presetSetting ("delay_time"), &freeDigital.timeKnob, true },
        { presetSetting ("delay_feedback"), &digital.feedbackKnob, true },
        { presetSetting ("delay_tone"), &digital.toneKnob, true },
        { presetSetting ("delay_mix"), &digital.mixKnob, true },
        { presetSetting ("analog_time"), &analog.timeKnob, true },
        { presetSetting ("analog_feedback"), &analog.feedbackKnob, true },
        { presetSetting ("analog_warmth"), &analog.warmthKnob, true },
        { presetSetting ("analog_wobble"), &analog.wobbleKnob, true },
        { presetSetting ("analog_mix"), &analog.mixKnob, true },
        { presetSetting ("chorus_rate"), &chorus.rateKnob, true },
        { presetSetting ("chorus_depth"), &chorus.depthKnob, true },
        { presetSetting ("chorus_width"), &chorus.widthKnob, true },
        { presetSetting ("chorus_mix"), &chorus.mixKnob, true },
    };
    for (int i = 0; i < 2; ++i)
    {
        // The reference is made for oscillator 0 and moved to oscillator `i` by `at`, so each
        // panel's knob is paired with its own row, such as osc[1].level for the second panel.
        shown.push_back ({ oscillatorSetting (0, "level").at (i), &panels[i].levelKnob, true });
        shown.push_back ({ oscillatorSetting (0, "shape").at (i), &panels[i].shapeKnob, true });
    }
    for (int i = 0; i < 4; ++i)
        shown.push_back ({ envelopeSetting (0, "depth").at (i), &envelopeCards[i].depthKnob, true });

    // Walks the settings rather than `shown`, so that a row whose knob was left out of the list is
    // noticed as well.
    for (const auto ref : allSingleSettings())
    {
        SCOPED_TRACE (settingPath (ref));
        const auto it = std::find_if (shown.begin(), shown.end(), [&] (const Shown& s) { return s.setting == ref; });
        // Fails for a shown row without a knob and for a knob whose row says it is not shown. The
        // assertion ends the test there, so the code below never reaches a knob that was not
        // found.
        ASSERT_EQ (settingInfo (ref).knob.shown, it != shown.end()) << "a row says it is shown exactly when a knob shows it";
        if (it == shown.end())
            continue;
        // Already in knob units, so the knob's numbers are compared with it directly, without a
        // scale.
        const auto k = settingKnob (ref);
        const auto& knob = *it->knob;
        EXPECT_EQ (knob.getMinimum(), k.low);
        EXPECT_EQ (knob.getMaximum(), k.high);
        EXPECT_EQ (knob.getStep(), k.step);
        EXPECT_EQ (knob.isLogarithmic(), k.logarithmic);
        EXPECT_EQ (knob.getResetValue(), k.reset);
        // The glide knob stands at the page's current sound, so its value says nothing about the
        // row's initial one.
        if (it->asBuilt)
        {
            EXPECT_EQ (knob.getValue(), k.initial);
        }
    }
}

// On the effects page a knob resets to its row's page reset value, and a knob the page leaves
// alone to the card's own.
TEST_F (FxPaneTest, EveryEffectKnobOnThePageResetsAsItsRowSays)
{
    auto& f = makeFx();
    // The digital delay's Time knob is missing here because its row depends on the sync setting;
    // it is checked after the loop.
    const std::pair<SettingRef, const ui::RingKnob*> knobs[] = {
        { presetSetting ("reverb_size"), &f.reverbCard.sizeKnob },
        { presetSetting ("reverb_decay"), &f.reverbCard.decayKnob },
        { presetSetting ("reverb_pre_delay"), &f.reverbCard.preDelayKnob },
        { presetSetting ("reverb_damping"), &f.reverbCard.dampingKnob },
        { presetSetting ("reverb_low_cut"), &f.reverbCard.lowCutKnob },
        { presetSetting ("reverb_mix"), &f.reverbCard.mixKnob },
        { presetSetting ("delay_feedback"), &f.digitalDelayCard.feedbackKnob },
        { presetSetting ("delay_tone"), &f.digitalDelayCard.toneKnob },
        { presetSetting ("delay_mix"), &f.digitalDelayCard.mixKnob },
        { presetSetting ("analog_time"), &f.analogDelayCard.timeKnob },
        { presetSetting ("analog_feedback"), &f.analogDelayCard.feedbackKnob },
        { presetSetting ("analog_warmth"), &f.analogDelayCard.warmthKnob },
        { presetSetting ("analog_wobble"), &f.analogDelayCard.wobbleKnob },
        { presetSetting ("analog_mix"), &f.analogDelayCard.mixKnob },
        { presetSetting ("chorus_rate"), &f.chorusCard.rateKnob },
        { presetSetting ("chorus_depth"), &f.chorusCard.depthKnob },
        { presetSetting ("chorus_width"), &f.chorusCard.widthKnob },
        { presetSetting ("chorus_mix"), &f.chorusCard.mixKnob },
    };
    for (const auto& [setting, knob] : knobs)
    {
        SCOPED_TRACE (settingPath (setting));
        const auto k = settingKnob (setting);
        EXPECT_EQ (knob->getMinimum(), k.low);
        EXPECT_EQ (knob->getMaximum(), k.high);
        // Not `k.reset`: the page brings reverb_mix back to 35 where the row's knob says 25. For a
        // setting without a "page reset" line in the table above, such as reverb_size, the two are
        // equal.
        EXPECT_EQ (knob->getResetValue(), ui::pageResetValue (setting));
    }
    // The Time knob follows the sound's mode.
    const auto time = settingKnob (currentSound().delay_sync ? presetSetting ("delay_division") : presetSetting ("delay_time"));
    EXPECT_EQ (f.digitalDelayCard.timeKnob.getMaximum(), time.high);
    EXPECT_EQ (f.digitalDelayCard.timeKnob.getResetValue(), time.reset);
}

// The stages that limit a value again on their own: their limits are the row's stage limits
// where it names the stage, else the stored range.
TEST (SoundSettingRanges, TheStagesLimitAsTheirRowsSay)
{
    struct Probe
    {
        SettingRef setting;
        const char* stage;
        std::function<float (float)> limit; // the value the stage keeps of a given one
    };
    // Each function sets the value on a new stage and reads the target back at once. No audio is
    // processed in between, so the number is what the setter itself kept, and no probe affects
    // another.
    const Probe probes[] = {
        { presetSetting ("filter_resonance"), "FilterStage::setResonance",
          [] (float v) {
              qel_chords::FilterStage f;
              f.setResonance (v);
              return f.resonanceTarget;
          } },
        { presetSetting ("dist_drive"), "DistortionStage::setDrive",
          [] (float v) {
              // The row gives this stage a high of 5 against a stored 10, so a million has to come
              // back as 5.
              qel_chords::DistortionStage d;
              d.setDrive (v);
              return d.driveTarget;
          } },
        { presetSetting ("dist_mix"), "DistortionStage::setMix",
          [] (float v) {
              // The table lists no stage difference for the mix or the level, so both are held to
              // their stored ranges.
              qel_chords::DistortionStage d;
              d.setMix (v);
              return d.mixTarget;
          } },
        { presetSetting ("dist_level"), "DistortionStage::setLevel",
          [] (float v) {
              qel_chords::DistortionStage d;
              d.setLevel (v);
              return d.levelTarget;
          } },
    };
    for (const auto& probe : probes)
    {
        const auto info = settingInfo (probe.setting);
        // Starts from the stored range, which stands unless the row names this stage. For
        // FilterStage::setResonance the row raises the high from 20 to 30, while the low stays at
        // 0.1.
        float low = info.low, high = info.high;
        // Matching the name matters because filter_resonance also has an InsertStage entry, with
        // limits of 0.5 and 12 that this stage does not use. The null check comes first, as a
        // string_view must not be built from a null pointer.
        for (const auto& s : info.stages)
            if (s.name != nullptr && std::string_view (s.name) == probe.stage)
            {
                low = s.low;
                high = s.high;
            }
        // A million either way lies far outside these ranges, so the stage has to answer with the
        // limit itself, and equality is exact.
        EXPECT_EQ (probe.limit (-1.0e6f), low) << probe.stage;
        EXPECT_EQ (probe.limit (1.0e6f), high) << probe.stage;
    }
}
