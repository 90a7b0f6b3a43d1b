#pragma once
// Splicery's list files: the movies to join, one file name per line, in list order, the same
// plain text as Framestead's list files (written with CR LF; read with CR LF, LF or CR line ends
// and an optional UTF-8 byte-order mark, by the same line reader). Lines are taken exactly as
// written: never trimmed, never resolved against the list's folder.
//
// Reading reports each line on a caption, one after the other: "File Not Found: " + line for a
// name that is no existing file, "#" + the zero-based line number + "does not end with .AVI." for
// a file of another kind, "Adding " + line for a movie, which is appended. Lines are handled as
// they are read, so a list of any length costs the memory of one line, and names appended before
// a read error stay appended.

#include <functional>
#include <string>
#include <vector>

class TextLabel;

// Whether `name`'s extension, upper-cased, is ".AVI". The extension runs from the last
// "." that comes after every "/", "\" and ":" ("a.b/c" and "c" have none).
bool hasAviExtension(const std::string& name);

// What reading a list file does besides appending.
struct MergeListReading {
    TextLabel* caption = nullptr;           // the window caption; may be null
    std::function<void()> processMessages;  // runs before each line; may be empty
    std::function<void(const std::string& name)> append; // a name accepted, in order
};

// Reads `fileName` line by line as described above, then puts "Splicery" back on the caption (also
// after an error). A file that cannot be opened or read is reported in a message box; false then.
bool ReadMergeList(const std::string& fileName, const MergeListReading& reading);

// Writes `names` in order, one per line with CR LF, in place of `fileName`: to a temporary file
// beside it that is renamed over it once complete, so a failed write leaves an earlier list as it
// was. A symbolic link keeps pointing to its file, which gets the list. A failure is reported in a
// message box; false then.
bool WriteMergeList(const std::vector<std::string>& names, const std::string& fileName);
