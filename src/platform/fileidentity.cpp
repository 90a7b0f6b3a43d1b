/*
 * Looks a name up with stat, following links, and keeps its device and inode as identity.
 */
#include "platform/fileidentity.h"

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const std::string& name)
{
    struct stat status {};
    if (name.empty() || name.find('\0') != std::string::npos || stat(name.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity(status.st_dev, status.st_ino);
}
