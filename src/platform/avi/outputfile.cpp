#include "platform/avi/outputfile.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::avi {
namespace {

// Large enough that a frame of a few hundred KiB goes out in one or two writes; the writer
// flushes after each frame anyway, so that a full disk shows at the frame that hit it.
constexpr int kBufferBytes = 512 * 1024;
constexpr int kFreshNameAttempts = 64;
// The longest name one folder entry may have.
constexpr std::size_t kLongestEntry = NAME_MAX;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

std::string entryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".movie.avi.k3Xq9Z": hidden, and recognisably the movie's, in the movie's own folder.
std::string freshName(const std::string& target, std::mt19937& random)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[random() % (sizeof kLetters - 1)];
    std::string entry = "." + entryOf(target);
    if (entry.size() + suffix.size() > kLongestEntry)
        entry.resize(kLongestEntry - suffix.size());
    return folderOf(target) + entry + suffix;
}

// Creates a new file beside `target` that nobody else can have opened; -1 with errno set.
int createFresh(const std::string& target, std::string& freshPath)
{
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        freshPath = freshName(target, random);
        // 0666 under the umask: what a new file of the name would have had.
        const int fd = open(freshPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int& error)
{
    error = 0;
    if (path.empty()) {
        error = ENOENT;
        return nullptr;
    }
    std::unique_ptr<OutputFile> output(new OutputFile());
    output->m_target = path;
    struct stat existing {};
    bool exists = lstat(path.c_str(), &existing) == 0;
    bool inPlace = false;
    if (exists && S_ISLNK(existing.st_mode)) {
        // The file the link points to gets the movie; a dangling link is written through, which
        // makes the file it names.
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            output->m_target = resolved;
            std::free(resolved);
            exists = stat(output->m_target.c_str(), &existing) == 0;
        } else {
            exists = false;
            inPlace = true;
        }
    }

    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            error = EISDIR;
            return nullptr;
        }
        // A file we may not write keeps refusing, as it would if we opened it.
        if (faccessat(AT_FDCWD, output->m_target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = errno;
            return nullptr;
        }
        inPlace = !S_ISREG(existing.st_mode);
    }
    if (!inPlace) {
        output->m_fd = createFresh(output->m_target, output->m_freshPath);
        if (output->m_fd < 0) {
            output->m_freshPath.clear();
            // A folder we may not add to: a file already there may still be written in place.
            if (!exists || (errno != EACCES && errno != EPERM && errno != EROFS)) {
                error = errno;
                return nullptr;
            }
            inPlace = true;
        }
    }
    if (inPlace) {
        output->m_fd = open(output->m_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output->m_fd < 0) {
            error = errno;
            return nullptr;
        }
    }
    struct stat opened {};
    output->m_regular = fstat(output->m_fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!output->openIo()) {
        error = ENOMEM;
        return nullptr;
    }
    return output;
}

OutputFile::~OutputFile()
{
    discard();
    closeIo();
    if (m_fd >= 0)
        close(m_fd);
}

bool OutputFile::openIo()
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr)
        return false;
    m_io = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, &OutputFile::writePacket,
                              m_regular ? &OutputFile::seek : nullptr);
    if (m_io == nullptr) {
        av_free(buffer);
        return false;
    }
    // Without a seek function FFmpeg takes the output as a stream and writes no index.
    m_io->seekable = m_regular ? AVIO_SEEKABLE_NORMAL : 0;
    return true;
}

void OutputFile::closeIo()
{
    if (m_io == nullptr)
        return;
    avio_flush(m_io);
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
}

bool OutputFile::flush()
{
    if (m_io != nullptr)
        avio_flush(m_io);
    return m_writeError == 0 && (m_io == nullptr || m_io->error == 0);
}

int OutputFile::writePacket(void* opaque, std::uint8_t* data, int size)
{
    auto& self = *static_cast<OutputFile*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t written = write(self.m_fd, data + done, static_cast<std::size_t>(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A full disk or a file-size limit: write() reports it once the bytes that fitted
            // are out; 0 would repeat forever.
            const int failure = written < 0 ? errno : ENOSPC;
            if (self.m_writeError == 0)
                self.m_writeError = failure;
            return AVERROR(failure);
        }
        done += static_cast<int>(written);
    }
    return size;
}

std::int64_t OutputFile::seek(void* opaque, std::int64_t offset, int whence)
{
    auto& self = *static_cast<OutputFile*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return fstat(self.m_fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = lseek(self.m_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

bool OutputFile::commit()
{
    if (m_freshPath.empty())
        return true;
    struct stat replaced {};
    if (stat(m_target.c_str(), &replaced) == 0) {
        // The movie takes the place of the old file: its permissions (and, where allowed, its
        // owner and group) go with it.
        (void)fchown(m_fd, replaced.st_uid, replaced.st_gid);
        (void)fchmod(m_fd, replaced.st_mode & 07777);
    }
    if (rename(m_freshPath.c_str(), m_target.c_str()) != 0) {
        discard();
        return false;
    }
    m_freshPath.clear();
    return true;
}

void OutputFile::discard()
{
    if (m_freshPath.empty())
        return;
    unlink(m_freshPath.c_str());
    m_freshPath.clear();
}

} // namespace platform::avi
