/*
 * Maps 24-bit colours to palette indices. The constructor splits the table into channel arrays,
 * keeps the first entry of each distinct colour and measures the typical spacing between entries.
 * search then picks the nearest entry among a cube's candidates, which fillCell works out the
 * first time a colour lands in that cube. probe puts a direct-mapped cache in front of search.
 * mapRows sends each call to one of three row loops, and these call probe once per pixel, or twice
 * for an inexact pixel in ordered mode. Filled cubes and cache entries stay from call to call, so
 * later images with the same table reuse them.
 */
#include "platform/colormapping.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

// 4096 cache slots, chosen by the top 12 bits of a multiplicative hash.
constexpr std::size_t kCacheBits = 12;
// Bit 24 lies above every 24-bit colour, so every stored tag has it set and the zero-filled tags
// never match.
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

// The cache probe on raw pointers, for the pixel loops: a store of an index byte may alias
// anything, so members read through `this` would be loaded again for every pixel.
template <typename Search>
std::uint8_t probe(std::uint32_t* tags, std::uint8_t* cached, int red, int green, int blue, const Search& search)
{
    // Packs the colour into 24 bits; the product with 2654435761 wraps modulo 2^32 and its top 12
    // bits pick the slot, so black lands in slot 0.
    const auto colour = static_cast<std::uint32_t>((red << 16) | (green << 8) | blue);
    const std::size_t slot = (colour * 2654435761u) >> (32 - kCacheBits);
    const std::uint32_t tag = colour | kCacheValid;
    // Direct-mapped: another colour hashing to the same slot overwrites the entry, which only
    // costs a later search.
    if (tags[slot] == tag)
        return cached[slot];
    const std::uint8_t index = search(red, green, blue);
    tags[slot] = tag;
    cached[slot] = index;
    return index;
}

} // namespace

ColorMapper::ColorMapper(std::span<const RGBQUAD> palette, ColorMapping mapping)
    : m_mapping(mapping),
      m_palette(palette.begin(),
                palette.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(palette.size(), 256))),
      m_cells(std::size_t{1} << (3 * (8 - kCellShift)), 0), m_cacheTags(std::size_t{1} << kCacheBits, 0),
      m_cacheIndices(std::size_t{1} << kCacheBits, 0)
{
    for (const RGBQUAD& entry : m_palette) {
        m_red.push_back(entry.rgbRed);
        m_green.push_back(entry.rgbGreen);
        m_blue.push_back(entry.rgbBlue);
    }
    if (m_red.empty()) {
        // A mapper without entries maps everything to index 0; give it black so that the
        // search has something to return.
        m_red.push_back(0);
        m_green.push_back(0);
        m_blue.push_back(0);
    }
    // Quadratic over at most 256 entries; m_distinct stays in ascending index order, and that
    // keeps fillCell's candidates in table order.
    for (std::size_t i = 0; i < m_red.size(); ++i) {
        bool repeat = false;
        for (const std::uint8_t earlier : m_distinct)
            repeat = repeat ||
                     (m_red[earlier] == m_red[i] && m_green[earlier] == m_green[i] && m_blue[earlier] == m_blue[i]);
        if (!repeat)
            m_distinct.push_back(static_cast<std::uint8_t>(i));
    }
    // Median over the entries of the distance (largest channel difference) to the closest other
    // distinct entry: 51 for the halftone cube, 128 for the VGA colours, 255 for black and white.
    std::vector<int> spacings;
    // An entry equal to every other entry finds no nonzero distance and adds nothing; a one-entry
    // table leaves spacings empty and m_orderedSpread at 0, which makes every ordered offset 0.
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
        // Partial sort up to the middle element; for an even count this takes the upper of the two
        // middle values.
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2),
                         spacings.end());
        m_orderedSpread = spacings[spacings.size() / 2];
    }
}

bool ColorMapper::madeFor(std::span<const RGBQUAD> palette, ColorMapping mapping) const
{
    // Compares only red, green and blue of the first 256 entries, the same cut the constructor
    // makes.
    if (mapping != m_mapping || std::min<std::size_t>(palette.size(), 256) != m_palette.size())
        return false;
    for (std::size_t i = 0; i < m_palette.size(); ++i) {
        if (palette[i].rgbRed != m_palette[i].rgbRed || palette[i].rgbGreen != m_palette[i].rgbGreen ||
            palette[i].rgbBlue != m_palette[i].rgbBlue)
            return false;
    }
    return true;
}

