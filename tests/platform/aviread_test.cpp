/*
 * Builds small movies with FFmpeg and reads them through the AVI file interface, comparing each
 * frame with FFmpeg's own decode of the same file. It then feeds the reader files that are cut
 * short, corrupted or given deliberately extreme header fields. Helpers in the anonymous namespace
 * wrap opening, stream lookup, format reads and frame reads, and hand back owning pointers.
 * exerciseDamagedFile holds every damaged file to one shared contract and returns how many frames
 * it produced. RiffWalker locates chunks so that header fields can be patched at exact offsets,
 * and the random damage uses fixed seeds so that any failure repeats.
 */
#include "platform/avi/aviobjects.h"
#include "platform/avi/formats.h"
#include "platform/avifile.h"
#include "platform/avihandles.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Ownership passes to AviFilePtr, which is null when opening fails. The raw result is copied out
// when a pointer is given, so a test can check the exact error code.
AviFilePtr openFile(const std::string& path, HRESULT* result = nullptr)
{
    PAVIFILE file = nullptr;
    const HRESULT opened = AVIFileOpen(&file, path.c_str(), OF_READ, nullptr);
    if (result != nullptr)
        *result = opened;
    return AviFilePtr(file);
}

// A type of 0 means any type, in file order. The result code is dropped here, so a failed lookup
// shows only as a null pointer.
AviStreamPtr getStream(const AviFilePtr& file, FOURCC type, LONG index)
{
    PAVISTREAM stream = nullptr;
    AVIFileGetStream(file.get(), &stream, type, index);
    return AviStreamPtr(stream);
}

// Decodes the position through the open decompressor and turns the DIB that comes back into a
// BgrPicture, ready for comparePictures.
BgrPicture frameAt(GetFrameObject* frames, LONG position)
{
    return pictureFromDib(static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, position)));
}

// Uses the two-call protocol: a null buffer asks only for the size, then a buffer of that size is
// filled. A failure or a non-positive size gives an empty vector, which callers read as "no
// format".
std::vector<std::uint8_t> readFormat(AviStreamObject* stream, LONG position)
{
    LONG size = 0;
    if (AVIStreamReadFormat(stream, position, nullptr, &size) != AVIERR_OK || size <= 0)
        return {};
    std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream, position, format.data(), &size) != AVIERR_OK)
        return {};
    // The second call reports how many bytes it actually copied, so the vector is trimmed to that
    // count.
    format.resize(static_cast<std::size_t>(size));
    return format;
}

// Positions visited out of order: backwards from the end, then far jumps both ways.
std::vector<LONG> scatteredPositions(LONG length)
{
    // The full backward sweep comes first, so every position is reached by stepping back from a
    // later one.
    std::vector<LONG> positions;
    for (LONG p = length - 1; p >= 0; --p)
        positions.push_back(p);
    // Clamping keeps each jump inside 0..length-1. For length 30 this appends 0, 29, 15, 1, 28, 10
    // and 11. For length 1, both 1 and -1 become 0.
    for (LONG p : {LONG{0}, length - 1, length / 2, LONG{1}, length - 2, length / 3, length / 3 + 1})
        positions.push_back(std::clamp<LONG>(p, 0, length - 1));
    return positions;
}

// Drives every call of the interface on a file that may be damaged or hostile; returns the number
// of frames that came out. Opening may fail. What opens must answer every call, with results a
// caller can use: rates it can divide by, formats no longer than they say, frames of the stream's
// size whose header describes their own bytes. Positions are bounded, so a header claiming 2^31
// samples costs no more than a real one.
int exerciseDamagedFile(const std::string& path)
{
    int framesOut = 0;
    AviFilePtr file = openFile(path);
    // A file that fails to open is an accepted outcome and counts as zero frames.
    if (file == nullptr)
        return framesOut;
    AVIFILEINFO fileInfo{};
    // Once a file has opened, AVIFileInfo must succeed, and dwStreams decides how many streams are
    // asked for.
    EXPECT_EQ(AVIFileInfo(file.get(), &fileInfo, sizeof fileInfo), AVIERR_OK);
    for (LONG index = 0; index < static_cast<LONG>(fileInfo.dwStreams); ++index) {
        SCOPED_TRACE("stream " + std::to_string(index));
        // Type 0 walks the streams in file order. Every stream the header counts must be
        // obtainable, so a null here is a failure rather than an accepted outcome.
        AviStreamPtr stream = getStream(file, 0, index);
        if (stream == nullptr) {
            ADD_FAILURE() << "stream " << index << " of " << fileInfo.dwStreams;
            continue;
        }
        AVISTREAMINFO info{};
        EXPECT_EQ(AVIStreamInfo(stream.get(), &info, sizeof info), AVIERR_OK);
        // Rate and scale must both be non-zero, because callers divide by them to turn positions
        // into time.
        EXPECT_GT(info.dwRate, 0u);
        EXPECT_GT(info.dwScale, 0u);
        const LONG length = AVIStreamLength(stream.get());
        EXPECT_GE(length, 0);
        std::vector<LONG> positions;
        // The first 40 positions in order, then the last, middle, first, second-to-last and
        // second. The range check drops any that fall outside the stream: length 1 keeps only 0,
        // and length 0 keeps nothing.
        for (LONG p = 0; p < std::min<LONG>(length, 40); ++p)
            positions.push_back(p);
        for (LONG p : {length - 1, length / 2, LONG{0}, length - 2, LONG{1}})
            if (p >= 0 && p < length)
                positions.push_back(p);

        // The format is read at three positions because it may change mid-stream. Only video
        // formats are checked, and an empty result (a failed read) is allowed.
        for (LONG p : {LONG{0}, length / 2, length - 1}) {
            const std::vector<std::uint8_t> format = readFormat(stream.get(), p);
            if (info.fccType != streamtypeVIDEO || format.empty())
                continue;
            // A video format shorter than a BITMAPINFOHEADER cannot be read as one by a caller, so
            // it counts as a failure.
            if (format.size() < sizeof(BITMAPINFOHEADER)) {
                ADD_FAILURE() << "format of " << format.size() << " bytes";
                continue;
            }
            BITMAPINFOHEADER header;
            std::memcpy(&header, format.data(), sizeof header);
            EXPECT_EQ(header.biSize, sizeof header);
            // For paletted RGB the colour count may not exceed 2^bitCount, and the format must be
            // exactly the header plus 4 bytes per colour. For example, 8 bits with 256 colours
            // gives 40 + 1024 bytes.
            if (header.biCompression == BI_RGB && header.biBitCount <= 8) {
                EXPECT_LE(header.biClrUsed, 1u << header.biBitCount);
                EXPECT_EQ(format.size(), sizeof header + 4 * std::size_t{header.biClrUsed});
            }
        }
        // A decompressor may be refused, for example for a damaged or non-video stream; then only
        // the format checks apply to that stream.
        GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
        if (frames == nullptr)
            continue;
        // Each frame that comes out counts towards the result. It must be a plain header that
        // matches the stream's rcFrame and whose biSizeImage equals the row bytes times the
        // height, so that the header describes the bytes that follow it.
        auto check = [&](LONG p) {
            const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), p));
            if (dib == nullptr)
                return;
            ++framesOut;
            EXPECT_EQ(dib->biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(dib->biWidth, info.rcFrame.right) << "position " << p;
            EXPECT_EQ(dib->biHeight, info.rcFrame.bottom) << "position " << p;
            EXPECT_EQ(std::int64_t{dib->biSizeImage},
                      platform::avi::dibRowBytes(dib->biWidth, dib->biBitCount) * dib->biHeight);
            if (dib->biBitCount <= 8) {
                EXPECT_LE(dib->biClrUsed, 1u << dib->biBitCount);
            }
        };
        for (LONG p : positions)
            check(p);
        // A second pass steps backwards by 3 through the first 40 positions (39, 36, … 0 for a
        // long stream), forcing repeated seeks to earlier frames.
        for (LONG p = std::min<LONG>(length, 40) - 1; p >= 0; p -= 3)
            check(p);
    }
    return framesOut;
}

