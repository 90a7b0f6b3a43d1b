#pragma once
// Renames the picture chunks of uncompressed video streams in a finished AVI file from "NNdc"
// (compressed picture: the only name libavformat's muxer writes) to "NNdb" (DIB picture), the
// name that uncompressed movies carry. Every place that names those chunks is changed: the chunks
// in each 'movi' list, the legacy index 'idx1', and the OpenDML indexes ('indx', 'ix##').

#include <span>

namespace platform::avi {

// `fd`: the file, open for reading and writing. `streamIndices`: the streams (0..99, in file
// order) whose chunks are DIB pictures. False when a rename could not be written (the disk is
// failing); a file whose chunks keep the muxer's names still plays, since readers take both names
// for video.
bool renameDibChunks(int fd, std::span<const int> streamIndices);

} // namespace platform::avi
