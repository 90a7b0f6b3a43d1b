// The run-length compressor on cartoon-like movies (a sprite moving over a still picture) written
// through a compressing stream and decoded back by FFmpeg's own decoder: every pixel exact at
// odd sizes and both depths, delta frames where little changes, key frames at the asked interval,
// colour tables that change mid-stream, and far fewer bytes than full frames.

#include "platform/avifile.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::BgrPicture;

namespace {

// Bands of a few colours with a 9 x 7 sprite of two colours moving 3 pixels a frame.
int cartoonIndex(int x, int y, int frame)
{
    // The sprite moves 3 pixels right per frame and wraps every 80 pixels. Its top row moves over
    // 10..14, cycling every 5 frames.
    const int spriteX = (frame * 3) % 80;
    const int spriteY = 10 + frame % 5;
    // The sprite uses only indices 14 and 15, in a diagonal pattern, so it never matches the
    // background.
    if (x >= spriteX && x < spriteX + 9 && y >= spriteY && y < spriteY + 7)
        return (x + y) % 3 == 0 ? 14 : 15;
    // Bands of indices 0..5, 9 rows tall and 23 columns wide. They are the same in every frame, so
    // delta frames only have to carry the sprite's area.
    return (y / 9 + x / 23) % 6;
}

// The first three fields of RGBQUAD are blue, green and red. The shift moves blue and red, while
// green depends only on i. The uint8_t cast wraps, so with shift 90, entry 15's blue is 315 - 256
// = 59.
std::array<RGBQUAD, 16> cartoonPalette(int shift)
{
    std::array<RGBQUAD, 16> palette{};
    for (int i = 0; i < 16; ++i)
        palette[static_cast<std::size_t>(i)] =
            RGBQUAD{static_cast<std::uint8_t>(i * 15 + shift), static_cast<std::uint8_t>(200 - i * 11),
                    static_cast<std::uint8_t>((i * 37 + shift) & 0xFF), 0};
    return palette;
}

// Holds the first failing result, or AVIERR_OK, and the picture expected back for each frame.
struct Movie {
    HRESULT result = AVIERR_ERROR;
    std::vector<BgrPicture> expected;
};

// Writes `frames` cartoon frames of width x height at `bitCount` through the MRLE compressor; the
// colour table changes at `paletteChangeAt` (none when negative).
Movie writeCartoon(const std::string& path, int width, int height, int bitCount, int frames, DWORD keyEvery,
                   int paletteChangeAt)
{
    Movie movie;
    PAVIFILE file = nullptr;
    if ((movie.result = AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr)) != AVIERR_OK)
        return movie;
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    // Declares that the format may change, so a new colour table can be set in the middle of the
    // stream. ColourTablesReadBack... shows that a stream without this flag refuses one.
    info.dwFlags = AVISTREAMINFO_FORMATCHANGES;
    info.dwScale = 1;
    info.dwRate = 12;
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioStringToFOURCC("MRLE", 0);
    // With 0, only the first frame is a key frame (one key packet in 20). With 5, every fifth
    // frame is.
    options.dwKeyFrameEvery = keyEvery;
    options.dwFlags = AVICOMPRESSF_VALID;
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressed = nullptr;
    movie.result = AVIFileCreateStream(file, &stream, &info);
    if (movie.result == AVIERR_OK)
        movie.result = AVIMakeCompressedStream(&compressed, stream, &options, nullptr);
    // Stops at the first failing call and keeps its result.
    for (int i = 0; i < frames && movie.result == AVIERR_OK; ++i) {
        const auto palette = cartoonPalette(paletteChangeAt >= 0 && i >= paletteChangeAt ? 90 : 0);
        const std::vector<std::uint8_t> dib =
            testsupport::packedPalettedDib(width, height, bitCount, palette, cartoonIndex, i);
        // The DIB is the header and colour table followed by the pixel bits. The offset is where
        // the bits begin.
        const std::size_t offset = testsupport::dibBitsOffset(dib);
        // The format, made of the header and table, is set on the first frame and again where the
        // palette changes.
        if (i == 0 || i == paletteChangeAt)
            movie.result = AVIStreamSetFormat(compressed, i, dib.data(), static_cast<LONG>(offset));
        if (movie.result == AVIERR_OK)
            movie.result = AVIStreamWrite(compressed, i, 1, dib.data() + offset, static_cast<LONG>(dib.size() - offset),
                                          0, nullptr, nullptr);
        movie.expected.push_back(testsupport::pictureFromPackedDib(dib));
    }
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    // AVIFileRelease returns the references still held. Any count left over is reported as a
    // failure.
    if (AVIFileRelease(file) != 0 && movie.result == AVIERR_OK)
        movie.result = AVIERR_ERROR;
    return movie;
}

