#pragma once
// The rows of a file list box: the names in one folder that match a mask, sorted without regard
// to case. Reading a folder that is missing, unreadable or not a folder at all gives no rows.

#include "components/filemask.h"

#include <QAbstractListModel>
#include <QFlags>

#include <vector>

// Which entries a file list shows. Linux has no archive, system or read-only attributes of its
// own: ftNormal, ftArchive, ftReadOnly and ftSystem each stand for the folder's ordinary files;
// ftHidden adds the names that start with a dot; ftDirectory adds the subfolders, as "[name]";
// ftVolumeID adds nothing.
enum TFileAttr {
    ftReadOnly = 0x01,
    ftHidden = 0x02,
    ftSystem = 0x04,
    ftVolumeID = 0x08,
    ftDirectory = 0x10,
    ftArchive = 0x20,
    ftNormal = 0x80
};
Q_DECLARE_FLAGS(TFileType, TFileAttr)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFileType)

class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FileListModel(QObject* parent);

    // Replaces the rows with what `folder` holds now.
    void load(const QString& folder, const FileMask& mask, TFileType types);

    // The text of a row: the file name, or "[name]" for a folder.
    QString name(int row) const;
    // The name on disk of a row (without the brackets of a folder).
    QString fileName(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Entry {
        QString name;
        QString key; // the name case-folded, for sorting
        bool folder;
    };
    std::vector<Entry> m_entries;
};
