/*
 * Tests the AVI save path. A scratch folder is filled with ffmpeg-made source files, one stream at
 * a time is opened through OpenStream, and AVICOMPRESSOPTIONS records are built to hand to
 * AVISaveV or AVISaveOptions. The saved file is then decoded with the testsupport helpers and
 * compared with its source: frames, sound bytes, chunk order in the movi list, and progress
 * reports. A record that is not marked valid is expected to copy its stream, and a valid one
 * naming a coder to re-encode it; AVISaveOptions is driven by swapping in scripted compression
 * choosers.
 */
#include "platform/avifile.h"
#include "platform/compressionchooser.h"
#include "support/palettedmovie.h"
#include "support/riffwalker.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testsupport::BgrPicture;

namespace {

// Used both as the ffmpeg frame count and as the expected frame count; the interleave check below
// needs at least 19 frames, so that a sound chunk can precede video frames 0 through 18.
constexpr int kSourceFrames = 20;

// A 20-frame uncompressed movie made by the ffmpeg tool (smooth moving gradients, which 4:2:0
// coders keep well at this small size) and 1.5 s of 22050 Hz mono sound.
struct SourceFiles {
    testsupport::ScratchFolder folder;
    std::string movie = folder.file("movie.avi");
    std::string sound = folder.file("sound.wav");
    bool made = false;

    // made becomes true only if both ffmpeg commands exit with 0; the && skips the sound command
    // when the movie fails, and each test asserts made before using the paths.
    SourceFiles()
    {
        made = testsupport::runCommand("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                                       "gradients=size=64x48:rate=15:speed=0.05 "
                                       "-frames:v " +
                                       std::to_string(kSourceFrames) + " -c:v rawvideo -pix_fmt bgr24 -y '" + movie +
                                       "'") == 0 &&
               testsupport::runCommand("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                                       "sine=frequency=440:sample_rate=22050:duration=1.5 -c:a pcm_s16le -y '" +
                                       sound + "'") == 0;
    }
};

// One stream of a file opened for reading; both handles are released with the object.
struct OpenStream {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    OpenStream(const std::string& path, FOURCC type)
    {
        // If the open or the stream lookup fails, stream is left as nullptr, so the tests check it
        // before passing it on.
        if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) == AVIERR_OK)
            AVIFileGetStream(file, &stream, type, 0);
    }
    ~OpenStream()
    {
        // The stream is released before the file it was taken from.
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
};

// The four-character string becomes a FOURCC via mmioStringToFOURCC, and quality is fixed at 7500.
// valid sets AVICOMPRESSF_VALID, which these tests expect to decide between copying the stream
// (false) and re-encoding it with the named coder (true).
AVICOMPRESSOPTIONS videoRecord(const char* fourcc, bool valid)
{
    AVICOMPRESSOPTIONS record{};
    record.fccType = streamtypeVIDEO;
    record.fccHandler = mmioStringToFOURCC(fourcc, 0);
    record.dwQuality = 7500;
    record.dwFlags = valid ? AVICOMPRESSF_VALID : 0;
    return record;
}

