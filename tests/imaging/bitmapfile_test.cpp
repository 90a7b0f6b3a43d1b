/*
 * Builds BMP files byte by byte from BmpShape descriptions with bmpBytes, writes them to a scratch
 * folder and reads them back through load, which runs ReadBitmapFile under a ScriptedPrompter and
 * keeps the messages it shows. The parameterized format cases check that each accepted variant
 * comes out as a 40-byte BI_RGB header, a colour table and plain bottom-up rows. The refused cases
 * check for exactly one message and emptied blocks. The prefix test reuses formatCases to cut
 * valid files short. Further tests check the size helpers, GetDIB, the decoder's choice by
 * extension and upperCaseExtension.
 */
#include "imaging/bitmapfile.h"
#include "platform/displaybitmap.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A BMP file as the test wants it, including the mistakes real writers make.
struct BmpShape {
    // Written as biSize at offset 14. Only 12 selects the core layout; any other value gets at
    // least the 40-byte field layout.
    DWORD headerBytes = 40; // 12 (OS/2), 40, or a longer header that extends it
    LONG width = 0;
    // Cast to 32 or 16 bits in two's complement, so -2 is written as 0xFFFFFFFE.
    LONG height = 0; // negative: rows stored top-down
    WORD planes = 1;
    WORD bitCount = 24;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;
    std::vector<RGBQUAD> colors{}; // written as 3-byte entries under the OS/2 header
    std::array<DWORD, 3> masks{};  // red, green, blue; written for BI_BITFIELDS
    std::size_t gap = 0;           // bytes of 0xEE between the colour table and the pixels
    Bytes pixels{};                // as stored in the file
    // The two bytes at offset 0; changing either one must get the file refused.
    char signature[2] = {'B', 'M'};
};

