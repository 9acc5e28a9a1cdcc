/*
 * Builds a zip archive in memory and returns its bytes as a string. For each entry it appends a
 * local header and the packed data to one string while the matching directory record grows in a
 * second, which needs the header's offset. Once the entries are done, the directory and a closing
 * record follow. Checksum and packed size are the true ones even when the announced size is not,
 * so a reader sees a well-formed archive with one false figure.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes small zip archives byte by byte, with what JUCE's builder cannot make: entry types
// (links, devices, pipes) in the external attributes and sizes that lie.
namespace qel::test
{
struct ZipEntrySpec
{
    std::string name;
    std::string content;                      // what the entry unpacks to
    bool deflated = true;                     // else stored as it is
    // Without a mode the entry is marked as made on MS-DOS and the upper half of its external
    // attributes stays zero.
    std::optional<std::uint32_t> unixMode;    // type and permission bits, as made on a Unix system
    std::optional<std::uint32_t> claimedSize; // the size the headers announce, when not the true one
};

// Unix file types as the external attributes carry them.
constexpr std::uint32_t unixRegular = 0100644, unixFolder = 0040755, unixLink = 0120777, unixFifo = 0010644,
                        unixCharDevice = 0020644, unixBlockDevice = 0060644, unixSocket = 0140644;

// Reflected CRC-32, one table lookup per byte. Starting from all ones and inverting at the end
// makes an empty content give 0.
inline std::uint32_t crc32Of (const std::string& bytes)
{
    // Built once, on the first call; the language makes this initialisation thread-safe.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            auto c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// Zip method 8 holds a bare deflate stream, so the raw window setting leaves out the zlib header
// and trailer.
inline std::string rawDeflate (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope destroys the compressor before `out` is read; its destructor finishes
        // the stream, which would otherwise be cut short.
        juce::GZIPCompressorOutputStream deflater (out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflater.write (bytes.data(), bytes.size());
    }
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

inline std::string zipArchive (const std::vector<ZipEntrySpec>& entries)
{
    std::string archive, directory;
    // Low byte first, as zip requires: 0x04034b50 comes out as 50 4b 03 04.
    const auto put16 = [] (std::string& s, std::uint32_t v) {
        s.push_back (static_cast<char> (v & 0xff));
        s.push_back (static_cast<char> ((v >> 8) & 0xff));
    };
    const auto put32 = [&] (std::string& s, std::uint32_t v) {
        put16 (s, v & 0xffff);
        put16 (s, v >> 16);
    };

    for (const auto& e : entries)
    {
        const auto data = e.deflated ? rawDeflate (e.content) : e.content;
        const auto crc = crc32Of (e.content);
        const auto size = e.claimedSize.value_or (static_cast<std::uint32_t> (e.content.size()));
        // Must be taken before the header is appended, since the directory record points at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t> (archive.size());
        const std::uint32_t method = e.deflated ? 8 : 0;
        const std::uint32_t dosTime = 0, dosDate = (46u << 9) | (1u << 5) | 1u; // 1 January 2026

        put32 (archive, 0x04034b50);
        put16 (archive, 20);
        put16 (archive, 0);
        put16 (archive, method);
        put16 (archive, dosTime);
        put16 (archive, dosDate);
        put32 (archive, crc);
        put32 (archive, static_cast<std::uint32_t> (data.size()));
        put32 (archive, size);
        put16 (archive, static_cast<std::uint32_t> (e.name.size()));
        put16 (archive, 0);
        archive += e.name;
        archive += data;

        put32 (directory, 0x02014b50);
        put16 (directory, e.unixMode ? (3u << 8) | 20u : 20u); // made on Unix, or on MS-DOS
        put16 (directory, 20);
        put16 (directory, 0);
        put16 (directory, method);
        put16 (directory, dosTime);
        put16 (directory, dosDate);
        put32 (directory, crc);
        put32 (directory, static_cast<std::uint32_t> (data.size()));
        put32 (directory, size);
        put16 (directory, static_cast<std::uint32_t> (e.name.size()));
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        const bool folder = ! e.name.empty() && e.name.back() == '/';
        // The mode fills the upper 16 bits: a link's 0120777 is 0xa1ff and becomes 0xa1ff0000. Bit
        // 0x10 is the MS-DOS folder flag, set for names ending in a slash.
        put32 (directory, (e.unixMode.value_or (0) << 16) | (folder ? 0x10u : 0u));
        put32 (directory, offset);
        directory += e.name;
    }

    // Taken before the directory is appended. With no entries the result is just the 22-byte
    // closing record.
    const auto directoryOffset = static_cast<std::uint32_t> (archive.size());
    archive += directory;
    put32 (archive, 0x06054b50);
    put16 (archive, 0);
    put16 (archive, 0);
    put16 (archive, static_cast<std::uint32_t> (entries.size()));
    put16 (archive, static_cast<std::uint32_t> (entries.size()));
    put32 (archive, static_cast<std::uint32_t> (directory.size()));
    put32 (archive, directoryOffset);
    put16 (archive, 0);
    return archive;
}
} // namespace qel::test
