/*
 * Lists one folder with opendir and readdir. Dot entries are dropped, the caller's filter is asked
 * by name, and each entry's kind is taken from d_type; fstatat is used only for links and entries
 * of unknown kind. DirPtr closes the directory on every return, early or not.
 */
#include "components/folderentries.h"

#include <QFile>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

} // namespace

std::vector<FolderEntry> readFolderEntries(const QString& folder, bool withHidden,
                                           const std::function<bool(const QString& name)>& wanted)
{
    std::vector<FolderEntry> entries;
    const QByteArray path = QFile::encodeName(folder);
    const DirPtr dir(opendir(path.constData()));
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const char* raw = entry->d_name;
        // "." and ".." are always skipped; other names starting with a dot, such as ".profile",
        // pass only with withHidden.
        if (raw[0] == '.' && (!withHidden || raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) {
            continue;
        }
        QString name = QFile::decodeName(raw);
        // The name test comes before any fstatat, so a link the mask rejects costs no lookup.
        if (!wanted(name)) {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // What a link points at decides, as it does when the user opens it.
            struct stat target {};
            // Flag 0 follows the link, and the name is looked up relative to the open directory's
            // descriptor, so no full path is built.
            if (fstatat(dirfd(dir.get()), raw, &target, 0) != 0) {
                continue; // a broken link, or an entry gone since the listing
            }
            isFolder = S_ISDIR(target.st_mode);
            isFile = S_ISREG(target.st_mode);
        }
        if (isFolder || isFile) {
            entries.push_back({std::move(name), isFolder});
        }
    }
    return entries;
}
