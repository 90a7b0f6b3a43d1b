// The file list box over real folders: masks that ignore case, "*.*" for everything, the entry
// kinds, selection by the mouse, and folders that are missing, gone or unreadable.

#include "components/filelistbox.h"
#include "components/filemask.h"
#include "qtstrings.h"

#include "support/scratchfolder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Same conversion as in the other tests: a path's narrow string form turned into a QString.
QString qstr(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// a.bmp, B.Bmp, c.BMP, d.jpg, README, .hidden.bmp and the folders "sub" and "sub2.bmp".
struct Folder {
    testsupport::ScratchFolder scratch;
    Folder()
    {
        // Each file holds its own name, so none is empty. README has no extension, and the leading
        // dot makes .hidden.bmp hidden.
        for (const char* name : {"a.bmp", "B.Bmp", "c.BMP", "d.jpg", "README", ".hidden.bmp"}) {
            std::ofstream(scratch.file(name)) << name;
        }
        fs::create_directory(scratch.path() / "sub");
        // A folder whose name matches "*.BMP", to show that folders are listed only when
        // ftDirectory is asked for.
        fs::create_directory(scratch.path() / "sub2.bmp");
    }
    QString path() const { return qstr(scratch.path()); }
};

} // namespace

TEST(FileMask, MatchesWholeNamesWithoutRegardToCase)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    // Matching takes the whole name: "x.bmp.txt" fails. "*.*" matches README even though it has no
    // dot, an empty mask matches anything, ';' separates patterns, spaces around the mask are
    // trimmed, and '?' stands for exactly one character.
    const Case cases[] = {
        {"*.BMP", "a.bmp", true},
        {"*.BMP", "B.Bmp", true},
        {"*.BMP", "c.BMP", true},
        {"*.BMP", "d.jpg", false},
        {"*.BMP", "bmp", false},
        {"*.BMP", "x.bmp.txt", false},
        {"*.bmp", "SHOUT.BMP", true},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"*", "no extension", true},
        {"", "anything", true},
        {"*.BMP;*.JPG", "x.JpG", true},
        {"*.BMP;*.JPG", "y.tga", false},
        {" *.AVI ", "movie.avi", true},
        {"A?.TGA", "ab.tga", true},
        {"A?.TGA", "abc.tga", false},
        {"frame*.bmp", "FRAME001.BMP", true},
        {"*.avi", "avi", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileMask(QString::fromUtf8(c.mask)).matches(QString::fromUtf8(c.name)), c.matches)
            << "mask \"" << c.mask << "\" name \"" << c.name << "\"";
    }
}

TEST(TFileListBox, ListsWhatTheMaskAndTheFileTypeAskFor)
{
    Folder folder;
    struct Case {
        const char* mask;
        TFileType type;
        QStringList items;
    };
    // Order ignores case; the hidden file sorts first because of its dot, and folders come last in
    // brackets. With ftDirectory alone, only the matching folder is listed.
    const Case cases[] = {
        {"*.BMP", ftNormal, {"a.bmp", "B.Bmp", "c.BMP"}},
        {"*.bmp", ftNormal, {"a.bmp", "B.Bmp", "c.BMP"}},
        {"*.*", ftNormal, {"a.bmp", "B.Bmp", "c.BMP", "d.jpg", "README"}},
        {"*.JPG;*.TGA", ftNormal, {"d.jpg"}},
        {"*.AVI", ftNormal, {}},
        {"*.BMP", ftNormal | ftHidden | ftArchive | ftSystem, {".hidden.bmp", "a.bmp", "B.Bmp", "c.BMP"}},
        {"*.*", ftNormal | ftDirectory, {"a.bmp", "B.Bmp", "c.BMP", "d.jpg", "README", "[sub]", "[sub2.bmp]"}},
        {"*.BMP", ftDirectory, {"[sub2.bmp]"}},
    };
    QWidget window;
    auto* box = new TFileListBox(&window);
    box->setDirectory(folder.path());
    // One box is reused, and each case sets the type before the mask; the list must reflect both.
    for (const Case& c : cases) {
        box->setFileType(c.type);
        box->setMask(QString::fromUtf8(c.mask));
        EXPECT_EQ(strs(box->Items()), strs(c.items)) << "mask " << c.mask << " type " << c.type.toInt();
    }
}

TEST(TFileListBox, StartsInTheCurrentFolderListingEveryOrdinaryFile)
{
    Folder folder;
    // CurrentFolder moves the process's working folder for this scope; a box with no directory set
    // starts there.
    testsupport::CurrentFolder here(folder.scratch.path());
    QWidget window;
    auto* box = new TFileListBox(&window);
    EXPECT_EQ(str(box->Directory()), str(folder.path()));
    EXPECT_EQ(str(box->Mask()), "*.*");
    EXPECT_EQ(box->FileType(), TFileType(ftNormal));
    EXPECT_FALSE(box->MultiSelect());
    // Five ordinary files; the hidden file and both folders are left out by the default ftNormal
    // type.
    EXPECT_EQ(box->count(), 5);
    // No row is current at first, so FileName() is empty.
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(str(box->FileName()), "");
}

