#pragma once
// The passes over a written AVI file after libavformat's muxer is done with it: the header values
// the muxer cannot be told, and the repair of a file whose writing stopped part-way (a full disk,
// a file-size limit), so that what reached the disk still plays.
//
// Both work on a descriptor open for reading and writing, in place; neither needs more disk space
// than the file already has, except the repair's index, which it leaves out when there is no room.

#include "platform/wintypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::avi {

// What the passes need to know of one stream of the file, in file order.
struct WrittenStream {
    bool video = false;
    bool dib = false;  // uncompressed pictures: every non-empty one stands alone
    DWORD flags = 0;   // the caller's dwFlags; the disabled and format-changes bits are kept
    DWORD quality = 0; // the caller's dwQuality
    DWORD scale = 1;   // the caller's clock, rate / scale samples a second
    DWORD rate = 1;
    bool clockStandIn = false; // the muxer ran on another clock (it cannot say rates above 1000)
    // Compressed video: whether each packet handed to the muxer, in order, was a key frame.
    std::vector<bool> keyFrames;
};

// Writes the callers' own values over the muxer's in each video stream header: the flags, the
// quality, and, for a stream that ran on a stand-in clock, its rate, scale and the main header's
// frame time. False when the headers cannot be found or a write failed.
bool patchStreamHeaders(int fd, std::span<const WrittenStream> streams);

// Makes a file whose writing stopped part-way a playable movie of the chunks that reached it
// whole: the file is cut after the last whole chunk (which gives back the broken chunk's space),
// the list and form sizes, stream lengths and frame count are filled in, and a legacy index
// ('idx1') is added when the disk takes it. A movie that had passed 1 GiB keeps its complete
// parts. False when the file is not one the muxer started (nothing playable can be made).
bool repairUnfinishedMovie(int fd, std::span<const WrittenStream> streams);

} // namespace platform::avi
