#include "imaging/dib.h"

#include "imaging/bitmapfile.h"

#include <new>

TDIB::TDIB() : DrawDibHandle(DrawDibOpen()), Bitmap(std::make_unique<DisplayBitmap>()) {}

TDIB::~TDIB()
{
    ReleaseDIB();
    Bitmap.reset();
    DrawDibClose(DrawDibHandle);
}

bool TDIB::LoadFromFile(const std::string& name)
{
    // JPEG and Targa pictures are decoded straight into the blocks: the bitmap file of the
    // same picture would only be written to be read back at once.
    if (upperCaseExtension(name) != ".BMP")
        return DecodeToBitmap(name, BitmapInfo, Bits, InfoSize, ImageSize, StatusLabel);
    return ReadBitmapFile(name, BitmapInfo, Bits, InfoSize, ImageSize);
}

bool TDIB::LoadAndShow(const std::string& name)
{
    if (!LoadFromFile(name))
        return false;
    DrawToBitmap();
    return true;
}

void TDIB::DrawToBitmap()
{
    if (InfoSize == 0 || ImageSize == 0)
        return;
    // The platform's coordinates are 16-bit: the low halves are the sides (the reader keeps
    // every side within them).
    const int width = header()->biWidth & 0xFFFF;
    const int height = header()->biHeight & 0xFFFF;
    if (!Bitmap->setSize(width, height))
        return;
    DrawDibDraw(DrawDibHandle, Bitmap->surface(), 0, 0, width, height, header(), Bits.data(), 0, 0, width, height,
                DDF_HALFTONE);
}

void TDIB::AssignFromBitmap(DisplayBitmap& bitmap, int colors)
{
    ReleaseDIB();
    // A count the platform has no depth for is read back as true colour, and said so in
    // biClrUsed: a header claiming a table it does not have would send readers past the block.
    if (colors != 2 && colors != 16 && colors != 256)
        colors = 0;
    int infoSize = 0;
    LONG imageSize = 0;
    GetDIBSizes(&bitmap, colors, infoSize, imageSize);
    // No pixels (an empty bitmap, or one whose rows pass the largest image size): an empty DIB,
    // since GetDIB would have nowhere to write.
    if (imageSize <= 0)
        return;
    try {
        BitmapInfo.assign(static_cast<std::size_t>(infoSize), 0);
        Bits.assign(static_cast<std::size_t>(imageSize), 0);
    } catch (const std::bad_alloc&) {
        ReleaseDIB();
        return;
    }
    InfoSize = infoSize;
    ImageSize = imageSize;
    GetDIB(&bitmap, bitmap.palette(), BitmapInfo.data(), Bits.data(), colors);
    header()->biClrUsed = static_cast<DWORD>(colors);
}

void TDIB::RefreshFromBitmap(int colors)
{
    AssignFromBitmap(*Bitmap, colors);
}

void TDIB::ReleaseDIB()
{
    std::vector<std::uint8_t>().swap(BitmapInfo);
    std::vector<std::uint8_t>().swap(Bits);
    InfoSize = 0;
    ImageSize = 0;
}
