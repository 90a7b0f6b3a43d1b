#pragma once
// Test images as the AVI interface takes them: a BITMAPINFOHEADER, its colour table and
// bottom-up rows padded to 32 bits, at 1, 4, 8 or 24 bits. Palettes and pixels come from seeds,
// so two images can share pixels but not colours (a palette change) or the other way round, and
// every pixel value and every table entry is used so that a swapped or dropped one shows.

#include "platform/wintypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

struct TestDib {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colors; // empty above 8 bits
    std::vector<std::uint8_t> bits;

    // Header and colour table in one block, as AVIStreamSetFormat takes it.
    std::vector<std::uint8_t> format() const;
    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
};

// A DIB of `bitCount` (1, 4, 8 or 24) bits. The padding bits of each row are zero.
TestDib makeTestDib(int width, int height, int bitCount, std::uint32_t paletteSeed, std::uint32_t pixelSeed);

// The value of one pixel of bottom-up DIB rows: the colour index below 16 bits, 0x00RRGGBB at 24.
// `row` counts from the bottom row (row 0) as the rows are stored.
std::uint32_t dibPixel(std::span<const std::uint8_t> bits, int width, int bitCount, int x, int row);

// `dib` as a BMP file at `path`: file header, the 40-byte header, the colour table, the rows.
// Throws std::runtime_error when the file cannot be written.
void writeBmpFile(const std::string& path, const TestDib& dib);

} // namespace testsupport
