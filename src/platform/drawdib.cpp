/*
 * Draws BI_RGB device-independent bitmaps into the 24-bit rows of a DisplayBitmap. DrawDibDraw
 * checks its handles and passes the work to DrawDibContext::draw. That method validates the header
 * with readLayout, fills in -1 extents and decodes the wanted source rows to RGB, through a
 * 256-entry lookup for 8-bit sources and decodeRow otherwise. At the same size it writes them
 * straight into the clipped destination; otherwise it builds an upright RgbImage, scales it with a
 * cached libswscale context and copies the clipped result. Each successful draw records whether
 * the source had a colour table, which decides what DrawDibGetPalette returns.
 */
#include "platform/drawdib.h"

#include "platform/avi/ffmpegptr.h"
#include "platform/avi/formats.h"
#include "platform/halftonepalette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace {

// The largest header the format defines (BITMAPV5HEADER); a bigger biSize is not a DIB.
constexpr DWORD kLargestHeader = 124;
// 2^26 = 67,108,864 destination pixels; bigger draws are refused before any image is allocated.
constexpr std::int64_t kMaxDrawPixels = std::int64_t{1} << 26;
// The same flags go to every scaler lookup, so a cached context stays reusable while the geometry
// is unchanged.
constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// An upright 24-bit RGB image with rows padded to 16 bytes and some slack at the end: libswscale
// wants aligned rows and may read a little past the last pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    std::vector<std::uint8_t> pixels;

    // Worked stride: w = 5 gives 15 bytes, rounded to 16; w = 6 gives 18, rounded to 32.
    RgbImage(int w, int h) : width(w), height(h), stride((static_cast<std::ptrdiff_t>(w) * 3 + 15) & ~15)
    {
        // The 64 extra zero bytes are the slack past the last row, and the zero fill starts the
        // image black.
        pixels.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h) + 64, 0);
    }
    std::uint8_t* row(int y) { return pixels.data() + y * stride; }
};

struct SourceLayout {
    BITMAPINFOHEADER header{};
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::int64_t rowBytes = 0;
    std::vector<RGBQUAD> colors;
};

// Checks the header and reads its colour table; false for anything DrawDibDraw does not draw.
bool readLayout(const BITMAPINFOHEADER* raw, SourceLayout& layout)
{
    // Only the fixed 40-byte part is copied; the bytes of a larger header are skipped over by
    // biSize below.
    std::memcpy(&layout.header, raw, sizeof layout.header);
    const BITMAPINFOHEADER& header = layout.header;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > kLargestHeader || header.biCompression != BI_RGB)
        return false;
    const int bitCount = header.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if (header.biWidth <= 0 || header.biWidth > DisplayBitmap::kMaxSide || header.biHeight == 0 ||
        header.biHeight > DisplayBitmap::kMaxSide || header.biHeight < -DisplayBitmap::kMaxSide)
        return false;
    // The table can hold at most 2, 16 or 256 entries for 1, 4 or 8 bits; deeper sources allow up
    // to 256 optional entries.
    const DWORD tableLimit = bitCount <= 8 ? DWORD{1} << bitCount : 256;
    if (header.biClrUsed > tableLimit)
        return false;
    layout.width = header.biWidth;
    layout.topDown = header.biHeight < 0;
    layout.height = layout.topDown ? -header.biHeight : header.biHeight;
    layout.rowBytes = platform::avi::dibRowBytes(layout.width, bitCount);
    // Sources above 8 bits may carry an optional table (biClrUsed entries) that only moves the
    // pixels further back.
    const DWORD entries = bitCount <= 8 && header.biClrUsed == 0 ? tableLimit : header.biClrUsed;
    // The table size sets where the pixels start (pixelsAfterTable), so it must match what the
    // source really stores.
    layout.colors.resize(entries);
    if (entries > 0)
        std::memcpy(layout.colors.data(), reinterpret_cast<const std::uint8_t*>(raw) + header.biSize,
                    entries * sizeof(RGBQUAD));
    return true;
}

const std::uint8_t* pixelsAfterTable(const BITMAPINFOHEADER* raw, const SourceLayout& layout)
{
    return reinterpret_cast<const std::uint8_t*>(raw) + layout.header.biSize + layout.colors.size() * sizeof(RGBQUAD);
}

