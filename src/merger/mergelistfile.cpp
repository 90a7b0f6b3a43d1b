#include "merger/mergelistfile.h"

#include "builder/listfile.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One owner for a file descriptor, closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // False when closing reported that data did not reach the file.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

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

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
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

bool replaceFile(const std::filesystem::path& target, const std::string& text)
{
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(target, error).type();
    if (type == std::filesystem::file_type::directory)
        return false;
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
        // A FIFO or a device (/dev/stdout) is written in place: there is nothing to keep.
        Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        return fd.get() >= 0 && writeAll(fd.get(), text) && fd.close();
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // Hidden, beside the list (a rename works only within one file system), and unique; cut so
    // that the longest name a folder takes still leaves room for the marks around it.
    std::string temporary = (folder / ("." + target.filename().string().substr(0, 200) + ".XXXXXX")).string();
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    bool written = true;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        written = ::fchmod(fd.get(), existing.st_mode & 07777) == 0;
    else
        written = ::fchmod(fd.get(), 0666 & ~currentUmask()) == 0;
    written = written && writeAll(fd.get(), text);
    written = written && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

void show(TextLabel* caption, const std::string& text)
{
    if (caption != nullptr)
        caption->setText(text);
}

} // namespace

bool hasAviExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::size_t separator = name.find_last_of("/\\:");
    if (separator != std::string::npos && separator > dot)
        return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == ".AVI";
}

bool ReadMergeList(const std::string& fileName, const MergeListReading& reading)
{
    ListFile list;
    const auto cannotRead = [&] {
        show(reading.caption, "Splicery");
        prompter().showMessage("Cannot read the file list \"" + fileName + "\".");
        return false;
    };
    if (list.open(fileName) != ListFile::OpenResult::Opened)
        return cannotRead();
    std::string line;
    for (long long i = 0; list.readLine(line); ++i) {
        if (reading.processMessages)
            reading.processMessages();
        if (!imageFileExists(line)) {
            show(reading.caption, "File Not Found: " + line);
        } else if (!hasAviExtension(line)) {
            show(reading.caption, "#" + std::to_string(i) + "does not end with .AVI.");
        } else {
            show(reading.caption, "Adding " + line);
            if (reading.append)
                reading.append(line);
        }
    }
    if (list.readFailed())
        return cannotRead();
    show(reading.caption, "Splicery");
    return true;
}

bool WriteMergeList(const std::vector<std::string>& names, const std::string& fileName)
{
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += "\r\n";
    }
    if (fileName.empty() || fileName.find('\0') != std::string::npos || !replaceFile(followLinks(fileName), text)) {
        prompter().showMessage("Cannot create file \"" + fileName + "\".");
        return false;
    }
    return true;
}
