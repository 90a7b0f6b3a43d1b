#include "platform/displaybitmap.h"

#include "platform/avi/formats.h"
#include "platform/colormapping.h"
#include "platform/halftonepalette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace {

// Chosen by bench/readback_psnr_bench (photograph-like 640x480 image, PSNR after a viewing-distance
// blur). At 256 and 16 colours error diffusion is far ahead (43.7 dB against 36.0 for ordered and
// 27.9 for the nearest colour; 30.3 against 19.1 and 16.0 at 16 colours, where the VGA colours
// are no lattice for an ordered pattern to work on), and nearest colour bands every gradient. Its
// price is a pattern that moves between frames differing only in grain (two thirds of the pixels
// change), which a movie shows as a fine shimmer. At 2 colours ordered dithering is as good
// (14.8 dB against 14.6), keeps still parts of a movie still (1.4 % of pixels change, against
// 47.5 %) and is faster, so it wins there.
platform::ColorMapping readBackMapping(int bitCount)
{
    return bitCount == 1 ? platform::ColorMapping::Ordered : platform::ColorMapping::ErrorDiffusion;
}

// The mapper for a table, kept from call to call on this thread (the few most recent ones): a
// movie reads every frame back with the same table, and the cells a mapper has filled serve
// every later frame. A mapper holds nothing of the image it mapped, so reuse changes no result.
platform::ColorMapper& mapperFor(std::span<const RGBQUAD> table, platform::ColorMapping mapping)
{
    constexpr std::size_t kKept = 4;
    thread_local std::vector<std::unique_ptr<platform::ColorMapper>> kept;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->madeFor(table, mapping)) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                        kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return *kept.front();
        }
    }
    auto made = std::make_unique<platform::ColorMapper>(table, mapping);
    if (kept.size() == kKept)
        kept.pop_back();
    kept.insert(kept.begin(), std::move(made));
    return *kept.front();
}

// Packs one row of palette indices at 8, 4 or 1 bits, leftmost pixel in the highest bits.
void packIndices(const std::uint8_t* indices, int width, int bitCount, std::uint8_t* out, std::size_t rowBytes)
{
    std::memset(out, 0, rowBytes);
    if (bitCount == 8) {
        std::memcpy(out, indices, static_cast<std::size_t>(width));
        return;
    }
    const int perByte = 8 / bitCount;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bitCount * (x % perByte + 1);
        out[x / perByte] = static_cast<std::uint8_t>(out[x / perByte] | (indices[x] << shift));
    }
}

} // namespace

bool DisplayBitmap::setSize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (width == m_width && height == m_height)
        return true;
    try {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
        m_pixels.swap(pixels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

HPALETTE DisplayBitmap::releasePalette()
{
    const HPALETTE old = m_palette;
    m_palette = nullptr;
    return old;
}

int GetObject(HBITMAP bitmap, int bufferSize, void* buffer)
{
    if (bitmap == nullptr)
        return 0;
    // Device bitmap rows are padded to 16 bits.
    const int widthBytes = ((bitmap->width() * 24 + 15) / 16) * 2;
    if (widthBytes > 32767)
        return 0;
    if (buffer == nullptr)
        return sizeof(BITMAP);
    if (bufferSize < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP record{};
    record.bmType = 0;
    record.bmWidth = static_cast<std::int16_t>(bitmap->width());
    record.bmHeight = static_cast<std::int16_t>(bitmap->height());
    record.bmWidthBytes = static_cast<std::int16_t>(widthBytes);
    record.bmPlanes = 1;
    record.bmBitsPixel = 24;
    record.bmBits = 0;
    std::memcpy(buffer, &record, sizeof record);
    return sizeof record;
}

int GetDIBits(HBITMAP bitmap, HPALETTE palette, unsigned firstLine, unsigned lineCount, void* bits, BITMAPINFO* info,
              unsigned usage)
{
    if (bitmap == nullptr || info == nullptr || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    const int bitCount = header.biBitCount;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24))
        return 0;
    const int width = bitmap->width();
    const int height = bitmap->height();
    if (width == 0 || height == 0 || firstLine >= static_cast<unsigned>(height))
        return 0;
    const bool topDown = header.biHeight < 0;
    const int lines = static_cast<int>(std::min<unsigned>(lineCount, static_cast<unsigned>(height) - firstLine));
    const std::int64_t rowBytes = platform::avi::dibRowBytes(width, bitCount);

    header.biWidth = width;
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biSizeImage = static_cast<DWORD>(rowBytes * height);
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    if (bits == nullptr)
        return lines;
    if (lines == 0)
        return 0;

    // Stored line `line` of the DIB is bitmap row `line` when top-down, `height - 1 - line`
    // bottom-up; the band is mapped in the order it is stored.
    const int firstRow = topDown ? static_cast<int>(firstLine) : height - 1 - static_cast<int>(firstLine);
    const std::ptrdiff_t rowStep = topDown ? bitmap->stride() : -bitmap->stride();
    const std::uint8_t* source = bitmap->row(firstRow);
    auto* out = static_cast<std::uint8_t*>(bits);

    if (bitCount == 24) {
        for (int line = 0; line < lines; ++line) {
            const std::uint8_t* in = source + line * rowStep;
            std::uint8_t* dest = out + line * rowBytes;
            for (int x = 0; x < width; ++x) {
                dest[3 * x] = in[3 * x + 2];
                dest[3 * x + 1] = in[3 * x + 1];
                dest[3 * x + 2] = in[3 * x];
            }
            std::memset(dest + 3 * width, 0, static_cast<std::size_t>(rowBytes - 3 * width));
        }
        return lines;
    }

    std::span<const RGBQUAD> table;
    if (bitCount == 8)
        table = palette != nullptr && !palette->entries.empty() ? std::span<const RGBQUAD>(palette->entries)
                                                                : std::span<const RGBQUAD>(platform::halftonePalette());
    else if (bitCount == 4)
        table = platform::vgaPalette();
    else
        table = platform::monochromePalette();
    table = table.first(std::min<std::size_t>(table.size(), std::size_t{1} << bitCount));
    RGBQUAD* colors = info->bmiColors;
    const std::size_t tableSize = std::size_t{1} << bitCount;
    for (std::size_t i = 0; i < tableSize; ++i)
        colors[i] = i < table.size() ? table[i] : RGBQUAD{0, 0, 0, 0};

    try {
        platform::ColorMapper& mapper = mapperFor(table, readBackMapping(bitCount));
        if (bitCount == 8) {
            // One index a byte is the stored form already: map straight into the rows.
            mapper.mapRows(source, rowStep, width, lines, static_cast<int>(firstLine), out, rowBytes);
            for (int line = 0; line < lines; ++line)
                std::memset(out + line * rowBytes + width, 0, static_cast<std::size_t>(rowBytes - width));
            return lines;
        }
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(lines));
        mapper.mapRows(source, rowStep, width, lines, static_cast<int>(firstLine), indices.data(), width);
        for (int line = 0; line < lines; ++line)
            packIndices(indices.data() + static_cast<std::ptrdiff_t>(line) * width, width, bitCount,
                        out + line * rowBytes, static_cast<std::size_t>(rowBytes));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return lines;
}
