/*
 * Tests a 24-bit in-memory bitmap, the GetObject and GetDIBits functions that describe and read
 * it, the halftone palette, and ColorMapper's handling of colours that are already in its table.
 * Most tests follow the same path: size a DisplayBitmap, fill its rows (stored red, green, blue),
 * then call GetDIBits through an InfoBuffer. They then check the header it filled, the colour
 * table it wrote and the packed indices, which indexAt pulls out. Fill bytes such as 0xAB, 0xCD
 * and 0xEE catch any write past what a call may touch.
 */
#include "platform/colormapping.h"
#include "platform/displaybitmap.h"
#include "platform/halftonepalette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Pixels are taken row-major, y * width + x, so the vector must hold at least width * height
// colours; each goes into the row as three bytes in red, green, blue order.
void fill(DisplayBitmap& bitmap, const std::vector<Rgb>& pixels)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            std::memcpy(bitmap.row(y) + 3 * x, pixels[static_cast<std::size_t>(y * bitmap.width() + x)].data(), 3);
}

// A BITMAPINFO with room for a full 256-entry colour table.
struct InfoBuffer {
    // Room for a header and 256 entries covers the largest table, the 8-bit one. The 0xCD fill
    // lets a test see whether the colour table was written at all.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0xCD);
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
    // A positive heightSign asks for bottom-up rows and a negative one for top-down. biWidth
    // starts at 0 because the tests expect GetDIBits to fill it in from the bitmap.
    InfoBuffer(int bitCount, LONG heightSign = 1)
    {
        info()->bmiHeader = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), 0, heightSign, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0, 0};
    }
};

// Indices are packed from the most significant bits. For 4 bits at x = 3: two per byte, shift 8 -
// 4 * 2 = 0, so it is the low nibble of byte 1. For 1 bit at x = 0 the shift is 7.
int indexAt(const std::uint8_t* row, int x, int bitCount)
{
    const int perByte = 8 / bitCount;
    const int shift = 8 - bitCount * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1 << bitCount) - 1);
}

Rgb colorOf(const RGBQUAD& quad)
{
    return {quad.rgbRed, quad.rgbGreen, quad.rgbBlue};
}

} // namespace

// Byte 11 of row 2 is the last byte of the bottom row of a 4x3 bitmap (4 pixels * 3 bytes). It
// survives only calls that leave the size unchanged.
TEST(DisplayBitmap, ResizeKeepsPixelsOnlyWhenTheSizeStaysAndRefusesBadSides)
{
    DisplayBitmap bitmap;
    EXPECT_EQ(bitmap.width(), 0);
    ASSERT_TRUE(bitmap.setWidth(4));
    ASSERT_TRUE(bitmap.setHeight(3));
    bitmap.row(2)[11] = 77;
    EXPECT_TRUE(bitmap.setSize(4, 3));
    EXPECT_EQ(bitmap.row(2)[11], 77) << "same size must be a no-op";
    EXPECT_TRUE(bitmap.setWidth(4));
    EXPECT_EQ(bitmap.row(2)[11], 77);

    // A refused size must leave both sides as they were, not only the one that was bad.
    for (const auto& [width, height] : {std::pair{-1, 3}, {4, -1}, {32768, 1}, {1, 32768}}) {
        EXPECT_FALSE(bitmap.setSize(width, height)) << width << "x" << height;
        EXPECT_EQ(bitmap.width(), 4);
        EXPECT_EQ(bitmap.height(), 3);
    }
    // Changing the width rebuilds the pixels: all 15 bytes of each 5-pixel row must come back
    // zero.
    ASSERT_TRUE(bitmap.setWidth(5));
    EXPECT_EQ(bitmap.width(), 5);
    EXPECT_EQ(bitmap.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i)
            ASSERT_EQ(bitmap.row(y)[i], 0) << "a resized bitmap starts black";
}

// setPalette only stores the pointer and releasePalette hands it back. The palette lives on the
// stack here, so the bitmap must not free it.
TEST(DisplayBitmap, PaletteIsSelectedAndReleasedWithoutOwnership)
{
    DisplayBitmap bitmap;
    const DisplayPalette palette{{RGBQUAD{1, 2, 3, 0}}};
    EXPECT_EQ(bitmap.palette(), nullptr);
    bitmap.setPalette(&palette);
    EXPECT_EQ(bitmap.palette(), &palette);
    EXPECT_EQ(bitmap.releasePalette(), &palette);
    EXPECT_EQ(bitmap.palette(), nullptr);
    EXPECT_EQ(&bitmap.surface()->bitmap(), &bitmap);
}

