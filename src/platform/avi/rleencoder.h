#pragma once
// Run-length compression of paletted frames in the classic Windows formats: RLE8 for 256-colour
// frames, RLE4 for 16-colour (and 2-colour) ones, read by every player (FFmpeg's "msrle").
//
// A key frame codes every pixel, row by row from the bottom: runs of one index as (count, index),
// other stretches literally, each row ended by an end-of-line and the frame by an end-of-bitmap.
// A delta frame codes only what changed since the frame before: unchanged stretches are jumped
// over with "delta" moves, and an unchanged rest of the frame ends it early, so a still picture
// costs two bytes a frame. The decoder keeps the picture between frames, which is why a player
// must start at a key frame.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::avi {

class RleEncoder {
public:
    // `bitCount` 8 gives RLE8; 4 gives RLE4 (indices 0..15). `keyFrameEvery` 0: only the first
    // frame and frames that a delta would not make smaller are key frames.
    RleEncoder(int width, int height, int bitCount, int keyFrameEvery);

    // Codes one frame of `indices`: one byte per pixel, rows bottom-up, `width` bytes each.
    // `keyFrame` says how it was coded.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> indices, bool& keyFrame);

private:
    void codeRow(const std::uint8_t* row, const std::uint8_t* previous, int y, std::vector<std::uint8_t>& out);
    // Codes pixels from..to-1 of `row` (the cursor is at `from`) as runs and literal stretches.
    void codePixels(const std::uint8_t* row, int from, int to, std::vector<std::uint8_t>& out) const;
    // Moves the cursor to (x, y) with end-of-line and delta codes; y never goes back.
    void moveTo(int x, int y, std::vector<std::uint8_t>& out);

    int m_width;
    int m_height;
    int m_bitCount;
    int m_keyFrameEvery;
    int m_sinceKey = 0;
    bool m_havePrevious = false;
    std::vector<std::uint8_t> m_previous;
    int m_cursorX = 0;
    int m_cursorY = 0;
};

} // namespace platform::avi
