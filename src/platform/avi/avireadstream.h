#pragma once
// A stream of a file opened for reading: its record, formats and frame decompressors.
//
// Ownership: the stream holds a reference to its file (whose demuxer owns the AVStream it
// describes); each frame decompressor holds a reference to the stream. The stream keeps the
// decoder of the last decompressor closed, and the palette index once built, for the next ones.

#include "platform/avi/aviobjects.h"
#include "platform/avi/avireadheaders.h"
#include "platform/avi/ffmpegptr.h"
#include "platform/avi/framedecoder.h"
#include "platform/avi/paletteindex.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::avi {

class AviReadFile;

class AviReadStream : public AviStreamObject {
public:
    // What a closed decompressor leaves for the next: its decoder, positioned where it stopped,
    // its colour converter and its buffers (setting those up afresh costs more than a frame).
    struct DecoderState {
        std::unique_ptr<FrameDecoder> decoder;
        ScaleContextPtr scale;
        std::vector<std::uint8_t> scaledPixels; // swscale's top-down output
        std::vector<std::uint8_t> dib;          // the DIB handed out last
    };

    // `header` is the stream's 'strl' entry when the file is an AVI whose headers could be read.
    AviReadStream(AviReadFile& file, int streamIndex, const AviStreamHeader* header);
    ~AviReadStream() override;

    HRESULT info(AVISTREAMINFO& info) override;
    LONG start() override { return 0; }
    LONG length() override;
    HRESULT readFormat(LONG position, void* format, LONG* formatSize) override;
    PGETFRAME getFrameOpen(const BITMAPINFOHEADER* wanted) override;
    std::optional<StreamSource> source() const override;

    // Takes back the state of a closing decompressor.
    void parkDecoder(DecoderState state);

private:
    std::vector<std::uint8_t> videoFormat(LONG position);
    // The palette index, built by one pass over the file on first use.
    std::shared_ptr<const PaletteIndex> paletteIndex();
    bool paletted() const;

    AviReadFile& m_file;
    int m_streamIndex;
    const AVStream* m_stream;
    const AviStreamHeader* m_header;
    std::optional<RawDibLayout> m_raw;
    Palette m_initialPalette; // 0xAARRGGBB entries of the format's colour table

    std::mutex m_mutex; // guards the two members below
    DecoderState m_parked;
    std::shared_ptr<const PaletteIndex> m_paletteIndex;
};

} // namespace platform::avi
