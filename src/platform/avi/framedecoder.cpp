#include "platform/avi/framedecoder.h"

#include "platform/avi/formats.h"
#include "platform/avi/inputfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::avi {
namespace {

void clearPicture(FrameDecoder::Picture& picture)
{
    picture.position = -1;
    if (picture.frame != nullptr)
        av_frame_unref(picture.frame.get());
    if (picture.packet != nullptr)
        av_packet_unref(picture.packet.get());
}

} // namespace

std::int64_t RawDibLayout::sampleBytes() const
{
    return dibRowBytes(width, bitCount) * height;
}

std::unique_ptr<FrameDecoder> FrameDecoder::open(const std::string& path, int streamIndex,
                                                 std::optional<RawDibLayout> raw, Palette initialPalette,
                                                 PaletteIndexSource paletteIndex)
{
    std::unique_ptr<FrameDecoder> decoder(new FrameDecoder);
    decoder->m_input = openInputFile(path, "avi,wav");
    if (decoder->m_input == nullptr)
        return nullptr;
    AVFormatContext* input = decoder->m_input.get();
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= input->nb_streams)
        return nullptr;
    decoder->m_streamIndex = streamIndex;
    decoder->m_stream = input->streams[streamIndex];
    if (decoder->m_stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return nullptr;
    // Other streams' packets are skipped by the demuxer without reading their payloads.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    if (!raw) {
        const AVCodec* codec = avcodec_find_decoder(decoder->m_stream->codecpar->codec_id);
        if (codec == nullptr)
            return nullptr;
        decoder->m_codec.reset(avcodec_alloc_context3(codec));
        if (decoder->m_codec == nullptr ||
            avcodec_parameters_to_context(decoder->m_codec.get(), decoder->m_stream->codecpar) < 0)
            return nullptr;
        decoder->m_codec->pkt_timebase = decoder->m_stream->time_base;
        decoder->m_codec->thread_count = 0; // as many as the machine has
        if (avcodec_open2(decoder->m_codec.get(), codec, nullptr) < 0)
            return nullptr;
        decoder->m_frame.reset(av_frame_alloc());
        decoder->m_current.frame.reset(av_frame_alloc());
        decoder->m_ahead.frame.reset(av_frame_alloc());
        if (decoder->m_frame == nullptr || decoder->m_current.frame == nullptr || decoder->m_ahead.frame == nullptr)
            return nullptr;
    } else {
        decoder->m_current.packet.reset(av_packet_alloc());
        decoder->m_ahead.packet.reset(av_packet_alloc());
        if (decoder->m_current.packet == nullptr || decoder->m_ahead.packet == nullptr)
            return nullptr;
    }
    decoder->m_packet.reset(av_packet_alloc());
    if (decoder->m_packet == nullptr)
        return nullptr;
    decoder->m_raw = raw;
    decoder->m_palette = std::move(initialPalette);
    decoder->m_palette.resize(256, 0xFF000000u);
    decoder->m_paletteIndex = std::move(paletteIndex);
    return decoder;
}

const FrameDecoder::Picture* FrameDecoder::pictureAt(std::int64_t position)
{
    if (m_ahead.position >= 0 && m_ahead.position <= position) {
        std::swap(m_current, m_ahead);
        clearPicture(m_ahead);
    }
    if (m_current.position == position)
        return &m_current;
    // An empty sample between the current picture and the one already decoded after it.
    if (m_current.position >= 0 && m_current.position < position && m_ahead.position > position)
        return &m_current;
    if (m_current.position < 0 && m_ahead.position > position && m_nextPacketPosition > 0 && !needsSeek(position))
        return &m_ahead; // samples before the first picture show the first picture

    if (needsSeek(position) && !seek(position))
        return nullptr;
    if (m_raw)
        readRawForward(position);
    else
        decodeForward(position);
    return result();
}

std::int64_t FrameDecoder::seekPoint(std::int64_t target) const
{
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(m_stream, target, AVSEEK_FLAG_BACKWARD);
    if (key == nullptr)
        return -1;
    // With B-frames, the pictures stored right after a key frame may be shown before it and lean
    // on the group before: decoding starts one key frame earlier, so they come out whole.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(m_stream->codecpar->codec_id);
    const bool mayReorder = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
    if (m_codec != nullptr && mayReorder && m_timestampOffset != 0 && key->timestamp > 0) {
        if (const AVIndexEntry* earlier =
                avformat_index_get_entry_from_timestamp(m_stream, key->timestamp - 1, AVSEEK_FLAG_BACKWARD))
            return earlier->timestamp;
    }
    return key->timestamp;
}

bool FrameDecoder::needsSeek(std::int64_t target) const
{
    if (m_current.position > target)
        return true;
    // A key frame between here and the target: starting there skips decoding everything before it.
    const std::int64_t key = seekPoint(target);
    return key > m_nextPacketPosition && key <= target;
}

