#include "imaging/bitmapfile.h"
#include "imaging/dib.h"
#include "imaging/jpegoptions.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Upright 2 x 2 picture: black, white on the top row; red, blue on the bottom row.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
const std::array<std::array<Rgb, 2>, 2> kPicture{{{kBlack, kWhite}, {kRed, kBlue}}};

void put32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// kPicture as the bottom-up 24-bit rows of a DIB.
Bytes pictureRows()
{
    Bytes bits;
    for (int row = 1; row >= 0; --row) {
        for (const Rgb& rgb : kPicture[static_cast<std::size_t>(row)])
            bits.insert(bits.end(), {rgb[2], rgb[1], rgb[0]});
        bits.insert(bits.end(), 2, 0);
    }
    return bits;
}

Bytes pictureFile()
{
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 10, 54);
    put32(file, 14, 40);
    put32(file, 18, 2);
    put32(file, 22, 2);
    file[26] = 1;
    file[28] = 24;
    const Bytes bits = pictureRows();
    file.insert(file.end(), bits.begin(), bits.end());
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    return file;
}

void writeFile(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Rgb tableColor(const TDIB& dib, unsigned index)
{
    RGBQUAD quad{};
    std::memcpy(&quad, dib.BitmapInfo.data() + 40 + 4 * index, 4);
    return {quad.rgbRed, quad.rgbGreen, quad.rgbBlue};
}

unsigned indexAt(const TDIB& dib, int x, int storedRow)
{
    const int bitCount = dib.header()->biBitCount;
    const std::size_t rowBytes = ((static_cast<std::size_t>(dib.header()->biWidth) * bitCount + 31) / 32) * 4;
    const std::uint8_t byte = dib.Bits[storedRow * rowBytes + static_cast<std::size_t>(x * bitCount / 8)];
    const int shift = 8 - bitCount - (x * bitCount) % 8;
    return (byte >> shift) & ((1u << bitCount) - 1);
}

// Points the scratch root at a fresh folder for the test and puts it back after.
class DibTest : public ::testing::Test {
protected:
    DibTest()
    {
        overrideFolders(m_scratch.file("profile"), m_scratch.file("scratch"));
        std::filesystem::create_directories(m_scratch.file("scratch/Temp"));
    }
    ~DibTest() override { overrideFolders("", ""); }

    std::string file(const std::string& name) const { return m_scratch.file(name); }

    testsupport::ScratchFolder m_scratch;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scope{m_prompter};
};

TEST_F(DibTest, StartsEmptyWithAnEmptyWorkBitmap)
{
    TDIB dib;
    EXPECT_NE(dib.DrawDibHandle, nullptr);
    ASSERT_NE(dib.Bitmap, nullptr);
    EXPECT_EQ(dib.Bitmap->width(), 0);
    EXPECT_EQ(dib.Bitmap->height(), 0);
    EXPECT_TRUE(dib.empty());
    EXPECT_TRUE(dib.BitmapInfo.empty() && dib.Bits.empty());
    EXPECT_FALSE(dib.ApplyEffect);
    EXPECT_EQ(dib.ColorEffect, 0);
    EXPECT_EQ(dib.StatusLabel, nullptr);
}

// Decoding straight into the blocks gives what the bitmap file of the same picture reads back as,
// for every kind of JPEG output and for Targa, and leaves no file behind.
TEST_F(DibTest, DecodedImagesEqualTheirBitmapFilesReadBack)
{
    const std::string colour = file("colour.jpg");
    const std::string grey = file("grey.jpg");
    ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -f lavfi -i testsrc=s=37x23 -frames:v 1 -y '" + colour + "'"),
              0);
    ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -f lavfi -i testsrc=s=37x23 -frames:v 1 -pix_fmt gray -y '" +
                                      grey + "'"),
              0);
    // 3 x 2 pixels of 24-bit Targa, bottom row first.
    writeFile(file("six.tga"), {0,   0, 2, 0, 0,   0, 0, 0, 0,   0,  0,  0,  3,  0,  2,  0,  24, 0,
                                255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    struct Case {
        std::string name;
        int colors; // the decoding options' colour count: 0 = true colour
        int bitCount;
    };
    const JpegDecodeOptions saved = jpegDecodeOptions();
    for (const Case& c : {Case{colour, 256, 8}, Case{colour, 0, 24}, Case{grey, 256, 8}, Case{grey, 0, 24},
                          Case{file("six.tga"), 256, 24}}) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.colors) + " colours");
        jpegDecodeOptions().Colors = c.colors;
        jpegDecodeOptions().Quantize = c.colors != 0;
        const std::string copy = file("copy.bmp");
        ASSERT_TRUE(DecodeToBitmapFile(c.name, copy, nullptr));
        TDIB fromFile;
        ASSERT_TRUE(fromFile.LoadFromFile(copy));
        std::filesystem::remove(copy);
        TDIB decoded;
        ASSERT_TRUE(decoded.LoadFromFile(c.name));
        EXPECT_EQ(decoded.header()->biBitCount, c.bitCount);
        EXPECT_EQ(decoded.InfoSize, fromFile.InfoSize);
        EXPECT_EQ(decoded.ImageSize, fromFile.ImageSize);
        EXPECT_TRUE(decoded.BitmapInfo == fromFile.BitmapInfo);
        EXPECT_TRUE(decoded.Bits == fromFile.Bits);
    }
    jpegDecodeOptions() = saved;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(file("scratch")))
        if (entry.is_regular_file())
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(DibTest, LoadsBitmapsWhateverTheCaseOfTheirExtension)
{
    const Bytes picture = pictureFile();
    for (const char* name : {"a.bmp", "b.BMP", "c.Bmp"}) {
        SCOPED_TRACE(name);
        writeFile(file(name), picture);
        TDIB dib;
        ASSERT_TRUE(dib.LoadFromFile(file(name)));
        EXPECT_EQ(dib.InfoSize, 40);
        EXPECT_EQ(dib.ImageSize, 16);
        EXPECT_EQ(dib.Bits, pictureRows());
    }
    EXPECT_TRUE(m_prompter.messages.empty());
}