// An FFmpeg lavfi test source running 3 seconds at 10 frames per second, so every movie built from
// it has 30 frames. The %s takes a frame size such as 62x46.
const char* const kTestPicture = "-f lavfi -i testsrc2=size=%s:rate=10:duration=3";

std::string testPicture(const char* size)
{
    char text[128];
    std::snprintf(text, sizeof text, kTestPicture, size);
    return text;
}

} // namespace

// Every frame, read in order and out of order, in the default and in the 24-bit format, against
// FFmpeg's own decode. Lossless codecs must match exactly; lossy ones closely (the tool and the
// reader may convert colours slightly differently).
TEST(AviReadFrames, MatchAnIndependentDecodeForEveryCodec)
{
    // defaultBitCount is the depth the decompressor picks when no format is requested.
    // maxDifference and meanDifference bound what comparePictures reports against the reference;
    // the lossless cases require 0.
    struct Case {
        const char* name;
        const char* size;
        const char* codec;
        int defaultBitCount;
        int maxDifference;
        double meanDifference;
    };
    // rgb555 and msvideo1 store 5 bits per channel, so they get the same small maximum difference
    // as the lossy codecs; mjpeg and mpeg4 get wider bounds. The two mpeg4 cases differ only in
    // B-frames, which reorder frames in the file.
    const Case cases[] = {
        {"raw-bgr24", "62x46", "-c:v rawvideo -pix_fmt bgr24", 24, 0, 0},
        {"raw-pal8-top-down", "62x46", "-c:v rawvideo -pix_fmt pal8", 8, 0, 0},
        {"raw-pal8-bottom-up", "62x46", "-c:v rawvideo -pix_fmt pal8 -flipped_raw_rgb 1", 8, 0, 0},
        {"raw-rgb555", "62x46", "-c:v rawvideo -pix_fmt rgb555le", 24, 8, 1},
        {"huffyuv", "62x46", "-c:v huffyuv -pix_fmt rgb24", 24, 0, 0},
        {"zmbv-paletted", "62x46", "-c:v zmbv -pix_fmt pal8", 8, 0, 0},
        {"msvideo1", "60x44", "-c:v msvideo1 -pix_fmt rgb555le", 24, 8, 1},
        {"mjpeg", "62x46", "-c:v mjpeg -q:v 3", 24, 48, 2},
        {"mpeg4-far-key-frames", "62x46", "-c:v mpeg4 -g 12 -bf 0 -q:v 4", 24, 48, 2},
        {"mpeg4-b-frames", "62x46", "-c:v mpeg4 -g 12 -bf 2 -q:v 4", 24, 48, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // Each case builds its movie in a fresh scratch folder. An empty path means FFmpeg failed
        // to write it.
        const std::string movie = makeMovie(folder, "movie.avi", testPicture(c.size) + " " + c.codec);
        ASSERT_FALSE(movie.empty());
        int width = 0, height = 0;
        // Width and height are parsed back from the size text, so "62x46" gives 62 and 46.
        std::sscanf(c.size, "%dx%d", &width, &height);
        const std::vector<BgrPicture> reference = decodeWithFfmpeg(folder, movie, width, height);
        // 3 seconds at 10 frames per second gives 30 reference pictures. The stream must report
        // the same 30 samples below, because reference is indexed by position.
        ASSERT_EQ(reference.size(), 30u);

        AviFilePtr file = openFile(movie);
        ASSERT_NE(file, nullptr);
        AviStreamPtr stream = getStream(file, streamtypeVIDEO, 0);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(AVIStreamLength(stream.get()), 30);

        auto expectMatches = [&](GetFrameObject* frames, LONG position) {
            const PictureDifference difference = comparePictures(frameAt(frames, position), reference[position]);
            EXPECT_LE(difference.max, c.maxDifference) << "position " << position;
            EXPECT_LE(difference.mean, c.meanDifference) << "position " << position;
        };
        GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
        ASSERT_NE(frames, nullptr);
        const auto* first = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), 0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->biBitCount, c.defaultBitCount);
        // The first frame fixes the default layout: dibRowBytes for the width at the default
        // depth, times the height.
        EXPECT_EQ(first->biSizeImage, platform::avi::dibRowBytes(width, c.defaultBitCount) * height);
        // Every position in order, then the scattered order, on the same decompressor, so backward
        // seeks and far jumps start from whatever was decoded last.
        for (LONG p = 0; p < 30; ++p)
            expectMatches(frames.get(), p);
        for (LONG p : scatteredPositions(30))
            expectMatches(frames.get(), p);

        // Only the header size and the depth are set. Zero width, height and compression leave
        // those as the stream has them; the requested-formats test shows this combination is
        // accepted.
        BITMAPINFOHEADER want24{};
        want24.biSize = sizeof want24;
        want24.biBitCount = 24;
        GetFramePtr frames24(AVIStreamGetFrameOpen(stream.get(), &want24));
        ASSERT_NE(frames24, nullptr);
        EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames24.get(), 29))->biBitCount, 24);
        // The 24-bit decompressor starts at the last frame, then jumps back and forward.
        for (LONG p : {29, 3, 17})
            expectMatches(frames24.get(), p);
    }
}

