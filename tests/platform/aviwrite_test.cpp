// Files written through AVIFileOpen(OF_CREATE | OF_WRITE): checked chunk by chunk with the RIFF
// walker, decoded back with FFmpeg's libraries, and read back through the interface's own
// frame reader.

#include "platform/avi/ffmpegptr.h"
#include "platform/avifile.h"
#include "platform/avihandles.h"
#include "support/dibfixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

using testsupport::dibPixel;
using testsupport::fourccText;
using testsupport::makeTestDib;
using testsupport::RiffChunk;
using testsupport::RiffWalker;
using testsupport::ScratchFolder;
using testsupport::TestDib;

namespace {

// Every writer test opens with this mode. The replacement test near the end checks that it
// truncates a file that is already there.
constexpr DWORD kCreateMode = OF_CREATE | OF_WRITE;
// Chunk ids in the 'movi' list: the two digits are the stream number, 'db' an uncompressed picture
// and 'pc' a palette change, both for stream 0.
constexpr FOURCC kVideoChunk = mmioFOURCC('0', '0', 'd', 'b');
constexpr FOURCC kPaletteChunk = mmioFOURCC('0', '0', 'p', 'c');
// Sound samples of stream 1, the second stream created in the sound test.
constexpr FOURCC kAudioChunk = mmioFOURCC('0', '1', 'w', 'b');

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in void functions. On
// failure it returns an empty pointer, which callers check with ASSERT_NE.
AviFilePtr createFile(const std::string& path)
{
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, path.c_str(), kCreateMode, nullptr), AVIERR_OK) << path;
    return AviFilePtr(file);
}

// The default flags let later AVIStreamSetFormat calls at positions after 0 change the palette.
// The misuse test passes 0 to check that such changes are then refused. A quality of 10000 is the
// top of the AVI 0..10000 scale.
AVISTREAMINFO videoInfo(const TestDib& dib, DWORD rate, DWORD flags = AVISTREAMINFO_FORMATCHANGES)
{
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = comptypeDIB;
    info.dwFlags = flags;
    info.dwScale = 1;
    info.dwRate = rate;
    info.dwQuality = 10000;
    info.rcFrame = RECT{0, 0, static_cast<std::int16_t>(dib.width()), static_cast<std::int16_t>(dib.height())};
    // Copies at most size-1 bytes into the value-initialised array, so the last byte stays zero
    // and the name is always terminated.
    std::strncpy(info.szName, "Frames", sizeof info.szName - 1);
    return info;
}

// Like createFile, this reports failure through EXPECT and an empty pointer, so callers that need
// the stream must check it.
AviStreamPtr createStream(AviFileObject* file, const AVISTREAMINFO& info)
{
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
    return AviStreamPtr(stream);
}

// Sends the DIB's header together with its colour table. `position` is the first sample the format
// applies to, so a nonzero position is a mid-stream palette change.
HRESULT setFormat(AviStreamObject* stream, LONG position, const TestDib& dib)
{
    const auto format = dib.format();
    return AVIStreamSetFormat(stream, position, format.data(), static_cast<LONG>(format.size()));
}

// Writes exactly one sample, always flagged as a key frame. `bytesWritten` is optional and left to
// the callee when null.
HRESULT writeImage(AviStreamObject* stream, LONG position, const TestDib& dib, LONG* bytesWritten = nullptr)
{
    return AVIStreamWrite(stream, position, 1, dib.bits.data(), static_cast<LONG>(dib.bits.size()), AVIIF_KEYFRAME,
                          nullptr, bytesWritten);
}

// One image of a test movie: where it goes and whether its colour table is set there first.
struct Placement {
    // Sample index. Positions must grow from one placement to the next, because the misuse cases
    // show that writing at or before the last written position fails.
    LONG position;
    // Not owned. The image must outlive the writeMovie call.
    const TestDib* image;
    // When true, the format (header plus colour table) is set at `position` just before the image
    // is written there.
    bool newPalette;
};

// Writes a video-only movie at 8 frames a second, checking every call on the way.
void writeMovie(const std::string& path, std::span<const Placement> placements)
{
    // The file and stream pointers are released at the end of this function, stream first because
    // it was declared later. Callers read the file only after that.
    AviFilePtr file = createFile(path);
    ASSERT_NE(file, nullptr);
    const TestDib& first = *placements.front().image;
    AviStreamPtr stream = createStream(file.get(), videoInfo(first, 8));
    ASSERT_NE(stream, nullptr);
    // The stream format always comes from the first placement, set at position 0, even when the
    // first image lands later, as in the leading-gap test.
    ASSERT_EQ(setFormat(stream.get(), 0, first), AVIERR_OK);
    for (const Placement& placement : placements) {
        if (placement.newPalette) {
            // The new format has to be in force before the write at the same position. The misuse
            // test shows that a palette change at an already written sample is refused.
            ASSERT_EQ(setFormat(stream.get(), placement.position, *placement.image), AVIERR_OK);
        }
        LONG bytes = -1;
        ASSERT_EQ(writeImage(stream.get(), placement.position, *placement.image, &bytes), AVIERR_OK);
        EXPECT_EQ(bytes, static_cast<LONG>(placement.image->bits.size()));
    }
    AVISTREAMINFO info{};
    ASSERT_EQ(AVIStreamInfo(stream.get(), &info, sizeof info), AVIERR_OK);
    // Skipped positions count toward the length. For placements at 0, 3 and 4 the length is 4 + 1
    // = 5, not 3.
    EXPECT_EQ(info.dwLength, static_cast<DWORD>(placements.back().position + 1));
}

// ---- FFmpeg as the independent reader -------------------------------------------------------

struct DecodedFrame {
    // The decoder's pts, which the tests compare with the sample index the picture was written at.
    std::int64_t position = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> values;  // top row first: colour indices, or 0x00RRGGBB at 24 bits
    std::vector<std::uint32_t> palette; // 0x00RRGGBB, paletted frames only
};

struct DecodedStream {
    bool opened = false;
    std::int64_t frameCount = 0; // the stream's sample count, empty samples included
    // Stays {0, 1} when the stream is not found.
    AVRational frameRate{0, 1};
    // In the order the decoder returns them. Empty samples give no frames.
    std::vector<DecodedFrame> frames;
    std::vector<std::uint8_t> audio; // audio streams: every byte of every packet
};

// Returns an empty pointer when the file cannot be opened or probed, and decodeWithFfmpeg then
// reports the stream as not opened.
platform::avi::InputContextPtr openInput(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    return platform::avi::InputContextPtr(raw);
}

