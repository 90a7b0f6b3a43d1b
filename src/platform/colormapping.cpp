#include "platform/colormapping.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

constexpr std::size_t kCacheBits = 16;
constexpr std::uint32_t kCacheValid = 0x01000000u;

// The classic recursive 8x8 Bayer matrix: every threshold 0..63 once, neighbours far apart.
constexpr std::array<std::array<int, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

int clampLevel(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

ColorMapper::ColorMapper(std::span<const RGBQUAD> palette, ColorMapping mapping)
    : m_mapping(mapping), m_cacheTags(std::size_t{1} << kCacheBits, 0), m_cacheIndices(std::size_t{1} << kCacheBits, 0)
{
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        m_red.push_back(palette[i].rgbRed);
        m_green.push_back(palette[i].rgbGreen);
        m_blue.push_back(palette[i].rgbBlue);
    }
    if (m_red.empty()) {
        // A mapper without entries maps everything to index 0; give it black so that the
        // search has something to return.
        m_red.push_back(0);
        m_green.push_back(0);
        m_blue.push_back(0);
    }
    // Median over the entries of the distance (largest channel difference) to the closest other
    // distinct entry: 51 for the halftone cube, 128 for the VGA colours, 255 for black and white.
    std::vector<int> spacings;
    for (std::size_t i = 0; i < m_red.size(); ++i) {
        int closest = std::numeric_limits<int>::max();
        for (std::size_t j = 0; j < m_red.size(); ++j) {
            const int distance = std::max(
                {std::abs(m_red[i] - m_red[j]), std::abs(m_green[i] - m_green[j]), std::abs(m_blue[i] - m_blue[j])});
            if (distance > 0)
                closest = std::min(closest, distance);
        }
        if (closest != std::numeric_limits<int>::max())
            spacings.push_back(closest);
    }
    if (!spacings.empty()) {
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2),
                         spacings.end());
        m_orderedSpread = spacings[spacings.size() / 2];
    }
}

std::uint8_t ColorMapper::search(int red, int green, int blue) const
{
    int best = std::numeric_limits<int>::max();
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < m_red.size(); ++i) {
        const int dr = red - m_red[i];
        const int dg = green - m_green[i];
        const int db = blue - m_blue[i];
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less: on a tie the earlier entry stays, which is what makes repeated colours
        // in a table map to their first occurrence.
        if (distance < best) {
            best = distance;
            bestIndex = i;
            if (distance == 0)
                break;
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}

std::uint8_t ColorMapper::nearest(int red, int green, int blue)
{
    const auto colour = static_cast<std::uint32_t>((red << 16) | (green << 8) | blue);
    const std::size_t slot = (colour * 2654435761u) >> (32 - kCacheBits);
    const std::uint32_t tag = colour | kCacheValid;
    if (m_cacheTags[slot] == tag)
        return m_cacheIndices[slot];
    const std::uint8_t index = search(red, green, blue);
    m_cacheTags[slot] = tag;
    m_cacheIndices[slot] = index;
    return index;
}

void ColorMapper::mapRows(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                          std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    if (width <= 0 || rowCount <= 0)
        return;
    switch (m_mapping) {
    case ColorMapping::Nearest:
        mapNearest(rgb, rgbStride, width, rowCount, indices, indexStride);
        break;
    case ColorMapping::Ordered:
        mapOrdered(rgb, rgbStride, width, rowCount, firstRow, indices, indexStride);
        break;
    case ColorMapping::ErrorDiffusion:
        mapDiffused(rgb, rgbStride, width, rowCount, indices, indexStride);
        break;
    }
}

void ColorMapper::mapNearest(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount,
                             std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = nearest(in[0], in[1], in[2]);
    }
}

void ColorMapper::mapOrdered(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                             std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        const auto& thresholds = kBayer[static_cast<std::size_t>(firstRow + row) & 7];
        for (int x = 0; x < width; ++x, in += 3) {
            const std::uint8_t exact = nearest(in[0], in[1], in[2]);
            if (m_red[exact] == in[0] && m_green[exact] == in[1] && m_blue[exact] == in[2]) {
                out[x] = exact;
                continue;
            }
            // Threshold centred on zero: (t + 0.5) / 64 - 0.5 of the spread, in 1/128 steps.
            const int offset = ((2 * thresholds[static_cast<std::size_t>(x) & 7] + 1 - 64) * m_orderedSpread) / 128;
            out[x] = nearest(clampLevel(in[0] + offset), clampLevel(in[1] + offset), clampLevel(in[2] + offset));
        }
    }
}

void ColorMapper::mapDiffused(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount,
                              std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    // Errors in 1/16 colour levels for this row and the next, with one guard pixel at each end so
    // that the weights may spill past the edges without a bounds test.
    const std::size_t span = (static_cast<std::size_t>(width) + 2) * 3;
    std::vector<int> current(span, 0);
    std::vector<int> next(span, 0);
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        std::fill(next.begin(), next.end(), 0);
        // Serpentine order: alternating directions keeps the error from piling up along one side
        // into diagonal streaks.
        const bool leftToRight = (row & 1) == 0;
        const int step = leftToRight ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = leftToRight ? i : width - 1 - i;
            const std::size_t at = (static_cast<std::size_t>(x) + 1) * 3;
            std::array<int, 3> wanted{};
            for (std::size_t c = 0; c < 3; ++c) {
                const int error = current[at + c];
                // Round the 1/16 error to the nearest level, halves away from zero.
                const int levels = error >= 0 ? (error + 8) / 16 : -((-error + 8) / 16);
                wanted[c] = clampLevel(in[3 * x + static_cast<int>(c)] + levels);
            }
            const std::uint8_t index = nearest(wanted[0], wanted[1], wanted[2]);
            out[x] = index;
            const std::array<int, 3> chosen = {m_red[index], m_green[index], m_blue[index]};
            const std::size_t ahead = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + 3 * step);
            const std::size_t behind = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) - 3 * step);
            for (std::size_t c = 0; c < 3; ++c) {
                const int error = wanted[c] - chosen[c];
                current[ahead + c] += error * 7;
                next[behind + c] += error * 3;
                next[at + c] += error * 5;
                next[ahead + c] += error * 1;
            }
        }
        std::swap(current, next);
    }
}

} // namespace platform
