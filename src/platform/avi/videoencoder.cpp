/*
 * Turns uncompressed DIB frames into the packets of a compressed AVI video stream. open finds the
 * compressor by its FOURCC in a fixed table, reads the BITMAPINFOHEADER of the input, and then
 * either builds an RleEncoder for the run-length entry or opens an FFmpeg encoder whose pixel
 * format, time base and settings come from the entry and the AVICOMPRESSOPTIONS; in both cases it
 * also builds the compressed format block the stream header carries. encode reads the frame's rows
 * from the top down, whatever the storage order, fills the encoder's input (palette indices,
 * RGB555 copied as is, BGR24, or BGR24 run through swscale) and collects whatever packets are
 * ready. Width, height and depth are fixed by the first format; changeFormat, compressedFormatFor
 * and sameColorTable only let the colour table change. After drain, encode refuses any further
 * frame.
 */
#include "platform/avi/videoencoder.h"

#include "platform/avi/formats.h"
#include "platform/avi/rleencoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::avi {
namespace {

// The array size of 5 counts the terminating nul, so only four-character literals compile; the
// letters go in byte order as mmioFOURCC packs them.
constexpr FOURCC fourcc(const char (&text)[5])
{
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// The compressors that fit an AVI file. Lossy encoders get YUV (or RGB555 for Video 1, RGB24 for
// Cinepak, the only formats they take); lossless ones get an RGB layout so decoded frames come
// back bit for bit.
// Which settings each one uses: Video 1 has a fixed quality; ZMBV, FFV1 and the run-length
// compressor are lossless but code from earlier frames, so they do have key frames.
constexpr std::array<CompressorEntry, 14> kCompressors{{
    {fourcc("MSVC"), "msvideo1", AV_PIX_FMT_RGB555LE, false, false, 16, false, true, false},
    {fourcc("CRAM"), "msvideo1", AV_PIX_FMT_RGB555LE, false, false, 16, false, true, false},
    {fourcc("cvid"), "cinepak", AV_PIX_FMT_RGB24, false, false, 24, true, true, false},
    {fourcc("MJPG"), "mjpeg", AV_PIX_FMT_YUV420P, false, false, 24, true, false, true},
    {fourcc("FMP4"), "mpeg4", AV_PIX_FMT_YUV420P, false, false, 24, true, true, true},
    {fourcc("XVID"), "mpeg4", AV_PIX_FMT_YUV420P, false, false, 24, true, true, true},
    {fourcc("HFYU"), "huffyuv", AV_PIX_FMT_RGB24, false, true, 24, false, false, false},
    {fourcc("FFVH"), "ffvhuff", AV_PIX_FMT_RGB24, false, true, 24, false, false, false},
    {fourcc("ULRG"), "utvideo", AV_PIX_FMT_GBRP, false, true, 24, false, false, false},
    {fourcc("FFV1"), "ffv1", AV_PIX_FMT_BGR0, false, true, 32, false, true, false},
    {fourcc("ZMBV"), "zmbv", AV_PIX_FMT_BGR0, true, true, 32, false, true, false},
    {fourcc("MPNG"), "png", AV_PIX_FMT_RGB24, true, true, 24, false, false, false},
    {fourcc("H264"), "libx264", AV_PIX_FMT_YUV420P, false, false, 24, true, true, true},
    {fourcc("MRLE"), "msrle", AV_PIX_FMT_PAL8, true, true, 8, false, true, false, true,
     "Run-length encoding, 16 and 256 colours"},
}};

// Each of the four bytes is upper-cased on its own, so that a lookup ignores case: "xvid" and
// "XviD" both become "XVID".
FOURCC upperFourcc(FOURCC code)
{
    FOURCC result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>(code >> shift);
        result |= static_cast<FOURCC>(std::toupper(c)) << shift;
    }
    return result;
}

// Entries are told apart by their FFmpeg encoder name, so MSVC and CRAM, both "msvideo1", always
// get the same settings.
bool isEncoder(const CompressorEntry& entry, const char* name)
{
    return std::strcmp(entry.encoder, name) == 0;
}

// quality 0..10000 (anything above: the default 7500) -> 0 (best) .. 1 (worst). Squared so
// that the upper half of the range, where callers live, spreads over the good quantisers.
double lossFromQuality(DWORD quality)
{
    // Worked numbers: 7500 gives 0.25 before squaring and 0.0625 after; 5000 gives 0.25; 0 gives
    // 1; 10000 gives 0.
    const double q = quality > 10000 ? 7500.0 : static_cast<double>(quality);
    const double loss = 1.0 - q / 10000.0;
    return loss * loss;
}

void applyOptions(const CompressorEntry& entry, const AVICOMPRESSOPTIONS& options, AVCodecContext& context)
{
    const double loss = lossFromQuality(options.dwQuality);
    const std::int64_t bitsPerSecond = std::int64_t{options.dwBytesPerSecond} * 8;
    // Clamped so that the DWORD fits an int; 0 leaves the interval to the encoder.
    const int keyEvery = options.dwKeyFrameEvery > 0x7FFF ? 0x7FFF : static_cast<int>(options.dwKeyFrameEvery);

    if (isEncoder(entry, "libx264")) {
        // crf 12 (quality 10000) .. 51 (quality 0); 7500 gives about 14, visually clean.
        const double crf = 12.0 + 39.0 * loss;
        av_opt_set_double(context.priv_data, "crf", crf, 0);
        // Without B-frames the encoder does not reorder frames, so packets come out in the order
        // their frames went in.
        context.max_b_frames = 0;
        if (keyEvery > 0) {
            context.gop_size = keyEvery;
            context.keyint_min = keyEvery;
            // A fixed interval asked for is kept: no extra key frames at scene cuts.
            av_opt_set_int(context.priv_data, "sc_threshold", 0, 0);
        }
        // A byte rate asked for only caps the rate, with a buffer of one second's bits; crf still
        // sets the quality. The buffer is clamped because rc_buffer_size is an int.
        if (bitsPerSecond > 0) {
            context.rc_max_rate = bitsPerSecond;
            context.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(bitsPerSecond, INT32_MAX));
        }
        return;
    }

