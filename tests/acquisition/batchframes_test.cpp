// `avibatch frames` run as a program, the way scripts meet it: bad command lines, the images it
// writes in both formats, movies it cannot take, and a stop signal in the middle.

#include "support/moviefixtures.h"
#include "support/scratchfolder.h"
#include "support/toolrun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs `avibatch frames ARGUMENTS` in `folder`.
ProgramRun runFrames(const std::vector<std::string>& arguments, const fs::path& folder, ProgramRunOptions options = {})
{
    // The tool runs with `folder` as its working folder; it replaces any folder already set in
    // `options`.
    options.folder = folder;
    return runProgram({AVIBATCH_PROGRAM, "frames"}, arguments, options);
}

// The header of a bitmap file: its bit count, or 0 when the file is no complete bitmap.
int bitmapBitCount(const std::string& path)
{
    // A complete bitmap needs at least both headers, 14 + 40 = 54 bytes, and must start with "BM".
    // Anything shorter or differently marked gives 0.
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        return 0;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    // The headers are copied out of the byte vector rather than cast in place, since the packed
    // records may sit at any offset.
    std::memcpy(&file, bytes.data(), sizeof file);
    std::memcpy(&info, bytes.data() + sizeof file, sizeof info);
    // A truncated file fails here. For example, a header that claims 1206 bytes on a file holding
    // 1000 gives 0, not the bit count.
    return file.bfSize == bytes.size() ? info.biBitCount : 0;
}

// Each bad command line must exit with status 2, name its problem on standard error, and create
// nothing at all.
TEST(BatchFrames, BadArgumentsAreRefusedBeforeAnythingIsMade)
{
    ScratchFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{}, "avibatch: frames: no movie given: name IN.avi"},
        {{"in.avi"}, "avibatch: frames: the folder for the images is missing: give -o FOLDER"},
        {{"a.avi", "b.avi", "-o", "out"}, "avibatch: frames: one movie at a time: 'a.avi' and 'b.avi' given"},
        {{"in.avi", "-o", "out", "--format", "png"}, "avibatch: frames: --format needs bmp or jpg, not 'png'"},
        {{"in.avi", "-o"}, "avibatch: frames: -o needs a value"},
        {{"in.avi", "-o", "out", "--quality", "3"}, "avibatch: frames: unknown option '--quality'"},
    };
    // All cases share one scratch folder, so the emptiness check also catches files left by any
    // earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = runFrames(c.arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(entriesOf(folder.path()).empty());
    }
    // Only --help exits with 0, and it prints the usage on standard output, not on standard error.
    const ProgramRun help = runFrames({"--help"}, folder.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("usage: avibatch frames IN.avi -o FOLDER [--format bmp|jpg]"), std::string::npos);
}

