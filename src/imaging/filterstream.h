#pragma once
// TFilterStream: the true-colour pass of a colour effect. It takes over the pixel block of a
// 24-bit DIB, runs a colour transform over every pixel one row at a time, and hands the block
// back, transformed in place. Besides the block it holds one input and one output row.
//
// Only the pixels are transformed: the bytes that pad each row to 32 bits come out as 0, so that
// a transform never reads padding as a colour or shifts the next row. A block shorter than the
// header's rows (which the bitmap reader does not let through) is transformed as far as it holds
// whole rows; bytes beyond those rows are copied through unchanged.

#include "imaging/coloreffects.h"
#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TFilterStream {
public:
    // `pixels`: bottom-up rows of `width` x `height` pixels, 3 bytes (blue, green, red) each.
    // Sides below 0 count as 0.
    TFilterStream(std::vector<std::uint8_t> pixels, LONG width, LONG height);
    TFilterStream(const TFilterStream&) = delete;
    TFilterStream& operator=(const TFilterStream&) = delete;

    // Transforms every pixel with `transform` (E = `effect`, S = the pixel with a fourth byte of
    // 0) and returns the block; the stream is spent afterwards.
    std::vector<std::uint8_t> filter(ColorTransform transform, RGBQUAD effect);

private:
    void readRow();
    void transformRow(ColorTransform transform, RGBQUAD effect);
    void writeRow();

    std::vector<std::uint8_t> m_input; // the block, transformed row by row where it lies
    std::size_t m_pixelBytes = 0;      // size of the whole block
    std::size_t m_rowBytes = 0;        // one stored row, padding included
    std::size_t m_pixelsPerRow = 0;
    std::vector<std::uint8_t> m_inputRow;
    std::vector<std::uint8_t> m_outputRow;
    std::size_t m_readPosition = 0;  // into m_input
    std::size_t m_writePosition = 0; // into m_input
    std::size_t m_rowCount = 0;
};
