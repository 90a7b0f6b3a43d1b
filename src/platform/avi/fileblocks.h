#pragma once
// Whole reads and writes at a file offset on a descriptor, for the passes that patch a written
// AVI file in place: a short read or write is finished or reported, and EINTR is retried.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace platform::avi {

inline bool readBlockAt(int fd, std::uint64_t offset, void* out, std::size_t bytes)
{
    auto* at = static_cast<unsigned char*>(out);
    while (bytes > 0) {
        const ssize_t got = pread(fd, at, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        offset += static_cast<std::uint64_t>(got);
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

inline bool writeBlockAt(int fd, std::uint64_t offset, const void* data, std::size_t bytes)
{
    const auto* at = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t put = pwrite(fd, at, bytes, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        offset += static_cast<std::uint64_t>(put);
        bytes -= static_cast<std::size_t>(put);
    }
    return true;
}

inline bool readU32At(int fd, std::uint64_t offset, std::uint32_t& value)
{
    return readBlockAt(fd, offset, &value, sizeof value);
}

inline bool writeU32At(int fd, std::uint64_t offset, std::uint32_t value)
{
    return writeBlockAt(fd, offset, &value, sizeof value);
}

} // namespace platform::avi
