// The AVI writer of a build, checked on the files it leaves: read back through the AVI interface
// (AVIFileOpen and the frame reader), decoded by the ffmpeg tool, and walked chunk by chunk.
// Every movie is written in the order a build uses: OpenMovie, ResetPosition, then per image
// WriteFrame and AdvancePosition, and the file is complete once the writer is gone.

#include "builder/writevideo.h"

#include "platform/avi/aviobjects.h"
#include "platform/avifile.h"
#include "platform/avihandles.h"
#include "platform/compressionchooser.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <vector>

using testsupport::BgrPicture;
using testsupport::comparePictures;
using testsupport::decodeWithFfmpeg;
using testsupport::makeTestDib;
using testsupport::pictureFromDib;
using testsupport::RiffChunk;
using testsupport::RiffWalker;
using testsupport::ScratchFolder;
using testsupport::TestDib;

namespace {

constexpr FOURCC kMovieList = mmioFOURCC('m', 'o', 'v', 'i');
constexpr FOURCC kVideoChunk = mmioFOURCC('0', '0', 'd', 'b');
constexpr FOURCC kCompressedChunk = mmioFOURCC('0', '0', 'd', 'c');
constexpr FOURCC kPaletteChunk = mmioFOURCC('0', '0', 'p', 'c');
constexpr std::int16_t kFramesPerSecond = 8;

// 100 x 25 makes an 8-bit image exactly 2500 bytes, so the file size label shows the rounding
// down (2500 -> 2KB) and the kilobyte of 1000 bytes (5000 -> 5KB, where 1024 would give 4KB).
constexpr int kWidth = 100;
constexpr int kHeight = 25;

// What a build window shows while the writer works: message boxes and the three labels.
struct WriterSurroundings {
    testsupport::ScratchFolder folder;
    ScriptedPrompter prompter;
    ScopedPrompter prompterScope{prompter};
    RecordingLabel paletteLabel;
    RecordingLabel commentLabel;
    RecordingLabel fileSizeLabel;

    void attach(TWriteVideo& writer)
    {
        writer.PaletteLabel = &paletteLabel;
        writer.CommentLabel = &commentLabel;
        writer.FileSizeLabel = &fileSizeLabel;
    }
};

// One image of a build: its picture, its repeat count, whether it brings a new colour table, and
// optionally the format block handed with it instead of its own.
struct Shot {
    const TestDib* image;
    std::int16_t repeatCount;
    bool paletteChanged = false;
    const TestDib* formatFrom = nullptr;
};

struct BuildResult {
    bool opened = false;
    bool cancelled = false;
    // The record of the stream the writer made, as the platform reports it after OpenMovie.
    // The packed records are kept 4-byte aligned so that GoogleTest can bind their members.
    alignas(4) AVISTREAMINFO streamInfo{};
    std::vector<bool> written;
};

bool openMovie(TWriteVideo& writer, const std::string& path, const std::vector<std::uint8_t>& format, bool& cancelled,
               std::int16_t framesPerSecond = kFramesPerSecond)
{
    return writer.OpenMovie(path, framesPerSecond, format.data(), static_cast<std::int16_t>(format.size()), cancelled);
}

bool writeShot(TWriteVideo& writer, const Shot& shot)
{
    const auto format = (shot.formatFrom != nullptr ? shot.formatFrom : shot.image)->format();
    return writer.WriteFrame(format.data(), shot.image->bits.data(), static_cast<std::int16_t>(format.size()),
                             static_cast<std::int32_t>(shot.image->bits.size()), shot.paletteChanged);
}

// Writes a whole movie the way a build does; the writer is gone (the file complete) on return.
BuildResult buildMovie(WriterSurroundings& around, const std::string& path, std::span<const Shot> shots,
                       bool compress = false)
{
    BuildResult result;
    TWriteVideo writer;
    around.attach(writer);
    writer.Compress = compress;
    result.opened = openMovie(writer, path, shots.front().image->format(), result.cancelled);
    if (!result.opened)
        return result;
    EXPECT_EQ(AVIStreamInfo(writer.movie().Streams[0], &result.streamInfo, sizeof result.streamInfo), AVIERR_OK);
    writer.ResetPosition();
    for (const Shot& shot : shots) {
        result.written.push_back(writeShot(writer, shot));
        writer.AdvancePosition(shot.repeatCount);
    }
    return result;
}

// The picture a DIB shows, colour table applied.
BgrPicture pictureOf(const TestDib& image)
{
    std::vector<std::uint8_t> packed = image.format();
    packed.insert(packed.end(), image.bits.begin(), image.bits.end());
    return pictureFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()));
}

