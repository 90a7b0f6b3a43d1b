// `avibatch pack` run as a program, the way scripts meet it: bad command lines, the three
// operations on small movies made by the ffmpeg tool and read back through FFmpeg, compressors
// that cannot take the movie, a new name that reaches the source, and a stop signal mid-save.

#include "support/savefixtures.h"
#include "support/scratchfolder.h"
#include "support/toolrun.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

// Runs `avibatch pack ARGUMENTS` in `folder`.
ProgramRun runAvibatch(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                       ProgramRunOptions options = {})
{
    // The options are a copy, so setting the folder here leaves the caller's options as they were.
    options.folder = folder;
    return runProgram({AVIBATCH_PROGRAM, "pack"}, arguments, options);
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The whole file as bytes, used to prove that a file is unchanged after a refused run.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file as FFmpeg's demuxer sees it: its streams' codecs in order, and every packet of the first
// video stream as stored.
struct Demuxed {
    bool opened = false;
    std::vector<std::string> codecs;
    std::vector<std::vector<std::uint8_t>> videoPackets;
};

Demuxed demux(const std::string& path)
{
    Demuxed result;
    AVFormatContext* input = nullptr;
    // If opening fails, opened stays false with no codecs or packets, and input stays null.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return result;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        // opened means stream information could be read, not just that the file could be opened.
        result.opened = true;
        int video = -1;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVCodecParameters& parameters = *input->streams[i]->codecpar;
            result.codecs.emplace_back(avcodec_get_name(parameters.codec_id));
            // Only the first video stream is kept; if there is none, video stays -1 and no packet
            // matches it.
            if (video < 0 && parameters.codec_type == AVMEDIA_TYPE_VIDEO)
                video = static_cast<int>(i);
        }
        AVPacket* packet = av_packet_alloc();
        // Reading stops at the end of the file or at the first read error; a failed allocation
        // reads nothing.
        while (packet != nullptr && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == video)
                result.videoPackets.emplace_back(packet->data, packet->data + packet->size);
            // Each packet is unreferenced before the next read reuses it, so its data is copied
            // out first.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    // The context is closed even when stream information failed, since it was opened.
    avformat_close_input(&input);
    return result;
}

class BatchPackTest : public ::testing::Test {
protected:
    // Each test gets a fresh scratch folder with these four files made anew.
    BatchPackTest()
    {
        // 12 frames at 12 a second: MPEG-4 with a second of 22 kHz mono sound, and silent Motion JPEG.
        withSound =
            make("sound.avi", "-f lavfi -i testsrc2=size=64x48:rate=12:duration=1 -f lavfi -i "
                              "sine=frequency=440:sample_rate=22050:duration=1 -c:v mpeg4 -q:v 3 -c:a pcm_s16le");
        silent = make("silent.avi", "-f lavfi -i testsrc2=size=80x60:rate=12:duration=1 -c:v mjpeg -q:v 3");
        // A longer wave in another format, and a movie whose sound can be taken as "sound from video".
        wave = make("tune.wav", "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=1.5 -ac 2 -c:a pcm_s16le");
        voiced = make("voiced.avi", "-f lavfi -i color=blue:s=32x24:rate=5:duration=1 -f lavfi -i "
                                    "sine=frequency=220:sample_rate=11025:duration=1 -c:v mjpeg -c:a pcm_u8");
    }

    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string made = folder.file(name);
        // The name is single-quoted for the shell; -nostdin keeps ffmpeg from reading the
        // terminal, and -y overwrites. A failure marks the test failed but carries on.
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -y " + arguments + " '" + made + "'"), 0)
            << "ffmpeg could not make " << name;
        return made;
    }

    ScratchFolder folder;
    std::string withSound, silent, wave, voiced;
    // Initialised after folder because members are built in declaration order and folder comes
    // first.
    std::string output = folder.file("new.avi");
};