// Packreel's "merge without recompression": the video record names MSVC but is not valid, so
// the video is copied; the sound comes from a WAV, in one chunk per three frames.
TEST(AviSaveV, CopiesVideoAndMergesWavSoundInterleaved)
{
    SourceFiles sources;
    ASSERT_TRUE(sources.made);
    OpenStream video(sources.movie, streamtypeVIDEO);
    OpenStream sound(sources.sound, streamtypeAUDIO);
    ASSERT_NE(video.stream, nullptr);
    ASSERT_NE(sound.stream, nullptr);
    AVICOMPRESSOPTIONS videoOptions = videoRecord("MSVC", false);
    AVICOMPRESSOPTIONS soundOptions{};
    soundOptions.fccType = streamtypeAUDIO;
    // The interleave flag together with dwInterleaveEvery = 3 is expected to put one sound chunk
    // before every third video frame: 0, 3, 6, … 18 for 20 frames.
    soundOptions.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_INTERLEAVE;
    soundOptions.dwInterleaveEvery = 3;
    PAVISTREAM streams[] = {video.stream, sound.stream};
    AVICOMPRESSOPTIONS* options[] = {&videoOptions, &soundOptions};
    std::vector<int> reported;
    const std::string saved = sources.folder.file("merged.avi");
    ASSERT_EQ(AVISaveV(
                  saved.c_str(), nullptr,
                  [&](int percent) {
                      // Returning false lets the save go on; the cancel test below returns true to
                      // stop it.
                      reported.push_back(percent);
                      return false;
                  },
                  2, streams, options),
              AVIERR_OK);

    const auto original = testsupport::decodeVideoFile(sources.movie);
    const auto copy = testsupport::decodeVideoFile(saved);
    EXPECT_EQ(copy.codecName, "rawvideo");
    EXPECT_EQ(copy.declaredFrames, kSourceFrames);
    ASSERT_EQ(copy.frames.size(), std::size_t{kSourceFrames});
    // A copy must reproduce every decoded frame exactly, not just closely.
    EXPECT_TRUE(copy.frames == original.frames);

    const auto wav = testsupport::readAudioFile(sources.sound);
    const auto merged = testsupport::readAudioFile(saved);
    ASSERT_TRUE(merged.opened);
    EXPECT_EQ(merged.codecName, "pcm_s16le");
    EXPECT_EQ(merged.sampleRate, 22050);
    EXPECT_EQ(merged.bytes.size(), wav.bytes.size());
    // The sound was copied and not re-encoded, so the merged PCM bytes must match the WAV byte for
    // byte.
    EXPECT_TRUE(merged.bytes == wav.bytes);

    // In the file: a sound chunk before video frames 0, 3, 6, ... 18, then the rest of the sound.
    auto walker = testsupport::RiffWalker::open(saved);
    ASSERT_TRUE(walker.has_value());
    const auto* movi = walker->find(mmioFOURCC('m', 'o', 'v', 'i'));
    ASSERT_NE(movi, nullptr);
    std::vector<int> videoChunksBeforeSound;
    int videoChunks = 0;
    for (const auto& chunk : movi->children) {
        // '01wb' marks a sound chunk of stream 1. Video chunks are matched on the low 16 bits
        // only: mmioFOURCC packs the first character into the lowest byte, so this catches any
        // '00..' chunk whatever its two-letter suffix.
        if (chunk.id == mmioFOURCC('0', '1', 'w', 'b'))
            videoChunksBeforeSound.push_back(videoChunks);
        else if ((chunk.id & 0xFFFF) == mmioFOURCC('0', '0', 0, 0))
            ++videoChunks;
    }
    // Guards the seven-element slice below so it never reads past the end of the vector.
    ASSERT_GE(videoChunksBeforeSound.size(), 7u);
    EXPECT_EQ(std::vector<int>(videoChunksBeforeSound.begin(), videoChunksBeforeSound.begin() + 7),
              (std::vector<int>{0, 3, 6, 9, 12, 15, 18}));

    // Progress must start at 0, finish at 100 and never go back.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 100);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

// A valid record that names a compressor re-encodes the video; x264's delayed frames arrive too.
TEST(AviSaveV, ValidRecordRecompressesTheVideo)
{
    SourceFiles sources;
    ASSERT_TRUE(sources.made);
    OpenStream video(sources.movie, streamtypeVIDEO);
    ASSERT_NE(video.stream, nullptr);
    const auto original = testsupport::decodeVideoFile(sources.movie);
    struct Case {
        const char* fourcc;
        const char* codecName;
        double minimumPsnr;
    };
    // Each case names a coder, the codec FFmpeg should report for it, and the lowest PSNR that any
    // frame may reach after the lossy round trip.
    for (const Case c : {Case{"MSVC", "msvideo1", 26.0}, Case{"H264", "h264", 28.0}}) {
        SCOPED_TRACE(c.fourcc);
        AVICOMPRESSOPTIONS record = videoRecord(c.fourcc, true);
        PAVISTREAM streams[] = {video.stream};
        AVICOMPRESSOPTIONS* options[] = {&record};
        const std::string saved = sources.folder.file(std::string(c.fourcc) + ".avi");
        ASSERT_EQ(AVISaveV(saved.c_str(), nullptr, nullptr, 1, streams, options), AVIERR_OK);
        const auto decoded = testsupport::decodeVideoFile(saved);
        EXPECT_EQ(decoded.codecName, c.codecName);
        EXPECT_EQ(decoded.decodeErrors, 0);
        // A count of 20 also shows that frames the encoder held back were flushed into the file.
        ASSERT_EQ(decoded.frames.size(), std::size_t{kSourceFrames});
        for (std::size_t i = 0; i < decoded.frames.size(); ++i)
            EXPECT_GE(testsupport::psnr(original.frames[i], decoded.frames[i]), c.minimumPsnr) << "frame " << i;
    }
    // A valid record naming a handler with no matching compressor must fail with
    // AVIERR_NOCOMPRESSOR.
    AVICOMPRESSOPTIONS unknown = videoRecord("QQQQ", true);
    PAVISTREAM streams[] = {video.stream};
    AVICOMPRESSOPTIONS* options[] = {&unknown};
    EXPECT_EQ(AVISaveV(sources.folder.file("unknown.avi").c_str(), nullptr, nullptr, 1, streams, options),
              AVIERR_NOCOMPRESSOR);
}

// Diagonal stripes 4 pixels wide that move one step per frame through 8 palette indices; for
// example x=5, y=9, frame 2 gives (1 + 2 + 2) % 8 = 5.
int stripeIndex(int x, int y, int frame)
{
    return (x / 4 + y / 4 + frame) % 8;
}

// A paletted movie with a palette change at frame 2, empty samples at 3 and 6 and two at the end
// (8 and 9, which have no packets to copy), written with the AVI writer: a copy keeps every frame,
// the empty samples, the length, the key flags and the palette change; run-length coding keeps
// every frame time in its colours.
TEST(AviSaveV, CopyKeepsPaletteChangesEmptySamplesAndKeyFlags)
{
    testsupport::ScratchFolder folder;
    const std::string source = folder.file("paletted.avi");
    // Two 8-entry palettes that differ in each entry, so a change of palette is visible in the
    // decoded colours.
    std::vector<RGBQUAD> first(8), second(8);
    for (int i = 0; i < 8; ++i) {
        first[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<std::uint8_t>(i * 30), 40, 200, 0};
        second[static_cast<std::size_t>(i)] = RGBQUAD{10, static_cast<std::uint8_t>(250 - i * 30), 90, 0};
    }
    ASSERT_TRUE(testsupport::writePalettedMovieWithGaps(source, [&](int position) {
        const auto dib =
            testsupport::packedPalettedDib(32, 16, 8, position < 2 ? first : second, stripeIndex, position);
        // dibBitsOffset splits the packed DIB into its header (palette included) and its pixel
        // bits, which PalettedFrame takes as two ranges.
        const auto bits = dib.begin() + static_cast<std::ptrdiff_t>(testsupport::dibBitsOffset(dib));
        return testsupport::PalettedFrame{{dib.begin(), bits}, {bits, dib.end()}};
    }));
    OpenStream video(source, streamtypeVIDEO);
    ASSERT_NE(video.stream, nullptr);
    // A valid "DIB " record is expected to give uncompressed output, checked below through the
    // codec name rawvideo.
    AVICOMPRESSOPTIONS record = videoRecord("DIB ", true);
    PAVISTREAM streams[] = {video.stream};
    AVICOMPRESSOPTIONS* options[] = {&record};
    const std::string saved = folder.file("copy.avi");
    ASSERT_EQ(AVISaveV(saved.c_str(), nullptr, nullptr, 1, streams, options), AVIERR_OK);

    const auto original = testsupport::decodeVideoFile(source);
    const auto copy = testsupport::decodeVideoFile(saved);
    // Ten positions, less the empty samples 3, 6, 8 and 9, leave 6 decoded frames.
    ASSERT_EQ(original.frames.size(), 6u);
    EXPECT_FALSE(original.frames[1] == original.frames[2]); // the fixture really changes palette
    EXPECT_EQ(copy.codecName, "rawvideo");
    EXPECT_EQ(original.declaredFrames, 10);
    EXPECT_EQ(copy.declaredFrames, 10);
    // Equal packet positions show that the empty samples stayed in place rather than the later
    // frames moving up.
    EXPECT_EQ(copy.packetPositions, original.packetPositions);
    EXPECT_EQ(copy.keyPackets, original.keyPackets);
    EXPECT_TRUE(copy.frames == original.frames);

    // options still holds &record, so reassigning record is enough to make the next save use MRLE.
    record = videoRecord("MRLE", true);
    const std::string packed = folder.file("rle.avi");
    ASSERT_EQ(AVISaveV(packed.c_str(), nullptr, nullptr, 1, streams, options), AVIERR_OK);
    const auto rle = testsupport::decodeVideoFile(packed);
    EXPECT_EQ(rle.codecName, "msrle");
    EXPECT_EQ(rle.decodeErrors, 0);
    // Run-length coding produces one frame for each of the 10 frame times, empty samples included.
    ASSERT_EQ(rle.frames.size(), 10u);
    std::size_t shown = 0; // the source picture in force at each frame time
    for (std::size_t frame = 0; frame < rle.frames.size(); ++frame) {
        // shown moves on to the last source packet whose position is at or before frame. With
        // positions {0,1,2,4,5,7}, frame 3 shows position 2, frame 6 shows 5, and frames 8 and 9
        // show 7.
        while (shown + 1 < original.packetPositions.size() &&
               original.packetPositions[shown + 1] <= static_cast<std::int64_t>(frame))
            ++shown;
        EXPECT_TRUE(rle.frames[frame] == original.frames[shown]) << "frame " << frame;
    }
}

// Cancelling half-way: the result says so, and what was written is a movie FFmpeg plays.
TEST(AviSaveV, CancelledSaveLeavesAPlayableShorterFile)
{
    SourceFiles sources;
    ASSERT_TRUE(sources.made);
    OpenStream video(sources.movie, streamtypeVIDEO);
    OpenStream sound(sources.sound, streamtypeAUDIO);
    AVICOMPRESSOPTIONS videoOptions = videoRecord("MJPG", true);
    AVICOMPRESSOPTIONS soundOptions{};
    PAVISTREAM streams[] = {video.stream, sound.stream};
    AVICOMPRESSOPTIONS* options[] = {&videoOptions, &soundOptions};
    const std::string saved = sources.folder.file("cancelled.avi");
    // The callback cancels once progress reaches 50, and the save must then return
    // AVIERR_USERABORT. The zeroed sound record is not valid, so the sound is copied.
    ASSERT_EQ(AVISaveV(
                  saved.c_str(), nullptr, [](int percent) { return percent >= 50; }, 2, streams, options),
              AVIERR_USERABORT);
    const auto decoded = testsupport::decodeVideoFile(saved);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.codecName, "mjpeg");
    EXPECT_EQ(decoded.decodeErrors, 0);
    // The cut-off file must still hold some of the frames and sound, but less than the full
    // source.
    EXPECT_GT(decoded.frames.size(), 0u);
    EXPECT_LT(decoded.frames.size(), std::size_t{kSourceFrames});
    const auto audio = testsupport::readAudioFile(saved);
    EXPECT_GT(audio.bytes.size(), 0u);
    EXPECT_LT(audio.bytes.size(), testsupport::readAudioFile(sources.sound).bytes.size());
}

