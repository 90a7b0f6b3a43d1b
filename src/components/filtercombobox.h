#pragma once
// The file-type box: its Filter is the programs' "Name|*.X|Name2|*.Y" text, each name an entry
// and the mask after it that entry's mask; choosing an entry sets the mask of the linked file
// list box. Several masks may follow one name ("Images|*.BMP;*.JPG").

#include "components/filelistbox.h"

#include <QComboBox>
#include <QPointer>

class TFilterComboBox : public QComboBox {
    Q_OBJECT

public:
    // Starts with the filter "All files (*.*)|*.*".
    explicit TFilterComboBox(QWidget* parent);

    QString Filter() const { return m_filter; }
    // Replaces the entries and chooses the first; a name without a mask gets "*.*".
    void setFilter(const QString& filter);
    // The chosen entry's mask ("*.*" when there is none).
    QString Mask() const;

    TFileListBox* FileList() const { return m_fileList; }
    void setFileList(TFileListBox* fileList); // not owned; given the chosen mask at once

private:
    void applyMask();

    QString m_filter;
    QPointer<TFileListBox> m_fileList;
};
