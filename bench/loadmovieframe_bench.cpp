// Per-frame cost of a 256-colour build (run by hand): LoadMovieFrame on 300 JPEG frames of
// 640 x 480 (decode to the scratch bitmap, read it, draw it, read it back at 8 bits with DrawDib's
// palette, apply a negative effect to the table) against `ffmpeg -i %05d.jpg -pix_fmt pal8 -f null -`
// on the same files in the same run. Each side runs three times; the best time counts, so the
// file cache is warm for both. The goal is a ratio of 1.5 or less.
//
// With the default JPEG options the decoder already quantizes to 256 colours at the frame's size,
// so LoadMovieFrame takes each frame as it is. A second row decodes at true colour instead, so that
// every frame goes through the DrawDib draw and the 8-bit read-back.
//
// Usage: loadmovieframe_bench   (needs the `ffmpeg` tool)

#include "benchsupport.h"
#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "imaging/jpegoptions.h"
#include "imaging/movieframe.h"
#include "platform/folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr int kRuns = 3;

} // namespace

int main()
{
    const std::string folder = bench::makeFolder("loadmovieframe-bench");
    if (folder.empty())
        return 1;
    // The decoder writes each frame to the scratch bitmap in the private Temp folder.
    overrideFolders(folder + "profile", folder + "scratch");
    std::filesystem::create_directories(folder + "scratch/Temp");

    int status = 1;
    // A moving test picture with fine detail: a fixed image would decode unrealistically fast.
    if (!bench::run("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                    std::to_string(kFrames) + " -q:v 3 -start_number 0 '" + folder + "%05d.jpg'")) {
        std::fprintf(stderr, "could not make the JPEG frames with ffmpeg\n");
    } else {
        double ours = 1e30;
        double oursTrueColourDecode = 1e30;
        double reference = 1e30;
        int loaded = 0;
        // One build of all frames; -1 when a frame fails or the result is not the movie's format.
        const auto build = [&](double& best) {
            TDIB dib;
            dib.ApplyEffect = true;
            dib.ColorEffect = kColorEffectNegative;
            MovieFormat format{0, 0, kColorDepth256Colors};
            int count = 0;
            const bench::Clock::time_point start = bench::Clock::now();
            for (int i = 0; i < kFrames; ++i)
                count += LoadMovieFrame(dib, bench::frameName(folder, i), format) ? 1 : 0;
            best = std::min(best, bench::secondsSince(start));
            if (count == kFrames && (dib.header()->biBitCount != 8 || format.width != 640 || format.height != 480))
                return -1;
            return count;
        };
        const JpegDecodeOptions defaults = jpegDecodeOptions();
        for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
            const bench::Clock::time_point start = bench::Clock::now();
            if (!bench::run("ffmpeg -nostdin -loglevel error -start_number 0 -i '" + folder +
                            "%05d.jpg' -pix_fmt pal8 -f null -"))
                break;
            reference = std::min(reference, bench::secondsSince(start));

            jpegDecodeOptions() = defaults;
            loaded = build(ours);
            if (loaded != kFrames)
                break;
            jpegDecodeOptions().Quantize = false;
            jpegDecodeOptions().Colors = 0;
            loaded = build(oursTrueColourDecode);
            if (loaded != kFrames)
                break;
        }
        jpegDecodeOptions() = defaults;
        if (loaded != kFrames) {
            std::fprintf(stderr, "LoadMovieFrame loaded %d of %d frames correctly\n", loaded, kFrames);
        } else {
            std::printf("frames                                 %d x 640x480 JPEG to 256 colours\n", kFrames);
            std::printf("ffmpeg -pix_fmt pal8 -f null           %.3f s (%.2f ms a frame)\n", reference,
                        1000 * reference / kFrames);
            std::printf("LoadMovieFrame, default JPEG options   %.3f s (%.2f ms a frame)  ratio %.2fx (goal <= 1.5x)\n",
                        ours, 1000 * ours / kFrames, ours / reference);
            std::printf("LoadMovieFrame, true-colour decode     %.3f s (%.2f ms a frame)  ratio %.2fx\n",
                        oursTrueColourDecode, 1000 * oursTrueColourDecode / kFrames, oursTrueColourDecode / reference);
            status = 0;
        }
    }
    overrideFolders("", "");
    std::filesystem::remove_all(folder);
    return status;
}
