#pragma once
// Replacing a small text file (a settings file, a list) so that nothing is lost on the way: the
// new contents go to a hidden file beside the target, reach the disk, and are renamed over it. A
// crash or a full disk leaves either the old file or the new one, never half of one. Symbolic
// links are followed (the link stays and its file gets the contents); a FIFO or a device is
// written in place, since there is nothing there to keep.

#include <string>
#include <string_view>

// The permissions of a file that did not exist before (a replaced file keeps its own).
enum class NewFileMode {
    Private, // read and written by the user alone (settings)
    Shared,  // 0666 under the process's umask, as any new file the user saves
};

// False when the contents could not be written (the target is a folder, the folder takes no new
// file, the disk is full, ...); the target is then as it was.
bool replaceFileContents(const std::string& name, std::string_view text, NewFileMode mode);

// Writes all of `bytes` to `fd`, going on after interruptions; false when the file took less.
bool writeAllBytes(int fd, std::string_view bytes);

// A new file on its way to its name, for writers that fill the file themselves and may put it in
// place later (or never): an empty hidden file beside the file the name reaches (through any
// symbolic links), given the permissions of the file it replaces (a new one those of `mode`), put
// on the disk and renamed over it by commit(). The hidden file is deleted when the object goes
// without having been committed or kept.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile() { discard(); }
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes the hidden file for `name`, dropping one staged before. False when the folder takes no
    // new file (or the name holds a NUL byte).
    bool create(const std::string& name, NewFileMode mode);
    // The hidden file's name; empty when nothing is staged.
    const std::string& temporary() const { return m_temporary; }
    // False, with the hidden file still there and the target as it was, when the permissions,
    // the disk or the rename failed.
    bool commit();
    void discard();
    // Leaves the hidden file on disk (it holds the only copy of something) and forgets it.
    std::string keep();

private:
    std::string m_target;
    std::string m_temporary;
    NewFileMode m_mode = NewFileMode::Shared;
};
