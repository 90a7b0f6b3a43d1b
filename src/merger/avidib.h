#pragma once
// TAVIDIB: the one frame of a Splicery build. Every source frame is drawn into its work bitmap at
// the movie's size, then read back from it as a device-independent bitmap at the movie's depth
// (a BITMAPINFOHEADER with its colour table, and bottom-up pixel rows padded to 32 bits), and the
// colour transform of the build, if any, rewrites the colour table.
//
// Ownership: the object owns the work bitmap and both blocks. The bitmap may hold the palette of
// a DrawDib context without owning it (ReadFrame gives it one); whoever closes that context
// detaches the palette first.

#include "merger/mergeeffects.h"
#include "platform/displaybitmap.h"
#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TAVIDIB {
public:
    TAVIDIB();
    ~TAVIDIB();
    TAVIDIB(const TAVIDIB&) = delete;
    TAVIDIB& operator=(const TAVIDIB&) = delete;

    // The DIB becomes the work bitmap read back at `depth` colours (2, 16, 256, or 0 for true
    // colour, 24 bits), with the bitmap's palette as the 256-colour table; biClrUsed is `depth`.
    // Then, with ApplyEffect set, ApplyMergeEffect. A bitmap with no pixels leaves the DIB empty.
    void RefreshFromBitmap(int depth);
    // Frees both blocks: the DIB is empty.
    void ReleaseDIB();

    bool empty() const { return InfoSize == 0; }
    // The header at the start of BitmapInfo; only valid while InfoSize > 0.
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(BitmapInfo.data()); }
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(BitmapInfo.data()); }
    // The colour table behind the header (biClrUsed entries, or none for true colour).
    RGBQUAD* colorTable() { return reinterpret_cast<RGBQUAD*>(BitmapInfo.data() + sizeof(BITMAPINFOHEADER)); }

    std::unique_ptr<DisplayBitmap> Bitmap;
    bool ApplyEffect = false;
    std::optional<MergeEffect> Effect;
    LONG ImageSize = 0;             // bytes of Bits
    std::vector<std::uint8_t> Bits; // pixel rows, bottom-up, each padded to 4 bytes
    int InfoSize = 0;               // bytes of BitmapInfo: 40 for 24 bits, else 40 + 4 x colours
    std::vector<std::uint8_t> BitmapInfo;
    std::uint16_t EffectRed = 0; // 0..255: the colour of the custom colour scale
    std::uint16_t EffectGreen = 0;
    std::uint16_t EffectBlue = 0;
    // Entries 0 and 1 hold the two custom colours (blue, green, red); the rest stay black.
    std::array<RGBTRIPLE, 256> CustomPalette{};
};