// Stream counts, types, lengths, rates and formats of files with and without sound, with more than
// two streams, without video, and of a wave file.
TEST(AviReadFile, DescribesEveryStreamOfTheFile)
{
    // 8 frames per second for 2 seconds gives 16 video frames. The two sine sources, at 22050 and
    // 11025 Hz for 2 seconds, give 44100 and 22050 audio samples.
    const std::string video8fps = "-f lavfi -i testsrc2=size=32x24:rate=8:duration=2";
    const std::string monoSine = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2";
    const std::string stereoSine = "-f lavfi -i sine=frequency=660:sample_rate=11025:duration=2";
    // length is in samples. sampleSize is the bytes per sample across all channels: mono 16-bit
    // gives 2, stereo 8-bit gives 2, stereo 16-bit gives 4.
    struct AudioExpectation {
        LONG length;
        DWORD rate;
        WORD channels;
        WORD bitsPerSample;
        DWORD sampleSize;
    };
    // The video fields default to 0, which is what the file header must report for files without
    // video.
    struct Case {
        const char* name;
        std::string arguments;
        DWORD streams;
        int videoStreams;
        std::vector<AudioExpectation> audio;
        DWORD videoRate = 0;
        DWORD videoScale = 0;
        LONG videoLength = 0;
    };
    // The ntsc case must keep rate 30000 and scale 1001 exactly, with 30 frames in its one second.
    // The wave file at 8000 Hz for 1.5 seconds gives 12000 samples, and its stereo 16-bit samples
    // are 4 bytes each.
    const Case cases[] = {
        {"video.avi", video8fps + " -c:v mjpeg", 1, 1, {}, 8, 1, 16},
        {"ntsc.avi",
         "-f lavfi -i testsrc2=size=32x24:rate=30000/1001:duration=1 -c:v mjpeg",
         1,
         1,
         {},
         30000,
         1001,
         30},
        {"video-sound.avi",
         video8fps + " " + monoSine + " -c:v mjpeg -c:a pcm_s16le",
         2,
         1,
         {{44100, 22050, 1, 16, 2}},
         8,
         1,
         16},
        {"video-two-sounds.avi",
         video8fps + " " + monoSine + " " + stereoSine +
             " -map 0 -map 1 -map 2 -c:v mpeg4 -c:a pcm_s16le -c:a:1 pcm_u8 -ac:a:1 2",
         3,
         1,
         {{44100, 22050, 1, 16, 2}, {22050, 11025, 2, 8, 2}},
         8,
         1,
         16},
        {"sound-only.avi", monoSine + " -c:a pcm_s16le", 1, 0, {{44100, 22050, 1, 16, 2}}},
        {"sound.wav",
         "-f lavfi -i sine=sample_rate=8000:duration=1.5 -c:a pcm_s16le -ac 2",
         1,
         0,
         {{12000, 8000, 2, 16, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = makeMovie(folder, c.name, c.arguments);
        ASSERT_FALSE(path.empty());
        AviFilePtr file = openFile(path);
        ASSERT_NE(file, nullptr);
        AVIFILEINFO fileInfo{};
        ASSERT_EQ(AVIFileInfo(file.get(), &fileInfo, sizeof fileInfo), AVIERR_OK);
        EXPECT_EQ(fileInfo.dwStreams, c.streams);
        // A file without video reports zero width and height, and also zero rate, scale and
        // length, in its file header.
        EXPECT_EQ(fileInfo.dwWidth, c.videoStreams > 0 ? 32u : 0u);
        EXPECT_EQ(fileInfo.dwHeight, c.videoStreams > 0 ? 24u : 0u);
        EXPECT_EQ(fileInfo.dwRate, c.videoRate);
        EXPECT_EQ(fileInfo.dwScale, c.videoScale);
        EXPECT_EQ(fileInfo.dwLength, static_cast<DWORD>(c.videoLength));

        for (int i = 0; i < c.videoStreams; ++i) {
            AviStreamPtr video = getStream(file, streamtypeVIDEO, i);
            ASSERT_NE(video, nullptr);
            AVISTREAMINFO info{};
            ASSERT_EQ(AVIStreamInfo(video.get(), &info, sizeof info), AVIERR_OK);
            EXPECT_EQ(info.fccType, streamtypeVIDEO);
            EXPECT_EQ(info.dwRate, c.videoRate);
            EXPECT_EQ(info.dwScale, c.videoScale);
            EXPECT_EQ(info.dwLength, static_cast<DWORD>(c.videoLength));
            EXPECT_EQ(AVIStreamLength(video.get()), c.videoLength);
            EXPECT_EQ(AVIStreamStart(video.get()), 0);
            EXPECT_EQ(info.rcFrame.right, 32);
            EXPECT_EQ(info.rcFrame.bottom, 24);
            const std::vector<std::uint8_t> format = readFormat(video.get(), 0);
            if (format.size() < sizeof(BITMAPINFOHEADER)) {
                ADD_FAILURE() << "format of " << format.size() << " bytes";
                continue;
            }
            BITMAPINFOHEADER header;
            std::memcpy(&header, format.data(), sizeof header);
            EXPECT_EQ(header.biWidth, 32);
            EXPECT_EQ(header.biHeight, 24);
            // In the format, biCompression carries the same code that the stream header gives as
            // fccHandler.
            EXPECT_EQ(header.biCompression, info.fccHandler);
            // source() names the file and the stream's index in file order. Every case here writes
            // video first, so video is always index 0.
            ASSERT_TRUE(video->source().has_value());
            EXPECT_EQ(video->source()->path, path);
            EXPECT_EQ(video->source()->streamIndex, 0);
        }
        for (std::size_t i = 0; i < c.audio.size(); ++i) {
            const AudioExpectation& expected = c.audio[i];
            AviStreamPtr audio = getStream(file, streamtypeAUDIO, static_cast<LONG>(i));
            ASSERT_NE(audio, nullptr);
            AVISTREAMINFO info{};
            ASSERT_EQ(AVIStreamInfo(audio.get(), &info, sizeof info), AVIERR_OK);
            EXPECT_EQ(info.fccType, streamtypeAUDIO);
            EXPECT_EQ(AVIStreamLength(audio.get()), expected.length);
            // Seconds = length * scale / rate, whatever the two are reduced to.
            EXPECT_EQ(std::uint64_t{info.dwRate} * 1, std::uint64_t{expected.rate} * info.dwScale);
            EXPECT_EQ(info.dwSampleSize, expected.sampleSize);
            const std::vector<std::uint8_t> format = readFormat(audio.get(), 0);
            ASSERT_GE(format.size(), sizeof(WAVEFORMATEX));
            WAVEFORMATEX wave;
            std::memcpy(&wave, format.data(), sizeof wave);
            EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(wave.nSamplesPerSec, expected.rate);
            EXPECT_EQ(wave.nChannels, expected.channels);
            EXPECT_EQ(wave.wBitsPerSample, expected.bitsPerSample);
            EXPECT_EQ(wave.nBlockAlign, expected.sampleSize);
            // Audio streams never get a frame decompressor.
            EXPECT_EQ(AVIStreamGetFrameOpen(audio.get(), nullptr), nullptr);
            // Audio indices count on from the video streams. For example, the second sound of
            // video-two-sounds is stream 2.
            EXPECT_EQ(audio->source()->streamIndex, static_cast<int>(c.videoStreams + i));
        }
        // Any type: the streams in file order; past the last of a type: no data.
        AviStreamPtr last = getStream(file, 0, static_cast<LONG>(c.streams - 1));
        ASSERT_NE(last, nullptr);
        AVISTREAMINFO lastInfo{};
        AVIStreamInfo(last.get(), &lastInfo, sizeof lastInfo);
        // The last stream is audio whenever the file has sound, because every case writes video
        // first.
        EXPECT_EQ(lastInfo.fccType, c.audio.empty() ? streamtypeVIDEO : streamtypeAUDIO);
        // The sentinel shows that the call nulls its output even when it answers AVIERR_NODATA.
        PAVISTREAM none = reinterpret_cast<PAVISTREAM>(0x1);
        EXPECT_EQ(AVIFileGetStream(file.get(), &none, 0, static_cast<LONG>(c.streams)), AVIERR_NODATA);
        EXPECT_EQ(none, nullptr);
        // Asking for the stream one past the last of each type also gives AVIERR_NODATA, including
        // index 0 of a type the file lacks.
        EXPECT_EQ(AVIFileGetStream(file.get(), &none, streamtypeVIDEO, c.videoStreams), AVIERR_NODATA);
        EXPECT_EQ(AVIFileGetStream(file.get(), &none, streamtypeAUDIO, static_cast<LONG>(c.audio.size())),
                  AVIERR_NODATA);
    }
}

TEST(AviReadStream, ReadFormatReportsTheSizeAndCopiesAtMostTheBufferGiven)
{
    ScratchFolder folder;
    const std::string path = makeMovie(folder, "pal.avi", testPicture("30x20") + " -c:v rawvideo -pix_fmt pal8");
    AviFilePtr file = openFile(path);
    AviStreamPtr stream = getStream(file, streamtypeVIDEO, 0);
    ASSERT_NE(stream, nullptr);
    LONG size = 0;
    // A size query with a null buffer. A paletted format is the header plus 256 four-byte colour
    // entries.
    ASSERT_EQ(AVIStreamReadFormat(stream.get(), 0, nullptr, &size), AVIERR_OK);
    EXPECT_EQ(size, static_cast<LONG>(sizeof(BITMAPINFOHEADER) + 256 * 4));
    std::vector<std::uint8_t> small(sizeof(BITMAPINFOHEADER) + 8, 0xEE);
    // A buffer size of 20, smaller than the header, must copy just 20 bytes and report 20. The
    // 0xEE fill after that must stay untouched.
    LONG smallSize = 20;
    ASSERT_EQ(AVIStreamReadFormat(stream.get(), 0, small.data(), &smallSize), AVIERR_OK);
    EXPECT_EQ(smallSize, 20);
    EXPECT_EQ(small[20], 0xEE); // nothing written past the size given
    const std::vector<std::uint8_t> full = readFormat(stream.get(), 0);
    BITMAPINFOHEADER header;
    std::memcpy(&header, full.data(), sizeof header);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biHeight, 20); // described bottom-up, as the frames come
    EXPECT_EQ(header.biClrUsed, 256u);
    // The colour table is the one the first frame is drawn with.
    GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    // Read as bytes rather than as a header, so that the colour table right after the header can
    // be compared byte for byte with the format.
    const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(frames.get(), 0));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(std::memcmp(dib + sizeof header, full.data() + sizeof header, 256 * 4), 0);
}

// Empty samples (zero-size chunks) count in the length and show the frame before them, whichever
// way they are reached.
TEST(AviReadFrames, EmptySamplesShowThePreviousFrame)
{
    // One raw codec, and one mpeg4 codec with a key frame every 6 frames, so the empty samples
    // fall both among independent raw frames and among frames predicted from earlier ones.
    const char* const codecs[] = {"-c:v rawvideo -pix_fmt bgr24", "-c:v mpeg4 -g 6 -bf 0 -q:v 2"};
    for (const char* codec : codecs) {
        SCOPED_TRACE(codec);
        ScratchFolder folder;
        // Frames 3, 4, 5 and 12 dropped, timestamps kept: the muxer writes empty chunks for them.
        const std::string path = makeMovie(
            folder, "gaps.avi",
            testPicture("32x24") + " -vf \"select='not(between(n,3,5)+eq(n,12))'\" -fps_mode passthrough " + codec);
        ASSERT_FALSE(path.empty());
        const std::vector<BgrPicture> reference = decodeWithFfmpeg(folder, path, 32, 24);
        // 30 frames minus the 4 dropped leaves 26 decoded pictures, while the stream keeps all 30
        // samples.
        ASSERT_EQ(reference.size(), 26u);
        AviFilePtr file = openFile(path);
        AviStreamPtr stream = getStream(file, streamtypeVIDEO, 0);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(AVIStreamLength(stream.get()), 30);
        // The independent decode has no pictures for the empty samples.
        auto referenceAt = [&](LONG position) -> const BgrPicture& {
            // Maps each position to the reference picture shown there. Positions 3 to 5 repeat
            // picture 2, position 12 repeats picture 8, and from 13 on the picture index is the
            // position minus 4.
            static const LONG shown[] = {0,  1,  2,  2,  2,  2,  3,  4,  5,  6,  7,  8,  8,  9,  10,
                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
            return reference[static_cast<std::size_t>(shown[position])];
        };
        // Each order runs on a fresh decompressor: straight through the first gap; backwards into
        // the gaps, revisiting 12; and jumps that land on a gap first. Every row holds exactly 8
        // positions.
        const LONG orders[][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {5, 4, 3, 12, 11, 13, 12, 29}, {12, 3, 29, 6, 5, 0, 4, 13}};
        for (const auto& order : orders) {
            GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
            ASSERT_NE(frames, nullptr);
            for (LONG position : order)
                EXPECT_LE(comparePictures(frameAt(frames.get(), position), referenceAt(position)).mean, 0.5)
                    << "position " << position;
        }
    }
}

// A paletted movie whose every frame brings its own palette ('xxpc' chunks): frames keep their
// palettes in order, backwards, and from fresh streams that start with a seek, and the stream
// format at a position carries the palette in force there.
TEST(AviReadFrames, PaletteChangesHoldAcrossSeeks)
{
    // Both row orders: bottom-up with -flipped_raw_rgb 1, and FFmpeg's default without it.
    const char* const layouts[] = {"-flipped_raw_rgb 1", ""};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        ScratchFolder folder;
        // palettegen in single mode, followed by paletteuse with new=1, gives every frame its own
        // palette of up to 64 colours.
        const std::string path =
            makeMovie(folder, "palettes.avi",
                      testPicture("30x22") +
                          " -vf \"split[a][b];[a]palettegen=stats_mode=single:max_colors=64[p];[b][p]paletteuse=new=1\""
                          " -c:v rawvideo -pix_fmt pal8 " +
                          layout);
        ASSERT_FALSE(path.empty());
        const std::vector<BgrPicture> reference = decodeWithFfmpeg(folder, path, 30, 22);
        ASSERT_EQ(reference.size(), 30u);
        AviFilePtr file = openFile(path);

        // Each order gets a fresh stream as well as a fresh decompressor, so the first request may
        // land mid-stream with no earlier palette seen.
        auto checkOrder = [&](const std::vector<LONG>& order) {
            AviStreamPtr stream = getStream(file, streamtypeVIDEO, 0);
            ASSERT_NE(stream, nullptr);
            GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
            ASSERT_NE(frames, nullptr);
            for (LONG position : order) {
                const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), position));
                ASSERT_NE(dib, nullptr);
                EXPECT_EQ(dib->biBitCount, 8);
                // Raw paletted samples must match exactly once the frame's own palette is applied.
                EXPECT_EQ(comparePictures(pictureFromDib(dib), reference[position]).max, 0) << "position " << position;
                const std::vector<std::uint8_t> format = readFormat(stream.get(), position);
                // The format at a position is always a full 256-entry table, and its entries must
                // equal those of the decoded frame at that position.
                ASSERT_EQ(format.size(), sizeof(BITMAPINFOHEADER) + 256 * 4);
                EXPECT_EQ(std::memcmp(format.data() + sizeof(BITMAPINFOHEADER),
                                      reinterpret_cast<const std::uint8_t*>(dib) + sizeof(BITMAPINFOHEADER), 256 * 4),
                          0)
                    << "format at " << position;
            }
            AVISTREAMINFO info{};
            AVIStreamInfo(stream.get(), &info, sizeof info);
            // Palette changes must set AVISTREAMINFO_FORMATCHANGES in the stream info.
            EXPECT_NE(info.dwFlags & AVISTREAMINFO_FORMATCHANGES, 0u);
        };
        std::vector<LONG> forward(30);
        for (LONG p = 0; p < 30; ++p)
            forward[static_cast<std::size_t>(p)] = p;
        checkOrder(forward);
        checkOrder(std::vector<LONG>(forward.rbegin(), forward.rend()));
        // The fresh stream's first request is position 17, then the reads jump both ways.
        checkOrder({17, 3, 29, 0, 16});
        // Palettes really differ from frame to frame, or the checks above prove nothing.
        EXPECT_GT(comparePictures(reference[3], reference[17]).max, 0);
    }
}