TEST_F(BatchPackTest, BadArgumentsExitWithStatusTwoAndNameTheProblem)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "no movie given: name IN.avi"},
        {{"a.avi"}, "give -o OUT.avi"},
        {{"a.avi", "-o"}, "-o needs a value"},
        {{"a.avi", "-o", "x.avi"}, "nothing to do: give --compress FOURCC, --sound FILE or both"},
        {{"a.avi", "b.avi", "-o", "x.avi", "--compress", "MJPG"}, "one movie at a time: 'a.avi' and 'b.avi' given"},
        {{"a.avi", "-o", "x.avi", "--sound"}, "--sound needs a value"},
        {{"a.avi", "-o", "x.avi", "--compress", "XXXX"}, "--compress needs one of DIB, MSVC, "},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPEG"}, "not 'MJPEG'"},
        {{"a.avi", "-o", "x.avi", "--sound", "s.wav", "--quality", "9000"},
         "--quality, --keyframes and --datarate go with --compress"},
        {{"a.avi", "-o", "x.avi", "--sound", "s.wav", "--keyframes=5"}, "go with --compress"},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPG", "--quality", "10001"},
         "--quality needs a whole number from 0 to 10000, not '10001'"},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPG", "--keyframes", "-1"}, "--keyframes needs a whole number"},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPG", "--datarate=fast"},
         "--datarate needs a whole number of bytes per second, not 'fast'"},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPG", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.arguments)
            shown += " [" + word + "]";
        SCOPED_TRACE("pack" + shown);
        // Every bad command line must end with status 2, the "avibatch: pack: " prefix, the
        // specific problem and a pointer to the help.
        const ProgramRun run = runAvibatch(c.arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_TRUE(run.err.starts_with("avibatch: pack: ")) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("avibatch --help"), std::string::npos) << run.err;
    }
    // No case, even one that names x.avi as the target, may leave that file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.avi")));

    // Asking for the help is no bad argument.
    const ProgramRun help = runAvibatch({"--help"}, folder.path());
    EXPECT_EQ(help.exitStatus, 0);
}

