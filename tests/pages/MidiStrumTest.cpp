/*
 * Checks a card that edits a strum record: what its controls show, what it reports after an edit,
 * how the enable switch affects it, and where its timeline paints note onsets. The card keeps the
 * record exactly as given, even where a control has to show something else, so the tests compare
 * the record and the controls separately. setSettings() moves data into the controls without a
 * callback, while an edit in a control changes one field and reports the whole record. The
 * timeline tests render the card and sample pixels.
 */
#include "ui/UiTestSupport.h"

#include "pages/MidiStrum.h"
#include "theme/ThemeTokens.h"

#include <functional>
#include <vector>

using qel::MidiStrum;
using qel::StrumEvent;
using qel::StrumSettings;
using namespace qel::test;
using qel::token;

namespace
{

// Five ints follow the bool, so swapped arguments compile without a warning. The order is time,
// humanize, direction, bass mode, scope.
StrumSettings record (bool enabled, int timeMs, int humanizeMs, int direction, int bassMode, int scope)
{
    StrumSettings s;
    s.enabled = enabled;
    s.timeMs = timeMs;
    s.humanizeMs = humanizeMs;
    s.direction = direction;
    s.bassMode = bassMode;
    s.scope = scope;
    return s;
}

//==============================================================================
TEST (MidiStrumDefaults, StartDisabledShowingRandomAndFirst)
{
    MidiStrum card;
    EXPECT_EQ (card.settings, record (false, 30, 15, 4, 1, 1));
    EXPECT_EQ (card.getDirectionBox().getText(), "Random");
    EXPECT_EQ (card.getBassSelector().getSelectedIndex(), 1);
    EXPECT_TRUE (card.getInversionsSwitch().getToggleState());
    EXPECT_EQ (card.getStrumKnob().getValueText(), "30 ms");
    EXPECT_EQ (card.getJitterKnob().getValueText(), "15 ms");
    EXPECT_EQ (card.getTimeline().strumTimeMs, 30);
    // JUCE stores a component's alpha in eight bits, so 0.5 does not come back exactly and needs a
    // tolerance.
    EXPECT_NEAR (card.getTimeline().getAlpha(), 0.5f, 0.01f);
}

// One record and what each control should show for it. The knob values are listed apart from the
// record because the knobs stop at their own limits.
struct ShownCase
{
    const char* name;
    StrumSettings settings;
    juce::String directionText;
    int bassIndex;
    bool inversionsOn;
    double strumKnob, jitterKnob;
};

class StrumShown : public testing::TestWithParam<ShownCase>
{};

TEST_P (StrumShown, ControlsShowWhatTheyCanAndTheRecordIsKeptAsGiven)
{
    const auto& c = GetParam();
    MidiStrum card;
    int calls = 0;
    // The counter is connected before setSettings(), so a callback fired while the controls are
    // being filled would be caught.
    card.onStrumSettings = [&] (const StrumSettings&) { ++calls; };

    card.setSettings (c.settings);

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (card.settings, c.settings);
    EXPECT_EQ (card.getDirectionBox().getText(), c.directionText);
    EXPECT_EQ (card.getBassSelector().getSelectedIndex(), c.bassIndex);
    EXPECT_EQ (card.getInversionsSwitch().getToggleState(), c.inversionsOn);
    EXPECT_EQ (card.getEnableSwitch().getToggleState(), c.settings.enabled);
    EXPECT_EQ (card.getStrumKnob().getValue(), c.strumKnob);
    EXPECT_EQ (card.getJitterKnob().getValue(), c.jitterKnob);
    // The timeline takes the time from the record and not from the knob: for 300 ms it holds 300
    // while the knob shows 250.
    EXPECT_EQ (card.getTimeline().strumTimeMs, c.settings.timeMs);
}

// The later rows hold values the controls cannot show. Directions 7 and -1 fall back to Up, bass
// mode 5 to index 0, and scope 2 shows off because only scope 1 counts as on. A time of 300 shows
// 250 and a humanize of 70 shows 50.
INSTANTIATE_TEST_SUITE_P (
    MidiStrum, StrumShown,
    testing::Values (ShownCase { "down_on_beat", record (true, 80, 5, 1, 2, 0), "Down", 2, false, 80.0, 5.0 },
                     ShownCase { "inward_participate", record (true, 10, 0, 2, 0, 1), "Inward", 0, true, 10.0, 0.0 },
                     ShownCase { "outward", record (false, 250, 50, 3, 1, 1), "Outward", 1, true, 250.0, 50.0 },
                     ShownCase { "direction_7_shows_up", record (true, 30, 15, 7, 1, 1), "Up", 1, true, 30.0, 15.0 },
                     ShownCase { "negative_direction_shows_up", record (true, 30, 15, -1, 1, 1), "Up", 1, true, 30.0, 15.0 },
                     ShownCase { "scope_2_shows_off", record (true, 30, 15, 4, 1, 2), "Random", 1, false, 30.0, 15.0 },
                     ShownCase { "bass_mode_5_shows_participate", record (true, 30, 15, 4, 5, 1), "Random", 0, true, 30.0, 15.0 },
                     ShownCase { "strum_300_shows_250", record (true, 300, 70, 0, 1, 1), "Up", 1, true, 250.0, 50.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct EditCase
{
    const char* name;
    // The edit works on a control of the card and not on its record, so the control's own
    // notification has to carry the change.
    std::function<void (MidiStrum&)> edit;
    StrumSettings expected;
};

class StrumEdits : public testing::TestWithParam<EditCase>
{};

// Starts from a record the controls cannot all show (direction 7, scope 2): an edit of one
// field reports the whole record with only that field changed.
TEST_P (StrumEdits, EveryEditReportsTheCompleteRecord)
{
    const auto& c = GetParam();
    MidiStrum card;
    card.setSettings (record (true, 40, 10, 7, 2, 2));

    std::vector<StrumSettings> reported;
    card.onStrumSettings = [&] (const StrumSettings& s) { reported.push_back (s); };

    c.edit (card);

    // This must be an ASSERT, since reported[0] is read next. It also catches an edit that reports
    // twice.
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], c.expected);
    EXPECT_EQ (card.settings, c.expected);
}

// Direction ids are the direction plus one, as id 0 means no selection in a juce::ComboBox: id 2
// gives direction 1 and id 5 gives 4. The expected records keep direction 7 and scope 2 wherever
// another field was edited, which would fail if the card rebuilt the record from what its controls
// show.
INSTANTIATE_TEST_SUITE_P (
    MidiStrum, StrumEdits,
    testing::Values (
        EditCase { "enable_switch", [] (MidiStrum& c) { clickButton (c.getEnableSwitch()); }, record (false, 40, 10, 7, 2, 2) },
        EditCase { "strum_knob", [] (MidiStrum& c) { c.getStrumKnob().setValue (120.0, juce::sendNotification); },
                   record (true, 120, 10, 7, 2, 2) },
        EditCase { "jitter_knob", [] (MidiStrum& c) { c.getJitterKnob().setValue (33.0, juce::sendNotification); },
                   record (true, 40, 33, 7, 2, 2) },
        EditCase { "direction_down", [] (MidiStrum& c) { c.getDirectionBox().setSelectedId (2, juce::sendNotificationSync); },
                   record (true, 40, 10, 1, 2, 2) },
        EditCase { "direction_random", [] (MidiStrum& c) { c.getDirectionBox().setSelectedId (5, juce::sendNotificationSync); },
                   record (true, 40, 10, 4, 2, 2) },
        EditCase { "bass_first", [] (MidiStrum& c) { c.getBassSelector().setSelectedIndex (1, juce::sendNotification); },
                   record (true, 40, 10, 7, 1, 2) },
        EditCase { "bass_participate", [] (MidiStrum& c) { c.getBassSelector().setSelectedIndex (0, juce::sendNotification); },
                   record (true, 40, 10, 7, 0, 2) },
        // Scope 2 shows off, so the click turns it on.
        EditCase { "inversions_switch", [] (MidiStrum& c) { clickButton (c.getInversionsSwitch()); }, record (true, 40, 10, 7, 2, 1) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiStrumEdits, InversionsOffReportsScopeZeroAndStrumMovesTheTimeline)
{
    MidiStrum card;
    card.setSettings (record (true, 40, 10, 0, 1, 1));
    std::vector<StrumSettings> reported;
    card.onStrumSettings = [&] (const StrumSettings& s) { reported.push_back (s); };

    // Scope 1 shows on, so this click turns it off and reports 0. The knob edit after it gives a
    // second report and moves the timeline without another setSettings() call.
    clickButton (card.getInversionsSwitch());
    card.getStrumKnob().setValue (90.0, juce::sendNotification);

    ASSERT_EQ (reported.size(), 2u);
    EXPECT_EQ (reported[0].scope, 0);
    EXPECT_EQ (reported[1].timeMs, 90);
    EXPECT_EQ (card.getTimeline().strumTimeMs, 90);
}

//==============================================================================
TEST (MidiStrumEnabled, ControlsFollowTheSwitchAndSetSettingsStillUpdatesThem)
{
    MidiStrum card;
    // The enable switch is left out of this list: it must stay usable while the others are
    // disabled, or the card could not be turned on again.
    const std::vector<juce::Component*> controls { &card.getStrumKnob(), &card.getJitterKnob(), &card.getDirectionBox(),
                                                   &card.getBassSelector(), &card.getInversionsSwitch() };
    for (auto* control : controls)
        EXPECT_FALSE (control->isEnabled());

    // Disabled controls still have to take new values, otherwise turning the card on later would
    // show an outdated record.
    card.setSettings (record (false, 100, 20, 1, 0, 0));
    for (auto* control : controls)
        EXPECT_FALSE (control->isEnabled());
    EXPECT_EQ (card.getStrumKnob().getValue(), 100.0);
    EXPECT_EQ (card.getJitterKnob().getValue(), 20.0);
    EXPECT_EQ (card.getDirectionBox().getText(), "Down");
    EXPECT_EQ (card.getBassSelector().getSelectedIndex(), 0);
    EXPECT_FALSE (card.getInversionsSwitch().getToggleState());
    EXPECT_EQ (card.getTimeline().strumTimeMs, 100);
    EXPECT_NEAR (card.getTimeline().getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (card.getEnableSwitch().isEnabled());

    clickButton (card.getEnableSwitch());
    for (auto* control : controls)
        EXPECT_TRUE (control->isEnabled());
    EXPECT_FLOAT_EQ (card.getTimeline().getAlpha(), 1.0f);

    // The same record as before the click disables everything again, so the enabled state follows
    // setSettings() as well as the switch.
    card.setSettings (record (false, 100, 20, 1, 0, 0));
    for (auto* control : controls)
        EXPECT_FALSE (control->isEnabled());
}

//==============================================================================
struct OnsetCase
{
    int strumMs;
    int onsetMs;
    float across; // 0 the plot's left edge, 1 its right edge
};

class StrumTimeline : public testing::TestWithParam<std::tuple<NamedTheme, OnsetCase>>
{};

TEST_P (StrumTimeline, OnsetsLieAcrossTheStrumTime)
{
    const auto& [named, c] = GetParam();
    ScopedTheme theme (named.make());
    MidiStrum card;
    card.setSize (600, 268);
    // The humanize time is 0, so the onset under test is the one timing value besides the strum
    // time.
    card.setSettings (record (true, c.strumMs, 0, 0, 1, 1));
    card.showStrumEvents ({ StrumEvent { 60, 127, c.onsetMs } });

    const auto image = render (card, juce::String ("strum_timeline_") + named.name + "_" + juce::String (c.strumMs)
                                         + "ms_onset_" + juce::String (c.onsetMs));

    const auto area = card.getTimeline().getBounds();
    const float plotWidth = (float) area.getWidth() - 28.0f;
    // The plot is inset by 14 px on each side, which is the 28 taken off the width. For an area
    // 500 px wide, the plot is 472 px and across 0.25 lands 14 + 118 = 132 px from its left edge.
    const int x = area.getX() + 14 + (int) std::floor (plotWidth * c.across);
    const int baseline = area.getBottom() - 12;
    const auto accent = token ("accent.major");

    // The bar runs from the baseline up to the velocity's height (127: the plot's top).
    EXPECT_TRUE (pixelIs (image, x, baseline - 20, accent)) << "strum " << c.strumMs << " onset " << c.onsetMs;
    EXPECT_TRUE (pixelIs (image, x, area.getY() + 12, accent));
    // Nowhere else on the plot.
    const int elsewhere = c.across < 0.5f ? area.getRight() - 40 : area.getX() + 40;
    // The probe sits 40 px in from the side away from the bar: near the right edge for a bar in
    // the left half, near the left edge otherwise.
    EXPECT_TRUE (pixelIs (image, elsewhere, baseline - 20, token ("surface.elevated")));
}

// The position is onset divided by strum time, held between 0 and 1: 75 of 300 gives 0.25, 400 of
// 100 stops at 1 and -20 at 0. A strum time of 0 must not divide: onset 0 stays left and a later
// one goes to the right edge.
INSTANTIATE_TEST_SUITE_P (MidiStrum, StrumTimeline,
                          testing::Combine (testing::ValuesIn (testThemes),
                                            testing::Values (OnsetCase { 0, 0, 0.0f }, OnsetCase { 0, 3, 1.0f },
                                                             OnsetCase { 1, 1, 1.0f }, OnsetCase { 300, 150, 0.5f },
                                                             OnsetCase { 300, 75, 0.25f }, OnsetCase { 100, 400, 1.0f },
                                                             OnsetCase { 100, -20, 0.0f })),
                          [] (const auto& info) {
                              // A minus sign is not allowed in a GoogleTest name, so -20 is
                              // written as 0 with "_negative" added.
                              const auto& c = std::get<1> (info.param);
                              return std::string (std::get<0> (info.param).name) + "_strum" + std::to_string (c.strumMs)
                                     + "_onset" + std::to_string (c.onsetMs < 0 ? 0 : c.onsetMs)
                                     + (c.onsetMs < 0 ? "_negative" : "");
                          });

TEST (MidiStrumTimeline, ScaleTextFollowsTheRecordAndAnEmptyListClearsTheBars)
{
    ScopedTheme theme (defaultTheme());
    MidiStrum card;
    card.setSize (600, 268);
    card.setSettings (record (true, 300, 0, 0, 1, 1));
    EXPECT_EQ (card.getStrumKnob().getValueText(), "250 ms");

    const auto area = card.getTimeline().getBounds();
    // This strip at the top right holds the scale text. It is searched for dim text, apart from
    // the accent colour of the bars.
    const auto textBox = juce::Rectangle<int> (area.getRight() - 14 - 60, area.getY() + 2, 60, 12);

    card.showStrumEvents ({ { 60, 100, 0 }, { 64, 90, 150 }, { 67, 80, 300 } });
    auto image = render (card, "strum_timeline_three_notes");
    EXPECT_FALSE (inkColumns (image, token ("text.dim"), token ("surface.elevated"), textBox).isEmpty());

    const auto accent = token ("accent.major");
    // The searched area ends 14 px above the bottom, just over the baseline at 12 px, so it covers
    // the bars and not the line they stand on.
    const auto plot = juce::Rectangle<int> (area.getX() + 16, area.getY() + 12, area.getWidth() - 28, area.getHeight() - 26);
    EXPECT_FALSE (inkColumns (image, accent, token ("surface.elevated"), plot).isEmpty());

    // An empty list removes the bars of the previous call, while the scale text stays because it
    // comes from the record and not from the events.
    card.showStrumEvents ({});
    EXPECT_TRUE (card.getTimeline().events.empty());
    image = render (card, "strum_timeline_cleared");
    EXPECT_TRUE (inkColumns (image, accent, token ("surface.elevated"), plot).isEmpty());
    EXPECT_FALSE (inkColumns (image, token ("text.dim"), token ("surface.elevated"), textBox).isEmpty());
}

} // namespace
