#pragma once
// Saving a display bitmap as a Windows bitmap file, as the platform's bitmap object does: at the
// display's colour format, which is 24 bits, or 8 bits with the bitmap's colour table when a
// palette is selected into it. The pixels are read back through GetDIBits, so an 8-bit file shows
// exactly the mapping that read-back makes.

#include "platform/displaybitmap.h"

#include <string>

// Writes `fileName` (bottom-up rows, a 40-byte info header; 256 colour-table entries at 8 bits).
// False when the bitmap is empty or the file cannot be created or written in full; a partial
// file then stays on disk.
bool saveBitmapFile(DisplayBitmap& bitmap, const std::string& fileName);