    const bool quantised = isEncoder(entry, "mpeg4") || isEncoder(entry, "mjpeg") || isEncoder(entry, "cinepak") ||
                           isEncoder(entry, "msvideo1");
    if (quantised) {
        // Quantiser 1..31 as the MPEG-family encoders take it, in lambda units.
        const int qscale = static_cast<int>(std::lround(1.0 + 30.0 * loss));
        // Only mpeg4 and mjpeg are given a bit rate; for Cinepak and Video 1 a byte rate is
        // ignored and the fixed quantiser applies.
        const bool rateControlled = bitsPerSecond > 0 && (isEncoder(entry, "mpeg4") || isEncoder(entry, "mjpeg"));
        if (rateControlled) {
            context.bit_rate = bitsPerSecond;
            context.rc_max_rate = bitsPerSecond;
            context.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(bitsPerSecond, INT32_MAX));
        } else {
            // These encoders read the quantiser of each frame from the frame (see encode()).
            context.flags |= AV_CODEC_FLAG_QSCALE;
            // global_quality is in lambda units; encode() copies it into each frame's quality
            // while the QSCALE flag is set.
            context.global_quality = qscale * FF_QP2LAMBDA;
        }
    }
    if (isEncoder(entry, "mpeg4"))
        context.max_b_frames = 0;
    if (keyEvery > 0) {
        context.gop_size = keyEvery;
        // Cinepak and ZMBV take their key-frame interval from keyint_min; Video 1 counts the
        // frames after a key frame and needs one less.
        context.keyint_min = isEncoder(entry, "msvideo1") ? keyEvery - 1 : keyEvery;
    }
}

} // namespace

std::span<const CompressorEntry> compressorTable()
{
    // A view of the static table, so it stays valid for the whole program.
    return kCompressors;
}

const CompressorEntry* findCompressor(FOURCC code)
{
    // The first entry whose upper-cased code matches is returned; null when none matches.
    const FOURCC wanted = upperFourcc(code);
    for (const auto& entry : kCompressors)
        if (upperFourcc(entry.fourcc) == wanted)
            return &entry;
    return nullptr;
}

bool isFullFramesFourcc(FOURCC code)
{
    // A zero handler or the DIB code, in any case, means the frames are stored uncompressed.
    return code == 0 || upperFourcc(code) == comptypeDIB;
}