// Paletted frames widened on request; other requested formats refused; positions outside the
// stream give nothing.
TEST(AviReadFrames, RequestedFormatsAndPositionsOutsideTheStream)
{
    ScratchFolder folder;
    const std::string path = makeMovie(folder, "pal.avi", testPicture("30x20") + " -c:v rawvideo -pix_fmt pal8");
    AviFilePtr file = openFile(path);
    AviStreamPtr stream = getStream(file, streamtypeVIDEO, 0);
    ASSERT_NE(stream, nullptr);
    // A width or height of 0 means the stream's own. A height of -20 asks for the stream's 20 rows
    // top-down.
    struct Case {
        WORD bitCount;
        DWORD compression;
        LONG width;
        int expectedBitCount; // 0: refused
        LONG height = 0;
    };
    // Only BI_RGB at 0 bits (keeping the 8-bit source) or at 24 bits (widening it) is accepted,
    // even though 8 bits matches the source. Width 64, the most negative height, 16 and 32 bits,
    // and BI_RLE8 are all refused.
    const Case cases[] = {
        {0, BI_RGB, 0, 8},        {24, BI_RGB, 0, 24},
        {24, BI_RGB, 30, 24},     {24, BI_RGB, 64, 0},
        {16, BI_RGB, 0, 0},       {8, BI_RGB, 0, 0},
        {32, BI_RGB, 0, 0},       {24, BI_RLE8, 0, 0},
        {24, BI_RGB, 0, 24, -20}, {24, BI_RGB, 0, 0, std::numeric_limits<LONG>::min()},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER wanted{};
        wanted.biSize = sizeof wanted;
        wanted.biBitCount = c.bitCount;
        wanted.biCompression = c.compression;
        wanted.biWidth = c.width;
        wanted.biHeight = c.height;
        GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), &wanted));
        if (c.expectedBitCount == 0) {
            EXPECT_EQ(frames, nullptr) << c.bitCount << " bits, " << c.width << "x" << c.height;
            continue;
        }
        ASSERT_NE(frames, nullptr);
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), 5));
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->biBitCount, c.expectedBitCount);
        // biSizeImage follows the accepted depth: dibRowBytes for 30 pixels at 8 or 24 bits, times
        // 20 rows, even when the request gave -20.
        EXPECT_EQ(dib->biSizeImage, platform::avi::dibRowBytes(30, c.expectedBitCount) * 20);
        // -1, the length 30 and 1000 all lie outside the stream's positions 0 to 29.
        for (LONG outside : {-1, 30, 1000})
            EXPECT_EQ(AVIStreamGetFrame(frames.get(), outside), nullptr) << outside;
        EXPECT_NE(AVIStreamGetFrame(frames.get(), 29), nullptr); // still usable after refusing
    }
}

