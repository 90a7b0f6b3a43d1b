#pragma once
// The frame decompressor of a stream read from a file (AVIStreamGetFrameOpen): turns the pictures
// of its FrameDecoder into packed DIBs, bottom-up with rows padded to 4 bytes.
//
// Ownership: it holds a reference to its stream, and hands its decoder back to the stream when
// closed, so that the next decompressor opened on the stream resumes where this one stopped
// (callers that open and close a decompressor for every frame read in order pay no seek).

#include "platform/avi/aviobjects.h"
#include "platform/avi/avireadstream.h"
#include "platform/avi/ffmpegptr.h"
#include "platform/avi/framedecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::avi {

class AviReadFrames : public GetFrameObject {
public:
    // `always24`: every frame as 24-bit BGR; otherwise paletted pictures stay paletted. Decoded
    // pictures of another size than `width` x `height` (the stream format's) come from damaged
    // data and are refused.
    AviReadFrames(AviReadStream& stream, AviReadStream::DecoderState state, std::int64_t length, int width, int height,
                  bool always24);
    ~AviReadFrames() override;

    const BITMAPINFOHEADER* getFrame(LONG position) override;

private:
    bool buildFromRaw(const FrameDecoder::Picture& picture, const RawDibLayout& layout);
    bool buildFromFrame(const AVFrame& frame);
    std::uint8_t* startDib(int width, int height, int bitCount, int colorCount);

    AviReadStream& m_stream;
    AviReadStream::DecoderState m_state;
    std::int64_t m_length;
    int m_width;
    int m_height;
    bool m_always24;
    std::uint64_t m_dibSerial = 0; // the picture m_state.dib was made from
};

} // namespace platform::avi
