#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace {

std::string g_programName = "framestead";
std::string g_profileOverride;
std::string g_scratchOverride;

std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

std::string profileFolder()
{
    if (!g_profileOverride.empty())
        return withSeparator(g_profileOverride);
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = environment("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    const std::string folder = withSeparator(base) + "framestead/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string scratchRoot()
{
    if (!g_scratchOverride.empty())
        return withSeparator(g_scratchOverride);
    // The folder is made on first use, which may be on a loader thread of a build.
    static std::mutex making;
    const std::lock_guard lock(making);
    static std::string made;
    if (!made.empty())
        return made;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/') {
        // The runtime folder belongs to this user alone, so a name by process id is safe there.
        const std::string folder =
            withSeparator(runtime) + g_programName + "-" + std::to_string(static_cast<long>(getpid())) + "/";
        std::error_code ignored;
        std::filesystem::create_directory(folder, ignored);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        made = folder;
        return made;
    }
    // In the shared temporary folder a predictable name could be taken over by another user
    // first: make a fresh one (0700) instead.
    std::error_code ignored;
    std::string base = std::filesystem::temp_directory_path(ignored).string();
    if (base.empty())
        base = "/tmp";
    std::string pattern = withSeparator(base) + g_programName + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
        made = withSeparator(pattern);
    else
        made = withSeparator(base);
    return made;
}

void setScratchProgramName(const std::string& programName)
{
    if (!programName.empty())
        g_programName = programName;
}

void overrideFolders(const std::string& profile, const std::string& scratch)
{
    g_profileOverride = profile;
    g_scratchOverride = scratch;
}
