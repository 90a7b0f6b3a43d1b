/*
 * Builds synthetic test pictures, packs them as DIBs, unpacks DIBs back into top-down BGR24,
 * scores pictures against each other by PSNR, and reads written files back through FFmpeg. The
 * packers write a DIB header from dibHeader through the byte-copying append helper, then fill
 * zeroed, padded rows from the bottom up; pictureFromPackedDib and dibBitsOffset read that same
 * layout back. decodeVideoFile and readAudioFile both find their stream through openFirstStream.
 * decodeVideoFile turns each decoded frame into BGR24 through toBgr, reusing one scaling context
 * for the whole stream.
 */
#include "support/savefixtures.h"

#include "platform/avi/ffmpegptr.h"
#include "platform/avi/formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport {
namespace {

// Appends the object's in-memory bytes, padding included, so the record's memory layout is exactly
// what lands in the buffer.
template <typename Record> void append(std::vector<std::uint8_t>& out, const Record& record)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

BgrPicture toBgr(AVFrame& frame, platform::avi::ScaleContextPtr& scale)
{
    // Handing back the released context lets FFmpeg return that same context when size and pixel
    // format are unchanged, so one context serves a whole stream; input and output sizes are
    // equal, so only the pixel format changes.
    scale.reset(sws_getCachedContext(
        scale.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
        AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    // Allocated zero-filled before the context is checked, so a frame that cannot be converted
    // still gives a picture of the right size, all black.
    BgrPicture picture(static_cast<std::size_t>(frame.width) * 3 * static_cast<std::size_t>(frame.height));
    if (!scale)
        return picture;
    std::uint8_t* planes[1] = {picture.data()};
    // One packed plane with no row padding, matching BgrPicture; a 10-pixel-wide frame gets 30
    // bytes per row.
    const int strides[1] = {frame.width * 3};
    sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return picture;
}

} // namespace

BgrPicture patternPicture(int width, int height, int index)
{
    BgrPicture picture(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = picture.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            // The bar is the first width/8 columns, shifted 2 pixels left per frame: at width 64
            // it covers x 0..7 for index 0 and x 62, 63, 0..5 for index 1.
            const bool bar = ((x + 2 * index) % width) < width / 8;
            // Off the bar, blue climbs from 20 to under 220 across x, green from 30 to under 210
            // down y, and red follows x + y and adds 10 per frame index.
            pixel[0] = static_cast<std::uint8_t>(bar ? 240 : (x * 200) / width + 20);
            pixel[1] = static_cast<std::uint8_t>(bar ? 240 : (y * 180) / height + 30);
            pixel[2] = static_cast<std::uint8_t>(bar ? 240 : ((x + y) * 100) / (width + height) + 10 * index);
        }
    }
    return picture;
}

std::vector<std::uint8_t> packedDibFromPicture(const BgrPicture& picture, int width, int height, int bitCount)
{
    std::vector<std::uint8_t> out;
    append(out, platform::avi::dibHeader(width, height, bitCount, 0));
    // The bytes past width * bytesPerPixel in each row keep the zeros written by the resize below.
    const std::int64_t stride = platform::avi::dibRowBytes(width, bitCount);
    const std::size_t bitsStart = out.size();
    out.resize(bitsStart + static_cast<std::size_t>(stride * height), 0);
    const int bytesPerPixel = bitCount / 8;
    for (int y = 0; y < height; ++y) {
        // Picture row y goes to DIB row height - 1 - y, because a positive-height DIB stores its
        // rows bottom-up.
        std::uint8_t* row = out.data() + bitsStart + static_cast<std::size_t>(stride * (height - 1 - y));
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + x * bytesPerPixel, picture.data() + (static_cast<std::size_t>(y) * width + x) * 3, 3);
            if (bytesPerPixel == 4)
                row[x * 4 + 3] = 0xFF;
        }
    }
    return out;
}

std::vector<std::uint8_t> packedPalettedDib(int width, int height, int bitCount, std::span<const RGBQUAD> palette,
                                            int (*indexAt)(int x, int y, int frame), int frame)
{
    std::vector<std::uint8_t> out;
    // The header's colour count is the palette's size, and the table follows straight after the
    // header.
    append(out, platform::avi::dibHeader(width, height, bitCount, static_cast<int>(palette.size())));
    for (const auto& quad : palette)
        append(out, quad);
    const std::int64_t stride = platform::avi::dibRowBytes(width, bitCount);
    const std::size_t bitsStart = out.size();
    out.resize(bitsStart + static_cast<std::size_t>(stride * height), 0);
    // Indices are cut down to bitCount bits, so at 4 bits an index of 17 is stored as 1.
    const int mask = (1 << bitCount) - 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out.data() + bitsStart + static_cast<std::size_t>(stride * (height - 1 - y));
        for (int x = 0; x < width; ++x) {
            const int index = indexAt(x, y, frame) & mask;
            const int bitOffset = x * bitCount;
            // Pixels are packed most significant bits first: at 4 bits, x = 0 takes the high
            // nibble (shift 4) and x = 1 the low one (shift 0); at 1 bit, x = 3 shifts by 4. ORing
            // into the row depends on the resize having zeroed it.
            const int shift = 8 - bitCount - bitOffset % 8;
            row[bitOffset / 8] = static_cast<std::uint8_t>(row[bitOffset / 8] | (index << shift));
        }
    }
    return out;
}

