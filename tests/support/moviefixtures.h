#pragma once
// Test movies written by the `ffmpeg` tool, and an independent decode of them by the same tool,
// for checking the AVI reader against FFmpeg's own idea of every frame.

#include "platform/wintypes.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Runs `ffmpeg -v error -y <arguments> <folder>/<name>`; returns the file's path, or an empty
// string when ffmpeg failed. `arguments` is pasted into a shell command line as it is.
std::string makeMovie(const ScratchFolder& folder, const std::string& name, const std::string& arguments);

// A picture as packed top-down BGR rows without padding.
struct BgrPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Every frame of the first video stream as the ffmpeg tool decodes it (packet timestamps kept,
// so empty samples produce no frame). Empty on failure.
std::vector<BgrPicture> decodeWithFfmpeg(const ScratchFolder& folder, const std::string& movie, int width, int height);

// A packed DIB of 1, 4, 8 or 24 bits (colour table behind the header, rows bottom-up and padded)
// as a BgrPicture; width 0 when the DIB is not one of those.
BgrPicture pictureFromDib(const BITMAPINFOHEADER* dib);

// The largest difference of any colour component, and the mean difference; max is 256 when the
// sizes differ.
struct PictureDifference {
    int max = 0;
    double mean = 0.0;
};
PictureDifference comparePictures(const BgrPicture& a, const BgrPicture& b);

// The pictures of the first video stream as FFmpeg's demuxer gives them: the presentation times
// of the samples that hold a picture (empty samples give none), their key flags, the stream's
// clock and sample count. `opened` false when the file has no video FFmpeg can read.
struct DemuxedVideo {
    bool opened = false;
    int timeBaseNum = 0;
    int timeBaseDen = 1;
    std::int64_t frameCount = 0;
    std::vector<std::int64_t> times;
    std::vector<bool> keys;
};
DemuxedVideo demuxVideo(const std::string& path);

// Whether the name `path` holds no picture: no file, an empty file, or a movie that FFmpeg opens
// and whose video stream has no sample, every 'movi' chunk empty. A damaged file, or a movie with
// a sample, fails with what was found. For what an interrupted or refused movie may leave behind.
::testing::AssertionResult holdsNoPicture(const std::string& path);

// The whole file as bytes, and a file made of `bytes`.
std::vector<std::uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace testsupport