TEST(TFileListBox, TheMouseSelectsOneFileOrSeveralWithControl)
{
    Folder folder;
    QWidget window;
    window.resize(200, 200);
    auto* box = new TFileListBox(&window);
    box->setGeometry(0, 0, 200, 200);
    // The "/sub/.." is there to check, through FileName() below, that the folder path is resolved.
    box->setDirectory(folder.path() + QStringLiteral("/sub/.."));
    box->setMask(QStringLiteral("*.BMP"));
    int changes = 0;
    QObject::connect(box, &TFileListBox::changed, [&] { ++changes; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto rowCentre = [&](int row) { return box->visualRect(box->model()->index(row, 0)).center(); };

    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // In single selection a Control-click replaces the first choice instead of adding to it.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    EXPECT_EQ(box->SelCount(), 1) << "a single-selection list keeps one";
    EXPECT_TRUE(box->Selected(2));
    EXPECT_EQ(str(box->FileName()), str(folder.path() + QStringLiteral("/c.BMP"))) << "the folder name is kept clean";
    EXPECT_GT(changes, 0);

    // With rows 16 pixels high, row 1 spans 16 to 31; processEvents lets the layout take the new
    // height first.
    box->setItemHeight(16);
    QApplication::processEvents();
    EXPECT_EQ(box->visualRect(box->model()->index(1, 0)).height(), 16);
    EXPECT_EQ(box->visualRect(box->model()->index(1, 0)).top(), 16);

    box->setMultiSelect(true);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // With multi-select on, a Control-click adds row 2 to row 0.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    EXPECT_EQ(box->SelCount(), 2);
    EXPECT_TRUE(box->Selected(0));
    EXPECT_FALSE(box->Selected(1));
    EXPECT_TRUE(box->Selected(2));
    EXPECT_EQ(box->ItemIndex(), 2);

    box->setItemIndex(1);
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->SelCount(), 2) << "moving the current row of a multiple selection keeps the selection";
    // Rows 1 and 2 are now selected, so the count is still 2.
    box->setSelected(1, true);
    box->setSelected(0, false);
    EXPECT_FALSE(box->Selected(0));
    EXPECT_TRUE(box->Selected(1));
    EXPECT_EQ(box->SelCount(), 2);
}

TEST(TFileListBox, AFolderThatIsMissingGoneOrNotAFolderGivesAnEmptyList)
{
    struct Case {
        const char* what;
        std::function<QString(Folder&)> prepare; // returns the folder to show
        std::function<void(Folder&)> afterShowing;
    };
    const Case cases[] = {
        {"never existed", [](Folder& f) { return f.path() + QStringLiteral("/no such folder"); }, [](Folder&) {}},
        {"a file, not a folder", [](Folder& f) { return f.path() + QStringLiteral("/a.bmp"); }, [](Folder&) {}},
        {"below a file", [](Folder& f) { return f.path() + QStringLiteral("/a.bmp/deeper"); }, [](Folder&) {}},
        {"removed while shown",
         [](Folder& f) {
             fs::create_directory(f.scratch.path() / "gone");
             std::ofstream(f.scratch.file("gone/x.bmp"));
             return qstr(f.scratch.path() / "gone");
         },
         [](Folder& f) { fs::remove_all(f.scratch.path() / "gone"); }},
    };
    // Each case builds its own Folder, so a removal in one case cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        QWidget window;
        window.resize(200, 200);
        auto* box = new TFileListBox(&window);
        box->resize(200, 200);
        // Every entry is selected before the folder is gone or found empty; after the rescan and
        // the new mask, that selection must be empty too.
        box->setMultiSelect(true);
        box->setDirectory(c.prepare(folder));
        box->selectAll();
        c.afterShowing(folder);
        box->rescan();
        box->setMask(QStringLiteral("*.BMP"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(box->count(), 0);
        EXPECT_EQ(box->SelCount(), 0);
        EXPECT_EQ(str(box->FileName()), "");
        // Drawing the empty list must still give an image.
        EXPECT_FALSE(box->grab().isNull());
    }
}

TEST(TFileListBox, AFolderThatCannotBeReadGivesAnEmptyList)
{
    Folder folder;
    const fs::path locked = folder.scratch.path() / "locked";
    fs::create_directory(locked);
    std::ofstream((locked / "x.bmp").string());
    fs::permissions(locked, fs::perms::none);
    // Permissions do not stop some users (root) from reading; in that case access is restored and
    // the test is skipped.
    if (access(locked.c_str(), R_OK) == 0) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this user reads every folder (root): nothing is unreadable here";
    }
    QWidget window;
    auto* box = new TFileListBox(&window);
    box->setDirectory(qstr(locked));
    EXPECT_EQ(box->count(), 0);
    // Giving the owner access again lets x.bmp and the folder be deleted afterwards.
    fs::permissions(locked, fs::perms::owner_all);
}