// Converts `count` pixels of one stored row, starting at pixel `first`, to RGB.
void decodeRow(const std::uint8_t* stored, const SourceLayout& layout, int first, int count, std::uint8_t* out)
{
    const int bitCount = layout.header.biBitCount;
    const auto paletted = [&](unsigned index, std::uint8_t* rgb) {
        // An index past a short colour table has no colour; black keeps the draw defined.
        const RGBQUAD quad = index < layout.colors.size() ? layout.colors[index] : RGBQUAD{0, 0, 0, 0};
        rgb[0] = quad.rgbRed;
        rgb[1] = quad.rgbGreen;
        rgb[2] = quad.rgbBlue;
    };
    for (int i = 0; i < count; ++i, out += 3) {
        const int x = first + i;
        switch (bitCount) {
        case 1:
            // The leftmost pixel is the high bit: x = 10 reads stored[1] shifted right by 5.
            paletted((stored[x / 8] >> (7 - x % 8)) & 1u, out);
            break;
        case 4:
            // Even pixels take the high nibble: x = 3 reads the low nibble of stored[1].
            paletted((stored[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15u, out);
            break;
        case 8:
            paletted(stored[x], out);
            break;
        case 16: {
            // The two bytes are little-endian, with red in bits 10 to 14.
            const unsigned value = stored[2 * x] | (stored[2 * x + 1] << 8);
            // Five bits to eight: repeat the top bits so that 31 becomes 255.
            const auto widen = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
            out[0] = widen((value >> 10) & 31u);
            out[1] = widen((value >> 5) & 31u);
            out[2] = widen(value & 31u);
            break;
        }
        default: {
            // 24-bit sources step 3 bytes per pixel and 32-bit sources 4, with the fourth byte
            // ignored; both store blue first.
            const int bytes = bitCount / 8;
            const std::uint8_t* bgr = stored + static_cast<std::ptrdiff_t>(x) * bytes;
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            break;
        }
        }
    }
}

} // namespace

// The state behind an HDRAWDIB: the palette it hands out and the scaler kept between draws of
// the same geometry (a movie draws every frame alike).
class DrawDibContext {
public:
    bool draw(DisplayBitmap& bitmap, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
              const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc);
    // The palette points into the context, so it stays valid until DrawDibClose, while later draws
    // replace its entries.
    HPALETTE palette() const { return m_sourceHasPalette ? &m_sourcePalette : &m_halftone; }

private:
    bool scale(RgbImage& source, RgbImage& scaled);

    DisplayPalette m_sourcePalette;
    DisplayPalette m_halftone{{platform::halftonePalette().begin(), platform::halftonePalette().end()}};
    bool m_sourceHasPalette = false;
    platform::avi::ScaleContextPtr m_scaler;
};

bool DrawDibContext::scale(RgbImage& source, RgbImage& scaled)
{
    // release hands the old context to sws_getCachedContext, which keeps it when the parameters
    // match or gives back another; reset owns whatever returns.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), source.width, source.height, AV_PIX_FMT_RGB24, scaled.width,
                                        scaled.height, AV_PIX_FMT_RGB24, kScaleFlags, nullptr, nullptr, nullptr));
    if (!m_scaler)
        return false;
    // RGB24 is one packed plane, so only the first pointer and stride are used.
    const std::uint8_t* const sourcePlanes[4] = {source.pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source.stride), 0, 0, 0};
    std::uint8_t* const scaledPlanes[4] = {scaled.pixels.data(), nullptr, nullptr, nullptr};
    const int scaledStrides[4] = {static_cast<int>(scaled.stride), 0, 0, 0};
    // The scale counts as done only when every destination row was produced.
    return sws_scale(m_scaler.get(), sourcePlanes, sourceStrides, 0, source.height, scaledPlanes, scaledStrides) ==
           scaled.height;
}

