/*
 * Checks, without opening an editor, how ValueEntry turns typed text into a value and where it
 * places the editor. Small factory functions build value specs whose formatters show percent,
 * time, frequency, labels or inverted scales, and a table pairs them with typed text and the
 * expected value. The parser sees a control only through its formatter, so one typed number can
 * mean different values depending on what is shown. Further tests cover the order of label
 * matching, the split into number and unit, and the placement arithmetic.
 */
#include "ui/ValueEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using qel::ui::ValueEntry;

namespace
{

using Range = ValueEntry::ValueSpec;
using Family = ValueEntry::UnitFamily;

// The display is 100 times the value, so 0.5 shows as "50%" and a typed 25 has to come back as
// 0.25.
Range wholePercent (double value = 0.5)
{
    return { 0.0, 1.0, 0.0, value, [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; } };
}

// Below one second in milliseconds, above it in seconds with two decimals.
Range attackTime (double value)
{
    // The unit depends on the current value: 0.25 shows "250 ms" and 2.0 shows "2.00 s". A bare
    // 300 typed at the first becomes 0.3, while a bare 3 typed at the second stays 3.
    return { 0.001, 10.0, 0.0, value, [] (double v) {
                return v < 1.0 ? juce::String (juce::roundToInt (v * 1000.0)) + " ms"
                               : juce::String (v, 2) + " s";
            } };
}

Range cutoffHz (double value = 1000.0)
{
    return { 20.0, 20000.0, 0.0, value, [] (double v) { return juce::String (juce::roundToInt (v)) + " Hz"; } };
}

// The range reaches down to 0.1 Hz, so periods typed as times also land inside it: 250 ms is 1 /
// 0.25 = 4 Hz.
Range lfoRateHz (double value = 1.0)
{
    return { 0.1, 100.0, 0.0, value, [] (double v) { return juce::String (v, 1) + " Hz"; } };
}

// The index is rounded and limited to 0..3, so the formatter can be called with a value between
// two names or outside the range without reading past the table. A step of 0 turns off matching of
// the names in between, leaving the two ends and the current value.
Range waveNames (double step = 1.0, double value = 0.0)
{
    return { 0.0, 3.0, step, value, [] (double v) {
                static const char* names[] { "Sine", "Saw", "Square", "Tri" };
                return juce::String (names[juce::jlimit (0, 3, juce::roundToInt (v))]);
            } };
}

// A 0..1 control shown as a frequency on a logarithmic scale (20 Hz to 20 kHz).
Range logSweep()
{
    // The display multiplies by 1000 over the full travel, so no constant factor links it to the
    // value. For 200 Hz the answer is log (200 / 20) / log (1000), one third of the way up.
    return { 0.0, 1.0, 0.0, 0.5, [] (double p) {
                return juce::String (juce::roundToInt (20.0 * std::pow (1000.0, p))) + " Hz";
            } };
}

// Display falls as the value rises.
Range remainingPercent()
{
    // The low end shows "100 %" and the high end "0 %". A typed 25 gives 0.75, and a typed 300
    // lies beyond the low end's display and so gives 0.
    return { 0.0, 1.0, 0.0, 0.5, [] (double v) { return juce::String (juce::roundToInt ((1.0 - v) * 100.0)) + " %"; } };
}

// The empty function selects the default formatter. The ends are passed on unsorted, so a case can
// give them backwards.
Range plain (double lo, double hi, double value = 0.0)
{
    return { lo, hi, 0.0, value, {} };
}

// An empty expected value means that the text must be rejected, which differs from being clamped
// to an end.
struct ParseCase
{
    const char* name;
    Range valueSpec;
    const char* typed;
    std::optional<double> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Failures then show the case name and text instead of raw bytes.
void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name << " \"" << c.typed << "\""; }

class TypedValueTable : public testing::TestWithParam<ParseCase>
{};

TEST_P (TypedValueTable, ReadsTheTypedTextAgainstTheDisplay)
{
    const auto& c = GetParam();
    const auto result = ValueEntry::parseTypedValue (juce::String::fromUTF8 (c.typed), c.valueSpec);

    // Rejected cases return here, so the code below can rely on an expected value being present.
    if (! c.expected)
    {
        EXPECT_FALSE (result.has_value()) << "got " << result.value_or (0.0);
        return;
    }

    ASSERT_TRUE (result.has_value());
    // The tolerance is 0.001 up to a magnitude of 1 and relative above it, so 2000 may be off by
    // 2. Displays that round need this slack: half a hertz at 200 Hz moves the logSweep position
    // by about 0.00036.
    EXPECT_NEAR (*result, *c.expected, 1e-3 * juce::jmax (1.0, std::abs (*c.expected)));
}

// The first column becomes part of the GoogleTest name, so it must be unique and hold only
// letters, digits or underscores. Several rows differ only in the current value, because that
// decides how a bare number is read.
const ParseCase parseCases[] = {
    // Whole percent over 0..1: ratio 0.01 snapped to a power of ten.
    { "percentBare", wholePercent(), "50", 0.5 },
    { "percentWithSign", wholePercent(), "25 %", 0.25 },
    { "percentAboveRangeClamps", wholePercent(), "150", 1.0 },
    { "percentNegativeClamps", wholePercent(), "-20", 0.0 },

    // Times: a bare number is read in the unit currently shown.
    { "timeBareInShownMilliseconds", attackTime (0.25), "300", 0.3 },
    { "timeDecimalCommaSeconds", attackTime (0.25), "1,5 s", 1.5 },
    { "timeExplicitMilliseconds", attackTime (2.0), "40ms", 0.04 },
    { "timeSecWord", attackTime (0.25), "2 sec", 2.0 },
    { "timeBareShownInSeconds", attackTime (2.0), "3", 3.0 },
    { "timeFrequencyTypedIsReciprocal", attackTime (0.25), "4 hz", 0.25 },

    // Frequencies: a bare number far below the display is taken as kilohertz.
    { "hertzBareFarBelowMeansKilohertz", cutoffHz(), "2", 2000.0 },
    { "hertzBareNotFarBelowClamps", cutoffHz(), "5", 20.0 },
    { "hertzInRange", cutoffHz(), "440", 440.0 },
    { "hertzKiloSuffix", cutoffHz(), "2.5k", 2500.0 },
    { "hertzKhzWithSpaces", cutoffHz(), " 12 khz ", 12000.0 },
    { "hertzSpaceSplitsTheNumber", cutoffHz(), "1 2", 1000.0 },
    { "hertzTimeTypedIsReciprocal", lfoRateHz(), "250 ms", 4.0 },
    { "hertzZeroTimeIsSkipped", lfoRateHz(), "0 ms", std::nullopt },
    { "unrelatedUnitIsSkipped", cutoffHz(), "3 st", std::nullopt },

    // Labels.
    { "labelExact", waveNames(), "Square", 2.0 },
    { "labelOtherCaseAndSpacing", waveNames(), "  s Q uare ", 2.0 },
    { "labelWithoutStepsOnlyEndsAndValue", waveNames (0.0, 1.0), "Square", std::nullopt },
    { "labelWithoutStepsMatchesCurrentValue", waveNames (0.0, 1.0), "saw", 1.0 },
    { "labelWithoutStepsMatchesHigh", waveNames (0.0, 1.0), "TRI", 3.0 },

    // A formatter that shows no numbers: the typed number is the value.
    { "textOnlyFormatterTakesNumber", Range { 0.0, 1.0, 0.0, 0.0, [] (double) { return juce::String ("Level"); } }, "0.4", 0.4 },
    { "textOnlyFormatterClamps", Range { 0.0, 1.0, 0.0, 0.0, [] (double) { return juce::String ("Level"); } }, "7", 1.0 },

    // Non-proportional displays are inverted by bisection.
    { "logDisplayInverted", logSweep(), "200 Hz", std::log (10.0) / std::log (1000.0) },
    { "logDisplayKilohertz", logSweep(), "5k", std::log (250.0) / std::log (1000.0) },
    { "logDisplayBelowClamps", logSweep(), "10", 0.0 },
    { "logDisplayAboveClamps", logSweep(), "50 khz", 1.0 },
    { "fallingDisplay", remainingPercent(), "25", 0.75 },
    { "fallingDisplayAboveGivesLow", remainingPercent(), "300", 0.0 },

    // Plain numbers, default formatter.
    { "plainDecimalComma", plain (0.0, 1.0), "0,5", 0.5 },
    { "plainLeadingPlus", plain (-10.0, 10.0), "+3", 3.0 },
    { "plainNegative", plain (-10.0, 10.0), "-3.5", -3.5 },
    { "plainRangeGivenBackwards", plain (10.0, -10.0), "4", 4.0 },
    { "plainTrailingJunkIgnored", plain (0.0, 100.0), "12abc", 12.0 },
    { "plainSecondSeparatorEnds", plain (0.0, 100.0), "1.2.3", 1.2 },
    { "plainLoneSeparator", plain (0.0, 1.0), ".5", 0.5 },

    // Nonsense.
    { "empty", plain (0.0, 1.0), "", std::nullopt },
    { "whiteSpace", plain (0.0, 1.0), "   ", std::nullopt },
    { "loneSign", plain (0.0, 1.0), "-", std::nullopt },
    { "loneDot", plain (0.0, 1.0), ".", std::nullopt },
    { "loneComma", plain (0.0, 1.0), ",", std::nullopt },
    { "noDigits", plain (0.0, 1.0), "abc", std::nullopt },
    { "signThenLetters", plain (0.0, 1.0), "-x5", std::nullopt },
};

INSTANTIATE_TEST_SUITE_P (ValueEntry, TypedValueTable, testing::ValuesIn (parseCases),
                          [] (const testing::TestParamInfo<ParseCase>& info) { return std::string (info.param.name); });

TEST (ValueEntryLabels, SharedTextPrefersLowThenHighThenValueThenSteps)
{
    // The typed text is lower case while the formatters show "Same", so each check also needs
    // matching that ignores case. The range is 0..10 in steps of 1.
    auto shownAs = [] (std::function<juce::String (double)> f, double value) {
        return ValueEntry::parseTypedValue ("same", Range { 0.0, 10.0, 1.0, value, std::move (f) });
    };

    // Every value shows the same text: the low end wins.
    EXPECT_EQ (shownAs ([] (double) { return juce::String ("Same"); }, 5.0), 0.0);
    // High and current value share it: the high end wins.
    EXPECT_EQ (shownAs ([] (double v) { return v >= 5.0 ? juce::String ("Same") : juce::String (v); }, 7.0), 10.0);
    // Current value and an earlier step share it: the current value wins.
    EXPECT_EQ (shownAs ([] (double v) { return v == 3.0 || v == 7.0 ? juce::String ("Same") : juce::String (v); }, 7.0), 7.0);
}

TEST (ValueEntryLabels, StepsAreMatchedOnlyUpTo512OfThem)
{
    // The leading "v" keeps the text from being read as a number, so only a label match can give a
    // result. With hi = 512 there are 512 steps and 250 is found; one step more and the steps are
    // no longer tried.
    auto named = [] (double hi) {
        return Range { 0.0, hi, 1.0, 0.0, [] (double v) { return "v" + juce::String (juce::roundToInt (v)); } };
    };

    EXPECT_EQ (ValueEntry::parseTypedValue ("V250", named (512.0)), 250.0);
    EXPECT_FALSE (ValueEntry::parseTypedValue ("v250", named (513.0)).has_value());
    EXPECT_EQ (ValueEntry::parseTypedValue ("v513", named (513.0)), 513.0); // the high end is always a candidate
}

TEST (ValueEntryLabels, StepTextsSelectTheirStep)
{
    // Steps are formed by repeated addition, so 0.7 is slightly off; its text still matches.
    const Range valueSpec { 0.0, 1.0, 0.1, 0.0, [] (double v) { return juce::String (v, 1) + " x"; } };
    // An empty result becomes -1, which is far from 0.7, so a missed match fails here too.
    EXPECT_NEAR (ValueEntry::parseTypedValue ("0.7 X", valueSpec).value_or (-1.0), 0.7, 1e-9);
}

TEST (ValueEntryLabels, StepsTooSmallToMoveTheValueEndTheSearch)
{
    // At this magnitude adding the step leaves the value where it was; the search must still end.
    const Range valueSpec { 1e17, 1e17, 1.0, 1e17, {} };
    // The flag and the result are shared with the thread by ownership. If the search hangs, the
    // test can fail and return while the detached thread still has valid memory to use.
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto result = std::make_shared<std::optional<double>>();
    std::thread ([valueSpec, done, result] {
        *result = ValueEntry::parseTypedValue ("5", valueSpec);
        // Stored after the result is written. The reader looks at the result only once it has seen
        // the flag, so the two threads do not race on it.
        done->store (true);
    }).detach();

    // Waits at least 5 seconds, 500 rounds of 10 ms, before giving up, and leaves early once the
    // flag is set.
    for (int i = 0; i < 500 && ! done->load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_TRUE (done->load()) << "the label search never ended";
    EXPECT_EQ (*result, 1e17);
}

// The number is expected after scaling to the base unit of its family: seconds for time and hertz
// for frequency. Thus "12 MS" gives 0.012 and "4.4 K" gives 4400, while decibels, semitones, cents
// and percent keep the typed figure.
struct UnitCase
{
    const char* text;
    std::optional<double> number;
    Family family;
    bool hasUnit;
};

// An unknown word such as "apples" does not reject the number; it only leaves the family at none
// with hasUnit false. Without a digit there is no result at all, even if the text is a valid unit
// such as "ms".
TEST (ValueEntryNumbers, ReadsSignDigitsSeparatorAndUnit)
{
    const UnitCase cases[] = {
        { "12", 12.0, Family::none, false },
        { " 12 MS ", 0.012, Family::time, true },
        { "1,5s", 1.5, Family::time, true },
        { "2 secs", 2.0, Family::time, true },
        { "-3 dB", -3.0, Family::decibel, true },
        { "+7 st", 7.0, Family::semitones, true },
        { "12 semis", 12.0, Family::semitones, true },
        { "25 ct", 25.0, Family::cents, true },
        { "50 c", 50.0, Family::cents, true },
        { "4.4 K", 4400.0, Family::frequency, true },
        { "4 k hz", 4000.0, Family::frequency, true },
        { "80%", 80.0, Family::percent, true },
        { "3 apples", 3.0, Family::none, false },
        { "1.2.3", 1.2, Family::none, false },
        { "5.", 5.0, Family::none, false },
        { "+", std::nullopt, Family::none, false },
        { ",", std::nullopt, Family::none, false },
        { "ms", std::nullopt, Family::none, false },
        { "", std::nullopt, Family::none, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = ValueEntry::parseNumberWithUnit (c.text);
        // A mismatch ends the test here, so the number is not read from an empty result. Rows
        // without a number are finished at this point, and their family and unit columns are not
        // compared.
        ASSERT_EQ (parsed.has_value(), c.number.has_value());
        if (! parsed)
            continue;

        EXPECT_NEAR (parsed->number, *c.number, 1e-9);
        EXPECT_EQ (parsed->family, c.family);
        EXPECT_EQ (parsed->hasUnit, c.hasUnit);
    }
}

struct PlacementCase
{
    juce::Rectangle<int> area, owner, expected;
};

// An area below 48 x 20 grows about its centre, is cut to the owner's size and is then pushed
// inside. For the right edge case x is 190 + (20 - 48) / 2 = 176, but 176 + 48 passes 200, so it
// moves to 152. With a width of 31 the offset is -17 / 2 = -8, which gives 92.
TEST (ValueEntryPlacement, GrowsCentresAndStaysInsideTheOwner)
{
    const PlacementCase cases[] = {
        { { 100, 50, 30, 16 }, { 0, 0, 200, 100 }, { 91, 48, 48, 20 } },
        { { 100, 50, 31, 17 }, { 0, 0, 200, 100 }, { 92, 49, 48, 20 } },  // halves truncate toward zero
        { { 10, 10, 100, 30 }, { 0, 0, 200, 100 }, { 10, 10, 100, 30 } }, // big enough: unchanged
        { { 190, 10, 20, 16 }, { 0, 0, 200, 100 }, { 152, 8, 48, 20 } },  // right edge: moved left
        { { 0, 90, 30, 10 }, { 0, 0, 200, 100 }, { 0, 80, 48, 20 } },     // bottom-left corner
        { { 5, 5, 20, 16 }, { 0, 0, 40, 30 }, { 0, 3, 40, 20 } },         // owner narrower than 48
        { { 2, 2, 10, 10 }, { 0, 0, 30, 12 }, { 0, 0, 30, 12 } },         // owner smaller on both axes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " in " + c.owner.toString());
        EXPECT_EQ (ValueEntry::placeEditor (c.area, c.owner), c.expected);
    }
}

} // namespace
