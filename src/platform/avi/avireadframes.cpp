/*
 * Turns decoded pictures of a read stream into packed bottom-up DIBs for getFrame. A picture comes
 * either as raw bytes with a known layout, which are copied or expanded through the palette, or as
 * an FFmpeg frame, which is copied if it is 8-bit palette and otherwise converted to 24-bit BGR by
 * swscale. The DIB, the scaler and its buffer live in decoder state borrowed from the stream and
 * handed back when this object goes. The serial of the last picture built lets repeated requests
 * reuse the DIB.
 */
#include "platform/avi/avireadframes.h"

#include "platform/avi/formats.h"

#include <cstring>

namespace platform::avi {
namespace {

// Larger frames cannot be described by the 16-bit stream rectangle; refusing them also bounds
// the DIB buffer for damaged streams.
constexpr int kMaxDimension = 32767;

// Stores the low three bytes of an ARGB value in DIB pixel order: 0xFF102030 gives 0x30, 0x20,
// 0x10.
void writeBgr(std::uint8_t* out, std::uint32_t argb)
{
    out[0] = static_cast<std::uint8_t>(argb);
    out[1] = static_cast<std::uint8_t>(argb >> 8);
    out[2] = static_cast<std::uint8_t>(argb >> 16);
}

// The colour index of pixel x in a row of 1, 4 or 8 bits (most significant bits first).
unsigned pixelIndex(const std::uint8_t* row, int x, int bitCount)
{
    switch (bitCount) {
    case 1:
        // For x = 10: byte 1, shifted right by 7 - 2 = 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        // An even x takes the high nibble, an odd x the low nibble.
        return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

} // namespace

AviReadFrames::AviReadFrames(AviReadStream& stream, AviReadStream::DecoderState state, std::int64_t length, int width,
                             int height, bool always24)
    : m_stream(stream), m_state(std::move(state)), m_length(length), m_width(width), m_height(height),
      m_always24(always24)
{
    // Keeps the stream alive while this object holds its decoder state.
    m_stream.addRef();
}

AviReadFrames::~AviReadFrames()
{
    // The state goes back first, since the release may delete the stream.
    m_stream.parkDecoder(std::move(m_state));
    m_stream.release();
}

const BITMAPINFOHEADER* AviReadFrames::getFrame(LONG position)
{
    if (position < 0 || position >= m_length)
        return nullptr;
    const FrameDecoder::Picture* picture = m_state.decoder->pictureAt(position);
    if (picture == nullptr)
        return nullptr;
    // The same serial means the DIB already holds this picture.
    if (picture->serial != m_dibSerial) {
        const auto& layout = m_state.decoder->rawLayout();
        const bool built = layout ? buildFromRaw(*picture, *layout) : buildFromFrame(*picture->frame);
        if (!built) {
            // Reset so that a half-built DIB is never returned for a later request.
            m_dibSerial = 0;
            return nullptr;
        }
        m_dibSerial = picture->serial;
    }
    return reinterpret_cast<const BITMAPINFOHEADER*>(m_state.dib.data());
}

std::uint8_t* AviReadFrames::startDib(int width, int height, int bitCount, int colorCount)
{
    const BITMAPINFOHEADER header = dibHeader(width, height, bitCount, colorCount);
    // Header, 4 bytes per colour and the image: 8 bits with 256 colours takes 40 + 1024 +
    // biSizeImage bytes.
    m_state.dib.resize(sizeof header + 4 * static_cast<std::size_t>(colorCount) + header.biSizeImage);
    std::memcpy(m_state.dib.data(), &header, sizeof header);
    return m_state.dib.data() + sizeof header;
}

bool AviReadFrames::buildFromRaw(const FrameDecoder::Picture& picture, const RawDibLayout& layout)
{
    if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxDimension || layout.height > kMaxDimension)
        return false;
    const int outBits = m_always24 ? 24 : layout.bitCount;
    // Only outputs of 8 bits or fewer carry a colour table.
    const int colorCount = outBits <= 8 ? layout.colorCount : 0;
    std::uint8_t* out = startDib(layout.width, layout.height, outBits, colorCount);
    for (int i = 0; i < colorCount; ++i) {
        const RGBQUAD quad = quadFromArgb(picture.palette[static_cast<std::size_t>(i)]);
        std::memcpy(out + 4 * i, &quad, sizeof quad);
    }
    out += 4 * colorCount;
    const auto inRowBytes = static_cast<std::size_t>(dibRowBytes(layout.width, layout.bitCount));
    const auto outRowBytes = static_cast<std::size_t>(dibRowBytes(layout.width, outBits));
    for (int y = 0; y < layout.height; ++y) { // y counts output rows, bottom row first
        // The DIB is bottom-up: with a height of 100, output row 0 reads stored row 99 of a
        // top-down source.
        const int stored = layout.topDown ? layout.height - 1 - y : y;
        const std::uint8_t* in = picture.packet->data + static_cast<std::size_t>(stored) * inRowBytes;
        std::uint8_t* row = out + static_cast<std::size_t>(y) * outRowBytes;
        // With equal depths, each row is copied whole, padding included.
        if (outBits == layout.bitCount) {
            std::memcpy(row, in, inRowBytes);
            continue;
        }
        for (int x = 0; x < layout.width; ++x)
            writeBgr(row + 3 * x, picture.palette[pixelIndex(in, x, layout.bitCount)]);
    }
    return true;
}

bool AviReadFrames::buildFromFrame(const AVFrame& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    // A frame whose size differs from the stream's is refused instead of resized.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || width != m_width ||
        height != m_height)
        return false;
    if (frame.format == AV_PIX_FMT_PAL8 && !m_always24) {
        std::uint8_t* out = startDib(width, height, 8, 256);
        // FFmpeg keeps the 256-entry palette of a PAL8 frame in the second plane.
        const auto* palette = reinterpret_cast<const std::uint32_t*>(frame.data[1]);
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD quad = quadFromArgb(palette[i]);
            std::memcpy(out + 4 * i, &quad, sizeof quad);
        }
        out += 4 * 256;
        const auto rowBytes = static_cast<std::size_t>(dibRowBytes(width, 8));
        // Rows are copied in reverse order; only width bytes are copied, and the row padding of
        // the DIB is left as it is.
        for (int y = 0; y < height; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * rowBytes,
                        frame.data[0] + static_cast<std::ptrdiff_t>(height - 1 - y) * frame.linesize[0],
                        static_cast<std::size_t>(width));
        return true;
    }
    // The cached context is reused while its parameters are unchanged, and it stays in the state
    // for the next frame.
    m_state.scale.reset(sws_getCachedContext(m_state.scale.release(), width, height,
                                             static_cast<AVPixelFormat>(frame.format), width, height, AV_PIX_FMT_BGR24,
                                             SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (m_state.scale == nullptr)
        return false;
    // swscale's vector code writes whole blocks past the end of a row, so it gets a padded
    // top-down buffer of its own; the rows are then copied bottom-up into the DIB.
    const int scaledStride = static_cast<int>((width * 3 + 63) / 64 * 64);
    m_state.scaledPixels.resize(static_cast<std::size_t>(scaledStride) * static_cast<std::size_t>(height) + 64);
    std::uint8_t* const planes[4] = {m_state.scaledPixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {scaledStride, 0, 0, 0};
    // Fewer rows than the height counts as a failure.
    if (sws_scale(m_state.scale.get(), frame.data, frame.linesize, 0, height, planes, strides) != height)
        return false;
    std::uint8_t* out = startDib(width, height, 24, 0);
    const auto rowBytes = static_cast<std::size_t>(dibRowBytes(width, 24));
    // Copies only width * 3 bytes per row from the top-down buffer, turning it bottom-up.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * rowBytes,
                    m_state.scaledPixels.data() +
                        static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(scaledStride),
                    static_cast<std::size_t>(width) * 3);
    return true;
}

} // namespace platform::avi
