#pragma once
// Helpers for the compression and saving tests: synthetic frames as DIBs, and an independent
// read-back of written AVI/WAV files through FFmpeg's own demuxers and decoders.

#include "platform/wintypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

// A top-down BGR24 picture, 3 bytes per pixel, no row padding.
using BgrPicture = std::vector<std::uint8_t>;

// Smooth gradients with a moving bright bar: lossy coders keep it recognisable, and `index`
// changes every frame so that inter-frame coders have motion to code.
BgrPicture patternPicture(int width, int height, int index);

// A packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows padded to 32 bits) of `picture`
// at 24 or 32 bits.
std::vector<std::uint8_t> packedDibFromPicture(const BgrPicture& picture, int width, int height, int bitCount);

// A paletted DIB: indices from `indexAt(x, y)` (top-down coordinates), `palette` as its colour table.
std::vector<std::uint8_t> packedPalettedDib(int width, int height, int bitCount, std::span<const RGBQUAD> palette,
                                            int (*indexAt)(int x, int y, int frame), int frame);
// The BGR24 picture that a paletted DIB shows.
BgrPicture pictureFromPackedDib(std::span<const std::uint8_t> packedDib);

// Offset of the pixel bits in a packed DIB (header + colour table).
std::size_t dibBitsOffset(std::span<const std::uint8_t> packedDib);

double psnr(const BgrPicture& expected, const BgrPicture& actual);

// The first video stream of a file, as FFmpeg reads it back.
struct DecodedVideo {
    bool opened = false;
    std::string codecName; // FFmpeg's codec name ("msvideo1", "rawvideo", ...)
    std::uint32_t codecTag = 0;
    int width = 0;
    int height = 0;
    std::int64_t declaredFrames = 0; // the container's frame count, empty samples included
    int packets = 0;                 // non-empty packets
    int keyPackets = 0;
    std::vector<std::int64_t> packetPositions; // frame position of each non-empty packet
    int decodeErrors = 0;
    std::vector<BgrPicture> frames; // every decoded picture, top-down BGR24
};
DecodedVideo decodeVideoFile(const std::string& path);

// The first audio stream of a file: its codec name and all its packets' bytes in order.
struct DecodedAudio {
    bool opened = false;
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::uint8_t> bytes;
};
DecodedAudio readAudioFile(const std::string& path);

} // namespace testsupport
