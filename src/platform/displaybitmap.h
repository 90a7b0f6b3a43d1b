#pragma once
// The display-compatible bitmap: the surface DrawDibDraw draws into and GetDIBits reads back,
// standing in for a device-dependent bitmap of a true-colour display. It holds 24-bit RGB pixels
// and an optional selected palette, which only matters when the bitmap is read back at 8 bits.
//
// Ownership: the program owns its DisplayBitmap objects (HBITMAP is a plain pointer to one). The
// drawing surface (HDC) lives inside its bitmap and dies with it. A selected palette is NOT owned
// by the bitmap: it usually belongs to a DrawDib context (DrawDibGetPalette), so the caller
// detaches it with releasePalette() before that context is closed.

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour table of 1 to 256 entries, in the order a DIB colour table has them.
struct DisplayPalette {
    std::vector<RGBQUAD> entries;
};

class DisplayBitmap;

// The drawing surface of a display bitmap: what DrawDibDraw draws into.
class DisplaySurface {
public:
    explicit DisplaySurface(DisplayBitmap& bitmap) : m_bitmap(bitmap) {}
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;
    DisplayBitmap& bitmap() const { return m_bitmap; }

private:
    DisplayBitmap& m_bitmap;
};

using HBITMAP = DisplayBitmap*;
using HDC = DisplaySurface*;
using HPALETTE = const DisplayPalette*;

class DisplayBitmap {
public:
    // The largest width or height: the platform's coordinates are 16-bit.
    static constexpr int kMaxSide = 32767;

    DisplayBitmap() : m_surface(*this) {}
    DisplayBitmap(const DisplayBitmap&) = delete;
    DisplayBitmap& operator=(const DisplayBitmap&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Setting the size it already has keeps the pixels; any other size gives a black bitmap of
    // the new size. False (bitmap unchanged) for a side outside 0..kMaxSide or when the memory
    // cannot be had. A bitmap with a side of 0 holds no pixels.
    bool setWidth(int width) { return setSize(width, m_height); }
    bool setHeight(int height) { return setSize(m_width, height); }
    bool setSize(int width, int height);

    HDC surface() { return &m_surface; }

    // The selected palette (null when none). setPalette replaces it without any ownership
    // change; releasePalette detaches it and hands it back.
    HPALETTE palette() const { return m_palette; }
    void setPalette(HPALETTE palette) { m_palette = palette; }
    HPALETTE releasePalette();

    // Rows top-down, three bytes red, green, blue per pixel, `stride()` bytes apart. Null for an
    // empty bitmap.
    std::uint8_t* row(int y) { return m_pixels.data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return m_pixels.data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(m_width) * 3; }

private:
    DisplaySurface m_surface;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    HPALETTE m_palette = nullptr;
};

// Fills `buffer` with the BITMAP record of the bitmap (bmType 0, the size, bmWidthBytes = bytes
// of one 24-bit row padded to 16 bits, 1 plane, 24 bits per pixel, bmBits 0). Returns the bytes
// written; with a null buffer, the bytes needed. 0 when the bitmap is null, the buffer is smaller
// than the record, or a row is too long for the record's 16-bit bmWidthBytes (wider than 10922).
int GetObject(HBITMAP bitmap, int bufferSize, void* buffer);

// Reads lines of the bitmap back as a DIB. `info` holds the header the caller wants:
// biBitCount 24, 8, 4 or 1, biCompression BI_RGB, a positive biHeight for bottom-up rows or a
// negative one for top-down; the call sets biWidth and biHeight (keeping that sign) to the
// bitmap's size, biPlanes 1, biSizeImage, biClrUsed and biClrImportant 0.
//
// Lines are counted in the order the DIB stores them: with a bottom-up header line 0 is the
// bottom row. Lines firstLine .. firstLine + lineCount - 1 (clipped to the bitmap) go to `bits`
// one after another, each padded to 4 bytes. At 8, 4 and 1 bits the colour table (256, 16 or 2
// entries, which `info` must have room for) is filled: 8 bits uses `palette` (the one selected in
// the surface; entries beyond its size are black and never used) or the halftone palette when
// `palette` is null; 4 bits the 16 VGA colours; 1 bit black and white.
//
// With `bits` null only the header is filled. Returns the number of lines read (or that would be
// read), 0 on failure: null bitmap or info, an unsupported depth, compression or usage, a first
// line outside the bitmap, or an empty bitmap.
int GetDIBits(HBITMAP bitmap, HPALETTE palette, unsigned firstLine, unsigned lineCount, void* bits, BITMAPINFO* info,
              unsigned usage);
