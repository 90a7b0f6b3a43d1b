// The Targa to BMP converter: tiny Targa files made here, converted, and the BMP compared byte for
// byte with one built independently from the expected rows; refused headers; damaged and
// truncated files; and real Targa files from the ffmpeg tool checked against ffmpeg's own decoding.

#include "imaging/targa.h"

#include "platform/prompter.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using testsupport::ScratchFolder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byteCount bytes of value, least significant first, and drops any higher bytes.
// For example, 0x0302 with byteCount 2 gives 02 03, and with byteCount 1 gives just 02.
void appendLittleEndian(Bytes& out, std::uint32_t value, int byteCount)
{
    for (int index = 0; index < byteCount; ++index)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

// Joins the parts in the order given. The Targa bodies below use this to put rows in their stored
// order, such as bottom row then top row.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A Targa file: the header fields this converter reads, the identification field, the colour map
// bytes as stored and the pixel data as stored (raw rows or run-length packets).
struct TargaFile {
    // The defaults describe a 1 x 1 uncompressed true-colour image at 24 bits with no
    // identification field and no map, so each test sets only the fields it varies.
    std::uint8_t type = 2;
    std::uint8_t depth = 24;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    // Bit 0x20 asks for rows stored top first. With it clear, the first stored row is the bottom
    // one.
    std::uint8_t descriptor = 0;
    Bytes identification{};
    std::uint8_t mapType = 0;
    std::uint16_t firstEntry = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapBits = 0;
    // The map and pixel bytes are stored exactly as given, whatever mapLength, width and height
    // claim. This lets a header promise more than the file holds.
    Bytes map{};
    Bytes pixels{};

    // Lays out the 18-byte Targa header field by field, then appends the identification, map and
    // pixels unchanged. Nothing checks the fields against each other, and the refusal cases depend
    // on that.
    Bytes bytes() const
    {
        Bytes out;
        // The identification length is a single byte, so only its low 8 bits are written. The
        // identification fields used here stay well under 256 bytes.
        out.push_back(static_cast<std::uint8_t>(identification.size()));
        out.push_back(mapType);
        out.push_back(type);
        appendLittleEndian(out, firstEntry, 2);
        appendLittleEndian(out, mapLength, 2);
        out.push_back(mapBits);
        appendLittleEndian(out, 0, 4); // origin
        appendLittleEndian(out, width, 2);
        appendLittleEndian(out, height, 2);
        out.push_back(depth);
        out.push_back(descriptor);
        return concat({out, identification, map, pixels});
    }
};

// The BMP the converter should write: headers, `table` (RGBQUAD bytes) and the rows given top
// first, stored bottom-up and padded with zeros to 32 bits.
Bytes expectedBitmap(int width, int height, int bitCount, const Bytes& table, const std::vector<Bytes>& rowsTopFirst)
{
    // Every BMP row takes the first row's length rounded up to a multiple of four: 9 bytes become
    // 12, 2 become 4, and 8 stay 8. rowsTopFirst must not be empty, and no row may be longer than
    // that padded length.
    const std::size_t rowBytes = (rowsTopFirst.front().size() + 3) / 4 * 4;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the table. That
    // is 54 with no table, and 1078 with 256 four-byte entries.
    const std::uint32_t offBits = 14 + 40 + static_cast<std::uint32_t>(table.size());
    Bytes out{'B', 'M'};
    // bfSize covers the whole file. For 3 x 2 at 24 bits it is 54 + 12 * 2 = 78.
    appendLittleEndian(out, offBits + static_cast<std::uint32_t>(rowBytes * rowsTopFirst.size()), 4);
    // The two reserved 16-bit words, both zero.
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, offBits, 4);
    // A 40-byte info header with a positive height, which means bottom-up rows, and one plane.
    appendLittleEndian(out, 40, 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(width), 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(height), 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, static_cast<std::uint32_t>(bitCount), 2);
    out.insert(out.end(), 24, 0); // compression, image size, resolutions, colours used and important
    out.insert(out.end(), table.begin(), table.end());
    // Walking the rows backwards writes the bottom row first, as a bottom-up BMP stores them.
    for (auto row = rowsTopFirst.rbegin(); row != rowsTopFirst.rend(); ++row) {
        Bytes padded = *row;
        // resize adds zeros only when the row is shorter than the padded length.
        padded.resize(rowBytes, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

// Builds RGBQUAD entries with equal blue, green and red, rising evenly from 0 to 255. Two entries
// give black and white; 256 entries make each level equal its index. entries must be at least 2,
// or the division is by zero.
Bytes greyRamp(int entries)
{
    Bytes table;
    for (int index = 0; index < entries; ++index) {
        const auto level = static_cast<std::uint8_t>(index * 255 / (entries - 1));
        table.insert(table.end(), {level, level, level, 0});
    }
    return table;
}

// Writes in binary mode and replaces any earlier content, so a reused name never keeps the tail of
// a longer earlier file.
void writeFile(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns the whole file. A file that cannot be opened yields an empty vector, which then fails
// any comparison with an expected bitmap.
Bytes readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from the highest byte down, shifting each one in. at() throws if the file is shorter than
// offset + byteCount, so a short BMP fails the test instead of reading past the end.
std::uint32_t readLittleEndian(const Bytes& bytes, std::size_t offset, int byteCount)
{
    std::uint32_t value = 0;
    for (int index = byteCount - 1; index >= 0; --index)
        value = (value << 8) | bytes.at(offset + static_cast<std::size_t>(index));
    return value;
}

// One byte-for-byte case: a trace name, the Targa to write, and the bit count, table and top-first
// rows the BMP should hold.
struct ConversionCase {
    const char* name;
    TargaFile targa;
    int bitCount;
    Bytes table;
    std::vector<Bytes> rowsTopFirst;
};

std::vector<ConversionCase> conversionCases()
{
    std::vector<ConversionCase> cases;
    // Two rows of three 24-bit pixels in which every byte differs, so a swapped, shifted or
    // dropped row shows.
    const Bytes top{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes bottom{11, 12, 13, 14, 15, 16, 17, 18, 19};

    // Width 3 at 24 bits: 9-byte source rows, 12-byte BMP rows ending in three zeros.
    TargaFile truecolor{.type = 2, .depth = 24, .width = 3, .height = 2, .pixels = concat({bottom, top})};
    // Without the top-first bit the file stores the bottom row first, yet the expected rows are
    // the same top-first pair.
    cases.push_back({"uncompressed 24-bit, bottom row first", truecolor, 24, {}, {top, bottom}});
    TargaFile topFirst = truecolor;
    // Setting 0x20 and storing the top row first must give the identical BMP.
    topFirst.descriptor = 0x20;
    topFirst.pixels = concat({top, bottom});
    cases.push_back({"uncompressed 24-bit, top row first", topFirst, 24, {}, {top, bottom}});

    // Three identification bytes and six map bytes sit between the header and the pixels. If
    // either field were not skipped by its declared size, the pixels would be read 3 or 9 bytes
    // late.
    TargaFile withExtras = truecolor;
    withExtras.identification = {'i', 'd', '!'};
    withExtras.mapType = 1; // a map that true-colour pixels never use: skipped, no table written
    withExtras.mapLength = 2;
    withExtras.mapBits = 24;
    withExtras.map = {9, 9, 9, 8, 8, 8};
    cases.push_back({"identification field and unused map skipped", withExtras, 24, {}, {top, bottom}});

    // In 16-bit rows the first stored pair is the bottom row. Each 2-byte row is padded to 4 bytes
    // in the BMP.
    cases.push_back({"uncompressed 16-bit copied unchanged",
                     TargaFile{.type = 2, .depth = 16, .width = 1, .height = 2, .pixels = {0x1F, 0x7C, 0xE0, 0x03}},
                     16,
                     {},
                     {{0xE0, 0x03}, {0x1F, 0x7C}}});
    // Eight bytes is already a multiple of four, so this row needs no padding.
    cases.push_back({"uncompressed 32-bit copied unchanged",
                     TargaFile{.type = 2, .depth = 32, .width = 2, .height = 1, .pixels = {1, 2, 3, 4, 5, 6, 7, 8}},
                     32,
                     {},
                     {{1, 2, 3, 4, 5, 6, 7, 8}}});

    // 256 entries of 24 bits: bfOffBits 1078 and a table equal to the map.
    Bytes map24;
    Bytes table24;
    // Each map entry is stored as blue, green, red. Its table entry is the same three bytes
    // followed by a zero.
    for (int entry = 0; entry < 256; ++entry) {
        const auto blue = static_cast<std::uint8_t>(entry);
        const auto green = static_cast<std::uint8_t>(255 - entry);
        // The three channels differ for each entry, so a swap of channels would show.
        const auto red = static_cast<std::uint8_t>(entry ^ 0x5A);
        map24.insert(map24.end(), {blue, green, red});
        table24.insert(table24.end(), {blue, green, red, 0});
    }
    // The packets decode as follows. 0x83 has its high bit set, so it is a run of 3 + 1 pixels of
    // 7, filling the bottom row. 0x01 is a raw packet of two pixels, 0x10 and 0x20. 0x81 is a run
    // of two 0xFF, finishing the top row.
    cases.push_back({"run-length 8-bit with a 256-entry 24-bit map",
                     TargaFile{.type = 9,
                               .depth = 8,
                               .width = 4,
                               .height = 2,
                               .mapType = 1,
                               .mapLength = 256,
                               .mapBits = 24,
                               .map = map24,
                               .pixels = {0x83, 0x07, /* top row */ 0x01, 0x10, 0x20, 0x81, 0xFF}},
                     8,
                     table24,
                     {{0x10, 0x20, 0xFF, 0xFF}, {7, 7, 7, 7}}});

    // Few entries, 16 and 15 bits: the table is the map padded with black to 256 entries, and the
    // pixels start right after it. Bit 15 of an entry is an attribute, not colour.
    Bytes table555(1024, 0);
    // The first three table entries are red, green and blue in RGBQUAD order; the rest stay black.
    // Read little-endian, the map entries are 0x7C00 (red), 0x83E0 (green with bit 15 set) and
    // 0x001F (blue). The same six bytes must give the same table at both 15 and 16 bits.
    const Bytes firstThree{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    std::copy(firstThree.begin(), firstThree.end(), table555.begin());
    // Both depths use identical map and pixel bytes and expect identical output.
    for (std::uint8_t bits : {std::uint8_t{16}, std::uint8_t{15}}) {
        cases.push_back({bits == 16 ? "3-entry 16-bit map padded" : "3-entry 15-bit map padded",
                         TargaFile{.type = 1,
                                   .depth = 8,
                                   .width = 3,
                                   .height = 1,
                                   .mapType = 1,
                                   .mapLength = 3,
                                   .mapBits = bits,
                                   .map = {0x00, 0x7C, 0xE0, 0x83, 0x1F, 0x00},
                                   .pixels = {2, 1, 0}},
                         8,
                         table555,
                         {{2, 1, 0}}});
    }

    // The map's first entry stands for pixel value 2.
    Bytes offsetTable(1024, 0);
    const Bytes mapped{10, 20, 30, 0, 40, 50, 60, 0};
    // The two entries land at table indices 2 and 3, which are bytes 8 to 15. Indices 0, 1 and
    // everything from 4 upward stay black. Pixel 3 selects the second map entry and pixel 2 the
    // first.
    std::copy(mapped.begin(), mapped.end(), offsetTable.begin() + 8);
    cases.push_back({"map starting at entry 2",
                     TargaFile{.type = 1,
                               .depth = 8,
                               .width = 2,
                               .height = 1,
                               .mapType = 1,
                               .firstEntry = 2,
                               .mapLength = 2,
                               .mapBits = 24,
                               .map = {10, 20, 30, 40, 50, 60},
                               .pixels = {3, 2}},
                     8,
                     offsetTable,
                     {{3, 2}}});

    // Grey-scale data without a map gets the 256-level ramp, and the pixel bytes are kept as
    // indices.
    cases.push_back({"grey-scale 8-bit gets a grey ramp",
                     TargaFile{.type = 3, .depth = 8, .width = 2, .height = 1, .pixels = {0x00, 0xC8}},
                     8,
                     greyRamp(256),
                     {{0x00, 0xC8}}});
    // Ten 1-bit pixels take two bytes per stored row, with the last six bits unused. The bottom
    // row is stored first, and each BMP row grows to four bytes.
    cases.push_back({"grey-scale 1-bit gets black and white",
                     TargaFile{.type = 3, .depth = 1, .width = 10, .height = 2, .pixels = {0xAA, 0x80, 0x55, 0x40}},
                     1,
                     greyRamp(2),
                     {{0x55, 0x40}, {0xAA, 0x80}}});
    // Type 9 with map type 0 gets the grey ramp. The packet 0x81 repeats 0x33 twice.
    cases.push_back({"colour-mapped without a map gets a grey ramp",
                     TargaFile{.type = 9, .depth = 8, .width = 2, .height = 1, .pixels = {0x81, 0x33}},
                     8,
                     greyRamp(256),
                     {{0x33, 0x33}}});

    // A run packet and a raw packet of three-byte pixels, top row first.
    cases.push_back({"run-length 24-bit, top row first",
                     TargaFile{.type = 10,
                               .depth = 24,
                               .width = 3,
                               .height = 2,
                               .descriptor = 0x20,
                               .pixels = {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, /* second row */ 0x82, 0xA, 0xB, 0xC}},
                     24,
                     {},
                     {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0xA, 0xB, 0xC, 0xA, 0xB, 0xC, 0xA, 0xB, 0xC}}});
    // 0x81 repeats the four-byte value 1 2 3 4 twice to form the bottom row. 0x01 then copies two
    // raw pixels for the top row. Reading the run value as three bytes would misplace everything
    // after it.
    cases.push_back({"run-length 32-bit: four-byte run values",
                     TargaFile{.type = 10,
                               .depth = 32,
                               .width = 2,
                               .height = 2,
                               .pixels = {0x81, 1, 2, 3, 4, /* top row */ 0x01, 5, 6, 7, 8, 9, 10, 11, 12}},
                     32,
                     {},
                     {{5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 1, 2, 3, 4}}});
    // A run of two copies of the little-endian value 0x7C1F, then a one-pixel raw packet (header
    // 0x00) holding 0x1234. The 6-byte row is padded to 8.
    cases.push_back(
        {"run-length 16-bit",
         TargaFile{.type = 10, .depth = 16, .width = 3, .height = 1, .pixels = {0x81, 0x1F, 0x7C, 0x00, 0x34, 0x12}},
         16,
         {},
         {{0x1F, 0x7C, 0x1F, 0x7C, 0x34, 0x12}}});
    // A run of five over rows of three continues into the next row instead of overrunning.
    cases.push_back({"run-length packet running on into the next row",
                     TargaFile{.type = 11, .depth = 8, .width = 3, .height = 2, .pixels = {0x84, 9, 0x00, 5}},
                     8,
                     greyRamp(256),
                     {{9, 9, 5}, {9, 9, 9}}});
    return cases;
}

TEST(TargaToBitmapFile, ConvertsEachVariantByteForByte)
{
    ScratchFolder folder;
    // The scoped prompter captures any message box the converter raises. An ASSERT failure ends
    // the whole test, so later cases are not run.
    ScriptedPrompter quiet;
    ScopedPrompter scoped(quiet);
    for (const ConversionCase& test : conversionCases()) {
        SCOPED_TRACE(test.name);
        const std::string source = folder.file("in.tga");
        const std::string destination = folder.file("out.bmp");
        writeFile(source, test.targa.bytes());
        // Every case must convert with result 0. source and destination are rewritten for each
        // case.
        ASSERT_EQ(TargaToBitmapFile(source, destination), 0);
        EXPECT_EQ(readFile(destination),
                  expectedBitmap(test.targa.width, test.targa.height, test.bitCount, test.table, test.rowsTopFirst));
    }
    // No case may raise a message.
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(TargaToBitmapFile, ExpandsFiveBitChannelsOfSixteenBitMaps)
{
    // The expected 8-bit channel value for each 5-bit level, indexed by level.
    const std::uint8_t expanded[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                                       132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    // Entry v: blue v, green 31 - v, red v, so every level shows in every channel.
    TargaFile targa{
        .type = 1, .depth = 8, .width = 1, .height = 1, .mapType = 1, .mapLength = 32, .mapBits = 16, .pixels = {0}};
    // Blue goes in bits 0 to 4, green in bits 5 to 9 and red in bits 10 to 14. For example, level
    // 1 gives 1 | 30 << 5 | 1 << 10 = 0x07C1, written low byte first.
    for (unsigned level = 0; level < 32; ++level)
        appendLittleEndian(targa.map, level | ((31 - level) << 5) | (level << 10), 2);
    ScratchFolder folder;
    writeFile(folder.file("in.tga"), targa.bytes());
    ASSERT_EQ(TargaToBitmapFile(folder.file("in.tga"), folder.file("out.bmp")), 0);
    const Bytes bitmap = readFile(folder.file("out.bmp"));
    for (unsigned level = 0; level < 32; ++level) {
        SCOPED_TRACE(level);
        // The table starts right after the 54 header bytes. Entry `level` holds blue, green, red
        // and a zero byte.
        const std::size_t quad = 54 + 4 * level;
        EXPECT_EQ(bitmap.at(quad + 0), expanded[level]);
        EXPECT_EQ(bitmap.at(quad + 1), expanded[31 - level]);
        EXPECT_EQ(bitmap.at(quad + 2), expanded[level]);
        EXPECT_EQ(bitmap.at(quad + 3), 0);
    }
}

TEST(TargaToBitmapFile, SizesTheFileFromTheHeader)
{
    // 640 x 480 at 24 bits: 54 + 480 * 1920 bytes.
    TargaFile targa{.type = 2, .depth = 24, .width = 640, .height = 480, .pixels = Bytes(640 * 480 * 3, 0x42)};
    ScratchFolder folder;
    writeFile(folder.file("in.tga"), targa.bytes());
    ASSERT_EQ(TargaToBitmapFile(folder.file("in.tga"), folder.file("out.bmp")), 0);
    const Bytes bitmap = readFile(folder.file("out.bmp"));
    // A row is 640 * 3 = 1920 bytes, already a multiple of four, so there is no padding: 54 + 1920
    // * 480 = 921654. With no table, the pixels start at 54.
    EXPECT_EQ(readLittleEndian(bitmap, 2, 4), 921654u);
    EXPECT_EQ(bitmap.size(), 921654u);
    EXPECT_EQ(readLittleEndian(bitmap, 10, 4), 54u);
}

TEST(TargaToBitmapFile, RefusesHeadersWithoutWritingAnything)
{
    // Each refusal changes one thing in this valid 2 x 2 file, whose rows are 6 bytes for 12 pixel
    // bytes in all.
    const TargaFile valid{.type = 2, .depth = 24, .width = 2, .height = 2, .pixels = Bytes(12, 1)};
    struct Refusal {
        const char* name;
        TargaFile targa;
        std::size_t truncateTo = 0;  // non-zero: keep only this many bytes
        std::uintmax_t extendTo = 0; // non-zero: grow the file (a sparse tail of zeros)
    };
    // Returns a copy of valid with change applied, so each entry lists only what it breaks.
    auto with = [&valid](auto change) {
        TargaFile changed = valid;
        change(changed);
        return changed;
    };
    const std::vector<Refusal> refusals{
        {"image type 32", with([](TargaFile& t) { t.type = 32; })},
        {"pixel depth 15", with([](TargaFile& t) { t.depth = 15; })},
        {"width 0", with([](TargaFile& t) { t.width = 0; })},
        {"height 0", with([](TargaFile& t) { t.height = 0; })},
        {"colour-mapped 16-bit indices", with([](TargaFile& t) {
             t.type = 1;
             t.depth = 16;
         })},
        {"grey-scale at 24 bits", with([](TargaFile& t) { t.type = 3; })},
        {"run-length at 1 bit", with([](TargaFile& t) {
             t.type = 11;
             t.depth = 1;
         })},
        {"8-bit map entries", with([](TargaFile& t) {
             t.type = 1;
             t.depth = 8;
             // The two map bytes are present, so only the 8-bit entry size differs from an
             // acceptable file.
             t.mapType = 1;
             t.mapLength = 2;
             t.mapBits = 8;
             t.map = {1, 2};
         })},
        {"header cut short", valid, 10},
        {"map longer than the file", with([](TargaFile& t) {
             // No map bytes are written, so the 1000 * 3 = 3000 bytes the header claims run past
             // the end of the file.
             t.mapType = 1;
             t.mapLength = 1000;
             t.mapBits = 24;
         })},
        {"1000 x 1000 claimed by a tiny file", with([](TargaFile& t) {
             // The header claims 3,000,000 pixel bytes, but only 12 are present.
             t.width = 1000;
             t.height = 1000;
         })},
        {"run-length 1000 x 1000 claimed by a tiny file", with([](TargaFile& t) {
             // Even packets that are all runs cover at most 128 pixels for 4 bytes each. A million
             // pixels would still need 7813 packets, or 31,252 bytes.
             t.type = 10;
             t.width = 1000;
             t.height = 1000;
         })},
        {"65535 x 65535 claimed by a tiny file", with([](TargaFile& t) {
             // 65535 squared is 4,294,836,225 pixels. At three bytes each, the byte count passes
             // 2^32.
             t.width = 65535;
             t.height = 65535;
         })},
        {"run-length 65535 x 65535 claimed by a tiny file", with([](TargaFile& t) {
             t.type = 10;
             t.width = 65535;
             t.height = 65535;
         })},
        // Enough bytes for the least encoding of its pixels, but the BMP would pass 2 GiB.
        {"bitmap larger than 2 GiB", with([](TargaFile& t) {
             // 65535 x 8193 pixels at 32 bits gives 262,140-byte rows and 2,147,713,020 pixel
             // bytes, which is above 2^31. Runs of 128 pixels need 4,194,752 five-byte packets, or
             // 20,973,760 bytes, so a 22,000,000-byte file holds enough data.
             t.type = 10;
             t.depth = 32;
             t.width = 65535;
             t.height = 8193;
         }),
         0, 22'000'000},
    };
    ScratchFolder folder;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Bytes bytes = refusal.targa.bytes();
        // The cut happens before writing and the extension after, so the two options act
        // independently.
        if (refusal.truncateTo != 0)
            bytes.resize(refusal.truncateTo);
        const std::string source = folder.file("in.tga");
        writeFile(source, bytes);
        if (refusal.extendTo != 0)
            std::filesystem::resize_file(source, refusal.extendTo);
        // Stale bytes in the destination show whether a refusal truncates the output file.
        // file_size would throw if the file were deleted instead.
        writeFile(folder.file("out.bmp"), {1, 2, 3}); // must be emptied
        // 3 is the result for a refused header.
        EXPECT_EQ(TargaToBitmapFile(source, folder.file("out.bmp")), 3);
        EXPECT_EQ(std::filesystem::file_size(folder.file("out.bmp")), 0u);
    }
}

TEST(TargaToBitmapFile, ReportsFilesThatCannotBeOpenedOrCreated)
{
    ScratchFolder folder;
    // 1 means the source cannot be opened, and the destination is then not created.
    EXPECT_EQ(TargaToBitmapFile(folder.file("missing.tga"), folder.file("out.bmp")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.bmp")));
    // The default 1 x 1 24-bit file with its three pixel bytes is a valid source, so only the
    // missing folder can cause result 2.
    writeFile(folder.file("in.tga"), TargaFile{.pixels = {1, 2, 3}}.bytes());
    EXPECT_EQ(TargaToBitmapFile(folder.file("in.tga"), folder.file("no-such-folder/out.bmp")), 2);
}

// A run-length file that ends inside its second row: the row is completed with zeros, written,
// and the conversion fails with 4 after the message box (its text depends on the origin bit).
TEST(TargaToBitmapFile, RunLengthFileEndingEarlyFinishesTheRowWithZeros)
{
    struct Case {
        std::uint8_t descriptor;
        const char* message;
        std::vector<Bytes> rowsTopFirst; // what the BMP holds
    };
    // The first row comes from the run 0x83 of four 5s. The raw packet 0x03 promises four pixels,
    // but the file holds only 8 and 9, so two zeros fill the rest.
    const Bytes firstRow{5, 5, 5, 5};
    const Bytes partialRow{8, 9, 0, 0};
    // With descriptor 0x00 the complete stored row is the bottom BMP row and the partial one sits
    // on top. With 0x20 the order flips.
    const std::vector<Case> cases{
        {0x00, "Error", {partialRow, firstRow}},
        {0x20, "Error decoding Targa File", {firstRow, partialRow}},
    };
    ScratchFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        // Second row: a raw packet of four pixels of which only two are in the file.
        const TargaFile targa{.type = 11,
                              .depth = 8,
                              .width = 4,
                              .height = 2,
                              .descriptor = test.descriptor,
                              .pixels = {0x83, 5, 0x03, 8, 9}};
        writeFile(folder.file("in.tga"), targa.bytes());
        ScriptedPrompter prompts;
        ScopedPrompter scoped(prompts);
        // Result 4 comes with exactly one message, yet a BMP with both rows and the grey table is
        // still written.
        EXPECT_EQ(TargaToBitmapFile(folder.file("in.tga"), folder.file("out.bmp")), 4);
        EXPECT_EQ(prompts.messages, std::vector<std::string>{test.message});
        EXPECT_EQ(readFile(folder.file("out.bmp")), expectedBitmap(4, 2, 8, greyRamp(256), test.rowsTopFirst));
    }
}

// Every prefix of a valid file: never a crash or a hang, always a failure code, never a BMP larger
// than the complete one; the whole file converts.
TEST(TargaToBitmapFile, SurvivesEveryPrefixOfAValidFile)
{
    // The file is 46 bytes: an 18-byte header, 1 identification byte, 12 map bytes and 15 one-byte
    // indices.
    const TargaFile uncompressed{.type = 1,
                                 .depth = 8,
                                 .width = 5,
                                 .height = 3,
                                 .identification = {'x'},
                                 .mapType = 1,
                                 .mapLength = 4,
                                 .mapBits = 24,
                                 .map = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                 .pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}};
    // 0x86 repeats 1 2 3 for 7 pixels, covering the first row and two pixels of the second. 0x03
    // copies four raw pixels, ending row two and starting row three. 0x83 repeats 0 0 9 for the
    // last four pixels.
    const TargaFile runLength{.type = 10,
                              .depth = 24,
                              .width = 5,
                              .height = 3,
                              .descriptor = 0x20,
                              .pixels = {0x86, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x83, 0, 0, 9}};
    ScratchFolder folder;
    ScriptedPrompter quiet;
    ScopedPrompter scoped(quiet);
    for (const TargaFile& targa : {uncompressed, runLength}) {
        SCOPED_TRACE(targa.type);
        const Bytes whole = targa.bytes();
        writeFile(folder.file("whole.tga"), whole);
        // The whole file must convert, and the size of its BMP bounds the output of every prefix.
        ASSERT_EQ(TargaToBitmapFile(folder.file("whole.tga"), folder.file("whole.bmp")), 0);
        const auto completeSize = std::filesystem::file_size(folder.file("whole.bmp"));
        // Every proper prefix is tried, from the empty file up to one byte short of the whole.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            writeFile(folder.file("in.tga"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            const int result = TargaToBitmapFile(folder.file("in.tga"), folder.file("out.bmp"));
            // Either failure code is accepted, since which one applies depends on where the cut
            // falls.
            EXPECT_TRUE(result == 3 || result == 4) << result;
            // out.bmp is reused across prefixes. A refused prefix empties it, and a partial
            // conversion must never write more than the complete BMP.
            EXPECT_LE(std::filesystem::file_size(folder.file("out.bmp")), completeSize);
        }
    }
}

// Real Targa files from another writer (ffmpeg's, which stores rows top first and run-length
// packets by default) against ffmpeg's own decoding of the Targa and of our BMP.
TEST(TargaToBitmapFile, MatchesFfmpegOnItsOwnTargaFiles)
{
    ScratchFolder folder;
    const std::string tga = folder.file("in.tga");
    const std::string bmp = folder.file("out.bmp");
    // Converts any image to raw bgr24 bytes with ffmpeg. It uses EXPECT rather than ASSERT because
    // gtest's ASSERT macros need a function returning void.
    auto decode = [&folder](const std::string& image) {
        const std::string raw = folder.file("decoded.raw");
        EXPECT_EQ(
            testsupport::runCommand("ffmpeg -v error -y -i '" + image + "' -pix_fmt bgr24 -f rawvideo '" + raw + "'"),
            0);
        return readFile(raw);
    };
    // The formats are true-colour at 24 and 32 bits, 15-bit, grey and palette, each written both
    // raw and with run-length packets.
    for (const char* format : {"bgr24", "bgra", "rgb555le", "gray", "pal8"}) {
        for (const char* runLength : {"0", "1"}) {
            SCOPED_TRACE(std::string(format) + " rle " + runLength);
            // Generates one 37 x 23 test-pattern frame. At 1, 2 and 3 bytes per pixel, the rows of
            // 37, 74 and 111 bytes need BMP padding.
            ASSERT_EQ(testsupport::runCommand(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=37x23 ") +
                                              "-frames:v 1 -pix_fmt " + format + " -rle " + runLength + " '" + tga +
                                              "'"),
                      0);
            ASSERT_EQ(TargaToBitmapFile(tga, bmp), 0);
            const Bytes expected = decode(tga);
            // Checks that the reference decoding has the expected size before comparing with it.
            ASSERT_EQ(expected.size(), 37u * 23u * 3u);
            // Comparing decoded pixels rather than file bytes allows the two formats to lay out
            // data differently while requiring the same image.
            EXPECT_EQ(decode(bmp), expected);
        }
    }
}

} // namespace
