#pragma once
// What every benchmark needs around its measurements: a clock, a fresh folder for its files, the
// shell for the reference tool, and the names of numbered frame files.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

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

} // namespace bench
