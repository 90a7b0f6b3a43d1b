// The drive box, the directory list, the file-type box and the file list working together as
// the programs link them: a choice in one shows up in the next, and vanished folders and
// unmounted volumes leave empty lists behind.

#include "components/directorylistbox.h"
#include "components/drivecombobox.h"
#include "components/filelistbox.h"
#include "components/filtercombobox.h"
#include "components/listitemdelegate.h"
#include "qtstrings.h"

#include "support/scratchfolder.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Turns a filesystem path into the QString the boxes take, through the path's narrow string form;
// every folder handed to a box or compared with one goes through it.
QString qstr(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The rows of a directory list as "text@indent".
QStringList rowsOf(const TDirectoryListBox& box)
{
    // Walks the model in row order, joining each row's text and its ListItemDelegate::kIndentRole
    // value, so a row "test" drawn at depth 2 reads "test@2".
    QStringList rows;
    for (int row = 0; row < box.count(); ++row) {
        const QModelIndex index = box.model()->index(row, 0);
        rows.append(index.data().toString() + u'@' + index.data(ListItemDelegate::kIndentRole).toString());
    }
    return rows;
}

// A folder "pics" holding images and the subfolders Alpha, beta, Gamma and .git.
struct Tree {
    // scratch is declared before pics, so it is built first and scratch.path() is ready when the
    // pics initializer runs; swapping the two members would read an unbuilt folder.
    testsupport::ScratchFolder scratch;
    fs::path pics = scratch.path() / "pics";
    Tree()
    {
        // The subfolders are created out of order and in mixed case, so any order the directory
        // list shows comes from its own sorting; ".git" is the hidden one that must never appear.
        for (const char* sub : {"Gamma", "beta", "Alpha", ".git"}) {
            fs::create_directories(pics / sub);
        }
        // one.BMP and four.bmp differ in the case of their extension, so the "*.BMP" entry has to
        // match both for the first check on the file list to pass.
        for (const char* name : {"one.BMP", "two.jpg", "three.tga", "four.bmp"}) {
            std::ofstream((pics / name).string());
        }
        // inside.bmp is the only file in beta, which is what the file list must show once beta is
        // opened.
        std::ofstream((pics / "beta" / "inside.bmp").string());
    }
};

// Alternates a shown name and its mask, separated by '|', giving four entries; the first entry's
// mask, "*.BMP", is the one a newly linked file list takes.
const QString kImageFilter =
    QStringLiteral("Bitmap (*.BMP)|*.BMP|JPEG (*.JPG)|*.JPG|Targa (*.TGA)|*.TGA|All files (*.*)|*.*");

} // namespace

TEST(TFilterComboBox, TakesTheProgramsFilterTextsAndDrivesTheFileListsMask)
{
    Tree tree;
    QWidget window;
    auto* files = new TFileListBox(&window);
    files->setDirectory(qstr(tree.pics));
    auto* filter = new TFilterComboBox(&window);
    // Before any filter text is set, the box already holds one "All files" entry whose mask is
    // "*.*".
    EXPECT_EQ(filter->count(), 1);
    EXPECT_EQ(str(filter->itemText(0)), "All files (*.*)");
    EXPECT_EQ(str(filter->Mask()), "*.*");

    filter->setFilter(kImageFilter);
    // setFilter comes first, so linking hands the file list the current entry's "*.BMP" at once,
    // without the user choosing anything.
    filter->setFileList(files);
    ASSERT_EQ(filter->count(), 4);
    EXPECT_EQ(str(filter->itemText(2)), "Targa (*.TGA)");
    EXPECT_EQ(str(files->Mask()), "*.BMP") << "linking gives the chosen mask at once";
    EXPECT_EQ(strs(files->Items()), Names({"four.bmp", "one.BMP"}));

    window.show();
    // The key click only reaches the combo box once the window is shown and exposed and the box
    // holds focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Down); // the user picks the next entry
    // Down moves from entry 0 to entry 1, "JPEG (*.JPG)", so the mask becomes "*.JPG" and only
    // two.jpg passes it.
    EXPECT_EQ(str(filter->Mask()), "*.JPG");
    EXPECT_EQ(strs(files->Items()), Names({"two.jpg"}));
    // Entry 3 is "All files (*.*)", so all four images are listed again.
    filter->setCurrentIndex(3);
    EXPECT_EQ(strs(files->Items()), Names({"four.bmp", "one.BMP", "three.tga", "two.jpg"}));
}

