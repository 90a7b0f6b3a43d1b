#include "platform/replacefile.h"

#include "platform/fileptr.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The process's file-creation mask, read without changing it (umask() would, for a moment that
// another thread could create a file in).
mode_t currentUmask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

// The file a name finally stands for, through any chain of symbolic links (a dangling link gives
// the name it points to, which is then made).
std::filesystem::path followLinks(const std::string& fileName)
{
    std::filesystem::path target = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error))
            break;
        const std::filesystem::path link = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

bool replaceAt(const std::filesystem::path& target, std::string_view text, NewFileMode mode)
{
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(target, error).type();
    if (type == std::filesystem::file_type::directory)
        return false;
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        // A FIFO or a device (/dev/stdout) is written in place: there is nothing to keep.
        UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        return fd.get() >= 0 && writeAllBytes(fd.get(), text) && fd.close();
    }
    StagedFile staged;
    if (!staged.create(target.string(), mode))
        return false;
    UniqueFd fd(::open(staged.temporary().c_str(), O_WRONLY | O_CLOEXEC));
    return fd.get() >= 0 && writeAllBytes(fd.get(), text) && fd.close() && staged.commit();
}

} // namespace

bool replaceFileContents(const std::string& name, std::string_view text, NewFileMode mode)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    return replaceAt(followLinks(name), text, mode);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {})), m_mode(other.m_mode)
{}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_temporary = std::exchange(other.m_temporary, {});
        m_mode = other.m_mode;
    }
    return *this;
}

bool StagedFile::create(const std::string& name, NewFileMode mode)
{
    discard();
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    const std::filesystem::path target = followLinks(name);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // Hidden, beside the target (a rename works only within one file system), and unique; cut so
    // that the longest name a folder takes still leaves room for the marks around it.
    std::string temporary = (folder / ("." + target.filename().string().substr(0, 200) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    m_target = target.string();
    m_temporary = std::move(temporary);
    m_mode = mode;
    return true;
}

bool StagedFile::commit()
{
    if (m_temporary.empty())
        return false;
    struct stat existing {};
    const mode_t permissions = ::stat(m_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                                   ? existing.st_mode & 07777
                                   : (m_mode == NewFileMode::Private ? 0600 : 0666 & ~currentUmask());
    if (::chmod(m_temporary.c_str(), permissions) != 0)
        return false;
    UniqueFd fd(::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0 || !fd.close())
        return false;
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return false;
    m_temporary.clear();
    return true;
}

void StagedFile::discard()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

std::string StagedFile::keep()
{
    return std::exchange(m_temporary, {});
}

bool writeAllBytes(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}