// bmWidthBytes is 3 * width rounded up to an even count: 5 gives 15, then 16; 1 gives 3, then 4.
// 10922 gives 32766, the largest that passes. 10923 would need 32770, so GetObject writes nothing.
TEST(GetObject, DescribesA24BitDeviceBitmapWithWordAlignedRows)
{
    struct Case {
        int width;
        int height;
        int widthBytes; // 0: the record cannot describe the bitmap
    };
    const Case cases[] = {{5, 3, 16}, {4, 1, 12}, {1, 7, 4}, {10922, 1, 32766}, {10923, 1, 0}};
    for (const Case& c : cases) {
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(c.width, c.height));
        BITMAP record;
        // The 0xEE fill means any field GetObject skipped would fail its check below.
        std::memset(&record, 0xEE, sizeof record);
        const int written = GetObject(&bitmap, sizeof record, &record);
        if (c.widthBytes == 0) {
            EXPECT_EQ(written, 0) << c.width;
            continue;
        }
        ASSERT_EQ(written, static_cast<int>(sizeof(BITMAP))) << c.width;
        // Fields of the packed record are copied out first: gtest binds references, which a
        // packed member cannot safely give.
        const int type = record.bmType, recordWidth = record.bmWidth, recordHeight = record.bmHeight,
                  widthBytes = record.bmWidthBytes, planes = record.bmPlanes, bitsPerPixel = record.bmBitsPixel;
        const std::uint32_t bits = record.bmBits;
        EXPECT_EQ(type, 0);
        EXPECT_EQ(recordWidth, c.width);
        EXPECT_EQ(recordHeight, c.height);
        EXPECT_EQ(widthBytes, c.widthBytes);
        EXPECT_EQ(planes, 1);
        EXPECT_EQ(bitsPerPixel, 24);
        EXPECT_EQ(bits, 0u);
    }
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(2, 2));
    BITMAP record{};
    // A null buffer with size 0 asks only for the needed size. A buffer one byte short, or a null
    // bitmap, gets 0.
    EXPECT_EQ(GetObject(&bitmap, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(GetObject(&bitmap, sizeof record - 1, &record), 0);
    EXPECT_EQ(GetObject(nullptr, sizeof record, &record), 0);
}

// A 3-pixel row is 9 bytes padded to 12, so the whole image is 48 bytes. firstLine counts DIB
// lines from the start of the DIB's own row order. For example, bottom-up, firstLine 1 and count 2
// give bitmap rows 2 then 1. The lines are always written from the start of bits.
TEST(GetDIBits, At24BitsCopiesRowsExactlyInStoredOrderWithPadding)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(3, 4)); // 9 bytes a row: 3 bytes of padding
    std::vector<Rgb> pixels;
    for (int i = 0; i < 12; ++i)
        pixels.push_back({static_cast<std::uint8_t>(i * 20), static_cast<std::uint8_t>(i * 20 + 1),
                          static_cast<std::uint8_t>(i * 20 + 2)});
    fill(bitmap, pixels);

    struct Case {
        LONG heightSign;
        unsigned firstLine;
        unsigned lineCount;
        int expectedLines;
        std::vector<int> bitmapRows; // the bitmap row each returned line must hold
    };
    const Case cases[] = {
        {1, 0, 4, 4, {3, 2, 1, 0}},  // bottom-up
        {-1, 0, 4, 4, {0, 1, 2, 3}}, // top-down
        {1, 1, 2, 2, {2, 1}},        // a band counted from the bottom
        {-1, 2, 9, 2, {2, 3}},       // count clipped to the bitmap
    };
    for (const Case& c : cases) {
        InfoBuffer info(24, c.heightSign);
        // The 0xAB fill shows, after the call, exactly which bytes past the returned lines were
        // written.
        std::vector<std::uint8_t> bits(12 * 4, 0xAB);
        ASSERT_EQ(GetDIBits(&bitmap, nullptr, c.firstLine, c.lineCount, bits.data(), info.info(), DIB_RGB_COLORS),
                  c.expectedLines);
        const BITMAPINFOHEADER& header = info.info()->bmiHeader;
        EXPECT_EQ(header.biWidth, 3);
        EXPECT_EQ(header.biHeight, 4 * c.heightSign);
        // biSizeImage is the size of the whole image, even when fewer lines are requested.
        EXPECT_EQ(header.biSizeImage, 48u);
        for (int line = 0; line < c.expectedLines; ++line) {
            const std::uint8_t* row = &bits[static_cast<std::size_t>(line) * 12];
            for (int x = 0; x < 3; ++x) {
                const Rgb& want =
                    pixels[static_cast<std::size_t>(c.bitmapRows[static_cast<std::size_t>(line)] * 3 + x)];
                // The bitmap stores red first, but each DIB pixel comes out blue, green, red.
                EXPECT_EQ(row[3 * x], want[2]) << "line " << line; // blue first
                EXPECT_EQ(row[3 * x + 1], want[1]);
                EXPECT_EQ(row[3 * x + 2], want[0]);
            }
            EXPECT_EQ(row[9], 0);
            EXPECT_EQ(row[11], 0);
        }
        for (std::size_t i = static_cast<std::size_t>(c.expectedLines) * 12; i < bits.size(); ++i)
            ASSERT_EQ(bits[i], 0xAB) << "wrote past the lines asked for";
    }
}

