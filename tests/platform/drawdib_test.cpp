/*
 * Tests drawing packed DIBs onto DisplayBitmap surfaces through DrawDibOpen, DrawDibDraw,
 * DrawDibGetPalette, DrawDibRealize and DrawDibClose, plus a round trip back through GetDIBits.
 * makeDib builds the DIB bytes for depths 1 to 32 in either row order, together with the upright
 * RGB image they should produce. The tests draw the DIB and compare pixel by pixel, painting a
 * background first so that untouched or wrongly touched pixels show. They cover exact same-size
 * draws, source and destination rectangles with clipping, stretching, which palette the handle
 * reports, and the inputs it must refuse.
 */
#include "platform/drawdib.h"
#include "platform/halftonepalette.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Keeps only the low 8 bits, so the pattern formulas below wrap instead of overflowing a byte.
std::uint8_t byte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A packed DIB (header, colour table, rows) and the upright RGB image it must draw as.
struct Dib {
    int width = 0;
    int height = 0;
    // The offset of the first stored row from the start of bytes: the header size plus the table
    // size.
    std::size_t pixelOffset = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<Rgb> expected;

    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
    const std::uint8_t* pixels() const { return bytes.data() + pixelOffset; }
    // y counts from the top of the image, whichever order the rows are stored in.
    Rgb at(int x, int y) const { return expected[static_cast<std::size_t>(y * width + x)]; }
};

std::vector<RGBQUAD> distinctTable(int entries)
{
    std::vector<RGBQUAD> table;
    for (int i = 0; i < entries; ++i) // 37 and 91 are odd, so red and green never repeat
        table.push_back(RGBQUAD{byte(255 - i * 13), byte(i * 91 + 5), byte(i * 37 + 11), 0});
    return table;
}

// `indexOf` gives the colour-table index of an upright pixel for paletted depths; other depths
// get a fixed pattern. A table shorter than the depth allows is written with biClrUsed.
Dib makeDib(int bitCount, int width, int height, bool topDown, std::vector<RGBQUAD> table = {},
            std::function<int(int, int)> indexOf = {})
{
    Dib dib;
    dib.width = width;
    dib.height = height;
    // Only depths up to 8 get a colour table and indices; the others store colours directly.
    const bool paletted = bitCount <= 8;
    // With no table given, a full table of 2^bitCount entries is used.
    if (paletted && table.empty())
        table = distinctTable(1 << bitCount);
    if (!indexOf)
        indexOf = [&](int x, int y) { return (x * 3 + y * 5 + 1) % static_cast<int>(table.size()); };
    // Rows are padded to 4 bytes. Width 7 is 28 bits, so 4 bytes, at 4 bits; it is 21 bytes,
    // padded to 24, at 24 bits.
    const std::size_t rowBytes = static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER),
                            width,
                            topDown ? -height : height,
                            1,
                            static_cast<WORD>(bitCount),
                            BI_RGB,
                            static_cast<DWORD>(rowBytes * height),
                            0,
                            0,
                            0,
                            0};
    // biClrUsed is set only for a short table; a full table is left at 0.
    if (paletted && table.size() < (std::size_t{1} << bitCount))
        header.biClrUsed = static_cast<DWORD>(table.size());
    // The rows start right after the table. That lets a draw with a null bits pointer find them.
    dib.pixelOffset = sizeof header + table.size() * sizeof(RGBQUAD);
    // Zero-filled so that indices can be ORed into place and padding stays zero.
    dib.bytes.resize(dib.pixelOffset + rowBytes * static_cast<std::size_t>(height), 0);
    std::memcpy(dib.bytes.data(), &header, sizeof header);
    if (!table.empty())
        std::memcpy(dib.bytes.data() + sizeof header, table.data(), table.size() * sizeof(RGBQUAD));
    // Widens 5 bits to 8 by repeating the top bits: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 =
    // 132.
    const auto widen = [](int five) { return byte((five << 3) | (five >> 2)); };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row =
            dib.bytes.data() + dib.pixelOffset + rowBytes * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            Rgb colour{};
            if (paletted) {
                const int index = indexOf(x, y);
                const RGBQUAD& entry = table[static_cast<std::size_t>(index)];
                colour = {entry.rgbRed, entry.rgbGreen, entry.rgbBlue};
                const int perByte = 8 / bitCount;
                // Packs most significant bits first, with the same shift as the read-back helper.
                // At 4 bits, x = 1 lands in the low nibble of byte 0.
                row[x / perByte] = byte(row[x / perByte] | (index << (8 - bitCount * (x % perByte + 1))));
            } else if (bitCount == 16) {
                const int r = (x * 7 + y) % 32, g = (x + 3 * y) % 32, b = (5 * x + 2 * y) % 32;
                const int value = (r << 10) | (g << 5) | b | 0x8000; // the top bit means nothing
                // The 16-bit value is written low byte first. Red is in bits 10 to 14, green in 5
                // to 9 and blue in 0 to 4.
                row[2 * x] = byte(value);
                row[2 * x + 1] = byte(value >> 8);
                colour = {widen(r), widen(g), widen(b)};
            } else {
                // Stored blue, green, red. At 32 bits the fourth byte is 0x5A, which the expected
                // colour does not include.
                colour = {byte(x * 40 + y), byte(y * 30 + 7), byte(x * y * 11)};
                std::uint8_t* pixel = row + x * (bitCount / 8);
                pixel[0] = colour[2];
                pixel[1] = colour[1];
                pixel[2] = colour[0];
                if (bitCount == 32)
                    pixel[3] = 0x5A;
            }
            dib.expected.push_back(colour);
        }
    }
    return dib;
}

