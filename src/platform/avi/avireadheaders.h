#pragma once
// The stream headers of an AVI file, read straight from its 'hdrl' list. FFmpeg's demuxer does not
// expose everything the stream records need: the 'strh' flags (palette changes), dwStart,
// dwSampleSize and the exact 'strf' block (the colour table of a paletted movie, and whether its
// rows are stored top-down). Reading the list is cheap: it sits at the start of the file.

#include "platform/wintypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::avi {

struct AviStreamHeader {
    FOURCC fccType = 0;
    FOURCC fccHandler = 0;
    DWORD flags = 0;
    DWORD start = 0;
    DWORD length = 0;
    DWORD suggestedBufferSize = 0;
    DWORD quality = 0;
    DWORD sampleSize = 0;
    std::vector<std::uint8_t> format; // the 'strf' chunk as stored (possibly empty)

    // The strf block as a bitmap header, when it is long enough to be one.
    std::optional<BITMAPINFOHEADER> bitmapHeader() const;
};

// One entry per 'strl' list, in file order (which is FFmpeg's stream order for AVI files). Empty
// when the file is not a RIFF AVI or its header list is damaged; never reads more than the header
// list, and only when the list fits in the file.
std::vector<AviStreamHeader> readAviStreamHeaders(const std::string& path);

} // namespace platform::avi
