// How a written movie reaches its name: only once it is complete, at the caller's exact rate,
// never over the file of that name when it fails, and, when the disk fills up with no earlier
// file there, as a playable movie of what was written. Checked with the RIFF walker and FFmpeg.

#include "platform/avi/ffmpegptr.h"
#include "platform/avifile.h"
#include "platform/avihandles.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::DemuxedVideo;
using testsupport::demuxVideo;
using testsupport::makeTestDib;
using testsupport::readFileBytes;
using testsupport::RiffChunk;
using testsupport::RiffWalker;
using testsupport::ScratchFolder;
using testsupport::TestDib;
using testsupport::writeFileBytes;

namespace {

// Tests drive the AVI writing interface through MovieWriter, which creates a file, adds one video
// stream, may wrap it in a compressed stream, sets the first picture's format, writes keyframe
// samples and then ends the streams and the file. Each case works in its own ScratchFolder. The
// result is checked three ways: by its RIFF chunks through RiffWalker, by FFmpeg's demuxer and
// decoder, and by reading it back through the same interface. FileSizeLimit makes writes fail
// partway through a movie; it is declared before the writer so that the limit stays in force until
// the writer's end call has returned.
constexpr DWORD kCreateMode = OF_CREATE | OF_WRITE;

// The stream's clock is rate/scale samples per second, so with the default scale of 1 a rate of 8
// means 8 pictures a second; the frame rectangle takes the picture's width and height.
AVISTREAMINFO videoInfo(const TestDib& dib, DWORD rate, DWORD scale = 1)
{
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    info.dwFlags = AVISTREAMINFO_FORMATCHANGES;
    info.dwScale = scale;
    info.dwRate = rate;
    info.rcFrame = RECT{0, 0, static_cast<std::int16_t>(dib.width()), static_cast<std::int16_t>(dib.height())};
    return info;
}

// One movie being written through the interface, with every call checked.
class MovieWriter {
public:
    // Checks here use EXPECT, because a constructor cannot leave the test early. If the open
    // fails, m_file stays null and end() later returns AVIERR_BADHANDLE. The format result is
    // stored instead of checked, so that a test can assert on it.
    MovieWriter(const std::string& path, const TestDib& first, DWORD rate, DWORD scale = 1,
                std::optional<FOURCC> compressor = std::nullopt)
    {
        PAVIFILE file = nullptr;
        EXPECT_EQ(AVIFileOpen(&file, path.c_str(), kCreateMode, nullptr), AVIERR_OK) << path;
        m_file = file;
        if (file == nullptr)
            return;
        const AVISTREAMINFO info = videoInfo(first, rate, scale);
        PAVISTREAM stream = nullptr;
        EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
        m_stream.reset(stream);
        // With a compressor, quality is 7500 and every third picture is a key frame; the format
        // and all writes then go to the compressed stream through target().
        if (compressor) {
            AVICOMPRESSOPTIONS options{};
            options.fccType = streamtypeVIDEO;
            options.fccHandler = *compressor;
            options.dwQuality = 7500;
            options.dwKeyFrameEvery = 3;
            options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
            PAVISTREAM compressed = nullptr;
            EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
            m_compressed.reset(compressed);
        }
        const auto format = first.format();
        m_formatResult = AVIStreamSetFormat(target(), 0, format.data(), static_cast<LONG>(format.size()));
    }
    ~MovieWriter() { end(); }

    HRESULT formatResult() const { return m_formatResult; }
    // Writes one sample at the given position, with the whole image as its data and flagged as a
    // key frame. Positions may skip ahead; the rate test expects the skipped positions to count
    // toward the stream length.
    HRESULT write(LONG position, const TestDib& image)
    {
        return AVIStreamWrite(target(), position, 1, image.bits.data(), static_cast<LONG>(image.bits.size()),
                              AVIIF_KEYFRAME, nullptr, nullptr);
    }
    // Streams first, then the file, as every caller ends a movie.
    HRESULT end(DWORD flags = 0, AviWriteOutcome* outcome = nullptr)
    {
        // The compressed stream is released before the stream it was made from.
        m_compressed.reset();
        m_stream.reset();
        if (m_file == nullptr)
            return AVIERR_BADHANDLE;
        // std::exchange nulls m_file, so the destructor's call after an explicit end() returns
        // AVIERR_BADHANDLE instead of ending the file a second time.
        return AVIFileEndWriting(std::exchange(m_file, nullptr), flags, outcome);
    }

private:
    // Pictures and the format go to the compressed wrapper when there is one, otherwise to the
    // plain stream.
    AviStreamObject* target() const { return m_compressed ? m_compressed.get() : m_stream.get(); }

