#pragma once
// Whether a compressor can take a stream's frames, asked before anything is written: the
// compression dialog offers only the compressors that can (and says why not), and the batch tool
// refuses before it creates a file. The answer comes from opening the compressor on a format of
// the frames' shape, so it holds for whatever FFmpeg this program runs with.

#include "platform/avi/videoencoder.h"
#include "platform/avifile.h"

#include <string>

namespace platform::avi {

// The frames a compressor would be given for one video stream: its size, and its depth as the
// compressor sees it (uncompressed and paletted sources at their own depth, anything decoded as
// true colour; 0 while a new stream has no format yet). A size of 0 x 0 when not even the frame
// rectangle is known.
struct FrameShape {
    int width = 0;
    int height = 0;
    int bitCount = 0;
};
FrameShape streamFrameShape(PAVISTREAM stream);

enum class CompressorRefusal {
    None,         // it takes the frames (or there is nothing to ask with yet)
    NoEncoder,    // this FFmpeg lacks the encoder
    FrameSize,    // it takes a plain 64 x 64 frame of that depth, but not this size
    Depth,        // it takes this size in true colour, or refuses the depth outright
    DoesNotStart, // neither: the encoder does not open at all
};

// Whether `entry` takes frames of `shape`. A shape of unknown depth counts as taken when the
// compressor takes either true colour or 256 colours at that size. `checkedBitCount` receives
// the depth the answer is about (24 for an unknown one).
CompressorRefusal compressorRefusal(const CompressorEntry& entry, const FrameShape& shape,
                                    int* checkedBitCount = nullptr);

// Why the compressor named `fourcc` cannot take frames of `shape`, as a sentence for a message
// box ("MSVC cannot take frames of 97 x 61 pixels."); empty when it can, or names no compressor.
std::string refusalText(FOURCC fourcc, const FrameShape& shape);

} // namespace platform::avi