std::uint32_t ColorMapper::fillCell(std::size_t cell, int red, int green, int blue)
{
    constexpr int kSide = 1 << kCellShift;
    // Corner of the 8-level cube: red 203 gives 203 & ~7 = 200, so the cube spans 200..207.
    const std::array<int, 3> low = {red & ~(kSide - 1), green & ~(kSide - 1), blue & ~(kSide - 1)};
    // Squared distance from a level to the nearest and to the farthest level of [low, low + side).
    const auto nearSquare = [](int level, int from) {
        const int gap = level < from ? from - level : (level >= from + kSide ? level - (from + kSide - 1) : 0);
        return gap * gap;
    };
    const auto farSquare = [](int level, int from) {
        const int gap = std::max(std::abs(level - from), std::abs(level - (from + kSide - 1)));
        return gap * gap;
    };
    // bound is the least, over entries, of the squared distance to the cube's farthest point, so
    // every colour in the cube has some entry within bound. Example: cube (0,0,0) with black in
    // the table gives 7*7*3 = 147; white's least distance, 3*248*248, is greater, so white is
    // dropped.
    int bound = std::numeric_limits<int>::max();
    for (const std::uint8_t i : m_distinct)
        bound =
            std::min(bound, farSquare(m_red[i], low[0]) + farSquare(m_green[i], low[1]) + farSquare(m_blue[i], low[2]));
    const std::size_t start = m_candidates.size();
    for (const std::uint8_t i : m_distinct) {
        // `<=` keeps entries that might tie. The entry that set bound always passes, because its
        // least distance is no more than its greatest, so each cube gets at least one candidate.
        if (nearSquare(m_red[i], low[0]) + nearSquare(m_green[i], low[1]) + nearSquare(m_blue[i], low[2]) <= bound)
            m_candidates.push_back(i);
    }
    // At most 256 candidates in each of 32768 cubes: the start fits 23 bits, the count 9.
    m_cells[cell] = static_cast<std::uint32_t>(start << 9 | (m_candidates.size() - start));
    return m_cells[cell];
}

std::uint8_t ColorMapper::search(int red, int green, int blue)
{
    // Cube index from the top 5 bits of each channel: (255,255,255) gives (31*32+31)*32+31 =
    // 32767.
    const std::size_t cell =
        (static_cast<std::size_t>(red >> kCellShift) * kCellsPerSide + static_cast<std::size_t>(green >> kCellShift)) *
            kCellsPerSide +
        static_cast<std::size_t>(blue >> kCellShift);
    std::uint32_t record = m_cells[cell];
    if (record == 0)
        record = fillCell(cell, red, green, blue);
    // Pointer taken after fillCell, whose push_back may move m_candidates.
    const std::uint8_t* candidate = m_candidates.data() + (record >> 9);
    const std::uint8_t* const end = candidate + (record & 511u);
    int best = std::numeric_limits<int>::max();
    std::uint8_t bestIndex = *candidate;
    for (; candidate != end; ++candidate) {
        const std::size_t i = *candidate;
        const int dr = red - m_red[i];
        const int dg = green - m_green[i];
        const int db = blue - m_blue[i];
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, candidates in table order: on a tie the earlier entry stays.
        if (distance < best) {
            best = distance;
            bestIndex = *candidate;
        }
    }
    return bestIndex;
}

std::uint8_t ColorMapper::nearest(int red, int green, int blue)
{
    return probe(m_cacheTags.data(), m_cacheIndices.data(), red, green, blue,
                 [this](int r, int g, int b) { return search(r, g, b); });
}

void ColorMapper::mapRows(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                          std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    // Nothing is written for a zero or negative size.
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
    std::uint32_t* const tags = m_cacheTags.data();
    std::uint8_t* const cached = m_cacheIndices.data();
    const auto miss = [this](int r, int g, int b) { return search(r, g, b); };
    for (int row = 0; row < rowCount; ++row) {
        // rgbStride may be negative, walking the rows backwards in memory.
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = probe(tags, cached, in[0], in[1], in[2], miss);
    }
}