// Handles outlive each other in any order, and a decompressor opened and closed for every frame
// (as a joiner reads) gives the same pictures as one kept open.
TEST(AviReadFrames, HandlesOutliveEachOtherAndReopeningResumes)
{
    ScratchFolder folder;
    // A key frame every 8 frames and no B-frames, so most positions depend on frames decoded
    // before them.
    const std::string path = makeMovie(folder, "keys.avi", testPicture("32x24") + " -c:v mpeg4 -g 8 -bf 0 -q:v 3");
    const std::vector<BgrPicture> reference = decodeWithFfmpeg(folder, path, 32, 24);
    ASSERT_EQ(reference.size(), 30u);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(AVIFileRelease(file), 1u); // the stream still holds the file
    // A new decompressor for every frame. Each starts with nothing decoded, yet it must still give
    // frame p exactly.
    for (LONG p = 0; p < 30; ++p) {
        PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(comparePictures(frameAt(frames, p), reference[static_cast<std::size_t>(p)]).max, 0) << p;
        AVIStreamGetFrameClose(frames);
    }
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(AVIStreamRelease(stream), 1u); // the decompressor still holds the stream
    // These reads come after the last stream handle has gone; only the decompressor keeps the file
    // readable.
    EXPECT_EQ(comparePictures(frameAt(frames, 2), reference[2]).max, 0);
    EXPECT_EQ(comparePictures(frameAt(frames, 27), reference[27]).max, 0);
    AVIStreamGetFrameClose(frames);
}

