#pragma once
// TDIB: the one in-memory image every frame passes through on its way to the preview, a printer
// or a movie. It holds a device-independent bitmap as two blocks (a 40-byte BITMAPINFOHEADER with
// its colour table, and the bottom-up pixel rows padded to 32 bits), a display bitmap to draw it
// into, and a DrawDib context for that drawing.
//
// Ownership: the object owns both blocks, the work bitmap and the DrawDib context. StatusLabel is
// not owned; whoever sets it keeps it alive as long as loads may run.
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
    // Opens the DrawDib context and makes the empty work bitmap.
    TDIB();
    // Frees everything.
    virtual ~TDIB();
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // Loads an image file by its extension (any case): ".BMP" read, ".JPG" and ".TGA" decoded
    // into the blocks (no file between). False, with the reason already shown, when it cannot be loaded: a failed
    // bitmap read leaves the DIB empty, a failed decode (or an extension not handled, silently) leaves it as it was.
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
