#pragma once
// Converting Truevision Targa files into Windows bitmap files, one row at a time: the program never
// holds a Targa image in memory, it writes a BMP that is then read like any other bitmap.

#include <cstdint>
#include <cstdio>
#include <string>

// Result codes of TargaToBitmapFile: 0 success, 1 the Targa file cannot be opened, 2 the bitmap
// file cannot be created, 3 the header is not accepted (or the headers or colour table could not
// be read or written), 4 a pixel row could not be read or written.
// The destination is created (or emptied) before the header is read, so a refused header leaves a
// file of 0 bytes; a failure further on leaves the partly written file on disk. Both files are
// closed before it returns.
int TargaToBitmapFile(const std::string& sourceName, const std::string& destinationName);

// The 18-byte Targa header, little-endian in the file.
struct TargaHeader {
    std::uint8_t identificationLength = 0;
    std::uint8_t colorMapType = 0;        // non-zero: a colour map follows the identification field
    std::uint8_t imageType = 0;           // 1, 2, 3 uncompressed; 9, 10, 11 run-length encoded
    std::uint16_t firstColorMapEntry = 0; // the pixel value that the map's first entry stands for
    std::uint16_t colorMapLength = 0;     // entries
    std::uint8_t colorMapEntryBits = 0;
    std::uint16_t xOrigin = 0;
    std::uint16_t yOrigin = 0;
    std::uint16_t width = 0;     // pixels
    std::uint16_t height = 0;    // pixels
    std::uint8_t pixelDepth = 0; // bits per pixel
    std::uint8_t descriptor = 0; // bit 5 (0x20): the first row stored is the top row
};

// Reads and checks the header from the start of `source`, writes the BMP file header, the info
// header and the colour table to `destination`, and leaves `source` at the first pixel byte.
// Nothing is written when the header is refused. False on a refused header or any I/O failure.
bool WriteBitmapHeaders(TargaHeader& header, std::FILE* source, std::FILE* destination);

// Decodes the pixel rows of an accepted `header` from `source` (positioned by WriteBitmapHeaders)
// into bottom-up BMP rows behind the headers. Holds one BMP row at a time. False when a row cannot
// be written, or when the file ends before the last row: that row is completed with zeros first.
bool ConvertTargaRows(const TargaHeader& header, std::FILE* source, std::FILE* destination);