// Little-endian, low byte first; bits above 16 are dropped, so a width of 65535 is written as FF
// FF and 40000 would lose nothing, but 70000 would.
void put16(Bytes& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Little-endian over four bytes; `at` must leave four bytes inside `out`, since indexing does not
// grow the vector.
void put32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Lays out the 14-byte file header, the info fields, the masks, the colour table, the gap and the
// pixels, then fills in bfOffBits and bfSize last, once their positions are known.
Bytes bmpBytes(const BmpShape& shape)
{
    const bool core = shape.headerBytes == 12;
    // Only a 40-byte header needs the masks appended; for headers of 56 bytes or more the masks at
    // offset 54 fall inside the header's own fields.
    const bool masksAfterHeader = shape.compression == BI_BITFIELDS && shape.headerBytes == 40;
    // A header shorter than its fields (an unknown size) still gets them all, behind it.
    const DWORD fieldBytes = std::max<DWORD>(shape.headerBytes, core ? 12 : 40);
    // For a 40-byte BI_BITFIELDS file this gives 14 + 40 + 12 = 66 bytes before the colour table;
    // for an unknown size of 20 it gives 14 + 40.
    Bytes out(14 + fieldBytes + (masksAfterHeader ? 12 : 0), 0);
    out[0] = static_cast<std::uint8_t>(shape.signature[0]);
    out[1] = static_cast<std::uint8_t>(shape.signature[1]);
    // biSize keeps the shape's value even when more field bytes follow, so the reader sees a size
    // of 20 with 40 bytes of fields.
    put32(out, 14, shape.headerBytes);
    if (core) {
        put16(out, 18, static_cast<std::uint32_t>(shape.width));
        put16(out, 20, static_cast<std::uint32_t>(shape.height));
        put16(out, 22, shape.planes);
        put16(out, 24, shape.bitCount);
    } else {
        put32(out, 18, static_cast<std::uint32_t>(shape.width));
        put32(out, 22, static_cast<std::uint32_t>(shape.height));
        put16(out, 26, shape.planes);
        put16(out, 28, shape.bitCount);
        put32(out, 30, shape.compression);
        // biSizeImage is the exact byte count of the pixels given, padding included.
        put32(out, 34, static_cast<std::uint32_t>(shape.pixels.size()));
        // The same 2835 goes into both resolution fields.
        put32(out, 38, 2835);
        put32(out, 42, 2835);
        put32(out, 46, shape.clrUsed);
        // Offsets 54 to 65 are the three masks; in a 124-byte header every field after them stays
        // zero.
        if (shape.compression == BI_BITFIELDS)
            for (std::size_t i = 0; i < 3; ++i)
                put32(out, 54 + 4 * i, shape.masks[i]);
    }
    // The table follows the vector, not clrUsed, so a test can write fewer or more entries than
    // the count claims.
    for (const RGBQUAD& quad : shape.colors) {
        out.insert(out.end(), {quad.rgbBlue, quad.rgbGreen, quad.rgbRed});
        if (!core)
            out.push_back(quad.rgbReserved);
    }
    // Filler between the table and the pixels, so only bfOffBits tells the reader where the pixels
    // start.
    out.insert(out.end(), shape.gap, 0xEE);
    // bfOffBits is everything written so far, gap included; with a 40-byte header, no table and a
    // gap of 6 it is 60.
    put32(out, 10, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), shape.pixels.begin(), shape.pixels.end());
    // bfSize covers the whole file, pixels included.
    put32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

// Rows given in the order the file stores them, each padded with zeros to `rowSize` bytes.
Bytes rows(std::size_t rowSize, std::initializer_list<Bytes> stored)
{
    Bytes out;
    for (const Bytes& row : stored) {
        Bytes padded = row;
        // Pads a short row with zeros; a row longer than rowSize would be cut.
        padded.resize(rowSize, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

// Each component is narrowed to eight bits, so i * 7 wraps, and a ramp of more than 256 entries
// repeats its blue and red values.
std::vector<RGBQUAD> ramp(int count)
{
    std::vector<RGBQUAD> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(0)});
    return colors;
}

// Replaces the whole file each time, which lets the loops reuse a single name.
void writeFile(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Loaded {
    bool ok = false;
    Bytes info;
    Bytes bits;
    // -1 rather than 0, so the tests can tell that the reader wrote these.
    int infoSize = -1;
    LONG imageSize = -1;
    std::vector<std::string> messages;

    // A zeroed header when `info` is too short to hold one.
    BITMAPINFOHEADER header() const
    {
        BITMAPINFOHEADER h{};
        if (info.size() >= sizeof h)
            std::memcpy(&h, info.data(), sizeof h);
        return h;
    }
    std::vector<RGBQUAD> colors() const
    {
        // Call only when `info` holds at least a header, as after a successful load; the entry
        // count is what follows the 40 bytes, divided by 4.
        std::vector<RGBQUAD> table((info.size() - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD));
        if (!table.empty())
            std::memcpy(table.data(), info.data() + sizeof(BITMAPINFOHEADER), table.size() * sizeof(RGBQUAD));
        return table;
    }
};

// Reads `name` into blocks that start out holding something, so that a reader that forgets to
// clear them shows.
Loaded load(const std::string& name)
{
    ScriptedPrompter answers;
    Loaded result;
    result.info.assign(44, 0x55);
    result.bits.assign(9, 0x55);
    {
        ScopedPrompter scope(answers);
        result.ok = ReadBitmapFile(name, result.info, result.bits, result.infoSize, result.imageSize);
    }
    result.messages = answers.messages;
    return result;
}

bool sameColors(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b)
{
    // Compares raw bytes, rgbReserved included; the empty check keeps memcmp away from the data of
    // an empty vector.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
}

// One accepted variant: the file to write and the DIB it must load as.
struct FormatCase {
    const char* name;
    BmpShape file;
    int bitCount;                // of the loaded DIB
    DWORD clrUsed;               // of the loaded DIB
    std::vector<RGBQUAD> colors; // the loaded colour table
    Bytes bits;                  // the loaded bottom-up rows
};

// Every expected `bits` is bottom-up and BI_RGB, whatever the file stores.
std::vector<FormatCase> formatCases()
{
    std::vector<FormatCase> cases;
    const Bytes row24a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes row24b = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Three 24-bit pixels fill 9 bytes, padded to 12 a row.
    const Bytes plain24 = rows(12, {row24a, row24b});

    cases.push_back(
        {"24 bits, padded rows, no colour table", {.width = 3, .height = 2, .pixels = plain24}, 24, 0, {}, plain24});

    // Three 8-bit indices, padded to 4 bytes.
    const Bytes indices8 = rows(4, {{0, 127, 255}, {3, 2, 1}});
    cases.push_back({"8 bits without a colour count gets the full table",
                     {.width = 3, .height = 2, .bitCount = 8, .colors = ramp(256), .pixels = indices8},
                     8,
                     256,
                     ramp(256),
                     indices8});

    // Three 4-bit pixels fill 12 bits, so 2 bytes padded to 4.
    const Bytes indices4 = rows(4, {{0x12, 0x00}, {0x21, 0x10}});
    cases.push_back({"4 bits with a short table keeps its count",
                     {.width = 3, .height = 2, .bitCount = 4, .clrUsed = 3, .colors = ramp(3), .pixels = indices4},
                     4,
                     3,
                     ramp(3),
                     indices4});

    // Nine 1-bit pixels need 2 bytes, padded to 4.
    const Bytes indices1 = rows(4, {{0xA5, 0x80}, {0x5A, 0x00}});
    cases.push_back({"1 bit over two bytes a row",
                     {.width = 9, .height = 2, .bitCount = 1, .colors = ramp(2), .pixels = indices1},
                     1,
                     2,
                     ramp(2),
                     indices1});

    // Six bytes of 0xEE sit before the pixels; a reader that starts right after the table would
    // take them as pixel data.
    cases.push_back({"pixels after a gap start at bfOffBits",
                     {.width = 3, .height = 2, .gap = 6, .pixels = plain24},
                     24,
                     0,
                     {},
                     plain24});

    // With a count of 0 an 8-bit file would hold 256 entries, but bfOffBits leaves room for only
    // 16, so the loaded count is 16.
    cases.push_back({"8 bits without a colour count, the table cut short by bfOffBits",
                     {.width = 3, .height = 2, .bitCount = 8, .colors = ramp(16), .pixels = indices8},
                     8,
                     16,
                     ramp(16),
                     indices8});

    // The same stored rows as above with a negative height; loading reverses them, so the last
    // stored row comes first.
    cases.push_back({"top-down rows load upright",
                     {.width = 3, .height = -2, .bitCount = 8, .colors = ramp(256), .pixels = indices8},
                     8,
                     256,
                     ramp(256),
                     rows(4, {{3, 2, 1}, {0, 127, 255}})});

    // A 124-byte header is read through its first 40 bytes and loads with biSize 40.
    cases.push_back(
        {"V5 header", {.headerBytes = 124, .width = 3, .height = 2, .pixels = plain24}, 24, 0, {}, plain24});

    const Bytes plain32 = {1, 2, 3, 0, 4, 5, 6, 0};
    // Masks that match the default 32-bit layout leave the pixels as they are, at 32 bits.
    cases.push_back({"V4 header, bit fields with the plain 32-bit masks",
                     {.headerBytes = 108,
                      .width = 1,
                      .height = 2,
                      .bitCount = 32,
                      .compression = BI_BITFIELDS,
                      .masks = {0xFF0000, 0x00FF00, 0x0000FF},
                      .pixels = plain32},
                     32,
                     0,
                     {},
                     plain32});

    // Little-endian 0x7C1F and 0x03E0; the 5-5-5 masks are the plain 16-bit layout, so the bits
    // stay at 16 and are copied unchanged.
    const Bytes plain555 = rows(4, {{0x1F, 0x7C}, {0xE0, 0x03}});
    cases.push_back({"bit fields with the plain 5-5-5 masks after a 40-byte header",
                     {.width = 1,
                      .height = 2,
                      .bitCount = 16,
                      .compression = BI_BITFIELDS,
                      .masks = {0x7C00, 0x03E0, 0x001F},
                      .pixels = plain555},
                     16,
                     0,
                     {},
                     plain555});

    // 0x8410 holds red 16/31, green 32/63, blue 16/31: 132, 130, 132 at eight bits.
    cases.push_back({"bit fields 5-6-5 become 24 bits",
                     {.width = 2,
                      .height = 2,
                      .bitCount = 16,
                      .compression = BI_BITFIELDS,
                      .masks = {0xF800, 0x07E0, 0x001F},
                      .pixels = rows(4, {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0x10, 0x84}})},
                     24,
                     0,
                     {},
                     rows(8, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 132, 130, 132}})});

    // Red is the low byte here, so stored 10, 20, 30 is red 10, green 20 and blue 30, written blue
    // first as 30, 20, 10; a 56-byte header holds the masks itself.
    cases.push_back({"bit fields in red-green-blue byte order, top-down, become 24 bits",
                     {.headerBytes = 56,
                      .width = 1,
                      .height = -2,
                      .bitCount = 32,
                      .compression = BI_BITFIELDS,
                      .masks = {0x0000FF, 0x00FF00, 0xFF0000},
                      .pixels = {10, 20, 30, 0, 40, 50, 60, 0}},
                     24,
                     0,
                     {},
                     rows(4, {{60, 50, 40}, {30, 20, 10}})});

    // Each three-byte entry loads as a four-byte entry with rgbReserved 0; three 1-bit pixels fit
    // in one byte padded to 4.
    const std::vector<RGBQUAD> twoColors = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    cases.push_back({"OS/2 header with three-byte colour entries",
                     {.headerBytes = 12,
                      .width = 3,
                      .height = 2,
                      .bitCount = 1,
                      .colors = twoColors,
                      .pixels = rows(4, {{0xA0}, {0x40}})},
                     1,
                     2,
                     twoColors,
                     rows(4, {{0xA0}, {0x40}})});

    // Row 0: a run; row 1: an absolute run of 3 (padded to an even length) and a run; then a
    // delta to (1, 2), a run of 2 and the end of the bitmap.
    cases.push_back({"RLE8 decodes to plain 8 bits",
                     {.width = 4,
                      .height = 3,
                      .bitCount = 8,
                      .compression = BI_RLE8,
                      .colors = ramp(256),
                      .pixels = {3, 5, 0, 0, 0, 3, 7, 8, 9, 0, 1, 10, 0, 0, 0, 2, 1, 0, 2, 11, 0, 1}},
                     8,
                     256,
                     ramp(256),
                     rows(4, {{5, 5, 5, 0}, {7, 8, 9, 10}, {0, 11, 11, 0}})});

    // Row 0: a run of 5 alternating nibbles; row 1: an absolute run of 5 (3 bytes, padded to 4).
    cases.push_back({"RLE4 decodes to plain 4 bits",
                     {.width = 5,
                      .height = 2,
                      .bitCount = 4,
                      .compression = BI_RLE4,
                      .clrUsed = 16,
                      .colors = ramp(16),
                      .pixels = {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}},
                     4,
                     16,
                     ramp(16),
                     rows(4, {{0x12, 0x12, 0x10}, {0x34, 0x56, 0x70}})});
    return cases;
}

