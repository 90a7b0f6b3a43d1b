#pragma once
// A settings (INI) file in the per-user profile folder, read and written key by key the way the
// programs' options, window places and JPEG options are kept between runs: "[Section]" lines and
// "key=value" lines, section and key names compared without regard to ASCII case.
//
// Our own small reader and writer rather than QSettings: QSettings rewrites the whole file in its
// own order and quoting and drops comments, while a user may have edited these files by hand. Here
// a write changes the one value (or adds the one line) and leaves every other byte of the file as
// it was: comments, blank lines, foreign lines, duplicate sections, the byte-order mark and each
// line's own line end (LF, CR LF or a lone CR). It also keeps the engine free of Qt.
//
// Reading a value:
// - The text after the first "=" of the first line with that key, in any section of that name (a
//   file with the section twice is read as one), without spaces and tabs at either end, up to a
//   NUL byte, and without one pair of matching quotes ("..." or '...') around it; then cut to
//   kLongestString characters (UTF-8 sequences count once and are never split).
// - An integer is that text as a whole: an optional sign, then decimal digits or "0x" and
//   hexadecimal digits. Text with anything after the number ("12px"), and numbers outside the
//   16-bit range -32768..32767 ("40000", "0xFFFF"), give the default: a half-read or wrapped number
//   from a damaged value would be a worse guess than the default.
// - A Boolean is read as an integer (so "abc" gives the default) and is true when not 0.
// - Lines starting with ";" or "#" are comments; lines without "=" are ignored.
//
// Damaged files give defaults for what cannot be read and cost bounded time and memory: a file
// larger than kLargestFile, or one that is not a regular file, is taken as empty (and the next
// write replaces it with only what is written); a line longer than kLongestLine holds no key (one
// that starts with "[" still opens a section, of no name that could be asked for).
//
// Writing: every write goes straight to the file (or, within a Batch, to the batch), so a later
// read, also through another Profile on the same file, sees it. The new file is written to a
// temporary file beside it, flushed to disk and renamed over the old one, so a crash leaves either
// the old or the new file whole; a symbolic link keeps pointing to its file, which is replaced; an
// existing file keeps its permissions, a new one is private to the user (0600). A file that exists
// but cannot be read is never replaced. Failures throw ProfileWriteError.
//
// Not for use from several threads at once.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A write that did not reach the disk. what() is "Unable to write to " + the file's full name, the
// text the closing window shows in a message box before it goes on.
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const std::string& fileName);
    const std::string& fileName() const { return m_fileName; }

private:
    std::string m_fileName;
};

class Profile {
public:
    static constexpr std::size_t kLargestFile = 4 * 1024 * 1024;
    static constexpr std::size_t kLongestLine = 4096;
    static constexpr std::size_t kLongestString = 255; // characters of a string value read

    // `name` is a bare file name ("Frmstead.ini", "Seamwork.Ini"), placed in profileFolder().
    explicit Profile(const std::string& name);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // The full name of the file.
    const std::string& fileName() const { return m_fileName; }

    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Each replaces the value of the key (the key's own spelling in the file is kept) or adds the
    // key at the end of the first section of that name, or the section at the end of the file.
    // Integers are written in decimal, Booleans as "1" or "0". A string is written whole up to its
    // first line break or NUL byte (the rest could not stay on its line); a string with spaces at
    // either end, or one that is itself quoted, is written in double quotes so that it reads back
    // as it was. Names are the program's own: an empty one, a section name with "]", or a key
    // with "=", a line break or a NUL byte, or one starting with "[", ";" or "#", or with spaces
    // at either end, throws std::invalid_argument.
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Many writes, one file replacement: while a Batch is open the Profile reads the file once, at
    // the start, and later reads through it see the batch's writes at once; the file itself is
    // written by commit() (or at the end of the outermost batch). Reads through another Profile see
    // the writes only then. The writes are applied to the file as it is at that moment, so a key
    // written meanwhile through another Profile survives unless the batch wrote that key too.
    // Batches may nest; only the outermost one writes.
    class Batch {
    public:
        explicit Batch(Profile& profile);
        // Saves writes not yet committed, as commit() would, but a failure is lost here: call
        // commit() to hear of it.
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Writes the pending writes to the file now (nothing when the batch is nested in another);
        // throws ProfileWriteError. The batch stays open.
        void commit();

    private:
        Profile& m_profile;
    };

private:
    struct PendingWrite {
        std::string section;
        std::string key;
        std::string valueText;
    };

    // The cleaned value of the key in the text reads see (the batch's, or the file's as it is
    // now); false when there is none.
    bool readValue(std::string_view section, std::string_view key, std::string& value) const;
    void writeValue(std::string_view section, std::string_view key, std::string valueText);
    void flushBatch();
    void save(const std::string& text) const;

    std::string m_fileName;
    int m_batchDepth = 0;
    std::string m_batchText;
    std::vector<PendingWrite> m_pendingWrites;
};
