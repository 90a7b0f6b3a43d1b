#pragma once
// The file list box: the files of one folder that match a mask ("*.BMP", "*.*"), one row each,
// sorted without regard to case, with single or multiple selection. It is a view over a
// FileListModel, so a folder of many thousand files scrolls as smoothly as a small one. A folder
// that is missing, cannot be read or has gone since it was chosen shows an empty list.

#include "components/filelistmodel.h"

#include <QListView>

class ListItemDelegate;

class TFileListBox : public QListView {
    Q_OBJECT

public:
    // Starts in the process's current folder with mask "*.*", ordinary files, single selection.
    explicit TFileListBox(QWidget* parent);

    QString Directory() const { return m_directory; }
    // Made absolute and clean; the list is read again.
    void setDirectory(const QString& directory);
    QString Mask() const { return m_mask.text(); }
    void setMask(const QString& mask);
    TFileType FileType() const { return m_fileType; }
    void setFileType(TFileType type);
    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool multiSelect);
    int ItemHeight() const;
    void setItemHeight(int pixels); // 0: the style's row height

    int count() const { return m_model->rowCount(); }
    QString item(int row) const { return m_model->name(row); }
    QStringList Items() const;
    // The current row (the one with the focus frame), or -1. Setting it in a multiple-selection
    // list moves the focus without changing the selection; otherwise it selects that row alone.
    int ItemIndex() const;
    void setItemIndex(int row);
    bool Selected(int row) const;
    void setSelected(int row, bool selected);
    int SelCount() const;
    // The full name of the current row's file, or "" when there is no current row.
    QString FileName() const;

    // Reads the folder again (the selection is cleared).
    void rescan();

signals:
    // The selection or the current row changed.
    void changed();

private:
    QString m_directory;
    FileMask m_mask;
    TFileType m_fileType = ftNormal;
    bool m_multiSelect = false;
    FileListModel* m_model;       // child of this box
    ListItemDelegate* m_delegate; // child of this box
};
