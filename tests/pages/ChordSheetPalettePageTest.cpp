/*
 * Builds chord sheets from a live palette page and checks them against the page's own slots,
 * presets and stored voicings, then prints one to a PDF. A sheet is a snapshot of the page, so the
 * tests set key, scale, preset or voicing first and call buildChordSheet afterwards. Printing runs
 * through scripted dialogs and a test platform, which record what was asked for and which file was
 * opened.
 */
#include "ChordSheetTestSupport.h"
#include "ProgressionPaneTestSupport.h"

#include "core/shapes/ShapeSearch.h"
#include "core/theory/TheoryTables.h"

using namespace qel;
using namespace qel::test;

namespace
{
class PaletteSheet : public PalettePageTest
{
};

TEST_F (PaletteSheet, ThePaletteGivesAKeyPerSlotAndACellPerChordHeadedByThePreset)
{
    setKeyAndScale (2, "Dorian");
    const auto& slots = pane->getSlots();
    ASSERT_EQ (slots.size(), 17u);

    auto sheet = pane->buildChordSheet();
    EXPECT_EQ (sheet.title, "") << "no preset selected";
    EXPECT_EQ (sheet.subtitle, "D Dorian");
    EXPECT_EQ (sheet.firstKeyNote, pane->getFirstNote());
    ASSERT_EQ (sheet.keys.size(), 17u);
    // Fresh keys all take their chord's first shape: one cell per chord, in key order.
    juce::StringArray chords;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sheet.keys[i].label.isNotEmpty(), ! slots[i].rootName.empty());
        EXPECT_FALSE (sheet.keys[i].marked);
        if (! slots[i].rootName.empty())
            chords.addIfNotAlreadyThere (sheet.keys[i].label);
    }
    juce::StringArray cells;
    for (const auto& cell : sheet.cells)
        cells.add (cell.name);
    // Guards the comparison below, which two empty lists would also pass. Equality then proves
    // both the key order and the dropping of repeated chords.
    EXPECT_GE (chords.size(), 7);
    EXPECT_EQ (cells, chords);

    // The preset's name as stored, without the box's mark of a factory preset.
    pane->savePresetAs ("Modal Walk");
    const auto& presets = pane->getPresets();
    ASSERT_EQ (presets.back().name, "Modal Walk");
    // Box ids count from 1, so the preset count selects the last preset and 1 the first. The
    // synchronous notification lets the page react before the sheet is built.
    pane->getPresetBox().setSelectedId ((int) presets.size(), juce::sendNotificationSync);
    EXPECT_EQ (pane->buildChordSheet().title, "Modal Walk");
    pane->getPresetBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (pane->buildChordSheet().title, juce::String (presets.front().name));
    EXPECT_TRUE (pane->getPresetBox().getText().endsWith ("  (factory)"));
}

TEST_F (PaletteSheet, AKeysStoredVoicingChoosesItsShape)
{
    setKeyAndScale (0, "Major");
    const auto& slots = pane->getSlots();
    int index = -1;
    for (size_t i = 0; i < slots.size() && index < 0; ++i)
        if (slots[i].rootName == "G")
            index = (int) i;
    ASSERT_GE (index, 0);
    const auto& slot = slots[(size_t) index];
    const auto shapes = shapes::findGuitarShapes ("G", slot.qualityKey, theory::intervalsForQuality (slot.qualityKey), 10);
    ASSERT_GE (shapes.size(), 3u);

    // The slot's saved bit and the voicing's own flag must both be set for the stored index to
    // count.
    ProgressionPaneProbe::savedSlots (*pane)[(size_t) index] = true;
    auto& voicing = ProgressionPaneProbe::voicings (*pane)[(size_t) index];
    voicing.saved = true;
    voicing.guitarVoicingIndex = 2;

    const auto sheet = pane->buildChordSheet();
    // Searched by name because empty keys and repeated chords give no cell, so a key's index is
    // not its cell's index.
    const auto found = std::find_if (sheet.cells.begin(), sheet.cells.end(),
                                     [&] (const ChordSheetCell& c) { return c.name == sheet.keys[(size_t) index].label; });
    ASSERT_NE (found, sheet.cells.end());
    EXPECT_EQ (shapes::fretKey ({ found->frets, {}, {}, {}, {} }), shapes::fretKey (shapes[2]));
}

TEST_F (PaletteSheet, PrintAsksForAChordSheetAndWritesIt)
{
    setKeyAndScale (0, "Major");
    const auto file = platform.documentsFolder().getChildFile ("palette.pdf");
    platform.documentsFolder().createDirectory();
    dialogs.queueFile (file);
    // The click is posted as a message, so the queued answer is used once pump runs the message
    // loop.
    pane->getPrintButton().triggerClick();
    pump (40);

    ASSERT_FALSE (dialogs.asked.empty());
    EXPECT_EQ (dialogs.asked[0].kind, ScriptedPageDialogs::Kind::saveFile);
    EXPECT_EQ (dialogs.asked[0].file.initialFile,
               platform.documentsFolder().getChildFile ("Chord Sheet - C Major - 2026-11-11.pdf"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (platform.opened, std::vector<juce::File> ({ file }));
    if (haveTool ("pdfinfo"))
    {
        EXPECT_EQ (fieldOf (runTool ({ "pdfinfo", file.getFullPathName() }).output, "Title"), "Chord Sheet");
    }
}
} // namespace
