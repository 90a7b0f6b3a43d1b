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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using bench::Clock;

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

void showLog(const std::string& errorLog)
{
    std::fprintf(stderr, "--- %s\n", errorLog.c_str());
    bench::run("cat '" + errorLog + "' >&2");
}

std::string defaultAvibatch()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "avibatch";
    return (self.parent_path().parent_path() / "src" / "avibatch").string();
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string avibatch = argc > 1 ? argv[1] : defaultAvibatch();
    if (!std::filesystem::exists(avibatch)) {
        std::fprintf(stderr, "no avibatch at %s (pass its path as the argument)\n", avibatch.c_str());
        return 1;
    }
    const std::string folder = bench::makeFolder("avibatch-make-bench");
    if (folder.empty())
        return 1;
    const std::string errorLog = folder + "stderr.txt";
    AVIFileInit();

    int status = 1;
    // A moving test picture with fine detail at a camera's quality: a flat image would decode
    // unrealistically fast.
    if (!bench::run("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                    std::to_string(kFrames) + " -q:v 3 -start_number 0 '" + folder + "%05d.jpg'")) {
        std::fprintf(stderr, "could not make the JPEG frames with ffmpeg\n");
    } else {
        std::vector<std::string> names;
        for (int i = 0; i < kFrames; ++i)
            names.push_back(bench::frameName(folder, i));

        struct Row {
            const char* colors;
            const char* pixelFormat;
            int bitCount;
            double ours = 1e30;
            double reference = 1e30;
            long oursPeak = 0;
            long referencePeak = 0;
        };
        Row rows[] = {{"true", "bgr24", 24}, {"256", "pal8", 8}};
        bool ok = true;
        for (int run = 0; run < kRuns && ok; ++run) {
            for (Row& row : rows) {
                std::vector<std::string> ours = {avibatch, "make", "--fps", "15", "--colors", row.colors};
                ours.insert(ours.end(), names.begin(), names.end());
                ours.insert(ours.end(), {"-o", folder + "a.avi"});
                const bench::ChildRun built = bench::runChild(ours, errorLog);
                const auto shape = movieShape(folder + "a.avi");
                if (!built.succeeded || !shape || shape->first != kFrames || shape->second != row.bitCount) {
                    std::fprintf(stderr, "avibatch make --colors %s failed or wrote the wrong movie\n", row.colors);
                    showLog(errorLog);
                    ok = false;
                    break;
                }
                row.ours = std::min(row.ours, built.seconds);
                row.oursPeak = std::max(row.oursPeak, built.peakKilobytes);

                const bench::ChildRun reference = bench::runChild(
                    {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate", "15", "-start_number", "0", "-i",
                     folder + "%05d.jpg", "-c:v", "rawvideo", "-pix_fmt", row.pixelFormat, folder + "b.avi"},
                    errorLog);
                if (!reference.succeeded) {
                    std::fprintf(stderr, "ffmpeg -pix_fmt %s failed\n", row.pixelFormat);
                    showLog(errorLog);
                    ok = false;
                    break;
                }
                row.reference = std::min(row.reference, reference.seconds);
                row.referencePeak = std::max(row.referencePeak, reference.peakKilobytes);
            }
        }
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
                showLog(errorLog);
                ok = false;
            }
        }

        if (ok) {
            std::printf("frames: %d x 640x480 JPEG (testsrc2, -q:v 3), best of %d runs, uncompressed AVI\n", kFrames,
                        kRuns);
            for (const Row& row : rows) {
                std::printf("--colors %-5s  avibatch make %.3f s (%.2f ms a frame, peak %ld KiB)\n", row.colors,
                            row.ours, 1000 * row.ours / kFrames, row.oursPeak);
                std::printf(
                    "                ffmpeg -pix_fmt %-5s %.3f s (%.2f ms a frame, peak %ld KiB)  ratio %.2fx\n",
                    row.pixelFormat, row.reference, 1000 * row.reference / kFrames, row.referencePeak,
                    row.ours / row.reference);
            }
            std::printf("peak memory of avibatch make --colors 256: %d images %ld KiB, %d images %ld KiB (%.2fx) "
                        "in %.3f s\n",
                        kFrames, rows[1].oursPeak, kFrames * kLongRunRepeats, longBuild.peakKilobytes,
                        static_cast<double>(longBuild.peakKilobytes) / static_cast<double>(rows[1].oursPeak),
                        longBuild.seconds);
            status = 0;
        }
    }
    AVIFileExit();
    std::filesystem::remove_all(folder);
    return status;
}
