/*
 * Follows a chord sheet from the print command to the files on disk: the chooser's question, the
 * name and format made from the answer, the bytes of the PDF and PNG, and what happens when a file
 * is in the way or cannot be written. Scripted dialogs answer in place of a user, and the
 * fixture's platform supplies folders, region and clock and notes which files were opened. Most
 * tests queue their answers, start a print or save, pump the message loop and then look at the
 * questions, the folder and the opened files. PDFs are read back through their own cross-reference
 * table and with command-line tools.
 */
#include "ChordSheetTestSupport.h"

#include "platform/FileNames.h"
#include "support/ScopedVanishedWorkingFolder.h"

#include "pages/HarmonicFunction.h"
#include "ui/ChordHeader.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace qel;
using namespace qel::test;

namespace
{
// The chords page in C major, printing through the scripted dialogs into the test folder.
class ChordSheetFiles : public ChordsPaneTest
{
protected:
    // Tests start with a documents folder in place; the one about a fresh account deletes it
    // again.
    void SetUp() override
    {
        makePage();
        documents().createDirectory();
    }

    juce::File documents() { return platform.documentsFolder(); }

    // Print, with the chooser answering `chosen` and any question after it `answers`.
    void printTo (const juce::File& chosen, std::initializer_list<int> answers = {})
    {
        // The answers have to be in place before the print call asks: first the file for the
        // chooser, then the button results for any alerts after it.
        dialogs.queueFile (chosen);
        for (const int a : answers)
            dialogs.queueChoice (a);
        page->printChordSheet();
        pump (40);
    }

