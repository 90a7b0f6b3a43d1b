#include "platform/avi/aviwritestream.h"

#include "platform/avi/aviwritefile.h"
#include "platform/avi/formats.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace platform::avi {
namespace {

// The highest video rate, in samples a second, that FFmpeg's AVI muxer writes as it is given.
constexpr std::int64_t kMuxerMaxVideoRate = 1000;

CodecParametersPtr newParameters()
{
    CodecParametersPtr parameters(avcodec_parameters_alloc());
    if (parameters == nullptr)
        throw std::bad_alloc();
    return parameters;
}

bool isUncompressedDib(const BITMAPINFOHEADER& header)
{
    return header.biCompression == BI_RGB || header.biCompression == comptypeDIB;
}

// `format`'s header (its size and coding) followed by `palette` as the colour table.
std::vector<std::uint8_t> compressedFormatWithTable(std::span<const std::uint8_t> format,
                                                    std::span<const std::uint32_t> palette)
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    header.biSize = sizeof header;
    header.biClrUsed = static_cast<DWORD>(palette.size());
    header.biClrImportant = 0;
    std::vector<std::uint8_t> out(sizeof header + 4 * palette.size());
    std::memcpy(out.data(), &header, sizeof header);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const RGBQUAD quad = quadFromArgb(palette[i]);
        std::memcpy(out.data() + sizeof header + 4 * i, &quad, sizeof quad);
    }
    return out;
}

// Silence as the PCM codecs store it: 8-bit samples are unsigned, centred on 0x80.
std::uint8_t silenceByte(AVCodecID codec)
{
    return codec == AV_CODEC_ID_PCM_U8 ? 0x80 : 0x00;
}

bool isPcm(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return false;
    }
}

} // namespace

AviWriteStream::AviWriteStream(AviWriteFile& file, AVStream& stream, const AVISTREAMINFO& info)
    : m_file(file), m_stream(&stream), m_info(info), m_packet(av_packet_alloc())
{
    if (m_packet == nullptr)
        throw std::bad_alloc();
    m_info.dwLength = 0;
    m_info.dwStart = 0;
    m_info.dwFormatChangeCount = 0;
    m_info.szName[sizeof m_info.szName - 1] = '\0';
    m_clockStandIn = isVideo() && std::int64_t{info.dwRate} > kMuxerMaxVideoRate * info.dwScale;
    m_muxerUnit =
        m_clockStandIn ? AVRational{1, 1} : AVRational{static_cast<int>(info.dwScale), static_cast<int>(info.dwRate)};
    if (m_info.szName[0] != '\0')
        av_dict_set(&m_stream->metadata, "title", m_info.szName, 0);
    m_file.addRef();
}

AviWriteStream::~AviWriteStream()
{
    m_file.detachStream(this);
    m_file.release();
}

WrittenStream AviWriteStream::writtenStream() const
{
    WrittenStream written;
    written.video = isVideo();
    written.dib = isVideo() && m_rawFrameBytes != 0;
    written.flags = m_info.dwFlags;
    written.quality = m_info.dwQuality;
    written.scale = m_info.dwScale;
    written.rate = m_info.dwRate;
    written.clockStandIn = m_clockStandIn;
    return written;
}

HRESULT AviWriteStream::info(AVISTREAMINFO& info)
{
    info = m_info;
    info.dwLength = static_cast<DWORD>(m_nextPosition);
    return AVIERR_OK;
}

const AviWriteStream::FormatEntry* AviWriteStream::entryAt(LONG position) const
{
    if (m_formats.empty())
        return nullptr;
    const FormatEntry* found = &m_formats.front();
    for (const FormatEntry& entry : m_formats) {
        if (entry.position > position)
            break;
        found = &entry;
    }
    return found;
}

std::span<const std::uint8_t> AviWriteStream::formatAt(LONG position) const
{
    const FormatEntry* entry = entryAt(std::max<LONG>(position, 0));
    return entry == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(entry->bytes);
}

