/*
 * Drives a MidiPane against an engine on in-process ports and checks its layout, its painting and
 * the traffic between the two. The tests make the page with makePane, push messages in through
 * receive and read the result from the page's cards or hooks. Time is the fixture's clock, which
 * the engine reads through a lambda, so a test moves it by assignment. The page points to the
 * engine and has to go first, as it does in TearDown. The last test asserts nothing and just saves
 * pictures.
 */
#include "MidiPageTestSupport.h"

using namespace qel;
using namespace qel::test;
using namespace qel::test::midipage;

using MidiPage = MidiPageTest;

TEST_F (MidiPage, CardsInTwoColumnsAroundAFullWidthKeyboardMonitor)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> ports, program, monitor, log, cc;
    };
    // With margins and gaps of 16 px, a width of 1200 gives columns of (1200 - 32 - 16) / 2 = 576,
    // the second starting at 16 + 576 + 16 = 608. The upper cards are 134 high, so the monitor
    // starts at 150. At 168 high it puts the tables at 150 + 168 + 16 = 334, which leaves them 900
    // - 334 - 16 = 550.
    const Case cases[] = {
        { 1200, 900, { 16, 0, 576, 134 }, { 608, 0, 576, 134 }, { 16, 150, 1168, 168 }, { 16, 334, 576, 550 }, { 608, 334, 576, 550 } },
        // Short: the tables keep 200 px and reach below the page.
        { 1200, 300, { 16, 0, 576, 134 }, { 608, 0, 576, 134 }, { 16, 150, 1168, 134 }, { 16, 284, 576, 200 }, { 608, 284, 576, 200 } },
        // Wide: the monitor stops growing at 200.
        { 1600, 1000, { 16, 0, 776, 134 }, { 808, 0, 776, 134 }, { 16, 150, 1568, 200 }, { 16, 366, 776, 618 }, { 808, 366, 776, 618 } },
        // Narrower than the margins: no width anywhere, and nothing fails.
        { 20, 500, { 16, 0, 0, 134 }, { 16, 0, 0, 134 }, { 16, 150, 0, 164 }, { 16, 330, 0, 200 }, { 16, 330, 0, 200 } },
        { 0, 0, { 16, 0, 0, 0 }, { 16, 0, 0, 0 }, { 16, 0, 0, 0 }, { 16, 0, 0, 200 }, { 16, 0, 0, 200 } },
    };

    auto& page = makePane();
    for (const auto& c : cases)
    {
        page.setSize (c.width, c.height);
        const auto size = juce::String (c.width) + " x " + juce::String (c.height);
        EXPECT_EQ (page.getPortBar().getBounds(), c.ports) << size;
        EXPECT_EQ (page.getProgramCard().getBounds(), c.program) << size;
        EXPECT_EQ (page.getKeyboardMonitor().getBounds(), c.monitor) << size;
        EXPECT_EQ (page.getEventLog().getBounds(), c.log) << size;
        EXPECT_EQ (page.getCcMonitor().getBounds(), c.cc) << size;
        EXPECT_TRUE ((bool) page.getVirtualSwitch().getProperties()["noShadow"]) << size;
    }

    // The switch sits at the right of the ports card's title row, before the re-scan button.
    page.setSize (1200, 900);
    const auto& virtualSwitch = page.getVirtualSwitch();
    // The button's bounds are relative to the card and the switch's to the page, so the card's
    // position is added before the two are compared.
    const auto refresh = page.getPortBar().getRefreshButton().getBounds() + page.getPortBar().getPosition();
    EXPECT_EQ (virtualSwitch.getHeight(), 24);
    EXPECT_EQ (virtualSwitch.getWidth(), virtualSwitch.getPreferredWidth());
    EXPECT_EQ (virtualSwitch.getRight(), refresh.getX() - 10);
    EXPECT_EQ (virtualSwitch.getY(), 17);

    // Built at 600 x 800 before its owner lays it out; children in their drawing order.
    MidiPane fresh (engine.get());
    EXPECT_EQ (fresh.getWidth(), 600);
    EXPECT_EQ (fresh.getHeight(), 800);
    EXPECT_EQ (fresh.getIndexOfChildComponent (&fresh.getPortBar()), 0);
    // The switch lies over the ports card, so it has to come later in the child order: JUCE paints
    // later children on top and offers them the mouse first.
    EXPECT_EQ (fresh.getIndexOfChildComponent (&fresh.getVirtualSwitch()), 1);
    EXPECT_EQ (fresh.getIndexOfChildComponent (&fresh.getCcMonitor()), 5);
}