// Builds a bottom-up 24-bit DIB whose four quadrants are colours[0] to [3]: top-left, top-right,
// bottom-left, bottom-right. For side 2, pixel (1, 0) is colours[1].
Dib makeQuadrants(int side, const std::array<Rgb, 4>& colours)
{
    Dib dib = makeDib(24, side, side, false);
    const std::size_t rowBytes = static_cast<std::size_t>((side * 24 + 31) / 32 * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // It overwrites both the pattern makeDib stored and its expected colours.
            const Rgb& colour = colours[static_cast<std::size_t>((y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1))];
            dib.expected[static_cast<std::size_t>(y * side + x)] = colour;
            std::uint8_t* pixel =
                dib.bytes.data() + dib.pixelOffset + rowBytes * static_cast<std::size_t>(side - 1 - y) + 3 * x;
            pixel[0] = colour[2];
            pixel[1] = colour[1];
            pixel[2] = colour[0];
        }
    return dib;
}

Rgb pixelAt(const DisplayBitmap& bitmap, int x, int y)
{
    // The bitmap holds red first, matching Rgb, so no reordering is needed.
    const std::uint8_t* p = bitmap.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Paints a background that no drawn pixel is expected to equal, so any stray write or missed pixel
// shows.
void paint(DisplayBitmap& bitmap, Rgb colour)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            std::memcpy(bitmap.row(y) + 3 * x, colour.data(), 3);
}

// Closes the handle when the test scope ends, including after a failed ASSERT.
struct DrawDibHandle {
    HDRAWDIB handle = DrawDibOpen();
    ~DrawDibHandle() { DrawDibClose(handle); }
};

bool samePalette(HPALETTE palette, std::span<const RGBQUAD> table)
{
    // A null palette never matches. The entries, reserved bytes included, must equal the table
    // byte for byte and be the same count.
    return palette != nullptr && palette->entries.size() == table.size() &&
           std::memcmp(palette->entries.data(), table.data(), table.size() * sizeof(RGBQUAD)) == 0;
}

} // namespace

// Destination extents of -1 take the source's size, and source extents of -1 reach the source's
// edge, so these draws are one-to-one and must be exact.
TEST(DrawDibDraw, SameSizeDrawIsExactForEveryDepthAndRowOrder)
{
    DrawDibHandle drawDib;
    ASSERT_NE(drawDib.handle, nullptr);
    for (const int bitCount : {1, 4, 8, 16, 24, 32})
        for (const bool topDown : {false, true})
            for (const bool pixelsFollowTable : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bitCount << " bits, top-down " << topDown << ", packed " << pixelsFollowTable);
                const Dib dib = makeDib(bitCount, 7, 5, topDown); // odd width: rows need padding
                DisplayBitmap bitmap;
                ASSERT_TRUE(bitmap.setSize(7, 5));
                // A null bits pointer makes the draw read the pixels that follow the table in the
                // packed DIB.
                ASSERT_TRUE(DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, dib.header(),
                                        pixelsFollowTable ? nullptr : dib.pixels(), 0, 0, -1, -1, DDF_HALFTONE));
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 7; ++x)
                        ASSERT_EQ(pixelAt(bitmap, x, y), dib.at(x, y)) << x << "," << y;
            }
}