TEST(AviSaveOptions, ChooserAnswersFillTheRecords)
{
    SourceFiles sources;
    ASSERT_TRUE(sources.made);
    OpenStream video(sources.movie, streamtypeVIDEO);
    OpenStream sound(sources.sound, streamtypeAUDIO);
    PAVISTREAM streams[] = {video.stream, sound.stream};

    AVICOMPRESSOPTIONS videoOptions{};
    AVICOMPRESSOPTIONS soundOptions{};
    // An existing 18-byte format filled with 0x5A is checked after the confirmed choice to show
    // that AVISaveOptions keeps it: the size stays 18 and the last byte is still 0x5A.
    soundOptions.lpFormat = std::malloc(18);
    soundOptions.cbFormat = 18;
    std::memset(soundOptions.lpFormat, 0x5A, 18);
    AVICOMPRESSOPTIONS* options[] = {&videoOptions, &soundOptions};

    // With no chooser installed the call returns 0, just as for a cancel.
    EXPECT_EQ(AVISaveOptions(nullptr, 0, 2, streams, options), 0); // no chooser installed

    // A chooser scripted to decline is asked once for both streams, and the video record stays
    // without any flags.
    ScriptedCompressionChooser cancel({false});
    CompressionChooser* previous = setCompressionChooser(&cancel);
    EXPECT_EQ(AVISaveOptions(nullptr, 0, 2, streams, options), 0);
    EXPECT_EQ(cancel.timesAsked(), 1);
    EXPECT_EQ(videoOptions.dwFlags, 0u);

    // The scripted answers are: accept, handler cvid, quality 6000, a key frame every 12, and
    // 50000 bytes per second.
    ScriptedCompressionChooser confirm({true, mmioFOURCC('c', 'v', 'i', 'd'), 6000, 12, 50000});
    setCompressionChooser(&confirm);
    // Only because ICMF_CHOOSE_KEYFRAME and ICMF_CHOOSE_DATARATE are passed do the KEYFRAMES and
    // DATARATE flags show up in the record.
    EXPECT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 2, streams, options), 1);
    EXPECT_EQ(videoOptions.fccType, streamtypeVIDEO);
    EXPECT_EQ(videoOptions.fccHandler, mmioFOURCC('c', 'v', 'i', 'd'));
    EXPECT_EQ(videoOptions.dwQuality, 6000u);
    EXPECT_EQ(videoOptions.dwKeyFrameEvery, 12u);
    EXPECT_EQ(videoOptions.dwBytesPerSecond, 50000u);
    EXPECT_EQ(videoOptions.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    EXPECT_EQ(soundOptions.fccType, streamtypeAUDIO);
    EXPECT_EQ(soundOptions.dwFlags, AVICOMPRESSF_VALID);
    EXPECT_EQ(soundOptions.cbFormat, 18u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(soundOptions.lpFormat)[17], 0x5A);

    // Handler 0 and no choose flags: the video record gets only AVICOMPRESSF_VALID. Only one
    // stream is passed this time.
    ScriptedCompressionChooser plain({true, 0, 7500, 0, 0});
    setCompressionChooser(&plain);
    videoOptions = AVICOMPRESSOPTIONS{};
    EXPECT_EQ(AVISaveOptions(nullptr, 0, 1, streams, options), 1);
    EXPECT_EQ(videoOptions.dwFlags, AVICOMPRESSF_VALID);
    // setCompressionChooser returns the chooser it replaces, so this both restores the earlier
    // chooser and checks which one was in place.
    EXPECT_EQ(setCompressionChooser(previous), &plain);

    // Freeing releases the malloc blocks (the sanitizer build sees a leak otherwise) and nulls them.
    videoOptions.lpParms = std::malloc(4);
    videoOptions.cbParms = 4;
    // Both records' malloc'd blocks are freed here, and their pointers and sizes are reset to null
    // and zero.
    EXPECT_EQ(AVISaveOptionsFree(2, options), AVIERR_OK);
    EXPECT_EQ(soundOptions.lpFormat, nullptr);
    EXPECT_EQ(soundOptions.cbFormat, 0u);
    EXPECT_EQ(videoOptions.lpParms, nullptr);
    // Since the first call nulled the pointers, the second has nothing left to free and still
    // returns AVIERR_OK.
    EXPECT_EQ(AVISaveOptionsFree(2, options), AVIERR_OK); // twice is harmless
}

} // namespace