// A failed decode keeps the previous image; an unknown extension fails without a word, even
// when the file is a perfectly good bitmap.
TEST_F(DibTest, DecodeFailuresAndUnknownExtensionsKeepThePreviousImage)
{
    writeFile(file("good.bmp"), pictureFile());
    writeFile(file("bitmap.gif"), pictureFile());
    writeFile(file("broken.jpg"), {0x12, 0x34, 0x56});
    writeFile(file("broken.TGA"), {0x12, 0x34, 0x56});
    struct Case {
        const char* name;
        std::vector<std::string> labelTexts;
    };
    for (const Case& c : {Case{"bitmap.gif", {}}, Case{"broken.jpg", {"Decoding JPEG file.", "Unable to Decode JPEG."}},
                          Case{"broken.TGA", {"Unable to Decode TGA."}}, Case{"no-extension", {}}}) {
        SCOPED_TRACE(c.name);
        RecordingLabel label;
        TDIB dib;
        ASSERT_TRUE(dib.LoadFromFile(file("good.bmp")));
        dib.StatusLabel = &label;
        EXPECT_FALSE(dib.LoadFromFile(file(c.name)));
        EXPECT_EQ(label.history, c.labelTexts);
        EXPECT_EQ(dib.Bits, pictureRows());
        EXPECT_EQ(dib.InfoSize, 40);
    }
    for (const std::string& message : m_prompter.messages)
        EXPECT_EQ(message.find("Invalid Windows Bitmap"), std::string::npos) << message;
}

TEST_F(DibTest, AFailedBitmapReadLeavesTheObjectEmpty)
{
    writeFile(file("good.bmp"), pictureFile());
    Bytes broken = pictureFile();
    broken[26] = 2; // two planes
    writeFile(file("broken.bmp"), broken);

    TDIB dib;
    ASSERT_TRUE(dib.LoadFromFile(file("good.bmp")));
    EXPECT_FALSE(dib.LoadFromFile(file("broken.bmp")));
    EXPECT_TRUE(dib.empty());
    EXPECT_TRUE(dib.BitmapInfo.empty() && dib.Bits.empty());
    EXPECT_EQ(m_prompter.messages, std::vector<std::string>{file("broken.bmp") + " is an Invalid Windows Bitmap"});
}

