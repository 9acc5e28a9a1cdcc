/*
 * Asks where to save a chord sheet, writes it as PDF or PNG and opens the result. exportChordSheet
 * shows the file chooser, and saveChordSheet settles the final name and paper and asks before
 * replacing files the chooser did not cover. writeAndOpen then picks the writer by extension. Both
 * writers render pages through renderChordSheetPage and build each file in memory before it
 * replaces the one on disk. The PDF holds one full-page image per page, while a PNG sheet becomes
 * one file per page.
 */
#include "pages/ChordSheetExport.h"

#include "pages/ChordSheetDrawing.h"
#include "pages/PageDialogs.h"
#include "platform/DataFolder.h"
#include "platform/FileNames.h"
#include "platform/Platform.h"
#include "theme/ProfileScope.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <utility>
#include <vector>

namespace qel
{
namespace
{
constexpr int pdfDpi = 300;
constexpr int pngDpi = 200;

// Fixed-point with two decimals whatever the C locale says ("612.00", "841.89").
juce::String twoDecimals (double value)
{
    // Goes through whole hundredths: 841.89 becomes 84189, then 841 and 89, and 612 gets its zeros
    // from the padding. The split works for values from zero up, since a negative remainder would
    // carry its own sign.
    const auto hundredths = (juce::int64) std::llround (value * 100.0);
    return juce::String (hundredths / 100) + "." + juce::String (hundredths % 100).paddedLeft ('0', 2);
}

// "<FEFF...>": the text as UTF-16 code units, four lower-case hex digits each; a character
// outside the basic plane as its two surrogates.
juce::String utf16HexString (const juce::String& text)
{
    juce::String hex ("<FEFF");
    const auto unit = [&hex] (juce::uint32 u) { hex << juce::String::toHexString ((int) u).paddedLeft ('0', 4); };
    for (const auto c : text)
    {
        const auto code = (juce::uint32) c;
        if (code < 0x10000)
        {
            unit (code);
            continue;
        }
        // For U+1D11E the rest is D11E: its upper bits give d834 and its low ten bits dd1e.
        unit (0xd800 + ((code - 0x10000) >> 10));
        unit (0xdc00 + ((code - 0x10000) & 0x3ff));
    }
    return hex + ">";
}

// The document, object by object, in memory; offsets are taken just before each object.
class PdfWriter
{
public:
    void raw (const void* data, size_t size) { out.write (data, size); }
    // The byte count leaves out the terminating null, so none ends up in the file.
    void text (const juce::String& s) { out.write (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

    // Call it right before the object's first byte and once per number, counting from 1. The list
    // grows to the highest number seen, so objects may be written in any order, but a skipped
    // number would leave offset 0 in the table.
    void beginObject (int number)
    {
        if ((int) offsets.size() < number)
            offsets.resize ((size_t) number, 0);
        offsets[(size_t) number - 1] = out.getPosition();
        text (juce::String (number) + " 0 obj\n");
    }

    // Call it once, after the last object, because the table's own position and the offsets must
    // be final. The trailer expects the catalog as object 1 and the document information as object
    // 3.
    void finish()
    {
        const auto xref = out.getPosition();
        const int size = (int) offsets.size() + 1;
        text ("xref\n0 " + juce::String (size) + "\n0000000000 65535 f \n");
        // The format wants entries of exactly 20 bytes, so the space before the newline has to
        // stay. Entry 0 is the fixed free entry, which is why the size is one more than the number
        // of objects.
        for (const auto offset : offsets)
            text (juce::String (offset).paddedLeft ('0', 10) + " 00000 n \n");
        text ("trailer\n<< /Size " + juce::String (size) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n"
              + juce::String (xref) + "\n%%EOF\n");
    }

    juce::MemoryOutputStream out;

private:
    std::vector<juce::int64> offsets;
};

// Deflate (zlib wrapper, level 9) of the page's pixels as RGB rows from the top, one row
// buffer at a time.
juce::MemoryBlock compressPixels (const juce::Image& image)
{
    juce::MemoryOutputStream compressed;
    {
        // The inner scope ends the compressor and the pixel access before the result is read.
        juce::GZIPCompressorOutputStream zlib (compressed, 9);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
        const int width = bitmap.width;
        // Three bytes per pixel with no padding at the end, as the PDF image expects; a Letter
        // page at 300 dpi has rows of 7650 bytes.
        juce::HeapBlock<juce::uint8> row ((size_t) width * 3);
        for (int y = 0; y < bitmap.height; ++y)
        {
            auto* out = row.get();
            // The fast path for the format renderChordSheetPage makes. The getters hide the byte
            // order in memory, and the other branch yields the same red, green, blue sequence for
            // other formats.
            if (bitmap.pixelFormat == juce::Image::RGB)
            {
                const auto* line = bitmap.getLinePointer (y);
                for (int x = 0; x < width; ++x)
                {
                    const auto* pixel = reinterpret_cast<const juce::PixelRGB*> (line + x * bitmap.pixelStride);
                    *out++ = pixel->getRed();
                    *out++ = pixel->getGreen();
                    *out++ = pixel->getBlue();
                }
            }
            else
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto colour = bitmap.getPixelColour (x, y);
                    *out++ = colour.getRed();
                    *out++ = colour.getGreen();
                    *out++ = colour.getBlue();
                }
            }
            zlib.write (row.get(), (size_t) width * 3);
        }
        // Flushing this stream also closes it, so it must follow the last row and not come inside
        // the loop.
        zlib.flush();
    }
    return compressed.getMemoryBlock();
}

void showCouldNotSave (const juce::File& file)
{
    AlertRequest failed;
    failed.title = "Chord Sheet";
    failed.message = "Could not save " + file.getFullPathName();
    failed.icon = DialogIcon::warning;
    pageDialogs().showAlert (failed, {});
}

// Shared by the direct save and the confirmed one. Whether it opens the file or shows the alert
// depends solely on what the writer returns.
void writeAndOpen (const ChordSheetData& sheet, const juce::File& target, bool a4)
{
    // The folder is the user's own choice; on a fresh account it may not be there yet.
    if (const auto folder = target.getParentDirectory(); ! folder.exists())
        folder.createDirectory();
    const bool written = isPngChordSheet (target) ? writeChordSheetPng (sheet, target, a4)
                                                  : writeChordSheetPdf (sheet, target, a4);
    if (written)
        platform::openWithDefaultApplication (target);
    else
        showCouldNotSave (target);
}

bool replaceWith (const juce::File& file, const juce::MemoryOutputStream& data)
{
    return platform::replaceFileAtomically (file, { static_cast<const char*> (data.getData()), data.getDataSize() });
}
} // namespace

// The name is made legal before it is fitted together with the extension, so slashes or colons in
// a title cannot point to another folder.
juce::String defaultChordSheetFileName (const ChordSheetData& sheet, juce::Time today)
{
    auto name = sheet.title.isEmpty() ? juce::String ("Chord Sheet") : sheet.title;
    if (sheet.subtitle.isNotEmpty())
        name << " - " << sheet.subtitle;
    name << " - " << today.formatted ("%Y-%m-%d");
    return platform::fitFileName (juce::File::createLegalFileName (name), ".pdf");
}

// Letter for the four listed regions and for an unknown one, A4 for the rest. Case and outer
// spaces do not matter: " ca " gives Letter.
bool chordSheetPaperIsA4 (const juce::String& region)
{
    auto code = region.trim().toUpperCase();
    if (code.isEmpty())
        code = "US";
    return ! (code == "US" || code == "CA" || code == "MX" || code == "PH");
}

// Settles the name that is really written. "Song.PNG" keeps its extension as typed, while "Song"
// and "Song.v2" both become "Song.pdf", because anything after the last dot is replaced.
juce::File chordSheetTarget (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    const auto extension = chosen.getFileExtension();
    if (extension.equalsIgnoreCase (".png") || extension.equalsIgnoreCase (".pdf"))
        return platform::siblingFile (chosen, platform::fitFileName (name.dropLastCharacters (extension.length()), extension));
    const auto dot = name.lastIndexOfChar ('.');
    return platform::siblingFile (chosen, platform::fitFileName (dot >= 0 ? name.substring (0, dot) : name, ".pdf"));
}

bool isPngChordSheet (const juce::File& target)
{
    return target.getFileExtension().equalsIgnoreCase (".png");
}

// The list of files a save will write, used both to ask about replacing and to write, so the two
// cannot differ. Three pages for Song.png give Song.png, Song-2.png and Song-3.png; a PDF is one
// file whatever its length.
juce::Array<juce::File> chordSheetFiles (const ChordSheetData& sheet, const juce::File& target, bool a4)
{
    juce::Array<juce::File> files { target };
    if (! isPngChordSheet (target))
        return files;
    const int pages = sheet.getPageCount (a4);
    const auto stem = target.getFileNameWithoutExtension();
    for (int p = 1; p < pages; ++p)
        files.add (platform::siblingFile (target, platform::fitFileName (stem, "-" + juce::String (p + 1) + target.getFileExtension())));
    return files;
}

bool writeChordSheetPdf (const ChordSheetData& sheet, const juce::File& file, bool a4)
{
    QEL_PROFILE_SCOPE ("writeChordSheetPdf");

    const auto paper = chordSheetPaper (a4);
    const auto w = twoDecimals (paper.width), h = twoDecimals (paper.height);
    const int pages = sheet.getPageCount (a4);

    PdfWriter pdf;
    pdf.text ("%PDF-1.4\n%");
    // Bytes above 127 tell transfer programs that the file is binary.
    const juce::uint8 binaryMark[] = { 0xe2, 0xe3, 0xcf, 0xd3, '\n' };
    pdf.raw (binaryMark, sizeof (binaryMark));

    pdf.beginObject (1);
    pdf.text ("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

    pdf.beginObject (2);
    juce::String kids;
    // Objects 1 to 3 are fixed and each page then takes three: page, content and image. Page 0 has
    // 4, 5 and 6, page 1 has 7, 8 and 9. The references may point ahead, since readers find
    // objects through the table at the end.
    for (int p = 0; p < pages; ++p)
        kids << " " << (3 * p + 4) << " 0 R";
    pdf.text ("<< /Type /Pages /Count " + juce::String (pages) + " /Kids [" + kids + " ] >>\nendobj\n");

    pdf.beginObject (3);
    // The hex form carries any character and needs no escaping of brackets or backslashes in the
    // title.
    pdf.text ("<< /Title " + utf16HexString (sheet.title.isEmpty() ? juce::String ("Chord Sheet") : sheet.title)
              + " /Producer (Qel Chords) >>\nendobj\n");

    for (int p = 0; p < pages; ++p)
    {
        // Image and compressed pixels live for one turn of the loop, so just one page is held
        // uncompressed at a time.
        const auto image = renderChordSheetPage (sheet, p, a4, pdfDpi);
        const auto pixels = compressPixels (image);

        pdf.beginObject (3 * p + 4);
        pdf.text ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 "
                  + juce::String (3 * p + 6) + " 0 R >> >> /Contents " + juce::String (3 * p + 5)
                  + " 0 R >>\nendobj\n");

        // The image scaled to the whole page.
        const auto content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
        // An image in PDF fills a square of 1 by 1, which the matrix stretches to the page's width
        // and height. The length includes the newline that ends the content.
        pdf.beginObject (3 * p + 5);
        pdf.text ("<< /Length " + juce::String ((int) content.getNumBytesAsUTF8()) + " >>\nstream\n" + content
                  + "endstream\nendobj\n");

        pdf.beginObject (3 * p + 6);
        pdf.text ("<< /Type /XObject /Subtype /Image /Width " + juce::String (image.getWidth()) + " /Height "
                  + juce::String (image.getHeight())
                  + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length "
                  + juce::String ((juce::int64) pixels.getSize()) + " >>\nstream\n");
        // Written as raw bytes, and the declared length is exactly this size. The newline before
        // endstream is not part of it.
        pdf.raw (pixels.getData(), pixels.getSize());
        pdf.text ("\nendstream\nendobj\n");
    }

    pdf.finish();
    return replaceWith (file, pdf.out);
}

bool writeChordSheetPng (const ChordSheetData& sheet, const juce::File& file, bool a4)
{
    const auto files = chordSheetFiles (sheet, file, a4);
    juce::PNGImageFormat png;
    // The index is both the page and its place in the list. The first failure ends the export, and
    // pages already written stay on disk.
    for (int p = 0; p < files.size(); ++p)
    {
        juce::MemoryOutputStream encoded;
        if (! png.writeImageToStream (renderChordSheetPage (sheet, p, a4, pngDpi), encoded))
            return false;
        if (! replaceWith (files[p], encoded))
            return false;
    }
    return true;
}

void saveChordSheet (const juce::File& chosen, ChordSheetData sheet)
{
    // An empty file counts as no choice and ends the save without a message.
    if (chosen == juce::File())
        return;

    const auto target = chordSheetTarget (chosen);
    if (target == juce::File())
    {
        // Not a place in a folder (the toolkit's own chooser answers a typed "~name" so).
        showCouldNotSave (chosen);
        return;
    }
    // Decided once and handed on, because the paper can change the page count and with it the list
    // of PNG files.
    const bool a4 = chordSheetPaperIsA4 (platform::userRegion());

    // The chooser asked about the file it returned; anything else already there is asked
    // about here, once for all of them.
    juce::StringArray unconfirmed;
    for (const auto& file : chordSheetFiles (sheet, target, a4))
        if (file != chosen && file.exists())
            unconfirmed.add (file.getFileName());
    if (unconfirmed.isEmpty())
    {
        writeAndOpen (sheet, target, a4);
        return;
    }

    AlertRequest ask;
    ask.title = "Chord Sheet";
    ask.message = (unconfirmed.size() == 1 ? "This file already exists:\n" : "These files already exist:\n")
                  + unconfirmed.joinIntoString ("\n") + "\n\nReplace " + (unconfirmed.size() == 1 ? "it?" : "them?");
    ask.icon = DialogIcon::warning;
    ask.buttons = { { "Replace", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                    { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };
    // The sheet moves into the callback because the answer may come after this function has
    // returned. Any result but 1, such as Cancel, writes nothing.
    pageDialogs().showAlert (ask, [sheet = std::move (sheet), target, a4] (int result) {
        if (result == 1)
            writeAndOpen (sheet, target, a4);
    });
}

void exportChordSheet (ChordSheetData sheet)
{
    FileRequest request;
    request.title = "Save Chord Sheet";
    // The suggested name reads the sheet, so it has to be built before the sheet moves into the
    // callback below.
    request.initialFile = platform::childFile (platform::existingFolderOrHome (platform::documentsFolder()),
                                               defaultChordSheetFileName (sheet, platform::currentTime()));
    request.patterns = "*.pdf;*.png";
    request.warnAboutOverwriting = true;
    request.useNativeDialog = true;
    // The answer keeps its own copy: later changes on the page do not reach a pending save.
    pageDialogs().chooseFileToSave (request, [sheet = std::move (sheet)] (const juce::File& chosen) {
        // The captured sheet is const here, so this call passes a copy.
        saveChordSheet (chosen, sheet);
    });
}
} // namespace qel
