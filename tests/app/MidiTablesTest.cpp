/*
 * Feeds two table cards, an event log and a controller monitor, and reads back the text and colour
 * of their cells by row and column ID. The log appends each entry and drops the oldest beyond its
 * limit. The monitor keeps one row for each controller and, apart from the rows, a store of
 * mappings that outlives them. A mapping chosen from the menu is stored and reported through
 * onMappingChanged, while one given to setMapping is stored in silence. Menu item IDs are one
 * higher than the targets they stand for, because 0 means that the menu was dismissed.
 */
#include "MidiPageTestSupport.h"

#include "app/standalone/MidiCCTable.h"
#include "app/standalone/MidiLog.h"
#include "midi/MidiLog.h"

using namespace qel;
using namespace qel::test;
using namespace qel::test::midipage;
using qel_chords::MidiLogEntry;

namespace
{
// These are column IDs, not positions: 3 is left out, so the message column is third in the header
// but has ID 4. The cell getters are called with these IDs.
enum LogColumn
{
    timeColumn = 1,
    directionColumn = 2,
    messageColumn = 4,
    dataColumn = 5
};

enum CcColumn
{
    controllerColumn = 1,
    nameColumn = 2,
    valueColumn = 3,
    mapColumn = 4
};

// The fields are filled by position: direction, text, category, time. A new field in the middle of
// MidiLogEntry would shift them here and in the braced entries below.
MidiLogEntry entry (const juce::String& text, int category = qel_chords::MidiLogCategory::System, double time = 0.0)
{
    return { "SYS", text, category, time };
}

// Reads the titles from left to right as shown. Both header calls pass true, so the count and the
// index leave out hidden columns alike; mixing the two would pair an index with the wrong column.
std::vector<std::string> columnTitles (juce::TableListBox& table)
{
    std::vector<std::string> titles;
    auto& header = table.getHeader();
    for (int i = 0; i < header.getNumColumns (true); ++i)
        titles.push_back (header.getColumnName (header.getColumnIdOfIndex (i, true)).toStdString());
    return titles;
}
} // namespace