// Returns -1 when no stream of that media type exists.
int firstStreamOfType(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i)
        if (context.streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    return -1;
}

// The row offset uses linesize, which may be larger than the pixel bytes of a row. For BGR24 the
// bytes 0x10, 0x20, 0x30 pack to 0x302010: blue in the low byte, red in the high byte.
DecodedFrame frameValues(const AVFrame& frame, std::int64_t position)
{
    DecodedFrame out;
    out.position = position;
    out.width = frame.width;
    out.height = frame.height;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* line = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x) {
            if (frame.format == AV_PIX_FMT_PAL8)
                out.values.push_back(line[x]);
            else if (frame.format == AV_PIX_FMT_BGR24)
                out.values.push_back(line[3 * x] | (line[3 * x + 1] << 8) | (line[3 * x + 2] << 16));
            else
                ADD_FAILURE() << "unexpected decoded pixel format " << frame.format;
        }
    }
    // A PAL8 frame keeps a 256-entry table of 32-bit values in data[1]. The mask drops the alpha
    // byte, leaving 0x00RRGGBB to compare with the written RGBQUADs.
    if (frame.format == AV_PIX_FMT_PAL8) {
        const auto* palette = reinterpret_cast<const std::uint32_t*>(frame.data[1]);
        for (int i = 0; i < 256; ++i)
            out.palette.push_back(palette[i] & 0xFFFFFF);
    }
    return out;
}

// Demultiplexes the first stream of `type` and, for video, decodes every packet.
DecodedStream decodeWithFfmpeg(const std::string& path, AVMediaType type)
{
    // `opened` stays false when the file cannot be opened, no stream of `type` exists, or the
    // video decoder cannot be set up. In each of these cases no packets are read.
    DecodedStream out;
    auto input = openInput(path);
    if (input == nullptr)
        return out;
    const int index = firstStreamOfType(*input, type);
    if (index < 0)
        return out;
    const AVStream& stream = *input->streams[index];
    out.opened = true;
    out.frameCount = stream.nb_frames;
    out.frameRate = stream.avg_frame_rate;
    platform::avi::CodecContextPtr decoder;
    // Only video is decoded. Audio packets are collected as raw bytes, which for PCM are the
    // written samples themselves.
    if (type == AVMEDIA_TYPE_VIDEO) {
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        decoder.reset(avcodec_alloc_context3(codec));
        if (codec == nullptr || decoder == nullptr ||
            avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0 ||
            avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            out.opened = false;
            return out;
        }
    }
    platform::avi::PacketPtr packet(av_packet_alloc());
    platform::avi::FramePtr frame(av_frame_alloc());
    // Each packet is unreferenced after use so the one packet object can be reused for the next
    // read. Packets of other streams are skipped.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (type == AVMEDIA_TYPE_AUDIO) {
                out.audio.insert(out.audio.end(), packet->data, packet->data + packet->size);
            } else if (avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
                // Receives until the decoder asks for more input. For uncompressed video each
                // packet gives one frame.
                while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
                    out.frames.push_back(frameValues(*frame, frame->pts));
            }
        }
        av_packet_unref(packet.get());
    }
    return out;
}

// What the ffmpeg tool complains about when it plays the whole file (empty: nothing).
std::string ffmpegErrors(const std::string& path)
{
    // The log file sits beside the movie in the scratch folder and is removed once it has been
    // read.
    const std::string log = path + ".errors";
    // The path is put in single quotes for the shell. Only errors are logged (-v error), and the
    // decoded output goes to the null muxer, so only problems end up in the log.
    const int status = testsupport::runCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>'" + log + "'");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    // A clean run gives exactly "". A nonzero exit prefixes the status, so the result is never
    // empty on failure, even when nothing was logged.
    return status == 0 ? text : "exit status " + std::to_string(status) + ": " + text;
}

// Pixels and colours of a decoded frame against the image that was written.
void expectSameImage(const DecodedFrame& decoded, const TestDib& image)
{
    // ASSERT stops this helper only, keeping the pixel loop below from indexing past `values` when
    // the sizes differ.
    ASSERT_EQ(decoded.width, image.width());
    ASSERT_EQ(decoded.height, image.height());
    const int bitCount = image.header.biBitCount;
    int wrong = 0;
    // Decoded rows are top row first, while the DIB rows are bottom-up. Decoded row y is therefore
    // compared with DIB row height-1-y; at kHeight 7, decoded row 0 matches DIB row 6.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            wrong += decoded.values[static_cast<std::size_t>(y * image.width() + x)] !=
                     dibPixel(image.bits, image.width(), bitCount, x, image.height() - 1 - y);
    EXPECT_EQ(wrong, 0) << "pixels differ in the frame at " << decoded.position;
    // Images with no colour table, such as the 24-bit ones, skip this loop, so their empty decoded
    // palette is never looked at.
    for (std::size_t i = 0; i < image.colors.size(); ++i) {
        const RGBQUAD& quad = image.colors[i];
        const std::uint32_t expected = (quad.rgbRed << 16) | (quad.rgbGreen << 8) | quad.rgbBlue;
        ASSERT_LT(i, decoded.palette.size());
        EXPECT_EQ(decoded.palette[i], expected) << "colour " << i << " of the frame at " << decoded.position;
    }
}

// ---- Chunks -----------------------------------------------------------------------------------

struct ChunkSummary {
    // The defaulted == lets whole vectors of summaries be compared in one ASSERT_EQ, and
    // operator<< prints them as id:size when a comparison fails.
    FOURCC id;
    std::uint32_t size;
    bool operator==(const ChunkSummary&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChunkSummary& chunk)
{
    return out << fourccText(chunk.id) << ":" << chunk.size;
}

// Only the direct children of the 'movi' list that find returns are listed. The result is empty
// when there is no such list.
std::vector<ChunkSummary> moviChunks(const RiffWalker& walker)
{
    std::vector<ChunkSummary> out;
    if (const RiffChunk* movi = walker.find(mmioFOURCC('m', 'o', 'v', 'i')))
        for (const RiffChunk& chunk : movi->children)
            out.push_back({chunk.id, chunk.size});
    return out;
}

// Integer division drops any trailing bytes that do not fill a whole entry. The result is empty
// when there is no 'idx1' chunk.
std::vector<testsupport::AviIndexEntry> legacyIndex(RiffWalker& walker)
{
    std::vector<testsupport::AviIndexEntry> entries;
    if (const RiffChunk* index = walker.find(mmioFOURCC('i', 'd', 'x', '1'))) {
        const auto bytes = walker.read(*index);
        entries.resize(bytes.size() / sizeof(testsupport::AviIndexEntry));
        std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(testsupport::AviIndexEntry));
    }
    return entries;
}

