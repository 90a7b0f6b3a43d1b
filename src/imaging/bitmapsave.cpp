#include "imaging/bitmapsave.h"

#include "platform/fileptr.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The header and the largest colour table, laid out as GetDIBits expects its BITMAPINFO.
struct InfoWithTable {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

bool writeAll(std::FILE* file, const void* data, std::size_t bytes)
{
    return std::fwrite(data, 1, bytes, file) == bytes;
}

} // namespace

bool saveBitmapFile(DisplayBitmap& bitmap, const std::string& fileName)
{
    const int width = bitmap.width();
    const int height = bitmap.height();
    if (width <= 0 || height <= 0)
        return false;
    const HPALETTE palette = bitmap.palette();
    const int bitCount = palette != nullptr ? 8 : 24;
    const std::size_t entries = palette != nullptr ? 256 : 0;

    InfoWithTable info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height; // positive: bottom row first, as bitmap files store them
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitCount);
    info.header.biCompression = BI_RGB;
    auto* asInfo = reinterpret_cast<BITMAPINFO*>(&info);

    // All rows in one read: 8-bit read-back may dither across rows, so the file must come from a
    // single call to match what the screen shows.
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(rowBytes * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (GetDIBits(&bitmap, palette, 0, static_cast<unsigned>(height), pixels.data(), asInfo, DIB_RGB_COLORS) != height)
        return false;
    info.header.biClrUsed = static_cast<DWORD>(entries);

    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42; // "BM" read as a little-endian word
    const std::size_t bitsOffset = sizeof fileHeader + sizeof info.header + entries * sizeof(RGBQUAD);
    fileHeader.bfOffBits = static_cast<DWORD>(bitsOffset);
    fileHeader.bfSize = static_cast<DWORD>(bitsOffset + pixels.size());

    FilePtr file(std::fopen(fileName.c_str(), "wb"));
    if (!file)
        return false;
    const bool written = writeAll(file.get(), &fileHeader, sizeof fileHeader) &&
                         writeAll(file.get(), &info.header, sizeof info.header) &&
                         writeAll(file.get(), info.colors, entries * sizeof(RGBQUAD)) &&
                         writeAll(file.get(), pixels.data(), pixels.size());
    return closeFile(file) && written;
}
