/*
 * Calls runBatchMake directly with argument lists, captures its error stream in a temporary file,
 * and checks the exit status, the messages and the movie it writes. Each test gets a scratch
 * folder with profile and scratch subfolders that overrideFolders points the program at, and
 * InitScratchNames follows so decoded JPEG and Targa images go there. Source images are 16 by 12
 * 24-bit BMPs made from seeds and kept in m_images in the order made, so picture(i) gives the
 * expected top-down BGR pixels for frames decoded from out.avi. readTiming reads rate, scale and
 * length back through the project's AVI API as a second view of the same file.
 */
#include "builder/batchmake.h"

#include "imaging/coloreffects.h"
#include "imaging/scratchnames.h"
#include "platform/avifile.h"
#include "platform/folders.h"
#include "support/dibfixtures.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::TestDib;

// 16 pixels * 3 bytes = 48 bytes per row, already a multiple of four, so the BMP rows carry no
// padding.
constexpr int kWidth = 16;
constexpr int kHeight = 12;

// The unique_ptr deleter closes the temporary file on every return path, and std::tmpfile files
// are removed when closed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct MakeResult {
    // -1 remains only when no temporary file could be made and runBatchMake was never called.
    int status = -1;
    std::string err; // everything written to the error stream
};

class BatchMakeTest : public ::testing::Test {
protected:
    BatchMakeTest()
    {
        // The scratch folder is created before the override points at it, and the override comes
        // before InitScratchNames so the scratch names use it.
        std::filesystem::create_directories(m_folder.file("scratch"));
        overrideFolders(m_folder.file("profile"), m_folder.file("scratch"));
        // JPEG and Targa images decode through the scratch folder; the tool sets it up the same way.
        InitScratchNames();
    }
    ~BatchMakeTest() override { overrideFolders("", ""); }