class BitmapFileFormats : public ::testing::TestWithParam<FormatCase> {};

// Every accepted variant must come out with the normalized header, whatever header, order or
// compression the file had.
TEST_P(BitmapFileFormats, LoadAsPlainBottomUpRows)
{
    const FormatCase& c = GetParam();
    testsupport::ScratchFolder folder;
    const std::string name = folder.file("case.bmp");
    writeFile(name, bmpBytes(c.file));

    const Loaded loaded = load(name);
    // Shows the reader's first message when a case is refused.
    ASSERT_TRUE(loaded.ok) << (loaded.messages.empty() ? "" : loaded.messages.front());
    EXPECT_TRUE(loaded.messages.empty());
    const BITMAPINFOHEADER h = loaded.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.file.width);
    // A top-down file loads with a positive height of the same size.
    EXPECT_EQ(h.biHeight, c.file.height < 0 ? -c.file.height : c.file.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biClrUsed, c.clrUsed);
    EXPECT_EQ(h.biSizeImage, c.bits.size());
    // The info block is the 40-byte header plus 4 bytes for each counted colour, for example 40 +
    // 4 * 16 = 104.
    EXPECT_EQ(loaded.infoSize, static_cast<int>(40 + 4 * c.clrUsed));
    EXPECT_EQ(loaded.info.size(), static_cast<std::size_t>(loaded.infoSize));
    EXPECT_EQ(loaded.imageSize, static_cast<LONG>(c.bits.size()));
    EXPECT_TRUE(sameColors(loaded.colors(), c.colors));
    EXPECT_EQ(loaded.bits, c.bits);
}