TEST(AviReadFile, RefusesWhatIsNotAnAviOrWaveFile)
{
    ScratchFolder folder;
    writeFileBytes(folder.file("notes.avi"), std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    writeFileBytes(folder.file("empty.avi"), {});
    // Seed 7 gives the same noise on every run.
    std::vector<std::uint8_t> noise(20000);
    std::mt19937 random(7);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    writeFileBytes(folder.file("noise.avi"), noise);
    // RIFF AVI magic followed by noise.
    std::vector<std::uint8_t> fakeRiff = noise;
    // Copies 16 bytes — the RIFF id, its size field, the AVI form type and a LIST id — over the
    // start of the noise.
    std::memcpy(fakeRiff.data(),
                "RIFF\x10\x4e\x00\x00"
                "AVI LIST",
                16);
    writeFileBytes(folder.file("fake-riff.avi"), fakeRiff);
    // FFmpeg picks the container from the extension, so these are a real PNG picture and a real
    // Matroska movie.
    ASSERT_FALSE(makeMovie(folder, "picture.png", testPicture("16x16") + " -frames:v 1").empty());
    ASSERT_FALSE(makeMovie(folder, "movie.mkv", testPicture("16x16") + " -c:v mjpeg").empty());
    struct Case {
        const char* name;
        HRESULT expected;
    };
    // Only the missing file gives AVIERR_FILEOPEN. Everything that exists but is not an AVI or
    // wave file must give AVIERR_BADFORMAT and no handle.
    const Case cases[] = {
        {"missing.avi", AVIERR_FILEOPEN}, {"notes.avi", AVIERR_BADFORMAT},     {"empty.avi", AVIERR_BADFORMAT},
        {"noise.avi", AVIERR_BADFORMAT},  {"fake-riff.avi", AVIERR_BADFORMAT}, {"picture.png", AVIERR_BADFORMAT},
        {"movie.mkv", AVIERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        HRESULT result = AVIERR_OK;
        AviFilePtr file = openFile(folder.file(c.name), &result);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(file, nullptr) << c.name;
    }
}

// Every kind of damage a movie can arrive with: cut short anywhere, or with its frame data
// overwritten. Opening may fail; what opens must answer every call without crashing or hanging.
TEST(AviReadFile, SurvivesTruncatedAndCorruptedMovies)
{
    ScratchFolder folder;
    const std::string sound = "-f lavfi -i sine=sample_rate=8000:duration=1";
    // Two movies: mpeg4 with sound and a key frame every 4 frames, and raw paletted frames.
    const std::string movies[] = {
        makeMovie(folder, "mpeg4.avi",
                  "-f lavfi -i testsrc2=size=32x24:rate=10:duration=1 " + sound +
                      " -c:v mpeg4 -g 4 -bf 0 -c:a pcm_s16le"),
        makeMovie(folder, "pal8.avi", "-f lavfi -i testsrc2=size=16x12:rate=10:duration=1 -c:v rawvideo -pix_fmt pal8"),
    };
    for (const std::string& movie : movies) {
        ASSERT_FALSE(movie.empty());
        const std::vector<std::uint8_t> whole = readFileBytes(movie);
        const std::string damaged = folder.file("damaged.avi");
        // Cuts in the headers byte by byte, then across the frames and the index.
        std::vector<std::size_t> cuts;
        // Every 7th cut point through the first 400 bytes, then steps of a fortieth of the file.
        // For an 800-byte file that is 0, 7, … 399, then 400, 420, … 780.
        for (std::size_t cut = 0; cut < 400 && cut < whole.size(); cut += 7)
            cuts.push_back(cut);
        for (std::size_t cut = 400; cut < whole.size(); cut += whole.size() / 40)
            cuts.push_back(cut);
        int framesFromCutFiles = 0;
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(movie + " cut at " + std::to_string(cut));
            // The first cut bytes of the movie, rewritten into the same damaged.avi each round.
            writeFileBytes(damaged,
                           std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            framesFromCutFiles += exerciseDamagedFile(damaged);
        }
        // A movie that lost its index and last frames still shows the frames it has.
        EXPECT_GT(framesFromCutFiles, 0) << movie;
        // Seed 11 gives the same corruption on every run, with 8 rounds per movie.
        std::mt19937 random(11);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(movie + " corrupted, round " + std::to_string(round));
            std::vector<std::uint8_t> corrupted = whole;
            // Overwrites one byte every 1 to 64 bytes, from a quarter of the way in to the end;
            // the first quarter stays untouched.
            for (std::size_t i = whole.size() / 4; i < whole.size(); i += 1 + random() % 64)
                corrupted[i] = static_cast<std::uint8_t>(random());
            writeFileBytes(damaged, corrupted);
            exerciseDamagedFile(damaged);
        }
    }
}

namespace {

// Small valid movies for the damage tests: the kinds of stream the reader treats differently
// (decoded video with sound, raw paletted samples with palette changes, raw 24-bit samples).
struct DamageMovie {
    const char* name;
    const char* arguments;
};
// Case::movie in the header test indexes this table. Its first movie, mpeg4-sound, is the one
// whose strh and strf occurrences 0 and 1 are video and sound.
const DamageMovie kDamageMovies[] = {
    {"mpeg4-sound.avi",
     "-f lavfi -i testsrc2=size=32x24:rate=10:duration=1 -f lavfi -i sine=sample_rate=8000:duration=1"
     " -c:v mpeg4 -g 4 -bf 0 -c:a pcm_s16le"},
    {"palette-changes.avi",
     "-f lavfi -i testsrc2=size=30x22:rate=10:duration=1"
     " -vf \"split[a][b];[a]palettegen=stats_mode=single:max_colors=64[p];[b][p]paletteuse=new=1\""
     " -c:v rawvideo -pix_fmt pal8 -flipped_raw_rgb 1"},
    {"bgr24-stereo.avi",
     "-f lavfi -i testsrc2=size=18x10:rate=10:duration=1 -f lavfi -i sine=sample_rate=8000:duration=1"
     " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2"},
};

// Writes the low width bytes of value little-endian at offset and drops any that fall past the
// end, so a patch near the end of a file stays inside the vector.
void storeLe(std::vector<std::uint8_t>& bytes, std::uint64_t offset, int width, std::uint32_t value)
{
    for (int i = 0; i < width && offset + static_cast<std::uint64_t>(i) < bytes.size(); ++i)
        bytes[offset + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads up to 4 bytes little-endian; bytes past the end of the vector count as zero.
std::uint32_t loadLe32(const std::vector<std::uint8_t>& bytes, std::uint64_t offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && offset + static_cast<std::uint64_t>(i) < bytes.size(); ++i)
        value |= std::uint32_t{bytes[offset + static_cast<std::uint64_t>(i)]} << (8 * i);
    return value;
}

// The file offset of a chunk's size field.
std::uint64_t sizeFieldOffset(const RiffChunk& chunk)
{
    // A list or form stores its list type between the size field and the data, so its size field
    // sits 8 bytes before the data; a plain chunk's sits 4 bytes before.
    return chunk.dataOffset - (chunk.isList() ? 8 : 4);
}

} // namespace

// Header fields set to what a hostile or broken writer puts there. Each file must fail to open or
// behave as exerciseDamagedFile demands; the sanitizer build shows overruns and overflows.
TEST(AviReadFile, HostileHeaderFieldsFailCleanly)
{
    // Video strf offsets follow BITMAPINFOHEADER: 0 size, 4 width, 8 height, 14 bit count, 32
    // colours used. Audio strf follows WAVEFORMATEX: 2 channels, 4 sample rate, 12 block align.
    // strh follows the stream header: 20 scale, 24 rate, 32 length, 44 sample size.
    struct Patch {
        FOURCC chunk;   // id or list type
        int occurrence; // among the chunks with that id, in file order
        int offset;     // from the chunk's data (negative: its size field)
        int width;      // bytes
        bool add;       // add to the stored value instead of replacing it
        std::uint32_t value;
    };
    constexpr FOURCC strf = mmioFOURCC('s', 't', 'r', 'f');
    constexpr FOURCC strh = mmioFOURCC('s', 't', 'r', 'h');
    struct Case {
        const char* name;
        int movie; // index into kDamageMovies
        std::vector<Patch> patches;
    };
    // avih offset 24 is its stream count. idx1 offsets 8 and 12 are the first index entry's offset
    // and size. A palette change starts with the first entry (byte 0) and the entry count (byte
    // 1), so a 2-byte 0xFFFF claims 255 entries from entry 255.
    const Case cases[] = {
        {"frame size 2^31-1 square", 0, {{strf, 0, 4, 4, false, 0x7FFFFFFF}, {strf, 0, 8, 4, false, 0x7FFFFFFF}}},
        {"most negative height", 0, {{strf, 0, 8, 4, false, 0x80000000}}},
        {"negative width", 0, {{strf, 0, 4, 4, false, 0xFFFFFFF0}}},
        {"bit count 65535", 0, {{strf, 0, 14, 2, false, 0xFFFF}}},
        {"biSize beyond the chunk", 0, {{strf, 0, 0, 4, false, 0xFFFFFFF0}}},
        {"strf shorter than its biSize", 0, {{strf, 0, -4, 4, false, 12}}},
        {"rate 0", 0, {{strh, 0, 24, 4, false, 0}}},
        {"scale 0", 0, {{strh, 0, 20, 4, false, 0}}},
        {"rate and scale 0", 1, {{strh, 0, 20, 4, false, 0}, {strh, 0, 24, 4, false, 0}}},
        {"length 2^31-1", 0, {{strh, 0, 32, 4, false, 0x7FFFFFFF}, {strh, 1, 32, 4, false, 0xFFFFFFFF}}},
        {"audio sample size 2^32-1", 0, {{strh, 1, 44, 4, false, 0xFFFFFFFF}}},
        {"audio without channels", 0, {{strf, 1, 2, 2, false, 0}}},
        {"audio 65535 channels, block align 0", 2, {{strf, 1, 2, 2, false, 0xFFFF}, {strf, 1, 12, 2, false, 0}}},
        {"audio sample rate 0", 0, {{strf, 1, 4, 4, false, 0}}},
        {"absurd stream count", 0, {{mmioFOURCC('a', 'v', 'i', 'h'), 0, 24, 4, false, 0xFFFFFFFF}}},
        // The last chunk of the header list odd-sized, and the list ending right after it with no
        // pad byte: a reader that always skips the pad steps past the end of the list.
        {"header list ends on an odd chunk",
         0,
         {{mmioFOURCC('h', 'd', 'r', 'l'), 0, -8, 4, true, 0xFFFFFFFF},
          {mmioFOURCC('J', 'U', 'N', 'K'), 2, -4, 4, true, 0xFFFFFFFF}}},
        {"form size 2^32-1", 0, {{mmioFOURCC('A', 'V', 'I', ' '), 0, -8, 4, false, 0xFFFFFFFF}}},
        {"frame chunk size 2^31", 0, {{mmioFOURCC('0', '0', 'd', 'c'), 1, -4, 4, false, 0x80000000}}},
        {"index entry far past the end",
         0,
         {{mmioFOURCC('i', 'd', 'x', '1'), 0, 8, 4, false, 0xFFFFFF00},
          {mmioFOURCC('i', 'd', 'x', '1'), 0, 12, 4, false, 0x7FFFFFFF}}},
        {"colour count 100000", 1, {{strf, 0, 32, 4, false, 100000}}},
        {"4-bit format over 8-bit samples", 1, {{strf, 0, 14, 2, false, 4}}},
        {"1-bit format, 256 colours", 1, {{strf, 0, 14, 2, false, 1}, {strf, 0, 32, 4, false, 256}}},
        {"raw frame 32767 square", 1, {{strf, 0, 4, 4, false, 32767}, {strf, 0, 8, 4, false, 32767}}},
        {"raw most negative height", 1, {{strf, 0, 8, 4, false, 0x80000000}}},
        {"raw 24-bit negative height", 2, {{strf, 0, 8, 4, false, 0xFFFFFFF6}}},
        {"palette change of 0 entries", 1, {{mmioFOURCC('0', '0', 'p', 'c'), 0, 1, 1, false, 0}}},
        {"palette change past its chunk", 1, {{mmioFOURCC('0', '0', 'p', 'c'), 0, 0, 2, false, 0xFFFF}}},
    };
    ScratchFolder folder;
    std::vector<std::string> movies;
    for (const DamageMovie& movie : kDamageMovies) {
        movies.push_back(makeMovie(folder, movie.name, movie.arguments));
        ASSERT_FALSE(movies.back().empty()) << movie.name;
    }
    const std::string hostile = folder.file("hostile.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chunks are located in the untouched movie. Patches change values and never positions, so
        // every offset stays valid while the patches are applied in turn.
        std::optional<RiffWalker> walker = RiffWalker::open(movies[static_cast<std::size_t>(c.movie)]);
        ASSERT_TRUE(walker);
        std::vector<std::uint8_t> bytes = readFileBytes(movies[static_cast<std::size_t>(c.movie)]);
        for (const Patch& patch : c.patches) {
            const auto chunks = walker->findAll(patch.chunk);
            // A case that names an occurrence the movie does not have fails here, rather than
            // patching a different chunk.
            ASSERT_LT(patch.occurrence, static_cast<int>(chunks.size())) << fourccText(patch.chunk);
            const RiffChunk& chunk = *chunks[static_cast<std::size_t>(patch.occurrence)];
            const std::uint64_t at =
                patch.offset < 0 ? sizeFieldOffset(chunk) : chunk.dataOffset + static_cast<std::uint64_t>(patch.offset);
            // With add, the sum wraps modulo 2^32, so adding 0xFFFFFFFF lowers the stored value by
            // one. In the odd-chunk case this shortens both the hdrl list and its third JUNK chunk
            // by one byte.
            const std::uint32_t value = patch.add ? loadLe32(bytes, at) + patch.value : patch.value;
            storeLe(bytes, at, patch.width, value);
        }
        writeFileBytes(hostile, bytes);
        exerciseDamagedFile(hostile);
    }
}

// A bounded sweep of random damage over the small movies: bytes overwritten (mostly in the
// headers, where sizes and counts live), chunk sizes replaced by edge values, files cut short.
// The seed is fixed, so a failure repeats; the sanitizer build shows overruns and overflows.
TEST(AviReadFile, SurvivesRandomDamage)
{
    constexpr int kRoundsPerMovie = 150;
    // Values at and around the byte, 16-bit and 32-bit limits, signed and unsigned.
    const std::uint32_t kEdgeValues[] = {0,      1,       3,          0x7F,       0xFF,       0x100,     0x7FFF,
                                         0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
    ScratchFolder folder;
    const std::string damaged = folder.file("damaged.avi");
    // A fixed seed gives the same 450 damaged files on every run: 150 rounds for each of the 3
    // movies.
    std::mt19937 random(20240611);
    for (const DamageMovie& movie : kDamageMovies) {
        const std::string path = makeMovie(folder, movie.name, movie.arguments);
        ASSERT_FALSE(path.empty()) << movie.name;
        const std::vector<std::uint8_t> whole = readFileBytes(path);
        std::optional<RiffWalker> walker = RiffWalker::open(path);
        ASSERT_TRUE(walker);
        // Every chunk's size field, headers and data alike.
        std::vector<std::uint64_t> sizeFields;
        std::vector<const RiffChunk*> pending;
        for (const RiffChunk& form : walker->forms())
            pending.push_back(&form);
        std::uint64_t headerEnd = 0;
        while (!pending.empty()) {
            const RiffChunk* chunk = pending.back();
            pending.pop_back();
            sizeFields.push_back(sizeFieldOffset(*chunk));
            if (chunk->listType == mmioFOURCC('h', 'd', 'r', 'l'))
                headerEnd = chunk->dataOffset + chunk->size;
            for (const RiffChunk& child : chunk->children)
                pending.push_back(&child);
        }
        ASSERT_GT(headerEnd, 0u);
        for (int round = 0; round < kRoundsPerMovie; ++round) {
            std::vector<std::uint8_t> bytes = whole;
            std::string what;
            // Each round makes one to three changes.
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int change = 0; change < changes; ++change) {
                const std::uint32_t kind = random() % 4;
                // Half of the values are edge values and half are random 32-bit numbers.
                const std::uint32_t value = random() % 2 == 0 ? kEdgeValues[random() % std::size(kEdgeValues)]
                                                              : static_cast<std::uint32_t>(random());
                if (kind == 0) { // a chunk size
                    const std::uint64_t at = sizeFields[random() % sizeFields.size()];
                    storeLe(bytes, at, 4, value);
                    what += " size@" + std::to_string(at) + "=" + std::to_string(value);
                } else { // a header field, or (one time in three) any byte
                    // Kind 0 hits chunk sizes, kinds 1 and 2 the header area, and kind 3 any byte
                    // of the file, so half of all changes land in the headers. Each change is 1, 2
                    // or 4 bytes wide.
                    const std::uint64_t area = kind == 3 ? bytes.size() : headerEnd;
                    const std::uint64_t at = random() % area;
                    const int width = 1 << (random() % 3);
                    storeLe(bytes, at, width, value);
                    what += " " + std::to_string(width) + "@" + std::to_string(at) + "=" + std::to_string(value);
                }
            }
            // One round in four also cuts the file to a random shorter length, which may be zero.
            if (random() % 4 == 0) {
                bytes.resize(random() % bytes.size());
                what += " cut@" + std::to_string(bytes.size());
            }
            // The trace lists every change, for example " size@120=0 2@40=7 cut@900", which is
            // enough to rebuild the failing file by hand.
            SCOPED_TRACE(std::string(movie.name) + " round " + std::to_string(round) + ":" + what);
            writeFileBytes(damaged, bytes);
            exerciseDamagedFile(damaged);
        }
    }
}