// The stream headers and formats in the order of the streams.
std::vector<testsupport::AviStreamHeaderChunk> streamHeaders(RiffWalker& walker)
{
    std::vector<testsupport::AviStreamHeaderChunk> out;
    for (const RiffChunk* header : walker.findAll(mmioFOURCC('s', 't', 'r', 'h')))
        out.push_back(walker.readAs<testsupport::AviStreamHeaderChunk>(*header));
    return out;
}

// The colour table after a palette-change chunk (first entry, entry count with 0 meaning 256,
// flags, then red-green-blue-flags entries) is applied to `palette` (RGBQUADs).
std::vector<RGBQUAD> applyPaletteChange(std::vector<RGBQUAD> palette, std::span<const std::uint8_t> change)
{
    // An empty result never equals a non-empty colour table, so a chunk that is too short or out
    // of range makes the callers' sameColors check fail.
    if (change.size() < 4)
        return {};
    const std::size_t first = change[0];
    // A count byte of 0 stands for 256 entries, so a full change needs 4 + 4 * 256 = 1028 bytes
    // and a first entry of 0.
    const std::size_t count = change[1] == 0 ? 256 : change[1];
    if (change.size() < 4 + 4 * count || first + count > palette.size())
        return {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = change.data() + 4 + 4 * i;
        // The chunk's entries are red, green, blue, while the RGBQUAD fields run blue, green, red.
        // So entry[2] lands in rgbBlue and entry[0] in rgbRed.
        palette[first + i] = RGBQUAD{entry[2], entry[1], entry[0], 0};
    }
    return palette;
}

// rgbReserved is ignored. Tables of different lengths never match.
bool sameColors(std::span<const RGBQUAD> a, std::span<const RGBQUAD> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].rgbRed != b[i].rgbRed || a[i].rgbGreen != b[i].rgbGreen || a[i].rgbBlue != b[i].rgbBlue)
            return false;
    return true;
}

// Reads the colour table right after a BITMAPINFOHEADER-sized header. If the format is too short
// for `entries` colours, the result is empty, so it fails any sameColors comparison against a real
// table.
std::vector<RGBQUAD> colorsOf(std::span<const std::uint8_t> format, std::size_t entries)
{
    std::vector<RGBQUAD> colors(entries);
    if (format.size() >= sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD))
        std::memcpy(colors.data(), format.data() + sizeof(BITMAPINFOHEADER), entries * sizeof(RGBQUAD));
    else
        colors.clear();
    return colors;
}

// ---- The three-image movie: samples 0, 3 and 4, a new palette at the third image -----------

constexpr int kWidth = 13; // odd, so 1- and 4-bit rows end in a part-used byte and padding
// Row sizes at kWidth 13, padded to 4 bytes: 1 bit gives 2 bytes padded to 4, 4 bits gives 7 bytes
// padded to 8, 8 bits gives 16, and 24 bits gives 39 bytes padded to 40.
constexpr int kHeight = 7;

// Holds the three images for one bit depth together with the placements that write them.
struct ThreeImageMovie {
    TestDib first, second, third;
    std::vector<Placement> placements;
    // Depths up to 8 bits carry a colour table. Only then is the third image preceded by a palette
    // change.
    bool paletted;

    explicit ThreeImageMovie(int bitCount)
        : first(makeTestDib(kWidth, kHeight, bitCount, 1, 10)), second(makeTestDib(kWidth, kHeight, bitCount, 1, 20)),
          third(makeTestDib(kWidth, kHeight, bitCount, 2, 30)), paletted(bitCount <= 8)
    {
        // The placements point at this object's own members, so the object must stay at one
        // address. The fixture keeps it behind a unique_ptr for that reason.
        placements = {{0, &first, false}, {3, &second, false}, {4, &third, paletted}};
    }
    // The image each of the five samples shows: empty samples hold the previous one.
    const TestDib& shownAt(LONG position) const { return position < 3 ? first : position == 3 ? second : third; }
};

// The parameter is the bit depth. SetUp writes a fresh movie before each test, and every test
// inspects it a different way.
class AviWriteRoundTrip : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // Built on the heap so the Placement pointers into it stay valid for the whole test.
        m_movie = std::make_unique<ThreeImageMovie>(GetParam());
        m_path = m_folder.file("movie.avi");
        // If writeMovie fails an assertion, that failure is recorded and the test's own checks
        // then fail on the incomplete file.
        writeMovie(m_path, m_movie->placements);
    }

    ScratchFolder m_folder;
    std::string m_path;
    std::unique_ptr<ThreeImageMovie> m_movie;
};