// Test names may hold only letters, digits and underscores, so every other character of the case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Variants, BitmapFileFormats, ::testing::ValuesIn(formatCases()), [](const auto& test) {
    std::string name;
    for (const char* p = test.param.name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

struct RefusedCase {
    const char* name;
    Bytes file;
};

// The good shape is 3 x 2 at 24 bits: 12 bytes a row, 24 in all; `with` copies it and changes one
// thing.
std::vector<RefusedCase> refusedCases()
{
    const BmpShape good{.width = 3, .height = 2, .pixels = Bytes(24, 7)};
    const auto with = [&](auto change) {
        BmpShape shape = good;
        change(shape);
        return bmpBytes(shape);
    };
    Bytes truncated = bmpBytes(good);
    // 30 bytes keep the 14-byte file header and only 16 bytes of the 40-byte info header.
    truncated.resize(30);
    Bytes tableCut = bmpBytes({.width = 3, .height = 2, .bitCount = 8, .colors = ramp(256), .pixels = Bytes(8, 1)});
    // Cuts the 256-entry table after its first 10 bytes.
    tableCut.resize(14 + 40 + 10);

    return {
        {"shorter than its headers", truncated},
        {"no BM signature", with([](BmpShape& s) { s.signature[1] = 'A'; })},
        {"two planes", with([](BmpShape& s) { s.planes = 2; })},
        {"unknown header size", with([](BmpShape& s) { s.headerBytes = 20; })},
        {"colour count beyond 256",
         bmpBytes(
             {.width = 3, .height = 2, .bitCount = 8, .clrUsed = 300, .colors = ramp(300), .pixels = Bytes(8, 1)})},
        {"colour table past the end", tableCut},
        {"width 0", with([](BmpShape& s) { s.width = 0; })},
        {"negative width", with([](BmpShape& s) { s.width = -3; })},
        {"width beyond 32767 without the pixels for it", with([](BmpShape& s) { s.width = 40000; })},
        {"height 0", with([](BmpShape& s) { s.height = 0; })},
        {"top-down height beyond 32767 without the pixels for it", with([](BmpShape& s) { s.height = -40000; })},
        {"width beyond 32767 and two planes",
         bmpBytes({.width = 40000, .height = 2, .planes = 2, .pixels = Bytes(240000)})},
        // Products of such sides pass 64 bits; the file is far too short for them.
        {"sides of 2^31", with([](BmpShape& s) {
             s.width = std::numeric_limits<LONG>::max();
             s.height = std::numeric_limits<LONG>::min();
             s.bitCount = 32;
         })},
        {"more pixels than the file holds", with([](BmpShape& s) { s.width = s.height = 1000; })},
        {"bit count 7", with([](BmpShape& s) { s.bitCount = 7; })},
        {"bit fields at 24 bits", with([](BmpShape& s) { s.compression = BI_BITFIELDS; })},
        {"RLE8 at 4 bits", with([](BmpShape& s) {
             // Run-length 8 compression is refused unless the bit count is 8.
             s.bitCount = 4;
             s.compression = BI_RLE8;
         })},
        {"top-down RLE",
         bmpBytes(
             {.width = 2, .height = -2, .bitCount = 8, .compression = BI_RLE8, .colors = ramp(256), .pixels = {0, 1}})},
        {"embedded JPEG", with([](BmpShape& s) { s.compression = 4; })},
        {"bit field mask with holes", bmpBytes({.width = 2,
                                                .height = 2,
                                                .bitCount = 16,
                                                .compression = BI_BITFIELDS,
                                                .masks = {0x7C0F, 0x03E0, 0x0010},
                                                .pixels = Bytes(8, 1)})},
        {"RLE claiming far more pixels than its bytes can describe", bmpBytes({.width = 30000,
                                                                               .height = 30000,
                                                                               .bitCount = 8,
                                                                               .compression = BI_RLE8,
                                                                               .colors = ramp(256),
                                                                               .pixels = {0, 2, 255, 255}})},
        {"OS/2 header at 16 bits", with([](BmpShape& s) {
             // The 12-byte header is refused at 16 bits.
             s.headerBytes = 12;
             s.bitCount = 16;
         })},
    };
}

// Each case must show the same single message, and the blocks that load filled with 0x55 must be
// emptied and their sizes set to 0.
TEST(BitmapFileRefused, InvalidFilesSayWhichAndLeaveTheBlocksEmpty)
{
    testsupport::ScratchFolder folder;
    for (const RefusedCase& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        const std::string name = folder.file("refused.bmp");
        writeFile(name, c.file);
        const Loaded loaded = load(name);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.messages, std::vector<std::string>{name + " is an Invalid Windows Bitmap"});
        EXPECT_TRUE(loaded.info.empty());
        EXPECT_TRUE(loaded.bits.empty());
        EXPECT_EQ(loaded.infoSize, 0);
        EXPECT_EQ(loaded.imageSize, 0);
    }
}