bool framesKeepColorTable(FOURCC code)
{
    // Only the run-length entry qualifies; since the lookup ignores case, "mrle" counts too.
    const CompressorEntry* entry = findCompressor(code);
    return entry != nullptr && entry->fourcc == fourcc("MRLE");
}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::readInputFormat(std::span<const std::uint8_t> inputFormat, bool first)
{
    // The header is copied out because the span need not be aligned. biSize must lie inside the
    // block, since the colour table is read from the bytes after it.
    if (inputFormat.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, inputFormat.data(), sizeof header);
    if (header.biSize < sizeof header || header.biSize > inputFormat.size())
        return false;
    if (header.biCompression != BI_RGB && header.biCompression != comptypeDIB)
        return false;
    const int bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (header.biWidth <= 0 || header.biWidth > 32767 || header.biHeight == 0 || header.biHeight > 32767 ||
        header.biHeight < -32767)
        return false;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // A later format must keep width, height and depth; its orientation is not checked again, and
    // m_bottomUp stays as the first format set it.
    if (!first && (header.biWidth != m_width || height != m_height || bits != m_bitCount))
        return false;
    if (first) {
        m_width = header.biWidth;
        m_height = height;
        m_bitCount = bits;
        m_bottomUp = header.biHeight > 0;
    }
    // Only depths of 8 bits or fewer touch m_palette; for deeper formats it keeps what it had.
    if (bits <= 8) {
        // A short colour table leaves the missing entries black rather than reading past the block.
        const auto table = inputFormat.subspan(header.biSize);
        const std::size_t entries =
            std::min<std::size_t>(static_cast<std::size_t>(colorTableEntries(header)), table.size() / 4);
        // The whole 256-entry table is reset first, so entries a new, shorter table leaves out
        // turn opaque black instead of keeping the earlier colours.
        std::fill(std::begin(m_palette), std::end(m_palette), 0xFF000000u);
        for (std::size_t i = 0; i < entries; ++i) {
            RGBQUAD quad;
            std::memcpy(&quad, table.data() + 4 * i, sizeof quad);
            m_palette[i] = argbFromQuad(quad);
        }
    }
    return true;
}

