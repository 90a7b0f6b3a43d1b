#pragma once
// What every benchmark needs around its measurements: a clock, a fresh folder for its files, the
// shell for the reference tool, and the names of numbered frame files.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace bench
