// The scratch directory, the temporary image names and saving bitmaps by extension.

#include "imaging/scratchnames.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file in binary mode, so every byte comes back unaltered for header checks.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes one byte, enough for fs::exists to find the file; an existing file is truncated.
void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class ScratchNamesTest : public testing::Test {
protected:
    // Folders are overridden before InitScratchNames so the scratch directory it makes lands
    // inside m_scratch.
    void SetUp() override
    {
        overrideFolders(m_profile.path().string(), m_scratch.path().string());
        InitScratchNames();
    }
    // Resets the shared global state (temp names, default extension, dialog options, folder
    // overrides) so the next test sees the defaults that InitMakesTheScratchDirectory checks.
    void TearDown() override
    {
        DeleteTempNames();
        DefaultImageExt() = ".BMP";
        SaveDialogOptions() = SaveDialogOptionSet{};
        overrideFolders("", "");
    }

    // The bitmap of the pattern picture (top-down RGB in the bitmap, BGR in the picture).
    void fillBitmap(DisplayBitmap& bitmap, int width, int height)
    {
        // ASSERT_TRUE inside a void helper returns only from fillBitmap, so a failed setSize
        // leaves the calling test running with an unsized bitmap.
        ASSERT_TRUE(bitmap.setSize(width, height));
        const BgrPicture picture = patternPicture(width, height, 4);
        // The index reverses the three channel bytes within each pixel: for c = 0 the bitmap gets
        // the picture's byte 2, and for c = 2 it gets byte 0.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    bitmap.row(y)[3 * x + c] = picture[static_cast<std::size_t>((y * width + x) * 3 + 2 - c)];
    }

    // Each fixture gets its own fresh profile and scratch folders, so files made by one test never
    // reach another.
    ScratchFolder m_profile;
    ScratchFolder m_scratch;
    ScriptedPrompter m_prompter;
    // Declared after m_prompter because members are built in declaration order and this one is
    // given m_prompter.
    ScopedPrompter m_scoped{m_prompter};
};

