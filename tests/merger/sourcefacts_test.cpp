// What a source is before the build: frames, size, rate and compressor of real movies made by
// the ffmpeg tool, and the problem of files that cannot be joined.

#include "merger/sourcefacts.h"

#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::ScratchFolder;

// Each case has the ffmpeg tool make a real movie and compares the one-line summary. The frame
// count is singular for one frame, a rate of 30000/1001 prints as 29.97, raw video reads as
// "uncompressed" with its bit depth, and other compressors print as their four-character code. A
// sound track leaves the video summary as it would be without one.
TEST(SourceFactsTest, MoviesSayTheirFramesSizeRateAndCompressor)
{
    // The folder outlives the loop because the two checks after it read sound.avi and raw24.avi
    // again by name.
    ScratchFolder folder;
    const struct {
        const char* name;
        const char* arguments;
        const char* summary;
    } cases[] = {
        {"mjpeg.avi", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 12 -c:v mjpeg",
         "12 frames, 160x120, 25 fps, MJPG"},
        {"raw24.avi", "-f lavfi -i color=red:s=64x48:rate=24 -frames:v 5 -c:v rawvideo -pix_fmt bgr24",
         "5 frames, 64x48, 24 fps, uncompressed 24-bit"},
        {"pal8.avi", "-f lavfi -i testsrc2=size=32x24:rate=10 -frames:v 1 -c:v rawvideo -pix_fmt pal8",
         "1 frame, 32x24, 10 fps, uncompressed 8-bit"},
        {"ntsc.avi", "-f lavfi -i color=blue:s=48x32:rate=30000/1001 -frames:v 3 -c:v mpeg4",
         "3 frames, 48x32, 29.97 fps, FMP4"},
        {"sound.avi",
         "-f lavfi -i color=green:s=16x16:rate=5 -f lavfi -i sine=frequency=440:duration=1 -frames:v 4 -c:v "
         "rawvideo -pix_fmt bgr24 -c:a pcm_s16le",
         "4 frames, 16x16, 5 fps, uncompressed 24-bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // makeMovie gives an empty path when the tool could not make the file, and the ASSERT then
        // ends the test there.
        const std::string movie = testsupport::makeMovie(folder, c.name, c.arguments);
        ASSERT_FALSE(movie.empty());
        const SourceFacts facts = readSourceFacts(movie);
        // The problem text is streamed into the failure message, so a movie that reads as having
        // no video shows why.
        EXPECT_TRUE(facts.hasVideo()) << facts.problem;
        EXPECT_EQ(facts.summary(), c.summary);
    }
    // The summaries of sound.avi and raw24.avi have the same form, so only hasSound tells a movie
    // with a sound track from one without.
    EXPECT_TRUE(readSourceFacts(folder.file("sound.avi")).hasSound);
    EXPECT_FALSE(readSourceFacts(folder.file("raw24.avi")).hasSound);
}

// Every input here has no joinable video, and the problem text says which check failed first: the
// file cannot be opened, it is not AVI, or it has no video stream.
TEST(SourceFactsTest, FilesThatCannotBeJoinedSayWhy)
{
    ScratchFolder folder;
    const std::string wave = testsupport::makeMovie(folder, "tone.wav", "-f lavfi -i sine=duration=0.2");
    const std::string soundOnly =
        testsupport::makeMovie(folder, "soundonly.avi", "-f lavfi -i sine=duration=0.2 -c:a pcm_s16le");
    ASSERT_FALSE(wave.empty());
    ASSERT_FALSE(soundOnly.empty());
    // Five bytes of plain text open as a file but lack an AVI header, which is why this case reads
    // "not an AVI file" and not "file not found".
    testsupport::writeFileBytes(folder.file("text.avi"), {'h', 'e', 'l', 'l', 'o'});
    const std::string movie = testsupport::makeMovie(
        folder, "whole.avi", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 10 -c:v mjpeg");
    ASSERT_FALSE(movie.empty());
    std::vector<std::uint8_t> bytes = testsupport::readFileBytes(movie);
    // Keeping only the first third of a whole movie's bytes makes a file whose header may survive
    // while its frames are cut off.
    bytes.resize(bytes.size() / 3);
    testsupport::writeFileBytes(folder.file("cut.avi"), bytes);

    // The name is a std::string so that the case built with an explicit length of 3 keeps its NUL
    // byte, which a const char* would end at.
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {folder.file("missing.avi"), "file not found"},
        {folder.path().string(), "file not found"},
        {"", "file not found"},
        {std::string("a\0b", 3), "file not found"},
        {folder.file("text.avi"), "not an AVI file"},
        {wave, "no video"},
        {soundOnly, "no video"},
    };
    for (const auto& c : cases) {
        const SourceFacts facts = readSourceFacts(c.name);
        EXPECT_FALSE(facts.hasVideo()) << c.name;
        EXPECT_EQ(facts.problem, c.problem) << c.name;
        // When there is no video, summary() gives the problem text itself and no frame details.
        EXPECT_EQ(facts.summary(), c.problem);
    }
    // A movie cut short still tells what its header says, or why it cannot be read; never more.
    const SourceFacts cut = readSourceFacts(folder.file("cut.avi"));
    // Either outcome passes, but a readable header must report the true width of 64, and an
    // unreadable one must carry a non-empty problem.
    if (cut.hasVideo())
        EXPECT_EQ(cut.width, 64);
    else
        EXPECT_FALSE(cut.problem.empty());
}

// soundText names the format, then the sample rate, then mono, stereo or a channel count. A movie
// with no sound track reads "no sound".
TEST(SourceFactsTest, TheSoundTrackSaysItsFormatRateAndChannels)
{
    ScratchFolder folder;
    const struct {
        const char* name;
        const char* sound; // ffmpeg options of the sound track; empty for none
        const char* text;
    } cases[] = {
        {"silent.avi", "", "no sound"},
        {"pcm16.avi", "-f lavfi -i sine=sample_rate=22050:duration=1 -c:a pcm_s16le", "PCM 16-bit, 22050 Hz, mono"},
        {"pcm8.avi", "-f lavfi -i sine=sample_rate=11025:duration=1 -ac 2 -c:a pcm_u8", "PCM 8-bit, 11025 Hz, stereo"},
        {"mp3.avi", "-f lavfi -i sine=sample_rate=44100:duration=1 -ac 2 -c:a libmp3lame", "MP3, 44100 Hz, stereo"},
        {"alaw.avi", "-f lavfi -i sine=sample_rate=8000:duration=1 -c:a pcm_alaw", "A-law, 8000 Hz, mono"},
        {"six.avi", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 6 -c:a pcm_s16le",
         "PCM 16-bit, 48000 Hz, 6 channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound options go between the video input and the video options, so each case is one
        // command with a second lavfi input. An empty entry leaves only a double space.
        const std::string movie = testsupport::makeMovie(
            folder, c.name, std::string("-f lavfi -i color=red:s=32x24:rate=8 ") + c.sound + " -frames:v 8 -c:v mjpeg");
        ASSERT_FALSE(movie.empty());
        const SourceFacts facts = readSourceFacts(movie);
        EXPECT_TRUE(facts.hasVideo()) << facts.problem;
        EXPECT_EQ(facts.soundText(), c.text);
    }
    // seconds() divides the frame count by the rate, here 8 / 8, which gives exactly 1.0.
    EXPECT_DOUBLE_EQ(readSourceFacts(folder.file("silent.avi")).seconds(), 1.0) << "8 frames at 8 a second";
    // A default SourceFacts has a zero rate, and seconds() gives 0.0 in place of the NaN that 0.0
    // / 0.0 would give.
    EXPECT_DOUBLE_EQ(SourceFacts{}.seconds(), 0.0) << "no rate, no length";
    // The facts are filled in by hand with a format tag that soundText has no name for. It then
    // prints the tag as four upper-case hex digits. With the channels left at their default, the
    // text ends after the rate.
    SourceFacts unknown;
    unknown.hasSound = true;
    unknown.soundFormatTag = 0x7A7A;
    unknown.soundSamplesPerSecond = 8000;
    EXPECT_EQ(unknown.soundText(), "sound format 0x7A7A, 8000 Hz");
}

// codecText prints a code whose four bytes are letters or spaces as text, with case kept. The code
// 'DIB ' becomes "uncompressed" plus bitsPerPixel. Any other value becomes 0x and eight hex
// digits.
TEST(SourceFactsTest, CompressorCodesReadAsTextOrHexadecimal)
{
    SourceFacts facts;
    // mmioFOURCC packs four characters into the 32-bit code, first character in the lowest byte.
    facts.codec = mmioFOURCC('M', 'S', 'V', 'C');
    EXPECT_EQ(facts.codecText(), "MSVC");
    facts.codec = mmioFOURCC('D', 'I', 'B', ' ');
    facts.bitsPerPixel = 4;
    EXPECT_EQ(facts.codecText(), "uncompressed 4-bit");
    facts.codec = mmioFOURCC('c', 'v', 'i', 'd');
    EXPECT_EQ(facts.codecText(), "cvid");
    facts.codec = 0x01020304;
    EXPECT_EQ(facts.codecText(), "0x01020304");
}

} // namespace