// The movie as the AVI interface reads it back: the stream record and the picture of every
// sample, empty samples included.
struct InterfaceReadBack {
    bool opened = false;
    alignas(4) AVISTREAMINFO info{};
    std::vector<BgrPicture> samples;
};

InterfaceReadBack readThroughInterface(const std::string& path)
{
    InterfaceReadBack out;
    PAVIFILE rawFile = nullptr;
    if (AVIFileOpen(&rawFile, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return out;
    AviFilePtr file(rawFile);
    PAVISTREAM rawStream = nullptr;
    if (AVIFileGetStream(file.get(), &rawStream, streamtypeVIDEO, 0) != AVIERR_OK)
        return out;
    AviStreamPtr stream(rawStream);
    if (AVIStreamInfo(stream.get(), &out.info, sizeof out.info) != AVIERR_OK)
        return out;
    GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    if (frames == nullptr)
        return out;
    out.opened = true;
    for (LONG position = 0; position < AVIStreamLength(stream.get()); ++position)
        out.samples.push_back(
            pictureFromDib(static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), position))));
    return out;
}

struct ChunkSummary {
    FOURCC id;
    std::uint32_t size;
    bool operator==(const ChunkSummary&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChunkSummary& chunk)
{
    return out << testsupport::fourccText(chunk.id) << ":" << chunk.size;
}

std::vector<ChunkSummary> moviChunks(const RiffWalker& walker)
{
    std::vector<ChunkSummary> out;
    if (const RiffChunk* movi = walker.find(kMovieList))
        for (const RiffChunk& chunk : movi->children)
            out.push_back({chunk.id, chunk.size});
    return out;
}

// Whether this process still has the file open (a handle the writer failed to release).
bool fileHeldOpen(const std::string& path)
{
    std::error_code error;
    const auto wanted = std::filesystem::weakly_canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted)
            return true;
    }
    return false;
}

// A smooth 24-bit picture, as lossy compressors are meant for: `style` picks one of a few ramps
// that differ from each other everywhere, so a frame shown at the wrong sample stands out.
TestDib makeSmoothDib(int width, int height, int style)
{
    TestDib dib = makeTestDib(width, height, 24, 0, 0);
    const int rowBytes = (width * 3 + 3) & ~3;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = dib.bits.data() + row * rowBytes + 3 * x;
            const int across = 255 * x / (width - 1);
            const int up = 255 * row / (height - 1);
            const int ramps[3][3] = {{across, up, 64}, {255 - across, 192, up}, {128, 255 - up, 255 - across}};
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<std::uint8_t>(ramps[style % 3][channel]);
        }
    }
    return dib;
}

// ---- A movie of three images at samples 0, 3 and 4 ---------------------------------------------

struct RoundTripCase {
    int bitCount;
    // The file size label after each of the three writes.
    std::vector<std::string> fileSizeTexts;
};

class WriteVideoRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WriteVideoRoundTrip, ImagesLandAtTheirSamplesWithTheirColours)
{
    const RoundTripCase& c = GetParam();
    const bool paletted = c.bitCount <= 8;
    // The first two images share a colour table; the third brings its own.
    const TestDib first = makeTestDib(kWidth, kHeight, c.bitCount, 1, 10);
    const TestDib second = makeTestDib(kWidth, kHeight, c.bitCount, 1, 20);
    const TestDib third = makeTestDib(kWidth, kHeight, c.bitCount, 2, 30);
    const std::vector<Shot> shots = {{&first, 3}, {&second, 1}, {&third, 2, paletted}};