HRESULT AviWriteStream::readFormat(LONG position, void* format, LONG* formatSize)
{
    const auto bytes = formatAt(position);
    if (bytes.empty())
        return AVIERR_NODATA;
    if (format == nullptr) {
        *formatSize = static_cast<LONG>(bytes.size());
        return AVIERR_OK;
    }
    const std::size_t copied = std::min(bytes.size(), static_cast<std::size_t>(*formatSize));
    std::memcpy(format, bytes.data(), copied);
    *formatSize = static_cast<LONG>(copied);
    return AVIERR_OK;
}

HRESULT AviWriteStream::setFormat(LONG position, const void* format, LONG formatSize)
{
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(format),
                                              static_cast<std::size_t>(formatSize));
    if (m_formats.empty() || (position == 0 && !m_file.writingStarted())) {
        if (position != 0)
            return AVIERR_BADPARAM;
        // The muxer has written the header: the first format can no longer reach the file.
        if (m_file.writingStarted())
            return AVIERR_UNSUPPORTED;
        return setFirstFormat(bytes);
    }
    return addPaletteChange(position, bytes);
}

HRESULT AviWriteStream::setFirstFormat(std::span<const std::uint8_t> format)
{
    CodecParametersPtr parameters = newParameters();
    FormatEntry entry;
    std::size_t rawFrameBytes = 0;
    if (isVideo()) {
        if (format.size() < sizeof(BITMAPINFOHEADER))
            return AVIERR_BADFORMAT;
        BITMAPINFOHEADER header;
        std::memcpy(&header, format.data(), sizeof header);
        // Rows are stored as given and the file says bottom-up: a top-down DIB would play upside
        // down, so it is refused rather than written wrong.
        const bool uncompressed = isUncompressedDib(header);
        if (uncompressed && header.biHeight < 0)
            return AVIERR_BADFORMAT;
        if (!codecFromVideoFormat(format, *parameters, &entry.palette))
            return AVIERR_BADFORMAT;
        if (uncompressed) {
            rawFrameBytes =
                static_cast<std::size_t>(dibRowBytes(parameters->width, header.biBitCount) * parameters->height);
            if (header.biBitCount <= 8) {
                // The file always carries the full table of the depth; missing entries are black.
                entry.palette.resize(std::size_t{1} << header.biBitCount, 0xFF000000u);
            }
            entry.bytes = videoFormatFromCodec(*parameters, entry.palette);
        } else if (!entry.palette.empty()) {
            // A run-length stream: the file carries the full table of the depth too.
            entry.palette.resize(std::size_t{1} << header.biBitCount, 0xFF000000u);
            entry.bytes = compressedFormatWithTable(format, entry.palette);
            if (!setExtradata(*parameters, std::span(entry.bytes).subspan(sizeof(BITMAPINFOHEADER))))
                throw std::bad_alloc();
        } else {
            entry.bytes.assign(format.begin(), format.end());
        }
        m_stream->avg_frame_rate = AVRational{m_muxerUnit.den, m_muxerUnit.num};
    } else {
        if (!codecFromAudioFormat(format, *parameters))
            return AVIERR_BADFORMAT;
        entry.bytes.assign(format.begin(), format.end());
    }
    if (avcodec_parameters_copy(m_stream->codecpar, parameters.get()) < 0)
        throw std::bad_alloc();
    // Timestamps are sample positions; the muxer may choose its own base when the header goes
    // out, and each packet is converted to whatever it chose.
    m_stream->time_base = m_muxerUnit;
    m_rawFrameBytes = rawFrameBytes;
    m_formats.clear();
    m_formats.push_back(std::move(entry));
    m_paletteSent.clear();
    return AVIERR_OK;
}