class MidiPageShadows : public MidiPageTest, public testing::WithParamInterface<NamedTheme>
{};

TEST_P (MidiPageShadows, EveryCardCastsAHardShadowFiveDownAndRight)
{
    ScopedTheme theme (GetParam().make());
    auto& page = makePane (1200, 900);
    const auto image = renderMidiPage (page, juce::String ("midi_shadows_") + GetParam().name);
    const auto& colours = published();

    for (auto* card : { (juce::Component*) &page.getPortBar(), (juce::Component*) &page.getProgramCard(),
                        (juce::Component*) &page.getKeyboardMonitor(), (juce::Component*) &page.getEventLog() })
    {
        // The shadow is the card's rectangle moved by (5, 5), so it shows as strips 5 px wide at
        // the right and the bottom, and 2 px outside an edge is inside a strip. For the ports
        // card, { 16, 0, 576, 134 }, the points are (594, 67), (304, 136) and (594, 2); the last
        // lies above the strip, which begins at y 5.
        const auto b = card->getBounds();
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getCentreY(), colours.shellBorder)) << card->getX() << ", " << card->getY();
        EXPECT_TRUE (pixelIs (image, b.getCentreX(), b.getBottom() + 2, colours.shellBorder));
        EXPECT_TRUE (pixelIs (image, b.getRight() + 2, b.getY() + 2, colours.shellWindow)); // starts 5 px down
    }
    EXPECT_TRUE (pixelIs (image, 8, 60, colours.shellWindow));
}

INSTANTIATE_TEST_SUITE_P (Themes, MidiPageShadows, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiPage, ClockBeatsOnEverySixthTransportNotificationAStartIncluded)
{
    auto& page = makePane();
    std::vector<int> beatsAt;
    int notifications = 0;
    page.onClockBeat = [&] { beatsAt.push_back (notifications); };

    const auto notify = [&] (const juce::MidiMessage& m) {
        // Counted before delivery, so a beat raised inside receive records the number of the
        // message that caused it.
        ++notifications;
        receive (m);
    };
    notify (juce::MidiMessage::midiStart());
    for (int i = 0; i < 10; ++i)
        notify (juce::MidiMessage::midiClock());
    notify (juce::MidiMessage::midiStop());
    for (int i = 0; i < 6; ++i)
        notify (juce::MidiMessage::midiClock());

    // The start is 1, ten clocks are 2 to 11, the stop is 12 and six more clocks are 13 to 18. The
    // stop counts too: without it the second beat would come at 13.
    EXPECT_EQ (beatsAt, (std::vector<int> { 6, 12, 18 }));

    // Without a hook the count still runs.
    page.onClockBeat = nullptr;
    // The beat at 18 completed a six. Three clocks now pass unheard and three more complete the
    // next; a count that paused without a hook would stand at three, and the last entry would
    // still be 18.
    for (int i = 0; i < 3; ++i)
        receive (juce::MidiMessage::midiClock());
    page.onClockBeat = [&] { beatsAt.push_back (-1); };
    for (int i = 0; i < 3; ++i)
        receive (juce::MidiMessage::midiClock());
    EXPECT_EQ (beatsAt.back(), -1);
}

TEST_F (MidiPage, LogLinesArriveFromConstructionOnAndControllersReachTheMonitor)
{
    auto& page = makePane();
    EXPECT_EQ (page.getEventLog().getEntries().size(), 0); // "MIDI engine initialised." came before

    receive (juce::MidiMessage::controllerEvent (1, 74, 33));
    ASSERT_EQ (page.getCcMonitor().getRows().size(), 1u);
    EXPECT_EQ (page.getCcMonitor().getRows()[0].controller, 74);
    EXPECT_EQ (page.getCcMonitor().getRows()[0].value, 33);
    EXPECT_EQ (page.getCcMonitor().getRows()[0].name, qel_chords::midiCcName (74));
    ASSERT_EQ (page.getEventLog().getEntries().size(), 1);
    EXPECT_EQ (page.getEventLog().getEntries()[0].tag, "Rx");
    EXPECT_EQ (page.getEventLog().getEntries()[0].category, (int) qel_chords::MidiLogCategory::CC);

    clickButton (page.getEventLog().getClearButton());
    EXPECT_EQ (page.getEventLog().getEntries().size(), 0);
    EXPECT_FALSE (engine->getLog().isEmpty()); // the engine's own log stays
}