TEST_P(AviWriteRoundTrip, ChunksHeadersAndIndexDescribeTheMovie)
{
    const ThreeImageMovie& movie = *m_movie;
    auto walker = RiffWalker::open(m_path);
    ASSERT_TRUE(walker.has_value());
    // A movie this small stays within a single RIFF form. Only the large-file test expects an
    // 'AVIX' extension form.
    ASSERT_EQ(walker->forms().size(), 1u);
    EXPECT_EQ(walker->forms()[0].listType, mmioFOURCC('A', 'V', 'I', ' '));

    const auto headers = streamHeaders(*walker);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].fccType, streamtypeVIDEO);
    EXPECT_EQ(headers[0].dwRate, 8u);
    EXPECT_EQ(headers[0].dwScale, 1u);
    // Positions 0 to 4: the two skipped samples count toward the length.
    EXPECT_EQ(headers[0].dwLength, 5u);

    const RiffChunk* strf = walker->find(mmioFOURCC('s', 't', 'r', 'f'));
    ASSERT_NE(strf, nullptr);
    const auto format = walker->read(*strf);
    const auto header = walker->readAs<BITMAPINFOHEADER>(*strf);
    EXPECT_EQ(header.biWidth, kWidth);
    EXPECT_EQ(header.biHeight, kHeight); // positive: bottom-up rows
    EXPECT_EQ(header.biBitCount, GetParam());
    EXPECT_EQ(header.biCompression, BI_RGB);
    // The format was set at position 0 from the first image, so 'strf' must hold its table and not
    // the third image's.
    if (movie.paletted) {
        EXPECT_TRUE(sameColors(colorsOf(format, movie.first.colors.size()), movie.first.colors))
            << "the stream format must carry the first image's colour table";
    }

    const auto imageBytes = static_cast<std::uint32_t>(movie.first.bits.size());
    // Skipped samples 1 and 2 become zero-length picture chunks. When paletted, the palette change
    // sits between sample 3 and sample 4's picture, as a header (4 bytes) plus 4 bytes per colour;
    // a 16-entry table gives 68 bytes.
    std::vector<ChunkSummary> expected = {
        {kVideoChunk, imageBytes}, {kVideoChunk, 0}, {kVideoChunk, 0}, {kVideoChunk, imageBytes}};
    if (movie.paletted)
        expected.push_back({kPaletteChunk, 4 + 4 * static_cast<std::uint32_t>(movie.third.colors.size())});
    expected.push_back({kVideoChunk, imageBytes});
    ASSERT_EQ(moviChunks(*walker), expected);

    // The stored rows are the DIB's rows byte for byte, and the palette change gives the third
    // image's colours.
    const RiffChunk* movi = walker->find(mmioFOURCC('m', 'o', 'v', 'i'));
    EXPECT_EQ(walker->read(movi->children[0]), movie.first.bits);
    EXPECT_EQ(walker->read(movi->children[3]), movie.second.bits);
    // back() is the third image whether or not a palette chunk sits before it, so children[4] is
    // the palette change only when paletted.
    EXPECT_EQ(walker->read(movi->children.back()), movie.third.bits);
    if (movie.paletted) {
        EXPECT_TRUE(
            sameColors(applyPaletteChange(movie.first.colors, walker->read(movi->children[4])), movie.third.colors));
    }

    // One index entry per chunk, empty ones included, and every picture a key frame. (The muxer
    // marks the empty samples of an uncompressed stream as key frames too.)
    const auto index = legacyIndex(*walker);
    // The palette change has its own index entry, so the index matches the chunk list one for one.
    ASSERT_EQ(index.size(), expected.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(index[i].ckid, expected[i].id);
        EXPECT_EQ(index[i].dwChunkLength, expected[i].size);
        // Only non-empty pictures are checked for the key flag. Empty and palette chunks may carry
        // either flag.
        if (expected[i].id == kVideoChunk && expected[i].size != 0) {
            EXPECT_NE(index[i].dwFlags & AVIIF_KEYFRAME, 0u);
        }
    }
}

TEST_P(AviWriteRoundTrip, FfmpegDecodesEveryImageWithItsPalette)
{
    const ThreeImageMovie& movie = *m_movie;
    // FFmpeg playing the whole file must print no errors and exit with status 0.
    EXPECT_EQ(ffmpegErrors(m_path), "");
    const DecodedStream decoded = decodeWithFfmpeg(m_path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.frameCount, 5);
    // av_cmp_q returns 0 only when both rationals are equal, here 8 frames per 1.
    EXPECT_EQ(av_cmp_q(decoded.frameRate, AVRational{8, 1}), 0);
    // Empty samples give no packets: the pictures come at their own positions.
    ASSERT_EQ(decoded.frames.size(), 3u);
    // The frames come out in write order, and their pts must be the written positions 0, 3 and 4,
    // not 0, 1 and 2.
    const TestDib* images[] = {&movie.first, &movie.second, &movie.third};
    const std::int64_t positions[] = {0, 3, 4};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded.frames[i].position, positions[i]);
        expectSameImage(decoded.frames[i], *images[i]);
    }
}

TEST_P(AviWriteRoundTrip, InterfaceReadsEverySampleBack)
{
    const ThreeImageMovie& movie = *m_movie;
    PAVIFILE opened = nullptr;
    // The result is kept and the handle wrapped before the assertion, so whatever was opened is
    // released even when the open fails.
    const HRESULT openResult = AVIFileOpen(&opened, m_path.c_str(), OF_READ, nullptr);
    AviFilePtr file(opened);
    ASSERT_EQ(openResult, AVIERR_OK);
    PAVISTREAM found = nullptr;
    ASSERT_EQ(AVIFileGetStream(file.get(), &found, streamtypeVIDEO, 0), AVIERR_OK);
    AviStreamPtr stream(found);
    AVISTREAMINFO info{};
    ASSERT_EQ(AVIStreamInfo(stream.get(), &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.dwLength, 5u);
    EXPECT_EQ(info.dwRate, 8u);
    EXPECT_EQ(info.dwScale, 1u);

    // A null format asks the reader to choose the output. The checks below require that it keeps
    // the written bit depth, width and height.
    GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    ASSERT_NE(frames, nullptr);
    // Every one of the five positions is read, including the empty samples 1 and 2. These must
    // show the first image, as shownAt says.
    for (LONG position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), position));
        ASSERT_NE(dib, nullptr);
        const TestDib& expected = movie.shownAt(position);
        ASSERT_EQ(dib->biBitCount, expected.header.biBitCount);
        ASSERT_EQ(dib->biWidth, kWidth);
        ASSERT_EQ(dib->biHeight, kHeight);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(dib);
        const std::size_t colorCount = expected.colors.size();
        if (colorCount > 0) {
            // The table is read from the header block of the returned frame, and must equal the
            // table in force at that position: the third image's from 4 on.
            const std::span<const std::uint8_t> block(bytes, dib->biSize + colorCount * sizeof(RGBQUAD));
            EXPECT_TRUE(sameColors(colorsOf(block, colorCount), expected.colors));
        }
        // At 24 bits no colour table precedes the pixels, even if the expected image had one.
        const int tableEntries = dib->biBitCount <= 8 ? static_cast<int>(colorCount) : 0;
        const std::span<const std::uint8_t> pixels(bytes + dib->biSize + tableEntries * sizeof(RGBQUAD),
                                                   expected.bits.size());
        int wrong = 0;
        // Pixels are compared through dibPixel, so the padding bytes at the end of each 13-pixel
        // row may differ without failing the test.
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x)
                wrong += dibPixel(pixels, kWidth, dib->biBitCount, x, row) !=
                         dibPixel(expected.bits, kWidth, dib->biBitCount, x, row);
        EXPECT_EQ(wrong, 0);
    }
}

// Test names end in the depth, for example
// BitDepths/AviWriteRoundTrip.InterfaceReadsEverySampleBack/8bit.
INSTANTIATE_TEST_SUITE_P(BitDepths, AviWriteRoundTrip, ::testing::Values(1, 4, 8, 24),
                         [](const auto& test) { return std::to_string(test.param) + "bit"; });

// ---- Gaps, sound, failures, large files --------------------------------------------------------