// ySrc counts from the top of the upright image. The third case places a 5x3 piece at y = -3,
// wholly above the bitmap: nothing may change, yet the call must still succeed.
TEST(DrawDibDraw, SourceRectanglesCountFromTheTopAndDestinationsAreClipped)
{
    DrawDibHandle drawDib;
    const Dib dib = makeDib(8, 6, 5, false);
    const Rgb background{9, 9, 9};
    struct Case {
        int xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
    };
    const Case cases[] = {
        {4, 5, -1, -1, 2, 1, 3, 2},    // a piece of the source, placed inside the bitmap
        {-2, 6, 6, 5, 0, 0, -1, -1},   // the whole source, hanging off the left and bottom edges
        {7, -3, -1, -1, 1, 2, -1, -1}, // extents to the source's edge, off the top and right
    };
    for (const Case& c : cases) {
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(10, 8));
        paint(bitmap, background);
        ASSERT_TRUE(DrawDibDraw(drawDib.handle, bitmap.surface(), c.xDst, c.yDst, c.dxDst, c.dyDst, dib.header(),
                                dib.pixels(), c.xSrc, c.ySrc, c.dxSrc, c.dySrc, 0));
        // The drawn size follows the source extents: -1 means up to the source's edge, for example
        // 6 - 1 = 5.
        const int width = c.dxSrc == -1 ? 6 - c.xSrc : c.dxSrc;
        const int height = c.dySrc == -1 ? 5 - c.ySrc : c.dySrc;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const int sx = x - c.xDst, sy = y - c.yDst;
                // The visible part of the drawn rectangle: pixels outside it, including the
                // clipped-off part, keep the background.
                const bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
                ASSERT_EQ(pixelAt(bitmap, x, y), inside ? dib.at(c.xSrc + sx, c.ySrc + sy) : background)
                    << "case at " << c.xDst << "," << c.yDst << " pixel " << x << "," << y;
            }
    }
}

// A 2x2 source stretched to 40x30 must keep its corners exact (tolerance 0). Shrinking 40 to 10 or
// 8 may blend slightly near the corners.
TEST(DrawDibDraw, StretchAndShrinkFillTheRectangleAndKeepFlatAreas)
{
    DrawDibHandle drawDib;
    const std::array<Rgb, 4> colours = {Rgb{255, 0, 0}, Rgb{0, 200, 0}, Rgb{20, 40, 255}, Rgb{200, 100, 50}};
    struct Case {
        int sourceSide;
        int dxDst, dyDst;
        int tolerance;
    };
    const Case cases[] = {{2, 40, 30, 0}, {40, 10, 12, 2}, {40, 8, 50, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceSide << " -> " << c.dxDst << "x" << c.dyDst);
        const Dib dib = makeQuadrants(c.sourceSide, colours);
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(60, 60));
        const Rgb background{1, 2, 3};
        paint(bitmap, background);
        ASSERT_TRUE(DrawDibDraw(drawDib.handle, bitmap.surface(), 5, 6, c.dxDst, c.dyDst, dib.header(), dib.pixels(), 0,
                                0, -1, -1, 0));
        // Sample each quadrant's outer corner, away from where the quadrants blend.
        const int left = 5, top = 6, right = 5 + c.dxDst - 1, bottom = 6 + c.dyDst - 1;
        const std::array<std::pair<int, int>, 4> corners = {
            std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (std::size_t q = 0; q < 4; ++q) {
            const Rgb got = pixelAt(bitmap, corners[q].first, corners[q].second);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], colours[q][k], c.tolerance) << "quadrant " << q << " channel " << k;
        }
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                // Every pixel of the destination rectangle must be written, and none outside it.
                const bool inside = x >= left && x <= right && y >= top && y <= bottom;
                if (!inside)
                    ASSERT_EQ(pixelAt(bitmap, x, y), background) << x << "," << y;
                else
                    ASSERT_NE(pixelAt(bitmap, x, y), background) << x << "," << y;
            }
    }
}