TEST(TFilterComboBox, ReadsShortAndOddFilterTexts)
{
    struct Case {
        const char* filter;
        QStringList names;
        QString firstMask;
    };
    // A name with no mask still gives an entry and falls back to "*.*"; a trailing '|' adds no
    // entry; empty text gives no entries but Mask() is still "*.*"; a mask may hold several
    // patterns split by ';'.
    const Case cases[] = {
        {"AVI (*.AVI)|*.AVI|All files (*.*)|*.*", {"AVI (*.AVI)", "All files (*.*)"}, "*.AVI"},
        {"Images|*.BMP;*.JPG", {"Images"}, "*.BMP;*.JPG"},
        {"A name without a mask", {"A name without a mask"}, "*.*"},
        {"Trailing|*.X|", {"Trailing"}, "*.X"},
        {"", {}, "*.*"},
    };
    QWidget window;
    auto* filter = new TFilterComboBox(&window);
    // One box is reused for every case, so each setFilter must replace the previous entries rather
    // than add to them, and Filter() must return the text exactly as it was given.
    for (const Case& c : cases) {
        filter->setFilter(QString::fromUtf8(c.filter));
        QStringList names;
        for (int i = 0; i < filter->count(); ++i) {
            names.append(filter->itemText(i));
        }
        EXPECT_EQ(strs(names), strs(c.names)) << c.filter;
        EXPECT_EQ(str(filter->Mask()), str(c.firstMask)) << c.filter;
        EXPECT_EQ(str(filter->Filter()), str(QString::fromUtf8(c.filter)));
    }
}

TEST(TDriveComboBox, OffersRootHomeAndTheVolumesAUserBrowses)
{
    // Follows the /proc/mounts layout. The expected result leaves out proc, the per-user tmpfs
    // under /run/user, "/mediator" (a plain prefix match of /media), the overlay over the home
    // folder and the malformed last line. The repeated USB line shows up once, and its "\040"
    // escape becomes a space.
    const QByteArray mounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                              "/dev/sdb1 /media/alice/USB\\040STICK vfat rw 0 0\n"
                              "/dev/sr0 /mnt/cdrom iso9660 ro 0 0\n"
                              "server:/share /run/media/bob/net nfs rw 0 0\n"
                              "/dev/sdc1 /mediator ext4 rw 0 0\n"
                              "/dev/sdd1 /mnt vfat rw 0 0\n"
                              "/dev/sdb1 /media/alice/USB\\040STICK vfat rw 0 0\n"
                              "overlay /home/alice overlay rw 0 0\n"
                              "truncated-line\n";
    // The home folder is passed with a trailing slash and comes back without it, second after the
    // root; mount points follow in the order the table lists them.
    EXPECT_EQ(strs(TDriveComboBox::browsablePlaces(mounts, QStringLiteral("/home/alice/"))),
              Names({"/", "/home/alice", "/media/alice/USB STICK", "/mnt/cdrom", "/run/media/bob/net", "/mnt"}));
    // With an empty table and a home that is itself "/", the root is listed once, not twice.
    EXPECT_EQ(strs(TDriveComboBox::browsablePlaces({}, QStringLiteral("/"))), Names({"/"}));

    QWidget window;
    auto* drives = new TDriveComboBox(&window);
    // A box built with no table path reads the machine's own mounts, so only the first two
    // entries, root and home, can be checked.
    ASSERT_GE(drives->count(), 2);
    EXPECT_EQ(str(drives->itemText(0)), "/");
    EXPECT_EQ(str(drives->places().at(1)), str(QDir::homePath()));
    for (int i = 0; i < drives->count(); ++i) {
        EXPECT_EQ(drives->itemText(i).front(), QChar(u'/')) << "every entry's first character is the drive";
    }
    EXPECT_EQ(drives->Drive(), QChar(u'/'));
}