HRESULT VideoEncoder::open(const AVICOMPRESSOPTIONS& options, std::span<const std::uint8_t> inputFormat, DWORD scale,
                           DWORD rate, std::unique_ptr<VideoEncoder>& encoder)
{
    // The output is cleared first, so on every failure the caller is left with null; the
    // half-built encoder in `made` is freed on each early return.
    encoder.reset();
    const CompressorEntry* entry = findCompressor(options.fccHandler);
    if (entry == nullptr)
        return AVIERR_NOCOMPRESSOR;
    // The run-length entry is coded by RleEncoder and never goes through FFmpeg.
    if (entry->ownEncoder)
        return openRunLength(*entry, options, inputFormat, encoder);
    const AVCodec* codec = avcodec_find_encoder_by_name(entry->encoder);
    if (codec == nullptr)
        return AVIERR_NOCOMPRESSOR;

    std::unique_ptr<VideoEncoder> made(new VideoEncoder);
    made->m_entry = entry;
    if (!made->readInputFormat(inputFormat, true))
        return AVIERR_BADFORMAT;

    // Paletted input goes to encoders that take a palette as PAL8 indices; every other input is
    // turned into the entry's RGB layout.
    AVPixelFormat format = entry->rgbFormat;
    if (made->m_bitCount <= 8 && entry->takesPalette) {
        format = AV_PIX_FMT_PAL8;
        made->m_paletteInput = true;
    }
    // 4:2:0 needs even sizes in x264; an odd frame keeps full chroma instead.
    if (isEncoder(*entry, "libx264") && ((made->m_width | made->m_height) & 1) != 0)
        format = AV_PIX_FMT_YUV444P;
    // For mjpeg the context, the frame and the scaler's colourspace details below are all set to
    // full range.
    made->m_fullRange = isEncoder(*entry, "mjpeg");
    // Cinepak codes 4 x 4 blocks: a frame of another size is coded padded (its edge pixels
    // repeated) and the format keeps the real size, which decoders crop the picture to.
    made->m_codedWidth = made->m_width;
    made->m_codedHeight = made->m_height;
    if (isEncoder(*entry, "cinepak")) {
        made->m_codedWidth = (made->m_width + 3) / 4 * 4;
        made->m_codedHeight = (made->m_height + 3) / 4 * 4;
    }

    made->m_context.reset(avcodec_alloc_context3(codec));
    made->m_frame.reset(av_frame_alloc());
    made->m_packet.reset(av_packet_alloc());
    if (!made->m_context || !made->m_frame || !made->m_packet)
        return AVIERR_MEMORY;
    AVCodecContext& context = *made->m_context;
    context.width = made->m_codedWidth;
    context.height = made->m_codedHeight;
    context.pix_fmt = format;
    context.codec_tag = entry->fourcc;
    if (made->m_fullRange)
        context.color_range = AVCOL_RANGE_JPEG;
    // The time base is scale/rate reduced, 1/15 when either is 0: scale 2 and rate 30 give 1/15,
    // scale 1001 and rate 30000 stay 1001/30000. The frame rate is its inverse.
    AVRational timeBase{1, 15};
    if (scale > 0 && rate > 0)
        av_reduce(&timeBase.num, &timeBase.den, scale, rate, INT32_MAX);
    context.time_base = timeBase;
    context.framerate = av_inv_q(timeBase);
    context.sample_aspect_ratio = AVRational{1, 1};
    applyOptions(*entry, options, context);
    // applyOptions has to run before this, since the encoder reads these settings while it opens.
    if (avcodec_open2(&context, codec, nullptr) < 0)
        return AVIERR_COMPRESSOR;

    AVFrame& frame = *made->m_frame;
    frame.width = made->m_codedWidth;
    frame.height = made->m_codedHeight;
    frame.format = format;
    if (made->m_fullRange)
        frame.color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(&frame, 0) < 0)
        return AVIERR_MEMORY;

    // In these cases encode() fills the frame without swscale: palette indices, BGR24 rows from
    // expandRow, or RGB555 rows copied into an RGB555 encoder.
    const bool direct =
        made->m_paletteInput || format == AV_PIX_FMT_BGR24 || (format == AV_PIX_FMT_RGB555LE && made->m_bitCount == 16);
    if (!direct) {
        made->m_scale.reset(sws_getContext(
            made->m_codedWidth, made->m_codedHeight, AV_PIX_FMT_BGR24, made->m_codedWidth, made->m_codedHeight, format,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
        if (!made->m_scale)
            return AVIERR_COMPRESSOR;
        if (made->m_fullRange) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            // Source and destination are both marked full range, with brightness 0 and contrast
            // and saturation of 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(made->m_scale.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        made->m_bgrFrame.resize(static_cast<std::size_t>(made->m_codedWidth) * 3 *
                                static_cast<std::size_t>(made->m_codedHeight));
    }

    // The compressed format starts from what videoFormatFromCodec makes of the opened encoder's
    // parameters; the header fields below are then set here.
    CodecParametersPtr parameters(avcodec_parameters_alloc());
    if (!parameters || avcodec_parameters_from_context(parameters.get(), &context) < 0)
        return AVIERR_MEMORY;
    made->m_compressedFormat = videoFormatFromCodec(*parameters, {});
    BITMAPINFOHEADER header;
    std::memcpy(&header, made->m_compressedFormat.data(), sizeof header);
    header.biCompression = entry->fourcc;
    // The real size goes in the header, not the padded coded size that Cinepak uses.
    header.biWidth = made->m_width;
    header.biHeight = made->m_height;
    // Decoders of Video 1 and HuffYUV choose their output layout from biBitCount.
    header.biBitCount = context.bits_per_coded_sample > 0 ? static_cast<WORD>(context.bits_per_coded_sample)
                        : made->m_paletteInput            ? WORD{8}
                                                          : entry->compressedBitCount;
    // The size an uncompressed DIB of that depth would take: height times dibRowBytes for the
    // width and biBitCount.
    header.biSizeImage =
        static_cast<DWORD>(dibRowBytes(made->m_width, header.biBitCount) * static_cast<std::int64_t>(made->m_height));
    std::memcpy(made->m_compressedFormat.data(), &header, sizeof header);

    encoder = std::move(made);
    return AVIERR_OK;
}