TEST(AviWrite, LeadingGapGivesEmptySamplesAndKeepsTheColourTable)
{
    // The only image goes to sample 2, so samples 0 and 1 are written as empty chunks before it.
    ScratchFolder folder;
    const std::string path = folder.file("gap.avi");
    const TestDib image = makeTestDib(kWidth, kHeight, 8, 5, 50);
    const Placement placements[] = {{2, &image, false}};
    writeMovie(path, placements);

    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const auto imageBytes = static_cast<std::uint32_t>(image.bits.size());
    const std::vector<ChunkSummary> expected = {{kVideoChunk, 0}, {kVideoChunk, 0}, {kVideoChunk, imageBytes}};
    EXPECT_EQ(moviChunks(*walker), expected);
    const auto headers = streamHeaders(*walker);
    ASSERT_EQ(headers.size(), 1u);
    // The length counts the two empty samples: 2 + 1 = 3.
    EXPECT_EQ(headers[0].dwLength, 3u);
    // The colour table travels with the first packet, which is an empty one here.
    const RiffChunk* strf = walker->find(mmioFOURCC('s', 't', 'r', 'f'));
    ASSERT_NE(strf, nullptr);
    // The table has to sit in the format that was set at 0, because no packet before the picture
    // carries any colours. Reading 256 entries needs 4 * 256 bytes after the header.
    EXPECT_TRUE(sameColors(colorsOf(walker->read(*strf), 256), image.colors));

    const DecodedStream decoded = decodeWithFfmpeg(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frameCount, 3);
    // FFmpeg gives no frames for the empty samples, so the only picture comes out with pts 2.
    EXPECT_EQ(decoded.frames[0].position, 2);
    expectSameImage(decoded.frames[0], image);
}

TEST(AviWrite, SoundBesideVideoKeepsEverySample)
{
    ScratchFolder folder;
    const std::string path = folder.file("sound.avi");
    constexpr int kFrames = 4;
    constexpr LONG kSamplesPerFrame = 1000; // 8000 Hz at 8 frames a second
    const TestDib image = makeTestDib(kWidth, kHeight, 24, 0, 70);

    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 1;
    wave.nSamplesPerSec = 8000;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = 2;
    wave.nAvgBytesPerSec = 16000;
    AVISTREAMINFO soundInfo{};
    soundInfo.fccType = streamtypeAUDIO;
    // Scale 2 over rate 16000 gives 8000 blocks a second. With a sample size of 2, one sample is
    // one 16-bit block, and 1000 samples are 2000 bytes, an eighth of a second.
    soundInfo.dwScale = wave.nBlockAlign;
    soundInfo.dwRate = wave.nAvgBytesPerSec;
    soundInfo.dwSampleSize = wave.nBlockAlign;

    // 4 frames of 1000 two-byte samples: 8000 bytes. The pattern varies from byte to byte, so
    // lost, repeated or moved samples show up in the comparison.
    std::vector<std::uint8_t> sound(static_cast<std::size_t>(kFrames * kSamplesPerFrame) * 2);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    {
        // The inner scope releases the file before the RIFF walker opens it.
        AviFilePtr file = createFile(path);
        ASSERT_NE(file, nullptr);
        // The video stream is created first, so its header comes first and the sound gets stream 1
        // and the '01wb' chunks.
        AviStreamPtr video = createStream(file.get(), videoInfo(image, 8));
        AviStreamPtr audio = createStream(file.get(), soundInfo);
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(setFormat(video.get(), 0, image), AVIERR_OK);
        ASSERT_EQ(AVIStreamSetFormat(audio.get(), 0, &wave, sizeof wave), AVIERR_OK);
        for (LONG frame = 0; frame < kFrames; ++frame) {
            ASSERT_EQ(writeImage(video.get(), frame, image), AVIERR_OK);
            LONG samples = 0;
            LONG bytes = 0;
            // Each write starts at frame * 1000 samples and takes 1000 samples, with no gaps or
            // overlaps between writes, so the stream length is 4 * 1000 = 4000.
            ASSERT_EQ(AVIStreamWrite(audio.get(), frame * kSamplesPerFrame, kSamplesPerFrame,
                                     sound.data() + frame * kSamplesPerFrame * 2, kSamplesPerFrame * 2, AVIIF_KEYFRAME,
                                     &samples, &bytes),
                      AVIERR_OK);
            EXPECT_EQ(samples, kSamplesPerFrame);
            EXPECT_EQ(bytes, kSamplesPerFrame * 2);
        }
        EXPECT_EQ(AVIStreamLength(audio.get()), kFrames * kSamplesPerFrame);
    }

    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const auto headers = streamHeaders(*walker);
    ASSERT_EQ(headers.size(), 2u);
    // The video length is counted in frames, and the sound length in samples, which here are
    // blocks.
    EXPECT_EQ(headers[0].dwLength, static_cast<DWORD>(kFrames));
    EXPECT_EQ(headers[1].fccType, streamtypeAUDIO);
    EXPECT_EQ(headers[1].dwLength, static_cast<DWORD>(kFrames * kSamplesPerFrame));
    EXPECT_EQ(headers[1].dwSampleSize, 2u);
    // The caller's interleaving is kept: a picture, then its sound.
    const auto chunks = moviChunks(*walker);
    // 4 pictures and 4 sound chunks, one per write, in call order.
    ASSERT_EQ(chunks.size(), 2u * kFrames);
    for (std::size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].id, i % 2 == 0 ? kVideoChunk : kAudioChunk) << i;

    EXPECT_EQ(ffmpegErrors(path), "");
    const DecodedStream decodedSound = decodeWithFfmpeg(path, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(decodedSound.opened);
    // The raw PCM packets put together must equal the written bytes exactly, in order.
    EXPECT_EQ(decodedSound.audio, sound);
    EXPECT_EQ(decodeWithFfmpeg(path, AVMEDIA_TYPE_VIDEO).frames.size(), static_cast<std::size_t>(kFrames));
}