HRESULT AviWriteStream::addPaletteChange(LONG position, std::span<const std::uint8_t> format)
{
    if ((m_info.dwFlags & AVISTREAMINFO_FORMATCHANGES) == 0 || !isVideo() || !isPaletted())
        return AVIERR_UNSUPPORTED;
    // Samples already written keep the table they were written with.
    if (position < m_nextPosition || position < m_formats.back().position)
        return AVIERR_BADPARAM;
    CodecParametersPtr parameters = newParameters();
    std::vector<std::uint32_t> palette;
    if (format.size() < sizeof(BITMAPINFOHEADER) || !codecFromVideoFormat(format, *parameters, &palette))
        return AVIERR_BADFORMAT;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    const AVCodecParameters& current = *m_stream->codecpar;
    // Only the colour table may change: the coding, frame size and depth are fixed by the header
    // on disk.
    const bool uncompressed = isUncompressedDib(header);
    if (uncompressed != (m_rawFrameBytes != 0) || parameters->codec_id != current.codec_id || header.biHeight < 0 ||
        parameters->width != current.width || parameters->height != current.height ||
        parameters->bits_per_coded_sample != current.bits_per_coded_sample || palette.empty())
        return AVIERR_BADFORMAT;
    palette.resize(m_formats.front().palette.size(), 0xFF000000u);
    std::vector<std::uint8_t> bytes = uncompressed ? videoFormatFromCodec(current, palette)
                                                   : compressedFormatWithTable(m_formats.front().bytes, palette);
    FormatEntry entry{position, std::move(bytes), std::move(palette)};
    if (m_formats.back().position == position)
        m_formats.back() = std::move(entry);
    else
        m_formats.push_back(std::move(entry));
    ++m_info.dwFormatChangeCount;
    return AVIERR_OK;
}

HRESULT AviWriteStream::write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                              LONG* samplesWritten, LONG* bytesWritten)
{
    if (m_formats.empty())
        return AVIERR_BADFORMAT;
    // Samples are appended: one already on disk cannot be rewritten.
    if (start < m_nextPosition)
        return AVIERR_BADPARAM;
    // Positions are LONG: one past the last sample must still be one.
    const LONG count = isVideo() ? 1 : samples;
    if (count > std::numeric_limits<LONG>::max() - start)
        return AVIERR_BADPARAM;
    const LONG skipped = start - m_nextPosition;
    if (isVideo() ? skipped > kMaxSkippedFrames
                  : skipped > kMaxSilenceBytes / std::max<std::int64_t>(m_info.dwSampleSize, 1))
        return AVIERR_BADPARAM;
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    LONG stored = 0;
    HRESULT result = AVIERR_OK;
    if (isVideo()) {
        if (samples > 1)
            return AVIERR_BADPARAM;
        result = writeVideo(start, data, bufferSize, flags, &stored);
    } else {
        result = writeAudio(start, samples, data, bufferSize, &stored);
    }
    if (result != AVIERR_OK)
        return result;
    if (samplesWritten != nullptr)
        *samplesWritten = isVideo() ? 1 : samples;
    if (bytesWritten != nullptr)
        *bytesWritten = stored;
    return AVIERR_OK;
}

HRESULT AviWriteStream::writeVideo(LONG start, const std::uint8_t* data, LONG size, DWORD flags, LONG* bytesWritten)
{
    std::size_t bytes = static_cast<std::size_t>(size);
    bool keyFrame = (flags & AVIIF_KEYFRAME) != 0;
    if (m_rawFrameBytes != 0 && bytes != 0) {
        // A DIB frame is exactly its rows; a larger buffer (a rounded biSizeImage) is cut to them.
        if (bytes < m_rawFrameBytes)
            return AVIERR_BADSIZE;
        bytes = m_rawFrameBytes;
        keyFrame = true; // an uncompressed frame needs no other to be shown
    }
    if (const HRESULT started = m_file.startWriting(); started != AVIERR_OK)
        return started;
    // Skipped samples become empty chunks, which players show as the previous frame. They are
    // written explicitly, the leading ones too (the muxer fills only gaps after its first packet).
    while (m_nextPosition < start)
        if (const HRESULT result = writeChunk(m_nextPosition, 1, nullptr, 0, false, false); result != AVIERR_OK)
            return result;
    if (const HRESULT result = writeChunk(start, 1, bytes == 0 ? nullptr : data, bytes, keyFrame && bytes != 0, true);
        result != AVIERR_OK)
        return result;
    *bytesWritten = static_cast<LONG>(bytes);
    return AVIERR_OK;
}

