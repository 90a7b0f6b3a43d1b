#include "imaging/filterstream.h"

#include <algorithm>
#include <cstring>

TFilterStream::TFilterStream(std::vector<std::uint8_t> pixels, LONG width, LONG height)
    : m_input(std::move(pixels)), m_pixelBytes(m_input.size())
{
    // 64-bit sizes: width * 3 of a hostile header must not wrap before it is bounded by the block.
    m_pixelsPerRow = width > 0 ? static_cast<std::size_t>(width) : 0;
    m_rowBytes = (m_pixelsPerRow * 3 + 3) / 4 * 4;
    const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
    if (m_rowBytes == 0 || m_rowBytes > m_pixelBytes)
        return;
    m_rowCount = std::min(rows, m_pixelBytes / m_rowBytes);
    m_inputRow.assign(m_rowBytes, 0);
    m_outputRow.assign(m_rowBytes, 0);
}

std::vector<std::uint8_t> TFilterStream::filter(ColorTransform transform, RGBQUAD effect)
{
    // Each row is read out before its transformed copy is written back over it, so the block is
    // transformed where it lies: no second image-sized block, and so no allocation that could
    // fail (and throw) after the DIB's pixels were handed over.
    m_readPosition = 0;
    m_writePosition = 0;
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        readRow();
        transformRow(transform, effect);
        writeRow();
    }
    // Whatever lies beyond the rows (nothing, for a block the reader made) is kept as it was.
    // Spent: a second call gives an empty block.
    m_pixelBytes = 0;
    m_rowCount = 0;
    return std::move(m_input);
}

void TFilterStream::readRow()
{
    std::memcpy(m_inputRow.data(), m_input.data() + m_readPosition, m_rowBytes);
    m_readPosition += m_rowBytes;
}

void TFilterStream::transformRow(ColorTransform transform, RGBQUAD effect)
{
    for (std::size_t x = 0; x < m_pixelsPerRow; ++x) {
        const std::uint8_t* in = m_inputRow.data() + 3 * x;
        const RGBQUAD out = transform(effect, RGBQUAD{in[0], in[1], in[2], 0});
        std::uint8_t* to = m_outputRow.data() + 3 * x;
        to[0] = out.rgbBlue;
        to[1] = out.rgbGreen;
        to[2] = out.rgbRed;
    }
}

void TFilterStream::writeRow()
{
    std::memcpy(m_input.data() + m_writePosition, m_outputRow.data(), m_rowBytes);
    m_writePosition += m_rowBytes;
}