TEST(AviWrite, CompressedSamplesKeepTheirKeyFlagsAndEmptySamples)
{
    // What a compressing stream hands over: a header naming the compressor plus codec data, then
    // key and delta frames of any size, and empty samples. The payload is opaque to the writer.
    ScratchFolder folder;
    const std::string path = folder.file("compressed.avi");
    // 16 by 8 pixels at 24 bits. Only the header is used; its pixels are never written.
    const TestDib image = makeTestDib(kWidth + 3, kHeight + 1, 24, 0, 0);
    BITMAPINFOHEADER header = image.header;
    header.biCompression = mmioFOURCC('F', 'M', 'P', '4');
    // Opaque codec data appended after the header, which must come back unchanged right after the
    // header in 'strf'.
    const std::uint8_t codecData[] = {0x00, 0x00, 0x01, 0xB0, 0x01};
    std::vector<std::uint8_t> format(sizeof header + sizeof codecData);
    std::memcpy(format.data(), &header, sizeof header);
    std::memcpy(format.data() + sizeof header, codecData, sizeof codecData);
    struct Sample {
        LONG position;
        LONG size;
        DWORD flags;
    };
    // Sizes differ and do not match any frame size. Sample 2 is an explicit empty write without
    // the key flag, and position 3 is skipped so that the writer adds it.
    const Sample samples[] = {{0, 301, AVIIF_KEYFRAME}, {1, 17, 0}, {2, 0, 0}, {4, 5, 0}};
    // Each write takes the first sample.size bytes of this buffer. A size of 0 writes nothing.
    const std::vector<std::uint8_t> payload(301, 0x5A);
    {
        AviFilePtr file = createFile(path);
        AviStreamPtr stream = createStream(file.get(), videoInfo(image, 8));
        ASSERT_EQ(AVIStreamSetFormat(stream.get(), 0, format.data(), static_cast<LONG>(format.size())), AVIERR_OK);
        for (const Sample& sample : samples) {
            LONG bytes = -1;
            ASSERT_EQ(AVIStreamWrite(stream.get(), sample.position, 1, payload.data(), sample.size, sample.flags,
                                     nullptr, &bytes),
                      AVIERR_OK);
            EXPECT_EQ(bytes, sample.size);
        }
        LONG size = 0;
        // A null buffer asks only for the size, which must include the codec data: sizeof header +
        // 5.
        ASSERT_EQ(AVIStreamReadFormat(stream.get(), 0, nullptr, &size), AVIERR_OK);
        EXPECT_EQ(size, static_cast<LONG>(format.size()));
    }
    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const RiffChunk* strf = walker->find(mmioFOURCC('s', 't', 'r', 'f'));
    ASSERT_NE(strf, nullptr);
    const auto written = walker->read(*strf);
    // 'strf' may be longer than the format, for example padded, so only its start is compared.
    ASSERT_GE(written.size(), format.size());
    EXPECT_EQ(walker->readAs<BITMAPINFOHEADER>(*strf).biCompression, header.biCompression);
    EXPECT_TRUE(std::equal(codecData, codecData + sizeof codecData, written.begin() + sizeof header));
    // Compressed pictures keep the muxer's "00dc"; sample 3 is the skipped one.
    constexpr FOURCC kCompressedChunk = mmioFOURCC('0', '0', 'd', 'c');
    const std::vector<ChunkSummary> expected = {{kCompressedChunk, 301},
                                                {kCompressedChunk, 17},
                                                {kCompressedChunk, 0},
                                                {kCompressedChunk, 0},
                                                {kCompressedChunk, 5}};
    EXPECT_EQ(moviChunks(*walker), expected);
    const auto index = legacyIndex(*walker);
    ASSERT_EQ(index.size(), expected.size());
    // Only sample 0 was written as a key frame. The explicit empty sample 2 and the skipped sample
    // 3 must stay delta frames.
    const bool keyFrames[] = {true, false, false, false, false};
    for (std::size_t i = 0; i < index.size(); ++i)
        EXPECT_EQ((index[i].dwFlags & AVIIF_KEYFRAME) != 0, keyFrames[i]) << i;
    const auto headers = streamHeaders(*walker);
    ASSERT_EQ(headers.size(), 1u);
    // Positions 0 to 4, the skipped one included.
    EXPECT_EQ(headers[0].dwLength, 5u);
}

