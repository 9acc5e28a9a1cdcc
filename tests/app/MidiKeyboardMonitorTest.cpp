/*
 * Checks the MIDI keyboard display with its pitch bend and mod wheel meters and its two pedal
 * lamps. The first tests drive the widget directly with note lists, pedal names and sizes; the
 * last ones send MIDI messages to a whole page and look at what arrives in the same widget.
 * Expected key colours are written as velocities and turned into colours by the widget's own rule,
 * which has a separate test. Drawing is checked by sampling pixels against the published theme
 * colours, so a theme must be in force before anything is rendered.
 */
#include "MidiPageTestSupport.h"

#include "app/standalone/MidiPiano.h"

using namespace qel;
using namespace qel::test;
using namespace qel::test::midipage;

namespace
{
// The colour a key shows, or nothing when it is not marked.
std::optional<juce::Colour> keyColour (const PianoWidget& keyboard, int note)
{
    // An unmarked key has no mark object; mapping that to no value lets tests compare it directly
    // with a colour.
    if (const auto* mark = keyboard.getMark (note))
        return mark->colour;
    return std::nullopt;
}

// Wrapped in an optional to match keyColour, so an unmarked key compares as unequal instead of
// needing a check first.
std::optional<juce::Colour> colourFor (int velocity)
{
    return MidiPiano::velocityColour (velocity);
}

const auto& colours()
{
    // Fetched on each call, so the colours follow the theme that a test has put in force.
    return published();
}
} // namespace

TEST (MidiKeyboardMonitor, ShowsCZeroToBSix)
{
    MidiPiano monitor;
    const auto& keyboard = monitor.getKeyboard();
    // Notes 12 to 95 with middle C as 60 are C0 to B6: 7 octaves of 12 keys make 84, and 7 white
    // keys in each make 49.
    EXPECT_EQ (keyboard.getLowestNote(), 12);
    EXPECT_EQ (keyboard.getKeyCount(), 84);
    EXPECT_EQ (keyboard.getWhiteKeys().size(), 49u);
    EXPECT_EQ (keyboard.getWhiteKeys().back(), 95);
    EXPECT_EQ (keyboard.getRangeMode(), 0);
}

TEST (MidiKeyboardMonitor, KeysTakeTheirVelocityAndANoteBothHeldAndSentTheMean)
{
    struct Case
    {
        const char* what;
        std::vector<int> input, inputVelocities, sentNotes, sentVelocities;
        std::vector<std::pair<int, int>> expected; // note, velocity shown
        // Keys that must stay without a mark, such as the one between two marked keys.
        std::vector<int> unmarked;
    };
    const Case cases[] = {
        { "held at 50, sent at 100", { 60 }, { 50 }, { 60 }, { 100 }, { { 60, 75 } }, {} },
        { "the mean rounds down", { 60 }, { 51 }, { 60 }, { 100 }, { { 60, 75 } }, {} },
        { "a short input velocity list", { 60, 64 }, { 90 }, {}, {}, { { 60, 90 }, { 64, 64 } }, {} },
        { "a short sent velocity list", {}, {}, { 67, 71 }, { 120 }, { { 67, 120 }, { 71, 64 } }, {} },
        { "shared, the sent velocity missing", { 60 }, { 40 }, { 60 }, {}, { { 60, 52 } }, {} },
        { "apart", { 60 }, { 127 }, { 62 }, { 1 }, { { 60, 127 }, { 62, 1 } }, { 61, 64 } },
    };

    for (const auto& c : cases)
    {
        MidiPiano monitor;
        // Leaves a mark on 48 that must be gone after the second call, which shows that setNotes
        // replaces and does not add.
        monitor.setNotes ({ 48 }, { 10 }, {}, {}); // replaced by the next call
        monitor.setNotes (c.input, c.inputVelocities, c.sentNotes, c.sentVelocities);
        for (const auto& [note, velocity] : c.expected)
            EXPECT_EQ (keyColour (monitor.getKeyboard(), note), colourFor (velocity)) << c.what << ", note " << note;
        for (const int note : c.unmarked)
            EXPECT_EQ (keyColour (monitor.getKeyboard(), note), std::nullopt) << c.what << ", note " << note;
        EXPECT_EQ (keyColour (monitor.getKeyboard(), 48), std::nullopt) << c.what;
    }
}

TEST (MidiKeyboardMonitor, SoftNotesAreBlueLoudOnesRedBeyondThatClamped)
{
    // A hue of 2/3 is blue and 0 is red. The tolerance allows for colours being stored with 8 bits
    // per channel.
    EXPECT_NEAR (MidiPiano::velocityColour (0).getHue(), 0.667f, 0.003f);
    EXPECT_NEAR (MidiPiano::velocityColour (127).getHue(), 0.0f, 0.003f);
    EXPECT_EQ (MidiPiano::velocityColour (200), MidiPiano::velocityColour (127));
    EXPECT_EQ (MidiPiano::velocityColour (-3), MidiPiano::velocityColour (0));
    EXPECT_TRUE (MidiPiano::velocityColour (64).isOpaque());
    EXPECT_NEAR (MidiPiano::velocityColour (64).getSaturation(), 0.85f, 0.01f);
}

