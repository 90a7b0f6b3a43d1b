// Cost of `avibatch join` (run by hand): three MPEG-4 movies of 640 x 480 with B-frames (1,000
// frames in all, a key frame every 250) joined into an uncompressed true-colour movie, against
// the ffmpeg tool's concat filter writing the same kind of movie from the same files in the same
// run. Each side runs three times and the best time counts, so the file cache is warm for both.
//
// Then, in this process, the same join with a host that notes the time of every frame: the last
// 100 frames must not cost more than the first 100 (no frame may cost more as the movie grows);
// the best of three runs counts for each end.
// Last, the peak memory (largest resident set of the child process) of a 1,000-frame and a
// 10,000-frame join (the three files named ten times over), both drawn at 320 x 240 so that the
// long movie stays a few gigabytes: a join holds one frame at a time, so the two should be close.
//
// Usage: join_bench [AVIBATCH]   (needs the `ffmpeg` tool; AVIBATCH defaults to the avibatch of
// the same build tree, ../src/avibatch beside this executable's folder)

#include "benchsupport.h"
#include "merger/mergebuild.h"
#include "merger/mergecommands.h"
#include "platform/avifile.h"
#include "platform/prompter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Clock;

constexpr int kSourceFrames[3] = {334, 333, 333};
constexpr int kFrames = 1000;
constexpr int kLongRunRepeats = 10; // the 10,000-frame join names every file ten times
constexpr int kRuns = 3;
constexpr int kEdgeFrames = 100; // the first and the last this many frames are timed

// The movie's length, frame size and depth as the project's reader sees them.
struct MovieShape {
    LONG frames = 0;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};

std::optional<MovieShape> movieShape(const std::string& path)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return std::nullopt;
    std::optional<MovieShape> shape;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        BITMAPINFOHEADER header{};
        LONG size = sizeof header;
        if (AVIStreamReadFormat(stream, 0, &header, &size) == AVIERR_OK)
            shape = MovieShape{AVIStreamLength(stream), header.biWidth, header.biHeight, header.biBitCount};
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return shape;
}

bool hasShape(const std::string& path, LONG frames, int width, int height)
{
    const std::optional<MovieShape> shape = movieShape(path);
    return shape && shape->frames == frames && shape->width == width && shape->height == height &&
           shape->bitCount == 24;
}

// The window's side of an in-process join: nothing to show, but the moment each frame was
// written is noted (processMessages runs once after every frame).
class TimingHost : public MergeHost {
public:
    void setBuildMode(bool) override {}
    void processMessages() override { frameWritten.push_back(Clock::now()); }
    int fpsSpinValue() override { return 24; }
    void setFpsSpinValue(int) override {}
    int widthSpinValue() override { return 0; }
    int heightSpinValue() override { return 0; }
    void* ownerWindow() override { return nullptr; }
    void createProgressWindow(MergeBuild&) override {}
    void showProgressWindow() override {}
    void closeProgressWindow() override {}

    std::vector<Clock::time_point> frameWritten;
};

struct EdgeTimes {
    bool measured = false;
    double firstSeconds = 0.0; // frames 2 .. kEdgeFrames+1: the first frame also opens the output
    double lastSeconds = 0.0;
};