    MakeResult make(const std::vector<std::string>& arguments)
    {
        // runBatchMake writes to this FILE*. Afterwards it is rewound and read back in 4 KiB
        // chunks until fread returns 0.
        const std::unique_ptr<std::FILE, FileCloser> err(std::tmpfile());
        MakeResult result;
        if (!err) {
            ADD_FAILURE() << "no temporary file for the error stream";
            return result;
        }
        result.status = runBatchMake(arguments, err.get());
        std::rewind(err.get());
        char buffer[4096];
        std::size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, err.get())) > 0)
            result.err.append(buffer, read);
        return result;
    }

    // A 24-bit BMP file of pseudo-random pixels (every image of a test gets its own seed).
    std::string bmp(const std::string& name, std::uint32_t seed)
    {
        const TestDib dib = testsupport::makeTestDib(kWidth, kHeight, 24, 0, seed);
        // Kept by the order of bmp calls, not by name, so picture(1) is the second image made
        // whatever it is called.
        m_images.push_back(dib);
        const std::vector<std::uint8_t> format = dib.format();
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42; // "BM"
        // The pixels start right after the file header and the format (header plus any colour
        // table). bfSize adds the pixel bytes to that offset.
        file.bfOffBits = static_cast<DWORD>(sizeof file + format.size());
        file.bfSize = static_cast<DWORD>(file.bfOffBits + dib.bits.size());
        const std::string path = m_folder.file(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(format.data()), static_cast<std::streamsize>(format.size()));
        out.write(reinterpret_cast<const char*>(dib.bits.data()), static_cast<std::streamsize>(dib.bits.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    // What image number `index` (in the order made) shows, top-down BGR.
    testsupport::BgrPicture picture(std::size_t index) const
    {
        // Packs the format and the pixels into one packed DIB, the form pictureFromPackedDib
        // reads. at() throws for an index past the images made.
        std::vector<std::uint8_t> packed = m_images.at(index).format();
        packed.insert(packed.end(), m_images[index].bits.begin(), m_images[index].bits.end());
        return testsupport::pictureFromPackedDib(packed);
    }

    std::string output() const { return m_folder.file("out.avi"); }

    testsupport::ScratchFolder m_folder;
    std::vector<TestDib> m_images;
};

// The video stream's rate and length as the project's own AVI reader sees them.
struct StreamTiming {
    // The defaults 0, 0 and -1 stay when the file or its video stream cannot be opened, so a
    // timing check then fails instead of matching.
    DWORD rate = 0;
    DWORD scale = 0;
    LONG length = -1;
};

StreamTiming readTiming(const std::string& path)
{
    StreamTiming timing;
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return timing;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        AVISTREAMINFO info{};
        // Frames per second is dwRate / dwScale: --fps 8 is read back as 8 over 1.
        AVIStreamInfo(stream, &info, sizeof info);
        timing.rate = info.dwRate;
        timing.scale = info.dwScale;
        timing.length = AVIStreamLength(stream);
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return timing;
}

// Every case must give kBatchMakeBadArguments, a message naming the problem, and a pointer to
// avibatch --help. Messages match as substrings, so a case can give just the start, such as for
// the 20-digit --fps that overflows.
TEST_F(BatchMakeTest, BadArgumentsExitWithStatusTwoAndSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "give -o OUT.avi"},
        {{"a.bmp"}, "give -o OUT.avi"},
        {{"a.bmp", "-o"}, "-o needs a value"},
        {{"-o", "x.avi"}, "no images given"},
        {{"a.bmp", "-o", "x.avi", "--fps", "0"}, "--fps needs a whole number from 1 to 10000, not '0'"},
        {{"a.bmp", "-o", "x.avi", "--fps", "10001"}, "--fps needs a whole number from 1 to 10000"},
        {{"a.bmp", "-o", "x.avi", "--fps", "12x"}, "--fps needs a whole number from 1 to 10000, not '12x'"},
        {{"a.bmp", "-o", "x.avi", "--fps=99999999999999999999"}, "--fps needs a whole number"},
        {{"a.bmp", "-o", "x.avi", "--fps"}, "--fps needs a value"},
        {{"a.bmp", "-o", "x.avi", "--jpeg-colors", "1"}, "--jpeg-colors needs a number of colours from 2 to 256"},
        {{"a.bmp", "-o", "x.avi", "--jpeg-colors", "257"}, "--jpeg-colors needs a number of colours from 2 to 256"},
        {{"a.bmp", "-o", "x.avi", "--colors", "8"}, "--colors needs 2, 16, 256, true or first, not '8'"},
        {{"a.bmp", "-o", "x.avi", "--colors", "256", "--effect", "sepia"}, "--effect needs negative, random"},
        {{"a.bmp", "-o", "x.avi", "--effect", "negative"}, "--effect needs --colors 2, 16, 256 or true"},
        {{"a.bmp", "-o", "x.avi", "--colors", "true", "--effect", "scale", "--effect-color", "12345"},
         "--effect-color needs a colour as six hex digits"},
        {{"a.bmp", "-o", "x.avi", "--colors", "true", "--effect", "scale", "--effect-color", "GG0000"},
         "--effect-color needs a colour as six hex digits"},
        {{"a.bmp", "-o", "x.avi", "--colors", "true", "--effect", "negative", "--effect-color", "FF0000"},
         "--effect-color goes with --effect scale, maximum or adjust"},
        {{"a.bmp", "b.bmp", "-o", "x.avi", "--repeat", "3,,2"}, "--repeat needs counts from 1 to 32767"},
        {{"a.bmp", "-o", "x.avi", "--repeat", "0"}, "--repeat needs counts from 1 to 32767"},
        {{"a.bmp", "-o", "x.avi", "--repeat", "32768"}, "--repeat needs counts from 1 to 32767"},
        {{"a.bmp", "-o", "x.avi", "--repeat", "2,"}, "--repeat needs counts"},
        {{"a.bmp", "b.bmp", "-o", "x.avi", "--repeat", "1,2,3"}, "--repeat gives 3 counts for 2 images"},
        {{"a.bmp", "b.bmp", "-o", "x.avi", "--colors", "16", "--select", "0"}, "--select needs positions"},
        {{"a.bmp", "b.bmp", "-o", "x.avi", "--colors", "16", "--select", "1,3"}, "--select position 3 is past"},
        {{"a.bmp", "b.bmp", "-o", "x.avi", "--select", "1"}, "--select needs --colors 2, 16, 256 or true"},
        {{"a.bmp", "-o", "x.avi", "--colors", "true", "--select", "1", "--effect", "negative"},
         "--effect cannot be combined with --select"},
        {{"--list", "f.lst", "a.bmp", "-o", "x.avi"}, "--list cannot be combined with image files"},
        {{"--list", "f.lst", "-o", "x.avi", "--repeat", "2"}, "--list cannot be combined with --repeat"},
        {{"--list", "f.lst", "-o", "x.avi", "--colors", "true", "--select", "1"},
         "--list cannot be combined with --select"},
        {{"--list", "f.lst", "-o", "x.avi", "--colors", "true", "--effect", "negative"},
         "--effect cannot be combined with --list"},
        {{"a.bmp", "-o", "x.avi", "--compress", "MJPEG"}, "--compress needs a codec code of 1 to 4 characters"},
        {{"a.bmp", "-o", "x.avi", "--compress", "MJPG", "--quality", "10001"}, "--quality needs a whole number"},
        {{"a.bmp", "-o", "x.avi", "--quality", "5000"}, "go with --compress"},
        {{"a.bmp", "-o", "x.avi", "--keyframes", "-1"}, "--keyframes needs a whole number of frames"},
        {{"a.bmp", "-o", "x.avi", "--bogus"}, "unknown option '--bogus'"},
        {{"a.bmp", "-o", "x.avi", "--no-palette-changes=1"}, "unknown option '--no-palette-changes=1'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets each word, so the trace shows where words end, including an empty one.
        for (const std::string& word : c.arguments)
            shown += " [" + word + "]";
        SCOPED_TRACE("make" + shown);
        const MakeResult result = make(c.arguments);
        EXPECT_EQ(result.status, kBatchMakeBadArguments);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("avibatch --help"), std::string::npos) << result.err;
    }
    // A relative name, so this checks the process's working folder, not m_folder.
    EXPECT_FALSE(std::filesystem::exists("x.avi"));
}

