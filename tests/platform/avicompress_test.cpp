/*
 * Tests the AVI compression path end to end: frames are built as packed DIBs, then compressed and
 * decoded back to BGR pictures with FFmpeg for comparison with the input. The frames go either
 * through the AVIFile compressed-stream calls into a file on disk, or straight through
 * VideoEncoder in memory. Helpers split each packed DIB into its format block (header plus colour
 * table) and its pixel rows, because formats and frame bits are passed separately. writeCompressed
 * runs the file path in a fixed order: create the stream, wrap it, set the format, write the
 * frames, then release the compressed stream before the plain stream and the file. Lossless codecs
 * must return identical pixels, and lossy ones must reach a per-codec PSNR floor.
 */
#include "platform/avi/compressorprobe.h"
#include "platform/avi/ffmpegptr.h"
#include "platform/avi/formats.h"
#include "platform/avi/videoencoder.h"
#include "platform/avifile.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace platform::avi;
using testsupport::BgrPicture;

namespace {

// Both dimensions are multiples of 4 (16 and 12 blocks), so block coders such as Video 1 take this
// size without complaint.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Builds a compression request marked valid for the given handler code. Quality runs on the usual
// 0 to 10000 scale, and the tests compare 10000 against 1000.
AVICOMPRESSOPTIONS optionsFor(const char* fourcc, DWORD quality = 7500, DWORD keyEvery = 0, DWORD bytesPerSecond = 0)
{
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    // Flag 0 keeps the case as written, so "cram" and "msvc" stay lower case here; findCompressor
    // lookups upper-case the code themselves.
    options.fccHandler = mmioStringToFOURCC(fourcc, 0);
    options.dwQuality = quality;
    options.dwKeyFrameEvery = keyEvery;
    options.dwBytesPerSecond = bytesPerSecond;
    options.dwFlags = AVICOMPRESSF_VALID;
    return options;
}

// The format block is everything before the pixels, as reported by dibBitsOffset.
// AVIStreamSetFormat, VideoEncoder::open and changeFormat all receive this part.
std::span<const std::uint8_t> headerPart(const std::vector<std::uint8_t>& dib)
{
    return std::span<const std::uint8_t>(dib).first(testsupport::dibBitsOffset(dib));
}

// One frame's pixel rows, which are what AVIStreamWrite and encode receive.
std::span<const std::uint8_t> bitsPart(const std::vector<std::uint8_t>& dib)
{
    return std::span<const std::uint8_t>(dib).subspan(testsupport::dibBitsOffset(dib));
}

// A smooth 16-colour ramp (blue rising, red falling, so a swapped channel order shows) drawn as
// diagonal bands that move one step a frame; `shift` gives a visibly different table.
std::array<RGBQUAD, 16> bandPalette(int shift)
{
    // RGBQUAD brace order is blue, green, red, reserved. With shift 0, blue climbs 20 to 230 in
    // steps of 14, green 96 to 156 in steps of 4, and red falls 230 to 50 in steps of 12. Shift 90
    // adds 90 to green (masked to a byte) and takes 45 from red.
    std::array<RGBQUAD, 16> palette{};
    for (int i = 0; i < 16; ++i)
        palette[static_cast<std::size_t>(i)] =
            RGBQUAD{static_cast<std::uint8_t>(i * 14 + 20), static_cast<std::uint8_t>((96 + i * 4 + shift) & 0xFF),
                    static_cast<std::uint8_t>(230 - i * 12 - shift / 2), 0};
    return palette;
}

int bandIndex(int x, int y, int frame)
{
    // Bands run diagonally, 8 pixels of x+y per step, and each frame moves them by one step.
    const int step = (x + y) / 8 + frame;
    // Steps 0 to 15 climb the indices 0 to 15, and steps 16 to 31 descend 15 to 0. For example,
    // x=20, y=12, frame 1 gives step 5 and index 5, while step 20 gives 15-4 = 11.
    return step % 32 < 16 ? step % 16 : 15 - step % 16; // up and down the ramp, no hard wrap
}

// What the packets decode to, with the decoder FFmpeg picks for the compressed format block.
struct Decoded {
    std::string codecName;
    std::vector<BgrPicture> frames;
    int errors = 0;
};

// Opens the decoder FFmpeg chooses for the format block, then sends every packet and collects the
// frames ready after each send. It sends end-of-stream last so frames held back by delaying codecs
// are also collected. If the format is not recognised or the decoder won't open, it returns an
// empty codecName or no frames, and the callers' frame-count checks then fail.
Decoded decodePackets(const std::vector<std::uint8_t>& format, const std::vector<EncodedPacket>& packets)
{
    Decoded result;
    CodecParametersPtr parameters(avcodec_parameters_alloc());
    // When the format block maps to no codec, the result keeps an empty codec name and no frames.
    if (!codecFromVideoFormat(format, *parameters, nullptr))
        return result;
    result.codecName = avcodec_get_name(parameters->codec_id);
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    // The context is allocated before codec is checked; the null test comes in the condition
    // below.
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (codec == nullptr || avcodec_parameters_to_context(decoder.get(), parameters.get()) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return result;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    ScaleContextPtr scale;
    // Pulls every frame the decoder has ready, and stops when avcodec_receive_frame reports that
    // none is left for now or the stream has ended.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            // sws_getCachedContext reuses the context when sizes and formats match and otherwise
            // replaces it, hence the release into the call and the reset with its result. The
            // flags ask for accurate rounding and full chroma interpolation, so the conversion
            // adds as little as it can to the codec's own error.
            scale.reset(sws_getCachedContext(scale.release(), frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                             AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                             nullptr, nullptr, nullptr));
            // Output is packed BGR24 with rows exactly width*3 bytes and no padding; for example,
            // 64 x 48 gives 9216 bytes.
            BgrPicture picture(static_cast<std::size_t>(frame->width) * 3 * static_cast<std::size_t>(frame->height));
            std::uint8_t* planes[1] = {picture.data()};
            const int strides[1] = {frame->width * 3};
            sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            result.frames.push_back(std::move(picture));
            // The frame is unreferenced so the next receive can refill it.
            av_frame_unref(frame.get());
        }
    };
    for (const auto& encoded : packets) {
        // av_new_packet allocates the payload (with FFmpeg's zeroed padding) and the encoded bytes
        // are copied into it.
        av_new_packet(packet.get(), static_cast<int>(encoded.bytes.size()));
        std::memcpy(packet->data, encoded.bytes.data(), encoded.bytes.size());
        if (encoded.keyFrame)
            packet->flags |= AV_PKT_FLAG_KEY;
        // The stream position travels as pts, which keeps the output order tied to the written
        // positions.
        packet->pts = encoded.position;
        // A refused packet is counted, and decoding continues with the next one.
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
            ++result.errors;
        // The packet is reset before the next iteration reuses it for the next allocation.
        av_packet_unref(packet.get());
        receive();
    }
    // A null packet puts the decoder into draining mode, and the final receive collects any frames
    // it was still holding.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return result;
}