TEST(RunLengthCompressor, EveryPixelComesBackThroughFfmpegAtOddSizesAndBothDepths)
{
    testsupport::ScratchFolder folder;
    struct Case {
        int width;
        int height;
        int bitCount;
        int paletteChangeAt;
        const char* what;
    };
    // The cases cover odd widths whose rows need padding, a single pixel, a single column, a short
    // wide picture, 1-bit pictures coded as RLE4, and palette changes from a delta frame on and
    // from the second frame on.
    for (const Case c : {Case{97, 61, 8, -1, "RLE8, odd size"}, Case{97, 61, 4, -1, "RLE4, odd size"},
                         Case{1, 1, 8, -1, "one pixel"}, Case{1, 40, 4, -1, "one column"},
                         Case{300, 2, 8, -1, "long rows"}, Case{33, 17, 1, -1, "two colours coded as RLE4"},
                         Case{97, 61, 8, 5, "RLE8, new colours from a delta frame on"},
                         Case{97, 61, 4, 1, "RLE4, new colours from the second frame on"}}) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("cartoon.avi");
        const Movie movie = writeCartoon(path, c.width, c.height, c.bitCount, 12, 0, c.paletteChangeAt);
        ASSERT_EQ(movie.result, AVIERR_OK);
        const testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(path);
        ASSERT_TRUE(decoded.opened);
        EXPECT_EQ(decoded.codecName, "msrle");
        EXPECT_EQ(decoded.decodeErrors, 0);
        ASSERT_EQ(decoded.frames.size(), movie.expected.size());
        for (std::size_t i = 0; i < movie.expected.size(); ++i)
            EXPECT_TRUE(decoded.frames[i] == movie.expected[i]) << "frame " << i;
        // A new colour table does not force a key frame, so the movie still has a single key
        // packet.
        if (c.paletteChangeAt > 0) {
            EXPECT_EQ(decoded.keyPackets, 1) << "a new colour table needs no key frame";
        }
    }
}

TEST(RunLengthCompressor, DeltaFramesKeepTheMovieSmallAndKeyFramesComeAtTheInterval)
{
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("cartoon.avi");
    constexpr int kFrames = 20;
    ASSERT_EQ(writeCartoon(path, 97, 61, 8, kFrames, 0, -1).result, AVIERR_OK);
    testsupport::DecodedVideo decoded = testsupport::decodeVideoFile(path);
    EXPECT_EQ(decoded.packets, kFrames);
    EXPECT_EQ(decoded.keyPackets, 1) << "only the first frame needs to be whole";
    // A 97-pixel 8-bit row pads to 100 bytes. 20 frames of 61 rows make 122000 bytes, so the file
    // must stay under 12200 bytes.
    const auto fullFrames = static_cast<std::uintmax_t>(kFrames) * 100 * 61; // rows padded to 4 bytes
    const std::uintmax_t size = std::filesystem::file_size(path);
    EXPECT_LT(size * 10, fullFrames) << size << " bytes against " << fullFrames << " of full frames";

    ASSERT_EQ(writeCartoon(path, 97, 61, 8, kFrames, 5, -1).result, AVIERR_OK);
    decoded = testsupport::decodeVideoFile(path);
    // 20 frames with a key frame every 5 gives 4.
    EXPECT_EQ(decoded.keyPackets, 4) << "frames 0, 5, 10 and 15";
    EXPECT_EQ(decoded.decodeErrors, 0);
}

