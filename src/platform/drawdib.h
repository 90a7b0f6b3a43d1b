#pragma once
// DrawDib: draws device-independent bitmaps (a BITMAPINFOHEADER, its colour table and bottom-up
// or top-down rows padded to 4 bytes) into display bitmaps, stretched or shrunk to a rectangle.
// Scaling uses libswscale (bicubic, full precision); a draw at the source's own size is an exact
// copy.
//
// A DrawDib context (HDRAWDIB) is owned by whoever opened it and freed by DrawDibClose. The
// palette that DrawDibGetPalette hands out belongs to the context: it stays valid, with its
// entries updated by later draws, until the context is closed, so a bitmap that holds it must
// release it first.

#include "platform/displaybitmap.h"
#include "platform/wintypes.h"

class DrawDibContext;
using HDRAWDIB = DrawDibContext*;

// Asks for halftoning when the display has a palette; accepted and without effect on a
// true-colour surface, as every other flag is.
constexpr unsigned DDF_HALFTONE = 0x2000;

// A new context, or null when it cannot be made.
HDRAWDIB DrawDibOpen();
// False for a null handle.
bool DrawDibClose(HDRAWDIB drawDib);

// Draws the source rectangle (xSrc, ySrc, dxSrc, dySrc: pixels, counted from the top-left corner
// of the upright image; an extent of -1 reaches to the image's edge, so 0, 0, -1, -1 is the whole
// image) into the destination rectangle of the surface's bitmap (xDst, yDst from its top-left
// corner; an extent of -1 takes the source extent). Parts of the destination outside the bitmap
// are clipped. `bits` null: the rows follow the colour table straight behind the header.
//
// Sources: BI_RGB with 1, 4 or 8 bits and a colour table (biClrUsed 0 means the full table),
// 16 bits (RGB555), 24 or 32 bits (blue, green, red, unused). False, with the bitmap untouched,
// for a null argument, a compressed or unknown format, a side of 0 or beyond 32767, a colour
// count beyond what the depth allows, a source rectangle that leaves the image, or a destination
// of more than 64 Mi pixels.
bool DrawDibDraw(HDRAWDIB drawDib, HDC dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, unsigned flags);

// The palette the context draws with: the colour table of the last source drawn when it had 8 bits
// or fewer, otherwise (and before any draw) the 256-colour halftone palette. Null for a null
// handle.
HPALETTE DrawDibGetPalette(HDRAWDIB drawDib);

// Realizing the palette changes no colours on a true-colour surface: always 0.
unsigned DrawDibRealize(HDRAWDIB drawDib, HDC dc, bool background);