TEST_F(BatchPackTest, TheThreeOperationsKeepWhatTheyDoNotChange)
{
    struct Case {
        const char* what;
        const std::string* source;
        std::vector<std::string> options;
        std::vector<std::string> codecs;    // of the new file's streams, in order
        const std::string* videoCopiedFrom; // video packets equal to this file's; null when recompressed
        const std::string* soundFrom;       // sound bytes equal to this file's; null for none
    };
    const Case cases[] = {
        {"compress, with the movie's own sound",
         &withSound,
         {"--compress", "MJPG"},
         {"mjpeg", "pcm_s16le"},
         nullptr,
         &withSound},
        {"compress a silent movie, a key frame every 4",
         &silent,
         {"--compress", "FMP4", "--quality", "9000", "--keyframes", "4"},
         {"mpeg4"},
         nullptr,
         nullptr},
        {"compress to full frames", &withSound, {"--compress", "DIB"}, {"rawvideo", "pcm_s16le"}, nullptr, &withSound},
        {"a wave instead of the movie's sound",
         &withSound,
         {"--sound", wave},
         {"mpeg4", "pcm_s16le"},
         &withSound,
         &wave},
        {"a wave for a silent movie", &silent, {"--sound", wave}, {"mjpeg", "pcm_s16le"}, &silent, &wave},
        {"another movie's sound", &silent, {"--sound", voiced}, {"mjpeg", "pcm_u8"}, &silent, &voiced},
        {"a wave, and compressed",
         &withSound,
         {"--sound", wave, "--compress", "MJPG"},
         {"mjpeg", "pcm_s16le"},
         nullptr,
         &wave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first so a file left by an earlier case cannot pass for this one's.
        std::filesystem::remove(output);
        std::vector<std::string> arguments = {*c.source};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-o", output});
        const ProgramRun run = runAvibatch(arguments, folder.path());
        // An ASSERT here ends the whole test, since later checks read a file that was not made.
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Standard error is a pipe here, so a carriage-return progress line must not appear.
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress bar when the stream is not a terminal";

        const Demuxed written = demux(output);
        ASSERT_TRUE(written.opened);
        EXPECT_EQ(written.codecs, c.codecs);
        const DecodedVideo video = decodeVideoFile(output);
        // The new movie must decode to the same number of frames as its source, so no frame is
        // dropped or doubled.
        EXPECT_EQ(video.frames.size(), decodeVideoFile(*c.source).frames.size()) << "every frame, once";
        EXPECT_EQ(video.decodeErrors, 0);
        // When only the sound changes, the video packets must match the source's byte for byte;
        // when recompressed, they must differ.
        if (c.videoCopiedFrom != nullptr)
            EXPECT_TRUE(written.videoPackets == demux(*c.videoCopiedFrom).videoPackets)
                << "the video is copied as stored";
        else
            EXPECT_FALSE(written.videoPackets == demux(*c.source).videoPackets) << "the video is compressed anew";
        const DecodedAudio sound = readAudioFile(output);
        if (c.soundFrom == nullptr) {
            EXPECT_FALSE(sound.opened);
        } else {
            const DecodedAudio original = readAudioFile(*c.soundFrom);
            EXPECT_EQ(sound.sampleRate, original.sampleRate);
            EXPECT_EQ(sound.channels, original.channels);
            // The sound is compared as raw bytes, so it must be carried over without resampling or
            // conversion.
            EXPECT_TRUE(sound.bytes == original.bytes)
                << sound.bytes.size() << " bytes of sound against " << original.bytes.size();
        }
    }
    // Every fourth frame a key frame, as asked.
    std::filesystem::remove(output);
    ASSERT_EQ(runAvibatch({silent, "--compress", "FMP4", "--keyframes", "4", "-o", output}, folder.path()).exitStatus,
              0);
    // 12 frames with a key frame every 4 gives key frames 0, 4 and 8: three key packets.
    EXPECT_EQ(decodeVideoFile(output).keyPackets, 3);
}

TEST_F(BatchPackTest, ACompressorThatCannotTakeTheMovieIsNamedBeforeAnyFileIsMade)
{
    // testsrc keeps an odd size (testsrc2 rounds it); raw frames keep the depth.
    const std::string odd = make("odd.avi", "-f lavfi -i testsrc=size=97x61:rate=12:duration=1 -c:v rawvideo "
                                            "-pix_fmt bgr24");
    // Both files are made before the folder listing below, so they are part of what must stay
    // unchanged.
    const std::string paletted = make("pal8.avi", "-f lavfi -i testsrc=size=64x48:rate=12:duration=1 -c:v rawvideo "
                                                  "-pix_fmt pal8");
    struct Case {
        const std::string* source;
        const char* compressor;
        std::string message;
    };
    // Each message names the compressor and the reason, and says nothing was saved; it is matched
    // as a substring of standard error.
    const Case cases[] = {
        {&odd, "MSVC", "avibatch: MSVC cannot take frames of 97 x 61 pixels: nothing was saved."},
        {&odd, "MRLE", "avibatch: MRLE cannot take the 24-bit frames of " + odd + ": nothing was saved."},
        {&withSound, "MRLE", "avibatch: MRLE cannot take the 24-bit frames of " + withSound + ": nothing was saved."},
    };
    const std::vector<std::string> before = entriesOf(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.compressor) + " on " + *c.source);
        const ProgramRun run = runAvibatch({*c.source, "--compress", c.compressor, "-o", output}, folder.path());
        // Status 1 for a movie that cannot be saved, unlike 2 for a bad command line.
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The listing must match exactly, so a partly written or hidden file would fail the check
        // too.
        EXPECT_EQ(entriesOf(folder.path()), before) << "no file was made";
    }
    // The same compressors take what they can: an even size, 256 colours for the run lengths.
    ASSERT_EQ(runAvibatch({paletted, "--compress", "MRLE", "-o", output}, folder.path()).exitStatus, 0);
    EXPECT_EQ(decodeVideoFile(output).codecName, "msrle");
    ASSERT_EQ(runAvibatch({silent, "--compress", "MSVC", "-o", output}, folder.path()).exitStatus, 0);
    EXPECT_EQ(decodeVideoFile(output).codecName, "msvideo1");
}

