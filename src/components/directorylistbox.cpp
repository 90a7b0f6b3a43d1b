/*
 * Shows the folder path and the subfolders in a list view. Every row stores its full folder name
 * under kPathRole and its indent level for ListItemDelegate. setDirectory cleans the name,
 * rebuilds every row through rescan, then passes the folder to the linked file list and label, and
 * emits directoryChanged only when the folder really changed. Activating a row feeds its stored
 * name back into setDirectory, so each step of navigation is activate, setDirectory, rescan.
 */
#include "components/directorylistbox.h"

#include "components/filelistbox.h"
#include "components/folderentries.h"
#include "components/listitemdelegate.h"

#include <QDir>
#include <QLabel>
#include <QStandardItemModel>
#include <QStyle>

#include <algorithm>

namespace {

// The row text is only the last part of the name, so the full name is kept under its own role.
constexpr int kPathRole = Qt::UserRole + 1;

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListView(parent), m_directory(QDir::currentPath()), m_model(new QStandardItemModel(this)),
      m_delegate(new ListItemDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { setDirectory(index.data(kPathRole).toString()); });
    rescan();
}

void TDirectoryListBox::setDirectory(const QString& directory)
{
    const QString clean = QDir::cleanPath(QDir(directory).absolutePath());
    // Compared before the assignment; setting the same folder again still reads the rows and
    // updates the file list, but emits nothing.
    const bool changed = clean != m_directory;
    m_directory = clean;
    rescan();
    if (m_fileList != nullptr) {
        m_fileList->setDirectory(m_directory);
    }
    if (m_dirLabel != nullptr) {
        m_dirLabel->setText(m_directory);
    }
    if (changed) {
        emit directoryChanged(m_directory);
    }
}

void TDirectoryListBox::setFileList(TFileListBox* fileList)
{
    m_fileList = fileList;
    if (m_fileList != nullptr) {
        m_fileList->setDirectory(m_directory);
    }
}

void TDirectoryListBox::setDirLabel(QLabel* label)
{
    m_dirLabel = label;
    if (m_dirLabel != nullptr) {
        m_dirLabel->setText(m_directory);
    }
}

int TDirectoryListBox::ItemHeight() const
{
    return m_delegate->itemHeight();
}

void TDirectoryListBox::setItemHeight(int pixels)
{
    m_delegate->setItemHeight(pixels);
    // The view lays its rows out again so that the new height takes effect.
    scheduleDelayedItemsLayout();
}

int TDirectoryListBox::count() const
{
    return m_model->rowCount();
}

QString TDirectoryListBox::directoryAt(int row) const
{
    return m_model->index(row, 0).data(kPathRole).toString();
}

void TDirectoryListBox::rescan()
{
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon, nullptr, this);
    // Rows are gathered first and inserted in one go: a folder of thousands of subfolders would
    // otherwise tell the view about each one.
    QList<QStandardItem*> rows;
    const auto addRow = [&rows](const QIcon& icon, const QString& text, const QString& path, int level) {
        auto* row = new QStandardItem(icon, text);
        row->setData(path, kPathRole);
        row->setData(level, ListItemDelegate::kIndentRole);
        row->setEditable(false);
        rows.append(row);
    };

    // The way down from the root: "/", then one row per folder on the way.
    QString path = QStringLiteral("/");
    addRow(open, path, path, 0);
    // Example: "/usr/share/doc" gives the rows "/" at level 0, "usr" at 1, "share" at 2 and "doc"
    // at 3; its subfolders come next at level 4.
    const QStringList parts = m_directory.split(u'/', Qt::SkipEmptyParts);
    for (int level = 0; level < parts.size(); ++level) {
        path = QDir(path).filePath(parts[level]);
        addRow(open, parts[level], path, level + 1);
    }
    // The last path row is the current folder: row 3 in the example above, and row 0 when the
    // folder is "/" itself.
    m_currentRow = static_cast<int>(rows.size()) - 1;

    // Every entry is accepted here; the entries that are not folders are removed on the next line.
    std::vector<FolderEntry> subfolders = readFolderEntries(m_directory, false, [](const QString&) { return true; });
    std::erase_if(subfolders, [](const FolderEntry& entry) { return !entry.folder; });
    std::sort(subfolders.begin(), subfolders.end(), [](const FolderEntry& a, const FolderEntry& b) {
        // Names are ordered without regard to case, and ties are broken by case, so "Docs" always
        // comes before "docs".
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    const QDir current(m_directory);
    for (const FolderEntry& entry : subfolders) {
        addRow(closed, entry.name, current.filePath(entry.name), static_cast<int>(parts.size()) + 1);
    }
    // The model is emptied only once the new rows are built; clearing also drops the current
    // index, so it is set again afterwards.
    m_model->clear();
    m_model->invisibleRootItem()->appendRows(rows);
    setCurrentIndex(m_model->index(m_currentRow, 0));
}
