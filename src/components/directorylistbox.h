#pragma once
// The directory list box: the current folder's place in the folder tree, one row per folder from
// "/" down to the current one (each indented under its parent, shown open), then the current
// folder's subfolders (shown closed, hidden ones left out). Double-click or Enter on a row makes
// that folder current. A linked file list box shows the current folder's files, a linked label
// its full name. A folder that is missing or cannot be read shows no subfolders.
//
// Drive: Linux has one folder tree, so the drive character of every folder is '/', the first
// character of its absolute name (see TDriveComboBox).

#include "components/filelistbox.h"

#include <QLabel>
#include <QListView>
#include <QPointer>

class ListItemDelegate;
class QStandardItemModel;

class TDirectoryListBox : public QListView {
    Q_OBJECT

public:
    // Starts in the process's current folder.
    explicit TDirectoryListBox(QWidget* parent);

    QString Directory() const { return m_directory; }
    // Made absolute and clean; the rows are read again and the linked file list and label follow.
    void setDirectory(const QString& directory);
    QChar Drive() const { return m_directory.isEmpty() ? QChar(u'/') : m_directory.front(); }

    TFileListBox* FileList() const { return m_fileList; }
    void setFileList(TFileListBox* fileList); // not owned; shown the current folder at once
    QLabel* DirLabel() const { return m_dirLabel; }
    void setDirLabel(QLabel* label); // not owned

    int ItemHeight() const;
    void setItemHeight(int pixels); // 0: the style's row height

    int count() const;
    // The full name of the folder of a row.
    QString directoryAt(int row) const;
    // The row of the current folder.
    int currentFolderRow() const { return m_currentRow; }

    // Reads the subfolders again.
    void rescan();

signals:
    void directoryChanged(const QString& directory);

private:
    QString m_directory;
    int m_currentRow = 0;
    QStandardItemModel* m_model;  // child of this box
    ListItemDelegate* m_delegate; // child of this box
    QPointer<TFileListBox> m_fileList;
    QPointer<QLabel> m_dirLabel;
};
