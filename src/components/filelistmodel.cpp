/*
 * Builds the rows of a file list from one reading of a folder. load keeps the entries that pass
 * the mask and the kinds asked for, sorts them, and swaps them in under a model reset. After that,
 * name, fileName, rowCount and data answer from that sorted vector alone, so row numbers follow
 * the sorted order.
 */
#include "components/filelistmodel.h"

#include "components/folderentries.h"

#include <algorithm>

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

void FileListModel::load(const QString& folder, const FileMask& mask, TFileType types)
{
    // Any one of the four file flags shows ordinary files. ftHidden alone or ftVolumeID alone
    // gives no rows, because the folder is then not read at all.
    const bool files = types & (ftNormal | ftArchive | ftReadOnly | ftSystem);
    const bool folders = types.testFlag(ftDirectory);
    std::vector<Entry> entries;
    if (files || folders) {
        for (FolderEntry& entry : readFolderEntries(folder, types.testFlag(ftHidden),
                                                    [&](const QString& name) { return mask.matches(name); })) {
            if (entry.folder ? folders : files) {
                // Each name is folded once here, so the sort below does not fold on every
                // comparison.
                QString key = entry.name.toCaseFolded();
                entries.push_back({std::move(entry.name), std::move(key), entry.folder});
            }
        }
    }
    // Files first, then folders, each without regard to case (ties in the exact spelling).
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) {
            return !a.folder;
        }
        // Example: "b.txt", "A.txt" and "a.txt" sort as "A.txt", "a.txt", "b.txt"; the case-folded
        // keys tie for the first two, and their exact spelling decides.
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

QString FileListModel::name(int row) const
{
    // at() throws for a row out of range; data checks the row before it calls this.
    const Entry& entry = m_entries.at(static_cast<std::size_t>(row));
    return entry.folder ? u'[' + entry.name + u']' : entry.name;
}

QString FileListModel::fileName(int row) const
{
    return m_entries.at(static_cast<std::size_t>(row)).name;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    return name(index.row());
}
