// Cost of getting images out of movies and converting images (run by hand), beside the ffmpeg
// tool doing the same in the same run; each side runs three times and the best time counts.
//
// 1. The frames of a 1,000-frame 640 x 480 MPEG-4 movie (with B-frames) as bitmap files:
//    `avibatch frames IN.avi -o FOLDER` (the engine of "Get images from an AVI") against
//    `ffmpeg -i IN.avi FOLDER/%05d.bmp`.
// 2. Whether reading costs the same at the end of the movie as at its start: the time per frame
//    of the first 100 frames and of the last 100, read in order through the frame reader.
// 3. Converting 300 JPEG images of 640 x 480 to bitmap files with the save-all loop, at the
//    decoding options' true colour and at their default 256 colours, against
//    `ffmpeg -i %05d.jpg FOLDER/%05d.bmp`.
//
// Usage: import_bench [AVIBATCH]   (needs the `ffmpeg` tool; AVIBATCH defaults to the avibatch of
// the same build tree, ../src/avibatch beside this executable's folder)

#include "benchsupport.h"
#include "builder/framelist.h"
#include "imaging/jpegoptions.h"
#include "imaging/saveall.h"
#include "platform/avifile.h"
#include "platform/prompter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kImages = 300;
constexpr int kRuns = 3;

int filesIn(const std::string& folder)
{
    std::error_code error;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// Seconds per frame of reading frames [first, first + count) in order, after reading every frame
// before them (untimed), through one frame reader, as an import does.
double secondsPerFrame(const std::string& movie, LONG first, LONG count)
{
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    double seconds = -1;
    if (AVIFileOpen(&file, movie.c_str(), OF_READ, nullptr) == AVIERR_OK &&
        AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == AVIERR_OK) {
        if (PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr)) {
            for (LONG i = 0; i < first; ++i)
                AVIStreamGetFrame(frames, i);
            const auto start = bench::Clock::now();
            bool all = true;
            for (LONG i = first; i < first + count; ++i)
                all = AVIStreamGetFrame(frames, i) != nullptr && all;
            seconds = all ? bench::secondsSince(start) / count : -1;
            AVIStreamGetFrameClose(frames);
        }
    }
    AVIStreamRelease(video);
    AVIFileRelease(file);
    return seconds;
}

// The save-all loop with no window: no labels, no questions, nothing cancelled.
class QuietHost : public SaveAllHost {
public:
    FrameList& saveAllFrames() override { return frames; }
    bool saveAllOverwriteWarnings() override { return false; }
    void setSaveAllMode(bool) override {}
    SaveAllLabels saveAllLabels() override { return {}; }
    void saveAllProcessMessages() override {}
    bool saveAllCancelled() override { return false; }
    void clearSaveAllCancel() override {}
    void saveAllFramesChanged() override {}

    FrameList frames;
};

// The best of kRuns conversions of the images into `folder`, in seconds; negative on failure.
double convertAll(const std::string& images, const std::string& folder)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        QuietHost host;
        for (int i = 0; i < kImages; ++i)
            host.frames.AppendFrame(bench::frameName(images, i), false);
        const auto start = bench::Clock::now();
        const SaveAllOutcome outcome = ConvertAllImages(host, folder, ".BMP", true, false);
        const double seconds = bench::secondsSince(start);
        if (outcome.written != kImages)
            return -1;
        best = std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::BatchBench setup;
    if (!setup.start(argc, argv, "import-bench"))
        return 1;
    const std::string& folder = setup.folder;
    ScriptedPrompter quiet;
    const ScopedPrompter prompts(quiet);
    AVIFileInit();

    const std::string movie = folder + "movie.avi";
    const std::string images = folder + "images/";
    std::filesystem::create_directories(images);
    if (!bench::makeWithFfmpeg(bench::testPicture("640x480", 25) + " -frames:v " + std::to_string(kFrames) +
                                   " -c:v mpeg4 -q:v 4 -bf 2",
                               movie) ||
        !bench::run("ffmpeg -nostdin -loglevel error -y " + bench::testPicture("640x480", 25) + " -frames:v " +
                    std::to_string(kImages) + " -q:v 3 -start_number 0 '" + images + "%05d.jpg'")) {
        std::fprintf(stderr, "could not make the sources with ffmpeg\n");
        return 1;
    }

    // 1. The frames of the movie as bitmap files.
    const std::string ours = folder + "ours/";
    const std::string theirs = folder + "theirs/";
    std::filesystem::create_directories(theirs);
    std::vector<bench::Measured> jobs;
    jobs.emplace_back("avibatch frames", std::vector<std::string>{setup.avibatch, "frames", movie, "-o", ours},
                      [&] { return filesIn(ours) == kFrames; });
    jobs.emplace_back(
        "ffmpeg",
        std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", movie, theirs + "%05d.bmp"},
        [&] { return filesIn(theirs) == kFrames; });
    if (!bench::bestOf(kRuns, jobs, setup.errorLog))
        return 1;
    std::printf("frames of a %d-frame 640x480 MPEG-4 movie as bitmaps: avibatch frames %.3f s (%.2f ms a frame, "
                "peak %ld KiB); ffmpeg %.3f s (peak %ld KiB); ratio %.2fx (goal <= 1.3x, later <= 1.0x)\n",
                kFrames, jobs[0].seconds, jobs[0].seconds * 1e3 / kFrames, jobs[0].peakKilobytes, jobs[1].seconds,
                jobs[1].peakKilobytes, jobs[0].seconds / jobs[1].seconds);

    // 2. The first 100 frames against the last 100.
    const double early = secondsPerFrame(movie, 0, 100);
    const double late = secondsPerFrame(movie, kFrames - 100, 100);
    if (early <= 0 || late <= 0) {
        std::fprintf(stderr, "the frame reader failed on the movie\n");
        return 1;
    }
    std::printf("reading in order: first 100 frames %.3f ms a frame, last 100 %.3f ms a frame (%.2fx)\n", early * 1e3,
                late * 1e3, late / early);

    // 3. Converting JPEG images to bitmaps with the save-all loop.
    const std::string converted = folder + "converted/";
    const std::string ffmpegConverted = folder + "ffmpeg-converted/";
    std::filesystem::create_directories(ffmpegConverted);
    const JpegDecodeOptions designed = jpegDecodeOptions();
    jpegDecodeOptions().Quantize = false;
    jpegDecodeOptions().Colors = 0;
    const double trueColour = convertAll(images, converted);
    jpegDecodeOptions() = designed;
    const double colours256 = convertAll(images, converted);
    std::vector<bench::Measured> reference;
    reference.emplace_back("ffmpeg",
                           std::vector<std::string>{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-start_number",
                                                    "0", "-i", images + "%05d.jpg", ffmpegConverted + "%05d.bmp"},
                           [&] { return filesIn(ffmpegConverted) == kImages; });
    if (trueColour < 0 || colours256 < 0 || !bench::bestOf(kRuns, reference, setup.errorLog)) {
        std::fprintf(stderr, "converting the images failed\n");
        return 1;
    }
    std::printf("save all of %d 640x480 JPEGs as bitmaps: true colour %.3f s, 256 colours %.3f s; ffmpeg %.3f s; "
                "ratio %.2fx (true colour), %.2fx (256 colours)\n",
                kImages, trueColour, colours256, reference[0].seconds, trueColour / reference[0].seconds,
                colours256 / reference[0].seconds);
    AVIFileExit();
    return 0;
}
