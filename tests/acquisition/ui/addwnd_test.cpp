// The Add Images browser on the offscreen platform, driven with the mouse and keys over a folder of
// image files whose extensions mix upper and lower case: what "Add" appends, the stepping arrows,
// Autoview, the lower edge of the folder panel, and the settings it restores when reopened.

#include "acquisition/ui/addimageshost.h"
#include "acquisition/ui/addwnd.h"
#include "components/abitbtn.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrfilelistbox.h"
#include "components/mrfiltercombobox.h"
#include "components/mrpanel.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "support/scratchfolder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using testsupport::ScratchFolder;

namespace {

// Records what the browser asks of the main window.
class RecordingHost : public AddImagesHost {
public:
    // The browser is expected to check this before previewing; the Autoview test sets it to
    // suppress previews.
    bool busy() const override { return isBusy; }
    void showBrowserImage(const std::string& name) override { previews.push_back(name); }
    // Each call is recorded as a name and its select flag, in call order.
    void appendFrame(const std::string& name, bool select) override { appended.emplace_back(name, select); }

    bool isBusy = false;
    std::vector<std::string> previews;
    std::vector<std::pair<std::string, bool>> appended;
};

// The bitmaps as the list sorts them (without regard to case; the hidden one first).
const std::vector<std::string> kBitmaps = {".hidden.bmp", "a.bmp", "b.BMP", "C.Bmp"};
// Every file in the image folder, in the same case-insensitive order; f.tga and notes.txt appear
// only under other masks.
const std::vector<std::string> kAllFiles = {".hidden.bmp", "a.bmp", "b.BMP", "C.Bmp",
                                            "d.jpg",       "E.JPG", "f.tga", "notes.txt"};

std::vector<std::string> itemsOf(const TFileListBox& list)
{
    std::vector<std::string> items;
    for (const QString& item : list.Items()) {
        items.push_back(item.toStdString());
    }
    return items;
}

// Rows are scanned in order, so the result is ascending whatever order the clicks came in.
std::vector<int> selectedRows(const TFileListBox& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.Selected(row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

// A click on a file as the user makes it, with Ctrl to add to or take from the selection.
void clickRow(TAddWnd& browser, int row, Qt::KeyboardModifiers modifiers = {})
{
    TFileListBox* list = browser.FileListBox;
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // The assertion stops a click from falling outside the viewport, where it would select nothing
    // and the test would fail for the wrong reason.
    ASSERT_TRUE(list->viewport()->rect().contains(rect.center())) << "row " << row << " is not in view";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// A fresh profile folder, an image folder, a recording host and an owner window for each test.
class AddWndTest : public ::testing::Test {
protected:
    // Each file holds only "x"; these tests use only the names and masks, never the contents.
    AddWndTest()
    {
        std::filesystem::create_directories(m_images);
        for (const std::string& name : kAllFiles) {
            std::ofstream(m_images + "/" + name) << "x";
        }
    }

    std::string settingsFile() const { return m_folders.settingsFile(); }
    void writeSettings(const std::string& text) const { m_folders.writeSettings(text); }
    std::string readSettings() const { return m_folders.readSettings(); }
    // The browser in the image folder (unless the settings name another), shown.
    QPointer<TAddWnd> openBrowser()
    {
        // A default section is written only when no settings file exists, so a test's own settings
        // and what an earlier close saved are both kept.
        if (!std::filesystem::exists(settingsFile())) {
            writeSettings("[AddWnd]\nDirectory=" + m_images + "\n");
        }
        QPointer<TAddWnd> browser = TAddWnd::showBrowser(m_host, &m_owner);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser.data()));
        return browser;
    }
    // Closes the browser as the user does and lets its deletion run.
    static void closeBrowser(QPointer<TAddWnd>& browser)
    {
        ASSERT_FALSE(browser.isNull());
        // The close is expected to schedule a deferred deletion; sending DeferredDelete runs it
        // now, which nulls the QPointer.
        browser->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(browser.isNull()) << "the browser is deleted when it closes";
    }
    std::string image(const std::string& name) const { return m_images + "/" + name; }

    ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    // Initialised from m_folder, which is declared earlier and so already exists.
    const std::string m_images = m_folder.file("images");
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingHost m_host;
    QWidget m_owner; // the main window; destroyed before the host
};

TEST_F(AddWndTest, AddAppendsTheSelectedFilesInListOrderEachSelected)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
        std::vector<std::string> appended;
    };
    // A plain click selects one row and Ctrl toggles a row. In "one, the focus elsewhere" row 0 is
    // added and then removed, so it stays current while a.bmp is the only selected file.
    const Case cases[] = {
        {"three picked from the last up",
         {{3, {}}, {1, Qt::ControlModifier}, {2, Qt::ControlModifier}},
         {"a.bmp", "b.BMP", "C.Bmp"}},
        {"two with a gap", {{3, {}}, {0, Qt::ControlModifier}}, {".hidden.bmp", "C.Bmp"}},
        {"one", {{2, {}}}, {"b.BMP"}},
        // The current file (row 0) is not the selected one.
        {"one, the focus elsewhere", {{1, {}}, {0, Qt::ControlModifier}, {0, Qt::ControlModifier}}, {"a.bmp"}},
        {"none", {{1, {}}, {1, Qt::ControlModifier}}, {}},
    };
    QPointer<TAddWnd> browser = openBrowser();
    ASSERT_EQ(itemsOf(*browser->FileListBox), kBitmaps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.appended.clear();
        // Clicks come in case order, but the expected names are in list order; the first case
        // clicks 3, 1, 2 and expects a, b, C.
        for (const auto& [row, modifiers] : c.clicks) {
            clickRow(*browser, row, modifiers);
        }
        // Add leaves the selection as it is; the next case's plain click replaces it.
        QTest::mouseClick(browser->ABitbtn1, Qt::LeftButton);
        std::vector<std::pair<std::string, bool>> expected;
        for (const std::string& name : c.appended) {
            // Every appended file carries the select flag true.
            expected.emplace_back(image(name), true);
        }
        EXPECT_EQ(m_host.appended, expected);
        EXPECT_TRUE(browser->isVisible()) << "the browser stays open";
    }

