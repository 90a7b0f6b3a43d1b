#include "merger/avidib.h"

#include "imaging/bitmapfile.h"

#include <new>

TAVIDIB::TAVIDIB() : Bitmap(std::make_unique<DisplayBitmap>()) {}

TAVIDIB::~TAVIDIB()
{
    // The palette belongs to whichever DrawDib context drew last.
    Bitmap->releasePalette();
}

void TAVIDIB::RefreshFromBitmap(int depth)
{
    if (depth != 2 && depth != 16 && depth != 256)
        depth = 0;
    int infoSize = 0;
    LONG imageSize = 0;
    GetDIBSizes(Bitmap.get(), depth, infoSize, imageSize);
    if (imageSize <= 0 || infoSize <= 0) {
        ReleaseDIB();
        return;
    }
    // Every frame of a build has the same sizes: the blocks are kept rather than freed and
    // allocated again, so that a long build costs the same per frame throughout.
    try {
        BitmapInfo.assign(static_cast<std::size_t>(infoSize), 0);
        Bits.resize(static_cast<std::size_t>(imageSize));
    } catch (const std::bad_alloc&) {
        ReleaseDIB();
        return;
    }
    InfoSize = infoSize;
    ImageSize = imageSize;
    GetDIB(Bitmap.get(), Bitmap->palette(), BitmapInfo.data(), Bits.data(), depth);
    header()->biClrUsed = static_cast<DWORD>(depth);
    if (ApplyEffect)
        ApplyMergeEffect(*this);
}

void TAVIDIB::ReleaseDIB()
{
    std::vector<std::uint8_t>().swap(BitmapInfo);
    std::vector<std::uint8_t>().swap(Bits);
    InfoSize = 0;
    ImageSize = 0;
}