void ColorMapper::mapOrdered(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                             std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    std::uint32_t* const tags = m_cacheTags.data();
    std::uint8_t* const cached = m_cacheIndices.data();
    const int* const red = m_red.data();
    const int* const green = m_green.data();
    const int* const blue = m_blue.data();
    const int spread = m_orderedSpread;
    const auto miss = [this](int r, int g, int b) { return search(r, g, b); };
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        // The pattern row follows the image row, not the band row, so bands mapped one by one
        // continue the same pattern.
        const auto& thresholds = kBayer[static_cast<std::size_t>(firstRow + row) & 7];
        for (int x = 0; x < width; ++x, in += 3) {
            const int r = in[0];
            const int g = in[1];
            const int b = in[2];
            const std::uint8_t exact = probe(tags, cached, r, g, b, miss);
            // A colour that is in the table exactly keeps its own entry without dithering, so a
            // paletted image read back with its table gets its indices back.
            if (red[exact] == r && green[exact] == g && blue[exact] == b) {
                out[x] = exact;
                continue;
            }
            // Threshold centred on zero: (t + 0.5) / 64 - 0.5 of the spread, in 1/128 steps.
            const int offset = ((2 * thresholds[static_cast<std::size_t>(x) & 7] + 1 - 64) * spread) / 128;
            out[x] = probe(tags, cached, clampLevel(r + offset), clampLevel(g + offset), clampLevel(b + offset), miss);
        }
    }
}

void ColorMapper::mapDiffused(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount,
                              std::uint8_t* indices, std::ptrdiff_t indexStride)
{
    std::uint32_t* const tags = m_cacheTags.data();
    std::uint8_t* const cached = m_cacheIndices.data();
    const int* const red = m_red.data();
    const int* const green = m_green.data();
    const int* const blue = m_blue.data();
    const auto miss = [this](int r, int g, int b) { return search(r, g, b); };
    // Round a 1/16 error to the nearest level, halves away from zero: for a negative error,
    // -((8 - e) / 16) is floor((e + 7) / 16).
    const auto levels = [](int error) { return (error + 8 - (error < 0 ? 1 : 0)) >> 4; };
    // Errors in 1/16 colour levels for this row and the next, with one guard pixel at each end so
    // that the weights may spill past the edges without a bounds test.
    const std::size_t span = (static_cast<std::size_t>(width) + 2) * 3;
    // The error rows start at zero on every call, so no error carries from one mapRows call to the
    // next.
    std::vector<int> currentRow(span, 0);
    std::vector<int> nextRow(span, 0);
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = rgb + row * rgbStride;
        std::uint8_t* out = indices + row * indexStride;
        // After the swap nextRow holds the row just used up; it is cleared before this row adds to
        // it.
        std::fill(nextRow.begin(), nextRow.end(), 0);
        // Serpentine order: alternating directions keeps the error from piling up along one side
        // into diagonal streaks.
        const bool leftToRight = (row & 1) == 0;
        const std::ptrdiff_t step = leftToRight ? 3 : -3;
        int x = leftToRight ? 0 : width - 1;
        // Shifted one pixel to skip the left guard, so x = 0 sits at element 3.
        int* current = currentRow.data() + (static_cast<std::ptrdiff_t>(x) + 1) * 3;
        int* next = nextRow.data() + (static_cast<std::ptrdiff_t>(x) + 1) * 3;
        const std::uint8_t* pixel = in + static_cast<std::ptrdiff_t>(x) * 3;
        for (int i = 0; i < width; ++i, x += step / 3, current += step, next += step, pixel += step) {
            // The carried error, rounded to whole levels, is added and the sum clamped before the
            // lookup.
            const int wantedRed = clampLevel(pixel[0] + levels(current[0]));
            const int wantedGreen = clampLevel(pixel[1] + levels(current[1]));
            const int wantedBlue = clampLevel(pixel[2] + levels(current[2]));
            const std::uint8_t index = probe(tags, cached, wantedRed, wantedGreen, wantedBlue, miss);
            out[x] = index;
            // The error is measured from the clamped wanted colour, so any overshoot cut off by
            // the clamp is not passed on.
            const int errors[3] = {wantedRed - red[index], wantedGreen - green[index], wantedBlue - blue[index]};
            for (std::size_t c = 0; c < 3; ++c) {
                const int error = errors[c];
                // The weights 7, 3, 5 and 1 add up to 16, the unit the rows store. `step` points
                // ahead in the scan direction, so a right-to-left row sends its 7/16 to the left.
                current[step + static_cast<std::ptrdiff_t>(c)] += error * 7;
                next[-step + static_cast<std::ptrdiff_t>(c)] += error * 3;
                next[c] += error * 5;
                next[step + static_cast<std::ptrdiff_t>(c)] += error * 1;
            }
        }
        // The next row's gathered error becomes the current row's without copying.
        std::swap(currentRow, nextRow);
    }
}

} // namespace platform