// Complete, sound files whose sides pass what the program draws: the message says so instead of
// calling them invalid, and the blocks stay empty.
TEST(BitmapFileRefused, SidesBeyondTheLargestImageAreNamed)
{
    // Each file holds every pixel byte its sides need: 40000 * 3 = 120000 bytes a row, 2 + 2 bytes
    // of padding a row, and 65535 bits in 2048 words, which is 8192 bytes.
    const struct {
        const char* what;
        BmpShape file;
        const char* sides;
    } cases[] = {
        {"24 bits, 40000 wide", {.width = 40000, .height = 2, .pixels = Bytes(2 * 120000, 9)}, "40000 x 2"},
        {"8 bits, 40000 rows top-down",
         {.width = 2, .height = -40000, .bitCount = 8, .colors = ramp(256), .pixels = Bytes(40000 * 4, 1)},
         "2 x 40000"},
        {"OS/2 header, 65535 wide",
         {.headerBytes = 12, .width = 65535, .height = 1, .bitCount = 1, .colors = ramp(2), .pixels = Bytes(8192, 3)},
         "65535 x 1"},
        {"RLE8, 40000 wide",
         {.width = 40000, .height = 1, .bitCount = 8, .compression = BI_RLE8, .colors = ramp(256), .pixels = {0, 1}},
         "40000 x 1"},
    };
    // One file name, overwritten for each case.
    testsupport::ScratchFolder folder;
    const std::string name = folder.file("large.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(name, bmpBytes(c.file));
        const Loaded loaded = load(name);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.messages, std::vector<std::string>{name + " is " + c.sides +
                                                            " pixels; images up to 32767 x 32767 pixels can be used."});
        EXPECT_TRUE(loaded.info.empty());
        EXPECT_TRUE(loaded.bits.empty());
        EXPECT_EQ(loaded.infoSize, 0);
        EXPECT_EQ(loaded.imageSize, 0);
    }
}

