#pragma once
// The fixed colour tables of the display layer: the 256-colour halftone palette that DrawDib draws
// with when a source brings no colour table of its own (and that an 8-bit read-back uses when no
// palette is selected), the 16 standard VGA colours of a 4-bit read-back and the black and white
// of a 1-bit read-back. All three are constant for the life of the program, so tables built from
// them (DIB colour tables, movie palettes) are the same from run to run.

#include "platform/wintypes.h"

#include <array>

namespace platform {

// Entries 0..215: a 6x6x6 colour cube, levels 0, 51, ..., 255, red varying slowest
// (index = 36 * r + 6 * g + b). Entries 216..223: the eight VGA colours that are not on the cube
// (those with a 128 or 192 component). Entries 224..255: 32 greys 5, 13, ..., 253, which fill
// the wide gaps between the cube's six greys without repeating any entry.
const std::array<RGBQUAD, 256>& halftonePalette();

// Black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime, yellow, blue,
// fuchsia, aqua, white: the order of the 4-bit colour tables of the platform.
const std::array<RGBQUAD, 16>& vgaPalette();

// Black, then white.
const std::array<RGBQUAD, 2>& monochromePalette();

} // namespace platform