TEST_F(DibTest, DecodedTargaFilesLoadWithoutALabel)
{
    // An uncompressed 24-bit Targa image of 2 x 1 pixels, bottom row first: blue, then red.
    const Bytes targa = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 255, 0, 0, 0, 0, 255};
    writeFile(file("pair.tga"), targa);
    RecordingLabel label;
    TDIB dib;
    dib.StatusLabel = &label;
    ASSERT_TRUE(dib.LoadFromFile(file("pair.tga")));
    EXPECT_EQ(dib.header()->biWidth, 2);
    EXPECT_EQ(dib.header()->biBitCount, 24);
    EXPECT_EQ(dib.Bits, (Bytes{255, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_TRUE(label.history.empty());
}

TEST_F(DibTest, DecodedJpegFilesLoadAndClearTheLabel)
{
    const std::string jpeg = file("red.jpg");
    ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -f lavfi -i color=c=red:s=16x8 -frames:v 1 -y '" + jpeg + "'"),
              0);
    RecordingLabel label;
    TDIB dib;
    dib.StatusLabel = &label;
    ASSERT_TRUE(dib.LoadFromFile(jpeg));
    EXPECT_EQ(label.history, (std::vector<std::string>{"Decoding JPEG file.", ""}));
    EXPECT_EQ(dib.header()->biWidth, 16);
    EXPECT_EQ(dib.header()->biHeight, 8);
    // The decoder writes 24 bits, or 8 bits with a colour table when its options quantize.
    Rgb first{};
    if (dib.header()->biBitCount == 8)
        first = tableColor(dib, dib.Bits[0]);
    else if (dib.header()->biBitCount == 24)
        first = {dib.Bits[2], dib.Bits[1], dib.Bits[0]};
    else
        FAIL() << "unexpected depth " << dib.header()->biBitCount;
    // JPEG is lossy: red within a few steps.
    EXPECT_GT(first[0], 230);
    EXPECT_LT(first[1], 24);
    EXPECT_LT(first[2], 24);
}

TEST_F(DibTest, LoadAndShowDrawsTheImageUprightIntoTheWorkBitmap)
{
    writeFile(file("picture.bmp"), pictureFile());
    TDIB dib;
    ASSERT_TRUE(dib.LoadAndShow(file("picture.bmp")));
    ASSERT_EQ(dib.Bitmap->width(), 2);
    ASSERT_EQ(dib.Bitmap->height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(dib.Bitmap->row(y) + 3 * x,
                                     kPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].data(), 3))
                << x << "," << y;

    EXPECT_FALSE(dib.LoadAndShow(file("missing.bmp")));
    EXPECT_EQ(dib.Bitmap->width(), 2) << "a failed load must not touch the work bitmap";
}

// Reading the work bitmap back: the depth follows the colour count, biClrUsed is the count, and
// every colour the table holds exactly comes back as itself.
TEST_F(DibTest, RefreshFromBitmapReadsBackAtTheRequestedColourCount)
{
    writeFile(file("picture.bmp"), pictureFile());
    struct Case {
        int colors;
        int bitCount;
        int infoSize;
        std::vector<Rgb> exact; // colours of the picture the table must hold
    };
    for (const Case& c :
         {Case{0, 24, 40, {}}, Case{2, 1, 48, {kBlack, kWhite}}, Case{16, 4, 104, {kBlack, kWhite, kRed, kBlue}},
          Case{256, 8, 1064, {kBlack, kWhite, kRed, kBlue}}}) {
        SCOPED_TRACE(c.colors);
        TDIB dib;
        ASSERT_TRUE(dib.LoadAndShow(file("picture.bmp")));
        dib.RefreshFromBitmap(c.colors);
        ASSERT_EQ(dib.InfoSize, c.infoSize);
        ASSERT_EQ(dib.BitmapInfo.size(), static_cast<std::size_t>(c.infoSize));
        EXPECT_EQ(dib.header()->biBitCount, c.bitCount);
        EXPECT_EQ(dib.header()->biClrUsed, static_cast<DWORD>(c.colors));
        EXPECT_EQ(dib.header()->biWidth, 2);
        EXPECT_EQ(dib.header()->biHeight, 2);
        EXPECT_EQ(dib.ImageSize, static_cast<LONG>(dib.Bits.size()));
        if (c.colors == 0) {
            EXPECT_EQ(dib.Bits, pictureRows());
            continue;
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const Rgb& expected = kPicture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (std::find(c.exact.begin(), c.exact.end(), expected) != c.exact.end()) {
                    EXPECT_EQ(tableColor(dib, indexAt(dib, x, 1 - y)), expected) << x << "," << y;
                }
            }
    }
}

