/*
 * Builds seeded test DIBs (header, colour table, packed bottom-up rows), reads single pixels back
 * from such rows, and saves a DIB as a BMP file. makeTestDib fills the header and derives each
 * colour and pixel from the mix hash of a seed and a position. dibPixel decodes the same layout
 * makeTestDib writes, with the leftmost pixel in the most significant bits of a byte, so a test
 * can check a reader's output pixel by pixel. format() packs header and table into one block,
 * which both AVIStreamSetFormat callers and writeBmpFile use.
 */
#include "support/dibfixtures.h"

#include "platform/avi/formats.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

// A small mixing function: neighbouring seeds and positions give unrelated values.
std::uint32_t mix(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

} // namespace

std::vector<std::uint8_t> TestDib::format() const
{
    // The colour table follows the header directly with no gap, so the block's size is the header
    // plus one RGBQUAD per entry.
    std::vector<std::uint8_t> out(sizeof header + colors.size() * sizeof(RGBQUAD));
    std::memcpy(out.data(), &header, sizeof header);
    // Skipped for 24-bit images, whose table is empty, so the empty vector's data pointer is never
    // handed to memcpy.
    if (!colors.empty())
        std::memcpy(out.data() + sizeof header, colors.data(), colors.size() * sizeof(RGBQUAD));
    return out;
}

TestDib makeTestDib(int width, int height, int bitCount, std::uint32_t paletteSeed, std::uint32_t pixelSeed)
{
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        throw std::invalid_argument("test DIBs have 1, 4, 8 or 24 bits");
    TestDib dib;
    // The row stride comes from the AVI code's own helper, so the fixture and the reader under
    // test agree on padding.
    const auto rowBytes = static_cast<std::size_t>(platform::avi::dibRowBytes(width, bitCount));
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = width;
    dib.header.biHeight = height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = static_cast<WORD>(bitCount);
    dib.header.biCompression = BI_RGB;
    // pictureFromDib accepts a DIB only when biSizeImage equals exactly stride times height, so
    // this must stay in step with the rows below.
    dib.header.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<std::size_t>(height));
    if (bitCount <= 8) {
        // A full table for the bit depth: 2, 16 or 256 entries, all of them announced in
        // biClrUsed.
        const int entries = 1 << bitCount;
        dib.header.biClrUsed = static_cast<DWORD>(entries);
        for (int i = 0; i < entries; ++i) {
            const std::uint32_t rgb = mix(paletteSeed, static_cast<std::uint32_t>(i));
            // The hash's low byte goes to the first RGBQUAD field (blue), the next to green, the
            // third to red.
            dib.colors.push_back(RGBQUAD{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb >> 16), 0});
        }
    }
    // Zero filling is required: indexed pixels are ORed into place below, and the padding bits
    // must stay zero.
    dib.bits.assign(rowBytes * static_cast<std::size_t>(height), 0);
    for (int row = 0; row < height; ++row) {
        std::uint8_t* line = dib.bits.data() + rowBytes * static_cast<std::size_t>(row);
        for (int x = 0; x < width; ++x) {
            // row * width + x numbers each pixel uniquely, so no two pixels share a hash input.
            const std::uint32_t value = mix(pixelSeed, static_cast<std::uint32_t>(row * width + x));
            if (bitCount == 24) {
                line[3 * x] = static_cast<std::uint8_t>(value);
                line[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                line[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
                continue;
            }
            // Walk through every index in turn, scrambled per seed, so all table entries are used.
            const std::uint32_t index =
                (static_cast<std::uint32_t>(row * width + x) + (value & 0x3)) % (1u << bitCount);
            const int bitOffset = x * bitCount;
            // The first pixel takes the highest bits. At 4 bits, x = 0 gives shift 4 (high nibble)
            // and x = 1 gives shift 0; at 1 bit, x = 0 gives shift 7.
            const int shift = 8 - bitCount - bitOffset % 8;
            line[bitOffset / 8] |= static_cast<std::uint8_t>(index << shift);
        }
    }
    return dib;
}

std::uint32_t dibPixel(std::span<const std::uint8_t> bits, int width, int bitCount, int x, int row)
{
    const auto rowBytes = static_cast<std::size_t>(platform::avi::dibRowBytes(width, bitCount));
    // Row `row` must lie wholly inside `bits`: with a 12-byte stride and 36 bytes, rows 0 to 2
    // pass and row 3 throws.
    if (x < 0 || x >= width || row < 0 || rowBytes * static_cast<std::size_t>(row + 1) > bits.size())
        throw std::out_of_range("pixel outside the DIB");
    const std::uint8_t* line = bits.data() + rowBytes * static_cast<std::size_t>(row);
    if (bitCount == 24)
        return static_cast<std::uint32_t>(line[3 * x]) | (static_cast<std::uint32_t>(line[3 * x + 1]) << 8) |
               (static_cast<std::uint32_t>(line[3 * x + 2]) << 16);
    const int bitOffset = x * bitCount;
    const int shift = 8 - bitCount - bitOffset % 8;
    // The same shift as makeTestDib, then a mask of bitCount bits, such as 0xF at 4 bits.
    return (line[bitOffset / 8] >> shift) & ((1u << bitCount) - 1);
}

void writeBmpFile(const std::string& path, const TestDib& dib)
{
    const std::vector<std::uint8_t> format = dib.format();
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    // The rows begin right after the file header, the info header and the colour table.
    file.bfOffBits = static_cast<DWORD>(sizeof file + format.size());
    file.bfSize = static_cast<DWORD>(file.bfOffBits + dib.bits.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(format.data()), static_cast<std::streamsize>(format.size()));
    out.write(reinterpret_cast<const char*>(dib.bits.data()), static_cast<std::streamsize>(dib.bits.size()));
    // Stream errors stay set, so this single check catches a failed open or a failed write at any
    // of the three steps.
    if (!out.good())
        throw std::runtime_error("cannot write " + path);
}

} // namespace testsupport