// The handle reports the halftone palette until a paletted DIB is drawn. It then reports exactly
// that DIB's table, here 5 entries given by biClrUsed. After a 24-bit draw it goes back to
// halftone.
TEST(DrawDibGetPalette, IsTheLastSourceTableOrTheHalftonePalette)
{
    DrawDibHandle drawDib;
    const auto& halftone = platform::halftonePalette();
    EXPECT_TRUE(samePalette(DrawDibGetPalette(drawDib.handle), halftone)) << "before any draw";

    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(4, 4));
    const std::vector<RGBQUAD> shortTable = distinctTable(5);
    const Dib paletted = makeDib(4, 4, 4, false, shortTable);
    ASSERT_TRUE(
        DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, paletted.header(), nullptr, 0, 0, -1, -1, 0));
    const HPALETTE palette = DrawDibGetPalette(drawDib.handle);
    EXPECT_TRUE(samePalette(palette, shortTable));
    EXPECT_EQ(DrawDibRealize(drawDib.handle, bitmap.surface(), false), 0u);

    const Dib trueColour = makeDib(24, 4, 4, false);
    ASSERT_TRUE(
        DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, trueColour.header(), nullptr, 0, 0, -1, -1, 0));
    EXPECT_TRUE(samePalette(DrawDibGetPalette(drawDib.handle), halftone));
    EXPECT_EQ(DrawDibGetPalette(nullptr), nullptr);
}

TEST(DrawDibRoundTrip, PalettedImageReadBackWithItsOwnPaletteGivesBackItsIndices)
{
    // Entry 200 repeats entry 10's colour: its pixels must come back as 10, the first match.
    std::vector<RGBQUAD> repeating = distinctTable(256);
    repeating[200] = repeating[10];
    struct Case {
        const char* name;
        int bitCount;
        std::vector<RGBQUAD> table;
    };
    const Case cases[] = {
        {"8 bits, full table with a repeat", 8, repeating},
        {"8 bits, 20 colours", 8, distinctTable(20)},
        {"4 bits", 4, distinctTable(16)},
    };
    constexpr int kWidth = 13, kHeight = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int entries = static_cast<int>(c.table.size());
        // Pixel (0, 0) uses index 200 modulo the table size: 200 for 256 entries, 0 for 20 entries
        // and 8 for 16.
        const auto indexOf = [&](int x, int y) {
            return x == 0 && y == 0 ? 200 % entries : (x * 17 + y * 29) % entries;
        };
        const Dib dib = makeDib(c.bitCount, kWidth, kHeight, false, c.table, indexOf);
        DrawDibHandle drawDib;
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(kWidth, kHeight));
        ASSERT_TRUE(DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, kWidth, kHeight, dib.header(), dib.pixels(), 0,
                                0, kWidth, kHeight, DDF_HALFTONE));
        // The bitmap is given the handle's palette and realized, so the read-back below uses the
        // draw's own table.
        bitmap.setPalette(DrawDibGetPalette(drawDib.handle));
        DrawDibRealize(drawDib.handle, bitmap.surface(), false);

        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* readInfo = reinterpret_cast<BITMAPINFO*>(info.data());
        readInfo->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        // 13 one-byte indices padded to 16. The header's positive height means bottom-up, hence
        // the row kHeight - 1 - y below.
        const std::size_t rowBytes = 16;
        std::vector<std::uint8_t> bits(rowBytes * kHeight);
        ASSERT_EQ(GetDIBits(&bitmap, bitmap.palette(), 0, kHeight, bits.data(), readInfo, DIB_RGB_COLORS), kHeight);
        // For a short table only its own entries are compared; the rest of the 256 are not checked
        // here.
        EXPECT_EQ(std::memcmp(readInfo->bmiColors, c.table.data(), c.table.size() * sizeof(RGBQUAD)), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int want = indexOf(x, y);
                if (want == 200 && c.bitCount == 8 && entries == 256)
                    want = 10;
                ASSERT_EQ(bits[static_cast<std::size_t>(kHeight - 1 - y) * rowBytes + static_cast<std::size_t>(x)],
                          want)
                    << x << "," << y;
            }
        // Drops the bitmap's pointer to the palette that belongs to the handle before both leave
        // the loop scope.
        bitmap.releasePalette();
    }
}

