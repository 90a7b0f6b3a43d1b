/*
 * Describes one stream of a file opened for reading, using FFmpeg's AVStream together with the
 * optional AVI 'strl' header. The record, format blocks and frame decompressors are all built from
 * these two sources. Uncompressed streams with a usable bitmap header get a RawDibLayout and are
 * described as bottom-up DIBs. Paletted uncompressed and run-length streams report the colour
 * table in force at a position, taken from a palette index that is scanned once on demand and
 * shared. The mutex guards the parked decoder state and the palette index, which getFrameOpen,
 * parkDecoder, info and paletteIndex reach from different decompressors.
 */
#include "platform/avi/avireadstream.h"

#include "platform/avi/avireadfile.h"
#include "platform/avi/avireadframes.h"
#include "platform/avi/formats.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform::avi {
namespace {

// Rows of a picture whose height may be negative (top-down). In 64 bits, because a header's
// INT_MIN has no positive counterpart in an int.
std::int64_t rowCount(std::int64_t height)
{
    // For example, a header height of INT_MIN gives 2147483648 here, which the 32767 limit in
    // rawLayoutOf then refuses.
    return height < 0 ? -height : height;
}

// Only raw video whose strf is BI_RGB or DIB at 1, 4, 8 or 24 bits with sides of 1 to 32767 gets a
// layout. Anything else returns nullopt and is handled through the codec path.
std::optional<RawDibLayout> rawLayoutOf(const AVStream& stream, const AviStreamHeader* header)
{
    if (header == nullptr || stream.codecpar->codec_id != AV_CODEC_ID_RAWVIDEO)
        return std::nullopt;
    const auto bitmap = header->bitmapHeader();
    if (!bitmap || (bitmap->biCompression != BI_RGB && bitmap->biCompression != comptypeDIB))
        return std::nullopt;
    const int bits = bitmap->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return std::nullopt;
    if (bitmap->biWidth <= 0 || bitmap->biHeight == 0 || bitmap->biWidth > 32767 || rowCount(bitmap->biHeight) > 32767)
        return std::nullopt;
    RawDibLayout layout;
    layout.width = bitmap->biWidth;
    // A biHeight of -240 gives height 240 with topDown true.
    layout.height = static_cast<int>(rowCount(bitmap->biHeight));
    layout.bitCount = bits;
    layout.topDown = bitmap->biHeight < 0;
    layout.colorCount = bits <= 8 ? colorTableEntries(*bitmap) : 0;
    return layout;
}

// The colour table that follows the bitmap header of the stream format, as 0xAARRGGBB entries.
Palette formatPalette(const AviStreamHeader* header)
{
    // There are always 256 opaque black entries, so entries the format does not supply stay black.
    Palette palette(256, 0xFF000000u);
    if (header == nullptr)
        return palette;
    const auto bitmap = header->bitmapHeader();
    if (!bitmap || bitmap->biBitCount > 8)
        return palette;
    // bitmapHeader guarantees biSize <= format.size(), so this cannot wrap. For example, a
    // 1064-byte format with biSize 40 leaves room for 256 entries.
    const std::size_t available = (header->format.size() - bitmap->biSize) / 4;
    const std::size_t entries = std::min<std::size_t>(static_cast<std::size_t>(colorTableEntries(*bitmap)), available);
    for (std::size_t i = 0; i < entries; ++i) {
        RGBQUAD quad;
        std::memcpy(&quad, header->format.data() + bitmap->biSize + 4 * i, sizeof quad);
        palette[i] = argbFromQuad(quad);
    }
    return palette;
}

} // namespace

// m_raw and m_initialPalette are computed once from the header. The addRef is balanced by the
// release in the destructor.
AviReadStream::AviReadStream(AviReadFile& file, int streamIndex, const AviStreamHeader* header)
    : m_file(file), m_streamIndex(streamIndex), m_stream(file.stream(streamIndex)), m_header(header),
      m_raw(rawLayoutOf(*m_stream, header)), m_initialPalette(formatPalette(header))
{
    m_file.addRef();
}

AviReadStream::~AviReadStream()
{
    // Decoders first: they belong to the file's path, which the release below may end.
    m_parked = {};
    m_file.release();
}

