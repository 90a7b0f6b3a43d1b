/*
 * Answers whether a compressor can take a stream's frames by opening its encoder on a made-up
 * format of the frames' shape and sorting the way it fails. streamFrameShape reads size and depth
 * from the stream record and first format, compressorRefusal runs up to four probes to tell a
 * missing encoder from a refused size or depth, and refusalText turns that answer into a sentence.
 * Each probe's encoder is released when probe returns.
 */
#include "platform/avi/compressorprobe.h"

#include "platform/avi/formats.h"

#include <cstring>
#include <memory>
#include <vector>

namespace platform::avi {
namespace {

constexpr int kPlainSize = 64;
constexpr DWORD kProbeQuality = 7500;

// A format of `bitCount` bits (with a grey colour table when paletted) to open a compressor on.
std::vector<std::uint8_t> probeFormat(int width, int height, int bitCount)
{
    // Only depths of 8 bits or fewer carry a table, of 1 << bitCount greys: 4 bits gives 16 levels
    // stepping by 17 (0, 17, ..., 255), and 8 bits gives 256 levels equal to their index.
    const int colors = bitCount <= 8 ? 1 << bitCount : 0;
    const BITMAPINFOHEADER header = dibHeader(width, height, bitCount, colors);
    std::vector<std::uint8_t> block(sizeof header + 4 * static_cast<std::size_t>(colors));
    std::memcpy(block.data(), &header, sizeof header);
    for (int i = 0; i < colors; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 255 / (colors - 1));
        const RGBQUAD grey{level, level, level, 0};
        std::memcpy(block.data() + sizeof header + 4 * static_cast<std::size_t>(i), &grey, sizeof grey);
    }
    return block;
}

HRESULT probe(const CompressorEntry& entry, int width, int height, int bitCount)
{
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = entry.fourcc;
    options.dwQuality = kProbeQuality;
    std::unique_ptr<VideoEncoder> encoder;
    return VideoEncoder::open(options, probeFormat(width, height, bitCount), 1, 15, encoder);
}

} // namespace

FrameShape streamFrameShape(PAVISTREAM stream)
{
    FrameShape shape;
    AVISTREAMINFO info{};
    // The frame rectangle gives a size even when the format cannot be read; a readable format then
    // overrides it.
    if (AVIStreamInfo(stream, &info, sizeof info) == AVIERR_OK) {
        shape.width = info.rcFrame.right - info.rcFrame.left;
        shape.height = info.rcFrame.bottom - info.rcFrame.top;
    }
    const LONG start = AVIStreamStart(stream);
    LONG size = 0;
    // The first call, with no buffer, asks only for the size. A block shorter than a bitmap header
    // leaves bitCount at 0, the unknown depth.
    if (AVIStreamReadFormat(stream, start, nullptr, &size) != AVIERR_OK ||
        size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return shape;
    std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream, start, format.data(), &size) != AVIERR_OK ||
        size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return shape;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    shape.width = header.biWidth;
    shape.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const bool paletted = header.biBitCount >= 1 && header.biBitCount <= 8;
    // Depths of 1 to 8 bits, and compressions isFullFramesFourcc accepts, keep their own depth;
    // anything else reaches the compressor decoded, so it counts as 24 bits.
    shape.bitCount = isFullFramesFourcc(header.biCompression) || paletted ? header.biBitCount : 24;
    return shape;
}

CompressorRefusal compressorRefusal(const CompressorEntry& entry, const FrameShape& shape, int* checkedBitCount)
{
    // An unknown depth (0) is asked about as 24 bits, and checkedBitCount reports that.
    const int bitCount = shape.bitCount > 0 ? shape.bitCount : 24;
    if (checkedBitCount != nullptr)
        *checkedBitCount = bitCount;
    if (shape.width <= 0 || shape.height <= 0)
        return CompressorRefusal::None; // nothing to ask with: the save will say whether it works
    const HRESULT result = probe(entry, shape.width, shape.height, bitCount);
    // For an unknown depth, a 24-bit refusal is forgiven when 8 bits opens at this size; the
    // checks below still go by the first probe's result.
    if (result == AVIERR_OK || (shape.bitCount == 0 && probe(entry, shape.width, shape.height, 8) == AVIERR_OK))
        return CompressorRefusal::None;
    if (result == AVIERR_BADFORMAT)
        return CompressorRefusal::Depth;
    if (result == AVIERR_NOCOMPRESSOR)
        return CompressorRefusal::NoEncoder;
    // A 64 x 64 frame of the same depth tells a refused size apart: if that opens, the size was
    // the problem.
    if (probe(entry, kPlainSize, kPlainSize, bitCount) == AVIERR_OK)
        return CompressorRefusal::FrameSize;
    if (bitCount != 24 && probe(entry, shape.width, shape.height, 24) == AVIERR_OK)
        return CompressorRefusal::Depth;
    return CompressorRefusal::DoesNotStart;
}

std::string refusalText(FOURCC fourcc, const FrameShape& shape)
{
    const CompressorEntry* entry = findCompressor(fourcc);
    if (entry == nullptr)
        return {};
    std::string name;
    // The characters sit low byte first, and padding spaces are dropped from the name.
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>(entry->fourcc >> shift);
        if (c != ' ')
            name += c;
    }
    // compressorRefusal overwrites this, so the Depth sentence names 24 for an unknown depth.
    int bitCount = 24;
    switch (compressorRefusal(*entry, shape, &bitCount)) {
    case CompressorRefusal::None:
        return {};
    case CompressorRefusal::NoEncoder:
        return "This FFmpeg has no " + std::string(entry->encoder) + " encoder for " + name + ".";
    case CompressorRefusal::FrameSize:
        return name + " cannot take frames of " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
               " pixels.";
    case CompressorRefusal::Depth:
        return name + " cannot take " + std::to_string(bitCount) + "-bit frames.";
    case CompressorRefusal::DoesNotStart:
        break;
    }
    return "The " + std::string(entry->encoder) + " encoder of " + name + " does not start.";
}

} // namespace platform::avi