TEST(AviWrite, MisuseFailsWithAResultAndLeavesAWorkingFile)
{
    const TestDib image = makeTestDib(kWidth, kHeight, 8, 1, 1);
    const TestDib wider = makeTestDib(kWidth + 1, kHeight, 8, 2, 1);
    const TestDib deeper = makeTestDib(kWidth, kHeight, 4, 2, 1);
    const TestDib newColors = makeTestDib(kWidth, kHeight, 8, 3, 1);

    // Each case gets a file with one 8-bit stream whose format is set, written at sample 1 first
    // when `written`; `misuse` returns the result of the one wrong call.
    struct Case {
        const char* name;
        bool written;
        DWORD streamFlags;
        // Captureless lambdas convert to this plain function pointer. The array parameter decays
        // to a pointer, indexed as 0 image, 1 wider, 2 deeper and 3 newColors.
        HRESULT (*misuse)(AviFileObject*, AviStreamObject*, const TestDib* [4]);
    };
    // Every case leaves pictures at positions 1 and 2 with sample 0 empty. Cases with `written`
    // false write sample 1 inside their own lambda, so the checks after the loop are the same for
    // all of them.
    const Case cases[] = {
        {"format at 0 again after writing", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return setFormat(s, 0, *d[0]); }},
        {"format change of another size", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return setFormat(s, 3, *d[1]); }},
        {"format change of another depth", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return setFormat(s, 3, *d[2]); }},
        {"palette change without the format-changes flag", true, 0,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return setFormat(s, 3, *d[3]); }},
        {"palette change at a written sample", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return setFormat(s, 1, *d[3]); }},
        {"write at the last written position", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return writeImage(s, 1, *d[0]); }},
        {"write at an earlier position", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return writeImage(s, 0, *d[0]); }},
        {"write shorter than a frame", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) {
             // One byte short of a full frame, at the next free position 2. Afterwards the regular
             // write at 2 must still succeed, so the failed write must not use up that position.
             return AVIStreamWrite(s, 2, 1, d[0]->bits.data(), static_cast<LONG>(d[0]->bits.size() - 1), AVIIF_KEYFRAME,
                                   nullptr, nullptr);
         }},
        {"create a stream after the first write", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject* f, AviStreamObject*, const TestDib* d[4]) {
             PAVISTREAM late = nullptr;
             const AVISTREAMINFO info = videoInfo(*d[0], 8);
             // The late stream, if one is created anyway, is released at once. The case checks
             // only the result.
             const HRESULT result = AVIFileCreateStream(f, &late, &info);
             AVIStreamRelease(late);
             return result;
         }},
        {"write while another stream has no format", false, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject* f, AviStreamObject* s, const TestDib* d[4]) {
             const AVISTREAMINFO info = videoInfo(*d[0], 8);
             // The second stream gets the same video settings. Until it has a format, writes to
             // the first stream must fail.
             AviStreamPtr formatless = createStream(f, info);
             const HRESULT result = writeImage(s, 1, *d[0]);
             // Once that stream has its format the same write goes through.
             EXPECT_EQ(setFormat(formatless.get(), 0, *d[0]), AVIERR_OK);
             EXPECT_EQ(writeImage(s, 1, *d[0]), AVIERR_OK);
             return result;
         }},
        // Skipped samples are written out one by one: a far position must fail at once rather
        // than fill the disk with empty chunks (or overflow the position).
        {"write at the last position there is", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return writeImage(s, 0x7FFFFFFF, *d[0]); }},
        {"empty sample at the last position there is", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* [4]) {
             // An empty sample at the largest LONG position, with no data, no flags and no
             // counters.
             return AVIStreamWrite(s, 0x7FFFFFFF, 1, nullptr, 0, 0, nullptr, nullptr);
         }},
        {"write after more skipped samples than a write may add", true, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject*, AviStreamObject* s, const TestDib* d[4]) { return writeImage(s, 1 << 24, *d[0]); }},
        {"sound far ahead", false, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject* f, AviStreamObject* s, const TestDib* d[4]) {
             // Fields in WAVEFORMATEX order: 8000 Hz mono, 16000 bytes a second, 2-byte blocks, 16
             // bits, no extra bytes. These are the same values as the sound test.
             WAVEFORMATEX wave{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
             AVISTREAMINFO info{};
             info.fccType = streamtypeAUDIO;
             info.dwScale = 2;
             info.dwRate = 16000;
             info.dwSampleSize = 2;
             AviStreamPtr sound = createStream(f, info);
             EXPECT_EQ(AVIStreamSetFormat(sound.get(), 0, &wave, sizeof wave), AVIERR_OK);
             // Picture 1 goes in first, so the checks after the loop find it whatever the sound
             // writes return.
             EXPECT_EQ(writeImage(s, 1, *d[0]), AVIERR_OK);
             const std::uint8_t samples[4] = {};
             EXPECT_EQ(AVIStreamWrite(sound.get(), 0x7FFFFFFE, 1, samples, 4, 0, nullptr, nullptr), AVIERR_BADPARAM);
             // The result returned as this case's misuse: two samples at 1 << 30.
             return AVIStreamWrite(sound.get(), 1 << 30, 2, samples, 4, 0, nullptr, nullptr);
         }},
        // A stream the caller gave up on before writing must not keep the others from writing.
        {"stream released after its format was refused", false, AVISTREAMINFO_FORMATCHANGES,
         [](AviFileObject* f, AviStreamObject* s, const TestDib* d[4]) {
             AviStreamPtr refused = createStream(f, videoInfo(*d[0], 8));
             const std::uint8_t notAFormat[16] = {};
             // Sixteen zero bytes, with a header size of 0, do not form a format, so this call
             // must fail.
             const HRESULT result = AVIStreamSetFormat(refused.get(), 0, notAFormat, sizeof notAFormat);
             // The refused stream is released before any sample is written, and the write to `s`
             // at 1 must then go through.
             refused.reset();
             EXPECT_EQ(writeImage(s, 1, *d[0]), AVIERR_OK);
             return result;
         }},
    };
    const TestDib* images[4] = {&image, &wider, &deeper, &newColors};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder.file("misuse.avi");
        {
            AviFilePtr file = createFile(path);
            ASSERT_NE(file, nullptr);
            // Each case gets its own scratch file, stream flags and fresh 8-bit stream, so no case
            // sees what an earlier one did.
            AviStreamPtr stream = createStream(file.get(), videoInfo(image, 8, c.streamFlags));
            ASSERT_EQ(setFormat(stream.get(), 0, image), AVIERR_OK);
            if (c.written) {
                ASSERT_EQ(writeImage(stream.get(), 1, image), AVIERR_OK);
            }
            EXPECT_NE(c.misuse(file.get(), stream.get(), images), AVIERR_OK);
            // The stream goes on from where it was.
            EXPECT_EQ(writeImage(stream.get(), 2, image), AVIERR_OK);
            LONG size = 0;
            // Asked first for the size, then for the data. The format in force at 2 must still
            // hold the original table, so any refused palette change left nothing behind.
            ASSERT_EQ(AVIStreamReadFormat(stream.get(), 2, nullptr, &size), AVIERR_OK);
            std::vector<std::uint8_t> inForce(static_cast<std::size_t>(size));
            ASSERT_EQ(AVIStreamReadFormat(stream.get(), 2, inForce.data(), &size), AVIERR_OK);
            EXPECT_TRUE(sameColors(colorsOf(inForce, 256), image.colors));
        }
        EXPECT_EQ(ffmpegErrors(path), "");
        const DecodedStream decoded = decodeWithFfmpeg(path, AVMEDIA_TYPE_VIDEO);
        // Positions 0 to 2, where 0 is the empty sample in front of the first picture.
        EXPECT_EQ(decoded.frameCount, 3);
        ASSERT_EQ(decoded.frames.size(), 2u);
        // back() is the picture at position 2, written after the misuse.
        expectSameImage(decoded.frames.back(), image);
    }
}

