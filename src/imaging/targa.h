#pragma once
// Converting Truevision Targa files into Windows bitmap files, one row at a time.

#include <string>

// Result codes of TargaToBitmapFile: 0 success, 1 the Targa file cannot be opened, 2 the bitmap
// file cannot be created, 3 the header is not accepted (or the headers or colour table could not
// be read or written), 4 a pixel row could not be read or written.
int TargaToBitmapFile(const std::string& sourceName, const std::string& destinationName);