// With a null bits pointer the call still returns the line count and sizes the image. For 5
// pixels, the row bytes are 16 at 24 bits, 8 at 8 bits, and 4 at both 4 and 1 bit; times 3 rows.
// The colour table is left unwritten.
TEST(GetDIBits, WithoutBitsFillsOnlyTheHeader)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(5, 3));
    for (const auto& [bitCount, sizeImage] : {std::pair{24, 48u}, {8, 24u}, {4, 12u}, {1, 12u}}) {
        InfoBuffer info(bitCount);
        const std::vector<std::uint8_t> tableBefore(info.bytes.begin() + sizeof(BITMAPINFOHEADER), info.bytes.end());
        EXPECT_EQ(GetDIBits(&bitmap, nullptr, 0, 3, nullptr, info.info(), DIB_RGB_COLORS), 3);
        EXPECT_EQ(info.info()->bmiHeader.biSizeImage, sizeImage) << bitCount;
        EXPECT_EQ(info.info()->bmiHeader.biWidth, 5);
        EXPECT_TRUE(std::equal(tableBefore.begin(), tableBefore.end(), info.bytes.begin() + sizeof(BITMAPINFOHEADER)));
    }
}

// RGBQUAD brace order is blue, green, red. So the selected entry {30, 20, 10} is the colour (10,
// 20, 30) and {0, 0, 255} is pure red; the pixels therefore map to 1, 0, 2, 0. With no palette the
// 8-bit table is the halftone palette. At 4 and 1 bit the tables are fixed.
TEST(GetDIBits, PalettedDepthsFillTheirColourTablesAndMapTableColoursExactly)
{
    const DisplayPalette selected{{RGBQUAD{30, 20, 10, 0}, RGBQUAD{0, 0, 255, 0}, RGBQUAD{255, 255, 255, 0}}};
    struct Case {
        int bitCount;
        HPALETTE palette;
        std::vector<RGBQUAD> expectedTable; // first entries; the rest of 2^bits must be black
        std::vector<Rgb> pixels;            // one row, every colour in the table
        std::vector<int> expectedIndices;
    };
    const auto& halftone = platform::halftonePalette();
    const auto& vga = platform::vgaPalette();
    const Case cases[] = {
        {8, &selected, selected.entries, {{255, 0, 0}, {10, 20, 30}, {255, 255, 255}, {10, 20, 30}}, {1, 0, 2, 0}},
        {8,
         nullptr,
         {halftone.begin(), halftone.end()},
         {{0, 0, 0}, {255, 255, 255}, {128, 0, 0}, {53, 53, 53}},
         {0, 215, 216, 230}},
        // The selected palette plays no part below 8 bits.
        {4,
         &selected,
         {vga.begin(), vga.end()},
         {{0, 0, 128}, {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {192, 192, 192}},
         {4, 15, 0, 9, 7}},
        {1,
         &selected,
         {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}},
         {{255, 255, 255},
          {0, 0, 0},
          {0, 0, 0},
          {255, 255, 255},
          {255, 255, 255},
          {0, 0, 0},
          {0, 0, 0},
          {255, 255, 255},
          {255, 255, 255}},
         {1, 0, 0, 1, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        DisplayBitmap bitmap;
        const int width = static_cast<int>(c.pixels.size());
        ASSERT_TRUE(bitmap.setSize(width, 1));
        fill(bitmap, c.pixels);
        InfoBuffer info(c.bitCount);
        // One row needs at most 4 bytes here: 4 pixels at 8 bits, 5 at 4 bits, 9 at 1 bit. Byte 4
        // must keep its fill.
        std::vector<std::uint8_t> bits(8, 0xAB);
        ASSERT_EQ(GetDIBits(&bitmap, c.palette, 0, 1, bits.data(), info.info(), DIB_RGB_COLORS), 1);
        const RGBQUAD* table = info.info()->bmiColors;
        // memcmp covers the reserved byte too. Entries past the expected ones, up to 2^bitCount,
        // must be all zero.
        for (int i = 0; i < (1 << c.bitCount); ++i) {
            const RGBQUAD want = static_cast<std::size_t>(i) < c.expectedTable.size()
                                     ? c.expectedTable[static_cast<std::size_t>(i)]
                                     : RGBQUAD{0, 0, 0, 0};
            ASSERT_EQ(std::memcmp(&table[i], &want, sizeof want), 0) << "entry " << i;
        }
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(indexAt(bits.data(), x, c.bitCount), c.expectedIndices[static_cast<std::size_t>(x)]) << x;
            EXPECT_EQ(colorOf(table[indexAt(bits.data(), x, c.bitCount)]), c.pixels[static_cast<std::size_t>(x)]);
        }
        // For 9 pixels at 1 bit, (9 + 7) / 8 = 2 bytes are used, so bytes 2 and 3 are padding.
        const int usedBytes = (width * c.bitCount + 7) / 8;
        for (int i = usedBytes; i < 4; ++i)
            EXPECT_EQ(bits[static_cast<std::size_t>(i)], 0) << "padding byte " << i;
        EXPECT_EQ(bits[4], 0xAB);
    }
}

TEST(GetDIBits, ColoursBetweenTableEntriesAreDitheredToTheRightAverage)
{
    // A flat colour that no table holds: the read-back must neither band it to one entry nor
    // drift, so the mean of the mapped colours stays close to it.
    struct Case {
        int bitCount;
        Rgb colour;
        double tolerance;
    };
    const Case cases[] = {{8, {100, 140, 70}, 2.0},
                          {4, {64, 64, 64}, 3.0},
                          {4, {200, 90, 30}, 6.0},
                          {1, {128, 128, 128}, 6.0},
                          {1, {40, 40, 40}, 6.0}};
    constexpr int kSide = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(kSide, kSide));
        fill(bitmap, std::vector<Rgb>(kSide * kSide, c.colour));
        InfoBuffer info(c.bitCount);
        // Rows are rounded up to 32 bits. At 4 bits, 64 pixels are 256 bits, which is 32 bytes; at
        // 1 bit they are 8 bytes.
        const std::size_t rowBytes = static_cast<std::size_t>((kSide * c.bitCount + 31) / 32 * 4);
        std::vector<std::uint8_t> bits(rowBytes * kSide);
        // With no palette passed, each depth falls back to the same fixed table as in the paletted
        // test above.
        ASSERT_EQ(GetDIBits(&bitmap, nullptr, 0, kSide, bits.data(), info.info(), DIB_RGB_COLORS), kSide);
        std::array<double, 3> sum{};
        std::set<int> used;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int index = indexAt(&bits[static_cast<std::size_t>(y) * rowBytes], x, c.bitCount);
                used.insert(index);
                const Rgb mapped = colorOf(info.info()->bmiColors[index]);
                for (std::size_t k = 0; k < 3; ++k)
                    sum[k] += mapped[k];
            }
        EXPECT_GT(used.size(), 1u) << "a colour between entries must mix several";
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k] / (kSide * kSide), c.colour[k], c.tolerance) << "channel " << k;
    }
}

