#pragma once
// A fresh folder for one test's files, removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace testsupport {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The full name of `name` inside the folder, as a string for the C-style interfaces.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Points the programs' profile folder and private scratch folder into `folder` ("profile/" and
// "scratch/", with its "Temp" folder made) for the life of the object, and reads and writes the
// settings files there. It must come before any TDIB, which names its scratch file when made.
class FolderOverride {
public:
    explicit FolderOverride(const ScratchFolder& folder);
    ~FolderOverride();
    FolderOverride(const FolderOverride&) = delete;
    FolderOverride& operator=(const FolderOverride&) = delete;

    std::string settingsFile(const std::string& name = "Frmstead.ini") const;
    void writeSettings(const std::string& text, const std::string& name = "Frmstead.ini") const;
    // The whole settings file; empty when there is none.
    std::string readSettings(const std::string& name = "Frmstead.ini") const;

private:
    std::string m_profile;
};

// Makes `folder` the current folder for the life of a scope.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// Runs a shell command line (the test's own, with quoted paths); returns its exit status.
int runCommand(const std::string& commandLine);

} // namespace testsupport
