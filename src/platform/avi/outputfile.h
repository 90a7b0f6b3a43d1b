#pragma once
// The file a new movie is written to. A movie never overwrites the file of its name while it is
// being written: it goes to a fresh hidden file beside it (".NAME.XXXXXX", same folder, so the
// final rename stays within one file system) that takes the name only once it is complete. Until
// then the file of that name, an earlier movie or an image a build is still reading, stays as it
// is, and a movie that cannot be finished leaves it untouched.
//
// Names that are not regular files (/dev/null, a FIFO, a terminal) are written in place, as are
// files in folders where no new file can be made. A symbolic link is followed: the file it points
// to is replaced and the link stays.
//
// Writes go to a descriptor of our own through an AVIOContext, so that the name is never taken
// as a URL ("pipe:", "http:" ...) and every failure keeps its errno.

#include "platform/avi/ffmpegptr.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::avi {

class OutputFile {
public:
    // The file for `path`, or null with `error` set to the errno that stopped it (a folder, a
    // read-only file, a folder that does not exist ...). Nothing at `path` changes here, except
    // in place: a name written in place is opened (and a regular file truncated) now.
    static std::unique_ptr<OutputFile> create(const std::string& path, int& error);
    // Removes a fresh file that was never put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The muxer's I/O, owned here. Seekable for regular files.
    AVIOContext* io() const { return m_io; }
    // Pushes what is buffered to the descriptor; false when that write failed.
    bool flush();
    int descriptor() const { return m_fd; }
    // Whether the movie is written to a fresh file (false: in place).
    bool writesFreshFile() const { return !m_freshPath.empty(); }
    // Whether the bytes can be patched afterwards (pread/pwrite, truncate): a regular file.
    bool isRegularFile() const { return m_regular; }
    // The errno of the first write that failed, 0 while every write went through.
    int writeError() const { return m_writeError; }

    // Puts the fresh file (flushed by the caller) in the name's place, with the permissions of the file it replaces (or
    // the usual ones for a new file). False, with the fresh file removed and the name unchanged,
    // when that fails. In place: nothing to do.
    bool commit();
    // Gives the movie up: the fresh file is removed and the name keeps what it had. In place the
    // bytes written stay (there is nothing else to keep).
    void discard();

private:
    OutputFile() = default;
    static int writePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    bool openIo();
    void closeIo();

    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    bool m_regular = false;
    int m_writeError = 0;
    std::string m_target;    // the file that gets the movie (a link's target)
    std::string m_freshPath; // the fresh file; empty when writing in place or once committed
};

} // namespace platform::avi