// Each case must get 0: a null or empty bitmap, depths 16, 32 and 0, RLE8 compression, a first
// line equal to the height, a usage other than DIB_RGB_COLORS, and a null BITMAPINFO.
TEST(GetDIBits, RefusesWhatItCannotRead)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(4, 4));
    DisplayBitmap empty;
    std::vector<std::uint8_t> bits(4 * 4 * 4);
    struct Case {
        const char* name;
        HBITMAP bitmap;
        int bitCount;
        DWORD compression;
        unsigned firstLine;
        unsigned usage;
    };
    const Case cases[] = {
        {"null bitmap", nullptr, 24, BI_RGB, 0, DIB_RGB_COLORS},
        {"empty bitmap", &empty, 24, BI_RGB, 0, DIB_RGB_COLORS},
        {"16 bits", &bitmap, 16, BI_RGB, 0, DIB_RGB_COLORS},
        {"32 bits", &bitmap, 32, BI_RGB, 0, DIB_RGB_COLORS},
        {"0 bits", &bitmap, 0, BI_RGB, 0, DIB_RGB_COLORS},
        {"RLE8", &bitmap, 8, BI_RLE8, 0, DIB_RGB_COLORS},
        {"first line past the end", &bitmap, 24, BI_RGB, 4, DIB_RGB_COLORS},
        {"palette indices usage", &bitmap, 8, BI_RGB, 0, 1},
    };
    for (const Case& c : cases) {
        InfoBuffer info(c.bitCount);
        info.info()->bmiHeader.biCompression = c.compression;
        EXPECT_EQ(GetDIBits(c.bitmap, nullptr, c.firstLine, 4, bits.data(), info.info(), c.usage), 0) << c.name;
    }
    EXPECT_EQ(GetDIBits(&bitmap, nullptr, 0, 4, bits.data(), nullptr, DIB_RGB_COLORS), 0);
}