    WriterSurroundings around;
    // Installed to see that an uncompressed build never opens the compression dialog.
    ScriptedCompressionChooser chooser({true, mmioFOURCC('M', 'J', 'P', 'G')});
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file("movie.avi");
    const BuildResult result = buildMovie(around, path, shots);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.written, std::vector<bool>({true, true, true}));
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(chooser.timesAsked(), 0);
    EXPECT_TRUE(around.prompter.messages.empty());
    EXPECT_TRUE(around.commentLabel.history.empty());
    EXPECT_EQ(around.paletteLabel.history,
              paletted ? std::vector<std::string>{"New palette at #4"} : std::vector<std::string>{});
    EXPECT_EQ(around.fileSizeLabel.history, c.fileSizeTexts);

    // The stream as the writer asked for it. A palette-change chunk is only accepted by a stream
    // created with the format-changes flag.
    const AVISTREAMINFO& asked = result.streamInfo;
    EXPECT_EQ(asked.fccType, streamtypeVIDEO);
    EXPECT_EQ(asked.fccHandler, 0u);
    EXPECT_EQ(asked.dwFlags, AVISTREAMINFO_FORMATCHANGES);
    EXPECT_EQ(asked.dwScale, 1u);
    EXPECT_EQ(asked.dwRate, 8u);
    EXPECT_EQ(asked.rcFrame.right, kWidth);
    EXPECT_EQ(asked.rcFrame.bottom, kHeight);

    // Chunk level: the stream header, then one chunk per sample with the two skipped ones empty
    // and the colour change in front of the third image.
    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const RiffChunk* strh = walker->find(mmioFOURCC('s', 't', 'r', 'h'));
    ASSERT_NE(strh, nullptr);
    alignas(4) const auto header = walker->readAs<testsupport::AviStreamHeaderChunk>(*strh);
    EXPECT_EQ(header.fccType, streamtypeVIDEO);
    EXPECT_EQ(header.fccHandler, 0u);
    // The writer's own stream record goes into the header: format changes allowed, quality 0,
    // at every depth.
    EXPECT_EQ(header.dwFlags, AVISTREAMINFO_FORMATCHANGES);
    EXPECT_EQ(header.dwQuality, 0u);
    EXPECT_EQ(header.dwScale, 1u);
    EXPECT_EQ(header.dwRate, 8u);
    EXPECT_EQ(header.dwLength, 5u);
    EXPECT_EQ(header.rcFrame[2], kWidth);
    EXPECT_EQ(header.rcFrame[3], kHeight);
    const auto imageBytes = static_cast<std::uint32_t>(first.bits.size());
    std::vector<ChunkSummary> expected = {
        {kVideoChunk, imageBytes}, {kVideoChunk, 0}, {kVideoChunk, 0}, {kVideoChunk, imageBytes}};
    if (paletted)
        expected.push_back({kPaletteChunk, 4 + 4 * static_cast<std::uint32_t>(third.colors.size())});
    expected.push_back({kVideoChunk, imageBytes});
    EXPECT_EQ(moviChunks(*walker), expected);

    // The interface: samples 1 and 2 hold the first image, and the new colours start at sample 4.
    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_TRUE(readBack.opened);
    EXPECT_EQ(readBack.info.dwRate, 8u);
    EXPECT_EQ(readBack.info.dwScale, 1u);
    EXPECT_EQ(readBack.info.dwLength, 5u);
    const TestDib* shown[] = {&first, &first, &first, &second, &third};
    ASSERT_EQ(readBack.samples.size(), std::size(shown));
    for (std::size_t position = 0; position < std::size(shown); ++position)
        EXPECT_EQ(comparePictures(readBack.samples[position], pictureOf(*shown[position])).max, 0)
            << "sample " << position;

    // FFmpeg: one picture per written image, exact, colours included.
    const auto decoded = decodeWithFfmpeg(around.folder, path, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(comparePictures(decoded[0], pictureOf(first)).max, 0);
    EXPECT_EQ(comparePictures(decoded[1], pictureOf(second)).max, 0);
    EXPECT_EQ(comparePictures(decoded[2], pictureOf(third)).max, 0);
}

// Image bytes at 100 x 25: 1 bit 400, 4 bits 1300, 8 bits 2500, 24 bits 7500.
INSTANTIATE_TEST_SUITE_P(Depths, WriteVideoRoundTrip,
                         ::testing::Values(RoundTripCase{1, {"File Size: 0KB", "File Size: 0KB", "File Size: 1KB"}},
                                           RoundTripCase{4, {"File Size: 1KB", "File Size: 2KB", "File Size: 3KB"}},
                                           RoundTripCase{8, {"File Size: 2KB", "File Size: 5KB", "File Size: 7KB"}},
                                           RoundTripCase{24, {"File Size: 7KB", "File Size: 15KB", "File Size: 22KB"}}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& tested) {
                             return std::to_string(tested.param.bitCount) + "Bits";
                         });

// ---- Compressed movies ---------------------------------------------------------------------------

class WriteVideoCompressed : public ::testing::TestWithParam<const char*> {};