TEST(BitmapFileRefused, MissingFilesAndFoldersCannotBeOpened)
{
    testsupport::ScratchFolder folder;
    // The system would open the name up to its NUL byte: a valid bitmap, but another file.
    const std::string real = folder.file("real.bmp");
    writeFile(real, bmpBytes({.width = 3, .height = 2, .pixels = Bytes(24, 7)}));
    for (const std::string& name :
         {folder.file("missing.bmp"), folder.path().string(), real + std::string("\0.bmp", 5)}) {
        const Loaded loaded = load(name);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.messages, std::vector<std::string>{"Cannot open " + name});
        EXPECT_TRUE(loaded.info.empty() && loaded.bits.empty());
    }
}

// Every prefix of a valid file: a plain file needs all its pixel bytes, so each shorter prefix
// must be refused; an RLE stream may end early, so there only safety and consistency count.
TEST(BitmapFileRefused, EveryPrefixOfAValidFileIsReadSafely)
{
    testsupport::ScratchFolder folder;
    const std::string name = folder.file("prefix.bmp");
    const std::vector<FormatCase> cases = formatCases();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = bmpBytes(c.file);
        const bool rle = c.file.compression == BI_RLE8 || c.file.compression == BI_RLE4;
        // Lengths 0 up to one byte short of the whole file.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            writeFile(name, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            const Loaded loaded = load(name);
            if (!rle) {
                // ASSERT stops the case at the first prefix that breaks the rule, so a single
                // fault does not flood the output.
                ASSERT_FALSE(loaded.ok) << "prefix of " << length << " bytes";
                ASSERT_EQ(loaded.messages.size(), 1u);
            } else if (loaded.ok) {
                // An accepted short RLE stream still yields blocks of the full declared size.
                ASSERT_EQ(loaded.bits.size(), c.bits.size()) << "prefix of " << length << " bytes";
                ASSERT_EQ(loaded.info.size(), static_cast<std::size_t>(loaded.infoSize));
            }
        }
        // The whole file must still load, so a case that fails for another reason cannot pass as
        // refused prefixes.
        writeFile(name, whole);
        EXPECT_TRUE(load(name).ok);
    }
}

TEST(BitmapFileSizes, RowsArePaddedTo32Bits)
{
    // The argument counts bits in a row: 1 bit takes one 32-bit word, 4 bytes; 33 bits take 8;
    // three 24-bit pixels, 72 bits, take 12; 0 takes 0.
    for (const auto& [bits, bytes] : {std::pair<LONG, LONG>{1, 4}, {32, 4}, {33, 8}, {3 * 24, 12}, {0, 0}})
        EXPECT_EQ(BytesPerRow(bits), bytes) << bits;
    EXPECT_EQ(ColorsForBitCount(1), 2);
    EXPECT_EQ(ColorsForBitCount(4), 16);
    EXPECT_EQ(ColorsForBitCount(8), 256);
    EXPECT_EQ(ColorsForBitCount(24), 0);
}