TEST_F(BatchMakeTest, RepeatCountsPlaceEachImageAtItsSampleAtTheChosenRate)
{
    const std::string a = bmp("a.bmp", 1);
    const std::string b = bmp("b.bmp", 2);
    const std::string c = bmp("c.bmp", 3);
    // Counts 3, 1 and 2 place a at sample 0, b at 0 + 3 = 3 and c at 3 + 1 = 4. The stream's
    // declared length is then 4 + 1 = 5, not the 6 the counts add up to.
    const MakeResult result = make({"--repeat", "3,1,2", "--fps", "8", "--colors", "true", a, b, c, "-o", output()});
    ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;
    EXPECT_NE(result.err.find("Writing Images.\n"), std::string::npos) << result.err;
    // The error stream is a file here, so progress is written as lines, never redrawn with
    // carriage returns.
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << "no progress bar when the stream is not a terminal";

    const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
    ASSERT_TRUE(decoded.opened);
    // --colors true without --compress stores the frames uncompressed.
    EXPECT_EQ(decoded.codecName, "rawvideo");
    EXPECT_EQ(decoded.declaredFrames, 5);
    EXPECT_EQ(decoded.packetPositions, (std::vector<std::int64_t>{0, 3, 4}));
    ASSERT_EQ(decoded.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(decoded.frames[i], picture(i)) << "image " << i;

    const StreamTiming timing = readTiming(output());
    EXPECT_EQ(timing.rate, 8u);
    EXPECT_EQ(timing.scale, 1u);
    EXPECT_EQ(timing.length, 5);
}

TEST_F(BatchMakeTest, ListFileBuildTakesTheListedImagesAsTheyAreAndSkipsMissingOnes)
{
    const std::string a = bmp("a.bmp", 11);
    const std::string b = bmp("b.bmp", 12);
    const std::string missing = m_folder.file("gone.bmp");
    const std::string list = m_folder.file("frames.lst");
    {
        std::ofstream out(list, std::ios::binary);
        // The missing name is skipped, and b listed twice gives two frames: b, a, b, which are
        // pictures 1, 0 and 1, since b was made second.
        out << b << "\r\n" << missing << "\r\n" << a << "\r\n" << b << "\r\n";
    }
    const MakeResult result = make({"--list", list, "--fps", "5", "-o", output()});
    ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;

    const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.declaredFrames, 3);
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_EQ(decoded.frames[0], picture(1));
    EXPECT_EQ(decoded.frames[1], picture(0));
    EXPECT_EQ(decoded.frames[2], picture(1));
    EXPECT_EQ(readTiming(output()).rate, 5u);
}

TEST_F(BatchMakeTest, SelectionBuildUsesOnlyTheChosenPositionsWithTheirRepeatCounts)
{
    // Positions are counted from one and pick image1 and image3. Each keeps the count of its own
    // position: image1 has 5, so image3 starts at sample 5.
    std::vector<std::string> arguments = {"--colors", "true", "--select", "2,4", "--repeat", "1,5,1,1"};
    for (int i = 0; i < 4; ++i)
        arguments.push_back(bmp("image" + std::to_string(i) + ".bmp", 20 + static_cast<std::uint32_t>(i)));
    arguments.insert(arguments.end(), {"-o", output()});
    const MakeResult result = make(arguments);
    ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;

    const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.packetPositions, (std::vector<std::int64_t>{0, 5}));
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.frames[0], picture(1));
    EXPECT_EQ(decoded.frames[1], picture(3));
}

