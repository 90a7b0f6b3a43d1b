#pragma once
// The demultiplexer and decoder of one video stream, positioned somewhere in it, that finds the
// picture shown at a position. It decodes forward from where it is and seeks (to the key frame at
// or before the target) only for an earlier picture or when a key frame lies between where it is
// and the target, so reading in order costs the same per frame anywhere in a long movie.
//
// Uncompressed DIB samples (1, 4, 8 or 24 bits) are not decoded at all: the picture is the
// sample's bytes and the palette in force, which keeps paletted movies at their own depth.
//
// Positions are sample numbers of the stream (FFmpeg's AVI timestamps count samples, empty ones
// included). An empty sample has no packet: the picture shown there is the one before it.

#include "platform/avi/ffmpegptr.h"
#include "platform/avi/paletteindex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::avi {

// How the samples of an uncompressed DIB stream are laid out.
struct RawDibLayout {
    int width = 0;
    int height = 0;       // rows, always positive
    int bitCount = 0;     // 1, 4, 8 or 24
    bool topDown = false; // the file stores rows top-down (negative biHeight)
    int colorCount = 0;   // colour table entries of the format (bit counts up to 8)

    std::int64_t sampleBytes() const;
};

class FrameDecoder {
public:
    // One decoded picture; `frame` for decoded streams, `packet` (+ `palette`) for raw DIB ones.
    struct Picture {
        std::int64_t position = -1; // -1: empty slot
        std::uint64_t serial = 0;   // new for every picture the decoder produces
        FramePtr frame;
        PacketPtr packet;
        Palette palette;
    };
    // Gives the palette index of the stream, building it on first use; null for streams whose
    // pictures carry no palette.
    using PaletteIndexSource = std::function<std::shared_ptr<const PaletteIndex>()>;

    // Null when the file cannot be opened again or no decoder exists for the stream's codec.
    static std::unique_ptr<FrameDecoder> open(const std::string& path, int streamIndex, std::optional<RawDibLayout> raw,
                                              Palette initialPalette, PaletteIndexSource paletteIndex);

    // The picture shown at `position`, owned by the decoder and valid until its next call; null
    // when there is none (damaged data, a failed seek).
    const Picture* pictureAt(std::int64_t position);

    const std::optional<RawDibLayout>& rawLayout() const { return m_raw; }

private:
    FrameDecoder() = default;

    // The index position of the key frame a seek for `target` starts at; -1 without an index.
    std::int64_t seekPoint(std::int64_t target) const;
    bool needsSeek(std::int64_t target) const;
    bool seek(std::int64_t target);
    void readRawForward(std::int64_t target);
    void decodeForward(std::int64_t target);
    // Stores a new picture at `position` in the slot it belongs to for `target`; true when the
    // search for `target` is over.
    Picture& slotFor(std::int64_t position, std::int64_t target);
    std::int64_t packetPosition(const AVPacket& packet) const;
    const Picture* result();

    InputContextPtr m_input;
    AVStream* m_stream = nullptr;
    int m_streamIndex = 0;
    CodecContextPtr m_codec; // null for raw DIB streams
    PacketPtr m_packet;
    FramePtr m_frame;
    std::optional<RawDibLayout> m_raw;
    PaletteIndexSource m_paletteIndex;
    Palette m_palette; // raw streams: palette in force at the last sample read

    // The latest picture at or before the last target, and one decoded past it (the target was an
    // empty sample, or a frame-threaded decoder handed out more than asked).
    Picture m_current;
    Picture m_ahead;
    std::uint64_t m_serial = 0;
    std::int64_t m_nextPacketPosition = 0; // position of the next packet the demuxer gives
    std::int64_t m_lastFramePosition = -1;
    // Frame pts minus position, learnt from the first stamped picture (-1: not yet).
    std::int64_t m_timestampOffset = -1;
    bool m_awaitingFirstPacket = true; // the next packet read starts the decoding afresh
    bool m_inputEnded = false;         // the demuxer has no more packets (decoder being drained)
    bool m_decoderEnded = false;       // every frame has come out
    bool m_paletteAfterSeek = false;   // the next packet's palette comes from the index
};

} // namespace platform::avi
