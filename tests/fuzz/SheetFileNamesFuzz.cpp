// Chord-sheet file names from a sheet's title and subtitle and from the name the user types
// (three texts split at NUL bytes, then a byte for the number of chords): every file the export
// suggests or writes is one entry of its folder, at most 255 bytes long, a PDF or PNG name, and
// the page files of one sheet are all different.
#include "FuzzSupport.h"
#include "pages/ChordSheetExport.h"
#include "platform/FileNames.h"
#include "stores/JsonValue.h"

#include <set>

namespace
{
juce::String textAt (const std::string& bytes, std::size_t& from)
{
    auto end = bytes.find ('\0', from);
    if (end == std::string::npos)
        end = bytes.size();
    // Names reach the export as the toolkit's strings, which are well-formed UTF-8.
    const auto utf8 = qel::validUtf8 (std::string_view (bytes).substr (from, end - from));
    from = std::min (bytes.size(), end + 1);
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}

void expectEntry (const char* what, const juce::File& file, const juce::File& folder)
{
    const auto name = file.getFileName();
    if (file == juce::File() || file.getParentDirectory() != folder || qel::platform::childFile (folder, name) != file)
        qel::fuzz::roundTripBroken (what, folder.getFullPathName().toStdString(), file.getFullPathName().toStdString());
    if (name.getNumBytesAsUTF8() > static_cast<std::size_t> (qel::platform::maxFileNameBytes))
        qel::fuzz::roundTripBroken ("a name longer than 255 bytes", what, name.toStdString());
    if (! name.endsWithIgnoreCase (".pdf") && ! name.endsWithIgnoreCase (".png"))
        qel::fuzz::roundTripBroken ("neither a PDF nor a PNG name", what, name.toStdString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = qel::fuzz::textOf (data, size);
    std::size_t at = 0;
    qel::ChordSheetData sheet;
    sheet.title = textAt (bytes, at);
    sheet.subtitle = textAt (bytes, at);
    const auto typed = textAt (bytes, at);
    sheet.cells.resize (at < bytes.size() ? static_cast<unsigned char> (bytes[at]) : 0);

    const juce::File documents ("/home/musician/Documents");
    const auto suggested = qel::platform::childFile (documents, qel::defaultChordSheetFileName (sheet, juce::Time (2026, 10, 11, 21, 28)));
    expectEntry ("the suggested file", suggested, documents);
    if (! suggested.getFileName().endsWith (".pdf"))
        qel::fuzz::roundTripBroken ("the suggestion is no PDF", sheet.title.toStdString(), suggested.getFileName().toStdString());

    for (const auto& chosen : { suggested, qel::platform::childFile (documents, typed) })
    {
        if (chosen == juce::File())
            continue; // no chooser answers a name that is no entry of a folder
        const auto target = qel::chordSheetTarget (chosen);
        expectEntry ("the file written", target, documents);
        for (const bool a4 : { false, true })
        {
            const auto files = qel::chordSheetFiles (sheet, target, a4);
            const int expected = qel::isPngChordSheet (target) ? sheet.getPageCount (a4) : 1;
            if (files.isEmpty() || files[0] != target || files.size() != expected)
                qel::fuzz::roundTripBroken ("the pages are not the sheet's", target.getFullPathName().toStdString(), juce::String (files.size()).toStdString());
            std::set<juce::String> names;
            for (const auto& file : files)
            {
                expectEntry ("a page file", file, documents);
                if (! names.insert (file.getFileName()).second)
                    qel::fuzz::roundTripBroken ("two pages share a file", target.getFileName().toStdString(), file.getFileName().toStdString());
            }
        }
    }
    return 0;
}
