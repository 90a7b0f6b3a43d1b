#pragma once
// List files: plain text, one image file name per line, names only (every position read gets
// repeat count 1). Written with CR LF; read with CR LF or lone LF line ends and with or without
// an end on the last line. Names are bytes as written, never trimmed, so a file this program
// wrote reads back unchanged (spaces and non-ASCII names included).

#include <string>
#include <vector>

class FrameList;
class TextLabel;

// Whether `name` is an existing file that can be loaded as an image: exactly that name (no
// trimming; relative to the current directory), and a regular file, so that neither a folder nor
// a pipe that would block the reader counts.
bool imageFileExists(const std::string& name);

// The lines of list-file text. A line end at the very end starts no further line; a CR counts as
// part of the line end only right before an LF or at the end of the text.
std::vector<std::string> SplitListLines(const std::string& contents);

// The lines of the list file `fileName`; false when it cannot be read (lines is then empty).
bool ReadListLines(const std::string& fileName, std::vector<std::string>& lines);

// Appends to `frames` every line of `fileName` that names an existing file, in order, showing
// "Adding " + line or "File Not Found: " + line on `caption` (may be null) for each; then tops up
// the flips and puts "Framestead" back on the caption. A list file that cannot be read is
// reported in a message box and changes nothing; false then.
bool OpenFileList(FrameList& frames, const std::string& fileName, TextLabel* caption);

// Writes every name of `frames`, in order, one per line with CR LF, replacing `fileName`. A file
// that cannot be written is reported in a message box; false then.
bool SaveFileList(const FrameList& frames, const std::string& fileName);
