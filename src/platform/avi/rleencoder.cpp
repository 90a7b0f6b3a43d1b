#include "platform/avi/rleencoder.h"

#include <algorithm>
#include <cstring>

namespace platform::avi {
namespace {

// A jump costs four bytes: stretches of unchanged pixels shorter than this are coded again.
constexpr int kShortestSkip = 6;
constexpr int kLongestRun = 255;
constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

int runLength(const std::uint8_t* row, int at, int to)
{
    int length = 1;
    while (at + length < to && length < kLongestRun && row[at + length] == row[at])
        ++length;
    return length;
}

} // namespace

RleEncoder::RleEncoder(int width, int height, int bitCount, int keyFrameEvery)
    : m_width(width), m_height(height), m_bitCount(bitCount == 8 ? 8 : 4), m_keyFrameEvery(keyFrameEvery)
{}

void RleEncoder::codePixels(const std::uint8_t* row, int from, int to, std::vector<std::uint8_t>& out) const
{
    int at = from;
    while (at < to) {
        const int run = runLength(row, at, to);
        if (run >= 3 || to - at < 3) {
            // A run, or the last one or two pixels, which the literal form cannot hold.
            const int count = std::min(run, to - at);
            out.push_back(static_cast<std::uint8_t>(count));
            out.push_back(m_bitCount == 8 ? row[at] : static_cast<std::uint8_t>((row[at] << 4) | row[at]));
            at += count;
            continue;
        }
        // A literal stretch up to the next run of three or more (at least three pixels: the
        // counts 0, 1 and 2 are escapes).
        int end = at;
        while (end < to && end - at < kLongestRun) {
            const int next = runLength(row, end, to);
            if (next >= 3)
                break;
            end += next;
        }
        end = std::min(end, at + kLongestRun);
        if (end - at < 3)
            end = std::min(at + 3, to);
        const int count = end - at;
        out.push_back(kEscape);
        out.push_back(static_cast<std::uint8_t>(count));
        std::size_t bytes = 0;
        if (m_bitCount == 8) {
            out.insert(out.end(), row + at, row + end);
            bytes = static_cast<std::size_t>(count);
        } else {
            for (int x = at; x < end; x += 2) {
                const std::uint8_t high = row[x];
                const std::uint8_t low = x + 1 < end ? row[x + 1] : 0;
                out.push_back(static_cast<std::uint8_t>((high << 4) | low));
                ++bytes;
            }
        }
        // Literal data ends on a 16-bit boundary.
        if ((bytes & 1) != 0)
            out.push_back(0);
        at = end;
    }
}

void RleEncoder::moveTo(int x, int y, std::vector<std::uint8_t>& out)
{
    if (y > m_cursorY && x < m_cursorX) {
        out.push_back(kEscape);
        out.push_back(kEndOfLine);
        m_cursorX = 0;
        ++m_cursorY;
    }
    while (x > m_cursorX || y > m_cursorY) {
        const int right = std::min(x - m_cursorX, kLongestRun);
        const int up = std::min(y - m_cursorY, kLongestRun);
        out.push_back(kEscape);
        out.push_back(kDelta);
        out.push_back(static_cast<std::uint8_t>(right));
        out.push_back(static_cast<std::uint8_t>(up));
        m_cursorX += right;
        m_cursorY += up;
    }
}

void RleEncoder::codeRow(const std::uint8_t* row, const std::uint8_t* previous, int y, std::vector<std::uint8_t>& out)
{
    const auto unchangedFrom = [&](int x) {
        while (x < m_width && row[x] == previous[x])
            ++x;
        return x;
    };
    int x = 0;
    while (x < m_width) {
        const int changed = unchangedFrom(x);
        if (changed == m_width)
            return; // the rest of the row stays: left for the next jump or the end of the frame
        // A short unchanged stretch right at the cursor is cheaper coded again than jumped.
        const bool atCursor = m_cursorY == y && m_cursorX == x;
        const int start = atCursor && changed - x < kShortestSkip ? x : changed;
        // The changed stretch, taking in unchanged gaps too short to jump.
        int end = changed + 1;
        while (true) {
            while (end < m_width && row[end] != previous[end])
                ++end;
            if (end == m_width)
                break;
            const int gapEnd = unchangedFrom(end);
            if (gapEnd == m_width || gapEnd - end >= kShortestSkip)
                break;
            end = gapEnd;
        }
        moveTo(start, y, out);
        codePixels(row, start, end, out);
        m_cursorX = end;
        x = end;
    }
}

std::vector<std::uint8_t> RleEncoder::encode(std::span<const std::uint8_t> indices, bool& keyFrame)
{
    const std::size_t frameBytes = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    keyFrame = !m_havePrevious || (m_keyFrameEvery > 0 && m_sinceKey + 1 >= m_keyFrameEvery);
    std::vector<std::uint8_t> out;
    const auto code = [&](bool key) {
        out.clear();
        m_cursorX = 0;
        m_cursorY = 0;
        for (int y = 0; y < m_height; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
            if (key) {
                codePixels(indices.data() + offset, 0, m_width, out);
                if (y + 1 < m_height) {
                    out.push_back(kEscape);
                    out.push_back(kEndOfLine);
                }
                continue;
            }
            codeRow(indices.data() + offset, m_previous.data() + offset, y, out);
        }
        out.push_back(kEscape);
        out.push_back(kEndOfBitmap);
    };
    code(keyFrame);
    if (!keyFrame && out.size() >= frameBytes / 2) {
        // As large as a picture of its own: a key frame costs no more and lets a player start here.
        std::vector<std::uint8_t> delta = std::move(out);
        code(true);
        if (out.size() <= delta.size())
            keyFrame = true;
        else
            out = std::move(delta);
    }
    // A packet exactly the size of a full frame is taken for a full frame by some decoders
    // (FFmpeg's among them); a jump of nothing at the start makes it longer and changes nothing.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_bitCount) + 31) / 32 * 4;
    if (out.size() == rowBytes * static_cast<std::size_t>(m_height))
        out.insert(out.begin(), {kEscape, kDelta, 0, 0});
    m_sinceKey = keyFrame ? 0 : m_sinceKey + 1;
    m_previous.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(frameBytes));
    m_havePrevious = true;
    return out;
}

} // namespace platform::avi