    // An empty list appends nothing either.
    browser->FileListBox->setMask(QStringLiteral("*.PCX"));
    m_host.appended.clear();
    QTest::mouseClick(browser->ABitbtn1, Qt::LeftButton);
    EXPECT_TRUE(m_host.appended.empty());
}

TEST_F(AddWndTest, SelectAllSelectsEveryFileWithoutPreviewingAndAddTakesThemAll)
{
    QPointer<TAddWnd> browser = openBrowser();
    // A click previews; the list is cleared afterwards so only what Select All does is checked.
    clickRow(*browser, 2);
    m_host.previews.clear();
    QTest::mouseClick(browser->SelAllBtn, Qt::LeftButton);
    EXPECT_EQ(selectedRows(*browser->FileListBox), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(m_host.previews.empty());
    QTest::mouseClick(browser->ABitbtn1, Qt::LeftButton);
    ASSERT_EQ(m_host.appended.size(), kBitmaps.size());
    for (std::size_t i = 0; i < kBitmaps.size(); ++i) {
        EXPECT_EQ(m_host.appended[i].first, image(kBitmaps[i]));
    }
}

TEST(AddWndNames, AFolderAndAFileNameAreJoinedWithOneSeparator)
{
    // A separator is added only when the folder does not already end with one, so "/" and "/pics/"
    // do not get a double slash.
    EXPECT_EQ(TAddWnd::fullFileName(QStringLiteral("/"), QStringLiteral("IMAGE.BMP")), "/IMAGE.BMP");
    EXPECT_EQ(TAddWnd::fullFileName(QStringLiteral("/pics"), QStringLiteral("IMAGE.BMP")), "/pics/IMAGE.BMP");
    EXPECT_EQ(TAddWnd::fullFileName(QStringLiteral("/pics/"), QStringLiteral("IMAGE.BMP")), "/pics/IMAGE.BMP");
}

TEST_F(AddWndTest, TheArrowsStepThroughTheFilesAndWrapAtEitherEnd)
{
    enum Arrow { Up, Down };
    struct Case {
        const char* what;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
        Arrow arrow;
        std::vector<int> selected;
        int current;
    };
    // An arrow moves the current row by one, wrapping 3→0 and 0→3. The row moved from loses its
    // selection and the others keep theirs: rows 0 and 1 with 1 current, then down, gives {0, 2}.
    // With nothing selected, down starts at row 0, not at the row after the current one.
    const Case cases[] = {
        {"down from the last goes to the first", {{3, {}}}, Down, {0}, 0},
        {"up from the first goes to the last", {{0, {}}}, Up, {3}, 3},
        {"down keeps the other selections", {{0, {}}, {1, Qt::ControlModifier}}, Down, {0, 2}, 2},
        {"up keeps the other selections", {{3, {}}, {1, Qt::ControlModifier}}, Up, {0, 3}, 0},
        {"down with nothing selected starts at the first", {{2, {}}, {2, Qt::ControlModifier}}, Down, {0}, 0},
    };
    QPointer<TAddWnd> browser = openBrowser();
    TFileListBox* list = browser->FileListBox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is cleared between cases, so each case starts only from its own clicks.
        list->clearSelection();
        for (const auto& [row, modifiers] : c.clicks) {
            clickRow(*browser, row, modifiers);
        }
        m_host.previews.clear();
        QTest::mouseClick(c.arrow == Down ? browser->SpinDownButton : browser->SpinUpButton, Qt::LeftButton);
        EXPECT_EQ(selectedRows(*list), c.selected);
        EXPECT_EQ(list->ItemIndex(), c.current);
        // Each step previews exactly the new current file, once.
        EXPECT_EQ(m_host.previews, std::vector<std::string>{image(kBitmaps[static_cast<std::size_t>(c.current)])});
    }

    // With one file the down arrow does nothing and the up arrow only puts the focus on it.
    browser->FilterCombobox->setCurrentIndex(2); // "*.TGA"
    ASSERT_EQ(list->count(), 1);
    m_host.previews.clear();
    // With a single row, neither arrow selects anything or previews.
    QTest::mouseClick(browser->SpinDownButton, Qt::LeftButton);
    EXPECT_TRUE(selectedRows(*list).empty());
    QTest::mouseClick(browser->SpinUpButton, Qt::LeftButton);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_TRUE(selectedRows(*list).empty());
    EXPECT_TRUE(m_host.previews.empty());
}