// Encodes the DIBs at positions 0, 1, 2, ... and drains.
struct Encoded {
    // openResult starts as an error, so a result that was never filled in cannot read as success.
    HRESULT openResult = AVIERR_ERROR;
    std::vector<std::uint8_t> format;
    std::vector<EncodedPacket> packets;
};

// Opens an encoder from the first DIB's format at 15 frames per second and encodes DIB i at
// position i. It then drains, so delayed packets land in the same vector. Each encode and drain
// result is checked with EXPECT, so a failure is reported while the remaining frames are still
// tried. dibs must not be empty. If open fails, only openResult is set and format and packets stay
// empty.
Encoded encodeAll(const AVICOMPRESSOPTIONS& options, const std::vector<std::vector<std::uint8_t>>& dibs)
{
    Encoded result;
    std::unique_ptr<VideoEncoder> encoder;
    // A scale of 1 and a rate of 15 match the dwScale and dwRate that writeCompressed puts in the
    // stream header.
    result.openResult = VideoEncoder::open(options, headerPart(dibs.front()), 1, 15, encoder);
    if (result.openResult != AVIERR_OK)
        return result;
    // The compressed format is fetched right after open because decodePackets needs it to choose
    // the decoder.
    result.format = encoder->compressedFormat();
    for (std::size_t i = 0; i < dibs.size(); ++i)
        EXPECT_EQ(encoder->encode(static_cast<std::int64_t>(i), bitsPart(dibs[i]), result.packets), AVIERR_OK);
    EXPECT_EQ(encoder->drain(result.packets), AVIERR_OK);
    return result;
}

// One row of the compressor table: the requested handler code, the decoder FFmpeg must choose, and
// how the decoded frames are judged.
struct CompressorCase {
    const char* fourcc;
    const char* codecName; // FFmpeg's name of the codec the format block must select
    bool lossless;
    double minimumPsnr;        // lossy coders at the default quality
    bool palettedOnly = false; // refuses true-colour frames; takes 4-bit ones too
};

// MSVC and cram both select msvideo1, and FMP4 and XVID both select mpeg4. Lossless entries have a
// PSNR floor of 0 because they are compared byte for byte instead. MRLE is the only paletted-only
// entry.
const CompressorCase kCompressorCases[] = {
    {"MSVC", "msvideo1", false, 28.0}, {"cram", "msvideo1", false, 28.0}, {"cvid", "cinepak", false, 31.0},
    {"MJPG", "mjpeg", false, 34.0},    {"FMP4", "mpeg4", false, 34.0},    {"XVID", "mpeg4", false, 34.0},
    {"HFYU", "huffyuv", true, 0},      {"FFVH", "ffvhuff", true, 0},      {"ULRG", "utvideo", true, 0},
    {"FFV1", "ffv1", true, 0},         {"ZMBV", "zmbv", true, 0},         {"MPNG", "png", true, 0},
    {"H264", "h264", false, 34.0},     {"MRLE", "msrle", true, 0, true},
};

// Writes the DIBs at `positions` through a compressing stream into a new file; the stream
// handles are released (compressed stream first) before it returns.
struct WrittenMovie {
    // result holds the first failing call's code, because each later step runs only while result
    // is still AVIERR_OK.
    HRESULT result = AVIERR_ERROR;
    // One entry per attempted write, holding the byte count AVIStreamWrite reported; -1 remains if
    // the call set nothing.
    std::vector<LONG> bytesWritten;
    AVISTREAMINFO compressedInfo{};
    std::vector<std::uint8_t> compressedFormat;
};