TEST_F(BatchMakeTest, CompressorIsUsedFromTrueColourButNeverForSixteenColours)
{
    struct Case {
        const char* colors;
        const char* codec;
        int bitCount; // of the stored frames
    };
    // With 16 colours, the frames stay raw 4-bit even though MJPG is asked for. True colour goes
    // through the compressor at 24 bits.
    const Case cases[] = {{"16", "rawvideo", 4}, {"true", "mjpeg", 24}};
    const std::string a = bmp("a.bmp", 31);
    const std::string b = bmp("b.bmp", 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colors);
        const MakeResult result =
            make({"--colors", c.colors, "--compress", "MJPG", "--quality", "9000", a, b, "-o", output()});
        ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;
        const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
        ASSERT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.codecName, c.codec);
        EXPECT_EQ(decoded.frames.size(), 2u);
        EXPECT_EQ(decoded.decodeErrors, 0);

        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, output().c_str(), OF_READ, nullptr), AVIERR_OK);
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
        BITMAPINFOHEADER header{};
        // size limits the read to the header, so only the header part of the format, with
        // biBitCount, is read.
        LONG size = sizeof header;
        AVIStreamReadFormat(stream, 0, &header, &size);
        EXPECT_EQ(header.biBitCount, c.bitCount);
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
}

TEST_F(BatchMakeTest, EffectColourReachesTheEffectInItsOwnChannelOrder)
{
    const std::string a = bmp("a.bmp", 41);
    const MakeResult result =
        make({"--colors", "true", "--effect", "scale", "--effect-color", "4080FF", a, "-o", output()});
    ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;

    // Colour scale keeps the grey level in the channels where the effect colour is bright: here
    // blue only, so a red/blue swap of the RRGGBB text would show as red frames.
    RGBQUAD effect{};
    // RRGGBB text 4080FF: red 0x40, green 0x80, blue 0xFF.
    effect.rgbRed = 0x40;
    effect.rgbGreen = 0x80;
    effect.rgbBlue = 0xFF;
    testsupport::BgrPicture expected = picture(0);
    // Each BGR triple goes through ColorScale as an RGBQUAD and back. i + 2 < size keeps the whole
    // triple inside the picture.
    for (std::size_t i = 0; i + 2 < expected.size(); i += 3) {
        RGBQUAD source{};
        source.rgbBlue = expected[i];
        source.rgbGreen = expected[i + 1];
        source.rgbRed = expected[i + 2];
        const RGBQUAD scaled = ColorScale(effect, source);
        expected[i] = scaled.rgbBlue;
        expected[i + 1] = scaled.rgbGreen;
        expected[i + 2] = scaled.rgbRed;
    }
    const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0], expected);
}

TEST_F(BatchMakeTest, JpegImagesDecodeAtFullColourUnlessColoursAreAskedFor)
{
    const std::string photo = m_folder.file("photo.jpg");
    ASSERT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64 -frames:v 1 '" +
                                      photo + "'"),
              0);
    const auto distinctColours = [](const std::vector<std::uint8_t>& bgr) {
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
            colours.insert(bgr[i] | (bgr[i + 1] << 8) | (bgr[i + 2] << 16));
        return colours.size();
    };
    struct Case {
        std::vector<std::string> extra;
        std::size_t fewest;
        std::size_t most;
    };
    // Plain decoding must give at least 257 colours, more than any 256-entry palette, and at most
    // 96 * 64 = 6144, one per pixel. --jpeg-colors 16 must give between 2 and 16.
    const Case cases[] = {{{}, 257, 96 * 64}, {{"--jpeg-colors", "16"}, 2, 16}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--colors", "true", photo, "-o", output()};
        // The extra words go before the rest of the command.
        arguments.insert(arguments.begin(), c.extra.begin(), c.extra.end());
        const MakeResult result = make(arguments);
        ASSERT_EQ(result.status, kBatchMakeBuilt) << result.err;
        const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(output());
        ASSERT_EQ(decoded.frames.size(), 1u);
        const std::size_t colours = distinctColours(decoded.frames[0]);
        EXPECT_GE(colours, c.fewest) << "with " << c.extra.size() << " extra words";
        EXPECT_LE(colours, c.most);
    }
}

TEST_F(BatchMakeTest, NoExistingImageFailsWithTheMessageAndWritesNoMovie)
{
    // Neither named file exists, so there is no image to build from.
    const MakeResult result =
        make({"--colors", "256", m_folder.file("one.bmp"), m_folder.file("two.jpg"), "-o", output()});
    EXPECT_EQ(result.status, kBatchMakeFailed);
    EXPECT_NE(result.err.find("avibatch: Unable to locate any image file that exits.\n"), std::string::npos)
        << result.err;
    // No out.avi is left when the build fails before writing any picture.
    EXPECT_FALSE(std::filesystem::exists(output()));
}

} // namespace