TEST_F(AddWndTest, AutoviewShowsTheClickedFileInTheMainWindowUnlessOffOrBusy)
{
    struct Case {
        bool autoview;
        bool busy;
        bool previews;
    };
    // A preview is expected only when Autoview is checked and the host is not busy.
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    QPointer<TAddWnd> browser = openBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Autoview " << c.autoview << ", busy " << c.busy);
        // The checkbox is clicked only when its state differs, so the change goes through its
        // click handling instead of being set directly.
        if (browser->Preview->isChecked() != c.autoview) {
            browser->Preview->click();
        }
        ASSERT_EQ(browser->Preview->isChecked(), c.autoview);
        m_host.isBusy = c.busy;
        m_host.previews.clear();
        // Row 2 is b.BMP, and the down arrow then steps to row 3, C.Bmp.
        clickRow(*browser, 2);
        EXPECT_EQ(m_host.previews, c.previews ? std::vector<std::string>{image("b.BMP")} : std::vector<std::string>{});
        // Stepping previews by the same rule.
        m_host.previews.clear();
        QTest::mouseClick(browser->SpinDownButton, Qt::LeftButton);
        EXPECT_EQ(m_host.previews, c.previews ? std::vector<std::string>{image("C.Bmp")} : std::vector<std::string>{});
    }
    m_host.isBusy = false;

    // A key that moves the focus previews the file it lands on; taking the clicked file out of the
    // selection clears the preview (an empty name).
    clickRow(*browser, 1);
    m_host.previews.clear();
    // The key goes to the list, which needs the focus; processEvents delivers the resulting
    // current-row change before the check.
    browser->FileListBox->setFocus();
    QTest::keyClick(browser->FileListBox, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_host.previews, std::vector<std::string>{image("b.BMP")});
    m_host.previews.clear();
    // The Ctrl click removes row 2 from the selection, and the preview is cleared with an empty
    // name.
    clickRow(*browser, 2, Qt::ControlModifier);
    EXPECT_EQ(m_host.previews, std::vector<std::string>{""});
}

