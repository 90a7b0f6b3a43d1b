#pragma once
// TDIB: the one in-memory image every frame passes through on its way to the preview, a printer
// or a movie. It holds a device-independent bitmap as two blocks (a 40-byte BITMAPINFOHEADER with
// its colour table, and the bottom-up pixel rows padded to 32 bits), a display bitmap to draw it
// into, a DrawDib context for that drawing, and the name of its decode scratch file.
//
// Ownership: the object owns both blocks, the work bitmap and the DrawDib context. The scratch
// file TempName is shared by every TDIB of the process (the same "Temp/temp.bmp" in the scratch
// root): each JPEG or Targa load overwrites it, and the destructor of any TDIB deletes it.
// StatusLabel is not owned; whoever sets it keeps it alive as long as loads may run.
//
// The fields keep the names the whole team uses, and are public: the colour effects, the build
// pipeline and the printing layouts read and write them directly.

#include "imaging/coloreffects.h"
#include "platform/displaybitmap.h"
#include "platform/drawdib.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TextLabel;

class TDIB {
public:
    // Opens the DrawDib context, makes the empty work bitmap and names the scratch file (without
    // creating its folder: that belongs to the scratch-name routines).
    TDIB();
    // Frees everything and deletes the scratch file if it exists.
    virtual ~TDIB();
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // Loads an image file by its extension (any case): ".BMP" directly, ".JPG" and ".TGA" through
    // TempName. False, with the reason already shown, when it cannot be loaded: a failed bitmap
    // read leaves the DIB empty, a failed decode (or an extension not handled, silently) leaves
    // it as it was.
    bool LoadFromFile(const std::string& name);
    // LoadFromFile, then DrawToBitmap when it succeeded.
    bool LoadAndShow(const std::string& name);
    // Sizes Bitmap to the DIB and draws the DIB into it; nothing for an empty DIB.
    void DrawToBitmap();
    // The DIB becomes the contents of `bitmap` read back at `colors` colours (2, 16, 256, or 0 for
    // true colour), with the bitmap's selected palette as the 256-colour table. biClrUsed of the
    // result is `colors`. A bitmap with no pixels, or too large for a LONG image size, leaves the
    // DIB empty; other read-back failures leave the blocks as the platform left them.
    void AssignFromBitmap(DisplayBitmap& bitmap, int colors);
    // AssignFromBitmap with the object's own Bitmap.
    void RefreshFromBitmap(int colors);
    // Frees both blocks: the DIB is empty.
    void ReleaseDIB();
    // Applies ColorEffect with the effect colour to the DIB.
    void ApplyColorEffect() { ::ApplyColorEffect(*this); }

    bool empty() const { return InfoSize == 0 && ImageSize == 0; }
    // The header at the start of BitmapInfo; only valid while InfoSize > 0.
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(BitmapInfo.data()); }
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(BitmapInfo.data()); }

    HDRAWDIB DrawDibHandle = nullptr;
    std::unique_ptr<DisplayBitmap> Bitmap;
    std::string TempName;
    bool ApplyEffect = false;
    std::uint8_t ColorEffect = 0;
    LONG ImageSize = 0;             // bytes of Bits
    std::vector<std::uint8_t> Bits; // pixel rows, bottom-up, each padded to 4 bytes
    int InfoSize = 0;               // bytes of BitmapInfo: 40 + 4 * biClrUsed
    std::vector<std::uint8_t> BitmapInfo;
    std::uint16_t EffectRed = 0; // 0..255
    std::uint16_t EffectGreen = 0;
    std::uint16_t EffectBlue = 0;
    TextLabel* StatusLabel = nullptr;
};