// positions must have at least dibs.size() entries and dibs must not be empty. The stream info and
// format are read from the compressed stream before any release, so they describe what the
// compressed side produced.
WrittenMovie writeCompressed(const std::string& path, const AVICOMPRESSOPTIONS& options,
                             const std::vector<std::vector<std::uint8_t>>& dibs, const std::vector<LONG>& positions)
{
    WrittenMovie movie;
    PAVIFILE file = nullptr;
    // On failure nothing has been acquired yet, so the function returns without releasing
    // anything.
    if ((movie.result = AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr)) != AVIERR_OK)
        return movie;
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    // The plain stream is created with the requested handler. Tests then compare the compressed
    // stream's handler with the table's canonical code, which may differ in case from the request.
    info.fccHandler = options.fccHandler;
    // dwRate / dwScale = 15 / 1, so the stream runs at 15 frames per second.
    info.dwScale = 1;
    info.dwRate = 15;
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressed = nullptr;
    movie.result = AVIFileCreateStream(file, &stream, &info);
    if (movie.result == AVIERR_OK)
        movie.result = AVIMakeCompressedStream(&compressed, stream, &options, nullptr);
    const auto front = headerPart(dibs.front());
    if (movie.result == AVIERR_OK)
        movie.result = AVIStreamSetFormat(compressed, 0, front.data(), static_cast<LONG>(front.size()));
    // The loop stops at the first failed write, so bytesWritten ends with that write's entry.
    for (std::size_t i = 0; i < dibs.size() && movie.result == AVIERR_OK; ++i) {
        const auto bits = bitsPart(dibs[i]);
        LONG bytes = -1;
        // Flags are 0: the caller marks no key frames and leaves that to the compressed stream.
        movie.result = AVIStreamWrite(compressed, positions[i], 1, bits.data(), static_cast<LONG>(bits.size()), 0,
                                      nullptr, &bytes);
        movie.bytesWritten.push_back(bytes);
    }
    // Info and format are read whenever the compressed stream exists, even after a failed write,
    // which keeps them available for diagnosis.
    if (compressed != nullptr) {
        AVIStreamInfo(compressed, &movie.compressedInfo, sizeof movie.compressedInfo);
        LONG size = 0;
        // A first call with a null buffer reports the size, and a second call fills a buffer of
        // that size.
        if (AVIStreamReadFormat(compressed, 0, nullptr, &size) == AVIERR_OK && size > 0) {
            movie.compressedFormat.resize(static_cast<std::size_t>(size));
            AVIStreamReadFormat(compressed, 0, movie.compressedFormat.data(), &size);
        }
    }
    // The compressed stream is released first; the delayed-frame test relies on its held-back
    // frames reaching the file at this release, while the underlying stream and file are still
    // open.
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    return movie;
}

// Positions 0..count-1; for example, consecutive(3) gives {0, 1, 2}.
std::vector<LONG> consecutive(int count)
{
    std::vector<LONG> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back(i);
    return positions;
}

// Parameterised over kCompressorCases; each test reads its row with GetParam().
class CompressorTable : public ::testing::TestWithParam<CompressorCase> {};

// Every compressor, through AVIMakeCompressedStream into a written file that FFmpeg reads back:
// 24-bit and 8-bit paletted input; lossless ones exact, lossy ones close to the input.
TEST_P(CompressorTable, WrittenFileDecodesToTheFrames)
{
    const CompressorCase& c = GetParam();
    constexpr int kFrames = 4;
    testsupport::ScratchFolder folder;
    // 4-bit frames are tried only for paletted-only coders. Those coders still get the 24-bit
    // pass, which must be refused.
    for (const int bitCount : {24, 8, 4}) {
        if (bitCount == 4 && !c.palettedOnly)
            continue;
        SCOPED_TRACE(std::string(c.fourcc) + " at " + std::to_string(bitCount) + " bits");
        std::vector<std::vector<std::uint8_t>> dibs;
        std::vector<BgrPicture> expected;
        const auto palette = bandPalette(0);
        for (int i = 0; i < kFrames; ++i) {
            // For true colour the picture is the source and the DIB is built from it; for paletted
            // input the DIB is the source and its expansion to BGR is what decoding must give.
            if (bitCount == 24) {
                expected.push_back(testsupport::patternPicture(kWidth, kHeight, i));
                dibs.push_back(testsupport::packedDibFromPicture(expected.back(), kWidth, kHeight, 24));
            } else {
                dibs.push_back(testsupport::packedPalettedDib(kWidth, kHeight, bitCount, palette, bandIndex, i));
                expected.push_back(testsupport::pictureFromPackedDib(dibs.back()));
            }
        }
        // Each codec and depth writes its own file, such as "cvid24.avi", in the scratch folder.
        const std::string path = folder.file(std::string(c.fourcc) + std::to_string(bitCount) + ".avi");
        const WrittenMovie movie = writeCompressed(path, optionsFor(c.fourcc), dibs, consecutive(kFrames));
        // A paletted-only coder must refuse true-colour input with AVIERR_BADFORMAT, and there is
        // no file to check in that case.
        if (bitCount == 24 && c.palettedOnly) {
            EXPECT_EQ(movie.result, AVIERR_BADFORMAT);
            continue;
        }
        ASSERT_EQ(movie.result, AVIERR_OK);
        // The upper-cased lookup lets "cram" find its entry. That entry's code is what the file
        // must carry, both as the stream handler and as biCompression.
        const FOURCC canonical = findCompressor(mmioStringToFOURCC(c.fourcc, MMIO_TOUPPER))->fourcc;
        EXPECT_EQ(movie.compressedInfo.fccHandler, canonical);
        // The format must hold at least a whole header before it is copied out for the field
        // checks.
        ASSERT_GE(movie.compressedFormat.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, movie.compressedFormat.data(), sizeof header);
        EXPECT_EQ(header.biCompression, canonical);
        EXPECT_EQ(header.biWidth, kWidth);

        const auto decoded = testsupport::decodeVideoFile(path);
        ASSERT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.codecName, c.codecName);
        EXPECT_EQ(decoded.codecTag, canonical);
        EXPECT_EQ(decoded.declaredFrames, kFrames);
        // At least one packet must be flagged as a key frame, or players could not start decoding.
        EXPECT_GE(decoded.keyPackets, 1);
        EXPECT_EQ(decoded.decodeErrors, 0);
        ASSERT_EQ(decoded.frames.size(), std::size_t{kFrames});
        for (int i = 0; i < kFrames; ++i) {
            const auto& want = expected[static_cast<std::size_t>(i)];
            const auto& got = decoded.frames[static_cast<std::size_t>(i)];
            // Lossless frames must match byte for byte; the PSNR appears only in the failure
            // message.
            if (c.lossless)
                EXPECT_TRUE(want == got) << "frame " << i << " differs, PSNR " << testsupport::psnr(want, got);
            else
                EXPECT_GE(testsupport::psnr(want, got), c.minimumPsnr) << "frame " << i;
        }
    }
}