// Joins `sources` in this process as the true-colour menu item does, timing every frame.
EdgeTimes timeFrames(const std::vector<std::string>& sources, const std::string& output)
{
    EdgeTimes times;
    const MergeCommand* command = findMergeCommand("MakeTrueColorMovieMenu");
    if (command == nullptr)
        return times;
    ScriptedPrompter prompts;
    prompts.saveAnswers.push_back(output);
    const ScopedPrompter scopedPrompts(prompts);
    TimingHost host;
    MergeMaker maker(host);
    maker.AutoPlay = false;
    maker.OverwriteWarnings = false;
    maker.MakeMovie(*command, sources);
    const std::vector<Clock::time_point>& at = host.frameWritten;
    if (maker.LastOutcome != MergeMaker::Outcome::Built || at.size() != static_cast<std::size_t>(kFrames)) {
        for (const std::string& message : prompts.messages)
            std::fprintf(stderr, "%s\n", message.c_str());
        return times;
    }
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    times.firstSeconds = seconds(at[0], at[kEdgeFrames]);
    times.lastSeconds = seconds(at[at.size() - 1 - kEdgeFrames], at.back());
    times.measured = true;
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::BatchBench setup;
    if (!setup.start(argc, argv, "join-bench"))
        return 1;
    const std::string& avibatch = setup.avibatch;
    const std::string& folder = setup.folder;
    const std::string& errorLog = setup.errorLog;
    AVIFileInit();

    int status = 1;
    // A moving test picture at a camera's quality, in three parts that start at different moments
    // of the pattern.
    std::vector<std::string> sources;
    bool made = true;
    for (int i = 0; i < 3 && made; ++i) {
        sources.push_back(folder + "source" + std::to_string(i) + ".avi");
        made =
            bench::makeWithFfmpeg(bench::testPicture("640x480", 25) + " -ss " + std::to_string(20 * i) + " -frames:v " +
                                      std::to_string(kSourceFrames[i]) + " -c:v mpeg4 -q:v 3 -g 250 -bf 2",
                                  sources.back());
    }
    if (!made) {
        std::fprintf(stderr, "could not make the MPEG-4 sources with ffmpeg\n");
    } else {
        std::vector<std::string> joinWords = {avibatch, "join", "--colors", "true"};
        joinWords.insert(joinWords.end(), sources.begin(), sources.end());
        joinWords.insert(joinWords.end(), {"-o", folder + "a.avi"});
        std::vector<std::string> ffmpegWords = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        for (const std::string& source : sources)
            ffmpegWords.insert(ffmpegWords.end(), {"-i", source});
        ffmpegWords.insert(ffmpegWords.end(), {"-filter_complex", "concat=n=3:v=1:a=0", "-c:v", "rawvideo", "-pix_fmt",
                                               "bgr24", folder + "b.avi"});
        std::vector<bench::Measured> joins = {
            {"avibatch join --colors true", joinWords, [&] { return hasShape(folder + "a.avi", kFrames, 640, 480); }},
            {"ffmpeg concat", ffmpegWords},
        };
        bool ok = bench::bestOf(kRuns, joins, errorLog);
        std::filesystem::remove(folder + "b.avi");

        // Best of three for each end, as for the whole joins: the machine's other work shows in
        // single runs.
        EdgeTimes edges;
        edges.firstSeconds = 1e30;
        edges.lastSeconds = 1e30;
        for (int run = 0; run < kRuns && ok; ++run) {
            const EdgeTimes times = timeFrames(sources, folder + "a.avi");
            if (!times.measured) {
                std::fprintf(stderr, "the in-process join failed or did not write %d frames\n", kFrames);
                ok = false;
            }
            edges.firstSeconds = std::min(edges.firstSeconds, times.firstSeconds);
            edges.lastSeconds = std::min(edges.lastSeconds, times.lastSeconds);
        }

        // Peak memory: 1,000 and 10,000 frames at 320 x 240.
        bench::ChildRun shortJoin;
        bench::ChildRun longJoin;
        if (ok) {
            std::vector<std::string> words = {avibatch, "join", "--colors", "true", "--size", "320x240"};
            words.insert(words.end(), sources.begin(), sources.end());
            words.insert(words.end(), {"-o", folder + "a.avi"});
            shortJoin = bench::runChild(words, errorLog);
            ok = shortJoin.succeeded && hasShape(folder + "a.avi", kFrames, 320, 240);
            words.resize(words.size() - 2);
            for (int repeat = 1; repeat < kLongRunRepeats; ++repeat)
                words.insert(words.end(), sources.begin(), sources.end());
            words.insert(words.end(), {"-o", folder + "a.avi"});
            if (ok) {
                longJoin = bench::runChild(words, errorLog);
                ok = longJoin.succeeded && hasShape(folder + "a.avi", kFrames * kLongRunRepeats, 320, 240);
            }
            if (!ok) {
                std::fprintf(stderr, "a join for the memory figures failed or wrote the wrong movie\n");
                bench::showLog(errorLog);
            }
        }

        if (ok) {
            std::printf("sources: 3 MPEG-4 movies, 640x480, %d frames in all, -g 250 -bf 2 (testsrc2, -q:v 3)\n",
                        kFrames);
            std::printf("join to uncompressed true colour, best of %d runs:\n", kRuns);
            const bench::Measured& ours = joins[0];
            const bench::Measured& reference = joins[1];
            std::printf("  avibatch join --colors true   %.3f s (%.2f ms a frame, peak %ld KiB)\n", ours.seconds,
                        1000 * ours.seconds / kFrames, ours.peakKilobytes);
            std::printf("  ffmpeg concat -pix_fmt bgr24  %.3f s (%.2f ms a frame, peak %ld KiB)\n", reference.seconds,
                        1000 * reference.seconds / kFrames, reference.peakKilobytes);
            std::printf("  ratio %.2fx (goal <= 1.3x)\n", ours.seconds / reference.seconds);
            std::printf("in-process join, best of %d: frames 2..%d %.3f s, last %d frames %.3f s: ratio %.2fx "
                        "(goal <= 1.1x)\n",
                        kRuns, kEdgeFrames + 1, edges.firstSeconds, kEdgeFrames, edges.lastSeconds,
                        edges.lastSeconds / edges.firstSeconds);
            std::printf("peak memory of avibatch join --colors true --size 320x240: %d frames %ld KiB (%.3f s), "
                        "%d frames %ld KiB (%.3f s): %.2fx\n",
                        kFrames, shortJoin.peakKilobytes, shortJoin.seconds, kFrames * kLongRunRepeats,
                        longJoin.peakKilobytes, longJoin.seconds,
                        static_cast<double>(longJoin.peakKilobytes) / static_cast<double>(shortJoin.peakKilobytes));
            status = 0;
        }
    }
    AVIFileExit();
    return status;
}