TEST_F(AddWndTest, AFirstRunHasTheDefaultsAndClosingWritesTheSection)
{
    // With empty settings the browser opens in the working directory, here set to the image
    // folder. Writing an empty file keeps openBrowser from writing its own Directory entry.
    const testsupport::CurrentFolder inImages(m_images);
    writeSettings("");
    QPointer<TAddWnd> browser = openBrowser();
    // Default size: width 255 and height 80 less than the screen, with the folder panel at a third
    // of that. For example, a 1080-pixel screen gives 1000 and a 333-pixel panel (integer
    // division).
    const int screenHeight = browser->screen()->geometry().height();
    EXPECT_EQ(browser->width(), 255);
    EXPECT_EQ(browser->height(), screenHeight - 80);
    EXPECT_EQ(browser->DirPanel->height(), (screenHeight - 80) / 3);
    EXPECT_EQ(browser->windowTitle().toStdString(), "Add Images ...");
    EXPECT_TRUE(browser->Preview->isChecked());
    EXPECT_FALSE(browser->isMinimized());
    EXPECT_EQ(browser->FilterCombobox->count(), 4);
    EXPECT_EQ(browser->FilterCombobox->currentIndex(), 0);
    EXPECT_EQ(browser->DirectoryListbox->Directory().toStdString(), m_images);
    EXPECT_EQ(itemsOf(*browser->FileListBox), kBitmaps);
    EXPECT_EQ(TAddWnd::existing(), browser.data());

    // The move and the Autoview click change what the close writes: Left and Top from the new
    // place, and Preview=0.
    browser->move(30, 40);
    browser->Preview->click();
    const int dirPanelHeight = browser->DirPanel->height();
    const QPoint place = browser->pos();
    closeBrowser(browser);
    EXPECT_EQ(TAddWnd::existing(), nullptr);

    // Closing writes the whole section in a fixed key order; Mask is the first filter entry's
    // *.BMP, and Drive is "/".
    std::ostringstream expected;
    expected << "[AddWnd]\nLeft=" << place.x() << "\nTop=" << place.y() << "\nWidth=255\nHeight=" << screenHeight - 80
             << "\nMinimized=0\nDirPHeight=" << dirPanelHeight << "\nPreview=0\nDrive=/\nDirectory=" << m_images
             << "\nMask=*.BMP\n";
    EXPECT_EQ(readSettings(), expected.str());
}

TEST_F(AddWndTest, StoredPlaceStateAndFolderAreApplied)
{
    // Left and Top are absent here; Drive=C is stored, but the folder shown comes from Directory.
    writeSettings("[AddWnd]\nWidth=300\nHeight=400\nMinimized=1\nDirPHeight=90\nPreview=0\nDrive=C\nDirectory=" +
                  m_images + "\nMask=*.JPG\n");
    // Shown minimised, so never exposed.
    QPointer<TAddWnd> browser = TAddWnd::showBrowser(m_host, &m_owner);
    EXPECT_EQ(browser->size(), QSize(300, 400));
    EXPECT_TRUE(browser->isMinimized());
    EXPECT_EQ(browser->DirPanel->height(), 90);
    EXPECT_FALSE(browser->Preview->isChecked());
    EXPECT_EQ(browser->DirectoryListbox->Directory().toStdString(), m_images);
    // The lower-case d.jpg matches *.JPG, so the mask is matched without regard to case.
    EXPECT_EQ(itemsOf(*browser->FileListBox), (std::vector<std::string>{"d.jpg", "E.JPG"}));

    // The menu command brings the browser back rather than making a second one.
    EXPECT_EQ(TAddWnd::showBrowser(m_host, &m_owner), browser.data());
    EXPECT_FALSE(browser->isMinimized());
}

TEST_F(AddWndTest, AllFilesChosenIsShownAndListedWhenReopened)
{
    {
        QPointer<TAddWnd> browser = openBrowser();
        browser->FilterCombobox->setFocus();
        // End selects the last entry, index 3, and the list then shows all eight files, including
        // those that are not images.
        QTest::keyClick(browser->FilterCombobox, Qt::Key_End);
        EXPECT_EQ(browser->FilterCombobox->currentText().toStdString(), "All files (*.*)");
        EXPECT_EQ(itemsOf(*browser->FileListBox), kAllFiles);
        closeBrowser(browser);
    }
    // The mask saved on closing is *.*, and on reopening it selects entry 3 again.
    EXPECT_NE(readSettings().find("Mask=*.*\n"), std::string::npos) << readSettings();
    QPointer<TAddWnd> browser = openBrowser();
    EXPECT_EQ(browser->FilterCombobox->currentIndex(), 3);
    EXPECT_EQ(itemsOf(*browser->FileListBox), kAllFiles);
}