HRESULT AviWriteStream::writeAudio(LONG start, LONG samples, const std::uint8_t* data, LONG size, LONG* bytesWritten)
{
    // dwSampleSize 0 means one chunk holds `samples` samples of any size (variable-rate audio).
    const std::int64_t bytes =
        m_info.dwSampleSize == 0 ? std::int64_t{size} : std::int64_t{samples} * m_info.dwSampleSize;
    if (bytes > size || bytes > 0x7FFFFFFF)
        return AVIERR_BADSIZE;
    if (samples == 0)
        return AVIERR_OK;
    if (const HRESULT started = m_file.startWriting(); started != AVIERR_OK)
        return started;
    if (start > m_nextPosition)
        if (const HRESULT result = writeAudioSilence(m_nextPosition, start - m_nextPosition); result != AVIERR_OK)
            return result;
    if (const HRESULT result = writeChunk(start, samples, data, static_cast<std::size_t>(bytes), true, true);
        result != AVIERR_OK)
        return result;
    *bytesWritten = static_cast<LONG>(bytes);
    return AVIERR_OK;
}

HRESULT AviWriteStream::writeAudioSilence(LONG start, LONG samples)
{
    // Audio chunks are counted in bytes, so a gap cannot be an empty chunk: it becomes silence,
    // which only uncompressed sound can express.
    if (!isPcm(m_stream->codecpar->codec_id) || m_info.dwSampleSize == 0)
        return AVIERR_UNSUPPORTED;
    constexpr std::size_t kSilenceChunkBytes = 64 * 1024;
    const LONG samplesPerChunk = std::max<LONG>(1, static_cast<LONG>(kSilenceChunkBytes / m_info.dwSampleSize));
    const std::vector<std::uint8_t> silence(static_cast<std::size_t>(std::min(samples, samplesPerChunk)) *
                                                m_info.dwSampleSize,
                                            silenceByte(m_stream->codecpar->codec_id));
    for (LONG done = 0; done < samples;) {
        const LONG count = std::min(samples - done, samplesPerChunk);
        const HRESULT result = writeChunk(start + done, count, silence.data(),
                                          static_cast<std::size_t>(count) * m_info.dwSampleSize, true, false);
        if (result != AVIERR_OK)
            return result;
        done += count;
    }
    return AVIERR_OK;
}

HRESULT AviWriteStream::writeChunk(LONG position, LONG samples, const std::uint8_t* data, std::size_t size,
                                   bool keyFrame, bool last)
{
    AVPacket& packet = *m_packet;
    av_packet_unref(&packet);
    // The packet borrows the caller's buffer: av_write_frame copies nothing it does not own, so
    // memory stays at one frame however long the movie.
    packet.data = const_cast<std::uint8_t*>(data);
    packet.size = static_cast<int>(size);
    packet.stream_index = m_stream->index;
    packet.pts = av_rescale_q(position, m_muxerUnit, m_stream->time_base);
    packet.dts = packet.pts;
    // Duration is what ends the stream: a longer one on the last packet would make the trailer pad
    // the stream with empty samples after it.
    packet.duration = av_rescale_q(samples, m_muxerUnit, m_stream->time_base);
    packet.flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
    // The first palette sent becomes the colour table of the stream format; each later one that
    // differs becomes a palette-change chunk in front of this sample. The muxer ignores palettes
    // on empty packets, so a table waits for the next picture (empty samples show the previous
    // picture, whose colours they keep).
    const FormatEntry* format = entryAt(position);
    const bool sendPalette =
        size > 0 && format != nullptr && !format->palette.empty() && format->palette != m_paletteSent;
    if (sendPalette) {
        std::uint8_t* side = av_packet_new_side_data(&packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (side == nullptr)
            throw std::bad_alloc();
        std::memset(side, 0, AVPALETTE_SIZE);
        std::memcpy(side, format->palette.data(),
                    std::min<std::size_t>(format->palette.size(), AVPALETTE_COUNT) * sizeof(std::uint32_t));
    }
    const HRESULT result = m_file.writePacket(packet, last);
    av_packet_unref(&packet);
    if (result != AVIERR_OK)
        return result;
    if (sendPalette)
        m_paletteSent = format->palette;
    m_nextPosition = position + samples;
    // Tables that only written samples used are dropped; `format` is not used past here.
    while (m_formats.size() > 1 && m_formats[1].position < m_nextPosition)
        m_formats.erase(m_formats.begin());
    m_info.dwSuggestedBufferSize = std::max<DWORD>(m_info.dwSuggestedBufferSize, static_cast<DWORD>(size));
    return AVIERR_OK;
}

} // namespace platform::avi
