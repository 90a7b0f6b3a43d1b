#pragma once
// The encoder core behind compressing streams: which FFmpeg encoder a compressor FourCC names,
// how the compression options map onto it, and the conversion of bottom-up DIBs (1, 4, 8, 16,
// 24 or 32 bits) into the pixels that encoder takes. It knows nothing of files: it turns DIB
// bits into packets and describes the compressed format as a BITMAPINFOHEADER block.

#include "platform/avi/ffmpegptr.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::avi {

// One compressor the programs can name.
struct CompressorEntry {
    FOURCC fourcc;           // as written into biCompression and the stream header
    const char* encoder;     // FFmpeg encoder name
    AVPixelFormat rgbFormat; // what the encoder gets from true-colour input
    bool takesPalette;       // paletted input goes in as PAL8 (with its colour table)
    bool lossless;           // decoded frames equal the input pixels
    WORD compressedBitCount; // biBitCount of the compressed format when the encoder sets none
    // Which of the compression dialog's settings the compressor takes notice of (the lossless
    // ones that make every frame a key frame take none).
    bool usesQuality;
    bool usesKeyFrames;
    bool usesDataRate;
    // Our own encoder rather than FFmpeg's (which has none for this format), and what the
    // dialog calls it; FFmpeg's own name is used for the others.
    bool ownEncoder = false;
    const char* caption = nullptr;
};

// The entry for `fourcc` (compared case-insensitively), or null when no compressor has that name.
const CompressorEntry* findCompressor(FOURCC fourcc);
// Every compressor of the table, in the order a chooser lists them.
std::span<const CompressorEntry> compressorTable();
// 0 and "DIB " (any case) mean full, uncompressed frames.
bool isFullFramesFourcc(FOURCC fourcc);
// Whether paletted frames compressed by `fourcc` stay indices into a colour table the stream
// carries (run-length coding), so that a new table becomes a palette change of the stream.
bool framesKeepColorTable(FOURCC fourcc);

// One packet from the encoder: its bytes, the frame position it belongs to and its key flag.
struct EncodedPacket {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
    bool keyFrame = false;
};

class RleEncoder;

class VideoEncoder {
public:
    // Opens the compressor of options.fccHandler for input described by `inputFormat` (a
    // BITMAPINFOHEADER with its colour table, BI_RGB, bottom-up or top-down). Frame timing comes
    // from scale/rate (frames per second = rate / scale). AVIERR_NOCOMPRESSOR for an unknown
    // FourCC, AVIERR_BADFORMAT for input it cannot read, AVIERR_COMPRESSOR when the encoder refuses
    // to open (unsupported size, missing library, ...).
    static HRESULT open(const AVICOMPRESSOPTIONS& options, std::span<const std::uint8_t> inputFormat, DWORD scale,
                        DWORD rate, std::unique_ptr<VideoEncoder>& encoder);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // BITMAPINFOHEADER of the compressed stream (biCompression = the FourCC) with codec data behind it.
    const std::vector<std::uint8_t>& compressedFormat() const { return m_compressedFormat; }
    const CompressorEntry& compressor() const { return *m_entry; }

    // A new colour table for the following frames (entries as RGBQUADs behind a header of the
    // same size and depth as the opening one). False when the block does not fit the input.
    bool changeFormat(std::span<const std::uint8_t> inputFormat);
    // The compressed frames are indices into the colour table of compressedFormat() (run-length
    // coding): a new table changes compressedFormat(), which the file must then carry as a
    // palette change in front of the next frame.
    bool carriesPalette() const { return m_rle != nullptr; }
    // compressedFormat() as it would be with the colour table of `inputFormat`; empty when the
    // block does not fit the input.
    std::vector<std::uint8_t> compressedFormatFor(std::span<const std::uint8_t> inputFormat) const;
    // Whether `inputFormat` holds the colour table the encoder has now (entry for entry).
    bool sameColorTable(std::span<const std::uint8_t> inputFormat) const;

    // Encodes the DIB bits of the frame at `position` (positions rise; gaps are allowed) and
    // appends the packets that came out, which may belong to earlier frames when the encoder has
    // a delay. AVIERR_BADSIZE when the bits are shorter than one frame, AVIERR_COMPRESSOR when the
    // encoder fails.
    HRESULT encode(std::int64_t position, std::span<const std::uint8_t> bits, std::vector<EncodedPacket>& packets);
    // Ends the stream: appends the packets the encoder still holds. Later encodes fail.
    HRESULT drain(std::vector<EncodedPacket>& packets);

private:
    VideoEncoder() = default;
    void writeCompressedTable();
    static HRESULT openRunLength(const CompressorEntry& entry, const AVICOMPRESSOPTIONS& options,
                                 std::span<const std::uint8_t> inputFormat, std::unique_ptr<VideoEncoder>& encoder);
    HRESULT receivePackets(std::vector<EncodedPacket>& packets);
    bool readInputFormat(std::span<const std::uint8_t> inputFormat, bool first);
    void expandRow(const std::uint8_t* source, std::uint8_t* bgr) const;

    const CompressorEntry* m_entry = nullptr;
    CodecContextPtr m_context;
    FramePtr m_frame;
    PacketPtr m_packet;
    ScaleContextPtr m_scale; // BGR24 -> the encoder's format, when they differ
    std::vector<std::uint8_t> m_compressedFormat;
    std::vector<std::uint8_t> m_bgrFrame; // top-down BGR24 of the current frame, for conversions
    std::uint32_t m_palette[256] = {};    // 0xFFRRGGBB, as FFmpeg's PAL8 wants it
    int m_width = 0;
    int m_height = 0;
    int m_codedWidth = 0; // the size the encoder codes: the frame's, or padded to its blocks
    int m_codedHeight = 0;
    bool m_bottomUp = true;
    int m_bitCount = 0;
    bool m_paletteInput = false; // PAL8 frames straight to the encoder
    bool m_fullRange = false;    // YUV output in full (JPEG) range
    bool m_drained = false;
    std::unique_ptr<RleEncoder> m_rle;   // the run-length compressor, which is our own
    std::vector<std::uint8_t> m_indices; // one index a pixel, bottom-up, for m_rle
};

} // namespace platform::avi
