/*
 * Implements the compressing stream: frames written to it go through a VideoEncoder, and the
 * packets it returns are written to a target stream; with full frames, formats and frames pass to
 * the target unchanged. setFormat must come before write. The first setFormat, at position 0,
 * opens the encoder and writes its compressed format to the target; later calls may only change
 * the colour table. write takes one frame per call at rising positions and advances m_length. The
 * destructor drains what the encoder still holds into the target before it drops its reference.
 */
#include "platform/avi/avicompressedstream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

namespace platform::avi {

HRESULT makeCompressedStream(PAVISTREAM* compressed, PAVISTREAM target, const AVICOMPRESSOPTIONS& options)
{
    *compressed = nullptr;
    // An unknown compressor is refused now rather than at the first format, so that callers can
    // fall back before they write anything.
    if (!isFullFramesFourcc(options.fccHandler) && findCompressor(options.fccHandler) == nullptr)
        return AVIERR_NOCOMPRESSOR;
    *compressed = new AviCompressedStream(target, options);
    return AVIERR_OK;
}

AviCompressedStream::AviCompressedStream(PAVISTREAM target, const AVICOMPRESSOPTIONS& options)
    : m_target(target), m_options(options), m_fullFrames(isFullFramesFourcc(options.fccHandler))
{
    // Cleared so that the copy keeps no pointer into memory the caller may free.
    m_options.lpFormat = nullptr;
    m_options.lpParms = nullptr;
    // This is the reference that the destructor releases.
    AVIStreamAddRef(m_target);
}

AviCompressedStream::~AviCompressedStream()
{
    // Draining and writing may throw, and an exception leaving a destructor would end the program.
    try {
        if (m_encoder) {
            std::vector<EncodedPacket> packets;
            m_encoder->drain(packets);
            writePackets(packets, nullptr);
        }
    } catch (...) {
        // A failed drain loses the last frames only; the target is still released below.
    }
    AVIStreamRelease(m_target);
}

HRESULT AviCompressedStream::info(AVISTREAMINFO& info)
{
    AVISTREAMINFO targetInfo{};
    // Without target info, the stream reports a video stream at 1/15 time units per frame.
    if (AVIStreamInfo(m_target, &targetInfo, sizeof targetInfo) == AVIERR_OK) {
        info = targetInfo;
    } else {
        info = AVISTREAMINFO{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 15;
    }
    info.fccHandler = m_fullFrames ? comptypeDIB : (m_encoder ? m_encoder->compressor().fourcc : m_options.fccHandler);
    // Reports the larger of the frames accepted here and the target's length: 10 accepted against
    // a target length of 8 gives 10.
    info.dwLength = static_cast<DWORD>(std::max<LONG>(m_length, static_cast<LONG>(info.dwLength)));
    // A value above 10000 is no quality, so the target's own value stays.
    if (m_options.dwQuality <= 10000)
        info.dwQuality = m_options.dwQuality;
    return AVIERR_OK;
}

LONG AviCompressedStream::length()
{
    return std::max(m_length, AVIStreamLength(m_target));
}

HRESULT AviCompressedStream::readFormat(LONG position, void* format, LONG* formatSize)
{
    if (m_fullFrames)
        return AVIStreamReadFormat(m_target, position, format, formatSize);
    // Before setFormat has opened an encoder, there is no compressed format to report.
    if (!m_encoder)
        return AVIERR_NODATA;
    const auto& block = m_encoder->compressedFormat();
    const LONG needed = static_cast<LONG>(block.size());
    // A null buffer asks only for the size needed.
    if (format == nullptr) {
        *formatSize = needed;
        return AVIERR_OK;
    }
    // Truncates to the caller's buffer: a 40-byte buffer and a 1064-byte format copy 40 bytes and
    // report 40.
    const LONG copied = std::min(*formatSize, needed);
    std::memcpy(format, block.data(), static_cast<std::size_t>(copied));
    *formatSize = copied;
    return AVIERR_OK;
}

HRESULT AviCompressedStream::setFormat(LONG position, const void* format, LONG formatSize)
{
    if (m_fullFrames)
        return AVIStreamSetFormat(m_target, position, format, formatSize);
    const std::span<const std::uint8_t> block(static_cast<const std::uint8_t*>(format),
                                              static_cast<std::size_t>(formatSize));
    if (m_encoder) {
        // Only the colour table may change: the compressed format stays as opened.
        if (m_encoder->carriesPalette()) {
            // An unchanged table writes nothing to the target.
            if (m_encoder->sameColorTable(block))
                return AVIERR_OK;
            // The frames are indices into the table, so the file gets the new one in front of the
            // next frame; the encoder takes it only once the file has.
            const std::vector<std::uint8_t> changed = m_encoder->compressedFormatFor(block);
            // An empty result means the block could not become a compressed format.
            if (changed.empty())
                return AVIERR_BADFORMAT;
            const HRESULT result =
                AVIStreamSetFormat(m_target, position, changed.data(), static_cast<LONG>(changed.size()));
            if (result != AVIERR_OK)
                return result;
        }
        // An encoder without a palette only has the format passed on.
        return m_encoder->changeFormat(block) ? AVIERR_OK : AVIERR_BADFORMAT;
    }
    // Only the first format opens the encoder, and it belongs at position 0.
    if (position != 0)
        return AVIERR_BADPARAM;
    AVISTREAMINFO targetInfo{};
    DWORD scale = 1;
    DWORD rate = 15;
    // The target's rate is used only when both parts are nonzero; otherwise the encoder gets 1/15.
    if (AVIStreamInfo(m_target, &targetInfo, sizeof targetInfo) == AVIERR_OK && targetInfo.dwScale > 0 &&
        targetInfo.dwRate > 0) {
        scale = targetInfo.dwScale;
        rate = targetInfo.dwRate;
    }
    std::unique_ptr<VideoEncoder> encoder;
    // Opened into a local, so a failure here or in the target leaves m_encoder empty and a later
    // setFormat can try again.
    const HRESULT opened = VideoEncoder::open(m_options, block, scale, rate, encoder);
    if (opened != AVIERR_OK)
        return opened;
    const auto& compressedFormat = encoder->compressedFormat();
    const HRESULT result =
        AVIStreamSetFormat(m_target, 0, compressedFormat.data(), static_cast<LONG>(compressedFormat.size()));
    if (result != AVIERR_OK)
        return result;
    m_encoder = std::move(encoder);
    return AVIERR_OK;
}

HRESULT AviCompressedStream::write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                                   LONG* samplesWritten, LONG* bytesWritten)
{
    // Frames go straight to the target, and m_length keeps the furthest end written.
    if (m_fullFrames) {
        const HRESULT result =
            AVIStreamWrite(m_target, start, samples, buffer, bufferSize, flags, samplesWritten, bytesWritten);
        if (result == AVIERR_OK)
            m_length = std::max(m_length, start + samples);
        return result;
    }
    if (!m_encoder)
        return AVIERR_BADFORMAT;
    // One frame per call, at rising positions: the encoder's timestamps must increase, and the
    // position after the frame must still be a LONG.
    if (samples != 1 || start < m_length || start == std::numeric_limits<LONG>::max())
        return AVIERR_BADPARAM;
    std::vector<EncodedPacket> packets;
    const HRESULT encoded = m_encoder->encode(
        start, {static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(bufferSize)}, packets);
    if (encoded != AVIERR_OK)
        return encoded;
    // Advanced even if writing the packets fails, because the encoder has already taken the frame.
    m_length = start + 1;
    // One frame may yield no packet while the encoder looks ahead, or several at once.
    const HRESULT written = writePackets(packets, bytesWritten);
    if (written == AVIERR_OK && samplesWritten != nullptr)
        *samplesWritten = 1;
    return written;
}

HRESULT AviCompressedStream::writePackets(std::vector<EncodedPacket>& packets, LONG* bytesWritten)
{
    // Sums the bytes of every packet written. A failure returns at once and leaves *bytesWritten
    // unset.
    LONG total = 0;
    for (const auto& packet : packets) {
        LONG written = 0;
        const HRESULT result = AVIStreamWrite(m_target, static_cast<LONG>(packet.position), 1, packet.bytes.data(),
                                              static_cast<LONG>(packet.bytes.size()),
                                              packet.keyFrame ? AVIIF_KEYFRAME : 0, nullptr, &written);
        if (result != AVIERR_OK)
            return result;
        total += written;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = total;
    return AVIERR_OK;
}

} // namespace platform::avi