TEST_F(ScratchNamesTest, InitMakesTheScratchDirectory)
{
    // The scratch directory is the scratch folder plus "Temp", with a trailing slash so names can
    // be appended directly.
    const std::string expected = m_scratch.path().string() + "/Temp/";
    EXPECT_EQ(ScratchDirectory(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(ConvScratchName(), expected + "fstdconv.bmp");
    EXPECT_EQ(DefaultImageExt(), ".BMP");
    EXPECT_EQ(TempCounter(), 0);
    EXPECT_TRUE(m_prompter.warnings.empty());
}

TEST_F(ScratchNamesTest, WarnsWhenTheScratchDirectoryCannotBeMade)
{
    // A file where the folder should be: the folder cannot be made.
    const std::string blocked = m_scratch.file("blocked");
    fs::create_directory(blocked);
    // A plain file named Temp takes the directory's place, so making the directory fails.
    touch(blocked + "/Temp");
    overrideFolders(m_profile.path().string(), blocked);
    EnsureScratchDirectory();
    const std::vector<std::string> expected = {"Cannot create: \n" + blocked +
                                               "/Temp/ directory\n\n"
                                               " This directory is needed to work with this application.\n"
                                               "Please create it."};
    EXPECT_EQ(m_prompter.warnings, expected);
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(ScratchNamesTest, NamesArePaddedCountersThatNeverWrap)
{
    struct Expected {
        long long number;
        const char* name;
    };
    // Names are eight characters: zero padding, then 't', then the number; 12 gives "00000t12" and
    // 10000 gives "00t10000".
    const Expected expected[] = {
        {1, "000000t1"},     {4, "000000t4"},     {12, "00000t12"},
        {10000, "00t10000"}, {32767, "00t32767"}, {32768, "00t32768"},
    };
    std::vector<std::string> names;
    // Counting past 32767 would expose a 16-bit counter that wraps, as a negative or restarted
    // number at entry 32768.
    for (long long i = 1; i <= 32768; ++i)
        names.push_back(NextTempName());
    for (const Expected& e : expected)
        EXPECT_EQ(names[static_cast<std::size_t>(e.number - 1)], ScratchDirectory() + e.name + ".BMP");
    EXPECT_EQ(TempCounter(), 32768);

    // The extension is read each time a name is made, so the next name uses ".JPG" and the counter
    // still continues at 32769.
    DefaultImageExt() = ".JPG";
    EXPECT_EQ(NextTempName(), ScratchDirectory() + "00t32769.JPG");
}

// Numbers 0 to the counter go, each with the default extension and ".JPG"; anything else stays.
TEST_F(ScratchNamesTest, DeleteTempNamesRemovesNumbersUpToTheCounter)
{
    // After three names the counter is 3, so deletion covers numbers 0 to 3.
    for (int i = 0; i < 3; ++i)
        NextTempName();
    const std::string dir = ScratchDirectory();
    const std::vector<std::string> gone = {dir + "000000t0.BMP", dir + "000000t1.BMP", dir + "000000t2.JPG",
                                           dir + "000000t3.BMP", dir + "000000t3.JPG"};
    // Number 4 is above the counter, ".TGA" is never tried, ".bmp" differs in case from ".BMP",
    // and the conversion name does not follow the number pattern.
    const std::vector<std::string> kept = {dir + "000000t4.BMP", dir + "000000t1.TGA", dir + "000000t1.bmp",
                                           ConvScratchName()};
    for (const auto& name : gone)
        touch(name);
    for (const auto& name : kept)
        touch(name);

    DeleteTempNames();
    for (const auto& name : gone)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(TempCounter(), 0);

    // With the counter at 0 nothing is tried, not even number 0.
    touch(dir + "000000t0.BMP");
    DeleteTempNames();
    EXPECT_TRUE(fs::exists(dir + "000000t0.BMP"));
}

// Names made while the default was ".BMP" are left behind once the default is ".JPG".
TEST_F(ScratchNamesTest, DeleteTempNamesUsesTheCurrentDefaultExtension)
{
    const std::string bmp = NextTempName();
    touch(bmp);
    DefaultImageExt() = ".JPG";
    const std::string jpg = NextTempName();
    touch(jpg);
    // The counter is 2 here; 000000t1.BMP survives because only ".JPG" names are tried now.
    DeleteTempNames();
    EXPECT_TRUE(fs::exists(bmp));
    EXPECT_FALSE(fs::exists(jpg));
}

TEST_F(ScratchNamesTest, SaveByExtensionWritesBitmapsOrJpegs)
{
    // The odd width makes each row 69 bytes, padded to 72 in the bitmap file, so row padding is
    // exercised.
    constexpr int kWidth = 23;
    constexpr int kHeight = 13;
    DisplayBitmap bitmap;
    fillBitmap(bitmap, kWidth, kHeight);
    const BgrPicture picture = patternPicture(kWidth, kHeight, 4);

    // Any name but ".JPG" is a 24-bit bitmap file holding the pixels exactly.
    for (const char* name : {"a.BMP", "b.tga", "c"}) {
        SCOPED_TRACE(name);
        const std::string path = m_scratch.file(name);
        ASSERT_TRUE(SaveByExtension(bitmap, path));
        const Bytes file = readFile(path);
        // 54 bytes cover the 14-byte file header and the 40-byte info header.
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        // Byte 28 is biBitCount: 14 bytes of file header plus 14 bytes into the info header.
        EXPECT_EQ(file[28], 24);
        // Dropping the 14-byte file header leaves the packed DIB that pictureFromPackedDib reads.
        EXPECT_EQ(pictureFromPackedDib(std::span(file).subspan(14)), picture);
    }

    // ".JPG" in any case goes through the conversion bitmap and the encoder.
    for (const char* name : {"d.JPG", "e.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = m_scratch.file(name);
        ASSERT_TRUE(SaveByExtension(bitmap, path));
        const Bytes file = readFile(path);
        ASSERT_GE(file.size(), 2u);
        // 0xFF 0xD8 is the JPEG start-of-image marker.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        const DecodedVideo decoded = decodeVideoFile(path);
        ASSERT_FALSE(decoded.frames.empty());
        // A 30 dB PSNR floor allows for lossy encoding while still catching swapped channels or
        // rows.
        EXPECT_GE(psnr(picture, decoded.frames.front()), 30.0);
        EXPECT_TRUE(fs::exists(ConvScratchName()));
    }

    // Without a scratch directory the conversion bitmap cannot be written.
    fs::remove_all(ScratchDirectory());
    EXPECT_FALSE(SaveByExtension(bitmap, m_scratch.file("f.JPG")));
}

// With a palette selected the bitmap file is 8-bit with that palette first in its table, and
// the encoder's reader takes it.
TEST_F(ScratchNamesTest, SaveByExtensionKeepsASelectedPalette)
{
    DisplayBitmap bitmap;
    fillBitmap(bitmap, 16, 8);
    DisplayPalette palette;
    for (int i = 0; i < 64; ++i)
        palette.entries.push_back(RGBQUAD{static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(i * 3),
                                          static_cast<std::uint8_t>(i * 2), 0});
    bitmap.setPalette(&palette);

    const std::string path = m_scratch.file("paletted.bmp");
    ASSERT_TRUE(SaveByExtension(bitmap, path));
    const Bytes file = readFile(path);
    BITMAPINFOHEADER info{};
    // 1024 bytes is a full 256-entry table of 4-byte RGBQUADs after the 54 header bytes.
    ASSERT_GT(file.size(), 54u + 1024u);
    std::memcpy(&info, file.data() + 14, sizeof info);
    // Unary plus promotes the header field to int, so a mismatch prints as a number.
    EXPECT_EQ(+info.biBitCount, 8);
    EXPECT_EQ(std::memcmp(file.data() + 54, palette.entries.data(), 64 * sizeof(RGBQUAD)), 0);
    EXPECT_TRUE(SaveByExtension(bitmap, m_scratch.file("paletted.jpg")));
    // The palette is a local object, so it is released from the bitmap before it goes out of
    // scope.
    bitmap.releasePalette();
}

TEST_F(ScratchNamesTest, SaveAsDialogAsksThenSavesAndRemembersTheName)
{
    DisplayBitmap bitmap;
    fillBitmap(bitmap, 8, 8);
    const std::string chosen = m_scratch.file("chosen.JPG");
    // Only one answer is queued, so the second dialog gets none and counts as cancelled.
    m_prompter.saveAnswers = {chosen};
    SaveDialogOptions().overwritePrompt = true;
    // The name before any save is recorded so the first request can be checked against it.
    const std::string before = LastSaveName();

    EXPECT_EQ(SaveAsDialog("Save Image", bitmap), chosen);
    // A leading 0xFF shows the ".JPG" choice went through the JPEG encoder.
    EXPECT_EQ(readFile(chosen).at(0), 0xFF);
    EXPECT_EQ(LastSaveName(), chosen);
    // Cancelled: nothing saved, the last name is offered again.
    EXPECT_EQ(SaveAsDialog("Again", bitmap), "");

    ASSERT_EQ(m_prompter.saveRequests.size(), 2u);
    const Prompter::SaveRequest& first = m_prompter.saveRequests[0];
    EXPECT_EQ(first.title, "Save Image");
    // The filter is label|pattern pairs, with the bitmap type at index 0.
    EXPECT_EQ(first.filter, "Bitmap (*.BMP)|*.BMP|JPEG (*.JPG)|*.JPG|All Files (*.*)|*.*");
    EXPECT_EQ(first.filterIndex, 0);
    EXPECT_EQ(first.initialName, before);
    EXPECT_TRUE(first.promptOverwrite);
    // The second dialog is offered the name saved by the first.
    EXPECT_EQ(m_prompter.saveRequests[1].initialName, chosen);
    EXPECT_EQ(LastSaveName(), chosen);
}

} // namespace
