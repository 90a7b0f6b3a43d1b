#include "imaging/movieframe.h"

#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "platform/drawdib.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The bit depth a frame of `colorCount` colours is stored at; 0 for a count that is no ColorDepth.
int bitCountFor(std::int32_t colorCount)
{
    switch (colorCount) {
    case kColorDepthTwoColors:
        return 1;
    case kColorDepthSixteenColors:
        return 4;
    case kColorDepth256Colors:
        return 8;
    case kColorDepthTrueColor:
        return 24;
    default:
        return 0;
    }
}

// biClrUsed alone does not tell a 24-bit frame from a 16- or 32-bit one (all have 0), nor an 8-bit
// frame with a 16-entry table from a 4-bit one: taking such a frame as it is would change the
// stream's depth in the middle of a movie, so the bit count must agree as well.
bool hasColorFormat(const BITMAPINFOHEADER& header, std::int32_t colorCount)
{
    return header.biClrUsed == static_cast<DWORD>(colorCount) && header.biBitCount == bitCountFor(colorCount);
}

// An 8-bit frame that needs only its depth raised to true colour: drawn at its own size and read
// back, each pixel would become its table colour, so that is done in one pass over the rows,
// without the work bitmap in between. Indices past a short table are black, as when drawn. False
// (nothing changed) for any other frame, or when there is no memory for the new rows.
bool expandToTrueColor(TDIB& dib)
{
    const BITMAPINFOHEADER source = *dib.header();
    if (source.biBitCount != 8 || source.biCompression != BI_RGB || source.biHeight <= 0)
        return false;
    const std::size_t width = static_cast<std::size_t>(source.biWidth);
    const std::size_t height = static_cast<std::size_t>(source.biHeight);
    const std::size_t sourceRowBytes = (width + 3) & ~std::size_t{3};
    const std::size_t rowBytes = (3 * width + 3) & ~std::size_t{3};
    if (dib.Bits.size() < sourceRowBytes * height ||
        rowBytes * height > static_cast<std::size_t>(std::numeric_limits<LONG>::max()))
        return false;

    // A colour table entry is already blue, green, red as the rows want them; the fourth byte is
    // overwritten by the next pixel (the last pixel of a row takes three bytes only).
    std::array<std::uint32_t, 256> lookup{};
    const std::size_t entries =
        std::min<std::size_t>(256, (static_cast<std::size_t>(dib.InfoSize) - sizeof(BITMAPINFOHEADER)) / 4);
    std::memcpy(lookup.data(), dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER), 4 * entries);

    std::vector<std::uint8_t> bits;
    try {
        bits.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* in = dib.Bits.data() + row * sourceRowBytes;
        std::uint8_t* out = bits.data() + row * rowBytes;
        for (std::size_t x = 0; x + 1 < width; ++x)
            std::memcpy(out + 3 * x, &lookup[in[x]], 4);
        std::memcpy(out + 3 * (width - 1), &lookup[in[width - 1]], 3);
    }

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = source.biWidth;
    header.biHeight = source.biHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(rowBytes * height);
    dib.BitmapInfo.assign(sizeof header, 0);
    std::memcpy(dib.BitmapInfo.data(), &header, sizeof header);
    dib.InfoSize = static_cast<int>(sizeof header);
    dib.Bits.swap(bits);
    dib.ImageSize = static_cast<LONG>(rowBytes * height);
    return true;
}

} // namespace

bool LoadMovieFrame(TDIB& dib, const std::string& name, MovieFormat& format)
{
    if (bitCountFor(format.colorCount) == 0 || format.width < 0 || format.height < 0)
        return false;
    if (!dib.LoadFromFile(name))
        return false;
    if (dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return false;
    const BITMAPINFOHEADER& loaded = *dib.header();
    constexpr LONG kMaxSide = std::numeric_limits<std::int16_t>::max();
    if (loaded.biWidth <= 0 || loaded.biWidth > kMaxSide || loaded.biHeight <= 0 || loaded.biHeight > kMaxSide)
        return false;

    const bool formatMatches =
        hasColorFormat(loaded, format.colorCount) && loaded.biWidth == format.width && loaded.biHeight == format.height;
    bool convert = !formatMatches;
    if (convert && (format.width == 0 || format.height == 0)) {
        format.width = static_cast<std::int16_t>(loaded.biWidth);
        format.height = static_cast<std::int16_t>(loaded.biHeight);
        convert = !hasColorFormat(loaded, format.colorCount);
    }

    if (convert && format.colorCount == kColorDepthTrueColor && loaded.biWidth == format.width &&
        loaded.biHeight == format.height && expandToTrueColor(dib))
        convert = false;
    if (convert) {
        DisplayBitmap& work = *dib.Bitmap;
        if (!work.setSize(format.width, format.height))
            return false;
        // Source extents of -1: the whole image, stretched or shrunk to the movie's size. A failed
        // draw is not detected; the frame is then what the work bitmap held.
        DrawDibDraw(dib.DrawDibHandle, work.surface(), 0, 0, format.width, format.height, dib.header(), dib.Bits.data(),
                    0, 0, -1, -1, DDF_HALFTONE);
        // The palette belongs to the DrawDib context, which outlives the work bitmap.
        work.releasePalette();
        work.setPalette(DrawDibGetPalette(dib.DrawDibHandle));
        dib.RefreshFromBitmap(format.colorCount);
        // A frame the read-back could not make (no memory, or more than a LONG image size) must
        // not reach the writer, which trusts the header of whatever it is given.
        if (dib.empty() || dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)) ||
            dib.header()->biWidth != format.width || dib.header()->biHeight != format.height)
            return false;
    }

    if (dib.ApplyEffect)
        dib.ApplyColorEffect();
    return true;
}
