#pragma once
// JPEG files through libjpeg: decoding a JPEG file into a Windows bitmap file and encoding a
// bitmap file as JPEG, steered by the process-wide options (imaging/jpegoptions.h). Both return
// false (never throw) for every failure, a library warning included; the output file of a failed
// call stays on disk as far as it was written. The only messages shown are the file ones:
// "Can't create " + jpegName when encoding, "Can't open Input File " + jpegName and
// "Can't open Output File " + bmpName when decoding.
//
// DecodeJpeg writes an 8-bit bitmap with 256 colour-table entries when the output is quantized or
// grey, else a 24-bit one. EncodeJpeg reads 8-bit (with a colour map) and 24-bit uncompressed
// bitmaps with a 12-, 40- or 64-byte info header; any other file fails.

#include <cstdint>
#include <string>
#include <vector>

// Decodes a JPEG file into memory as DecodeJpeg would write it: `head` the bitmap file's headers
// and colour table, `rows` its pixel rows, bottom-up. Both are empty after a failure.
bool DecodeJpegImage(const std::string& jpegName, std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& rows);
bool DecodeJpeg(const std::string& jpegName, const std::string& bmpName);
bool EncodeJpeg(const std::string& bmpName, const std::string& jpegName);
