#pragma once
// Which file a name reaches: its device and inode, so that two names compare as the same file
// whatever path leads there (symbolic and hard links, "./", "../"). Names are strings; files are
// what a build must not write over while it still reads them.

#include <optional>
#include <string>
#include <sys/types.h>

class FileIdentity {
public:
    // The file `name` reaches (links followed); none when nothing is there.
    static std::optional<FileIdentity> of(const std::string& name);

    bool operator==(const FileIdentity&) const = default;

private:
    FileIdentity(dev_t device, ino_t inode) : m_device(device), m_inode(inode) {}

    dev_t m_device;
    ino_t m_inode;
};
