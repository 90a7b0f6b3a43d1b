#include "imaging/movieframe.h"

#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "platform/drawdib.h"

#include <limits>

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
