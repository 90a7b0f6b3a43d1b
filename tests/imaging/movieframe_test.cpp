/*
 * Tests for LoadMovieFrame, which reads an image file into a TDIB and brings it to the frame size
 * and colour count held in a MovieFormat. When the format's size is 0 x 0, the first frame sets
 * it. A frame that already has the movie's size and depth is kept as read, and other frames are
 * drawn into the work bitmap and read back. The fixture points the profile and scratch folders
 * into a temporary folder and sends every prompt to a scripted prompter. Helpers write BMP
 * fixtures and read back the colour table after the header, so the tests can compare pixel bytes,
 * headers and tables.
 */
#include "imaging/movieframe.h"

#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "platform/drawdib.h"
#include "platform/folders.h"
#include "platform/halftonepalette.h"
#include "platform/prompter.h"
#include "support/dibfixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::TestDib;

// A 24-bit image whose left half is one colour and right half another.
TestDib twoColourDib(int width, int height, std::uint32_t left, std::uint32_t right)
{
    // Rows of a 24-bit DIB are padded to four bytes, so the stride is taken from the buffer rather
    // than from 3 * width. At width 6 that gives 20 bytes, not 18.
    TestDib dib = testsupport::makeTestDib(width, height, 24, 0, 0);
    const std::size_t rowBytes = dib.bits.size() / static_cast<std::size_t>(height);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // For width 6, columns 0 to 2 take the left colour and 3 to 5 the right one. An odd
            // width gives its middle column to the right half.
            const std::uint32_t colour = x < width / 2 ? left : right;
            std::uint8_t* pixel = dib.bits.data() + rowBytes * static_cast<std::size_t>(row) + 3 * x;
            // DIB pixels are stored blue, green, red, so 0xFF0000 puts 0xFF in pixel[2].
            pixel[0] = static_cast<std::uint8_t>(colour);
            pixel[1] = static_cast<std::uint8_t>(colour >> 8);
            pixel[2] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
    return dib;
}

std::vector<RGBQUAD> colourTable(const TDIB& dib)
{
    // Whatever follows the BITMAPINFOHEADER in BitmapInfo is counted as RGBQUAD entries. A DIB
    // with nothing after the header gives an empty vector.
    std::vector<RGBQUAD> entries((dib.BitmapInfo.size() - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD));
    std::memcpy(entries.data(), dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER), entries.size() * sizeof(RGBQUAD));
    return entries;
}