TEST_F(AddWndTest, AStoredMaskChoosesItsEntryOrOnlyFiltersTheList)
{
    struct Case {
        const char* mask;
        int entry;
        std::vector<std::string> files;
        const char* written; // the filter box's mask
    };
    // A stored mask is matched against the entries without regard to case, and the entry's own
    // mask is written back, so "*.jpg" becomes "*.JPG". "*.TXT" matches no entry and leaves entry
    // 0 selected while still filtering the list, and the close then writes *.BMP, so the unmatched
    // mask is not kept.
    const Case cases[] = {
        {"*.TGA", 2, {"f.tga"}, "*.TGA"},
        {"*.jpg", 1, {"d.jpg", "E.JPG"}, "*.JPG"},
        {"*.TXT", 0, {"notes.txt"}, "*.BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Each pass rewrites the settings, which replaces what the previous close saved.
        writeSettings("[AddWnd]\nDirectory=" + m_images + "\nMask=" + c.mask + "\n");
        QPointer<TAddWnd> browser = openBrowser();
        EXPECT_EQ(browser->FilterCombobox->currentIndex(), c.entry);
        EXPECT_EQ(itemsOf(*browser->FileListBox), c.files);
        closeBrowser(browser);
        EXPECT_NE(readSettings().find(std::string("Mask=") + c.written + "\n"), std::string::npos) << readSettings();
    }
}

TEST_F(AddWndTest, DraggingTheFolderPanelsLowerEdgeResizesItAndIsRestored)
{
    // Kept outside the block so the reopened browser can be checked against it.
    int dragged = 0;
    {
        QPointer<TAddWnd> browser = openBrowser();
        TMRPanel* panel = browser->DirPanel;
        const int start = panel->height();
        const int x = panel->width() / 2;

        // Just above the grip the press is the panel's own and moves nothing.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(x, start - 4));
        QTest::mouseMove(panel, QPoint(x, start + 36));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(x, start + 36));
        EXPECT_EQ(panel->height(), start);

        // Pressing at start - 2 and moving 40 pixels down makes the height start + 40.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(x, start - 2));
        QTest::mouseMove(panel, QPoint(x, start + 38));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(x, start + 38));
        dragged = panel->height();
        EXPECT_EQ(dragged, start + 40);
        // The file list's panel starts where the folder panel now ends and still reaches the bottom.
        EXPECT_EQ(browser->MRPanel1->y(), dragged);
        EXPECT_EQ(browser->MRPanel1->geometry().bottom(), browser->height() - 1);
        closeBrowser(browser);
    }
    // The close saves the dragged height as DirPHeight, and reopening applies it to the panel and
    // to the file panel's top.
    EXPECT_NE(readSettings().find("DirPHeight=" + std::to_string(dragged) + "\n"), std::string::npos) << readSettings();
    QPointer<TAddWnd> browser = openBrowser();
    EXPECT_EQ(browser->DirPanel->height(), dragged);
    EXPECT_EQ(browser->MRPanel1->y(), dragged);
}

TEST_F(AddWndTest, ARememberedFolderThatVanishedIsIgnored)
{
    const std::string gone = m_folder.file("gone");
    // The folder exists at first, so the browser opens there and saves it on closing.
    std::filesystem::create_directories(gone);
    writeSettings("[AddWnd]\nDirectory=" + gone + "\n");
    {
        QPointer<TAddWnd> browser = openBrowser();
        EXPECT_EQ(browser->DirectoryListbox->Directory().toStdString(), gone);
        closeBrowser(browser);
    }
    std::filesystem::remove(gone);
    // Once the folder is removed, the stored Directory is ignored and the browser falls back to
    // the working directory, here the image folder.
    const testsupport::CurrentFolder inImages(m_images);
    QPointer<TAddWnd> browser = openBrowser();
    EXPECT_EQ(browser->DirectoryListbox->Directory().toStdString(), m_images);
    EXPECT_EQ(itemsOf(*browser->FileListBox), kBitmaps);
}

TEST_F(AddWndTest, AFailedWriteIsShownAndTheBrowserClosesAllTheSame)
{
    QPointer<TAddWnd> browser = openBrowser();
    // A plain file named "plain" makes the profile path "plain/sub/" lie beneath a regular file,
    // so the settings file Frmstead.ini cannot be written there.
    std::ofstream(m_folder.file("plain")) << "x";
    overrideFolders(m_folder.file("plain") + "/sub/", m_folder.file("scratch") + "/");
    closeBrowser(browser);
    EXPECT_EQ(m_prompter.messages,
              std::vector<std::string>{"Unable to write to " + m_folder.file("plain") + "/sub/Frmstead.ini"});
    // The write error is shown, yet the browser is still deleted, and existing() no longer returns
    // it.
    EXPECT_EQ(TAddWnd::existing(), nullptr);
}

} // namespace
