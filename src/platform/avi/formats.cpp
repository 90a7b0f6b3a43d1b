/*
 * Translates stream formats between the Windows records an AVI stream carries (a BITMAPINFOHEADER
 * with its colour table or codec bytes, a WAVEFORMATEX with its extra bytes) and FFmpeg's
 * AVCodecParameters, in both directions. Codec identities go through FFmpeg's RIFF tag tables,
 * except uncompressed DIB video and PCM or float audio, which are mapped here. The readers check a
 * block's sizes before copying from it and return false on anything they cannot map; the writers
 * build a fresh block from the parameters. Colour tables travel as 0xAARRGGBB values.
 */
#include "platform/avi/formats.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::avi {
namespace {

using TagTables = std::array<const AVCodecTag*, 2>;

// av_codec_get_tag and av_codec_get_id take a list of tables ended by a null pointer, hence the
// second element.
TagTables videoTags()
{
    return {avformat_get_riff_video_tags(), nullptr};
}

TagTables audioTags()
{
    return {avformat_get_riff_audio_tags(), nullptr};
}

template <typename Record> void appendRecord(std::vector<std::uint8_t>& out, const Record& record)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof record);
    std::memcpy(out.data() + at, &record, sizeof record);
}

// biSizeImage of `rows` rows; 0 (size not given) when a damaged header's size does not fit.
DWORD imageBytes(std::int64_t rowBytes, int rows)
{
    // Dividing keeps the check itself from overflowing: with 4000-byte rows, at most 1073741 rows
    // fit in a DWORD.
    if (rowBytes <= 0 || rows <= 0 || rowBytes > std::int64_t{0xFFFFFFFF} / rows)
        return 0;
    return static_cast<DWORD>(rowBytes * rows);
}

int rawBitCount(const AVCodecParameters& parameters)
{
    // The coded depth wins when given; otherwise the pixel format decides, and any format not
    // listed is written as 24 bits.
    if (parameters.bits_per_coded_sample > 0)
        return parameters.bits_per_coded_sample;
    switch (parameters.format) {
    case AV_PIX_FMT_PAL8:
    case AV_PIX_FMT_GRAY8:
        return 8;
    case AV_PIX_FMT_RGB555LE:
        return 16;
    case AV_PIX_FMT_BGR24:
        return 24;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0:
        return 32;
    default:
        return 24;
    }
}

AVCodecID pcmCodec(WORD tag, int bitsPerSample)
{
    // 8-bit PCM is unsigned and wider PCM signed little-endian; a width not listed gives
    // AV_CODEC_ID_NONE, so the caller falls back on FFmpeg's tag table.
    if (tag == WAVE_FORMAT_PCM || tag == 0xFFFE) {
        switch (bitsPerSample) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 16:
            return AV_CODEC_ID_PCM_S16LE;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    if (tag == 3) { // IEEE float
        if (bitsPerSample == 32)
            return AV_CODEC_ID_PCM_F32LE;
        if (bitsPerSample == 64)
            return AV_CODEC_ID_PCM_F64LE;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

bool setExtradata(AVCodecParameters& parameters, std::span<const std::uint8_t> bytes)
{
    // The old block is freed first, so after an empty span or a failed allocation extradata is
    // null and its size 0.
    av_freep(&parameters.extradata);
    parameters.extradata_size = 0;
    if (bytes.empty())
        return true;
    // av_mallocz zeroes the padding FFmpeg wants past the end of extradata.
    parameters.extradata = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters.extradata == nullptr)
        return false;
    std::memcpy(parameters.extradata, bytes.data(), bytes.size());
    parameters.extradata_size = static_cast<int>(bytes.size());
    return true;
}

BITMAPINFOHEADER dibHeader(int width, int height, int bitCount, int colorCount)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(dibRowBytes(width, bitCount) * height);
    // No colour table is appended here; probeFormat adds its own after the header.
    header.biClrUsed = static_cast<DWORD>(colorCount);
    return header;
}

int colorTableEntries(const BITMAPINFOHEADER& header)
{
    if (header.biBitCount > 8)
        return header.biClrUsed > 256 ? 256 : static_cast<int>(header.biClrUsed);
    const int full = 1 << header.biBitCount;
    // Above 8 bits biClrUsed counts as given, capped at 256. At 8 bits or fewer, 0 or a count
    // beyond the depth means the full table: a 4-bit header gives 16 for biClrUsed 0 or 20, and 10
    // for 10.
    if (header.biClrUsed == 0 || header.biClrUsed > static_cast<DWORD>(full))
        return full;
    return static_cast<int>(header.biClrUsed);
}

RGBQUAD quadFromArgb(std::uint32_t argb)
{
    // RGBQUAD holds blue, green, red, reserved: 0xFF336699 becomes blue 0x99, green 0x66, red
    // 0x33, and the alpha byte is dropped; argbFromQuad brings every colour back opaque.
    return RGBQUAD{static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                   static_cast<std::uint8_t>(argb >> 16), 0};
}

std::uint32_t argbFromQuad(const RGBQUAD& quad)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(quad.rgbRed) << 16) |
           (static_cast<std::uint32_t>(quad.rgbGreen) << 8) | quad.rgbBlue;
}

