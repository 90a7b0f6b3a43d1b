#pragma once
// Opening a file from outside for demultiplexing. Such a file is untrusted: only the demuxers
// named by the caller may take it (FFmpeg would otherwise guess among hundreds of formats), and
// probing reads a bounded amount of it, so a damaged or hostile file costs little before it is
// refused.
//
// FFmpeg's own log is switched off by the first call: damaged files would otherwise fill the
// programs' standard error with demuxer warnings; failures reach callers as result codes.

#include "platform/avi/ffmpegptr.h"

#include <string>

namespace platform::avi {

// Opens `path` with one of the demuxers listed in `formats` (FFmpeg names, comma-separated, e.g.
// "avi,wav"); null when the file cannot be read or none of them accepts it. The header is read
// (the streams exist), no packet yet.
InputContextPtr openInputFile(const std::string& path, const char* formats);

// Switches FFmpeg's own log off (once; later calls do nothing). AVIFileInit calls it too, so that
// encoders used before any file is read stay quiet as well.
void silenceFfmpegLog();

} // namespace platform::avi