HRESULT VideoEncoder::openRunLength(const CompressorEntry& entry, const AVICOMPRESSOPTIONS& options,
                                    std::span<const std::uint8_t> inputFormat, std::unique_ptr<VideoEncoder>& encoder)
{
    std::unique_ptr<VideoEncoder> made(new VideoEncoder);
    made->m_entry = &entry;
    if (!made->readInputFormat(inputFormat, true))
        return AVIERR_BADFORMAT;
    // Run lengths of palette indices: 256-colour frames as RLE8, 16- and 2-colour ones as RLE4.
    if (made->m_bitCount > 8)
        return AVIERR_BADFORMAT;
    // 1-bit frames are coded as RLE4, using only the indices 0 and 1.
    const int codedBits = made->m_bitCount == 8 ? 8 : 4;
    const int keyEvery = options.dwKeyFrameEvery > 0x7FFF ? 0x7FFF : static_cast<int>(options.dwKeyFrameEvery);
    made->m_rle = std::make_unique<RleEncoder>(made->m_width, made->m_height, codedBits, keyEvery);
    made->m_indices.resize(static_cast<std::size_t>(made->m_width) * static_cast<std::size_t>(made->m_height));

    // The colour table travels with the format: the decoder takes its palette from there.
    const int colors = 1 << codedBits;
    // The format is the header followed by a table of 256 entries for RLE8 or 16 for RLE4, filled
    // from m_palette by writeCompressedTable.
    BITMAPINFOHEADER header = dibHeader(made->m_width, made->m_height, codedBits, colors);
    header.biCompression = entry.fourcc;
    made->m_compressedFormat.resize(sizeof header + 4 * static_cast<std::size_t>(colors));
    std::memcpy(made->m_compressedFormat.data(), &header, sizeof header);
    made->writeCompressedTable();
    encoder = std::move(made);
    return AVIERR_OK;
}

void VideoEncoder::writeCompressedTable()
{
    // The count of entries comes from the size of the block, so a later palette rewrites the same
    // number. Each ARGB entry becomes blue, green, red and a zero reserved byte.
    const std::size_t colors = (m_compressedFormat.size() - sizeof(BITMAPINFOHEADER)) / 4;
    for (std::size_t i = 0; i < colors; ++i) {
        const std::uint32_t argb = m_palette[i];
        const RGBQUAD quad{static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                           static_cast<std::uint8_t>(argb >> 16), 0};
        std::memcpy(m_compressedFormat.data() + sizeof(BITMAPINFOHEADER) + 4 * i, &quad, sizeof quad);
    }
}

bool VideoEncoder::changeFormat(std::span<const std::uint8_t> inputFormat)
{
    if (!readInputFormat(inputFormat, false))
        return false;
    // Only the run-length format carries a table; FFmpeg encoders get the new palette through each
    // frame in encode().
    if (m_rle != nullptr)
        writeCompressedTable();
    return true;
}

std::vector<std::uint8_t> VideoEncoder::compressedFormatFor(std::span<const std::uint8_t> inputFormat) const
{
    // The probe takes the current size and depth so that readInputFormat checks the new format
    // against them; nothing in this encoder changes, and a format that does not fit gives an empty
    // vector.
    VideoEncoder probe;
    probe.m_width = m_width;
    probe.m_height = m_height;
    probe.m_bitCount = m_bitCount;
    if (!probe.readInputFormat(inputFormat, false))
        return {};
    probe.m_compressedFormat = m_compressedFormat;
    probe.writeCompressedTable();
    return probe.m_compressedFormat;
}

// Missing entries count as opaque black, as readInputFormat fills them, so a short table equals a
// full one whose tail is black; all 256 entries are compared.
bool VideoEncoder::sameColorTable(std::span<const std::uint8_t> inputFormat) const
{
    if (inputFormat.size() < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, inputFormat.data(), sizeof header);
    if (header.biSize < sizeof header || header.biSize > inputFormat.size() || header.biBitCount != m_bitCount)
        return false;
    const auto table = inputFormat.subspan(header.biSize);
    const std::size_t entries =
        std::min<std::size_t>(static_cast<std::size_t>(colorTableEntries(header)), table.size() / 4);
    for (std::size_t i = 0; i < 256; ++i) {
        std::uint32_t argb = 0xFF000000u;
        if (i < entries) {
            RGBQUAD quad;
            std::memcpy(&quad, table.data() + 4 * i, sizeof quad);
            argb = argbFromQuad(quad);
        }
        if (argb != m_palette[i])
            return false;
    }
    return true;
}