std::vector<std::uint8_t> videoFormatFromCodec(const AVCodecParameters& parameters,
                                               std::span<const std::uint32_t> palette)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = parameters.width;
    header.biHeight = parameters.height;
    header.biPlanes = 1;
    // Only raw video with no tag or the DIB tag is written uncompressed; any other tag keeps its
    // own compression code.
    const bool raw = parameters.codec_id == AV_CODEC_ID_RAWVIDEO &&
                     (parameters.codec_tag == 0 || parameters.codec_tag == comptypeDIB);
    std::vector<std::uint8_t> out;
    if (raw) {
        header.biBitCount = static_cast<WORD>(rawBitCount(parameters));
        header.biCompression = BI_RGB;
        header.biSizeImage = imageBytes(dibRowBytes(parameters.width, header.biBitCount), parameters.height);
        if (header.biBitCount <= 8) {
            // The table has as many entries as the palette, capped at the depth's full size: a
            // 300-entry palette at 8 bits writes 256, and an empty palette writes biClrUsed 0 and
            // no table.
            const std::size_t entries = std::min<std::size_t>(palette.size(), std::size_t{1} << header.biBitCount);
            header.biClrUsed = static_cast<DWORD>(entries);
            appendRecord(out, header);
            for (std::size_t i = 0; i < entries; ++i)
                appendRecord(out, quadFromArgb(palette[i]));
            return out;
        }
        appendRecord(out, header);
        return out;
    }
    // For compressed video the depth defaults to 24, and the image size is estimated at 3 bytes a
    // pixel without row padding: 97 x 61 gives 291 * 61 = 17751.
    header.biBitCount = static_cast<WORD>(parameters.bits_per_coded_sample > 0 ? parameters.bits_per_coded_sample : 24);
    header.biCompression = parameters.codec_tag;
    // Without a tag in the parameters the code comes from FFmpeg's table for the codec id, 0 when
    // the table has none.
    if (header.biCompression == 0)
        header.biCompression = av_codec_get_tag(videoTags().data(), parameters.codec_id);
    header.biSizeImage = imageBytes(std::int64_t{parameters.width} * 3, parameters.height);
    appendRecord(out, header);
    // Extra data follows the header while biSize stays the bare header's size, matching
    // codecFromVideoFormat, which reads everything after biSize back as extra data.
    if (parameters.extradata != nullptr && parameters.extradata_size > 0)
        out.insert(out.end(), parameters.extradata, parameters.extradata + parameters.extradata_size);
    return out;
}

std::vector<std::uint8_t> audioFormatFromCodec(const AVCodecParameters& parameters)
{
    WAVEFORMATEX wave{};
    const bool pcm = parameters.codec_id == AV_CODEC_ID_PCM_U8 || parameters.codec_id == AV_CODEC_ID_PCM_S16LE ||
                     parameters.codec_id == AV_CODEC_ID_PCM_S24LE || parameters.codec_id == AV_CODEC_ID_PCM_S32LE;
    const bool floating = parameters.codec_id == AV_CODEC_ID_PCM_F32LE || parameters.codec_id == AV_CODEC_ID_PCM_F64LE;
    const int channels = parameters.ch_layout.nb_channels;
    wave.nChannels = static_cast<WORD>(channels);
    wave.nSamplesPerSec = static_cast<DWORD>(parameters.sample_rate);
    // PCM and float records follow from the codec alone: 16-bit stereo at 44100 Hz gives
    // nBlockAlign 4 and 176400 bytes a second.
    if (pcm || floating) {
        const int bits = av_get_bits_per_sample(parameters.codec_id);
        wave.wFormatTag = pcm ? WAVE_FORMAT_PCM : 3;
        wave.wBitsPerSample = static_cast<WORD>(bits);
        wave.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
        wave.cbSize = 0;
        std::vector<std::uint8_t> out;
        appendRecord(out, wave);
        return out;
    }
    // Other codecs take tag, block and rate from the parameters; an unknown bit rate of 0 gives
    // nAvgBytesPerSec 0.
    wave.wFormatTag = static_cast<WORD>(parameters.codec_tag);
    if (wave.wFormatTag == 0)
        wave.wFormatTag = static_cast<WORD>(av_codec_get_tag(audioTags().data(), parameters.codec_id));
    wave.wBitsPerSample = static_cast<WORD>(parameters.bits_per_coded_sample);
    wave.nBlockAlign = static_cast<WORD>(parameters.block_align);
    wave.nAvgBytesPerSec = static_cast<DWORD>(parameters.bit_rate / 8);
    // cbSize is a WORD, so at most 65535 extra bytes are written, and a negative size counts as
    // none.
    const int extra = std::clamp(parameters.extradata_size, 0, 0xFFFF);
    wave.cbSize = static_cast<WORD>(extra);
    std::vector<std::uint8_t> out;
    appendRecord(out, wave);
    if (extra > 0)
        out.insert(out.end(), parameters.extradata, parameters.extradata + extra);
    return out;
}

