#pragma once
// Translation between the stream formats of the AVI interface (a BITMAPINFOHEADER followed by its
// colour table or codec data; a WAVEFORMATEX followed by codec data) and FFmpeg's codec
// parameters. Uncompressed DIB video is rawvideo with codec tag 0: PAL8 for 1, 4 and 8 bits
// (bits_per_coded_sample keeps the depth), RGB555 for 16, BGR24 for 24, BGRA for 32.

#include "platform/wintypes.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <cstdint>
#include <span>
#include <vector>

namespace platform::avi {

// Bytes in one DIB row: rows are padded to 32 bits.
constexpr std::int64_t dibRowBytes(std::int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// A bottom-up BI_RGB header of these dimensions, with biSizeImage and biClrUsed filled in.
BITMAPINFOHEADER dibHeader(int width, int height, int bitCount, int colorCount);

// Colour-table entries that a header of this bit depth describes (biClrUsed, or all 2^bits when 0).
int colorTableEntries(const BITMAPINFOHEADER& header);

// The stream format for video parameters. `palette` (0x00RRGGBB entries, as FFmpeg keeps them)
// becomes the colour table of an uncompressed paletted format; otherwise the codec data follows
// the header.
std::vector<std::uint8_t> videoFormatFromCodec(const AVCodecParameters& parameters,
                                               std::span<const std::uint32_t> palette);
std::vector<std::uint8_t> audioFormatFromCodec(const AVCodecParameters& parameters);

// Fills `parameters` (codec type, id, tag, size, pixel format, extradata) from a video format
// block. `palette` receives the colour table of a paletted uncompressed or run-length format (up
// to 256 entries, as argbFromQuad gives them). False when the block is not a usable format.
bool codecFromVideoFormat(std::span<const std::uint8_t> format, AVCodecParameters& parameters,
                          std::vector<std::uint32_t>* palette);
// Replaces the codec data of `parameters` with a copy of `bytes` (padded as FFmpeg wants it).
// False when memory runs out.
bool setExtradata(AVCodecParameters& parameters, std::span<const std::uint8_t> bytes);
// The colour table behind `header` (`table` = the bytes after it), as many entries as the header
// names and the bytes hold.
void readColorTable(const BITMAPINFOHEADER& header, std::span<const std::uint8_t> table,
                    std::vector<std::uint32_t>& palette);
bool codecFromAudioFormat(std::span<const std::uint8_t> format, AVCodecParameters& parameters);

// 0x00RRGGBB (FFmpeg palette entry) <-> RGBQUAD.
RGBQUAD quadFromArgb(std::uint32_t argb);
std::uint32_t argbFromQuad(const RGBQUAD& quad);

} // namespace platform::avi