bool AviReadStream::paletted() const
{
    // The raw layout decides when there is one; otherwise a video codec reporting 1 to 8 coded
    // bits counts as paletted.
    if (m_raw)
        return m_raw->bitCount <= 8;
    const int bits = m_stream->codecpar->bits_per_coded_sample;
    return m_stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && bits > 0 && bits <= 8;
}

LONG AviReadStream::length()
{
    return static_cast<LONG>(m_file.streamLength(m_streamIndex));
}

HRESULT AviReadStream::info(AVISTREAMINFO& info)
{
    const AVCodecParameters& codec = *m_stream->codecpar;
    info = AVISTREAMINFO{};
    info.fccType = m_file.streamType(m_streamIndex);
    info.fccHandler = codec.codec_tag;
    // The time base maps straight onto scale and rate, so 1/25 gives dwScale 1 and dwRate 25.
    info.dwScale = static_cast<DWORD>(m_stream->time_base.num);
    info.dwRate = static_cast<DWORD>(m_stream->time_base.den);
    info.dwLength = static_cast<DWORD>(length());
    if (m_header != nullptr) {
        // Only the disabled and format-change bits of the strh flags pass through.
        info.dwFlags = m_header->flags & (AVISTREAMINFO_DISABLED | AVISTREAMINFO_FORMATCHANGES);
        info.dwSuggestedBufferSize = m_header->suggestedBufferSize;
        info.dwQuality = m_header->quality;
    }
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        // Without a header, PCM uses block_align as its sample size; 16-bit stereo, for example,
        // gives 4.
        if (m_header != nullptr)
            info.dwSampleSize = m_header->sampleSize;
        else if (av_get_bits_per_sample(codec.codec_id) > 0) // PCM: one block per sample
            info.dwSampleSize = static_cast<DWORD>(std::max(codec.block_align, 0));
    }
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        info.rcFrame.right = static_cast<std::int16_t>(std::clamp(codec.width, 0, 32767));
        info.rcFrame.bottom = static_cast<std::int16_t>(std::clamp<std::int64_t>(rowCount(codec.height), 0, 32767));
    }
    {
        std::lock_guard lock(m_mutex);
        // info never builds the index, so format changes are reported only after some other call
        // has built it.
        if (m_paletteIndex != nullptr && m_paletteIndex->changeCount() > 0) {
            info.dwFlags |= AVISTREAMINFO_FORMATCHANGES;
            info.dwFormatChangeCount = static_cast<DWORD>(m_paletteIndex->changeCount());
        }
    }
    // info was zeroed above, so the last byte of szName stays a terminator.
    if (const AVDictionaryEntry* title = av_dict_get(m_stream->metadata, "title", nullptr, 0))
        std::strncpy(info.szName, title->value, sizeof info.szName - 1);
    return AVIERR_OK;
}

std::shared_ptr<const PaletteIndex> AviReadStream::paletteIndex()
{
    std::lock_guard lock(m_mutex);
    // The scan runs while the lock is held, so concurrent first callers wait for it instead of
    // scanning the file twice.
    if (m_paletteIndex == nullptr)
        m_paletteIndex =
            std::make_shared<const PaletteIndex>(PaletteIndex::scan(m_file.path(), m_streamIndex, m_initialPalette));
    return m_paletteIndex;
}

