#pragma once
// The drive box: the places a user browses from, one entry each: the root "/", the home folder,
// and the volumes mounted under /media, /mnt and /run/media (USB sticks, discs, network shares),
// read from /proc/mounts each time the list drops down. Choosing an entry makes its folder the
// current folder of the linked directory list, and the box follows that list to the entry whose
// folder holds its current folder.
//
// Drive letters: an entry's text is its folder's absolute name, so its first character is '/',
// and Drive() is '/' whatever entry is chosen, as is the first character of any folder name the
// programs keep. Linux has one folder tree, and '/' is its only drive: setDrive('/') keeps the
// chosen entry and any other character (a drive letter such as "C") is ignored. The
// entries, not the drive character, tell the places apart.
//
// A volume that was unmounted after the list was read stays listed until the list drops down
// again; choosing it shows an empty folder. Mount points are never examined on disk, so a dead
// network mount cannot stall the box.

#include "components/directorylistbox.h"

#include <QByteArray>
#include <QComboBox>
#include <QPointer>
#include <QStringList>

class TDriveComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* parent);

    // The places of a mount table (the text of /proc/mounts) for a user whose home is `home`:
    // "/", `home`, then the mount points under /media, /mnt and /run/media in the table's order.
    static QStringList browsablePlaces(const QByteArray& mountTable, const QString& home);

    QChar Drive() const { return u'/'; }
    void setDrive(QChar drive);

    // The folder of the chosen entry.
    QString place() const;
    QStringList places() const;

    TDirectoryListBox* DirList() const { return m_dirList; }
    void setDirList(TDirectoryListBox* dirList); // not owned; the box shows its place at once

    // The file the mounted volumes are read from: /proc/mounts unless a test says otherwise.
    void setMountTablePath(const QString& path);
    // Reads the places again, keeping the chosen one when it is still there.
    void refresh();

    void showPopup() override;

private:
    void choose(int index);
    void follow(const QString& directory);

    QString m_mountTablePath = QStringLiteral("/proc/mounts");
    QPointer<TDirectoryListBox> m_dirList;
    bool m_updating = false; // the entries or the choice are being set by the box itself
};