TEST(TDriveComboBox, ChoosingAPlaceMovesTheDirectoryListWhichTheBoxThenFollows)
{
    Tree tree;
    const fs::path table = tree.scratch.path() / "mounts";
    // This volume does not exist on disk, yet it is listed because the table names it.
    std::ofstream(table.string()) << "/dev/sdb1 /media/test/STICK vfat rw 0 0\n";
    QWidget window;
    auto* drives = new TDriveComboBox(&window);
    // Pointing the box at the scratch table makes its last entry the same on every machine.
    drives->setMountTablePath(qstr(table));
    auto* folders = new TDirectoryListBox(&window);
    auto* files = new TFileListBox(&window);
    folders->setFileList(files);
    folders->setDirectory(qstr(tree.pics));
    drives->setDirList(folders);
    ASSERT_EQ(str(drives->places().last()), "/media/test/STICK");
    // Index 1 (home) when the scratch folder lies under the home folder, otherwise 0 (root): the
    // box picks the entry that holds the folder the directory list shows.
    const int containing = qstr(tree.pics).startsWith(QDir::homePath() + u'/') ? 1 : 0;
    EXPECT_EQ(drives->currentIndex(), containing) << "the entry holding the shown folder";

    // A volume that is listed but no longer mounted: an empty folder, not a failure.
    drives->setCurrentIndex(drives->count() - 1);
    EXPECT_EQ(str(folders->Directory()), "/media/test/STICK");
    EXPECT_EQ(files->count(), 0);
    // Only the way down to the missing volume remains, at indents 0 to 3, with no subfolder rows.
    EXPECT_EQ(strs(rowsOf(*folders)), Names({"/@0", "media@1", "test@2", "STICK@3"}));

    // Read again (as when the list drops down) without it: the box falls back to the root.
    std::ofstream(table.string(), std::ios::trunc) << "";
    // refresh reads the now empty table again; the volume drops out and the index falls to 0, yet
    // the directory list is not moved.
    drives->refresh();
    EXPECT_FALSE(drives->places().contains(QStringLiteral("/media/test/STICK")));
    EXPECT_EQ(drives->currentIndex(), 0);
    EXPECT_EQ(str(folders->Directory()), "/media/test/STICK") << "the folder list keeps what it shows";

    drives->setCurrentIndex(1);
    // Choosing entry 1 moves the linked directory list to the home folder.
    EXPECT_EQ(str(folders->Directory()), str(QDir::homePath()));
    drives->setDrive(u'C'); // a drive letter names no drive here
    drives->setDrive(u'/');
    // After the unmatched 'C', setting '/' leaves both the folder and the index as they were,
    // because the home entry is still the one that holds the shown folder.
    EXPECT_EQ(str(folders->Directory()), str(QDir::homePath()));
    EXPECT_EQ(drives->currentIndex(), 1);
}

TEST(TDirectoryListBox, ShowsTheWayDownToTheFolderThenItsSubfolders)
{
    Tree tree;
    QWidget window;
    auto* folders = new TDirectoryListBox(&window);
    auto* label = new QLabel(&window);
    folders->setDirLabel(label);
    // The "." and ".." parts must be resolved, since both the rows and Directory() show the plain
    // pics path.
    folders->setDirectory(qstr(tree.pics) + QStringLiteral("/./Alpha/.."));

    // For pics at /tmp/x/pics this builds "/@0", "tmp@1", "x@2", "pics@3", and then Alpha, beta
    // and Gamma at depth 4.
    QStringList expected{QStringLiteral("/@0")};
    const QStringList parts = qstr(tree.pics).split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        expected.append(parts[i] + u'@' + QString::number(i + 1));
    }
    const QString sub = u'@' + QString::number(parts.size() + 1);
    expected << "Alpha" + sub << "beta" + sub << "Gamma" + sub;
    EXPECT_EQ(strs(rowsOf(*folders)), strs(expected))
        << "hidden folders are left out, the rest sorted without regard to case";
    // The root takes row 0, so the last part of the path sits at row parts.size().
    EXPECT_EQ(folders->currentFolderRow(), parts.size());
    EXPECT_EQ(folders->currentIndex().row(), parts.size());
    EXPECT_EQ(str(folders->Directory()), str(qstr(tree.pics)));
    EXPECT_EQ(str(label->text()), str(qstr(tree.pics)));
    EXPECT_EQ(folders->Drive(), QChar(u'/'));
}