TEST_P(WriteVideoCompressed, ChosenCompressorWritesADecodableMovie)
{
    const FOURCC compressor = mmioStringToFOURCC(GetParam(), 0);
    constexpr int width = 32;
    constexpr int height = 24;
    const TestDib images[] = {makeSmoothDib(width, height, 0), makeSmoothDib(width, height, 1),
                              makeSmoothDib(width, height, 2)};
    const std::vector<Shot> shots = {{&images[0], 3}, {&images[1], 1}, {&images[2], 2}};

    WriterSurroundings around;
    ScriptedCompressionChooser chooser({true, compressor});
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file("compressed.avi");
    const BuildResult result = buildMovie(around, path, shots, true);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.written, std::vector<bool>({true, true, true}));
    EXPECT_EQ(chooser.timesAsked(), 1);
    EXPECT_TRUE(around.prompter.messages.empty());
    EXPECT_TRUE(around.commentLabel.history.empty());
    ASSERT_EQ(around.fileSizeLabel.history.size(), 3u);

    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const RiffChunk* strf = walker->find(mmioFOURCC('s', 't', 'r', 'f'));
    ASSERT_NE(strf, nullptr);
    alignas(4) const auto format = walker->readAs<BITMAPINFOHEADER>(*strf);
    EXPECT_EQ(format.biCompression, compressor);
    const RiffChunk* strh = walker->find(mmioFOURCC('s', 't', 'r', 'h'));
    ASSERT_NE(strh, nullptr);
    alignas(4) const auto header = walker->readAs<testsupport::AviStreamHeaderChunk>(*strh);
    EXPECT_EQ(header.dwLength, 5u);
    const auto chunks = moviChunks(*walker);
    const auto pictures = std::count_if(chunks.begin(), chunks.end(), [](const ChunkSummary& chunk) {
        return chunk.id == kCompressedChunk && chunk.size > 0;
    });
    EXPECT_EQ(pictures, 3);

    // Lossy: each frame must be close to its own image and clearly farther from the others.
    auto expectShows = [&](const BgrPicture& picture, int image, const std::string& where) {
        const double own = comparePictures(picture, pictureOf(images[image])).mean;
        EXPECT_LT(own, 8.0) << where;
        for (int other = 0; other < 3; ++other) {
            if (other != image) {
                EXPECT_GT(comparePictures(picture, pictureOf(images[other])).mean, 4 * own + 20) << where;
            }
        }
    };
    const auto decoded = decodeWithFfmpeg(around.folder, path, width, height);
    ASSERT_EQ(decoded.size(), 3u);
    for (int image = 0; image < 3; ++image)
        expectShows(decoded[static_cast<std::size_t>(image)], image, "ffmpeg frame " + std::to_string(image));

    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_TRUE(readBack.opened);
    const int shown[] = {0, 0, 0, 1, 2};
    ASSERT_EQ(readBack.samples.size(), std::size(shown));
    for (std::size_t position = 0; position < std::size(shown); ++position)
        expectShows(readBack.samples[position], shown[position], "sample " + std::to_string(position));
}

INSTANTIATE_TEST_SUITE_P(Compressors, WriteVideoCompressed, ::testing::Values("MJPG", "cvid"));

// ---- Opening the movie -----------------------------------------------------------------------------

struct OpenFailureCase {
    const char* name;
    bool missingFolder;
    std::int16_t framesPerSecond;
    const char* compressor; // null: no compression
    // Changes made to an 8-bit image's format block before it is handed over.
    void (*damage)(std::vector<std::uint8_t>& format);
    const char* message; // empty: "Unable To Open " + the file name
};

BITMAPINFOHEADER& headerIn(std::vector<std::uint8_t>& format)
{
    return *reinterpret_cast<BITMAPINFOHEADER*>(format.data());
}

const OpenFailureCase kOpenFailures[] = {
    {"FolderDoesNotExist", true, kFramesPerSecond, nullptr, [](std::vector<std::uint8_t>&) {}, ""},
    {"NoFrameRate", false, 0, nullptr, [](std::vector<std::uint8_t>&) {}, "Unable to Create Video Stream."},
    {"CompressorDoesNotExist", false, kFramesPerSecond, "ZZZZ", [](std::vector<std::uint8_t>&) {},
     "Unable to make stream compressed."},
    {"BitCountNoStreamStores", false, kFramesPerSecond, nullptr,
     [](std::vector<std::uint8_t>& format) { headerIn(format).biBitCount = 7; },
     "Unable to Set the Video Stream Format"},
    {"CompressedStreamRefusesFormat", false, kFramesPerSecond, "MJPG",
     [](std::vector<std::uint8_t>& format) { headerIn(format).biWidth = 0; }, "Unable to Set the Video Stream Format"},
    // The header claims a longer block than the one handed: the second try must not use the
    // header's size, which would read past the block.
    {"HeaderLongerThanBlock", false, kFramesPerSecond, nullptr,
     [](std::vector<std::uint8_t>& format) {
         headerIn(format).biSize = sizeof(BITMAPINFOHEADER) + 4;
         headerIn(format).biClrUsed = 0;
         format.resize(sizeof(BITMAPINFOHEADER));
     },
     "Unable to Set the Video Stream Format"},
    // A compressor that cannot take the frames says why.
    {"CompressorRefusesTheFrameSize", false, kFramesPerSecond, "MSVC",
     [](std::vector<std::uint8_t>& format) { headerIn(format).biWidth = 97; },
     "Unable to Set the Video Stream Format\nMSVC cannot take frames of 97 x 25 pixels."},
};

class WriteVideoOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(WriteVideoOpenFailure, ShowsItsMessageAndGivesFalse)
{
    const OpenFailureCase& c = GetParam();
    WriterSurroundings around;
    ScriptedCompressionChooser chooser({true, c.compressor != nullptr ? mmioStringToFOURCC(c.compressor, 0) : 0});
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file(c.missingFolder ? "missing/movie.avi" : "movie.avi");
    const TestDib image = makeTestDib(kWidth, kHeight, 8, 1, 10);
    std::vector<std::uint8_t> format = image.format();
    c.damage(format);

    bool cancelled = false;
    {
        TWriteVideo writer;
        around.attach(writer);
        writer.Compress = c.compressor != nullptr;
        EXPECT_FALSE(openMovie(writer, path, format, cancelled, c.framesPerSecond));
    }
    EXPECT_FALSE(cancelled);
    const std::string expected = *c.message != '\0' ? std::string(c.message) : "Unable To Open " + path;
    EXPECT_EQ(around.prompter.messages, std::vector<std::string>{expected});
    EXPECT_EQ(chooser.timesAsked(), c.compressor != nullptr ? 1 : 0);
    EXPECT_FALSE(fileHeldOpen(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteVideoOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& tested) { return tested.param.name; });

TEST(WriteVideoOpen, CancelledCompressionDialogLeavesNoMovieAndNoHandle)
{
    WriterSurroundings around;
    ScriptedCompressionChooser chooser({false});
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file("movie.avi");
    const TestDib image = makeTestDib(kWidth, kHeight, 8, 1, 10);
    const std::vector<Shot> shots = {{&image, 1}};

    const BuildResult result = buildMovie(around, path, shots, true);
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(chooser.timesAsked(), 1);
    EXPECT_TRUE(around.prompter.messages.empty());
    EXPECT_TRUE(around.fileSizeLabel.history.empty());

    // On disk: nobody holds the file, and the name holds no picture (no file, no bytes, or a
    // movie without a sample; anything else, a damaged file included, fails).
    EXPECT_FALSE(fileHeldOpen(path));
    EXPECT_TRUE(testsupport::holdsNoPicture(path));

    // The same name makes a good movie at once.
    ScriptedCompressionChooser unused({true, 0});
    ScopedCompressionChooser unusedScope(unused);
    const BuildResult again = buildMovie(around, path, shots);
    ASSERT_TRUE(again.opened);
    const auto decoded = decodeWithFfmpeg(around.folder, path, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(comparePictures(decoded[0], pictureOf(image)).max, 0);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(path, error)) << error.message();
}

// What the compression dialog was handed, recorded before it answers the way the scripted one
// does (which overwrites every field of the video record, so that alone would hide a wrong block).
class RecordingCompressionChooser : public CompressionChooser {
public:
    struct Request {
        void* owner = nullptr;
        DWORD flags = 0;
        std::size_t streamCount = 0;
        std::size_t optionCount = 0;
        PAVISTREAM firstStream = nullptr;
        bool hadOptions = false;
        AVICOMPRESSOPTIONS options{};
    };

    explicit RecordingCompressionChooser(ScriptedCompressionChooser::Answer answer) : m_answer(answer) {}

    bool choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                std::span<AVICOMPRESSOPTIONS*> options) override
    {
        Request request{owner, flags, streams.size(), options.size()};
        if (!streams.empty())
            request.firstStream = streams[0];
        if (!options.empty() && options[0] != nullptr) {
            request.hadOptions = true;
            request.options = *options[0];
        }
        requests.push_back(request);
        if (beforeAnswer)
            beforeAnswer(streams);
        return m_answer.choose(owner, flags, streams, options);
    }