// Every frame becomes a file named as the import names its images, in the folder made for it:
// paletted frames 8-bit bitmaps, true-colour ones 24-bit, or JPEG files when asked.
TEST(BatchFrames, WritesEveryFrameUnderItsNumber)
{
    ScratchFolder folder;
    const std::string paletted = makeMovie(
        folder, "pal.avi", "-f lavfi -i testsrc2=size=24x16:rate=10:duration=1.2 -c:v rawvideo -pix_fmt pal8");
    const std::string coded =
        makeMovie(folder, "coded.avi", "-f lavfi -i testsrc2=size=24x16:rate=10:duration=1.2 -c:v mpeg4 -bf 2");
    ASSERT_FALSE(paletted.empty());
    ASSERT_FALSE(coded.empty());
    // At 10 frames a second, 1.2 seconds gives 12 frames. The names are zero-padded to eight
    // characters around the "t": 1 gives "000000t1" and 12 gives "00000t12".
    std::vector<std::string> expected;
    for (int number = 1; number <= 12; ++number)
        expected.push_back(std::string(number < 10 ? "000000t" : "00000t") + std::to_string(number));

    struct Case {
        std::string movie;
        std::vector<std::string> options;
        const char* extension;
        int bitCount; // 0: JPEG files
    };
    // With no --format the tool writes bitmaps. The pal8 movie yields 8-bit files; the mpeg4 movie
    // (with B-frames from -bf 2) yields 24-bit files.
    const Case cases[] = {
        {paletted, {}, ".BMP", 8},
        {coded, {"--format", "bmp"}, ".BMP", 24},
        {coded, {"--format=jpg"}, ".JPG", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie + " " + c.extension);
        // The output sits two levels below "frames", which is removed before each case. The tool
        // must therefore create the whole path, and earlier images never mix in.
        const fs::path out = folder.path() / "frames" / "nested";
        fs::remove_all(folder.path() / "frames");
        std::vector<std::string> arguments = {c.movie, "-o", out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runFrames(arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> names = expected;
        for (std::string& name : names)
            name += c.extension;
        // Exact equality also rejects any extra entry, such as a hidden staged file left beside
        // the images.
        ASSERT_EQ(entriesOf(out), names);
        for (const std::string& name : names) {
            const std::string path = (out / name).string();
            if (c.bitCount != 0) {
                EXPECT_EQ(bitmapBitCount(path), c.bitCount) << name;
            } else {
                const std::vector<std::uint8_t> bytes = readFileBytes(path);
                // FF D8 is the start-of-image marker every JPEG file begins with. Decoding then
                // proves the file holds exactly one 24x16 picture.
                EXPECT_TRUE(bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) << name;
                EXPECT_EQ(decodeWithFfmpeg(folder, path, 24, 16).size(), 1u) << name;
            }
        }
    }
}

TEST(BatchFrames, MoviesItCannotTakeFailWithTheirMessage)
{
    ScratchFolder folder;
    const std::string sound = makeMovie(folder, "sound.avi", "-f lavfi -i sine=duration=1 -c:a pcm_s16le");
    const std::string movie = makeMovie(
        folder, "movie.avi", "-f lavfi -i testsrc2=size=16x16:rate=10:duration=0.3 -c:v rawvideo -pix_fmt bgr24");
    ASSERT_FALSE(sound.empty());
    ASSERT_FALSE(movie.empty());
    const std::string garbage = folder.file("garbage.avi");
    writeFileBytes(garbage, std::vector<std::uint8_t>(3000, 0x5A));
    const std::string aFile = folder.file("a-file");
    writeFileBytes(aFile, {1, 2, 3});
    struct Case {
        std::string movie;
        std::string output;
        std::string says;
    };
    // A missing file and a file of 3000 repeated bytes fail with the same "Unable to Open" text. A
    // sound-only movie and an output path that is a plain file each have their own message.
    const Case cases[] = {
        {folder.file("missing.avi"), "out", "avibatch:  Unable to Open " + folder.file("missing.avi")},
        {garbage, "out", "avibatch:  Unable to Open " + garbage},
        {sound, "out", "avibatch: " + sound + " has no video: no images were written"},
        {movie, aFile, "avibatch: " + aFile + " is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = runFrames({c.movie, "-o", c.output}, folder.path());
        // A movie or output that cannot be used gives status 1, which keeps it apart from the 2
        // used for bad command lines.
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Nothing may appear under "out", not even the folder itself. In the last case "out" is
        // not the chosen output, so the check confirms no stray folder.
        EXPECT_EQ(entryCount(folder.path() / "out"), 0u);
    }
}

// SIGINT and SIGTERM stop after the image being written: the images so far are whole, the tool
// says how many, and ends by the signal.
TEST(BatchFrames, AStopSignalKeepsTheImagesWrittenSoFar)
{
    ScratchFolder folder;
    // 40 seconds at 25 frames a second is 1000 frames, the total the stop message reports.
    const std::string movie =
        makeMovie(folder, "long.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=40 -c:v mpeg4 -bf 2");
    ASSERT_FALSE(movie.empty());
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path out = folder.path() / "out";
        fs::remove_all(out);
        const ProgramRun run =
            runFrames({movie, "-o", out.string()}, folder.path(), signalAt(signal, whenFolderHolds(out, 5)));
        EXPECT_TRUE(run.signalled) << "the import ended before the signal could be sent";
        EXPECT_EQ(run.killedBy, signal) << "exit status " << run.exitStatus << ": " << run.err;
        const std::vector<std::string> names = entriesOf(out);
        EXPECT_GE(names.size(), 5u);
        EXPECT_LT(names.size(), 1000u);
        // The count in the message must equal the number of files actually on disk.
        EXPECT_NE(run.err.find("avibatch: stopped: " + std::to_string(names.size()) + " of 1000 images are in " +
                               out.string()),
                  std::string::npos)
            << run.err;
        // Every file left behind must be a whole 24-bit bitmap whose stored size matches its
        // length. This shows the stop came between images, not within one.
        for (const std::string& name : names)
            EXPECT_EQ(bitmapBitCount((out / name).string()), 24) << name;
    }
}

} // namespace