TEST(TDirectoryListBox, ADoubleClickOpensAFolderAndTheLinkedListsFollow)
{
    Tree tree;
    QWidget window;
    // Large enough for the path rows and the subfolders to be visible where the clicks land.
    window.resize(300, 600);
    auto* folders = new TDirectoryListBox(&window);
    folders->setGeometry(0, 0, 300, 400);
    auto* files = new TFileListBox(&window);
    auto* drives = new TDriveComboBox(&window);
    drives->setDirList(folders);
    folders->setFileList(files);
    folders->setDirectory(qstr(tree.pics));
    // The spy is made after setDirectory, so the initial move is not counted and only the
    // double-click shows up.
    QSignalSpy changes(folders, &TDirectoryListBox::directoryChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The file list follows the folder as soon as it is linked: with its default "*.*" mask it
    // shows the four files in pics.
    EXPECT_EQ(files->count(), 4);

    // As a user does it: a click, and a second press that makes it a double-click.
    const auto doubleClick = [&](int row) {
        const QPoint centre = folders->visualRect(folders->model()->index(row, 0)).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, centre);
    };
    // Subfolders come after the current folder row, sorted Alpha, beta, Gamma, so beta is two rows
    // below it.
    const int beta = folders->currentFolderRow() + 2;
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                      folders->visualRect(folders->model()->index(beta, 0)).center());
    EXPECT_EQ(str(folders->Directory()), str(qstr(tree.pics))) << "one click only selects";

    doubleClick(beta);
    EXPECT_EQ(str(folders->Directory()), str(qstr(tree.pics / "beta")));
    EXPECT_EQ(str(files->Directory()), str(qstr(tree.pics / "beta")));
    EXPECT_EQ(strs(files->Items()), Names({"inside.bmp"}));
    // Opening beta emits directoryChanged exactly once, carrying the new path.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), qstr(tree.pics / "beta"));

    doubleClick(0); // the root row
    EXPECT_EQ(str(folders->Directory()), "/");
    // Opening the root also moves the linked drive box to its root entry.
    EXPECT_EQ(drives->currentIndex(), 0);
    // After opening the root, row 2 is one of its subfolders. Enter opens it, and the list is
    // rebuilt so that the current folder row holds that folder's path.
    folders->setCurrentIndex(folders->model()->index(2, 0));
    folders->setFocus();
    QTest::keyClick(folders, Qt::Key_Return); // Enter opens too
    EXPECT_EQ(str(folders->Directory()), str(folders->directoryAt(folders->currentFolderRow())));
    EXPECT_NE(folders->Directory(), QStringLiteral("/"));
}

TEST(TDirectoryListBox, AFolderThatVanishesLeavesOnlyTheWayDownAndAnEmptyFileList)
{
    Tree tree;
    QWidget window;
    auto* folders = new TDirectoryListBox(&window);
    auto* files = new TFileListBox(&window);
    folders->setFileList(files);
    folders->setDirectory(qstr(tree.pics / "beta"));
    // beta holds only inside.bmp.
    ASSERT_EQ(files->count(), 1);

    // The folder is removed under both lists, and each is rescanned on its own, so neither relies
    // on the other to notice.
    fs::remove_all(tree.pics);
    folders->rescan();
    files->rescan();
    // With no subfolders left, the folder's own row is the last one.
    EXPECT_EQ(folders->count(), folders->currentFolderRow() + 1) << "no subfolders";
    EXPECT_EQ(files->count(), 0);

    // A folder that never existed is still accepted as the directory; the list shows its path
    // while the file list stays empty.
    folders->setDirectory(qstr(tree.pics / "beta" / "deeper"));
    EXPECT_EQ(str(folders->Directory()), str(qstr(tree.pics / "beta" / "deeper")));
    EXPECT_EQ(files->count(), 0);
}