// Writes m_width BGR triples. 4-bit pixels take the high nibble first and 1-bit pixels the most
// significant bit first.
void VideoEncoder::expandRow(const std::uint8_t* source, std::uint8_t* bgr) const
{
    for (int x = 0; x < m_width; ++x, bgr += 3) {
        switch (m_bitCount) {
        case 1:
        case 4:
        case 8: {
            int index = 0;
            if (m_bitCount == 8)
                index = source[x];
            else if (m_bitCount == 4)
                index = (source[x / 2] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F;
            else
                index = (source[x / 8] >> (7 - (x & 7))) & 1;
            const std::uint32_t argb = m_palette[index];
            bgr[0] = static_cast<std::uint8_t>(argb);
            bgr[1] = static_cast<std::uint8_t>(argb >> 8);
            bgr[2] = static_cast<std::uint8_t>(argb >> 16);
            break;
        }
        case 16: {
            // RGB555: five bits widened so that 31 becomes 255.
            const unsigned value = source[2 * x] | (source[2 * x + 1] << 8);
            const unsigned blue = value & 31, green = (value >> 5) & 31, red = (value >> 10) & 31;
            // Worked widening: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
            bgr[0] = static_cast<std::uint8_t>((blue << 3) | (blue >> 2));
            bgr[1] = static_cast<std::uint8_t>((green << 3) | (green >> 2));
            bgr[2] = static_cast<std::uint8_t>((red << 3) | (red >> 2));
            break;
        }
        case 24:
            std::memcpy(bgr, source + 3 * x, 3);
            break;
        default: // 32: the fourth byte is unused
            std::memcpy(bgr, source + 4 * x, 3);
            break;
        }
    }
}

HRESULT VideoEncoder::encode(std::int64_t position, std::span<const std::uint8_t> bits,
                             std::vector<EncodedPacket>& packets)
{
    // Once drain() has flushed the encoder, no further frame is accepted.
    if (m_drained)
        return AVIERR_COMPRESSOR;
    const std::int64_t rowBytes = dibRowBytes(m_width, m_bitCount);
    // The buffer must hold every row of the DIB at dibRowBytes each; extra bytes are ignored.
    if (static_cast<std::int64_t>(bits.size()) < rowBytes * m_height)
        return AVIERR_BADSIZE;
    // `y` counts from the top of the picture; a bottom-up DIB stores that row at m_height - 1 - y.
    const auto sourceRow = [&](int y) {
        const int stored = m_bottomUp ? m_height - 1 - y : y;
        return bits.data() + rowBytes * stored;
    };
    if (m_rle != nullptr) {
        // Rows go to the coder bottom-up, one index a pixel.
        for (int y = 0; y < m_height; ++y) {
            // RleEncoder wants its rows bottom-up, so row y of the indices is the y-th row from
            // the bottom of the picture.
            const std::uint8_t* source = sourceRow(m_height - 1 - y);
            std::uint8_t* out = m_indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
            for (int x = 0; x < m_width; ++x) {
                if (m_bitCount == 8)
                    out[x] = source[x];
                else if (m_bitCount == 4)
                    out[x] = static_cast<std::uint8_t>((source[x / 2] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F);
                else
                    out[x] = static_cast<std::uint8_t>((source[x / 8] >> (7 - (x & 7))) & 1);
            }
        }
        EncodedPacket packet;
        packet.position = position;
        // RleEncoder codes each frame at once: one packet per call, at the position given.
        packet.bytes = m_rle->encode(m_indices, packet.keyFrame);
        packets.push_back(std::move(packet));
        return AVIERR_OK;
    }
    AVFrame& frame = *m_frame;
    // The encoder may still hold a reference to the previous frame's buffers.
    if (av_frame_make_writable(&frame) < 0)
        return AVIERR_MEMORY;

    const AVPixelFormat format = static_cast<AVPixelFormat>(frame.format);
    if (m_paletteInput) {
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* source = sourceRow(y);
            // FFmpeg frame rows are linesize bytes apart, which may be more than the width.
            std::uint8_t* out = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
            for (int x = 0; x < m_width; ++x) {
                if (m_bitCount == 8)
                    out[x] = source[x];
                else if (m_bitCount == 4)
                    out[x] = static_cast<std::uint8_t>((source[x / 2] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F);
                else
                    out[x] = static_cast<std::uint8_t>((source[x / 8] >> (7 - (x & 7))) & 1);
            }
        }
        // The current palette goes with every PAL8 frame, so a change made through changeFormat
        // applies from the next frame on.
        std::memcpy(frame.data[1], m_palette, sizeof m_palette);
    } else if (format == AV_PIX_FMT_RGB555LE && m_bitCount == 16) {
        for (int y = 0; y < m_height; ++y)
            std::memcpy(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0], sourceRow(y),
                        static_cast<std::size_t>(m_width) * 2);
    } else if (format == AV_PIX_FMT_BGR24) {
        for (int y = 0; y < m_height; ++y)
            expandRow(sourceRow(y), frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0]);
    } else {
        // Only Cinepak's coded size differs from the real one; swscale converts the whole coded
        // height.
        const std::size_t bgrStride = static_cast<std::size_t>(m_codedWidth) * 3;
        for (int y = 0; y < m_height; ++y) {
            std::uint8_t* row = m_bgrFrame.data() + bgrStride * static_cast<std::size_t>(y);
            expandRow(sourceRow(y), row);
            // Padding repeats the last column and then the last row, so that the blocks on the
            // edge code the picture's own colours.
            for (int x = m_width; x < m_codedWidth; ++x)
                std::memcpy(row + 3 * x, row + 3 * (m_width - 1), 3);
        }
        for (int y = m_height; y < m_codedHeight; ++y)
            std::memcpy(m_bgrFrame.data() + bgrStride * static_cast<std::size_t>(y),
                        m_bgrFrame.data() + bgrStride * static_cast<std::size_t>(m_height - 1), bgrStride);
        const std::uint8_t* planes[1] = {m_bgrFrame.data()};
        const int strides[1] = {static_cast<int>(bgrStride)};
        sws_scale(m_scale.get(), planes, strides, 0, m_codedHeight, frame.data, frame.linesize);
    }

    frame.pts = position;
    // The frame is reused, so the picture type is reset every time and the encoder chooses it.
    frame.pict_type = AV_PICTURE_TYPE_NONE;
    // Encoders set up with QSCALE read their quantiser from each frame.
    if ((m_context->flags & AV_CODEC_FLAG_QSCALE) != 0)
        frame.quality = m_context->global_quality;
    if (avcodec_send_frame(m_context.get(), &frame) < 0)
        return AVIERR_COMPRESSOR;
    // Packets can lag behind frames: this may return none, or packets of frames sent earlier.
    return receivePackets(packets);
}

HRESULT VideoEncoder::drain(std::vector<EncodedPacket>& packets)
{
    // Calling this again does nothing; the flush is sent only once.
    if (m_drained)
        return AVIERR_OK;
    m_drained = true;
    // Nothing is held back in the run-length coder, so there is nothing to flush.
    if (m_rle != nullptr)
        return AVIERR_OK; // every frame came out as it went in
    if (avcodec_send_frame(m_context.get(), nullptr) < 0)
        return AVIERR_COMPRESSOR;
    return receivePackets(packets);
}

HRESULT VideoEncoder::receivePackets(std::vector<EncodedPacket>& packets)
{
    // Takes packets until the encoder wants more input (EAGAIN) or has none left (EOF).
    for (;;) {
        const int result = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return AVIERR_OK;
        if (result < 0)
            return AVIERR_COMPRESSOR;
        EncodedPacket packet;
        // The bytes are copied before the packet is unreferenced. The position is the packet's
        // pts, which is the position given to encode() for the frame it came from.
        packet.bytes.assign(m_packet->data, m_packet->data + m_packet->size);
        packet.position = m_packet->pts;
        packet.keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        packets.push_back(std::move(packet));
        av_packet_unref(m_packet.get());
    }
}

} // namespace platform::avi
