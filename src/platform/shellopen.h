#pragma once
// Opening a finished file with the user's default program for its type (a movie in the default
// player). The caller starts it and forgets it: nothing is waited for and nothing is reported.
// The programs may install their own opener; tests install a RecordingOpener.

#include <string>
#include <vector>

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    virtual void open(const std::string& path) = 0;
};

// The process-wide opener (never null: the default hands the file to `xdg-open` as one argument,
// without a shell, in a detached process).
ShellOpener& shellOpener();
// Installs `installed` (not owned; null restores the default); returns the previous one, or null
// when the default was in place.
ShellOpener* setShellOpener(ShellOpener* installed);

class RecordingOpener : public ShellOpener {
public:
    void open(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> opened;
};

// Installs an opener for the life of a scope and restores the previous one after.
class ScopedShellOpener {
public:
    explicit ScopedShellOpener(ShellOpener& installed) : m_previous(setShellOpener(&installed)) {}
    ~ScopedShellOpener() { setShellOpener(m_previous); }
    ScopedShellOpener(const ScopedShellOpener&) = delete;
    ScopedShellOpener& operator=(const ScopedShellOpener&) = delete;

private:
    ShellOpener* m_previous;
};