TEST(BitmapFileSizes, HeaderAndBlockSizesFollowTheColourCount)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(5, 3));
    struct Expect {
        int colors;
        int bitCount;
        int infoSize;
        LONG imageSize;
    };
    // For a 5 x 3 bitmap: 24 bits make 15 bytes, padded to 16; 1 and 4 bits fit in 4; 8 bits make
    // 5, padded to 8; each times 3 rows. infoSize is 40 + 4 * colours.
    for (const Expect& e :
         {Expect{0, 24, 40, 16 * 3}, Expect{2, 1, 48, 4 * 3}, Expect{16, 4, 104, 4 * 3}, Expect{256, 8, 1064, 8 * 3}}) {
        SCOPED_TRACE(e.colors);
        BITMAPINFOHEADER header;
        // 0xCD in every byte, so any field the function leaves unset shows.
        std::memset(&header, 0xCD, sizeof header);
        InitBitmapInfoHeader(&bitmap, header, e.colors);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, 5);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, e.bitCount);
        EXPECT_EQ(header.biCompression, BI_RGB);
        // The count stays 0 even with a colour table, so the table size follows from the bit
        // count.
        EXPECT_EQ(header.biClrUsed, 0u);
        EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(e.imageSize));
        int infoSize = 0;
        LONG imageSize = 0;
        GetDIBSizes(&bitmap, e.colors, infoSize, imageSize);
        EXPECT_EQ(infoSize, e.infoSize);
        EXPECT_EQ(imageSize, e.imageSize);
    }
}

TEST(BitmapFileSizes, GetDIBReadsBackThroughTheGivenPalette)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(2, 1));
    const std::uint8_t rgb[6] = {200, 10, 10, 10, 10, 200}; // red, then blue
    std::memcpy(bitmap.row(0), rgb, sizeof rgb);
    const DisplayPalette palette{{{0, 0, 0, 0}, {200, 10, 10, 0}, {10, 10, 200, 0}}}; // black, blue, red

    int infoSize = 0;
    LONG imageSize = 0;
    GetDIBSizes(&bitmap, 256, infoSize, imageSize);
    Bytes info(static_cast<std::size_t>(infoSize));
    Bytes bits(static_cast<std::size_t>(imageSize));
    ASSERT_TRUE(GetDIB(&bitmap, &palette, info.data(), bits.data(), 256));
    // Entry 2 is the one matching the first, red, pixel and entry 1 the second, blue, one.
    EXPECT_EQ(bits[0], 2);
    EXPECT_EQ(bits[1], 1);
    RGBQUAD second{};
    // The table starts after the 40-byte header, so entry 1 begins at byte 44.
    std::memcpy(&second, info.data() + 40 + 4, 4);
    EXPECT_EQ(second.rgbBlue, 200);

    DisplayBitmap empty;
    // A bitmap that was never given a size yields no DIB.
    EXPECT_FALSE(GetDIB(&empty, nullptr, info.data(), bits.data(), 256));
}

TEST(BitmapFileDecode, OtherExtensionsFailSilently)
{
    testsupport::ScratchFolder folder;
    RecordingLabel label;
    // No source exists and none is a bitmap name; each call returns false, and the label must
    // record no text.
    for (const char* source : {"picture.gif", "picture", "folder.jpg/picture", "picture.jpeg"})
        EXPECT_FALSE(DecodeToBitmapFile(folder.file(source), folder.file("out.bmp"), &label)) << source;
    EXPECT_TRUE(label.history.empty());
}

TEST(BitmapFileDecode, ExtensionsAreUpperCasedFromTheLastDotOfTheName)
{
    // The extension starts at the last dot of the file name, so the dot in the folder "b.c" does
    // not count.
    EXPECT_EQ(upperCaseExtension("/a/b.c/Image.bMp"), ".BMP");
    EXPECT_EQ(upperCaseExtension("/a/b.c/Image"), "");
    EXPECT_EQ(upperCaseExtension("frame.tga"), ".TGA");
}

} // namespace
