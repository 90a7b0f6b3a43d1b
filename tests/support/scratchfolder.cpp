/*
 * Gives each test its own temporary folder, removed with its contents when the ScratchFolder goes,
 * and points the program's profile and scratch folders into it through overrideFolders for a
 * FolderOverride's lifetime, passing empty names to undo this on destruction. Settings files are
 * read and written whole, in binary mode, inside the profile folder.
 */
#include "support/scratchfolder.h"

#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "framestead-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern then holds the new folder's name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // Errors are swallowed so the destructor cannot throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// The trailing slash lets settingsFile join a name by plain concatenation.
FolderOverride::FolderOverride(const ScratchFolder& folder) : m_profile(folder.file("profile") + "/")
{
    std::filesystem::create_directories(m_profile);
    std::filesystem::create_directories(folder.file("scratch/Temp"));
    overrideFolders(m_profile, folder.file("scratch") + "/");
}

FolderOverride::~FolderOverride()
{
    overrideFolders("", "");
}

std::string FolderOverride::settingsFile(const std::string& name) const
{
    return m_profile + name;
}

void FolderOverride::writeSettings(const std::string& text, const std::string& name) const
{
    std::ofstream(settingsFile(name), std::ios::binary) << text;
}

std::string FolderOverride::readSettings(const std::string& name) const
{
    std::ifstream in(settingsFile(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int runCommand(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    // -1 when no shell could be started or the shell did not exit normally; otherwise the shell's
    // exit status.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