    std::vector<Request> requests;
    // Runs with the stream slots the dialog was handed, before it answers.
    std::function<void(std::span<PAVISTREAM>)> beforeAnswer;

private:
    ScriptedCompressionChooser m_answer;
};

TEST(WriteVideoOpen, CompressionDialogIsHandedTheStreamAndThePreparedOptions)
{
    WriterSurroundings around;
    RecordingCompressionChooser chooser({true, mmioFOURCC('M', 'J', 'P', 'G')});
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file("movie.avi");
    const TestDib image = makeSmoothDib(32, 24, 0);
    int mainWindow = 0; // any address stands for the window the dialog belongs to
    {
        TWriteVideo writer;
        around.attach(writer);
        writer.Compress = true;
        writer.OwnerWindow = &mainWindow;
        bool cancelled = false;
        ASSERT_TRUE(openMovie(writer, path, image.format(), cancelled));

        ASSERT_EQ(chooser.requests.size(), 1u);
        const RecordingCompressionChooser::Request& request = chooser.requests.front();
        EXPECT_EQ(request.owner, &mainWindow);
        EXPECT_EQ(request.flags, 0u);
        // Only slot 0 holds a stream, so the dialog is shown for one.
        EXPECT_EQ(request.streamCount, 1u);
        EXPECT_EQ(request.optionCount, 1u);
        EXPECT_EQ(request.firstStream, writer.movie().Streams[0]);
        EXPECT_EQ(writer.movie().DialogStreams, 1);
        EXPECT_TRUE(writer.movie().OptionsChosen);
        ASSERT_TRUE(request.hadOptions);
        const AVICOMPRESSOPTIONS& options = request.options;
        EXPECT_EQ(options.fccType, streamtypeVIDEO);
        EXPECT_EQ(options.fccHandler, 0u);
        EXPECT_EQ(options.dwKeyFrameEvery, 0u);
        EXPECT_EQ(options.dwQuality, 7500u);
        EXPECT_EQ(options.dwBytesPerSecond, 0u);
        EXPECT_EQ(options.dwFlags, 0x00010000u);
        EXPECT_EQ(options.lpFormat, nullptr);
        EXPECT_EQ(options.cbFormat, 0u);
        EXPECT_EQ(options.lpParms, nullptr);
        EXPECT_EQ(options.cbParms, 0u);
        EXPECT_EQ(options.dwInterleaveEvery, 0u);
    }
    EXPECT_TRUE(around.prompter.messages.empty());
}

// A stream that takes a format only at the size its own header gives (biSize + 4 x biClrUsed), as
// some compressor drivers do, and notes every size it is handed. It stands in front of the real
// stream, whose reference it takes over. No stream of our platform refuses a block longer than
// its header, so this is the only way to see the writer's second try succeed.
class HeaderSizeOnlyStream : public AviStreamObject {
public:
    HeaderSizeOnlyStream(PAVISTREAM real, std::vector<LONG>& sizes) : m_real(real), m_sizes(sizes) {}
    ~HeaderSizeOnlyStream() override { AVIStreamRelease(m_real); }

    HRESULT info(AVISTREAMINFO& info) override { return AVIStreamInfo(m_real, &info, sizeof info); }
    LONG length() override { return AVIStreamLength(m_real); }
    HRESULT readFormat(LONG position, void* format, LONG* formatSize) override
    {
        return AVIStreamReadFormat(m_real, position, format, formatSize);
    }
    HRESULT setFormat(LONG position, const void* format, LONG formatSize) override
    {
        m_sizes.push_back(formatSize);
        BITMAPINFOHEADER header{};
        if (formatSize < static_cast<LONG>(sizeof header))
            return AVIERR_BADFORMAT;
        std::memcpy(&header, format, sizeof header);
        if (formatSize != static_cast<LONG>(header.biSize + 4 * header.biClrUsed))
            return AVIERR_BADFORMAT;
        return AVIStreamSetFormat(m_real, position, format, formatSize);
    }
    HRESULT write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override
    {
        return AVIStreamWrite(m_real, start, samples, buffer, bufferSize, flags, samplesWritten, bytesWritten);
    }

private:
    PAVISTREAM m_real;
    std::vector<LONG>& m_sizes;
};