std::size_t dibBitsOffset(std::span<const std::uint8_t> packedDib)
{
    BITMAPINFOHEADER header;
    // The span must hold at least a whole BITMAPINFOHEADER.
    std::memcpy(&header, packedDib.data(), sizeof header);
    std::size_t colours = header.biClrUsed;
    // A biClrUsed of 0 at 8 bits or fewer means a full table of 2^bits entries, so a 4-bit DIB has
    // 16 four-byte entries and its bits start at biSize + 64; above 8 bits with 0 colours they
    // start right at biSize.
    if (header.biBitCount <= 8 && colours == 0)
        colours = std::size_t{1} << header.biBitCount;
    return header.biSize + 4 * colours;
}

BgrPicture pictureFromPackedDib(std::span<const std::uint8_t> packedDib)
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib.data(), sizeof header);
    const int width = header.biWidth;
    // A negative height marks top-down rows; the row choice below picks the source row to match.
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const int bits = header.biBitCount;
    const std::uint8_t* table = packedDib.data() + header.biSize;
    const std::uint8_t* pixels = packedDib.data() + dibBitsOffset(packedDib);
    const std::int64_t stride = platform::avi::dibRowBytes(width, bits);
    BgrPicture picture(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + stride * (header.biHeight > 0 ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = picture.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            if (bits <= 8) {
                const int bitOffset = x * bits;
                const int index = (row[bitOffset / 8] >> (8 - bits - bitOffset % 8)) & ((1 << bits) - 1);
                // RGBQUAD keeps blue, green, red in that order, so its first 3 bytes are already
                // BGR.
                std::memcpy(out, table + 4 * index, 3);
            } else if (bits == 16) {
                // Little-endian 5-5-5 with blue in the low bits.
                const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                const unsigned channel[3] = {v & 31, (v >> 5) & 31, (v >> 10) & 31};
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>((channel[c] << 3) | (channel[c] >> 2));
            } else {
                // At 24 and 32 bits, only the first 3 bytes of each pixel are taken.
                std::memcpy(out, row + x * (bits / 8), 3);
            }
        }
    }
    return picture;
}

double psnr(const BgrPicture& expected, const BgrPicture& actual)
{
    // A size mismatch or an empty picture scores 0.
    if (expected.size() != actual.size() || expected.empty())
        return 0.0;
    double squares = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double difference = double(expected[i]) - double(actual[i]);
        squares += difference * difference;
    }
    if (squares == 0.0)
        return 99.0;
    // Equals 10 log10(255² / mean squared error); when every byte is off by 1 the error is 1 and
    // the score about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * double(expected.size()) / squares);
}

// Opens a file with FFmpeg as an independent reader would (any format, full stream analysis) and
// finds its first stream of `type`; null when there is none.
static platform::avi::InputContextPtr openFirstStream(const std::string& path, AVMediaType type, int& index)
{
    using namespace platform::avi;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // Owned from here, so every later return releases the context.
    InputContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == type) {
            // The index is written only on success; callers start it at -1.
            index = static_cast<int>(i);
            return input;
        }
    return nullptr;
}

DecodedVideo decodeVideoFile(const std::string& path)
{
    using namespace platform::avi;
    DecodedVideo result;
    int index = -1;
    const InputContextPtr input = openFirstStream(path, AVMEDIA_TYPE_VIDEO, index);
    if (input == nullptr)
        return result;
    const AVStream& stream = *input->streams[index];
    // Stream details are recorded before the decoder is opened, so an undecodable stream still
    // reports its codec, tag and size, with opened left false.
    result.codecName = avcodec_get_name(stream.codecpar->codec_id);
    result.codecTag = stream.codecpar->codec_tag;
    result.width = stream.codecpar->width;
    result.height = stream.codecpar->height;
    result.declaredFrames = stream.nb_frames;
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (codec == nullptr || !decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return result;
    result.opened = true;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    ScaleContextPtr scale;
    // Drains every frame the decoder has ready; unreferencing lets the one frame be filled again.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            result.frames.push_back(toBgr(*frame, scale));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Other streams and zero-size packets are skipped, so packets counts only the non-empty
        // ones, while declaredFrames comes from the container.
        if (packet->stream_index == index && packet->size > 0) {
            ++result.packets;
            if ((packet->flags & AV_PKT_FLAG_KEY) != 0)
                ++result.keyPackets;
            // The presentation time when there is one, otherwise the decoding time.
            result.packetPositions.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
            // A refused packet is counted and the read goes on, so one bad packet does not end the
            // decode.
            if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
                ++result.decodeErrors;
            receive();
        }
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining, releasing frames it held back for reordering
    // or delay.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return result;
}

DecodedAudio readAudioFile(const std::string& path)
{
    using namespace platform::avi;
    DecodedAudio result;
    int index = -1;
    const InputContextPtr input = openFirstStream(path, AVMEDIA_TYPE_AUDIO, index);
    if (input == nullptr)
        return result;
    const AVCodecParameters& parameters = *input->streams[index]->codecpar;
    // Unlike video, opened only needs the stream to be found; the packets are never decoded.
    result.opened = true;
    result.codecName = avcodec_get_name(parameters.codec_id);
    result.sampleRate = parameters.sample_rate;
    result.channels = parameters.ch_layout.nb_channels;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            result.bytes.insert(result.bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    return result;
}

} // namespace testsupport
