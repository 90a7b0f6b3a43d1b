/*
 * Fills the drive box from browsablePlaces, with each entry's folder as both its text and its
 * data, and keeps the box in step with a linked TDirectoryListBox in both directions. choose moves
 * the list to the chosen place, and follow moves the box to the entry whose folder holds the
 * list's folder. m_updating is set while the box changes its own entries or its choice, so that
 * refresh and follow do not come back through choose into setDirectory.
 */
#include "components/drivecombobox.h"

#include "components/directorylistbox.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// Mount points in the table escape space, tab, newline and backslash as three octal digits.
QString unescapeMountPoint(const QByteArray& field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three more bytes after it; one that is not followed by three octal
        // digits is kept as it stands. Example: "/media/usb\040stick" becomes "/media/usb stick".
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                text.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        text.append(field[i]);
    }
    // The bytes are read in the local 8-bit encoding.
    return QString::fromLocal8Bit(text);
}

bool isBrowsableMountPoint(const QString& path)
{
    // "/mnt" itself counts as a place, but "/media" and "/run/media" count only for the folders
    // below them; "/mntx" does not count.
    return path == u"/mnt" || path.startsWith(u"/mnt/") || path.startsWith(u"/media/") ||
           path.startsWith(u"/run/media/");
}

// The length of the entry's folder when it holds `directory`, else -1.
int containingLength(const QString& place, const QString& directory)
{
    // The root holds every absolute name, with length 1, so any other entry that holds the folder
    // wins over it.
    if (place == u"/") {
        return directory.startsWith(u'/') ? 1 : -1;
    }
    // The added '/' keeps "/media/usb" from claiming "/media/usb2".
    if (directory == place || directory.startsWith(place + u'/')) {
        return static_cast<int>(place.size());
    }
    return -1;
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &TDriveComboBox::choose);
    refresh();
}

QStringList TDriveComboBox::browsablePlaces(const QByteArray& mountTable, const QString& home)
{
    QStringList places{QStringLiteral("/")};
    const QString cleanHome = QDir::cleanPath(home);
    // A home that is "/" is not listed twice, and an empty home is left out.
    if (!cleanHome.isEmpty() && !places.contains(cleanHome)) {
        places.append(cleanHome);
    }
    for (const QByteArray& line : mountTable.split('\n')) {
        // simplified() merges runs of blanks so that the second field is the mount point; short
        // lines, such as the empty line after the last newline, are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        const QString mountPoint = unescapeMountPoint(fields[1]);
        if (isBrowsableMountPoint(mountPoint) && !places.contains(mountPoint)) {
            places.append(mountPoint);
        }
    }
    return places;
}

void TDriveComboBox::setDrive(QChar /*drive*/)
{
    // '/' is the drive of every entry, so it changes nothing; no other drive exists here.
}

QString TDriveComboBox::place() const
{
    return currentData().toString();
}

QStringList TDriveComboBox::places() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i) {
        result.append(itemData(i).toString());
    }
    return result;
}

void TDriveComboBox::setDirList(TDirectoryListBox* dirList)
{
    // The old list's signals to this box are cut off first, so only the current list drives
    // follow.
    if (m_dirList != nullptr) {
        disconnect(m_dirList, nullptr, this, nullptr);
    }
    m_dirList = dirList;
    if (m_dirList != nullptr) {
        connect(m_dirList, &TDirectoryListBox::directoryChanged, this, &TDriveComboBox::follow);
        follow(m_dirList->Directory());
    }
}

void TDriveComboBox::setMountTablePath(const QString& path)
{
    m_mountTablePath = path;
    refresh();
}

void TDriveComboBox::refresh()
{
    QByteArray table;
    // A table that is missing or cannot be read leaves only "/" and the home folder.
    if (QFile file(m_mountTablePath); file.open(QIODevice::ReadOnly)) {
        // /proc files report no size: read until the end.
        table = file.readAll();
    }
    // The choice is remembered before clear() empties the box; while m_updating is set, the index
    // changes this causes are ignored by choose.
    const QString chosen = place();
    m_updating = true;
    clear();
    for (const QString& path : browsablePlaces(table, QDir::homePath())) {
        addItem(path, path);
    }
    const int again = findData(chosen);
    setCurrentIndex(again >= 0 ? again : 0);
    m_updating = false;
    // The previous choice is gone (or there was none), so the box fell back to "/"; follow moves
    // it to the entry that holds the list's folder without moving the list.
    if (m_dirList != nullptr && again < 0) {
        follow(m_dirList->Directory());
    }
}

void TDriveComboBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

void TDriveComboBox::choose(int index)
{
    // clear() reports index -1, and without a linked list there is nothing to move.
    if (m_updating || index < 0 || m_dirList == nullptr) {
        return;
    }
    m_dirList->setDirectory(itemData(index).toString());
}

void TDriveComboBox::follow(const QString& directory)
{
    int best = -1;
    int bestLength = -1;
    // The longest holding folder wins, and on a tie the earlier entry stays. Example: with
    // "/media/usb/photos", the entry "/" gives 1 and "/media/usb" gives 10, so "/media/usb" is
    // chosen.
    for (int i = 0; i < count(); ++i) {
        const int length = containingLength(itemData(i).toString(), directory);
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    // No entry holds a folder whose name is not absolute, and then the choice is left as it is.
    if (best >= 0) {
        m_updating = true;
        setCurrentIndex(best);
        m_updating = false;
    }
}