// The 256 entries are distinct. They include every multiple of 51 on each channel (a 6x6x6 cube)
// and all VGA colours.
TEST(HalftonePalette, HoldsTheCubeTheVgaColoursAndGreysWithoutRepeats)
{
    const auto& halftone = platform::halftonePalette();
    std::set<std::array<int, 3>> colours;
    for (const RGBQUAD& entry : halftone)
        colours.insert({entry.rgbRed, entry.rgbGreen, entry.rgbBlue});
    EXPECT_EQ(colours.size(), 256u);
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51)
                EXPECT_TRUE(colours.count({r, g, b})) << r << "," << g << "," << b;
    for (const RGBQUAD& vga : platform::vgaPalette())
        EXPECT_TRUE(colours.count({vga.rgbRed, vga.rgbGreen, vga.rgbBlue}));
    int greys = 0;
    for (const auto& colour : colours)
        greys += colour[0] == colour[1] && colour[1] == colour[2] ? 1 : 0;
    EXPECT_EQ(greys, 6 + 2 + 32); // cube greys, VGA grey and silver, the extra ramp
}

TEST(ColorMapper, EveryMappingGivesTableColoursTheirFirstIndex)
{
    // The VGA colours plus a repeat of silver (7) at the end: every table colour, wherever it
    // stands in the image, must come back as its first entry, with no dither offset or error.
    std::vector<RGBQUAD> table(platform::vgaPalette().begin(), platform::vgaPalette().end());
    // Entry 16 repeats entry 7, so its pixels must come back as 7, the first match.
    table.push_back(table[7]);
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 8 * 17; ++i) {
        // 5 and 17 share no factor, and 85 is a multiple of 17, so every 17-pixel row holds each
        // of the 17 entries exactly once, in the same order.
        const std::size_t entry = static_cast<std::size_t>(i * 5 % 17);
        rgb.insert(rgb.end(), {table[entry].rgbRed, table[entry].rgbGreen, table[entry].rgbBlue});
        expected.push_back(static_cast<std::uint8_t>(entry == 16 ? 7 : entry));
    }
    for (const auto mapping :
         {platform::ColorMapping::Nearest, platform::ColorMapping::Ordered, platform::ColorMapping::ErrorDiffusion}) {
        platform::ColorMapper mapper(table, mapping);
        // The 0xFF fill makes an index the mapper skipped show up as a mismatch.
        std::vector<std::uint8_t> indices(expected.size(), 0xFF);
        mapper.mapRows(rgb.data(), 17 * 3, 17, 8, 3, indices.data(), 17);
        EXPECT_EQ(indices, expected) << static_cast<int>(mapping);
    }
}