TEST (MidiKeyboardMonitor, PreferredHeightFollowsTheWidthWithinItsLimits)
{
    // Between widths of 1138 and 1486 the height grows from 165 to 200, about one pixel for every
    // ten. Narrower windows, even of width 0, get 164 and wider ones stay at 200. The neighbouring
    // widths 1137 and 1485 pin down where the steps fall.
    const std::pair<int, int> cases[] = { { 1200, 171 }, { 1486, 200 }, { 3000, 200 }, { 1485, 199 }, { 1137, 164 }, { 1138, 165 }, { 400, 164 }, { 0, 164 } };
    MidiPiano monitor;
    for (const auto& [width, height] : cases)
        EXPECT_EQ (monitor.getPreferredHeight (width), height) << width;
}

TEST (MidiKeyboardMonitor, MetersAtTheLeftLampsAtTheRightAndTheKeyboardBetween)
{
    MidiPiano monitor;
    monitor.setSize (1200, 171);
    // The margins are 14 pixels on both sides: the meters start at 14 and the lamps end at 1114 +
    // 72 = 1186 of 1200. The keyboard ends at 84 + 1020 = 1104, 10 before the lamps.
    EXPECT_EQ (monitor.getPitchBendMeter().getBounds(), juce::Rectangle<int> (14, 54, 20, 87));
    EXPECT_EQ (monitor.getModWheelMeter().getBounds(), juce::Rectangle<int> (44, 54, 20, 87));
    EXPECT_EQ (monitor.getSustainLamp().getBounds(), juce::Rectangle<int> (1114, 72, 72, 28));
    EXPECT_EQ (monitor.getSoftLamp().getBounds(), juce::Rectangle<int> (1114, 110, 72, 28));
    EXPECT_EQ (monitor.getKeyboard().getBounds(), juce::Rectangle<int> (84, 54, 1020, 102));

    // Narrow: the keyboard keeps its height of 80 and is cut to its area.
    monitor.setSize (600, 171);
    // The area is still 102 high from 54 down, so the 80 pixels are centred in it: 54 + (102 - 80)
    // / 2 = 65. The width ends at 504, again 10 before the lamps.
    EXPECT_EQ (monitor.getKeyboard().getBounds(), juce::Rectangle<int> (84, 65, 420, 80));
    EXPECT_EQ (monitor.getSustainLamp().getX(), 514);

    monitor.setSize (10, 10);
    // With no room between meters and lamps the bounds must be empty.
    EXPECT_TRUE (monitor.getKeyboard().getBounds().isEmpty());
}

class MidiKeyboardMonitorMeters : public testing::TestWithParam<NamedTheme>
{};

TEST_P (MidiKeyboardMonitorMeters, PitchBendFillsFromTheCentreAndTheModWheelFromTheBottom)
{
    // Has to be in force before the meter is drawn, since the expected colours come from the same
    // theme.
    ScopedTheme theme (GetParam().make());
    struct Case
    {
        int value, maximum;
        // With a maximum of 16383 the fill starts at the centre, 8192, and grows up or down, so at
        // most one half is lit. With 127 it grows from the bottom: 64 lights the lower sample only
        // and 127 lights both.
        bool upper, lower; // accent above or below the centre
    };
    const Case cases[] = {
        { 8192, 16383, false, false },
        { 16383, 16383, true, false },
        { 0, 16383, false, true },
        { 127, 127, true, true },
        { 0, 127, false, false },
        { 64, 127, false, true },
    };

    for (const auto& c : cases)
    {
        MidiPianoBar meter (c.value, c.maximum);
        meter.setSize (20, 100);
        // Value, maximum and theme go into the name, which keeps the images of the different cases
        // apart.
        const auto image = renderMidiPage (meter, "midi_meter_" + juce::String (c.value) + "_" + juce::String (c.maximum) + "_" + GetParam().name);
        const auto where = juce::String (c.value) + " of " + juce::String (c.maximum);
        // On a meter 100 pixels high, rows 20 and 80 lie well inside the upper and lower half,
        // away from the centre line and the border.
        EXPECT_TRUE (pixelIs (image, 10, 20, c.upper ? colours().shellAccent : colours().shellElevated)) << where;
        EXPECT_TRUE (pixelIs (image, 10, 80, c.lower ? colours().shellAccent : colours().shellElevated)) << where;
        EXPECT_TRUE (pixelIs (image, 0, 50, colours().shellBorder)) << where;
        if (c.maximum > 127) // the centre line, always
        {
            EXPECT_TRUE (pixelIs (image, 10, 49, colours().shellBorder)) << where;
        }
    }
}

