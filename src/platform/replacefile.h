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