// A panorama wider than the 16-bit bitmap record can describe is still read back whole.
TEST_F(DibTest, AssignFromBitmapReadsBackBitmapsWiderThanTheBitmapRecord)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(12000, 2));
    std::uint8_t* top = bitmap.row(0);
    top[3 * 11999] = 10;
    top[3 * 11999 + 1] = 20;
    top[3 * 11999 + 2] = 30;
    BITMAP record{};
    ASSERT_EQ(GetObject(&bitmap, sizeof record, &record), 0) << "the record cannot hold this width";

    TDIB dib;
    dib.AssignFromBitmap(bitmap, 0);
    ASSERT_EQ(dib.InfoSize, 40);
    EXPECT_EQ(dib.header()->biWidth, 12000);
    EXPECT_EQ(dib.header()->biHeight, 2);
    ASSERT_EQ(dib.ImageSize, 36000 * 2);
    // The top row is stored last, blue-green-red.
    const std::uint8_t* stored = dib.Bits.data() + 36000 + 3 * 11999;
    EXPECT_EQ(stored[0], 30);
    EXPECT_EQ(stored[1], 20);
    EXPECT_EQ(stored[2], 10);
}

// A movie's first frame may fix a size whose 24-bit read-back (98304 bytes a row here) passes
// the 2 GB a LONG image size can hold: the DIB must come out empty, not throw or wrap.
TEST_F(DibTest, AssignFromBitmapLeavesTheDibEmptyWhenTheRowsPassTheLargestImageSize)
{
    DisplayBitmap bitmap;
    if (!bitmap.setSize(DisplayBitmap::kMaxSide, 21846))
        GTEST_SKIP() << "no memory for a 2 GB display bitmap";
    TDIB dib;
    dib.AssignFromBitmap(bitmap, 0);
    EXPECT_TRUE(dib.empty());
    EXPECT_TRUE(dib.BitmapInfo.empty() && dib.Bits.empty());
}

TEST_F(DibTest, AssignFromBitmapTakesTheBitmapsSelectedPalette)
{
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(3, 1));
    const std::uint8_t rgb[9] = {0, 0, 255, 0, 255, 0, 0, 0, 255};
    std::memcpy(bitmap.row(0), rgb, sizeof rgb);
    const DisplayPalette palette{{{0, 255, 0, 0}, {255, 0, 0, 0}}}; // green, blue
    bitmap.setPalette(&palette);

    TDIB dib;
    dib.AssignFromBitmap(bitmap, 256);
    ASSERT_EQ(dib.InfoSize, 1064);
    EXPECT_EQ(dib.header()->biClrUsed, 256u);
    EXPECT_EQ(tableColor(dib, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(tableColor(dib, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(dib.Bits, (Bytes{1, 0, 1, 0}));

    // A count with no depth of its own is read back as true colour, and the header says so.
    dib.AssignFromBitmap(bitmap, 4);
    EXPECT_EQ(dib.InfoSize, 40);
    EXPECT_EQ(dib.header()->biBitCount, 24);
    EXPECT_EQ(dib.header()->biClrUsed, 0u);
}

} // namespace