bool DrawDibContext::draw(DisplayBitmap& bitmap, int xDst, int yDst, int dxDst, int dyDst,
                          const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc)
{
    SourceLayout layout;
    if (!readLayout(header, layout))
        return false;
    if (xSrc < 0 || ySrc < 0)
        return false;
    // Worked: xSrc 3 in an image 10 wide gives dxSrc 7, reaching the right edge.
    if (dxSrc == -1)
        dxSrc = layout.width - xSrc;
    if (dySrc == -1)
        dySrc = layout.height - ySrc;
    // The sums are 64-bit so that a huge extent cannot wrap past the width check.
    if (dxSrc <= 0 || dySrc <= 0 || std::int64_t{xSrc} + dxSrc > layout.width ||
        std::int64_t{ySrc} + dySrc > layout.height)
        return false;
    if (dxDst == -1)
        dxDst = dxSrc;
    if (dyDst == -1)
        dyDst = dySrc;
    if (dxDst <= 0 || dyDst <= 0 || std::int64_t{dxDst} * dyDst > kMaxDrawPixels)
        return false;

    // With bits null, the rows start straight after the header and the colour table that
    // readLayout sized.
    const auto* stored = bits != nullptr ? static_cast<const std::uint8_t*>(bits) : pixelsAfterTable(header, layout);
    // 8-bit sources, the common case of every build, go through a table of ready RGB triples.
    std::array<std::uint8_t, 256 * 3> lookup{};
    // As in decodeRow, indices past a short table map to black.
    const bool eightBits = layout.header.biBitCount == 8;
    if (eightBits) {
        for (std::size_t index = 0; index < 256; ++index) {
            const RGBQUAD quad = index < layout.colors.size() ? layout.colors[index] : RGBQUAD{0, 0, 0, 0};
            lookup[3 * index] = quad.rgbRed;
            lookup[3 * index + 1] = quad.rgbGreen;
            lookup[3 * index + 2] = quad.rgbBlue;
        }
    }
    const auto decodeImageRow = [&](int imageRow, int first, int count, std::uint8_t* out) {
        // Bottom-up storage keeps the image's top row last: with height 10, image row 0 is stored
        // row 9.
        const int storedRow = layout.topDown ? imageRow : layout.height - 1 - imageRow;
        const std::uint8_t* row = stored + storedRow * layout.rowBytes;
        if (!eightBits) {
            decodeRow(row, layout, first, count, out);
            return;
        }
        for (int i = 0; i < count; ++i, out += 3)
            std::memcpy(out, &lookup[3 * std::size_t{row[first + i]}], 3);
    };

    // At the same size the rows go straight into the bitmap, without an image in between.
    if (dxDst == dxSrc && dyDst == dySrc) {
        const std::int64_t left = std::max<std::int64_t>(xDst, 0);
        const std::int64_t top = std::max<std::int64_t>(yDst, 0);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{xDst} + dxDst, bitmap.width());
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{yDst} + dyDst, bitmap.height());
        // The right > left test skips all rows when the rectangle lies entirely left or right of
        // the bitmap.
        for (std::int64_t y = top; y < bottom && right > left; ++y) {
            // Clipping moves the source start as well: xDst -4 clipped to 0 starts 4 pixels into
            // the source row.
            decodeImageRow(static_cast<int>(ySrc + (y - yDst)), static_cast<int>(xSrc + (left - xDst)),
                           static_cast<int>(right - left), bitmap.row(static_cast<int>(y)) + left * 3);
        }
        // Only a finished draw updates the palette; a source above 8 bits switches it back to the
        // halftone one.
        m_sourceHasPalette = layout.header.biBitCount <= 8;
        if (m_sourceHasPalette)
            m_sourcePalette.entries = layout.colors;
        return true;
    }

    // The whole source rectangle is decoded upright first, because the scaler needs every input
    // row.
    RgbImage source(dxSrc, dySrc);
    for (int y = 0; y < dySrc; ++y)
        decodeImageRow(ySrc + y, xSrc, dxSrc, source.row(y));

    RgbImage scaled(0, 0);
    RgbImage* drawn = &source;
    if (dxDst != dxSrc || dyDst != dySrc) {
        scaled = RgbImage(dxDst, dyDst);
        if (!scale(source, scaled))
            return false;
        drawn = &scaled;
    }

    // Clip the destination rectangle to the bitmap; 64-bit so that far-off corners cannot wrap.
    const std::int64_t left = std::max<std::int64_t>(xDst, 0);
    const std::int64_t top = std::max<std::int64_t>(yDst, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{xDst} + dxDst, bitmap.width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{yDst} + dyDst, bitmap.height());
    for (std::int64_t y = top; y < bottom; ++y) {
        // Row y of the bitmap takes row y - yDst of the drawn image, and clipping shifts the start
        // by left - xDst pixels.
        const std::uint8_t* from = drawn->row(static_cast<int>(y - yDst)) + (left - xDst) * 3;
        if (right > left)
            std::memcpy(bitmap.row(static_cast<int>(y)) + left * 3, from, static_cast<std::size_t>(right - left) * 3);
    }

    m_sourceHasPalette = layout.header.biBitCount <= 8;
    if (m_sourceHasPalette)
        m_sourcePalette.entries = layout.colors;
    return true;
}

HDRAWDIB DrawDibOpen()
{
    // Null when allocation fails.
    return new (std::nothrow) DrawDibContext;
}

bool DrawDibClose(HDRAWDIB drawDib)
{
    if (drawDib == nullptr)
        return false;
    // Any palette DrawDibGetPalette handed out is freed with the context.
    delete drawDib;
    return true;
}

bool DrawDibDraw(HDRAWDIB drawDib, HDC dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, unsigned flags)
{
    (void)flags;
    if (drawDib == nullptr || dc == nullptr || header == nullptr)
        return false;
    // Allocation failures inside the draw, such as for the images or the palette copy, become a
    // false result.
    try {
        return drawDib->draw(dc->bitmap(), xDst, yDst, dxDst, dyDst, header, bits, xSrc, ySrc, dxSrc, dySrc);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HPALETTE DrawDibGetPalette(HDRAWDIB drawDib)
{
    return drawDib != nullptr ? drawDib->palette() : nullptr;
}

unsigned DrawDibRealize(HDRAWDIB drawDib, HDC dc, bool background)
{
    (void)drawDib;
    (void)dc;
    (void)background;
    // A true-colour surface has no palette entries to change.
    return 0;
}
