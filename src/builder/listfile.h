#pragma once
// List files: plain text, one image file name per line, names only (every position read gets
// repeat count 1). Written with CR LF; read with CR LF, lone LF or lone CR line ends (the last for
// lists from old Macintosh editors), with or without an end on the last line, and without a UTF-8
// byte-order mark that an editor put at the very start. Names are bytes as written, never
// trimmed, so a file this program wrote reads back unchanged (spaces and non-ASCII names
// included).

#include "platform/fileptr.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class FrameList;
class TextLabel;

// Whether `name` is an existing file that can be loaded as an image: exactly that name (no
// trimming; relative to the current directory), and a regular file, so that neither a folder nor
// a pipe that would block the reader counts. A name holding a NUL byte, or longer than any path
// the system opens, names nothing: the system would see only the part before the NUL.
bool imageFileExists(const std::string& name);

// A list file read one line at a time, the one reader behind both "Open file list" and the build
// from a list file. It reads straight through, never rewinding, so pipes, FIFOs and standard
// input serve as lists too; memory stays at one line whatever the file's size.
class ListFile {
public:
    // A line longer than the longest path the system opens cannot name a file. Only this many
    // bytes and one more are kept of it (so that it still names nothing); the rest is read and
    // dropped, so that one huge line cannot take the memory.
    static constexpr std::size_t kLongestName = 4096;

    // What open() found under the name.
    enum class OpenResult {
        Opened,
        Missing,    // nothing of that name
        Folder,     // a folder
        NotAList,   // a socket or a block device
        CannotOpen, // there, but it would not open for reading
    };

    ListFile() = default;
    // Reads the lines of text already in memory; nothing is tried against a folder.
    explicit ListFile(std::string_view contents) : m_text(contents) {}

    // Opens `fileName` for reading: a regular file, a FIFO or a character device (/dev/stdin).
    // Opening a FIFO waits for its writer. Only for a regular file are relative names that are
    // not found also tried against the list's own folder (see nameToUse).
    OpenResult open(const std::string& fileName);
    // The next line into `line`; false, with `line` empty, when the file has no more lines. A
    // line end at the very end starts no further line.
    bool readLine(std::string& line);
    // Whether no line is left.
    bool atEnd();
    // Whether reading stopped on an error rather than at the end of the file.
    bool readFailed() const { return m_file != nullptr && std::ferror(m_file.get()) != 0; }

    // The name the program uses for `line`: the line as written when it names an existing image
    // file (absolute, or relative to the current folder) or cannot be resolved; otherwise, for a
    // relative name read from a regular file, that name within the folder the list file really
    // lives in, when an existing image file is found there. So a project folder moved together
    // with its list keeps working from any current folder.
    std::string nameToUse(const std::string& line) const;

private:
    // The next byte, or EOF; after the first EOF the file is not read again, so that a terminal
    // does not wait for a second end of input.
    int get();
    void putBack(int byte);
    void skipByteOrderMark();

    FilePtr m_file;
    std::string_view m_text; // read instead of a file when no file is open
    std::size_t m_textAt = 0;
    std::string m_putBack; // bytes looked at and given back, the next one last
    bool m_ended = false;
    bool m_atStart = true;
    std::filesystem::path m_folder; // empty: relative names are tried against the current folder only
};

// The lines of list-file text, as ListFile reads them.
std::vector<std::string> SplitListLines(const std::string& contents);

// Appends to `frames` the name to use (ListFile::nameToUse) of every line of `fileName` that
// names an existing file, in order, showing "Adding " + that name or "File Not Found: " + line on
// `caption` (may be null) for each; then tops up the flips and puts "Framestead" back on the
// caption. A list file that cannot be opened or read is reported in a message box and changes
// nothing; false then.
bool OpenFileList(FrameList& frames, const std::string& fileName, TextLabel* caption);

// Writes every name of `frames`, in order, one per line with CR LF, replacing `fileName`. A file
// that cannot be written is reported in a message box; false then.
bool SaveFileList(const FrameList& frames, const std::string& fileName);