TEST_F(BatchPackTest, TheSourceIsNeverTheNewFileAndFilesThatCannotBeUsedAreSaid)
{
    const std::string hardLink = folder.file("hard.avi");
    const std::string softLink = folder.file("soft.avi");
    // A hard link is the same file under another name, so only a check of the file itself, not of
    // its name, can refuse it.
    ASSERT_EQ(::link(withSound.c_str(), hardLink.c_str()), 0);
    std::filesystem::create_symlink(withSound, softLink);
    // The folder sub exists so that "sub/../sound.avi" resolves to the source, sound.avi.
    std::filesystem::create_directory(folder.file("sub"));
    const std::string notMovie = folder.file("notes.avi");
    std::ofstream(notMovie) << "hello";
    const std::vector<std::uint8_t> source = fileBytes(withSound);
    // Snapshots compared after every case to show that no refused run wrote to either input.
    const std::vector<std::uint8_t> sound = fileBytes(wave);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string refused = "avibatch: " + withSound + " must be save to a new file.";
    const std::vector<Case> cases = {
        {"the same name", {withSound, "--compress", "MJPG", "-o", withSound}, refused},
        {"another spelling", {withSound, "--sound", wave, "-o", "sub/../sound.avi"}, refused},
        {"a hard link", {withSound, "--compress", "FMP4", "--sound", wave, "-o", hardLink}, refused},
        {"a symbolic link", {withSound, "--sound", wave, "-o", softLink}, refused},
        {"the sound file",
         {withSound, "--sound", wave, "-o", wave},
         "avibatch: Unable to write the movie to " + wave + ":\nit is the sound file it is made from."},
        {"a source that is not there",
         {"gone.avi", "--compress", "MJPG", "-o", output},
         "avibatch: File Not Found: gone.avi"},
        {"a source that is no movie",
         {notMovie, "--compress", "MJPG", "-o", output},
         "avibatch:  Unable to Open " + notMovie},
        {"a sound file that is not there",
         {withSound, "--sound", "gone.wav", "-o", output},
         "avibatch:  Unable to Open Wave File gone.wav"},
        {"a sound file without sound",
         {withSound, "--sound", silent, "-o", output},
         "avibatch: " + silent + " holds no sound."},
    };
    // Taken after the links, the folder and notes.avi are made, so those count as already there.
    const std::vector<std::string> before = entriesOf(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runAvibatch(c.arguments, folder.path());
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        // Each message is matched literally as a substring, spacing included.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(fileBytes(withSound) == source) << "the source is unchanged";
        EXPECT_TRUE(fileBytes(wave) == sound) << "the sound file is unchanged";
        EXPECT_EQ(entriesOf(folder.path()), before) << "nothing was made";
    }
}

TEST_F(BatchPackTest, AStopSignalEndsTheSaveWithAPlayableMovieAndEndsByTheSignal)
{
    // Seconds of saving: 300 frames of 640 x 480 with sound, compressed anew.
    const std::string longer = make("long.avi", "-f lavfi -i testsrc2=size=640x480:rate=25:duration=12 -f lavfi -i "
                                                "sine=sample_rate=44100:duration=12 -c:v mjpeg -q:v 3 -c:a pcm_s16le");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(output);
        // The save writes under a hidden name beside the target until it is complete; the signal
        // comes once a few frames are in it.
        const ProgramRun run = runAvibatch({longer, "--compress", "FMP4", "-o", output}, folder.path(),
                                           signalAt(signal, whenFileGrowsPast(folder.path(), ".new.avi", 200000)));
        // signalled is false if the program finished before the file reached that size.
        EXPECT_TRUE(run.signalled) << "the save ended before the signal could be sent";
        // The program must end by the signal itself, not by an exit status, as the signal's sender
        // expects.
        EXPECT_EQ(run.killedBy, signal) << "exit status " << run.exitStatus << ": " << run.err;
        EXPECT_NE(run.err.find("avibatch: stopped: " + output + " holds what was saved so far"), std::string::npos)
            << run.err;
        const DecodedVideo partial = decodeVideoFile(output);
        EXPECT_GE(partial.frames.size(), 1u);
        // At least one frame but fewer than all 300 shows the save really was cut short.
        EXPECT_LT(partial.frames.size(), 300u);
        EXPECT_EQ(partial.decodeErrors, 0);
        // -xerror makes ffmpeg fail on the first decoding error, so status 0 means the whole
        // partial file plays to the end.
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -xerror -i '" + output + "' -f null -"), 0);
    }
}

} // namespace