// The theme name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Themes, MidiKeyboardMonitorMeters, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiKeyboardMonitor, PedalLampsLightOnlyForTheirNames)
{
    MidiPiano monitor;
    monitor.setPedal ("Sustain", true);
    EXPECT_TRUE (monitor.getSustainLamp().isLit());
    EXPECT_FALSE (monitor.getSoftLamp().isLit());
    // An unknown pedal name is ignored and must not light the neighbouring lamp.
    monitor.setPedal ("Sostenuto", true);
    EXPECT_FALSE (monitor.getSoftLamp().isLit());
    monitor.setPedal ("Soft", true);
    monitor.setPedal ("Sustain", false);
    EXPECT_TRUE (monitor.getSoftLamp().isLit());
    EXPECT_FALSE (monitor.isSustainDown());

    // The lamps are drawn on their own here, without a layout by the monitor, so they need a size
    // first.
    monitor.getSoftLamp().setSize (72, 28);
    const auto lit = renderMidiPage (monitor.getSoftLamp(), "midi_lamp_lit");
    EXPECT_TRUE (pixelIs (lit, 5, 5, colours().shellAccent));
    monitor.getSustainLamp().setSize (72, 28);
    const auto dark = renderMidiPage (monitor.getSustainLamp(), "midi_lamp_dark");
    EXPECT_TRUE (pixelIs (dark, 5, 5, colours().shellElevated));
}

//==============================================================================
using MidiPageKeyboardMonitor = MidiPageTest;

TEST_F (MidiPageKeyboardMonitor, HeldNotesWithinTheRangeAndPlayedNotesUntilTheNextChange)
{
    // The pane must exist before the first message, as it is what shows the notes.
    auto& keyboard = makePane().getKeyboardMonitor().getKeyboard();
    receive (juce::MidiMessage::noteOn (1, 100, (juce::uint8) 80)); // above B6
    receive (juce::MidiMessage::noteOn (1, 11, (juce::uint8) 80));  // below C0
    receive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 50));
    EXPECT_EQ (keyColour (keyboard, 60), colourFor (50));
    EXPECT_EQ (keyColour (keyboard, 100), std::nullopt);
    EXPECT_EQ (keyColour (keyboard, 11), std::nullopt);

    pane->showPlayedNotes ({ 60, 64 }, { 100, 90 });
    // Note 60 is held at 50 and played at 100, so the mean 75 is shown; 64 is only played and
    // keeps its 90.
    EXPECT_EQ (keyColour (keyboard, 60), colourFor (75));
    EXPECT_EQ (keyColour (keyboard, 64), colourFor (90));

    // A change of held notes shows the input alone again.
    receive (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 30));
    EXPECT_EQ (keyColour (keyboard, 64), std::nullopt);
    // The played velocity is forgotten, so the key falls back from the mean to its held 50.
    EXPECT_EQ (keyColour (keyboard, 60), colourFor (50));
    EXPECT_EQ (keyColour (keyboard, 62), colourFor (30));

    receive (juce::MidiMessage::noteOff (1, 60));
    EXPECT_EQ (keyColour (keyboard, 60), std::nullopt);
}

TEST_F (MidiPageKeyboardMonitor, WheelsAndPedalsFollowTheInput)
{
    auto& monitor = makePane().getKeyboardMonitor();
    // 16383 is the top of the 14-bit pitch bend range. Controller 1 in the next message is the mod
    // wheel, with a range up to 127.
    receive (juce::MidiMessage::pitchWheel (1, 16383));
    receive (juce::MidiMessage::controllerEvent (1, 1, 99));
    EXPECT_EQ (monitor.getPitchBendMeter().getValue(), 16383);
    EXPECT_EQ (monitor.getModWheelMeter().getValue(), 99);

    struct Case
    {
        int controller, value;
        // The state of both lamps after the row's message. The rows share one monitor, so each
        // builds on those before it and their order matters.
        bool sustain, soft;
    };
    const Case cases[] = {
        { 64, 64, true, false },
        { 64, 63, false, false },
        { 67, 127, false, true },
        { 66, 127, false, true }, // sostenuto: no lamp of its own
        { 67, 0, false, false },
        { 64, 127, true, false },
    };
    // A pedal counts as down from 64 upwards, hence the pair 64 and 63. The soft lamp still lit in
    // the sostenuto row comes from the row before.
    for (const auto& c : cases)
    {
        receive (juce::MidiMessage::controllerEvent (1, c.controller, c.value));
        EXPECT_EQ (monitor.getSustainLamp().isLit(), c.sustain) << c.controller << " = " << c.value;
        EXPECT_EQ (monitor.getSoftLamp().isLit(), c.soft) << c.controller << " = " << c.value;
    }
}
