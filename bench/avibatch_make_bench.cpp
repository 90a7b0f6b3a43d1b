// Cost of `avibatch make` (run by hand): 300 JPEG frames of 640 x 480 built into an uncompressed
// movie, true colour and 256 colours, against the ffmpeg tool writing the same kind of movie from
// the same files in the same run. Each side runs three times and the best time counts, so the
// file cache is warm for both. Then the peak memory (largest resident set of the child process)
// of a 300-image and a 3000-image build: the pipeline holds one image at a time, so the two
// should be close.
//
// Usage: avibatch_make_bench [AVIBATCH]   (needs the `ffmpeg` tool; AVIBATCH defaults to the
// avibatch of the same build tree, ../src/avibatch beside this executable's folder)

#include "benchsupport.h"
#include "platform/avifile.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kLongRunRepeats = 10; // the 3000-image build names every file ten times
constexpr int kRuns = 3;

// The movie's length and frame depth as the project's reader sees them; nothing when unreadable.
std::optional<std::pair<LONG, int>> movieShape(const std::string& path)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return std::nullopt;
    std::optional<std::pair<LONG, int>> shape;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        BITMAPINFOHEADER header{};
        LONG size = sizeof header;
        if (AVIStreamReadFormat(stream, 0, &header, &size) == AVIERR_OK)
            shape = std::make_pair(AVIStreamLength(stream), static_cast<int>(header.biBitCount));
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return shape;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::BatchBench setup;
    if (!setup.start(argc, argv, "avibatch-make-bench"))
        return 1;
    const std::string& avibatch = setup.avibatch;
    const std::string& folder = setup.folder;
    const std::string& errorLog = setup.errorLog;
    AVIFileInit();

    int status = 1;
    // A moving test picture at a camera's quality.
    if (!bench::makeWithFfmpeg(bench::testPicture("640x480", 25) + " -frames:v " + std::to_string(kFrames) +
                                   " -q:v 3 -start_number 0",
                               folder + "%05d.jpg")) {
        std::fprintf(stderr, "could not make the JPEG frames with ffmpeg\n");
    } else {
        std::vector<std::string> names;
        for (int i = 0; i < kFrames; ++i)
            names.push_back(bench::frameName(folder, i));

        struct Row {
            const char* colors;
            const char* pixelFormat;
            int bitCount;
        };
        const Row rows[] = {{"true", "bgr24", 24}, {"256", "pal8", 8}};
        // For each row, avibatch and then the ffmpeg tool.
        std::vector<bench::Measured> builds;
        for (const Row& row : rows) {
            std::vector<std::string> ours = {avibatch, "make", "--fps", "15", "--colors", row.colors};
            ours.insert(ours.end(), names.begin(), names.end());
            ours.insert(ours.end(), {"-o", folder + "a.avi"});
            builds.emplace_back(std::string("avibatch make --colors ") + row.colors, ours, [&folder, row] {
                const auto shape = movieShape(folder + "a.avi");
                return shape && shape->first == kFrames && shape->second == row.bitCount;
            });
            builds.emplace_back(std::string("ffmpeg -pix_fmt ") + row.pixelFormat,
                                std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate",
                                                         "15", "-start_number", "0", "-i", folder + "%05d.jpg", "-c:v",
                                                         "rawvideo", "-pix_fmt", row.pixelFormat, folder + "b.avi"});
        }
        bool ok = bench::bestOf(kRuns, builds, errorLog);
        std::filesystem::remove(folder + "b.avi");

        // The long build: the same files named ten times over, at 256 colours.
        bench::ChildRun longBuild;
        if (ok) {
            std::vector<std::string> arguments = {avibatch, "make", "--fps", "15", "--colors", "256"};
            for (int repeat = 0; repeat < kLongRunRepeats; ++repeat)
                arguments.insert(arguments.end(), names.begin(), names.end());
            arguments.insert(arguments.end(), {"-o", folder + "a.avi"});
            longBuild = bench::runChild(arguments, errorLog);
            const auto shape = movieShape(folder + "a.avi");
            if (!longBuild.succeeded || !shape || shape->first != kFrames * kLongRunRepeats) {
                std::fprintf(stderr, "the %d-image build failed or wrote the wrong movie\n", kFrames * kLongRunRepeats);
                bench::showLog(errorLog);
                ok = false;
            }
        }

        if (ok) {
            std::printf("frames: %d x 640x480 JPEG (testsrc2, -q:v 3), best of %d runs, uncompressed AVI\n", kFrames,
                        kRuns);
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                const bench::Measured& ours = builds[2 * i];
                const bench::Measured& reference = builds[2 * i + 1];
                std::printf("--colors %-5s  avibatch make %.3f s (%.2f ms a frame, peak %ld KiB)\n", rows[i].colors,
                            ours.seconds, 1000 * ours.seconds / kFrames, ours.peakKilobytes);
                std::printf(
                    "                ffmpeg -pix_fmt %-5s %.3f s (%.2f ms a frame, peak %ld KiB)  ratio %.2fx\n",
                    rows[i].pixelFormat, reference.seconds, 1000 * reference.seconds / kFrames, reference.peakKilobytes,
                    ours.seconds / reference.seconds);
            }
            const long shortPeak = builds[2].peakKilobytes; // avibatch make --colors 256
            std::printf("peak memory of avibatch make --colors 256: %d images %ld KiB, %d images %ld KiB (%.2fx) "
                        "in %.3f s\n",
                        kFrames, shortPeak, kFrames * kLongRunRepeats, longBuild.peakKilobytes,
                        static_cast<double>(longBuild.peakKilobytes) / static_cast<double>(shortPeak),
                        longBuild.seconds);
            status = 0;
        }
    }
    AVIFileExit();
    return status;
}
