#pragma once
// What every benchmark needs around its measurements: a clock, a fresh folder for its files, the
// shell for the reference tool, the names of numbered frame files, and for the benchmarks of the
// batch tool: the avibatch to measure, source files made by the ffmpeg tool, and the best of a few
// timed runs of each command.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a shell command line; true when it exited with 0.
inline bool run(const std::string& commandLine)
{
    return std::system(commandLine.c_str()) == 0;
}

// A new private folder under the temporary folder, ending in '/'; empty when none can be made.
inline std::string makeFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern + "/";
}

// "<folder>00042.jpg": the names `ffmpeg ... %05d.jpg` writes.
inline std::string frameName(const std::string& folder, int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%05d.jpg", index);
    return folder + name;
}

struct ChildRun {
    bool succeeded = false;
    double seconds = 0.0;
    long peakKilobytes = 0; // ru_maxrss of the child alone
};

// Runs `arguments` (no shell: thousands of names stay out of a command line) with standard error
// going to `errorLog`, and measures it through wait4, which reports that one child's resources.
inline ChildRun runChild(const std::vector<std::string>& arguments, const std::string& errorLog)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    ChildRun result;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return result;
    result.seconds = secondsSince(start);
    result.peakKilobytes = usage.ru_maxrss;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Shows the error stream that a failed run left in `errorLog`.
inline void showLog(const std::string& errorLog)
{
    std::fprintf(stderr, "--- %s\n", errorLog.c_str());
    run("cat '" + errorLog + "' >&2");
}

// What a benchmark of the batch tool starts from: the avibatch to measure, a fresh folder for its
// files and the log its runs' error streams go to. The folder goes, with all in it, with the object.
class BatchBench {
public:
    BatchBench() = default;
    BatchBench(const BatchBench&) = delete;
    BatchBench& operator=(const BatchBench&) = delete;
    ~BatchBench()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // The avibatch is the benchmark's first argument, or the avibatch of the same build tree
    // (../src/avibatch beside this program's folder); the folder's name starts with `name`. False,
    // with the reason said, when there is no such avibatch or no folder.
    bool start(int argc, char* argv[], const std::string& name)
    {
        avibatch = "avibatch";
        if (argc > 1) {
            avibatch = argv[1];
        } else {
            std::error_code error;
            const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
            if (!error)
                avibatch = (self.parent_path().parent_path() / "src" / "avibatch").string();
        }
        if (!std::filesystem::exists(avibatch)) {
            std::fprintf(stderr, "no avibatch at %s (pass its path as the argument)\n", avibatch.c_str());
            return false;
        }
        folder = makeFolder(name);
        errorLog = folder + "stderr.txt";
        return !folder.empty();
    }

    std::string avibatch;
    std::string folder; // ends in '/'
    std::string errorLog;
};

// ffmpeg's moving test picture with fine detail, of `size` ("640x480") at `rate` frames a second:
// a flat picture would decode unrealistically fast.
inline std::string testPicture(const std::string& size, int rate)
{
    return "-f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate);
}

// Makes `output` with the ffmpeg tool from `arguments` (inputs, filters and codec options),
// quietly and over any earlier file; true when ffmpeg succeeded.
inline bool makeWithFfmpeg(const std::string& arguments, const std::string& output)
{
    return run("ffmpeg -nostdin -loglevel error -y " + arguments + " '" + output + "'");
}

// A command measured by bestOf: after each run `check` must hold (the file it wrote is right).
struct Measured {
    Measured(std::string name, std::vector<std::string> commandWords, std::function<bool()> checkAfter = {})
        : what(std::move(name)), words(std::move(commandWords)), check(std::move(checkAfter))
    {}

    std::string what;               // named when it fails
    std::vector<std::string> words; // the program and its arguments
    std::function<bool()> check;    // none: every run that succeeds counts
    double seconds = 1e30;          // the best run
    long peakKilobytes = 0;         // the largest of the runs
};

// Runs every one of `commands` `runs` times, in turns (each once, then each again), so that the
// file cache is warm for all of them and the machine's other work falls alike on each; each keeps
// its best time and its largest peak memory. False, with the failure said and the error log shown,
// at the first run that fails or whose check does not hold.
inline bool bestOf(int runs, std::vector<Measured>& commands, const std::string& errorLog)
{
    for (int turn = 0; turn < runs; ++turn) {
        for (Measured& command : commands) {
            const ChildRun result = runChild(command.words, errorLog);
            const char* fault = !result.succeeded                     ? "failed"
                                : (command.check && !command.check()) ? "wrote the wrong movie"
                                                                      : nullptr;
            if (fault != nullptr) {
                std::fprintf(stderr, "%s %s\n", command.what.c_str(), fault);
                showLog(errorLog);
                return false;
            }
            command.seconds = std::min(command.seconds, result.seconds);
            command.peakKilobytes = std::max(command.peakKilobytes, result.peakKilobytes);
        }
    }
    return true;
}

} // namespace bench