void readColorTable(const BITMAPINFOHEADER& header, std::span<const std::uint8_t> table,
                    std::vector<std::uint32_t>& palette)
{
    // A short table gives fewer entries rather than a read past the block.
    const std::size_t entries =
        std::min<std::size_t>(static_cast<std::size_t>(colorTableEntries(header)), table.size() / 4);
    palette.assign(entries, 0xFF000000u);
    for (std::size_t i = 0; i < entries; ++i) {
        RGBQUAD quad;
        std::memcpy(&quad, table.data() + 4 * i, sizeof quad);
        palette[i] = argbFromQuad(quad);
    }
}

bool codecFromVideoFormat(std::span<const std::uint8_t> format, AVCodecParameters& parameters,
                          std::vector<std::uint32_t>* palette)
{
    if (format.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    // A biSize larger than the basic header is accepted and skipped; the width must be 1 to 32767
    // and the height nonzero within 32767 either way.
    if (header.biSize < sizeof header || header.biSize > format.size() || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biWidth > 32767 || header.biHeight > 32767 || header.biHeight < -32767)
        return false;
    // A false return from here on leaves the parameters partly filled in.
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.width = header.biWidth;
    parameters.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // The stored depth is kept, so 1- and 4-bit frames are marked PAL8 yet report 1 or 4 here.
    parameters.bits_per_coded_sample = header.biBitCount;
    const auto afterHeader = format.subspan(header.biSize);
    if (header.biCompression == BI_RGB || header.biCompression == comptypeDIB) {
        parameters.codec_id = AV_CODEC_ID_RAWVIDEO;
        parameters.codec_tag = 0;
        switch (header.biBitCount) {
        case 1:
        case 4:
        case 8:
            parameters.format = AV_PIX_FMT_PAL8;
            if (palette != nullptr)
                readColorTable(header, afterHeader, *palette);
            break;
        case 16:
            parameters.format = AV_PIX_FMT_RGB555LE;
            break;
        case 24:
            parameters.format = AV_PIX_FMT_BGR24;
            break;
        case 32:
            parameters.format = AV_PIX_FMT_BGRA;
            break;
        default:
            return false;
        }
        // Uncompressed video has no extra data, so any left in the parameters is cleared.
        return setExtradata(parameters, {});
    }
    const AVCodecID id = av_codec_get_id(videoTags().data(), header.biCompression);
    if (id == AV_CODEC_ID_NONE)
        return false;
    parameters.codec_id = id;
    parameters.codec_tag = header.biCompression;
    if (id == AV_CODEC_ID_MSRLE && (header.biBitCount == 4 || header.biBitCount == 8)) {
        // Run-length frames are indices into the colour table behind the header, which the muxer
        // then writes as the stream's table and follows with palette changes.
        parameters.format = AV_PIX_FMT_PAL8;
        if (palette != nullptr)
            readColorTable(header, afterHeader, *palette);
    }
    // Everything after biSize becomes extra data, the colour table of a run-length stream
    // included.
    return setExtradata(parameters, afterHeader);
}

bool codecFromAudioFormat(std::span<const std::uint8_t> format, AVCodecParameters& parameters)
{
    // A plain PCMWAVEFORMAT (16 bytes, no cbSize) is accepted too.
    if (format.size() < 16)
        return false;
    WAVEFORMATEX wave{};
    // Only the bytes present are copied; a 16-byte block leaves cbSize at 0 from the zeroed
    // record.
    std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
    if (format.size() < sizeof wave)
        wave.cbSize = 0;
    // These checks come before any field of the parameters is touched, so this failure leaves them
    // as they were.
    if (wave.nChannels == 0 || wave.nChannels > 64 || wave.nSamplesPerSec == 0)
        return false;
    parameters.codec_type = AVMEDIA_TYPE_AUDIO;
    // The PCM mapping comes first, so the listed PCM and float widths do not depend on the tag
    // table.
    AVCodecID id = pcmCodec(wave.wFormatTag, wave.wBitsPerSample);
    if (id == AV_CODEC_ID_NONE)
        id = av_codec_get_id(audioTags().data(), wave.wFormatTag);
    if (id == AV_CODEC_ID_NONE)
        return false;
    parameters.codec_id = id;
    parameters.codec_tag = wave.wFormatTag;
    parameters.sample_rate = static_cast<int>(wave.nSamplesPerSec);
    // The old layout is released before the default one for this channel count replaces it.
    av_channel_layout_uninit(&parameters.ch_layout);
    av_channel_layout_default(&parameters.ch_layout, wave.nChannels);
    parameters.block_align = wave.nBlockAlign;
    parameters.bit_rate = std::int64_t{wave.nAvgBytesPerSec} * 8;
    parameters.bits_per_coded_sample = wave.wBitsPerSample;
    std::span<const std::uint8_t> extra;
    // cbSize counts only as far as bytes exist: cbSize 22 with 10 bytes after the record gives 10
    // bytes of extra data.
    if (format.size() > sizeof wave)
        extra = format.subspan(sizeof wave, std::min<std::size_t>(wave.cbSize, format.size() - sizeof wave));
    return setExtradata(parameters, extra);
}

} // namespace platform::avi