// Every refused draw must return false and leave the painted background untouched. The header is
// spoiled one field at a time, or the rectangles are put out of range.
TEST(DrawDibDraw, RefusesBadSourcesAndRectanglesWithoutTouchingTheBitmap)
{
    DrawDibHandle drawDib;
    struct Case {
        const char* name;
        std::function<void(BITMAPINFOHEADER&)> spoil;
        std::array<int, 8> rectangles; // xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc
    };
    const std::array<int, 8> whole = {0, 0, -1, -1, 0, 0, -1, -1};
    const auto keep = [](BITMAPINFOHEADER&) {};
    const Case cases[] = {
        {"RLE8", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, whole},
        {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }, whole},
        {"2 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, whole},
        {"0 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }, whole},
        {"core header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, whole},
        {"huge header", [](BITMAPINFOHEADER& h) { h.biSize = 0xFFFFFFFF; }, whole},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, whole},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }, whole},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, whole},
        {"width overflowing a row", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; }, whole},
        {"most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT_MIN; }, whole},
        {"too many colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }, whole},
        {"huge colour count", [](BITMAPINFOHEADER& h) { h.biClrUsed = 0xFFFFFFFF; }, whole},
        {"source left of the image", keep, {0, 0, -1, -1, -1, 0, 2, 2}},
        {"source past the right edge", keep, {0, 0, -1, -1, 3, 0, 2, 2}},
        {"source past the bottom", keep, {0, 0, -1, -1, 0, 4, -1, -1}},
        {"zero source width", keep, {0, 0, -1, -1, 0, 0, 0, 2}},
        {"most negative source origin", keep, {0, 0, -1, -1, INT_MIN, 0, -1, -1}},
        {"zero destination", keep, {0, 0, 0, 4, 0, 0, -1, -1}},
        {"mirrored destination", keep, {0, 0, -4, 4, 0, 0, -1, -1}},
        {"destination beyond 64 Mi pixels", keep, {0, 0, 32767, 32767, 0, 0, -1, -1}},
    };
    const Rgb background{7, 8, 9};
    for (const Case& c : cases) {
        // Rebuilt each time because spoil changes it in place. The full 256-entry table keeps
        // biClrUsed at 0 until a case sets it.
        Dib dib = makeDib(8, 4, 4, false, distinctTable(256));
        c.spoil(*dib.header());
        DisplayBitmap bitmap;
        ASSERT_TRUE(bitmap.setSize(4, 4));
        paint(bitmap, background);
        const auto& r = c.rectangles;
        EXPECT_FALSE(DrawDibDraw(drawDib.handle, bitmap.surface(), r[0], r[1], r[2], r[3], dib.header(), nullptr, r[4],
                                 r[5], r[6], r[7], 0))
            << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(pixelAt(bitmap, x, y), background) << c.name;
    }
    // 1 bit with more than two colours, and 24 bits with an optional table beyond 256 entries.
    Dib mono = makeDib(1, 4, 4, false);
    // A 1-bit DIB can have at most two colours, so three is refused.
    mono.header()->biClrUsed = 3;
    Dib trueColour = makeDib(24, 4, 4, false);
    // At 24 bits a table is optional, but it may not hold more than 256 entries.
    trueColour.header()->biClrUsed = 300;
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(4, 4));
    EXPECT_FALSE(DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, mono.header(), nullptr, 0, 0, -1, -1, 0));
    EXPECT_FALSE(
        DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, trueColour.header(), nullptr, 0, 0, -1, -1, 0));

    const Dib good = makeDib(24, 4, 4, false);
    // A null handle, surface or header is refused. Closing a null handle reports failure too.
    EXPECT_FALSE(DrawDibDraw(nullptr, bitmap.surface(), 0, 0, -1, -1, good.header(), nullptr, 0, 0, -1, -1, 0));
    EXPECT_FALSE(DrawDibDraw(drawDib.handle, nullptr, 0, 0, -1, -1, good.header(), nullptr, 0, 0, -1, -1, 0));
    EXPECT_FALSE(DrawDibDraw(drawDib.handle, bitmap.surface(), 0, 0, -1, -1, nullptr, nullptr, 0, 0, -1, -1, 0));
    EXPECT_FALSE(DrawDibClose(nullptr));
}