// Test instances are named by their handler code, for example
// AllCompressors/CompressorTable.WrittenFileDecodesToTheFrames/cvid.
INSTANTIATE_TEST_SUITE_P(AllCompressors, CompressorTable, ::testing::ValuesIn(kCompressorCases),
                         [](const auto& testCase) { return std::string(testCase.param.fourcc); });

// Every compressor the dialog would offer for a frame size takes that size: written at 97 x 61 and
// at 100 x 60, the file decodes through FFmpeg to the frames at their own size (exactly for the
// lossless ones). Only Video 1 may refuse the odd size, and then it says so.
TEST_P(CompressorTable, EveryOfferedCompressorTakesOddAndEvenFrameSizes)
{
    const CompressorCase& c = GetParam();
    // Every table entry must be one the lookup knows, because compressorRefusal needs it.
    const CompressorEntry* entry = findCompressor(mmioStringToFOURCC(c.fourcc, MMIO_TOUPPER));
    ASSERT_NE(entry, nullptr);
    const std::string name = c.fourcc;
    // Video 1's decoders take whole 4 x 4 blocks only; Cinepak's crop a padded picture.
    const bool blockCoder = name == "MSVC" || name == "cram";
    testsupport::ScratchFolder folder;
    constexpr int kFrames = 3;
    // 97 x 61 has neither dimension a multiple of 4, while 100 x 60 has both (25 x 15 blocks).
    for (const auto& [width, height] : {std::pair{97, 61}, std::pair{100, 60}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // Paletted-only coders get 8-bit input and all others get 24-bit.
        const int bitCount = c.palettedOnly ? 8 : 24;
        // A refusal is allowed only for Video 1 at the odd size, and then it must name the frame
        // size as the reason.
        const platform::avi::CompressorRefusal refusal =
            platform::avi::compressorRefusal(*entry, platform::avi::FrameShape{width, height, bitCount});
        // For example, 97 % 4 = 1 makes the first size odd, and 100 % 4 = 0 with 60 % 4 = 0 makes
        // the second even.
        const bool oddSize = width % 4 != 0 || height % 4 != 0;
        if (refusal != platform::avi::CompressorRefusal::None) {
            EXPECT_TRUE(blockCoder && oddSize) << "refused a size it should take";
            EXPECT_EQ(refusal, platform::avi::CompressorRefusal::FrameSize);
            continue;
        }
        std::vector<std::vector<std::uint8_t>> dibs;
        std::vector<BgrPicture> expected;
        const auto palette = bandPalette(0);
        for (int i = 0; i < kFrames; ++i) {
            if (c.palettedOnly) {
                dibs.push_back(testsupport::packedPalettedDib(width, height, 8, palette, bandIndex, i));
                expected.push_back(testsupport::pictureFromPackedDib(dibs.back()));
            } else {
                expected.push_back(testsupport::patternPicture(width, height, i));
                dibs.push_back(testsupport::packedDibFromPicture(expected.back(), width, height, 24));
            }
        }
        // Both sizes reuse one file name; each write opens it with OF_CREATE and starts a new
        // file.
        const std::string path = folder.file("size.avi");
        const WrittenMovie movie = writeCompressed(path, optionsFor(c.fourcc), dibs, consecutive(kFrames));
        ASSERT_EQ(movie.result, AVIERR_OK);
        const auto decoded = testsupport::decodeVideoFile(path);
        ASSERT_TRUE(decoded.opened);
        // The decoded size must equal the written size, so any padding a coder adds has to be
        // cropped by its decoder.
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_EQ(decoded.decodeErrors, 0);
        ASSERT_EQ(decoded.frames.size(), std::size_t{kFrames});
        for (int i = 0; i < kFrames; ++i) {
            const auto& want = expected[static_cast<std::size_t>(i)];
            const auto& got = decoded.frames[static_cast<std::size_t>(i)];
            if (c.lossless)
                EXPECT_TRUE(want == got) << "frame " << i << " differs, PSNR " << testsupport::psnr(want, got);
            else
                EXPECT_GE(testsupport::psnr(want, got), c.minimumPsnr) << "frame " << i;
        }
    }
}

// Positions the caller skips stay empty in the file, and x264's held-back frames reach the file
// when the compressed stream is released; "DIB " passes frames through uncompressed.
TEST(CompressedStream, SkippedPositionsDelayedFramesAndFullFrames)
{
    testsupport::ScratchFolder folder;
    std::vector<std::vector<std::uint8_t>> dibs;
    for (int i = 0; i < 4; ++i)
        dibs.push_back(
            testsupport::packedDibFromPicture(testsupport::patternPicture(kWidth, kHeight, i), kWidth, kHeight, 24));
    // Positions 2 and 3 are never written, so the stream spans 6 positions and holds 4 frames.
    const std::vector<LONG> positions = {0, 1, 4, 5};
    struct Case {
        const char* fourcc;
        const char* codecName;
    };
    // H264 can hold frames back, MJPG codes each frame alone, and "DIB " and a zero handler both
    // must write uncompressed frames.
    for (const Case c : {Case{"H264", "h264"}, Case{"MJPG", "mjpeg"}, Case{"DIB ", "rawvideo"}, Case{"", "rawvideo"}}) {
        SCOPED_TRACE(std::string("'") + c.fourcc + "'");
        const std::string path = folder.file("skip.avi");
        AVICOMPRESSOPTIONS options = optionsFor(c.fourcc);
        // The empty case sets the handler to 0 explicitly, a code that isFullFramesFourcc also
        // accepts.
        if (c.fourcc[0] == '\0')
            options.fccHandler = 0;
        const WrittenMovie movie = writeCompressed(path, options, dibs, positions);
        ASSERT_EQ(movie.result, AVIERR_OK);
        const auto decoded = testsupport::decodeVideoFile(path);
        EXPECT_EQ(decoded.codecName, c.codecName);
        // The declared length is the last written position plus one: 5 + 1 = 6.
        EXPECT_EQ(decoded.declaredFrames, 6);
        // Packets must sit exactly at the written positions, so the skipped ones stay empty.
        EXPECT_EQ(decoded.packetPositions, std::vector<std::int64_t>(positions.begin(), positions.end()));
        ASSERT_EQ(decoded.frames.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_GE(
                testsupport::psnr(testsupport::patternPicture(kWidth, kHeight, static_cast<int>(i)), decoded.frames[i]),
                34.0);
        // Uncompressed frames come back exactly. Each write reports the full frame size, 64 * 3 *
        // 48 = 9216 bytes.
        if (std::string(c.codecName) == "rawvideo") {
            // Frame index 2 is the one written at position 4, after the gap.
            EXPECT_TRUE(decoded.frames[2] == testsupport::patternPicture(kWidth, kHeight, 2));
            EXPECT_EQ(movie.bytesWritten[0], static_cast<LONG>(bitsPart(dibs[0]).size()));
        }
    }
}

TEST(CompressedStream, RefusesUnknownCompressorsAndMisuse)
{
    testsupport::ScratchFolder folder;
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, folder.file("refuse.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 15;
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);

    // A non-null value is placed in the output first, so the check below proves that the failing
    // call writes null back.
    PAVISTREAM compressed = reinterpret_cast<PAVISTREAM>(0x1);
    const AVICOMPRESSOPTIONS unknown = optionsFor("QQQQ");
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &unknown, nullptr), AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(compressed, nullptr);

    // A lower-case code is accepted here as well.
    const AVICOMPRESSOPTIONS options = optionsFor("msvc");
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
    const auto dib =
        testsupport::packedDibFromPicture(testsupport::patternPicture(kWidth, kHeight, 0), kWidth, kHeight, 24);
    const auto bits = bitsPart(dib);
    // No format yet: nothing to compress with.
    EXPECT_NE(AVIStreamWrite(compressed, 0, 1, bits.data(), static_cast<LONG>(bits.size()), 0, nullptr, nullptr),
              AVIERR_OK);
    const auto front = headerPart(dib);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, front.data(), static_cast<LONG>(front.size())), AVIERR_OK);
    // 10 bytes is far less than the 9216 a 64 x 48 24-bit frame needs, so the write is refused as
    // a bad size.
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, bits.data(), 10, 0, nullptr, nullptr), AVIERR_BADSIZE);
    // Jumping forward from position 0 to 3 is allowed; positions 1 and 2 stay empty.
    EXPECT_EQ(AVIStreamWrite(compressed, 3, 1, bits.data(), static_cast<LONG>(bits.size()), 0, nullptr, nullptr),
              AVIERR_OK);
    // Going back would break the encoder's timeline.
    EXPECT_EQ(AVIStreamWrite(compressed, 2, 1, bits.data(), static_cast<LONG>(bits.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);
    // The last position there is has no position after it: refused before it reaches the encoder.
    EXPECT_EQ(
        AVIStreamWrite(compressed, 0x7FFFFFFF, 1, bits.data(), static_cast<LONG>(bits.size()), 0, nullptr, nullptr),
        AVIERR_BADPARAM);
    // The length is 4 (positions 0 to 3), so the refused writes did not extend the stream.
    EXPECT_EQ(AVIStreamLength(compressed), 4);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

// Takes a bottom-up DIB, which must have a positive biHeight, and returns the same picture stored
// top row first with a negative biHeight.
std::vector<std::uint8_t> topDown(std::vector<std::uint8_t> dib)
{
    // Flip the rows and make biHeight negative: the same picture stored top row first.
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    const std::size_t offset = testsupport::dibBitsOffset(dib);
    // DIB rows are padded to a multiple of 4 bytes; for example, 37 pixels at 24 bits take 111
    // bytes, padded to 112.
    const auto stride = static_cast<std::size_t>(dibRowBytes(header.biWidth, header.biBitCount));
    std::vector<std::uint8_t> flipped(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(offset));
    // Stored rows are appended from the last to the first, so the top picture row, stored last,
    // comes out first.
    for (LONG y = header.biHeight - 1; y >= 0; --y)
        flipped.insert(flipped.end(), dib.begin() + static_cast<std::ptrdiff_t>(offset + stride * y),
                       dib.begin() + static_cast<std::ptrdiff_t>(offset + stride * (y + 1)));
    header.biHeight = -header.biHeight;
    std::memcpy(flipped.data(), &header, sizeof header);
    return flipped;
}

// Every DIB depth reaches both kinds of lossless encoder exactly: FFV1 takes true colour (the
// DIB is expanded), ZMBV takes paletted input as it is. Odd widths exercise row padding.
TEST(VideoEncoderInput, EveryDibDepthArrivesExactly)
{
    struct Case {
        const char* name;
        int bitCount;
        bool storedTopDown;
    };
    const Case cases[] = {{"1-bit", 1, false},          {"4-bit", 4, false},   {"8-bit", 8, false},
                          {"16-bit", 16, false},        {"24-bit", 24, false}, {"32-bit", 32, false},
                          {"24-bit top-down", 24, true}};
    // Odd sizes force padded rows at every depth. At 37 pixels, rows take 1 bit→8, 4→20, 8→40,
    // 16→76, 24→112 and 32→148 bytes.
    constexpr int kOddWidth = 37;
    constexpr int kOddHeight = 21;
    for (const char* fourcc : {"FFV1", "ZMBV"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fourcc) + " " + c.name);
            std::vector<std::uint8_t> dib;
            if (c.bitCount <= 8) {
                const auto palette = bandPalette(0);
                // The table is cut to the entries the depth can index: 2 for 1 bit, and 16 for 4
                // and 8 bits.
                dib = testsupport::packedPalettedDib(
                    kOddWidth, kOddHeight, c.bitCount,
                    std::span(palette).first(std::size_t{1} << std::min(c.bitCount, 4)), bandIndex, 1);
            } else if (c.bitCount == 16) {
                // RGB555 from the pattern's top five bits, so widening gives the picture back.
                auto picture = testsupport::patternPicture(kOddWidth, kOddHeight, 1);
                for (auto& byte : picture)
                    byte = static_cast<std::uint8_t>((byte & 0xF8) | (byte >> 5));
                auto wide = testsupport::packedDibFromPicture(picture, kOddWidth, kOddHeight, 24);
                // The first 40 bytes are the BITMAPINFOHEADER, reused with the depth changed to
                // 16.
                std::vector<std::uint8_t> narrow(wide.begin(), wide.begin() + 40);
                BITMAPINFOHEADER header;
                std::memcpy(&header, narrow.data(), sizeof header);
                header.biBitCount = 16;
                std::memcpy(narrow.data(), &header, sizeof header);
                const auto stride = static_cast<std::size_t>(dibRowBytes(kOddWidth, 16));
                // 76 bytes per row times 21 rows, after the 40-byte header.
                narrow.resize(40 + stride * kOddHeight, 0);
                for (int y = 0; y < kOddHeight; ++y)
                    for (int x = 0; x < kOddWidth; ++x) {
                        // DIB row y, counted from the bottom, comes from picture row
                        // kOddHeight-1-y.
                        const std::uint8_t* bgr =
                            picture.data() + (static_cast<std::size_t>(kOddHeight - 1 - y) * kOddWidth + x) * 3;
                        // RGB555 keeps blue in bits 0 to 4, green in 5 to 9 and red in 10 to 14,
                        // and is stored low byte first.
                        const unsigned value = (bgr[0] >> 3) | ((bgr[1] >> 3) << 5) | ((bgr[2] >> 3) << 10);
                        narrow[40 + stride * y + 2 * x] = static_cast<std::uint8_t>(value);
                        narrow[40 + stride * y + 2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                    }
                dib = narrow;
            } else {
                dib = testsupport::packedDibFromPicture(testsupport::patternPicture(kOddWidth, kOddHeight, 1),
                                                        kOddWidth, kOddHeight, c.bitCount);
            }
            // The expected picture is taken before any flip, so top-down storage must decode to
            // the same picture.
            const BgrPicture expected = testsupport::pictureFromPackedDib(dib);
            if (c.storedTopDown)
                dib = topDown(dib);
            const Encoded encoded = encodeAll(optionsFor(fourcc), {dib});
            ASSERT_EQ(encoded.openResult, AVIERR_OK);
            const Decoded decoded = decodePackets(encoded.format, encoded.packets);
            ASSERT_EQ(decoded.frames.size(), 1u);
            EXPECT_TRUE(decoded.frames[0] == expected) << "PSNR " << testsupport::psnr(expected, decoded.frames[0]);
        }
    }
}

// A new colour table between frames: the frames after it show the new colours, whether the
// encoder takes the palette (ZMBV, PNG) or gets expanded pixels (FFV1).
TEST(VideoEncoderInput, PaletteChangeAppliesToTheFollowingFrames)
{
    // Shift 90 changes green and red in every entry, so frames coded with the old table cannot
    // pass as the new ones.
    const auto first = bandPalette(0);
    const auto second = bandPalette(90);
    for (const char* fourcc : {"ZMBV", "MPNG", "FFV1"}) {
        SCOPED_TRACE(fourcc);
        std::vector<std::vector<std::uint8_t>> dibs;
        for (int i = 0; i < 4; ++i)
            dibs.push_back(testsupport::packedPalettedDib(kWidth, kHeight, 8, i < 2 ? first : second, bandIndex, i));
        std::unique_ptr<VideoEncoder> encoder;
        ASSERT_EQ(VideoEncoder::open(optionsFor(fourcc), headerPart(dibs[0]), 1, 15, encoder), AVIERR_OK);
        std::vector<EncodedPacket> packets;
        for (int i = 0; i < 4; ++i) {
            if (i == 2) {
                // The new table must be accepted before frame 2 is encoded, because frame 2's
                // indices refer to it.
                ASSERT_TRUE(encoder->changeFormat(headerPart(dibs[2])));
            }
            ASSERT_EQ(encoder->encode(i, bitsPart(dibs[static_cast<std::size_t>(i)]), packets), AVIERR_OK);
        }
        ASSERT_EQ(encoder->drain(packets), AVIERR_OK);
        // Every frame, including those after the change, must decode exactly to its own DIB's
        // expansion.
        const Decoded decoded = decodePackets(encoder->compressedFormat(), packets);
        ASSERT_EQ(decoded.frames.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(decoded.frames[i] == testsupport::pictureFromPackedDib(dibs[i])) << "frame " << i;
        // A table for another size or depth is not a palette change.
        auto otherDepth = testsupport::packedPalettedDib(kWidth, kHeight, 4, std::span(first).first(16), bandIndex, 0);
        // A 4-bit format on an encoder opened at 8 bits must be rejected.
        EXPECT_FALSE(encoder->changeFormat(headerPart(otherDepth)));
    }
}

TEST(VideoEncoderOptions, KeyFrameIntervalQualityAndDataRateReachTheEncoder)
{
    std::vector<std::vector<std::uint8_t>> dibs;
    for (int i = 0; i < 10; ++i)
        dibs.push_back(
            testsupport::packedDibFromPicture(testsupport::patternPicture(kWidth, kHeight, i), kWidth, kHeight, 24));
    // Lists the positions of packets flagged as key frames, in packet order.
    const auto keyPositions = [](const Encoded& encoded) {
        std::vector<std::int64_t> keys;
        for (const auto& packet : encoded.packets)
            if (packet.keyFrame)
                keys.push_back(packet.position);
        return keys;
    };
    struct KeyCase {
        const char* fourcc;
        DWORD keyEvery;
        std::vector<std::int64_t> keys;
    };
    // Key frames fall at multiples of the interval within positions 0 to 9; for example, every 4
    // gives {0, 4, 8} and every 3 gives {0, 3, 6, 9}.
    const KeyCase keyCases[] = {
        {"FMP4", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"FMP4", 4, {0, 4, 8}},
        {"H264", 5, {0, 5}},
        {"MSVC", 5, {0, 5}},
        {"ZMBV", 3, {0, 3, 6, 9}},
        {"FFV1", 5, {0, 5}},
    };
    for (const auto& c : keyCases) {
        SCOPED_TRACE(std::string(c.fourcc) + " every " + std::to_string(c.keyEvery));
        EXPECT_EQ(keyPositions(encodeAll(optionsFor(c.fourcc, 7500, c.keyEvery), dibs)), c.keys);
    }

    const auto totalBytes = [](const Encoded& encoded) {
        std::size_t total = 0;
        for (const auto& packet : encoded.packets)
            total += packet.bytes.size();
        return total;
    };
    const auto worstPsnr = [&](const Encoded& encoded) {
        const Decoded decoded = decodePackets(encoded.format, encoded.packets);
        // If any frame is missing, the lambda returns 0 instead of the worst PSNR, so a short
        // decode fails the comparison below.
        double worst = 99.0;
        for (std::size_t i = 0; i < decoded.frames.size(); ++i)
            worst = std::min(worst, testsupport::psnr(testsupport::patternPicture(kWidth, kHeight, static_cast<int>(i)),
                                                      decoded.frames[i]));
        return decoded.frames.size() == dibs.size() ? worst : 0.0;
    };
    for (const char* fourcc : {"MJPG", "FMP4", "H264", "cvid"}) {
        SCOPED_TRACE(fourcc);
        const Encoded best = encodeAll(optionsFor(fourcc, 10000), dibs);
        const Encoded poor = encodeAll(optionsFor(fourcc, 1000), dibs);
        // Quality 10000 must cost more bytes than quality 1000 and give a worst frame at least 3
        // dB better.
        EXPECT_GT(totalBytes(best), totalBytes(poor));
        EXPECT_GT(worstPsnr(best), worstPsnr(poor) + 3.0);
    }
    // The data rate steers the rate-controlled encoders. Noise costs about 100 kB a second at the
    // default quality; 10 kB a second must give a much smaller stream.
    std::vector<std::vector<std::uint8_t>> noise;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 10; ++i) {
        BgrPicture picture(static_cast<std::size_t>(kWidth) * kHeight * 3);
        for (auto& byte : picture) {
            // Linear congruential step; only the top byte is used, because the low bits of such a
            // generator repeat with short periods.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        noise.push_back(testsupport::packedDibFromPicture(picture, kWidth, kHeight, 24));
    }
    for (const char* fourcc : {"FMP4", "H264"}) {
        SCOPED_TRACE(fourcc);
        const Encoded generous = encodeAll(optionsFor(fourcc, 7500), noise);
        // The only difference is a cap of 10000 bytes a second, and the tight stream must be less
        // than half the size of the unconstrained one.
        const Encoded tight = encodeAll(optionsFor(fourcc, 7500, 0, 10000), noise);
        EXPECT_LT(totalBytes(tight) * 2, totalBytes(generous));
    }
}

TEST(VideoEncoderErrors, UnusableRequestsAreResultsNotCrashes)
{
    const auto picture = testsupport::patternPicture(kWidth, kHeight, 0);
    const auto dib = testsupport::packedDibFromPicture(picture, kWidth, kHeight, 24);
    std::unique_ptr<VideoEncoder> encoder;
    // Each of these codes must be turned away at open with AVIERR_NOCOMPRESSOR.
    for (const char* unknown : {"XXXX", "msrl", "IV50"})
        EXPECT_EQ(VideoEncoder::open(optionsFor(unknown), headerPart(dib), 1, 15, encoder), AVIERR_NOCOMPRESSOR)
            << unknown;
    // Handler 0 and "dib" select pass-through of full frames, while MSVC is a real compressor.
    EXPECT_TRUE(isFullFramesFourcc(0));
    EXPECT_TRUE(isFullFramesFourcc(mmioStringToFOURCC("dib", 0)));
    EXPECT_FALSE(isFullFramesFourcc(mmioStringToFOURCC("MSVC", 0)));

    struct BadFormat {
        const char* name;
        void (*spoil)(BITMAPINFOHEADER&);
    };
    // Each entry spoils one field of an otherwise valid 24-bit header, and open must answer
    // AVIERR_BADFORMAT for every one.
    const BadFormat badFormats[] = {
        {"12 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 12; }},
        {"RLE", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
        {"header larger than block", [](BITMAPINFOHEADER& h) { h.biSize = 4000; }},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"huge height", [](BITMAPINFOHEADER& h) { h.biHeight = 1 << 20; }},
    };
    for (const auto& bad : badFormats) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.data(), sizeof header);
        bad.spoil(header);
        // Only the 40-byte header is passed; no colour table or pixels are involved.
        EXPECT_EQ(VideoEncoder::open(optionsFor("FFV1"),
                                     {reinterpret_cast<const std::uint8_t*>(&header), sizeof header}, 1, 15, encoder),
                  AVIERR_BADFORMAT)
            << bad.name;
    }
    // 20 bytes cannot hold a whole header, so open must refuse it.
    EXPECT_EQ(VideoEncoder::open(optionsFor("FFV1"), headerPart(dib).first(20), 1, 15, encoder), AVIERR_BADFORMAT);

    // Video 1 codes 4x4 blocks and refuses other sizes when it opens.
    const auto odd = testsupport::packedDibFromPicture(testsupport::patternPicture(30, 30, 0), 30, 30, 24);
    EXPECT_EQ(VideoEncoder::open(optionsFor("MSVC"), headerPart(odd), 1, 15, encoder), AVIERR_COMPRESSOR);
    // A refused open leaves the output pointer empty.
    EXPECT_EQ(encoder, nullptr);

    ASSERT_EQ(VideoEncoder::open(optionsFor("MJPG"), headerPart(dib), 1, 15, encoder), AVIERR_OK);
    std::vector<EncodedPacket> packets;
    // 100 bytes is short of a full frame, so encode refuses it with AVIERR_BADSIZE and appends no
    // packet.
    EXPECT_EQ(encoder->encode(0, bitsPart(dib).first(100), packets), AVIERR_BADSIZE);
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(encoder->encode(0, bitsPart(dib), packets), AVIERR_OK);
    // A full frame then yields exactly one packet straight away, since MJPG codes each frame on
    // its own.
    EXPECT_EQ(packets.size(), 1u);
}

} // namespace
