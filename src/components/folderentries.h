#pragma once
// The entries of one folder as the file and directory lists need them: names, and whether each
// is a folder, read straight from the folder listing. The listing says most entries' kind
// itself; only links and entries of unknown kind are looked up, and only those that `wanted`
// accepts by name, so a folder of a hundred thousand files is read in a few tens of
// milliseconds. A folder that is missing, unreadable or not a folder has no entries.

#include <QString>

#include <functional>
#include <vector>

struct FolderEntry {
    QString name;
    bool folder;
};

// Files (regular files, and links to them) and folders (and links to them) of `folder`, in the
// order the listing gives them; "." and ".." never, names starting with a dot only with
// `withHidden`. Devices, pipes, sockets and broken links are left out.
std::vector<FolderEntry> readFolderEntries(const QString& folder, bool withHidden,
                                           const std::function<bool(const QString& name)>& wanted);
