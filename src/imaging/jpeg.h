#pragma once
// JPEG files through libjpeg: decoding a JPEG file into a Windows bitmap file and encoding a
// bitmap file as JPEG, steered by the process-wide options. Both return false (never throw) for
// every failure, warnings included.

#include <string>

bool DecodeJpeg(const std::string& jpegName, const std::string& bmpName);
bool EncodeJpeg(const std::string& bmpName, const std::string& jpegName);
