// Frame access speed over a long MPEG-4 movie with far-apart key frames (run by hand).
//
// Prints frames per second for the first and the last 100 frames of a sequential read (they must
// be about equal: reading in order must not cost more late in a movie), the whole read against
// `ffmpeg -i movie -f null -` timed in the same run, and the open/close-per-frame pattern of a
// joiner against the sequential read.

#include "benchsupport.h"
#include "platform/avifile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr LONG kFrames = 1000;
constexpr LONG kWindow = 100;

} // namespace

int main()
{
    const std::string folderName = bench::makeFolder("getframe-bench");
    if (folderName.empty())
        return 1;
    const std::filesystem::path folder = folderName;
    const std::string movie = (folder / "movie.avi").string();
    std::printf("making a %d-frame 640x480 MPEG-4 movie, key frame every 250 frames...\n", kFrames);
    if (!bench::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                    std::to_string(kFrames) + " -c:v mpeg4 -g 250 -bf 0 -q:v 4 '" + movie + "'"))
        return 1;

    const auto referenceStart = bench::Clock::now();
    if (!bench::run("ffmpeg -nostdin -v error -i '" + movie + "' -f null -"))
        return 1;
    const double referenceSeconds = bench::secondsSince(referenceStart);

    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpen(&file, movie.c_str(), OF_READ, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK || AVIStreamLength(stream) != kFrames)
        return 1;

    std::vector<double> frameSeconds(kFrames);
    const auto sequentialStart = bench::Clock::now();
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    if (frames == nullptr)
        return 1;
    for (LONG position = 0; position < kFrames; ++position) {
        const auto frameStart = bench::Clock::now();
        if (AVIStreamGetFrame(frames, position) == nullptr)
            return 1;
        frameSeconds[static_cast<std::size_t>(position)] = bench::secondsSince(frameStart);
    }
    AVIStreamGetFrameClose(frames);
    const double sequentialSeconds = bench::secondsSince(sequentialStart);

    double firstWindow = 0;
    double lastWindow = 0;
    for (LONG i = 0; i < kWindow; ++i) {
        firstWindow += frameSeconds[static_cast<std::size_t>(i)];
        lastWindow += frameSeconds[static_cast<std::size_t>(kFrames - kWindow + i)];
    }

    // A fresh stream, so nothing is left over from the sequential read.
    AVIStreamRelease(stream);
    stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK)
        return 1;
    const auto reopenStart = bench::Clock::now();
    for (LONG position = 0; position < kFrames; ++position) {
        PGETFRAME single = AVIStreamGetFrameOpen(stream, nullptr);
        if (single == nullptr || AVIStreamGetFrame(single, position) == nullptr)
            return 1;
        AVIStreamGetFrameClose(single);
    }
    const double reopenSeconds = bench::secondsSince(reopenStart);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
    std::filesystem::remove_all(folder);

    std::printf("first %d frames: %.1f frames/s\n", kWindow, kWindow / firstWindow);
    std::printf("last %d frames:  %.1f frames/s (ratio last/first time %.2f)\n", kWindow, kWindow / lastWindow,
                lastWindow / firstWindow);
    std::printf("sequential read of %d frames: %.3f s; ffmpeg -f null: %.3f s; ratio %.2fx\n", kFrames,
                sequentialSeconds, referenceSeconds, sequentialSeconds / referenceSeconds);
    std::printf("open/close per frame: %.3f s; ratio to sequential %.2fx\n", reopenSeconds,
                reopenSeconds / sequentialSeconds);
    return 0;
}