    PAVIFILE m_file = nullptr;
    AviStreamPtr m_stream;
    AviStreamPtr m_compressed;
    // Starts as AVIERR_ERROR, so a writer whose file never opened reports a failed format.
    HRESULT m_formatResult = AVIERR_ERROR;
};

// The names are sorted, so they can be compared with fixed lists whatever order the directory
// gives; this also shows that no stray working file is left beside the movie.
std::vector<std::string> folderEntries(const ScratchFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// When no 'strh' chunk exists, the failure is recorded and a value-initialized header is returned,
// so the caller's field checks fail instead of reading a missing chunk.
testsupport::AviStreamHeaderChunk firstStreamHeader(RiffWalker& walker)
{
    const RiffChunk* strh = walker.find(mmioFOURCC('s', 't', 'r', 'h'));
    EXPECT_NE(strh, nullptr);
    return strh == nullptr ? testsupport::AviStreamHeaderChunk{}
                           : walker.readAs<testsupport::AviStreamHeaderChunk>(*strh);
}

// A file-size limit for this process (as `ulimit -f` gives one), with SIGXFSZ ignored so that a
// write past it fails with EFBIG as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept. The saved limit and the saved
    // signal handler are put back by the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

// Each rate is written into its own folder, then read back through the RIFF headers, FFmpeg's
// demuxer and the interface's own reader.
TEST(AviWriteOutcome, EveryRateGoesIntoTheFileAsGivenWithEverySampleInPlace)
{
    struct Rate {
        DWORD rate;
        DWORD scale;
    };
    // FFmpeg's muxer on its own writes any rate above 1000 as 600.
    const Rate rates[] = {{1, 1}, {15, 1}, {1000, 1}, {1001, 1}, {10000, 1}, {65000, 1}, {30000, 1001}, {24000, 7}};
    const TestDib first = makeTestDib(16, 8, 24, 0, 1);
    const TestDib second = makeTestDib(16, 8, 24, 0, 2);
    for (const Rate& clock : rates) {
        SCOPED_TRACE(std::to_string(clock.rate) + "/" + std::to_string(clock.scale));
        ScratchFolder folder;
        const std::string path = folder.file("rate.avi");
        {
            MovieWriter writer(path, first, clock.rate, clock.scale);
            ASSERT_EQ(writer.formatResult(), AVIERR_OK);
            // Samples 0, 1001 and 1002: a long gap, then neighbours that must not merge.
            ASSERT_EQ(writer.write(0, first), AVIERR_OK);
            ASSERT_EQ(writer.write(1001, second), AVIERR_OK);
            ASSERT_EQ(writer.write(1002, first), AVIERR_OK);
            ASSERT_EQ(writer.end(), AVIERR_OK);
        }
        auto walker = RiffWalker::open(path);
        ASSERT_TRUE(walker.has_value());
        const auto header = firstStreamHeader(*walker);
        // Cross-multiplying accepts any equal fraction. For example, 15/1 stored as 30/2 passes,
        // since 30·1 equals 15·2.
        EXPECT_EQ(std::uint64_t{header.dwRate} * clock.scale, std::uint64_t{clock.rate} * header.dwScale);
        // Above 1000 samples per second the exact fields are required. 24000/7 is about 3428.6 a
        // second, so it must come back as 24000 and 7 exactly.
        if (clock.rate > 1000 * clock.scale) {
            EXPECT_EQ(header.dwRate, clock.rate);
            EXPECT_EQ(header.dwScale, clock.scale);
        }
        // The length is the last position plus one (1002 + 1 = 1003), so the gap before position
        // 1001 counts.
        EXPECT_EQ(header.dwLength, 1003u);
        const RiffChunk* avih = walker->find(mmioFOURCC('a', 'v', 'i', 'h'));
        ASSERT_NE(avih, nullptr);
        const auto microseconds = static_cast<double>(walker->readAs<DWORD>(*avih));
        // The main header's first DWORD is microseconds per frame. For 30000/1001 that is
        // 1e6·1001/30000 ≈ 33366.7, which a whole number meets within 1.0.
        EXPECT_NEAR(microseconds, 1e6 * clock.scale / clock.rate, 1.0);

        const DemuxedVideo video = demuxVideo(path);
        ASSERT_TRUE(video.opened);
        // av_cmp_q compares the two rationals by value, so FFmpeg's time base must equal
        // scale/rate exactly.
        EXPECT_EQ(av_cmp_q(AVRational{video.timeBaseNum, video.timeBaseDen},
                           AVRational{static_cast<int>(clock.scale), static_cast<int>(clock.rate)}),
                  0)
            << video.timeBaseNum << "/" << video.timeBaseDen;
        // The programs' own reader sees the same clock.
        PAVIFILE readBack = nullptr;
        // The file is opened again for reading, and the handles are held by AviFilePtr and
        // AviStreamPtr until the end of the loop pass.
        ASSERT_EQ(AVIFileOpen(&readBack, path.c_str(), OF_READ, nullptr), AVIERR_OK);
        AviFilePtr opened(readBack);
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(readBack, &stream, streamtypeVIDEO, 0), AVIERR_OK);
        AviStreamPtr video0(stream);
        AVISTREAMINFO info{};
        ASSERT_EQ(AVIStreamInfo(stream, &info, sizeof info), AVIERR_OK);
        EXPECT_EQ(std::uint64_t{info.dwRate} * clock.scale, std::uint64_t{clock.rate} * info.dwScale);
        EXPECT_EQ(info.dwLength, 1003u);
        // FFmpeg counts all 1003 sample positions, including the empty ones, but reports times
        // only for the three pictures.
        EXPECT_EQ(video.frameCount, 1003);
        EXPECT_EQ(video.times, (std::vector<std::int64_t>{0, 1001, 1002}));
    }
}

TEST(AviWriteOutcome, TheNameKeepsItsFileUntilTheMovieIsComplete)
{
    ScratchFolder folder;
    const std::string path = folder.file("movie.avi");
    // These three bytes stand for the earlier file; they must still be there until the movie ends.
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    writeFileBytes(path, old);
    // The earlier file's mode is set to 0640 so that its replacement can be checked for the same
    // permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const TestDib image = makeTestDib(16, 8, 24, 0, 3);
    {
        MovieWriter writer(path, image, 8);
        ASSERT_EQ(writer.write(0, image), AVIERR_OK);
        ASSERT_EQ(writer.write(1, image), AVIERR_OK);
        // A build may still be reading the file of that name (one of its own images).
        EXPECT_EQ(readFileBytes(path), old);
        // The outcome starts as Unchanged, so reading Complete proves that AVIFileEndWriting set
        // it.
        AviWriteOutcome outcome = AviWriteOutcome::Unchanged;
        EXPECT_EQ(writer.end(0, &outcome), AVIERR_OK);
        EXPECT_EQ(outcome, AviWriteOutcome::Complete);
    }
    EXPECT_EQ(demuxVideo(path).times, (std::vector<std::int64_t>{0, 1}));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits, leaving out the
    // file type.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Only movie.avi is left in the folder.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"movie.avi"});
}

TEST(AviWriteOutcome, AMovieThatCannotStartOrIsGivenUpChangesNothing)
{
    const TestDib image = makeTestDib(16, 8, 24, 0, 4);
    // When previous is true, the case starts with an earlier file of 5000 bytes at the name;
    // otherwise the name is free.
    struct Case {
        const char* name;
        bool previous;
        // Does what the case is about with a file just created at `path`; returns the outcome.
        AviWriteOutcome (*act)(const std::string& path, const TestDib& image);
    };
    // Sixteen zero bytes are given as the format and must be refused. The stream is then released
    // and the file ended without any picture.
    const auto refusedFormat = [](const std::string& path, const TestDib&) {
        PAVIFILE file = nullptr;
        EXPECT_EQ(AVIFileOpen(&file, path.c_str(), kCreateMode, nullptr), AVIERR_OK);
        PAVISTREAM stream = nullptr;
        const AVISTREAMINFO info = videoInfo(makeTestDib(16, 8, 24, 0, 1), 8);
        EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
        const std::uint8_t notAFormat[16] = {};
        EXPECT_NE(AVIStreamSetFormat(stream, 0, notAFormat, sizeof notAFormat), AVIERR_OK);
        AVIStreamRelease(stream);
        // Every case starts its outcome at Complete, so Unchanged can only come from the end call.
        AviWriteOutcome outcome = AviWriteOutcome::Complete;
        EXPECT_EQ(AVIFileEndWriting(file, 0, &outcome), AVIERR_OK);
        return outcome;
    };
    const auto unknownCompressor = [](const std::string& path, const TestDib& picture) {
        PAVIFILE file = nullptr;
        EXPECT_EQ(AVIFileOpen(&file, path.c_str(), kCreateMode, nullptr), AVIERR_OK);
        PAVISTREAM stream = nullptr;
        const AVISTREAMINFO info = videoInfo(picture, 8);
        EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
        AVICOMPRESSOPTIONS options{};
        options.fccType = streamtypeVIDEO;
        // The compressor code 'QQQQ' is expected to be unknown, so making the compressed stream
        // must fail.
        options.fccHandler = mmioFOURCC('Q', 'Q', 'Q', 'Q');
        options.dwFlags = AVICOMPRESSF_VALID;
        PAVISTREAM compressed = nullptr;
        EXPECT_NE(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
        AVIStreamRelease(compressed);
        AVIStreamRelease(stream);
        AviWriteOutcome outcome = AviWriteOutcome::Complete;
        // Only the outcome is checked here, not the result the end call returns.
        AVIFileEndWriting(file, 0, &outcome);
        return outcome;
    };
    const auto givenUp = [](const std::string& path, const TestDib& picture) {
        MovieWriter writer(path, picture, 8);
        EXPECT_EQ(writer.write(0, picture), AVIERR_OK);
        AviWriteOutcome outcome = AviWriteOutcome::Complete;
        // AVIFILEEND_DISCARD gives the movie up after one picture has been written.
        EXPECT_EQ(writer.end(AVIFILEEND_DISCARD, &outcome), AVIERR_OK);
        return outcome;
    };
    const Case cases[] = {
        {"format refused, earlier file", true, refusedFormat}, {"format refused, no file", false, refusedFormat},
        {"unknown compressor", true, unknownCompressor},       {"given up after a frame", true, givenUp},
        {"given up after a frame, no file", false, givenUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder.file("movie.avi");
        const std::vector<std::uint8_t> old(5000, 0x5A);
        if (c.previous)
            writeFileBytes(path, old);
        // Whatever the case did, the earlier file keeps its bytes, and when there was none, the
        // folder stays empty.
        EXPECT_EQ(c.act(path, image), AviWriteOutcome::Unchanged);
        if (c.previous) {
            EXPECT_EQ(readFileBytes(path), old);
            EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"movie.avi"});
        } else {
            EXPECT_TRUE(folderEntries(folder).empty());
        }
    }
}

TEST(AviWriteOutcome, AFullDiskKeepsTheEarlierFileOrAPlayableMovieOfWhatWasWritten)
{
    // Noise, so that compressed pictures are large too and the limit is reached in a few frames.
    std::vector<TestDib> images;
    // Forty noise pictures of 160×120 at 24 bits take 57600 bytes each; the seeds are multiples of
    // 7919, so every picture differs.
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
        images.push_back(makeTestDib(160, 120, 24, 0, seed * 7919));
    struct Case {
        const char* name;
        std::optional<FOURCC> compressor;
        bool previous;
    };
    const Case cases[] = {
        {"full frames, no earlier file", std::nullopt, false},
        {"full frames, earlier file", std::nullopt, true},
        {"MPEG-4 with key frames every 3, no earlier file", mmioFOURCC('F', 'M', 'P', '4'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // The same movie without a limit, for what the cut one must hold of it.
        const std::string reference = folder.file("reference.avi");
        {
            // The reference holds pictures at the even positions 0 to 78, at 10 a second, and it
            // is written with no size limit.
            MovieWriter writer(reference, images[0], 10, 1, c.compressor);
            for (std::size_t i = 0; i < images.size(); ++i)
                ASSERT_EQ(writer.write(static_cast<LONG>(2 * i), images[i]), AVIERR_OK);
            ASSERT_EQ(writer.end(), AVIERR_OK);
        }
        const std::string path = folder.file("movie.avi");
        const std::vector<std::uint8_t> old(1000, 0x33);
        if (c.previous)
            writeFileBytes(path, old);
        std::size_t written = 0;
        HRESULT ended = AVIERR_OK;
        AviWriteOutcome outcome = AviWriteOutcome::Complete;
        {
            // The limit is a third of the reference's size, so the cut falls about a third of the
            // way through the same movie.
            const FileSizeLimit limit(std::filesystem::file_size(reference) / 3);
            MovieWriter writer(path, images[0], 10, 1, c.compressor);
            // Every other sample is empty, so the cut also falls among empty chunks.
            while (written < images.size() &&
                   writer.write(static_cast<LONG>(2 * written), images[written]) == AVIERR_OK)
                ++written;
            EXPECT_LT(written, images.size()) << "the limit was never reached";
            EXPECT_NE(writer.write(static_cast<LONG>(2 * images.size()), images[0]), AVIERR_OK)
                << "a broken file takes nothing more";
            ended = writer.end(0, &outcome);
        }
        // A movie cut short by the limit ends with AVIERR_FILEWRITE.
        EXPECT_EQ(ended, AVIERR_FILEWRITE);
        // No working file is left beside the two movies.
        std::vector<std::string> expectedEntries = {"movie.avi", "reference.avi"};
        EXPECT_EQ(folderEntries(folder), expectedEntries);
        // When there was an earlier file, it survives byte for byte and the outcome is Unchanged;
        // the remaining checks are for the no-earlier-file cases only.
        if (c.previous) {
            EXPECT_EQ(outcome, AviWriteOutcome::Unchanged);
            EXPECT_EQ(readFileBytes(path), old);
            continue;
        }
        EXPECT_EQ(outcome, AviWriteOutcome::Partial);
        ASSERT_GT(written, 0u);
        // Playable: FFmpeg finds every picture that was written before the failure, with the key
        // flags and the bytes of the uncut movie, through the index that was added.
        auto walker = RiffWalker::open(path);
        ASSERT_TRUE(walker.has_value());
        // The cut file must carry an 'idx1' index.
        EXPECT_NE(walker->find(mmioFOURCC('i', 'd', 'x', '1')), nullptr);
        const DemuxedVideo cut = demuxVideo(path);
        const DemuxedVideo whole = demuxVideo(reference);
        ASSERT_TRUE(cut.opened);
        // The picture whose write failed may have reached the disk whole: it is then kept too.
        ASSERT_GE(cut.times.size(), written);
        ASSERT_LE(cut.times.size(), written + 1);
        EXPECT_EQ(cut.times, std::vector<std::int64_t>(whole.times.begin(), whole.times.begin() + cut.times.size()));
        EXPECT_EQ(cut.keys, std::vector<bool>(whole.keys.begin(), whole.keys.begin() + cut.keys.size()));
        // With pictures on even positions, n pictures end at position 2(n−1), so at least 2n−1
        // samples are counted; for example, 5 pictures give at least 9.
        EXPECT_GE(cut.frameCount, 2 * static_cast<std::int64_t>(cut.times.size()) - 1);
        const int width = images[0].width();
        const int height = images[0].height();
        const auto cutPictures = testsupport::decodeWithFfmpeg(folder, path, width, height);
        const auto wholePictures = testsupport::decodeWithFfmpeg(folder, reference, width, height);
        // Each decoded picture of the cut movie must equal the picture at the same place in the
        // reference.
        ASSERT_EQ(cutPictures.size(), cut.times.size());
        for (std::size_t i = 0; i < cutPictures.size(); ++i)
            EXPECT_EQ(cutPictures[i].pixels, wholePictures[i].pixels) << "picture " << i;
    }
}

TEST(AviWriteOutcome, AFullDiskPastOneGibibyteKeepsTheFirstCompletePart)
{
    ScratchFolder folder;
    const std::string path = folder.file("large.avi");
    TestDib frame = makeTestDib(1024, 768, 24, 0, 4);
    LONG written = 0;
    AviWriteOutcome outcome = AviWriteOutcome::Complete;
    {
        // The muxer closes the first part at 1 GiB and starts an 'AVIX' part; the limit falls in it.
        const FileSizeLimit limit((rlim_t{1} << 30) + (rlim_t{80} << 20));
        MovieWriter writer(path, frame, 25);
        while (written < 2000) {
            // The picture's number is stored in its first bytes, so no two pictures are the same.
            std::memcpy(frame.bits.data(), &written, sizeof written);
            if (writer.write(written, frame) != AVIERR_OK)
                break;
            ++written;
        }
        EXPECT_LT(written, 2000);
        EXPECT_EQ(writer.end(0, &outcome), AVIERR_FILEWRITE);
    }
    EXPECT_EQ(outcome, AviWriteOutcome::Partial);
    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    // Only one RIFF form is left, so the unfinished 'AVIX' part has been dropped.
    ASSERT_EQ(walker->forms().size(), 1u) << "only complete parts stay";
    const RiffChunk* index = walker->find(mmioFOURCC('i', 'd', 'x', '1'));
    ASSERT_NE(index, nullptr);
    // The number of index entries is the 'idx1' size divided by the size of one entry; pictures
    // from the dropped part are not counted, so there are fewer entries than were written.
    const auto entries = static_cast<std::int64_t>(index->size / sizeof(testsupport::AviIndexEntry));
    EXPECT_GT(entries, 0);
    EXPECT_LT(entries, written);
    // The stream header's length, FFmpeg's frame count and FFmpeg's times must all agree with the
    // index.
    EXPECT_EQ(firstStreamHeader(*walker).dwLength, static_cast<DWORD>(entries));
    const DemuxedVideo video = demuxVideo(path);
    EXPECT_EQ(video.frameCount, entries);
    EXPECT_EQ(static_cast<std::int64_t>(video.times.size()), entries);
    // The file of over a gigabyte is deleted as soon as the checks are done.
    std::filesystem::remove(path);
}

TEST(AviWriteOutcome, NamesThatAreNotNewPlainFiles)
{
    const TestDib image = makeTestDib(16, 8, 24, 0, 5);
    // Writes two pictures at 8 a second and returns what ending the file gives.
    const auto writeTwoFrames = [&](const std::string& path) {
        MovieWriter writer(path, image, 8);
        EXPECT_EQ(writer.write(0, image), AVIERR_OK);
        EXPECT_EQ(writer.write(1, image), AVIERR_OK);
        return writer.end();
    };
    ScratchFolder folder;

    // A folder is refused before anything happens.
    std::filesystem::create_directory(folder.file("folder.avi"));
    PAVIFILE file = nullptr;
    // A folder at the name makes the open fail with AVIERR_FILEOPEN, and no handle is returned.
    EXPECT_EQ(AVIFileOpen(&file, folder.file("folder.avi").c_str(), kCreateMode, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);

    // A link keeps pointing at its file, which gets the movie.
    const std::string target = folder.file("target.avi");
    writeFileBytes(target, {'x'});
    std::filesystem::create_symlink(target, folder.file("link.avi"));
    EXPECT_EQ(writeTwoFrames(folder.file("link.avi")), AVIERR_OK);
    // After the write, the name is still a link and its target holds the movie.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.avi")));
    EXPECT_EQ(demuxVideo(target).times.size(), 2u);

    // A name is a name, never a protocol of FFmpeg's.
    {
        // The working folder is switched for this scope, so the relative name "pipe:1" becomes a
        // plain file inside the scratch folder.
        const testsupport::CurrentFolder inFolder(folder.path());
        EXPECT_EQ(writeTwoFrames("pipe:1"), AVIERR_OK);
    }
    EXPECT_EQ(demuxVideo(folder.file("pipe:1")).times.size(), 2u);

    // A device is written in place.
    EXPECT_EQ(writeTwoFrames("/dev/null"), AVIERR_OK);
    // /dev/null is still a character device after the write, so no regular file was put in its
    // place.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

} // namespace