    // Questions and failure messages share the alert kind, so both are in the result, in the order
    // they were shown. The entries are copies and stay valid after dialogs.asked is cleared.
    std::vector<ScriptedPageDialogs::Asked> alerts() const
    {
        std::vector<ScriptedPageDialogs::Asked> found;
        for (const auto& a : dialogs.asked)
            if (a.kind == ScriptedPageDialogs::Kind::alert)
                found.push_back (a);
        return found;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Built from pointer and size, because PDF and PNG data hold zero bytes that would end a C
    // string early.
    static std::string textOf (const juce::File& file)
    {
        const auto block = bytesOf (file);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix without scanning the file.
    static bool isPdf (const juce::File& file) { return textOf (file).rfind ("%PDF-1.4\n", 0) == 0; }
    static bool isPng (const juce::File& file) { return textOf (file).rfind ("\x89PNG\r\n", 0) == 0; }
};

//==============================================================================
// Asking for the file.
TEST_F (ChordSheetFiles, PrintAndCtrlPAskForASheetInTheDocumentsFolder)
{
    const auto expected = documents().getChildFile ("Scale Chords - C Major - 2026-11-11.pdf");
    // Button, shortcut and plug-in page must lead to the same question. The last way replaces the
    // page, so it has to stay last for the others to test the first one.
    const std::function<void()> ways[] = {
        [this] { page->getPrintButton().triggerClick(); },
        [this] { EXPECT_TRUE (press ('p', juce::ModifierKeys::commandModifier)); },
        [this] {
            makePage (true); // the plug-in's page answers Ctrl+P too
            EXPECT_TRUE (press ('p', juce::ModifierKeys::commandModifier));
        },
    };
    for (const auto& way : ways)
    {
        dialogs.asked.clear();
        way();
        pump (20);
        ASSERT_EQ (dialogs.asked.size(), 1u);
        const auto& asked = dialogs.asked[0];
        EXPECT_EQ (asked.kind, ScriptedPageDialogs::Kind::saveFile);
        EXPECT_EQ (asked.file.title, "Save Chord Sheet");
        EXPECT_EQ (asked.file.initialFile, expected);
        EXPECT_EQ (asked.file.patterns, "*.pdf;*.png");
        EXPECT_TRUE (asked.file.warnAboutOverwriting);
        EXPECT_TRUE (asked.file.useNativeDialog);
        // Closes the chooser without an answer, so that it is not still open when the next way
        // asks.
        dialogs.dismiss();
    }
}

TEST (ChordSheetFileNames, TheDefaultNameIsTitleSubtitleAndDateMadeLegal)
{
    // juce::Time counts months from 0, so this is 5 January. One minute before midnight, a date
    // taken in another time zone could come out as a different day.
    const juce::Time day (2026, 0, 5, 23, 59);
    // Characters a file name may not hold are dropped, not replaced: "A/B: Loop?" becomes "AB
    // Loop" and "F#" becomes "F". An empty subtitle takes its dash with it, while an empty title
    // turns into "Chord Sheet".
    const struct
    {
        const char* title;
        const char* subtitle;
        const char* expected;
    } cases[] = {
        { "Scale Chords", "C Major", "Scale Chords - C Major - 2026-01-05.pdf" },
        { "", "D Dorian", "Chord Sheet - D Dorian - 2026-01-05.pdf" }, // no preset selected
        { "Intro", "", "Intro - 2026-01-05.pdf" },
        { "A/B: Loop?", "F# Major", "AB Loop - F Major - 2026-01-05.pdf" },
    };
    for (const auto& c : cases)
    {
        ChordSheetData sheet;
        sheet.title = c.title;
        sheet.subtitle = c.subtitle;
        EXPECT_EQ (defaultChordSheetFileName (sheet, day), c.expected);
    }
}

TEST (ChordSheetFileNames, LetterIsForTheAmericasFourAndTheUnknownA4ForTheRest)
{
    // Blanks around the code and its letter case are ignored. BR shows that lying in the Americas
    // is not enough for Letter.
    const struct
    {
        const char* region;
        bool a4;
    } cases[] = { { "US", false }, { "CA", false }, { "MX", false }, { "PH", false }, { "ca", false }, { " us ", false }, { "", false }, { "DE", true }, { "GB", true }, { "JP", true }, { "BR", true } };
    for (const auto& c : cases)
        EXPECT_EQ (chordSheetPaperIsA4 (c.region), c.a4) << "'" << c.region << "'";
}

//==============================================================================
// The PDF.
TEST_F (ChordSheetFiles, APageOfTheKeyIsAValidPdfOnThePaperOfTheRegion)
{
    QEL_REQUIRE_TOOL ("qpdf");
    QEL_REQUIRE_TOOL ("pdfinfo");
    QEL_REQUIRE_TOOL ("pdfimages");

    // The pixel sizes are the points at 300 dpi, rounded: 595.28 * 300 / 72 = 2480.3 gives 2480,
    // and 841.89 * 300 / 72 = 3507.9 gives 3508.
    const struct
    {
        const char* region;
        const char* pageSize;
        const char* mediaBox;
        int width, height;
    } cases[] = {
        { "CA", "612 x 792 pts (letter)", "/MediaBox [0 0 612.00 792.00]", 2550, 3300 },
        { "DE", "595.28 x 841.89 pts (A4)", "/MediaBox [0 0 595.28 841.89]", 2480, 3508 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.region);
        platform.region = c.region;
        const auto file = documents().getChildFile (juce::String ("sheet-") + c.region + ".pdf");
        printTo (file);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (platform.opened, std::vector<juce::File> ({ file }));
        platform.opened.clear();
        EXPECT_NE (textOf (file).find (c.mediaBox), std::string::npos);

        const auto check = runTool ({ "qpdf", "--check", file.getFullPathName() });
        EXPECT_EQ (check.exitCode, 0) << check.output;
        EXPECT_TRUE (check.output.contains ("No syntax or stream encoding errors")) << check.output;

        const auto info = runTool ({ "pdfinfo", file.getFullPathName() });
        EXPECT_EQ (info.exitCode, 0) << info.output;
        EXPECT_EQ (fieldOf (info.output, "Pages"), "1");
        EXPECT_EQ (fieldOf (info.output, "Page size"), c.pageSize);
        EXPECT_EQ (fieldOf (info.output, "Title"), "Scale Chords");
        EXPECT_EQ (fieldOf (info.output, "Producer"), "Qel Chords");
        EXPECT_EQ (fieldOf (info.output, "PDF version"), "1.4");

        // page num type width height color comp bpc enc ...
        const auto images = runTool ({ "pdfimages", "-list", file.getFullPathName() });
        // Two heading lines and one row make three, so the count also shows that the document
        // holds a single image. The output is trimmed first because a final line break could add
        // an empty line.
        auto lines = juce::StringArray::fromLines (images.output.trim());
        ASSERT_EQ (lines.size(), 3) << images.output;
        auto fields = juce::StringArray::fromTokens (lines[2], false);
        // Columns are padded with runs of blanks, which split into empty tokens, and these have to
        // go before fields are picked by index. The object takes two columns, number and
        // generation, which puts x-ppi at 12.
        fields.removeEmptyStrings();
        EXPECT_EQ (fields[3], juce::String (c.width));
        EXPECT_EQ (fields[4], juce::String (c.height));
        EXPECT_EQ (fields[5], "rgb");
        EXPECT_EQ (fields[6], "3");
        EXPECT_EQ (fields[7], "8");
        EXPECT_EQ (fields[12], "300") << "x-ppi";
    }
}

// Reads the objects of a written PDF back from its own cross-reference table.
struct PdfFile
{
    std::string bytes;
    std::vector<size_t> offsets; // per object from 1
    // Includes entry 0, the head of the free list, so it is one longer than offsets.
    std::vector<std::string> xrefLines;
    size_t xrefAt = 0;

    // The last "startxref" is the one in force, hence the search from the end. The number after it
    // leads to the table, and the table to the objects. Without that word both lists stay empty,
    // which a check of their size shows.
    explicit PdfFile (std::string content) : bytes (std::move (content))
    {
        const auto startxref = bytes.rfind ("startxref\n");
        if (startxref == std::string::npos)
            return;
        xrefAt = (size_t) std::stoul (bytes.substr (startxref + 10));
        std::istringstream table (bytes.substr (xrefAt));
        std::string line;
        std::getline (table, line); // "xref"
        std::getline (table, line); // "0 n"
        // Skips the "0 " in front of the count. The count takes in entry 0, so one page with its
        // six objects gives 7.
        const auto count = std::stoul (line.substr (2));
        // The entries begin after "xref\n", 5 bytes, and the count line with its line break: for
        // "0 7" that is 5 + 3 + 1 = 9 bytes on. An entry is exactly 20 bytes long, so the loop can
        // step by 20 without looking for line ends.
        auto at = xrefAt + 5 + line.size() + 1;
        for (size_t i = 0; i < count; ++i, at += 20)
        {
            xrefLines.push_back (bytes.substr (at, 20));
            // Entry 0 is free and belongs to no object. For the others the first 10 digits are the
            // object's byte offset, so offsets[0] is object 1.
            if (i > 0)
                offsets.push_back ((size_t) std::stoul (bytes.substr (at, 10)));
        }
    }

    // The number must lie between 1 and offsets.size(), as the index is not checked. The result
    // runs from the object's header through the first "endobj\n" after it, and the 7 added takes
    // in that word and its line break.
    std::string object (int number) const
    {
        const auto start = offsets[(size_t) number - 1];
        return bytes.substr (start, bytes.find ("endobj\n", start) + 7 - start);
    }
};

TEST_F (ChordSheetFiles, TheWriterLaysOutObjectsCrossReferencesAndTrailer)
{
    const auto file = documents().getChildFile ("one.pdf");
    const auto sheet = page->buildChordSheet();
    ASSERT_TRUE (writeChordSheetPdf (sheet, file, false));
    const PdfFile pdf (textOf (file));

    // 9 bytes of version line, then 6 of a comment whose high bytes tell other programs that the
    // file is binary.
    EXPECT_EQ (pdf.bytes.substr (0, 15), std::string ("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Catalog, page tree and document information are shared, and the page adds its own
    // dictionary, content and image: 3 + 3 = 6.
    ASSERT_EQ (pdf.offsets.size(), 6u) << "objects 1 to 6 for one page";
    ASSERT_EQ (pdf.xrefLines.size(), 7u);
    EXPECT_EQ (pdf.xrefLines[0], "0000000000 65535 f \n");
    for (int n = 1; n <= 6; ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_EQ (pdf.xrefLines[(size_t) n].size(), 20u);
        EXPECT_EQ (pdf.xrefLines[(size_t) n].substr (10), " 00000 n \n");
        // The offset must hit the first digit of the object's header; a table that is one byte out
        // would fail here.
        EXPECT_EQ (pdf.bytes.substr (pdf.offsets[(size_t) n - 1], 8), std::to_string (n) + " 0 obj\n");
    }
    EXPECT_EQ (pdf.bytes.substr (pdf.xrefAt, 5), "xref\n");
    // Size counts entry 0 as well, hence 7 for six objects. xrefAt was itself read from this
    // number, so it is the look for "xref" just above that proves the number right.
    EXPECT_NE (pdf.bytes.find ("trailer\n<< /Size 7 /Root 1 0 R /Info 3 0 R >>\nstartxref\n"
                               + std::to_string (pdf.xrefAt) + "\n%%EOF\n"),
               std::string::npos);

    EXPECT_EQ (pdf.object (1), "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    EXPECT_EQ (pdf.object (2), "2 0 obj\n<< /Type /Pages /Count 1 /Kids [ 4 0 R ] >>\nendobj\n");
    EXPECT_EQ (pdf.object (4), "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.00 792.00] /Resources << "
                               "/XObject << /Im0 6 0 R >> >> /Contents 5 0 R >>\nendobj\n");
    // PDF draws an image into a square of 1 by 1, and this matrix stretches it to 612 x 792
    // points. The final line break belongs to the content and is counted in its Length.
    const std::string content = "q 612.00 0 0 792.00 0 0 cm /Im0 Do Q\n";
    EXPECT_EQ (pdf.object (5), "5 0 obj\n<< /Length " + std::to_string (content.size()) + " >>\nstream\n" + content
                                   + "endstream\nendobj\n");

    // The image: its length is its stream's, and it inflates to the page's RGB rows.
    const auto image = pdf.object (6);
    const std::string head = "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 2550 /Height 3300 /ColorSpace "
                             "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length ";
    ASSERT_EQ (image.substr (0, head.size()), head);
    // The length is taken from the dictionary and then used to find the end of the data. If it
    // were one byte too short or too long, the text after the stream would not match.
    const auto length = (size_t) std::stoul (image.substr (head.size()));
    const auto streamAt = image.find (">>\nstream\n") + 10;
    EXPECT_EQ (image.substr (streamAt + length), "\nendstream\nendobj\n");

    // Reads the bytes where they lie, without a copy, so image has to outlive both streams.
    juce::MemoryInputStream compressed (image.data() + streamAt, length, false);
    juce::GZIPDecompressorInputStream inflate (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock raw;
    // The temporary stream ends with this statement, and that is when raw is trimmed to the bytes
    // written. With the stream still open, getSize() could include spare room.
    juce::MemoryOutputStream (raw, false).writeFromInputStream (inflate, -1);
    ASSERT_EQ (raw.getSize(), (size_t) 2550 * 3300 * 3);
    // The reference is the same sheet at the same 300 dpi. The pointer moves 3 bytes a pixel
    // straight across row ends, so rows must be packed without padding, 2550 * 3 = 7650 bytes
    // each.
    const auto rendered = renderChordSheetPage (sheet, 0, false, 300);
    const auto* rgb = static_cast<const juce::uint8*> (raw.getData());
    int differing = 0;
    for (int y = 0; y < 3300; ++y)
        for (int x = 0; x < 2550; ++x, rgb += 3)
            differing += juce::Colour (rgb[0], rgb[1], rgb[2]) != rendered.getPixelAt (x, y);
    EXPECT_EQ (differing, 0) << "rows from the top, red, green and blue";
}

TEST_F (ChordSheetFiles, PagesAndTitlesTakeTheirPlacesInTheDocument)
{
    auto sheet = sheetOfCells (40, true);
    sheet.title = juce::String::fromUTF8 ("Riffs \xF0\x9F\x8E\xB8 \xC3\xA9"); // a guitar outside the basic plane, é
    const auto file = documents().getChildFile ("three.pdf");
    ASSERT_TRUE (writeChordSheetPdf (sheet, file, false));
    const PdfFile pdf (textOf (file));

    // Three shared objects and three for each of the three pages make 12, and the trailer's Size
    // is one more.
    ASSERT_EQ (pdf.offsets.size(), 12u);
    EXPECT_EQ (pdf.object (2), "2 0 obj\n<< /Type /Pages /Count 3 /Kids [ 4 0 R 7 0 R 10 0 R ] >>\nendobj\n");
    EXPECT_NE (pdf.bytes.find ("trailer\n<< /Size 13 "), std::string::npos);
    // Page p, counted from 0, owns object 3p + 4 as its dictionary, 3p + 5 as its content and 3p +
    // 6 as its image: 10, 11 and 12 for the last page.
    for (int p = 0; p < 3; ++p)
        EXPECT_NE (pdf.object (3 * p + 4).find ("/Im0 " + std::to_string (3 * p + 6) + " 0 R >> >> /Contents "
                                                + std::to_string (3 * p + 5) + " 0 R"),
                   std::string::npos);
    // The title is UTF-16 in hexadecimal after the byte order mark FEFF. The guitar, U+1F3B8, lies
    // beyond 16 bits and needs the pair d83c dfb8, while é is the single unit 00e9.
    EXPECT_EQ (pdf.object (3), "3 0 obj\n<< /Title <FEFF005200690066006600730020d83cdfb8002000e9> /Producer (Qel Chords) "
                               ">>\nendobj\n");

    if (haveTool ("pdfinfo"))
    {
        const auto info = runTool ({ "pdfinfo", file.getFullPathName() });
        EXPECT_EQ (fieldOf (info.output, "Pages"), "3");
        EXPECT_EQ (fieldOf (info.output, "Title"), sheet.title);
    }

    sheet.title = {};
    ASSERT_TRUE (writeChordSheetPdf (sheet, file, true));
    EXPECT_EQ (PdfFile (textOf (file)).object (3),
               "3 0 obj\n<< /Title <FEFF00430068006f00720064002000530068006500650074> /Producer (Qel Chords) >>\nendobj\n")
        << "an untitled sheet is a Chord Sheet";
}

TEST_F (ChordSheetFiles, TheRasterisedPageShowsTheHomeChipAndTheDatedFooter)
{
    QEL_REQUIRE_TOOL ("pdftoppm");
    const auto file = documents().getChildFile ("look.pdf");
    printTo (file);
    ASSERT_TRUE (file.existsAsFile());

    const auto prefix = platform.root().getChildFile ("look");
    const auto run = runTool ({ "pdftoppm", "-r", "300", "-png", file.getFullPathName(), prefix.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The tool adds a dash and the page number to the prefix it is given.
    const auto pageFile = platform.root().getChildFile ("look-1.png");
    const auto image = juce::ImageFileFormat::loadFrom (pageFile);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 2550);
    ASSERT_EQ (image.getHeight(), 3300);
    pageFile.copyFileTo (sheetOutputFolder().getChildFile ("scale-chords-letter-300dpi.png"));

    // Chip I of the first cell, near its right end (away from the numeral).
    const auto grid = layoutChordSheetGrid (7, false, true);
    // Positions are in points from the top of the page and s turns them into pixels. Above the
    // grid lie 42 + 50 + 74 + 16 = 182 points, of which 42 is the margin and 74 the keyboard.
    const double s = 300.0 / 72.0, gridTop = 42 + 50 + 74 + 16;
    // A cell is 120 units wide and centred in its column. The sample at 109.5 units is 2.5 in from
    // the chip's right end at 112.
    const double cellX = 42 + (grid.columnWidth - 120 * grid.scale) / 2;
    const int chipX = (int) ((cellX + 109.5 * grid.scale) * s), chipY = (int) ((gridTop + 17.5 * grid.scale) * s);
    EXPECT_TRUE (pixelIs (image, chipX, chipY, ui::harmonyFunctionColour (harmonicHome), 4));

    // The footer line, 528 x 12 points from (42, 738): against the words alone on white.
    const auto footerText = [s] (const juce::String& date) {
        juce::Image strip (juce::Image::RGB, 2200, 50, true, juce::SoftwareImageType());
        juce::Graphics g (strip);
        g.fillAll (juce::Colours::white);
        // Moves the footer's corner to the origin before scaling, so that pixel (0, 0) of the
        // strip is (175, 3075) of the page: 42 * 300 / 72 = 175 and 738 * 300 / 72 = 3075.
        g.addTransform (juce::AffineTransform::translation (-42.0f, -738.0f).scaled ((float) s));
        g.setColour (sheetColours::grey);
        g.setFont (chordSheetFont (8.0f, false));
        g.drawText ("Qel Chords  " + date, juce::Rectangle<float> (42, 738, 528, 12), juce::Justification::centredLeft);
        return strip;
    };
    const juce::Rectangle<int> footer (175, 3075, 2200, 50);
    EXPECT_GT (countMarkedPixels (image, footer), 400);
    // The viewer softens edges; a missing or different character still shows in whole blocks.
    EXPECT_LT (largestBlockDifference (image, footer, footerText ("2026-11-11"), {}), 0.12) << "today, from the clock in force";
    // The controls: the next day, a date without its last digit and no date at all must differ by
    // more than 0.2 in some block, well above the 0.12 allowed for a match. A mean over the whole
    // line would hide a single digit.
    for (const auto* other : { "2026-11-12", "2026-11-1", "" })
        EXPECT_GT (largestBlockDifference (image, footer, footerText (other), {}), 0.2) << other;
}

//==============================================================================
// PNG pages.
TEST_F (ChordSheetFiles, PngPagesAreWrittenBesideTheChosenFile)
{
    // The first page takes the chosen name and the second adds "-2"; there is no "-1". Pages are
    // drawn at 200 dpi, so the width of A4 is 595.28 * 200 / 72 = 1653.6, rounded up to 1654.
    const struct
    {
        const char* what;
        const char* region;
        int cells;
        int width, height;
        std::vector<const char*> files;
    } cases[] = {
        { "two Letter pages", "US", 21, 1700, 2200, { "a.png", "a-2.png" } },
        { "one A4 page", "DE", 7, 1654, 2339, { "b.png" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        platform.region = c.region;
        const auto sheet = sheetOfCells (c.cells, true);
        saveChordSheet (documents().getChildFile (c.files[0]), sheet);
        pump (20);
        // One file is opened however many pages were written, and it is the first page.
        EXPECT_EQ (platform.opened, std::vector<juce::File> ({ documents().getChildFile (c.files[0]) }));
        platform.opened.clear();
        for (const auto* name : c.files)
        {
            const auto image = juce::ImageFileFormat::loadFrom (documents().getChildFile (name));
            ASSERT_TRUE (image.isValid()) << name;
            EXPECT_EQ (image.getWidth(), c.width) << name;
            EXPECT_EQ (image.getHeight(), c.height) << name;
            // Paper to the last pixel, also where the page ends inside one.
            EXPECT_EQ (image.getPixelAt (c.width - 1, c.height / 2), juce::Colours::white) << name;
            EXPECT_EQ (image.getPixelAt (c.width / 2, c.height - 1), juce::Colours::white) << name;
        }
        // Looks for one page too many: "a-3.png" after two pages, "b-2.png" after one.
        EXPECT_FALSE (documents().getChildFile (juce::String (c.files[0]).replace (".png", "-" + juce::String (c.files.size() + 1) + ".png")).exists());
    }
    EXPECT_FALSE (documents().getChildFile ("a-1.png").exists());
}

TEST_F (ChordSheetFiles, TheExtensionDecidesTheFormatAndOthersBecomePdf)
{
    // A known extension is recognised in any letter case and the name stays as typed. Another
    // extension is replaced, and a missing one is added.
    const struct
    {
        const char* chosen;
        const char* written;
        bool png;
    } cases[] = { { "x", "x.pdf", false }, { "y.txt", "y.pdf", false }, { "X.PNG", "X.PNG", true }, { "z.Pdf", "z.Pdf", false }, { "w.png", "w.png", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        printTo (documents().getChildFile (c.chosen));
        const auto written = documents().getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_EQ (isPng (written), c.png);
        EXPECT_EQ (isPdf (written), ! c.png);
        EXPECT_EQ (platform.opened.back(), written);
        if (juce::String (c.chosen) != c.written)
        {
            EXPECT_FALSE (documents().getChildFile (c.chosen).exists()) << "only the adjusted name is written";
        }
    }
    EXPECT_TRUE (alerts().empty());
}

// Names typed by the user or made from a title stay in the folder they are for: a leading "~"
// is part of the name, never the home folder or a path relative to the working folder.
TEST_F (ChordSheetFiles, NamesStartingWithATildeStayInTheirFolder)
{
    // With a working folder that is gone, a name taken as relative to it cannot quietly succeed.
    ScopedVanishedWorkingFolder nowhere (platform.root().getChildFile ("working"));
    const struct
    {
        const char* chosen;
        std::vector<const char*> written;
    } cases[] = {
        { "~notes", { "~notes.pdf" } },
        { "~notes.txt", { "~notes.pdf" } },
        { "~pages.png", { "~pages.png", "~pages-2.png" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        platform.opened.clear();
        // Both "~notes" and "~notes.txt" end up as "~notes.pdf". Without a fresh folder the second
        // case would meet the first one's file and bring up the question about replacing it.
        ASSERT_TRUE (documents().deleteRecursively() && documents().createDirectory());
        // juce::File::getChildFile takes a name that starts with "~" for an absolute path and
        // drops the folder, so platform::childFile is used to build the path.
        saveChordSheet (platform::childFile (documents(), c.chosen), sheetOfCells (21, true));
        pump (20);
        EXPECT_TRUE (alerts().empty());
        for (const auto* name : c.written)
            EXPECT_TRUE (platform::childFile (documents(), name).existsAsFile()) << name;
        ASSERT_EQ (platform.opened.size(), 1u);
        EXPECT_EQ (platform.opened[0].getParentDirectory(), documents());
        EXPECT_EQ (platform.opened[0].getFileName(), c.written[0]);
    }

    // The toolkit's own chooser answers a typed "~name" as a path of no folder: refused, and
    // nothing lands in the working folder.
    {
        const auto working = platform.root().getChildFile ("working here");
        // Now a working folder that exists, so that a file landing in it by mistake can be
        // counted.
        ScopedWorkingFolder here (working);
        dialogs.asked.clear();
        // JUCE looks up the word after "~" as a user name, so this one has to belong to no account
        // on the machine.
        saveChordSheet (juce::File ("~qel-nobody-notes"), sheetOfCells (7, true));
        pump (20);
        ASSERT_EQ (alerts().size(), 1u);
        EXPECT_EQ (alerts()[0].alert.message, "Could not save ~qel-nobody-notes");
        EXPECT_EQ (working.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        dialogs.dismiss();
    }

    // A title starting with "~" suggests a file in the documents folder.
    ChordSheetData sheet;
    sheet.title = "~Intro";
    exportChordSheet (sheet);
    pump (10);
    ASSERT_FALSE (dialogs.asked.empty());
    const auto suggested = dialogs.asked.back().file.initialFile;
    EXPECT_EQ (suggested.getParentDirectory(), documents());
    EXPECT_EQ (suggested.getFileName(), "~Intro - 2026-11-11.pdf");
    dialogs.dismiss();
}

// File systems take 255 bytes a name; a title or a chosen name is cut (between characters)
// so that the name with ".pdf" or a page's "-2" still fits, and the sheet is written.
TEST_F (ChordSheetFiles, NamesAreCutToFitTheFileSystemWithTheirExtensionAndPageNumber)
{
    // One character of 3 bytes in UTF-8, so that a cut made by counting bytes can fall inside it.
    const auto han = juce::String::fromUTF8 ("\xe5\x92\x8c");
    const auto bytes = [] (const juce::File& f) { return (int) f.getFileName().getNumBytesAsUTF8(); };
    const auto validUtf8 = [] (const juce::File& f) {
        const auto name = f.getFileName();
        // The added 1 takes in the closing zero byte.
        return juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), (int) name.getNumBytesAsUTF8() + 1);
    };

    ChordSheetData titled;
    // 100 characters are 300 bytes, over the limit even before subtitle, date and extension.
    titled.title = juce::String::repeatedString (han, 100);
    titled.subtitle = "C Major";
    const auto suggested = defaultChordSheetFileName (titled, platform.now);
    EXPECT_LE ((int) suggested.getNumBytesAsUTF8(), 255);
    EXPECT_TRUE (suggested.endsWith (".pdf"));
    // 70 characters are 210 bytes. The rest of the name, " - C Major - 2026-11-11.pdf", needs 27
    // of the 255, so a cut that left fewer would throw away far more of the title than it has to.
    EXPECT_TRUE (suggested.startsWith (juce::String::repeatedString (han, 70)));

    // The first name has 84 * 3 + 2 = 254 bytes and would have 258 with ".pdf". Keeping 4 for the
    // extension leaves 251, which falls inside the 84th character, bytes 250 to 252, so that one
    // must go as a whole. The second has 82 * 3 + 6 = 252 bytes and comes close to the limit, at
    // 254, once a page adds "-2".
    const struct
    {
        const char* what;
        juce::String chosen;
        int cells;
        const char* extension;
    } cases[] = {
        { "a chosen name that gets .pdf", juce::String::repeatedString (han, 84) + "ab", 7, ".pdf" },
        { "PNG pages after the first", juce::String::repeatedString (han, 82) + "ab.png", 42, ".png" },
        { "the suggested name", suggested, 7, ".pdf" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        platform.opened.clear();
        const auto chosen = platform::childFile (documents(), c.chosen);
        ASSERT_NE (chosen, juce::File());
        const auto sheet = sheetOfCells (c.cells, true);
        // The names are worked out before the save and then looked for on disk, so this also shows
        // that the save writes under the names it is expected to use.
        const auto files = chordSheetFiles (sheet, chordSheetTarget (chosen), false);
        ASSERT_EQ (files.size() > 1, c.extension == juce::String (".png"));
        for (const auto& file : files)
        {
            EXPECT_LE (bytes (file), 255) << file.getFileName();
            EXPECT_TRUE (validUtf8 (file));
            EXPECT_TRUE (file.getFileName().endsWith (c.extension));
            EXPECT_EQ (file.getParentDirectory(), documents());
        }
        saveChordSheet (chosen, sheet);
        pump (20);
        EXPECT_TRUE (alerts().empty()) << (alerts().empty() ? juce::String() : alerts()[0].alert.message);
        for (const auto& file : files)
            EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
        EXPECT_EQ (platform.opened, std::vector<juce::File> ({ files[0] }));
    }
}

// A fresh account has no documents folder: the question starts at home, and a folder the user
// typed that is not there yet is made.
TEST_F (ChordSheetFiles, AFreshAccountWithoutADocumentsFolderSavesItsSheet)
{
    ASSERT_TRUE (documents().deleteRecursively());
    const auto home = platform.homeFolder();
    ASSERT_TRUE (home.createDirectory());

    page->getPrintButton().triggerClick();
    pump (20);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    const auto offered = dialogs.asked[0].file.initialFile;
    EXPECT_EQ (offered, home.getChildFile ("Scale Chords - C Major - 2026-11-11.pdf"));
    ASSERT_TRUE (dialogs.answer ({ 0, {}, offered }));
    pump (20);
    EXPECT_TRUE (alerts().empty());
    EXPECT_TRUE (isPdf (offered));

    // The documents folder typed in the chooser is made on the save.
    const auto typed = documents().getChildFile ("Songs/sheet.png");
    printTo (typed);
    EXPECT_TRUE (alerts().empty());
    EXPECT_TRUE (isPng (typed));
    EXPECT_EQ (platform.opened.back(), typed);

    // Once it exists, the next sheet is offered there again.
    dialogs.asked.clear();
    page->getPrintButton().triggerClick();
    pump (20);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].file.initialFile.getParentDirectory(), documents());
    dialogs.dismiss();
}

TEST_F (ChordSheetFiles, ASaveWritesTheSheetAsItWasWhenPrintWasPressed)
{
    const auto asPrinted = page->buildChordSheet();
    // No answer is queued, so the chooser stays open while the key is changed underneath it.
    page->printChordSheet();
    page->getKeyScaleToolbar().setKey (7, true); // G major while the chooser is open
    // Makes sure that the change shows in a sheet; otherwise the comparison below would pass
    // whichever sheet was written.
    ASSERT_NE (page->buildChordSheet().subtitle, asPrinted.subtitle);

    const auto file = documents().getChildFile ("then.png");
    ASSERT_TRUE (dialogs.answer ({ 0, {}, file }));
    const auto written = juce::ImageFileFormat::loadFrom (file);
    // PNG pages are drawn at 200 dpi and lose nothing on the way, so the difference has to be
    // exactly 0.
    const auto expected = renderChordSheetPage (asPrinted, 0, false, 200);
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (meanDifference (written, written.getBounds(), expected, {}), 0.0) << "C major, not G major";
}

//==============================================================================
// Failures, cancelling and files already there.
TEST_F (ChordSheetFiles, AFileThatCannotBeWrittenIsReportedAndNothingOpens)
{
    // Mode 0555 lets the folder be read and entered but not written to. Some users may write in
    // spite of it, so the case runs only if access() confirms that the folder is closed.
    const auto readOnly = documents().getChildFile ("locked");
    ASSERT_TRUE (readOnly.createDirectory());
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555);
    const bool permissionsBind = ::access (readOnly.getFullPathName().toRawUTF8(), W_OK) != 0; // not for root

    const auto notAFolder = documents().getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("a file, not a folder"));
    // A folder in the file's place, not empty (an empty one would be replaced).
    ASSERT_TRUE (documents().getChildFile ("taken.pdf").getChildFile ("inside").create());

    const struct
    {
        const char* what;
        juce::File chosen;
        bool applies;
    } cases[] = {
        { "a read-only folder", readOnly.getChildFile ("sheet.pdf"), permissionsBind },
        { "inside a plain file", notAFolder.getChildFile ("sheet.png"), true },
        { "a folder where the file goes", documents().getChildFile ("taken.pdf"), true },
    };
    for (const auto& c : cases)
    {
        if (! c.applies)
            continue; // the user running the tests writes anywhere
        SCOPED_TRACE (c.what);
        dialogs.asked.clear();
        printTo (c.chosen);
        const auto shown = alerts();
        // One alert means the failure alone. Even "taken.pdf", which exists, brings no question
        // about replacing, because it is the very name that was chosen.
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].alert.title, "Chord Sheet");
        EXPECT_EQ (shown[0].alert.message, "Could not save " + c.chosen.getFullPathName());
        EXPECT_TRUE (platform.opened.empty());
    }
    EXPECT_EQ (readOnly.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (ChordSheetFiles, CancellingWritesAndShowsNothing)
{
    dialogs.queueDismissal();
    page->printChordSheet();
    pump (40);
    // Neither a question nor a failure message may follow a chooser that was closed.
    EXPECT_EQ (dialogs.asked.size(), 1u) << "only the chooser";
    EXPECT_EQ (documents().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (platform.opened.empty());
}

TEST_F (ChordSheetFiles, FilesTheChooserDidNotAskAboutAreReplacedOnlyWhenTheUserSaysSo)
{
    struct Case
    {
        const char* what;
        const char* chosen;
        std::vector<const char*> existing;
        int cells;
        bool asks;
        std::vector<const char*> replaced; // after "Replace"
    };
    // The chooser has warned about the exact name it returns, so a question is due only for other
    // files that the sheet will write over. "x" turning into "x.pdf" asks, while "x.pdf" chosen as
    // such does not. "b-2.png" is no target of a one-page sheet and neither asks nor changes.
    const Case cases[] = {
        { "the name given .pdf", "x", { "x.pdf" }, 7, true, { "x.pdf" } },
        { "txt given .pdf", "x.txt", { "x.txt", "x.pdf" }, 7, true, { "x.pdf" } },
        { "a later PNG page", "a.png", { "a-2.png" }, 21, true, { "a.png", "a-2.png" } },
        { "the confirmed file itself", "x.pdf", { "x.pdf" }, 7, false, { "x.pdf" } },
        { "a page file the sheet does not reach", "b.png", { "b-2.png" }, 7, false, { "b.png" } },
    };
    for (const auto& c : cases)
    {
        // The button results: 0 is Cancel and 1 is Replace.
        for (const int answer : { 0, 1 })
        {
            if (! c.asks && answer == 0)
                continue; // nothing to answer
            SCOPED_TRACE (juce::String (c.what) + (answer == 1 ? ", Replace" : ", Cancel"));
            documents().deleteRecursively();
            documents().createDirectory();
            // The text "kept" marks the old files; finding it again after the save means that the
            // file was not written.
            for (const auto* name : c.existing)
                documents().getChildFile (name).replaceWithText ("kept");
            dialogs.asked.clear();
            platform.opened.clear();

            const auto sheet = sheetOfCells (c.cells, true);
            if (c.asks)
                dialogs.queueChoice (answer);
            saveChordSheet (documents().getChildFile (c.chosen), sheet);
            pump (40);

            const auto shown = alerts();
            ASSERT_EQ (shown.size(), c.asks ? 1u : 0u);
            if (c.asks)
            {
                EXPECT_EQ (shown[0].alert.title, "Chord Sheet");
                ASSERT_EQ (shown[0].alert.buttons.size(), 2u);
                EXPECT_EQ (shown[0].alert.buttons[0].text, "Replace");
                EXPECT_EQ (shown[0].alert.buttons[0].result, 1);
                EXPECT_EQ (shown[0].alert.buttons[1].text, "Cancel");
                EXPECT_EQ (shown[0].alert.buttons[1].result, 0);
                // The question has to name the files in the way. "x.txt" is there too, but as the
                // chosen name that will not be written, so the message is not checked for it.
                for (const auto* name : c.existing)
                {
                    if (juce::String (name) != c.chosen)
                    {
                        EXPECT_TRUE (shown[0].alert.message.contains (name)) << name;
                    }
                }
            }

            const bool writes = ! c.asks || answer == 1;
            for (const auto* name : c.replaced)
            {
                const auto file = documents().getChildFile (name);
                // True only for a file that exists and no longer says "kept". After Cancel it must
                // be false for "a.png" as well, which was not there before: turning down one page
                // stops the whole sheet.
                EXPECT_EQ (file.existsAsFile() && file.loadFileAsString() != "kept", writes) << name;
            }
            for (const auto* name : c.existing)
            {
                // Wrapped in juce::String to compare the text; two char pointers would be compared
                // by address.
                const bool replaced = std::find_if (c.replaced.begin(), c.replaced.end(),
                                                    [&] (const char* r) { return juce::String (r) == name; })
                                      != c.replaced.end();
                if (! replaced)
                {
                    EXPECT_EQ (documents().getChildFile (name).loadFileAsString(), "kept") << name << " is left alone";
                }
            }
            EXPECT_EQ (platform.opened.size(), writes ? 1u : 0u);
        }
    }
}

TEST_F (ChordSheetFiles, PngPagesWrittenBeforeAFailureStay)
{
    // The second page's name is taken by a folder: asked about, replaced, and it fails there.
    ASSERT_TRUE (documents().getChildFile ("a-2.png").getChildFile ("inside").create());
    dialogs.queueChoice (1);
    // 21 cells make two pages, so "a.png" is written first and the save then fails at "a-2.png".
    saveChordSheet (documents().getChildFile ("a.png"), sheetOfCells (21, true));
    pump (40);

    const auto shown = alerts();
    ASSERT_EQ (shown.size(), 2u) << "the question, then the failure";
    // The message names the chosen file, not the page at which the save failed.
    EXPECT_EQ (shown[1].alert.message, "Could not save " + documents().getChildFile ("a.png").getFullPathName());
    EXPECT_TRUE (isPng (documents().getChildFile ("a.png")));
    // The sheet is incomplete, so not even the finished first page is opened.
    EXPECT_TRUE (platform.opened.empty());
}
} // namespace