// The opening format and a later colour table both come with 64 bytes after the table: the stream
// refuses that size and takes the header's own, and the movie shows both images in their colours.
TEST(WriteVideoOpen, SecondTryWithTheHeadersOwnSizeGivesAWorkingStream)
{
    WriterSurroundings around;
    std::vector<LONG> sizes;
    // The dialog is handed the stream slots: ours puts the fussy stream in front of the real one
    // and confirms full frames, so the writer's formats reach it through the compressing stream.
    RecordingCompressionChooser chooser({true, 0});
    chooser.beforeAnswer = [&](std::span<PAVISTREAM> streams) {
        streams[0] = new HeaderSizeOnlyStream(streams[0], sizes);
    };
    ScopedCompressionChooser chooserScope(chooser);
    const std::string path = around.folder.file("movie.avi");
    const TestDib first = makeTestDib(kWidth, kHeight, 8, 3, 10);
    const TestDib second = makeTestDib(kWidth, kHeight, 8, 4, 20);
    const auto withTail = [](const TestDib& image) {
        std::vector<std::uint8_t> format = image.format();
        format.insert(format.end(), 64, 0xEE);
        return format;
    };
    const std::vector<std::uint8_t> firstFormat = withTail(first);
    const std::vector<std::uint8_t> secondFormat = withTail(second);
    const auto handed = static_cast<LONG>(firstFormat.size());
    const auto ownSize = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + 4 * first.header.biClrUsed);
    ASSERT_EQ(first.header.biClrUsed, 256u);
    {
        TWriteVideo writer;
        around.attach(writer);
        writer.Compress = true;
        bool cancelled = false;
        ASSERT_TRUE(openMovie(writer, path, firstFormat, cancelled));
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(sizes, (std::vector<LONG>{handed, ownSize}));
        writer.ResetPosition();
        EXPECT_TRUE(writer.WriteFrame(firstFormat.data(), first.bits.data(), static_cast<std::int16_t>(handed),
                                      static_cast<std::int32_t>(first.bits.size()), false));
        writer.AdvancePosition(2);
        EXPECT_TRUE(writer.WriteFrame(secondFormat.data(), second.bits.data(), static_cast<std::int16_t>(handed),
                                      static_cast<std::int32_t>(second.bits.size()), true));
        EXPECT_EQ(sizes, (std::vector<LONG>{handed, ownSize, handed, ownSize}));
    }
    EXPECT_TRUE(around.prompter.messages.empty());
    EXPECT_EQ(around.paletteLabel.history, std::vector<std::string>{"New palette at #2"});

    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_TRUE(readBack.opened);
    const TestDib* shown[] = {&first, &first, &second};
    ASSERT_EQ(readBack.samples.size(), std::size(shown));
    for (std::size_t position = 0; position < std::size(shown); ++position)
        EXPECT_EQ(comparePictures(readBack.samples[position], pictureOf(*shown[position])).max, 0)
            << "sample " << position;
}

// The real stream takes a block longer than its header says (bytes after the colour table) and
// keeps the header's own colour table: the handed size is never refused, so the second try with
// the header's own size does not come into play with it.
TEST(WriteVideoOpen, BytesAfterTheColourTableAreIgnored)
{
    WriterSurroundings around;
    const std::string path = around.folder.file("movie.avi");
    const TestDib image = makeTestDib(kWidth, kHeight, 4, 3, 10);
    std::vector<std::uint8_t> format = image.format();
    format.insert(format.end(), 64, 0xEE);
    {
        TWriteVideo writer;
        around.attach(writer);
        bool cancelled = false;
        ASSERT_TRUE(openMovie(writer, path, format, cancelled));
        writer.ResetPosition();
        EXPECT_TRUE(writer.WriteFrame(format.data(), image.bits.data(), static_cast<std::int16_t>(format.size()),
                                      static_cast<std::int32_t>(image.bits.size()), false));
    }
    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_EQ(readBack.samples.size(), 1u);
    EXPECT_EQ(comparePictures(readBack.samples[0], pictureOf(image)).max, 0);
}

// ---- Problems while writing ----------------------------------------------------------------------

// A colour change the stream cannot take is reported, and the image is written all the same.
struct PaletteRefusalCase {
    const char* name;
    int bitCount;
    int formatBitCount; // the depth of the format handed with the second image
};

class WriteVideoPaletteRefused : public ::testing::TestWithParam<PaletteRefusalCase> {};

