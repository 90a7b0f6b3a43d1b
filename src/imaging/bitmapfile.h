#pragma once
// Windows bitmap files and device-independent bitmaps: the size rules, reading a BMP file into a
// header block and a pixel block, taking a DIB back from a display bitmap, and turning JPEG and
// Targa files into BMP files that the reader then takes.
//
// The two blocks always hold the plain form every other part of the program draws and writes:
// a 40-byte BITMAPINFOHEADER (biCompression BI_RGB, positive biHeight, biSizeImage = the pixel
// bytes) followed by biClrUsed RGBQUADs, and bottom-up rows padded to 32 bits.

#include "platform/displaybitmap.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TextLabel;

// Bytes in one DIB row of `bits` bits (width times bits per pixel): rows are padded to 32 bits.
LONG BytesPerRow(LONG bits);

// The colour-table entries implied by a bit count: 2, 16 or 256 for 1, 4 or 8 bits, else 0.
int ColorsForBitCount(int bitCount);

// Fills `header` for reading `bitmap` back at `colors` colours: 2, 16 and 256 give 1, 4 and 8 bits
// per pixel; 0 (and any count the platform has no depth for) gives 24 bits. A bitmap that
// GetObject cannot describe gives a header of width and height 0.
void InitBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, int colors);

// The block sizes for GetDIB at `colors`: the header block (40 bytes, plus 4 per entry of the
// full colour table below 24 bits) and the pixel block (biSizeImage; 0 when that passes what a
// LONG can hold).
void GetDIBSizes(HBITMAP bitmap, int colors, int& infoSize, LONG& imageSize);

// Reads the whole bitmap back at `colors` colours through GetDIBits, with `palette` (usually the
// bitmap's selected one) as the 8-bit colour table. `info` and `bits` must have the sizes
// GetDIBSizes gives. True when GetDIBits read any line.
bool GetDIB(HBITMAP bitmap, HPALETTE palette, void* info, void* bits, int colors);

// Reads a BMP file into the two blocks, replacing what they held. Takes bottom-up and top-down
// rows, 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8 (decoded to plain 4 and 8 bits), BI_BITFIELDS
// at 16 and 32 bits (kept as plain rows when the masks are the plain ones, otherwise converted to
// 24 bits), the 40-byte header and the longer ones that extend it, and the 12-byte OS/2 header;
// the pixels are taken from where the file header says they start.
//
// Anything else, or a file too short for what its headers describe, shows "<name> is an Invalid
// Windows Bitmap" through the prompter and returns false. A file that is sound but for a side
// beyond DisplayBitmap::kMaxSide pixels shows "<name> is <width> x <height> pixels; images up to
// 32767 x 32767 pixels can be used." instead. A file that cannot be opened (a name holding a NUL
// byte among them) shows "Cannot open <name>". On false both blocks are empty and both sizes 0.
// Nothing is allocated before the file has been found long enough to hold it, and nothing at all
// for sides too large.
bool ReadBitmapFile(const std::string& name, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits,
                    int& infoSize, LONG& imageSize);

// The blocks that ReadBitmapFile gives for a BMP file made of `head` (file header, info header and
// colour table) and the plain bottom-up rows `rows` (taken over): how decoders hand over a picture
// without a file between. False, silently and with empty blocks, when they do not make a bitmap.
bool ReadBitmapImage(std::span<const std::uint8_t> head, std::vector<std::uint8_t>&& rows,
                     std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits, int& infoSize, LONG& imageSize);

// Decodes a ".JPG" or ".TGA" file (extension in any case) straight into the two blocks, with the
// label texts and the result of DecodeToBitmapFile followed by ReadBitmapFile; a failure leaves
// the blocks as they were.
bool DecodeToBitmap(const std::string& source, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits,
                    int& infoSize, LONG& imageSize, TextLabel* label);

// Turns a ".JPG" or ".TGA" file (extension in any case) into the BMP file `destination`, writing
// progress and failure texts on `label` when one is given. Any other extension fails silently.
bool DecodeToBitmapFile(const std::string& source, const std::string& destination, TextLabel* label);

// The extension of a file name, dot included, upper-cased ("" when there is none).
std::string upperCaseExtension(const std::string& fileName);

// Whether TDIB::LoadFromFile reads files of this name at all: ".BMP", ".JPG" or ".TGA" in any
// case. Any other name fails to load without a word from the loader.
bool hasImageExtension(const std::string& fileName);