//==============================================================================
TEST (MidiEventLog, TimesShowMinutesSecondsAndMilliseconds)
{
    // Minutes run on past 59 instead of turning into hours: 7384.125 s is 123 * 60 = 7380 s plus
    // 4.125 s. The fractions used are exact in binary, so no case depends on how a millisecond is
    // rounded.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "00:00.000" },
        { 61.5, "01:01.500" },
        { 3600.0, "60:00.000" },
        { 0.25, "00:00.250" },
        { 7384.125, "123:04.125" },
        { 59.5, "00:59.500" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (MidiLog::formatTime (seconds), text) << seconds;
}

TEST (MidiEventLog, EachKindHasItsOwnTextAndFixedColour)
{
    struct Case
    {
        int category;
        const char* text;
        juce::uint32 colour;
    };
    // Categories on either side of the known range, 9 and -1, must give "?" with a fully
    // transparent colour.
    const Case cases[] = {
        { 0, "Note", 0xffe0a830 },
        { 1, "CC", 0xff44cc44 },
        { 2, "PBend", 0xffff6600 },
        { 3, "Clock", 0xff8a8a9a },
        { 4, "Trnsprt", 0xffcc44cc },
        { 5, "SongPos", 0xff44cccc },
        { 6, "Sys", 0xffcc4444 },
        { 7, "Other", 0xffaaaaaa },
        { 9, "?", 0x00000000 },
        { -1, "?", 0x00000000 },
    };

    for (const auto& c : cases)
    {
        // A new log for each case keeps the entry in row 0.
        MidiLog log;
        log.addEntry ({ "Rx", "data", c.category, 1.0 });
        EXPECT_EQ (log.getCellText (0, messageColumn), c.text) << c.category;
        EXPECT_EQ (log.getCellColour (0, messageColumn).getARGB(), c.colour) << c.category;
    }

    // The colours stay whatever the theme.
    ScopedTheme light (lightTheme());
    MidiLog log;
    log.addEntry ({ "Tx", "Note On", 0, 2.0 });
    EXPECT_EQ (log.getCellColour (0, messageColumn).getARGB(), 0xffe0a830u);
    EXPECT_EQ (log.getCellText (0, directionColumn), "Tx");
    EXPECT_EQ (log.getCellText (0, dataColumn), "Note On");
    EXPECT_EQ (log.getCellText (0, timeColumn), "00:02.000");
    // published() is read after the theme change, so these two cells must follow the new theme
    // while the message colour above stays the same.
    EXPECT_EQ (log.getCellColour (0, timeColumn), published().shellTextDim);
    EXPECT_EQ (log.getCellColour (0, dataColumn), published().shellText);
    EXPECT_EQ (columnTitles (log.getTable()), (std::vector<std::string> { "Time", "Dir", "Message", "Data" }));
}

TEST (MidiEventLog, KeepsTheLast200WithTheNewestInView)
{
    MidiLog log;
    log.setSize (500, 300);
    // One entry more than the limit, so exactly the first one has to go.
    for (int i = 0; i < 201; ++i)
        log.addEntry (entry (juce::String (i)));

    ASSERT_EQ (log.getEntries().size(), 200);
    EXPECT_EQ (log.getEntries().getFirst().text, "1"); // "0" dropped
    EXPECT_EQ (log.getEntries().getLast().text, "200");
    EXPECT_EQ (log.getTable().getNumRows(), 200);

    auto& table = log.getTable();
    // Row numbers start at 0, so 199 is the last of 200. Passing true gives the position relative
    // to the table with scrolling counted in; the row is fully in view when it lies between 0 and
    // the table's height.
    const auto lastRow = table.getRowPosition (199, true);
    EXPECT_GE (lastRow.getY(), 0);
    EXPECT_LE (lastRow.getBottom(), table.getHeight());

    clickButton (log.getClearButton());
    EXPECT_EQ (log.getEntries().size(), 0);
    EXPECT_EQ (table.getNumRows(), 0);
}

TEST (MidiEventLog, TheDataColumnTakesTheRestOfTheWidth)
{
    MidiLog log;
    log.setSize (600, 300);
    const int thickness = log.getTable().getViewport()->getScrollBarThickness();
    // 568 is 600 less 16 on each side, and 228 is 300 less 56 above and 16 below. The other three
    // columns take 200 together, and the scroll bar's width is kept free as well.
    EXPECT_EQ (log.getTable().getBounds(), juce::Rectangle<int> (16, 56, 568, 228));
    EXPECT_EQ (log.getTable().getHeader().getColumnWidth (dataColumn), 568 - thickness - 200);
    log.setSize (200, 300);
    // The table is now 168 wide, less than the 200 of the other columns, so the data column stops
    // at its minimum of 80.
    EXPECT_EQ (log.getTable().getHeader().getColumnWidth (dataColumn), 80);
    log.setSize (100, 40); // too low for a table
    // 40 - 56 - 16 is negative, and the height must come out as 0.
    EXPECT_EQ (log.getTable().getHeight(), 0);
}

//==============================================================================
TEST (MidiCcMonitor, AControllerSeenFirstAddsARowLaterValuesUpdateIt)
{
    MidiCCTable monitor;
    monitor.setValue (7, 100, "Vol");
    monitor.setValue (1, 20, "Mod");
    // A second value for controller 7 replaces the value and the name in its old row. Rows keep
    // the order in which controllers were first seen and are not sorted by number.
    monitor.setValue (7, 50, "Volume");
    monitor.setValue (90, 3, {});

    ASSERT_EQ (monitor.getRows().size(), 3u);
    EXPECT_EQ (monitor.getCellText (0, controllerColumn), "7");
    EXPECT_EQ (monitor.getCellText (0, valueColumn), "50");
    EXPECT_EQ (monitor.getCellText (0, nameColumn), "Volume");
    EXPECT_EQ (monitor.getCellText (1, controllerColumn), "1");
    EXPECT_EQ (monitor.getCellText (2, controllerColumn), "90");
    EXPECT_EQ (monitor.getCellText (2, nameColumn), "");
    EXPECT_EQ (monitor.getTable().getNumRows(), 3);
}

TEST (MidiCcMonitor, TheMapColumnShowsTheTargetAndItsColour)
{
    struct Case
    {
        std::optional<int> stored;
        const char* text;
        bool accent;
    };
    // Nothing stored and a stored 0 look the same. The colour goes by whether the stored target is
    // other than 0, not by the text, which is why 9 reads "None" in the accent colour.
    const Case cases[] = {
        { std::nullopt, "None", false },
        { 0, "None", false },
        { 1, "Voicing (Inv + Oct)", true },
        { 2, "Master Volume", true },
        { 3, "Filter Cutoff", true },
        { 4, "Bass On/Off", true },
        { 9, "None", true }, // an unknown target reads None but is still held
    };

    for (const auto& c : cases)
    {
        MidiCCTable monitor;
        // The mapping is set before the controller has a row, so the row added by setValue must
        // look it up.
        if (c.stored)
            monitor.setMapping (11, *c.stored);
        monitor.setValue (11, 64, "Expr");
        EXPECT_EQ (monitor.getCellText (0, mapColumn), c.text);
        EXPECT_EQ (monitor.getCellColour (0, mapColumn), c.accent ? published().shellAccent : published().shellTextDim) << c.text;
    }
}

TEST (MidiCcMonitor, TheMenuListsTheFiveTargetsWithTheCurrentTicked)
{
    MidiCCTable monitor;
    monitor.setMapping (7, 2);

    struct Item
    {
        int id;
        std::string text;
        bool ticked;
        bool operator== (const Item& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
    };
    const auto itemsOf = [] (const std::vector<MenuEntry>& entries) {
        std::vector<Item> items;
        for (const auto& entry : entries)
            items.push_back ({ entry.id, entry.text.toStdString(), entry.ticked });
        return items;
    };

    // The stored target 2 ticks the item with ID 3.
    EXPECT_EQ (itemsOf (monitor.makeMappingMenu (7)),
               (std::vector<Item> { { 1, "None", false },
                                    { 2, "Voicing (Inv + Oct)", false },
                                    { 3, "Master Volume", true },
                                    { 4, "Filter Cutoff", false },
                                    { 5, "Bass On/Off", false } }));
    // Controller 8 has neither a row nor a mapping, yet its menu can be built and ticks "None".
    EXPECT_TRUE (itemsOf (monitor.makeMappingMenu (8))[0].ticked);
}

TEST (MidiCcMonitor, ChoosingATargetStoresAndReportsItNoneIncluded)
{
    MidiCCTable monitor;
    std::vector<std::pair<int, int>> reported;
    monitor.onMappingChanged = [&] (int cc, int target) { reported.emplace_back (cc, target); };
    monitor.setMapping (7, 2); // a loaded mapping: not reported
    monitor.setValue (7, 100, "Vol");

    monitor.mappingChosen (7, 0); // dismissed
    EXPECT_EQ (monitor.getMapping (7), 2);

    monitor.mappingChosen (7, 1); // "None"
    EXPECT_EQ (monitor.getMapping (7), 0);
    EXPECT_EQ (monitor.getCellText (0, mapColumn), "None");
    EXPECT_EQ (monitor.getCellColour (0, mapColumn), published().shellTextDim);

    // Item 4 stands for target 3, the number that is stored and reported.
    monitor.mappingChosen (7, 4);
    EXPECT_EQ (monitor.getCellText (0, mapColumn), "Filter Cutoff");
    // The list is compared whole, so neither setMapping nor the dismissed menu may have added to
    // it.
    EXPECT_EQ (reported, (std::vector<std::pair<int, int>> { { 7, 0 }, { 7, 3 } }));
}

TEST (MidiCcMonitor, ClearEmptiesTheRowsButAMappedControllerStillShowsItsTarget)
{
    MidiCCTable monitor;
    monitor.setMapping (74, 3);
    monitor.setValue (74, 10, "Cutoff");
    monitor.setValue (1, 5, "Mod");

    clickButton (monitor.getClearButton());
    EXPECT_TRUE (monitor.getRows().empty());
    EXPECT_EQ (monitor.getTable().getNumRows(), 0);

    // Controller 1 comes first this time, so its place in row 0 shows that the old order went with
    // the rows.
    monitor.setValue (1, 6, "Mod");
    monitor.setValue (74, 11, "Cutoff");
    ASSERT_EQ (monitor.getRows().size(), 2u);
    EXPECT_EQ (monitor.getCellText (0, controllerColumn), "1"); // a fresh order
    EXPECT_EQ (monitor.getCellText (1, mapColumn), "Filter Cutoff");
}

TEST (MidiCcMonitor, OnlyAClickInTheMapColumnOfARowAsksForATarget)
{
    QEL_REQUIRE_DISPLAY();
    ScopedScriptedDialogs dialogs;
    MidiCCTable monitor;
    std::vector<std::pair<int, int>> reported;
    monitor.onMappingChanged = [&] (int cc, int target) { reported.emplace_back (cc, target); };
    monitor.setMapping (7, 2);
    monitor.setValue (7, 100, "Vol");
    DesktopWindow window (monitor, 500, 300);
    monitor.setBounds (0, 0, 500, 300);
    pump (30);

    auto& table = monitor.getTable();
    auto& header = table.getHeader();
    // Taken only after the card has its size and the message loop has run, as the clicks below aim
    // at this rectangle.
    const auto row = table.getRowPosition (0, true);
    const auto clickAt = [&] (juce::Component& where, juce::Point<float> at, juce::ModifierKeys::Flags button) {
        window.pause();
        window.click (where, at, button);
        pump (30);
    };
    const auto columnX = [&] (int columnId) {
        return (float) header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).getCentreX();
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;

    for (const int column : { (int) controllerColumn, (int) nameColumn, (int) valueColumn })
        clickAt (table, { columnX (column), (float) row.getCentreY() }, left);
    // With only one row, a point 10 px above the table's lower edge falls on empty space, though
    // it is in the right column.
    clickAt (table, { columnX (mapColumn), (float) table.getHeight() - 10.0f }, left); // below the rows
    EXPECT_TRUE (dialogs.asked.empty());

    // Choosing "None" for the mapped controller.
    dialogs.queueChoice (1);
    clickAt (table, { columnX (mapColumn), (float) row.getCentreY() }, left);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (ScriptedPageDialogs::describe (dialogs.asked[0].menu.entries)[0], "1 None");
    EXPECT_EQ (reported, (std::vector<std::pair<int, int>> { { 7, 0 } }));
    EXPECT_EQ (monitor.getCellText (0, mapColumn), "None");

    // A right-button press anywhere on the card offers "Clear", never a target.
    dialogs.queueChoice (1);
    clickAt (table, { columnX (mapColumn), (float) row.getCentreY() }, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (dialogs.asked.size(), 2u);
    EXPECT_EQ (ScriptedPageDialogs::describe (dialogs.asked[1].menu.entries), juce::StringArray { "1 Clear" });
    EXPECT_TRUE (monitor.getRows().empty());

    dialogs.queueDismissal();
    // This press goes to the card itself, not to its table. Being dismissed, it adds a third
    // question but no report.
    clickAt (monitor, { 200.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (dialogs.asked.size(), 3u);
    EXPECT_EQ (reported.size(), 1u);
}