TEST_P(WriteVideoPaletteRefused, IsReportedAndTheImageStillWritten)
{
    const PaletteRefusalCase& c = GetParam();
    const TestDib first = makeTestDib(kWidth, kHeight, c.bitCount, 1, 10);
    const TestDib second = makeTestDib(kWidth, kHeight, c.bitCount, 1, 20);
    const TestDib refused = makeTestDib(kWidth, kHeight, c.formatBitCount, 2, 20);
    const std::vector<Shot> shots = {{&first, 3}, {&second, 1, true, &refused}};

    WriterSurroundings around;
    const std::string path = around.folder.file("movie.avi");
    const BuildResult result = buildMovie(around, path, shots);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.written, std::vector<bool>({true, true}));
    EXPECT_EQ(around.paletteLabel.history, std::vector<std::string>{"Unable to add new palette at 3"});
    EXPECT_TRUE(around.commentLabel.history.empty());
    EXPECT_TRUE(around.prompter.messages.empty());

    // The second image keeps the colours in force: the refused table reached nothing.
    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_EQ(readBack.samples.size(), 4u);
    EXPECT_EQ(comparePictures(readBack.samples[3], pictureOf(second)).max, 0);
    const auto decoded = decodeWithFfmpeg(around.folder, path, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(comparePictures(decoded[1], pictureOf(second)).max, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteVideoPaletteRefused,
                         ::testing::Values(PaletteRefusalCase{"TrueColourMovie", 24, 8},
                                           PaletteRefusalCase{"OtherDepth", 8, 4}),
                         [](const ::testing::TestParamInfo<PaletteRefusalCase>& tested) { return tested.param.name; });

TEST(WriteVideoWrite, FailedWriteIsReportedAndTheMovieGoesOn)
{
    WriterSurroundings around;
    const std::string path = around.folder.file("movie.avi");
    const TestDib first = makeTestDib(kWidth, kHeight, 8, 1, 10);
    const TestDib second = makeTestDib(kWidth, kHeight, 8, 1, 20);
    {
        TWriteVideo writer;
        around.attach(writer);
        bool cancelled = false;
        ASSERT_TRUE(openMovie(writer, path, first.format(), cancelled));
        writer.ResetPosition();
        ASSERT_TRUE(writeShot(writer, {&first, 3}));
        writer.AdvancePosition(3);
        // One byte short of the image: the stream refuses it.
        const auto format = second.format();
        EXPECT_FALSE(writer.WriteFrame(format.data(), second.bits.data(), static_cast<std::int16_t>(format.size()),
                                       static_cast<std::int32_t>(second.bits.size() - 1), false));
        writer.AdvancePosition(1);
        EXPECT_TRUE(writeShot(writer, {&second, 1}));
    }
    EXPECT_EQ(around.commentLabel.history, std::vector<std::string>{"Error writing image #3"});
    // The failed write added nothing to the size.
    EXPECT_EQ(around.fileSizeLabel.history,
              std::vector<std::string>({"File Size: 2KB", "File Size: 2KB", "File Size: 5KB"}));

    const InterfaceReadBack readBack = readThroughInterface(path);
    ASSERT_EQ(readBack.samples.size(), 5u);
    EXPECT_EQ(comparePictures(readBack.samples[3], pictureOf(first)).max, 0);
    EXPECT_EQ(comparePictures(readBack.samples[4], pictureOf(second)).max, 0);
}

TEST(WriteVideoWrite, PositionSaturatesInsteadOfWrapping)
{
    WriterSurroundings around;
    const std::string path = around.folder.file("movie.avi");
    const TestDib image = makeTestDib(kWidth, kHeight, 8, 1, 10);
    {
        TWriteVideo writer;
        around.attach(writer);
        bool cancelled = false;
        ASSERT_TRUE(openMovie(writer, path, image.format(), cancelled));
        writer.ResetPosition();
        ASSERT_TRUE(writeShot(writer, {&image, 1}));
        // 65540 x 32767 passes the largest LONG by 65533.
        std::int32_t lowest = 0;
        for (int step = 0; step < 65540; ++step) {
            writer.AdvancePosition(std::numeric_limits<std::int16_t>::max());
            lowest = std::min(lowest, writer.movie().Position);
        }
        EXPECT_EQ(lowest, 0);
        EXPECT_EQ(writer.movie().Position, std::numeric_limits<std::int32_t>::max());
        writer.AdvancePosition(1);
        EXPECT_EQ(writer.movie().Position, std::numeric_limits<std::int32_t>::max());
        EXPECT_FALSE(writeShot(writer, {&image, 1}));
    }
    EXPECT_EQ(around.commentLabel.history, std::vector<std::string>{"Error writing image #2147483647"});
    // What was written before stays a good movie.
    const auto decoded = decodeWithFfmpeg(around.folder, path, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(comparePictures(decoded[0], pictureOf(image)).max, 0);
}

} // namespace
