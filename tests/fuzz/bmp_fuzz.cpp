// Feeds arbitrary bytes, as a file, to the bitmap file reader. Nothing may crash, hang or leak,
// and whatever it accepts must be a DIB the rest of the program can use: blocks of the sizes the
// header gives, drawable by DrawDib at its own size.

#include "fuzzfile.h"
#include "imaging/bitmapfile.h"
#include "platform/drawdib.h"
#include "platform/prompter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void checkLoaded(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits, int infoSize,
                 LONG imageSize)
{
    BITMAPINFOHEADER header{};
    if (info.size() < sizeof header || static_cast<std::size_t>(infoSize) != info.size() ||
        static_cast<std::size_t>(imageSize) != bits.size())
        std::abort();
    std::memcpy(&header, info.data(), sizeof header);
    const std::size_t rowBytes = ((static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    if (header.biSize != 40 || header.biCompression != BI_RGB || header.biHeight <= 0 || header.biWidth <= 0 ||
        info.size() != 40 + 4 * static_cast<std::size_t>(header.biClrUsed) ||
        bits.size() != rowBytes * static_cast<std::size_t>(header.biHeight) || header.biSizeImage != bits.size())
        std::abort();

    static HDRAWDIB drawDib = DrawDibOpen();
    DisplayBitmap target;
    if (!target.setSize(header.biWidth, header.biHeight) ||
        !DrawDibDraw(drawDib, target.surface(), 0, 0, -1, -1, reinterpret_cast<const BITMAPINFOHEADER*>(info.data()),
                     bits.data(), 0, 0, -1, -1, DDF_HALFTONE))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzScratchName("bmp", ".bmp");
    if (!writeFuzzInput(path, data, size))
        return 0;
    ScriptedPrompter quiet;
    ScopedPrompter scope(quiet);
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    int infoSize = 0;
    LONG imageSize = 0;
    if (ReadBitmapFile(path, info, bits, infoSize, imageSize))
        checkLoaded(info, bits, infoSize, imageSize);
    std::remove(path.c_str());
    return 0;
}