TEST_F (MidiPage, MappingsGoBothWays)
{
    auto& page = makePane();
    std::vector<std::pair<int, int>> reported;
    page.onCcMappingChanged = [&] (int cc, int target) { reported.emplace_back (cc, target); };

    page.setCcMapping (1, 1); // loaded at start-up: shown, not reported
    receive (juce::MidiMessage::controllerEvent (1, 1, 64));
    EXPECT_EQ (page.getCcMonitor().getCellText (0, 4), "Voicing (Inv + Oct)");
    EXPECT_TRUE (reported.empty());

    // The first argument is the controller number, not the row, which is 0 here. The second is the
    // id of the choice, one above the target: id 1 reports target 0, and id 3 below stores 2.
    page.getCcMonitor().mappingChosen (1, 1);
    EXPECT_EQ (reported, (std::vector<std::pair<int, int>> { { 1, 0 } }));

    page.onCcMappingChanged = nullptr;
    page.getCcMonitor().mappingChosen (1, 3); // no owner: nothing to tell, nothing fails
    EXPECT_EQ (page.getCcMonitor().getMapping (1), 2);
}

TEST_F (MidiPage, AGonePageHearsNothingMore)
{
    ports.addInput ("Keys");
    makePane();
    // The engine lives on without the page. A callback still pointing to the page would touch a
    // destroyed object in one of the calls below, so reaching the end is the whole check.
    pane.reset();
    receive (juce::MidiMessage::controllerEvent (1, 64, 127));
    receive (juce::MidiMessage::midiClock());
    engine->refreshDeviceLists();
    ASSERT_TRUE (engine->createVirtualOutput ("Qel_Chords")); // notifies the device change
    SUCCEED();
}

TEST_F (MidiPage, RendersForReview)
{
    ports.addInput ("Keystation 61");
    ports.addOutput ("Synth Module");
    ports.addOutput ("Drum Machine");
    engine->refreshDeviceLists();
    engine->openOutput ("Synth Module");
    engine->setProgramChangeMode (qel_chords::PCMode::Yamaha);
    engine->setBankMsb (2);
    engine->setBankLsb (5);
    engine->program = 9;

    for (const auto& named : testThemes)
    {
        ScopedTheme theme (named.make());
        auto& page = makePane (1200, 900);
        clickButton (page.getVirtualSwitch().getSwitch());
        page.setCcMapping (74, 3);
        clock = 12.25;
        // The cast picks the noteOn overload that takes the velocity as a byte, here 88 to 107,
        // and not the float one that runs from 0 to 1.
        for (const int note : { 48, 60, 64, 67 })
            receive (juce::MidiMessage::noteOn (1, note, (juce::uint8) (40 + note)));
        receive (juce::MidiMessage::pitchWheel (1, 12000));
        receive (juce::MidiMessage::controllerEvent (1, 1, 90));
        receive (juce::MidiMessage::controllerEvent (1, 64, 127));
        receive (juce::MidiMessage::controllerEvent (1, 74, 70));
        receive (juce::MidiMessage::controllerEvent (1, 7, 100));
        page.showPlayedNotes ({ 60, 72, 76 }, { 110, 90, 30 });
        clock = 61.5;
        engine->sendProgramChange();

        renderMidiPage (page, juce::String ("midi_page_") + named.name);
        page.setSize (1125, 800); // about the narrowest the program shows it
        pump (30);                // the tables take their new column widths asynchronously
        renderMidiPage (page, juce::String ("midi_page_narrow_") + named.name);
        // The page goes while its theme is still set. Closing the port then lets the next page
        // start with none open, so that its click switches on again.
        pane.reset();
        engine->closeVirtualOutput();
    }
}