std::vector<std::uint8_t> AviReadStream::videoFormat(LONG position)
{
    // Compressed streams take their format from the codec. MSRLE at a position past 0 has its
    // table entries overwritten in place after the bitmap header.
    if (!m_raw) {
        std::vector<std::uint8_t> bytes = videoFormatFromCodec(*m_stream->codecpar, {});
        // Run-length frames are indices, so their table changes with palette chunks just as an
        // uncompressed stream's does; the table sits where the codec data goes.
        if (m_stream->codecpar->codec_id != AV_CODEC_ID_MSRLE || !paletted() || position <= 0 ||
            bytes.size() <= sizeof(BITMAPINFOHEADER))
            return bytes;
        const Palette& palette = paletteIndex()->at(position);
        // The copy is bounded both by the table bytes present after the header and by the
        // palette's 256 entries.
        const std::size_t entries = std::min((bytes.size() - sizeof(BITMAPINFOHEADER)) / 4, palette.size());
        for (std::size_t i = 0; i < entries; ++i) {
            const RGBQUAD quad = quadFromArgb(palette[i]);
            std::memcpy(bytes.data() + sizeof(BITMAPINFOHEADER) + 4 * i, &quad, sizeof quad);
        }
        return bytes;
    }
    // Described as the frames come out of the decompressor: bottom-up, with the colour table in
    // force at `position` (the index is only built when a later position asks for it).
    CodecParametersPtr codec(avcodec_parameters_alloc());
    if (codec == nullptr || avcodec_parameters_copy(codec.get(), m_stream->codecpar) < 0)
        return {};
    // The layout's width and the positive row count replace the codec's values, so the described
    // frames are bottom-up.
    codec->width = m_raw->width;
    codec->height = m_raw->height;
    codec->codec_tag = 0;
    codec->bits_per_coded_sample = m_raw->bitCount;
    if (m_raw->bitCount > 8)
        return videoFormatFromCodec(*codec, {});
    // Position 0 uses the format's own table and so never triggers the index scan.
    const Palette& palette = position > 0 ? paletteIndex()->at(position) : m_initialPalette;
    return videoFormatFromCodec(*codec, std::span(palette).first(static_cast<std::size_t>(m_raw->colorCount)));
}

HRESULT AviReadStream::readFormat(LONG position, void* format, LONG* formatSize)
{
    std::vector<std::uint8_t> bytes;
    switch (m_stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // The position is clamped into [0, length-1]; an empty stream clamps to 0.
        bytes = videoFormat(std::clamp<LONG>(position, 0, std::max<LONG>(length() - 1, 0)));
        break;
    case AVMEDIA_TYPE_AUDIO:
        bytes = audioFormatFromCodec(*m_stream->codecpar);
        break;
    default:
        break;
    }
    if (bytes.empty())
        return AVIERR_NODATA;
    // A null buffer is a size query. Otherwise the copy is truncated to *formatSize, and the count
    // actually copied is written back.
    if (format == nullptr) {
        *formatSize = static_cast<LONG>(bytes.size());
        return AVIERR_OK;
    }
    const auto copied = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(*formatSize));
    std::memcpy(format, bytes.data(), copied);
    *formatSize = static_cast<LONG>(copied);
    return AVIERR_OK;
}

PGETFRAME AviReadStream::getFrameOpen(const BITMAPINFOHEADER* wanted)
{
    if (m_stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return nullptr;
    bool always24 = false;
    // A bit count of 0 asks for the default output. Otherwise only 24-bit BI_RGB is accepted, at
    // the stream's width and row count, where 0 matches any value.
    if (wanted != nullptr && wanted->biBitCount != 0) {
        const bool sizeMatches =
            (wanted->biWidth == 0 || wanted->biWidth == m_stream->codecpar->width) &&
            (wanted->biHeight == 0 || rowCount(wanted->biHeight) == rowCount(m_stream->codecpar->height));
        if (wanted->biBitCount != 24 || wanted->biCompression != BI_RGB || !sizeMatches)
            return nullptr;
        always24 = true;
    }
    DecoderState state;
    {
        std::lock_guard lock(m_mutex);
        // Moving the state out leaves m_parked empty, so two decompressors open at once never
        // share a decoder; the second one opens its own.
        state = std::move(m_parked);
    }
    if (state.decoder == nullptr) {
        FrameDecoder::PaletteIndexSource indexSource;
        if (paletted())
            indexSource = [this] { return paletteIndex(); };
        state.decoder =
            FrameDecoder::open(m_file.path(), m_streamIndex, m_raw, m_initialPalette, std::move(indexSource));
        if (state.decoder == nullptr)
            return nullptr;
    }
    return new AviReadFrames(*this, std::move(state), length(), m_stream->codecpar->width,
                             static_cast<int>(std::min<std::int64_t>(rowCount(m_stream->codecpar->height), INT_MAX)),
                             always24);
}

std::optional<StreamSource> AviReadStream::source() const
{
    return StreamSource{m_file.path(), m_streamIndex};
}

void AviReadStream::parkDecoder(DecoderState state)
{
    // Any state already parked is replaced and destroyed here; only the last decompressor closed
    // is kept.
    std::lock_guard lock(m_mutex);
    m_parked = std::move(state);
}

} // namespace platform::avi