TEST(AviWrite, OpeningAndWritingFailuresAreResults)
{
    // A non-null value goes in first, so the check below shows that the failing open sets the
    // pointer to null itself.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(0x1);
    EXPECT_EQ(AVIFileOpen(&file, "/nonexistent-folder/movie.avi", kCreateMode, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);

    const TestDib image = makeTestDib(kWidth, kHeight, 8, 1, 1);
    ScratchFolder folder;
    {
        AviFilePtr created = createFile(folder.file("early.avi"));
        ASSERT_NE(created, nullptr);
        AviStreamPtr stream = createStream(created.get(), videoInfo(image, 8));
        // No format has been set yet, so a write is refused with AVIERR_BADFORMAT, not written
        // blind.
        EXPECT_EQ(writeImage(stream.get(), 0, image), AVIERR_BADFORMAT) << "write before the format";
        AVISTREAMINFO text{};
        text.fccType = mmioFOURCC('t', 'x', 't', 's');
        text.dwRate = 1;
        text.dwScale = 1;
        PAVISTREAM other = nullptr;
        // A 'txts' stream type is refused, and the out pointer stays null.
        EXPECT_NE(AVIFileCreateStream(created.get(), &other, &text), AVIERR_OK);
        EXPECT_EQ(other, nullptr);
    }

    // A full disk: every frame is larger than the output buffer, so the failure shows at once.
    const TestDib big = makeTestDib(320, 240, 24, 0, 3);
    AviFilePtr full = createFile("/dev/full");
    ASSERT_NE(full, nullptr);
    AviStreamPtr stream = createStream(full.get(), videoInfo(big, 8));
    ASSERT_EQ(setFormat(stream.get(), 0, big), AVIERR_OK);
    EXPECT_EQ(writeImage(stream.get(), 0, big), AVIERR_FILEWRITE);
    // The second write must also report the failure, not succeed after the first error.
    EXPECT_EQ(writeImage(stream.get(), 1, big), AVIERR_FILEWRITE);
}

TEST(AviWrite, ReplacesAnExistingFileAndReleasedEmptyFileIsAValidMovie)
{
    ScratchFolder folder;
    const std::string path = folder.file("replaced.avi");
    {
        std::ofstream old(path, std::ios::binary);
        // 100,000 bytes of old content, so leftover bytes would show as a file at least this
        // large.
        old << std::string(100000, 'x');
    }
    const TestDib image = makeTestDib(kWidth, kHeight, 4, 9, 9);
    {
        // A stream with a format but no samples. Releasing it and the file at the end of this
        // scope must still leave a complete movie.
        AviFilePtr file = createFile(path);
        AviStreamPtr stream = createStream(file.get(), videoInfo(image, 8));
        ASSERT_EQ(setFormat(stream.get(), 0, image), AVIERR_OK);
    }
    EXPECT_LT(std::filesystem::file_size(path), 100000u);
    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    const auto headers = streamHeaders(*walker);
    ASSERT_EQ(headers.size(), 1u);
    // No samples were written, so the length is 0 and the 'movi' list has no chunks.
    EXPECT_EQ(headers[0].dwLength, 0u);
    EXPECT_TRUE(moviChunks(*walker).empty());
}

TEST(AviWrite, MovieOverOneGibibyteGetsTheOpenDmlIndex)
{
    ScratchFolder folder;
    const std::string path = folder.file("large.avi");
    // Each frame is 1024 * 768 * 3 = 2,359,296 bytes; rows of 3072 bytes need no padding. 460
    // frames are 1,085,276,160 bytes, above 2^30 = 1,073,741,824.
    constexpr LONG kFrames = 460; // 460 frames of 1024x768x24 bits: 1.08 GB of pictures
    TestDib frame = makeTestDib(1024, 768, 24, 0, 4);
    std::vector<std::uint8_t> lastFrame;
    {
        AviFilePtr file = createFile(path);
        ASSERT_NE(file, nullptr);
        AviStreamPtr stream = createStream(file.get(), videoInfo(frame, 25));
        ASSERT_EQ(setFormat(stream.get(), 0, frame), AVIERR_OK);
        for (LONG i = 0; i < kFrames; ++i) {
            // The frame number overwrites the first four pixel bytes, so a frame read from the
            // wrong place would not match.
            std::memcpy(frame.bits.data(), &i, sizeof i); // every frame different
            ASSERT_EQ(writeImage(stream.get(), i, frame), AVIERR_OK) << i;
        }
        // Keeps the bytes of frame 459 for the comparison after FFmpeg seeks to it.
        lastFrame = frame.bits;
    }
    const bool large = std::filesystem::file_size(path) > (std::uintmax_t{1} << 30);
    EXPECT_TRUE(large);

    auto walker = RiffWalker::open(path);
    ASSERT_TRUE(walker.has_value());
    ASSERT_GE(walker->forms().size(), 2u);
    // Data past the first gigabyte goes into a second RIFF form of type 'AVIX'.
    EXPECT_EQ(walker->forms()[1].listType, mmioFOURCC('A', 'V', 'I', 'X'));
    EXPECT_NE(walker->find(mmioFOURCC('i', 'n', 'd', 'x')), nullptr);
    // The second part's pictures and the OpenDML indexes name the DIB chunks too.
    const RiffChunk* extension = walker->forms()[1].find(mmioFOURCC('m', 'o', 'v', 'i'));
    ASSERT_NE(extension, nullptr);
    ASSERT_FALSE(extension->children.empty());
    EXPECT_EQ(extension->children.front().id, kVideoChunk);
    for (const RiffChunk* index : walker->findAll(mmioFOURCC('i', 'n', 'd', 'x'))) {
        const auto bytes = walker->read(*index);
        ASSERT_GE(bytes.size(), 12u);
        FOURCC indexed = 0;
        // In an OpenDML 'indx' chunk the indexed chunk id follows 2 + 1 + 1 + 4 bytes of header
        // fields, at offset 8.
        std::memcpy(&indexed, bytes.data() + 8, sizeof indexed);
        EXPECT_EQ(indexed, kVideoChunk);
    }
    const RiffChunk* odml = walker->find(mmioFOURCC('o', 'd', 'm', 'l'));
    ASSERT_NE(odml, nullptr);
    const RiffChunk* dmlh = odml->find(mmioFOURCC('d', 'm', 'l', 'h'));
    ASSERT_NE(dmlh, nullptr);
    // The first DWORD of 'dmlh' is the total frame count over all RIFF forms: 460, not just the
    // frames in the first form.
    EXPECT_EQ(walker->readAs<DWORD>(*dmlh), static_cast<DWORD>(kFrames));

    // FFmpeg finds the last frame through the index and reads it back unchanged.
    auto input = openInput(path);
    ASSERT_NE(input, nullptr);
    const int index = firstStreamOfType(*input, AVMEDIA_TYPE_VIDEO);
    ASSERT_GE(index, 0);
    // FFmpeg must count all 460 frames, across both forms.
    EXPECT_EQ(input->streams[index]->nb_frames, kFrames);
    // Seeks by stream index to pts 459. The loop below then reads forward until it meets that
    // exact pts.
    ASSERT_GE(av_seek_frame(input.get(), index, kFrames - 1, 0), 0);
    platform::avi::PacketPtr packet(av_packet_alloc());
    bool found = false;
    while (!found && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->pts == kFrames - 1) {
            found = true;
            EXPECT_TRUE(static_cast<std::size_t>(packet->size) == lastFrame.size() &&
                        std::memcmp(packet->data, lastFrame.data(), lastFrame.size()) == 0);
        }
        av_packet_unref(packet.get());
    }
    EXPECT_TRUE(found);
    // FFmpeg's handle is closed before the file is deleted, which frees over a gigabyte of disk at
    // once.
    input.reset();
    std::filesystem::remove(path);
}

} // namespace
