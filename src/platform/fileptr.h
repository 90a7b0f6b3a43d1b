#pragma once
// One owner for a C stdio file, or for a file descriptor: closed when the owner goes, also on
// every early return. Where the result of closing matters (the last bytes of a written file),
// close it explicitly and look at the answer.

#include <cstdio>
#include <memory>

#include <unistd.h>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes now; false when the last buffered bytes could not be written.
inline bool closeFile(FilePtr& file)
{
    return file == nullptr || std::fclose(file.release()) == 0;
}

class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    // Closes now; false when closing reported an error (data that did not reach the file).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};