// Our own reader sees the palette changes of a run-length movie where they were written, and a
// stream that was not declared to change formats refuses a different table but takes the same one.
TEST(RunLengthCompressor, ColourTablesReadBackWhereTheyChangeAndOnlyWhereChangesAreDeclared)
{
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("palettes.avi");
    // 10 frames with the palette changing at frame 6.
    ASSERT_EQ(writeCartoon(path, 64, 40, 8, 10, 0, 6).result, AVIERR_OK);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    // Two frames before the change and two after it.
    for (const int frame : {0, 5, 6, 9}) {
        SCOPED_TRACE(frame);
        // Room for the header and a full 256-entry table.
        std::array<std::uint8_t, sizeof(BITMAPINFOHEADER) + 256 * 4> format{};
        LONG size = static_cast<LONG>(format.size());
        ASSERT_EQ(AVIStreamReadFormat(stream, frame, format.data(), &size), AVIERR_OK);
        RGBQUAD second;
        // The table starts right after the header, and each entry takes 4 bytes, so this is entry
        // 1.
        std::memcpy(&second, format.data() + sizeof(BITMAPINFOHEADER) + 4, sizeof second);
        const RGBQUAD expected = cartoonPalette(frame >= 6 ? 90 : 0)[1];
        // Only blue and red are compared, since the shift leaves green the same.
        EXPECT_EQ(second.rgbBlue, expected.rgbBlue);
        EXPECT_EQ(second.rgbRed, expected.rgbRed);
    }
    AVISTREAMINFO info{};
    ASSERT_EQ(AVIStreamInfo(stream, &info, sizeof info), AVIERR_OK);
    // The change at frame 6 is the only format change recorded.
    EXPECT_EQ(info.dwFormatChangeCount, 1u);
    EXPECT_NE(info.dwFlags & AVISTREAMINFO_FORMATCHANGES, 0u);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    // A second stream that does not declare format changes.
    file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    info = AVISTREAMINFO{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 12;
    ASSERT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioStringToFOURCC("MRLE", 0);
    PAVISTREAM compressed = nullptr;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
    const auto dib = testsupport::packedPalettedDib(16, 16, 8, cartoonPalette(0), cartoonIndex, 0);
    const auto offset = static_cast<LONG>(testsupport::dibBitsOffset(dib));
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, dib.data(), offset), AVIERR_OK);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, dib.data() + offset, static_cast<LONG>(dib.size()) - offset, 0, nullptr,
                             nullptr),
              AVIERR_OK);
    // Setting the same format again is accepted.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 1, dib.data(), offset), AVIERR_OK);
    const auto recoloured = testsupport::packedPalettedDib(16, 16, 8, cartoonPalette(90), cartoonIndex, 1);
    // A different colour table is refused, since format changes were not declared.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 1, recoloured.data(), offset), AVIERR_UNSUPPORTED);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

TEST(RunLengthCompressor, TrueColourFramesAreRefused)
{
    testsupport::ScratchFolder folder;
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, folder.file("refused.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 12;
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioStringToFOURCC("MRLE", 0);
    PAVISTREAM compressed = nullptr;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
    // A true-colour 24-bit picture, which the run-length compressor cannot code.
    const auto dib = testsupport::packedDibFromPicture(testsupport::patternPicture(16, 16, 0), 16, 16, 24);
    // The refusal comes when the format is set, before any frame is written.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, dib.data(), static_cast<LONG>(testsupport::dibBitsOffset(dib))),
              AVIERR_BADFORMAT);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

} // namespace