bool FrameDecoder::seek(std::int64_t target)
{
    const std::int64_t key = seekPoint(target);
    // Without a key frame at or before the target (no index, or empty samples at the start), the
    // first key frame of the stream is where decoding starts.
    if (av_seek_frame(m_input.get(), m_streamIndex, std::max<std::int64_t>(key, 0), AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_input.get(), m_streamIndex, 0, 0) < 0)
        return false;
    if (m_codec != nullptr)
        avcodec_flush_buffers(m_codec.get());
    clearPicture(m_current);
    clearPicture(m_ahead);
    m_nextPacketPosition = std::max<std::int64_t>(key, 0);
    m_lastFramePosition = m_nextPacketPosition - 1;
    m_inputEnded = false;
    m_decoderEnded = false;
    m_awaitingFirstPacket = true;
    m_paletteAfterSeek = static_cast<bool>(m_paletteIndex);
    return true;
}

std::int64_t FrameDecoder::packetPosition(const AVPacket& packet) const
{
    if (packet.pts != AV_NOPTS_VALUE)
        return packet.pts;
    if (packet.dts != AV_NOPTS_VALUE)
        return packet.dts;
    return m_nextPacketPosition;
}

FrameDecoder::Picture& FrameDecoder::slotFor(std::int64_t position, std::int64_t target)
{
    Picture& slot = position <= target ? m_current : m_ahead;
    clearPicture(slot);
    slot.position = position;
    slot.serial = ++m_serial;
    return slot;
}

void FrameDecoder::readRawForward(std::int64_t target)
{
    const std::int64_t sampleBytes = m_raw->sampleBytes();
    while (m_current.position != target && m_ahead.position < 0 && !m_inputEnded) {
        if (av_read_frame(m_input.get(), m_packet.get()) < 0) {
            m_inputEnded = true;
            break;
        }
        if (m_packet->stream_index != m_streamIndex) {
            av_packet_unref(m_packet.get());
            continue;
        }
        const std::int64_t position = packetPosition(*m_packet);
        m_nextPacketPosition = position + 1;
        std::size_t sideSize = 0;
        const std::uint8_t* side = av_packet_get_side_data(m_packet.get(), AV_PKT_DATA_PALETTE, &sideSize);
        if (m_paletteAfterSeek) {
            // The demuxer forgot the changes before the seek point; the index knows them.
            if (auto index = m_paletteIndex())
                m_palette = index->at(position);
            m_paletteAfterSeek = false;
        } else if (side != nullptr) {
            m_palette = paletteFromSideData(side, sideSize, m_palette);
        }
        // A sample shorter than the format says is damaged: the picture before it stays.
        if (m_packet->size < sampleBytes) {
            av_packet_unref(m_packet.get());
            continue;
        }
        Picture& slot = slotFor(position, target);
        av_packet_move_ref(slot.packet.get(), m_packet.get());
        slot.palette = m_palette;
    }
}

void FrameDecoder::decodeForward(std::int64_t target)
{
    while (m_current.position != target && m_ahead.position < 0 && !m_decoderEnded) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            // Pictures come out in display order. AVI files with B-frames stamp only some of
            // them (the others have no pts), and those one or more samples late: a picture
            // without pts is the one after the last, and the lag is learnt from the first
            // stamped picture.
            std::int64_t position = m_lastFramePosition + 1;
            if (m_frame->pts != AV_NOPTS_VALUE) {
                if (m_timestampOffset < 0)
                    m_timestampOffset = std::max<std::int64_t>(m_frame->pts - position, 0);
                position = std::max(m_frame->pts - m_timestampOffset, position);
            }
            m_lastFramePosition = position;
            Picture& slot = slotFor(position, target);
            av_frame_move_ref(slot.frame.get(), m_frame.get());
            continue;
        }
        if (received != AVERROR(EAGAIN) || m_inputEnded) {
            m_decoderEnded = true;
            break;
        }
        if (av_read_frame(m_input.get(), m_packet.get()) < 0) {
            m_inputEnded = true;
            avcodec_send_packet(m_codec.get(), nullptr); // drain the frames still inside
            continue;
        }
        if (m_packet->stream_index != m_streamIndex || m_packet->size == 0) {
            // An empty packet would read as the end of the stream to the decoder.
            av_packet_unref(m_packet.get());
            continue;
        }
        const std::int64_t position = packetPosition(*m_packet);
        m_nextPacketPosition = position + 1;
        if (m_awaitingFirstPacket) {
            m_lastFramePosition = position - 1;
            m_awaitingFirstPacket = false;
        }
        if (m_paletteAfterSeek) {
            m_paletteAfterSeek = false;
            if (auto index = m_paletteIndex()) {
                const Palette& palette = index->at(position);
                std::size_t sideSize = 0;
                std::uint8_t* side = av_packet_get_side_data(m_packet.get(), AV_PKT_DATA_PALETTE, &sideSize);
                if (side == nullptr || sideSize < AVPALETTE_SIZE)
                    side = av_packet_new_side_data(m_packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
                if (side != nullptr)
                    std::memcpy(side, palette.data(), AVPALETTE_SIZE);
            }
        }
        // A packet the decoder rejects is damaged data: skip it and keep the last good picture.
        avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

const FrameDecoder::Picture* FrameDecoder::result()
{
    if (m_current.position >= 0)
        return &m_current;
    if (m_ahead.position >= 0)
        return &m_ahead;
    return nullptr;
}

} // namespace platform::avi