// rgbReserved is left out, so only the visible colour is compared.
bool sameColour(RGBQUAD a, RGBQUAD b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

class LoadMovieFrameTest : public ::testing::Test {
protected:
    // Every test reads and writes its profile and scratch files under this test's own scratch
    // folder.
    LoadMovieFrameTest() { overrideFolders(m_folder.file("profile"), m_folder.file("scratch")); }
    ~LoadMovieFrameTest() override { overrideFolders("", ""); }

    // Writes the fixture as a BMP file in the scratch folder and returns its full path for
    // LoadMovieFrame.
    std::string bmp(const std::string& name, const TestDib& dib)
    {
        const std::string file = m_folder.file(name);
        testsupport::writeBmpFile(file, dib);
        return file;
    }

    // The work bitmap stays 0 x 0 until LoadMovieFrame draws into it.
    static bool wasRedrawn(const TDIB& dib) { return dib.Bitmap->width() != 0; }

    testsupport::ScratchFolder m_folder;
    // The recorded messages let a test count what the loader told the user.
    ScriptedPrompter m_prompter;
    // Declared after m_prompter, so the prompter exists before it is installed here and is
    // destroyed only after this member.
    ScopedPrompter m_scopedPrompter{m_prompter};
};

TEST_F(LoadMovieFrameTest, TrueColourImageTo256ColoursUsesDrawDibPaletteAndNegativeInvertsTheTableOnly)
{
    const std::string name = bmp("photo.bmp", testsupport::makeTestDib(12, 9, 24, 0, 42));

    TDIB plain;
    // A size of 0 x 0 lets this first frame fix the movie's width and height, as checked just
    // below.
    MovieFormat plainFormat{0, 0, kColorDepth256Colors};
    ASSERT_TRUE(LoadMovieFrame(plain, name, plainFormat));
    EXPECT_EQ(plainFormat.width, 12);
    EXPECT_EQ(plainFormat.height, 9);
    ASSERT_EQ(plain.header()->biBitCount, 8);
    EXPECT_EQ(plain.header()->biClrUsed, 256u);
    EXPECT_EQ(plain.header()->biWidth, 12);
    EXPECT_EQ(plain.header()->biHeight, 9);
    const std::vector<RGBQUAD> plainTable = colourTable(plain);
    // The 8-bit result carries a full 256-entry table, although the source had none.
    ASSERT_EQ(plainTable.size(), 256u);
    // A true-colour source brings no table: DrawDib draws with its halftone palette.
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_TRUE(sameColour(plainTable[i], platform::halftonePalette()[i])) << "entry " << i;

    // Same file and depth as above, now with the negative effect switched on.
    TDIB negative;
    negative.ApplyEffect = true;
    negative.ColorEffect = kColorEffectNegative;
    MovieFormat format{0, 0, kColorDepth256Colors};
    ASSERT_TRUE(LoadMovieFrame(negative, name, format));
    // Comparing against the plain load shows that the effect only rewrites the table.
    EXPECT_EQ(negative.Bits, plain.Bits) << "the effect must leave every pixel index as it was";
    const std::vector<RGBQUAD> negativeTable = colourTable(negative);
    ASSERT_EQ(negativeTable.size(), 256u);
    // Each entry must be NegativeColor of the matching entry in the plain table.
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_TRUE(sameColour(negativeTable[i], NegativeColor({}, plainTable[i]))) << "entry " << i;
}

// An 8-bit frame of the movie's size only changes depth for a true-colour movie; that takes a
// shorter way than the work bitmap, which must give exactly what drawing and reading back gives:
// odd widths (row padding), a short colour table (indices past it are black) and the effect.
TEST_F(LoadMovieFrameTest, EightBitFrameRaisedToTrueColourEqualsDrawingAndReadingBack)
{
    // At width 13, each 8-bit row is 13 bytes padded to 16, which exercises the row padding.
    TestDib source = testsupport::makeTestDib(13, 7, 8, 5, 6);
    // Only 100 table entries are kept, so any index from 100 upward points past the table.
    source.colors.resize(100);
    source.header.biClrUsed = 100;
    const std::string name = bmp("short-table.bmp", source);

    // The reference is built once without the effect and once with the negative effect.
    for (const bool negative : {false, true}) {
        SCOPED_TRACE(negative);
        // The reference goes the long way by hand: load, size the work bitmap, draw with
        // halftoning, then read back as true colour.
        TDIB drawn;
        ASSERT_TRUE(drawn.LoadFromFile(name));
        ASSERT_TRUE(drawn.Bitmap->setSize(13, 7));
        ASSERT_TRUE(DrawDibDraw(drawn.DrawDibHandle, drawn.Bitmap->surface(), 0, 0, 13, 7, drawn.header(),
                                drawn.Bits.data(), 0, 0, -1, -1, DDF_HALFTONE));
        drawn.RefreshFromBitmap(kColorDepthTrueColor);
        if (negative) {
            drawn.ColorEffect = kColorEffectNegative;
            drawn.ApplyColorEffect();
        }

        TDIB dib;
        dib.ApplyEffect = negative;
        dib.ColorEffect = kColorEffectNegative;
        // The format already has the file's size, so only the depth has to change.
        MovieFormat format{13, 7, kColorDepthTrueColor};
        ASSERT_TRUE(LoadMovieFrame(dib, name, format));
        // The work bitmap keeps its 0 x 0 size, which shows it was never drawn into.
        EXPECT_FALSE(wasRedrawn(dib)) << "the short way was not taken";
        ASSERT_EQ(dib.InfoSize, drawn.InfoSize);
        EXPECT_EQ(dib.BitmapInfo, drawn.BitmapInfo);
        EXPECT_EQ(dib.ImageSize, drawn.ImageSize);
        EXPECT_EQ(dib.Bits, drawn.Bits);
    }
}

// 10 x 6 at 8 bits is already the movie's size and depth at 256 colours, so the pixels come
// through untouched.
TEST_F(LoadMovieFrameTest, MatchingFrameIsTakenAsItIsAndStillGetsTheEffect)
{
    const TestDib source = testsupport::makeTestDib(10, 6, 8, 21, 22);
    const std::string name = bmp("frame.bmp", source);
    TDIB dib;
    dib.ApplyEffect = true;
    dib.ColorEffect = kColorEffectNegative;
    MovieFormat format{10, 6, kColorDepth256Colors};
    ASSERT_TRUE(LoadMovieFrame(dib, name, format));
    EXPECT_FALSE(wasRedrawn(dib));
    EXPECT_EQ(dib.Bits, source.bits);
    const std::vector<RGBQUAD> table = colourTable(dib);
    ASSERT_EQ(table.size(), source.colors.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_TRUE(sameColour(table[i], NegativeColor({}, source.colors[i]))) << "entry " << i;
}

// The format starts at 0 x 0, so 6 x 4 from the first file becomes the movie's size for every
// later frame.
TEST_F(LoadMovieFrameTest, FirstFrameFixesTheSizeAndABiggerOneIsShrunkToIt)
{
    constexpr std::uint32_t kRed = 0xFF0000;
    constexpr std::uint32_t kBlue = 0x0000FF;
    const TestDib first = twoColourDib(6, 4, kRed, kBlue);
    TDIB dib;
    MovieFormat format{0, 0, kColorDepthTrueColor};
    ASSERT_TRUE(LoadMovieFrame(dib, bmp("first.bmp", first), format));
    EXPECT_EQ(format.width, 6);
    EXPECT_EQ(format.height, 4);
    // A 24-bit file already matches a true-colour movie, so it is kept as read.
    EXPECT_FALSE(wasRedrawn(dib)) << "the first frame already has the colour count";
    EXPECT_EQ(dib.Bits, first.bits);

    // A frame ten times as large in each direction goes through the work bitmap and comes out at 6
    // x 4.
    ASSERT_TRUE(LoadMovieFrame(dib, bmp("bigger.bmp", twoColourDib(60, 40, kRed, kBlue)), format));
    EXPECT_EQ(format.width, 6);
    EXPECT_EQ(format.height, 4);
    ASSERT_EQ(dib.header()->biBitCount, 24);
    EXPECT_EQ(dib.header()->biWidth, 6);
    EXPECT_EQ(dib.header()->biHeight, 4);
    EXPECT_EQ(dib.header()->biClrUsed, 0u);
    // 6 pixels * 3 bytes = 18, padded to 20 per row, and 4 rows give 80 bytes.
    ASSERT_EQ(dib.Bits.size(), 20u * 4u); // 18 bytes of pixels padded to 20
    // The outer columns lie well inside each half, so scaling keeps their colour.
    for (int row = 0; row < 4; ++row) {
        // Column 0 of 6 maps into the red source columns 0 to 29, and column 5 into the blue
        // columns 30 to 59.
        EXPECT_EQ(testsupport::dibPixel(dib.Bits, 6, 24, 0, row), kRed) << "row " << row;
        EXPECT_EQ(testsupport::dibPixel(dib.Bits, 6, 24, 5, row), kBlue) << "row " << row;
    }
}

// A frame is kept only when its bit count is the one for the colour count: 1 bit for 2, 4 bits for
// 16, 8 bits for 256 and 24 bits for true colour (0). Any other pairing is redrawn at the matching
// depth. An 8-bit file with only 16 table entries is one such case.
TEST_F(LoadMovieFrameTest, FrameIsTakenAsItIsOnlyWhenColourCountAndDepthAgree)
{
    struct Case {
        const char* what;
        int bitCount;   // of the file
        int tableSize;  // entries written (biClrUsed), paletted files only
        int colorCount; // of the movie
        bool redrawn;
        int resultBitCount;
    };
    const Case cases[] = {
        {"1 bit at 2 colours", 1, 2, 2, false, 1},
        {"4 bits at 16 colours", 4, 16, 16, false, 4},
        {"8 bits at 256 colours", 8, 256, 256, false, 8},
        {"24 bits at true colour", 24, 0, 0, false, 24},
        {"24 bits at 2 colours", 24, 0, 2, true, 1},
        {"8 bits at 16 colours", 8, 256, 16, true, 4},
        {"8 bits with a 16-entry table at 16 colours", 8, 16, 16, true, 4},
        {"32 bits at true colour", 32, 0, 0, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 32-bit case starts from a 24-bit fixture and is rewritten below.
        TestDib source = testsupport::makeTestDib(8, 5, c.bitCount == 32 ? 24 : c.bitCount, 1, 2);
        if (c.bitCount == 8 && c.tableSize < 256) {
            // Indices must stay below the table: use entries 0..15 only.
            for (std::uint8_t& index : source.bits)
                index &= 0x0F;
            source.colors.resize(static_cast<std::size_t>(c.tableSize));
            source.header.biClrUsed = static_cast<DWORD>(c.tableSize);
        }
        if (c.bitCount == 32) {
            // 8 pixels of 4 bytes make rows of 32 bytes: rebuild the rows from the 24-bit ones.
            std::vector<std::uint8_t> rows;
            for (int row = 0; row < 5; ++row) {
                for (int x = 0; x < 8; ++x) {
                    // Each 24-bit pixel is copied out and a zero fourth byte is appended. A row of
                    // 8 * 4 = 32 bytes needs no padding.
                    const std::uint32_t value = testsupport::dibPixel(source.bits, 8, 24, x, row);
                    rows.insert(rows.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                             static_cast<std::uint8_t>(value >> 16), 0});
                }
            }
            source.bits = rows;
            source.header.biBitCount = 32;
            // 5 rows of 32 bytes give a biSizeImage of 160.
            source.header.biSizeImage = static_cast<DWORD>(rows.size());
        }
        TDIB dib;
        MovieFormat format{8, 5, c.colorCount};
        ASSERT_TRUE(LoadMovieFrame(dib, bmp("case.bmp", source), format));
        EXPECT_EQ(wasRedrawn(dib), c.redrawn);
        EXPECT_EQ(dib.header()->biBitCount, c.resultBitCount);
        // biClrUsed must equal the movie's colour count, including 0 for true colour.
        EXPECT_EQ(dib.header()->biClrUsed, static_cast<DWORD>(c.colorCount));
        EXPECT_EQ(dib.header()->biWidth, 8);
        EXPECT_EQ(dib.header()->biHeight, 5);
        // Only a kept frame can be compared byte for byte with its source.
        if (!c.redrawn) {
            EXPECT_EQ(dib.Bits, source.bits);
        }
    }
}

TEST_F(LoadMovieFrameTest, RefusesWhatCannotBecomeAFrame)
{
    const std::string good = bmp("good.bmp", testsupport::makeTestDib(4, 4, 24, 0, 1));
    TDIB dib;

    MovieFormat format{0, 0, kColorDepthTrueColor};
    // The file was never written. The call returns false, prompts once, and leaves format.width at
    // 0.
    EXPECT_FALSE(LoadMovieFrame(dib, m_folder.file("missing.bmp"), format));
    EXPECT_EQ(m_prompter.messages.size(), 1u) << "the loader says why";
    EXPECT_EQ(format.width, 0) << "a refused frame fixes nothing";

    // A .gif path that the test never creates is refused as well.
    EXPECT_FALSE(LoadMovieFrame(dib, m_folder.file("picture.gif"), format));

    // A readable file is still refused for a colour count of 7 or a negative width.
    MovieFormat oddCount{0, 0, 7};
    EXPECT_FALSE(LoadMovieFrame(dib, good, oddCount));
    MovieFormat negative{-4, 4, kColorDepthTrueColor};
    EXPECT_FALSE(LoadMovieFrame(dib, good, negative));

    // A size whose 24-bit frame passes the largest image size cannot be read back: no frame, and
    // above all no "true" with an empty DIB for the writer to trust.
    MovieFormat huge{32767, 21846, kColorDepthTrueColor};
    // At 32767 pixels a 24-bit row is 98301 bytes, padded to 98304. Times 21846 rows that is
    // 2147549184, just above 2147483647.
    EXPECT_FALSE(LoadMovieFrame(dib, good, huge));
}

} // namespace
