// Framestead's main window on the offscreen platform: its menus against their tables, the settings
// it reads and writes, drops, the list commands, the preview labels, and a build from the menu
// through to a movie that FFmpeg reads.

#include "acquisition/ui/addwnd.h"
#include "builder/ui/avilistmenus.h"
#include "builder/ui/avilistwnd.h"
#include "builder/ui/buildpanel.h"
#include "components/aspinedit.h"
#include "components/bitbtn.h"
#include "components/lbedit.h"
#include "components/mrpanel.h"
#include "imaging/ui/imageprinter.h"
#include "imaging/ui/jcoptwnd.h"
#include "imaging/ui/joptwnd.h"
#include "imaging/ui/saveallwnd.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace avilistmenu;
using testsupport::ScratchFolder;

namespace {

// A fresh profile and scratch folder, a scripted prompter and a recording player for one test.
class WindowTest : public ::testing::Test {
protected:
    // Writes a 24 by 16, 24-bit test bitmap made from the seed into the scratch folder and returns
    // its full path, so tests can drop real, loadable images.
    std::string image(const std::string& name, std::uint32_t seed)
    {
        const std::string path = m_folder.file(name);
        testsupport::writeBmpFile(path, testsupport::makeTestDib(24, 16, 24, 0, seed));
        return path;
    }
    // Shows and activates the window and waits until it is active, because the key tests (F7,
    // Escape) send keys to the active window; EXPECT rather than ASSERT lets the test go on and
    // fail on its own checks if activation times out.
    std::unique_ptr<TAVIListWnd> openWindow()
    {
        auto window = std::make_unique<TAVIListWnd>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    // Declaration order matters: the folder exists before the override that points the profile at
    // it, and the prompter and player exist before the scoped hooks that install them; destruction
    // runs in reverse, so the hooks and override are removed before the folder goes.
    ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingOpener m_player;
    ScopedShellOpener m_scopedPlayer{m_player};
};

// Collects the list's item texts in list order, for comparing the whole list with one expected
// vector.
std::vector<std::string> namesOf(TAVIListWnd& window)
{
    std::vector<std::string> names;
    for (int i = 0; i < window.frames().count(); ++i)
        names.push_back(window.frames().names().text(i));
    return names;
}

TEST_F(WindowTest, EveryMenuItemStandsAsItsTableRowSaysWithTheFirstF4Bound)
{
    auto window = openWindow();
    // Walks the menu bar table and then the popup table; each row names an action path that the
    // window must have built.
    for (const auto& table : {avilistMenuBar(), avilistPopupMenus()}) {
        for (const MenuItem& row : table) {
            // Separators have no action to look up, so they are skipped.
            if (row.kind == MenuItemKind::Separator)
                continue;
            SCOPED_TRACE(std::string(row.path));
            // A path is looked up among the menu bar's actions first and otherwise among the
            // popups; the ASSERT on the next line ends the test at the first path found in
            // neither.
            const MenuActions& actions = window->menus().has(row.path) ? window->menus() : window->popupMenus();
            ASSERT_TRUE(actions.has(row.path));
            QAction* action = actions.action(row.path);
            // The check is a prefix one because an action's text can carry a tab and a shortcut
            // after the caption, as the viewer item's "\tF4" shows below.
            EXPECT_TRUE(action->text().startsWith(menuCaption(row.path)));
            // Only rows of the Check kind may give checkable actions, and every one of them must.
            EXPECT_EQ(action->isCheckable(), row.kind == MenuItemKind::Check);
        }
    }
    // Literal captions, trailing spaces included, and the shortcuts that reach them.
    struct Expected {
        std::string_view path;
        const char* shortcut;
    };
    // An empty shortcut string gives an empty QKeySequence, so the last row asserts that the
    // project item has no key at all.
    const Expected expected[] = {
        {"&Make AVI|Assume all images are similar", "F4"},
        {"&Make AVI|True color ", "F8"},
        {"&Make AVI|256 color", "F7"},
        {"File-Frame List|Paste at end ", "Ctrl+E"},
        {"File-Frame List|Delete", "Ctrl+Del"},
        {"&Image|Get Image, Save  as ... , Add Link", "Ctrl+G"},
        {"&Project|Make AVI from a file list (text file)|True Color AVI", ""},
    };
    for (const Expected& item : expected)
        EXPECT_EQ(window->menus().action(item.path)->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut)))
            << item.path;
    // The viewer item shows F4 but leaves the key to the build.
    QAction* viewer = window->menus().action(kStartViewer);
    // The viewer's action has no shortcut, so F4 reaches only "Assume all images are similar"; the
    // caption still shows "\tF4" as text.
    EXPECT_TRUE(viewer->shortcut().isEmpty());
    EXPECT_TRUE(viewer->text().endsWith(QStringLiteral("\tF4")));
}

TEST_F(WindowTest, AFirstRunHasTheDefaultsAndClosingWritesWhatTheUserChanged)
{
    {
        auto window = openWindow();
        EXPECT_EQ(window->FPSSpin->value(), 15);
        EXPECT_TRUE(window->LBEdit1->ShowItems());
        EXPECT_TRUE(window->LBEdit1->ShowIndex());
        EXPECT_EQ(window->ListPanel->Align(), alLeft);
        window->FPSSpin->setValue(24);
        window->menus().action(kFramesLeft)->trigger(); // to the right
        window->menus().action(kShowFrames)->trigger();
        window->close();
    }
    // The settings are read back as raw text, so each check only looks for a key=value substring.
    const std::string written = m_folders.readSettings();
    EXPECT_NE(written.find("FPS=24"), std::string::npos) << written;
    EXPECT_NE(written.find("FramesLeft=0"), std::string::npos) << written;
    EXPECT_NE(written.find("ShowFrames=0"), std::string::npos) << written;

    // The second window reads what the first wrote: FramesLeft=0 puts the list panel on the right
    // and ShowFrames=0 turns the list's index column off.
    auto again = openWindow();
    EXPECT_EQ(again->FPSSpin->value(), 24);
    EXPECT_EQ(again->ListPanel->Align(), alRight);
    EXPECT_FALSE(again->LBEdit1->ShowIndex());
}

TEST_F(WindowTest, SettingsWrittenInHexAndDamagedFilesStartTheWindow)
{
    // FPS=0x10 must be read as hexadecimal: 0x10 is 16, which the spin shows.
    m_folders.writeSettings("[Application]\nFPS=0x10\n[Views]\nFramesLeft=0\n");
    {
        auto window = openWindow();
        EXPECT_EQ(window->FPSSpin->value(), 16);
        EXPECT_EQ(window->ListPanel->Align(), alRight);
        window->close();
    }
    // 5000 bytes of junk: 131 is coprime with 256, so every 256 consecutive bytes hold each byte
    // value once, zero included; the window must still open with the default rate of 15.
    std::string junk(5000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131) % 256);
    m_folders.writeSettings(junk);
    auto window = openWindow();
    EXPECT_EQ(window->FPSSpin->value(), 15);
}

TEST_F(WindowTest, DroppedImagesAreAppendedSelectedWithOneBeep)
{
    auto window = openWindow();
    const std::string bmp = image("a.bmp", 1);
    // Neither b.Jpg nor c.png is written to disk; only the bmp exists.
    const std::string jpg = m_folder.file("b.Jpg");
    const std::string png = m_folder.file("c.png");
    std::filesystem::create_directory(m_folder.file("folder.bmp"));
    // Five drops: a real bmp, a jpg that is not on disk, a png, a 2004-character name and a folder
    // whose name ends in .bmp.
    window->DropFiles({QString::fromStdString(bmp), QString::fromStdString(jpg), QString::fromStdString(png),
                       QString(2000, QLatin1Char('x')) + QStringLiteral(".bmp"),
                       QString::fromStdString(m_folder.file("folder.bmp"))});
    // Only the bmp and the jpg are kept, so the mixed-case .Jpg extension is accepted although its
    // file does not exist, while the png, the overlong name and the folder are refused.
    EXPECT_EQ(namesOf(*window), (std::vector<std::string>{bmp, jpg}));
    EXPECT_TRUE(window->frames().names().isSelected(0));
    EXPECT_TRUE(window->frames().names().isSelected(1));
    // The three refused drops give a single beep between them, not one each.
    EXPECT_EQ(m_prompter.beeps, 1);
    // The flip counts are kept in a list longer than the names, so it must stay at least one entry
    // ahead of the item count.
    EXPECT_GT(window->frames().flips().Count(), window->frames().count());
    EXPECT_EQ(window->LBEdit1->model()->rowCount(), 2);
}

TEST_F(WindowTest, ASettingsFolderThatCannotBeWrittenIsReportedAndTheWindowStillCloses)
{
    // The settings folder is a plain file: nothing can be written under it.
    overrideFolders(m_folder.file("blocked") + "/profile/", m_folder.file("scratch") + "/");
    testsupport::writeFileBytes(m_folder.file("blocked"), {'x'});
    auto window = openWindow();
    EXPECT_EQ(window->FPSSpin->value(), 15);
    // close() must still return true: a failed settings write is reported but does not stop the
    // window from closing.
    EXPECT_TRUE(window->close());
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    // rfind from position 0 matches only at the start, so this is a prefix check on the one
    // message.
    EXPECT_EQ(m_prompter.messages[0].rfind("Unable to write to ", 0), 0u) << m_prompter.messages[0];
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, ADamagedImageSaysSoInThePreviewAndStaysInTheList)
{
    auto window = openWindow();
    const std::string damaged = m_folder.file("damaged.bmp");
    // "BM" followed by three bytes: the bitmap signature with no valid header after it.
    testsupport::writeFileBytes(damaged, {'B', 'M', 1, 2, 3});
    window->DropFiles({QString::fromStdString(damaged)});
    window->frames().names().setCurrentItem(0);
    window->ShowCurrentImage();
    EXPECT_EQ(window->NumberLabel->text(), QString::fromStdString("Unable to load " + damaged));
    // The damaged file gives exactly one message, and the item is not removed from the list.
    EXPECT_EQ(m_prompter.messages, std::vector<std::string>{damaged + " is an Invalid Windows Bitmap"});
    EXPECT_EQ(window->frames().count(), 1);
}

TEST_F(WindowTest, ThePreviewSaysWhatItShows)
{
    auto window = openWindow();
    const std::string present = image("present.bmp", 2);
    const std::string missing = m_folder.file("missing.bmp");
    window->DropFiles({QString::fromStdString(present), QString::fromStdString(missing)});
    ListEditModel& names = window->frames().names();

    // Item 0 exists, so the labels give a 1-based frame number over the count, the colour depth
    // and the flips caption.
    names.setCurrentItem(0);
    window->ShowCurrentImage();
    EXPECT_EQ(window->NumberLabel->text(), QStringLiteral("Frame #1 of 2"));
    EXPECT_EQ(window->ColorLabel->text(), QStringLiteral("True Color 24 bit"));
    EXPECT_EQ(window->FrameLabel->text(), QStringLiteral("#1 Flips: "));

    names.setCurrentItem(1);
    window->ShowCurrentImage();
    // For a file that is not there the number label names it, and the colour label is cleared
    // rather than keeping the previous image's depth.
    EXPECT_EQ(window->NumberLabel->text(), QString::fromStdString(missing + " does not exist."));
    EXPECT_TRUE(window->ColorLabel->text().isEmpty());
}

// The preview converts the decoders' depths itself and leaves the others to DrawDib; either way
// it shows what the work bitmap, which copy and save read, holds. A cleared preview copies nothing.
TEST_F(WindowTest, ThePreviewShowsEveryDepthAsTheWorkBitmapDrawsIt)
{
    auto window = openWindow();
    // Each depth adds one 37 by 23 image to the end of the list, which is then made current, so
    // each pass previews only the newest image.
    for (const int bitCount : {1, 4, 8, 24}) {
        SCOPED_TRACE(bitCount);
        const std::string path = m_folder.file("depth" + std::to_string(bitCount) + ".bmp");
        testsupport::writeBmpFile(path, testsupport::makeTestDib(37, 23, bitCount, 7, 11));
        window->DropFiles({QString::fromStdString(path)});
        window->frames().names().setCurrentItem(window->frames().count() - 1);
        window->ShowCurrentImage();
        const QImage shown = window->previewImage();
        ASSERT_EQ(shown.size(), QSize(37, 23));
        const DisplayBitmap& bitmap = *window->clipboardPreview().Bitmap;
        ASSERT_EQ(bitmap.width(), 37);
        // The work bitmap's rows are wrapped as packed RGB888 at its own stride and converted to
        // RGB32 before being compared with the shown image.
        const QImage drawn =
            QImage(bitmap.row(0), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_RGB888)
                .convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == drawn);
    }
    // A missing file must leave a null preview and a zero-width work bitmap, so a copy afterwards
    // has nothing to put on the clipboard.
    window->DropFiles({QString::fromStdString(m_folder.file("missing.bmp"))});
    window->frames().names().setCurrentItem(window->frames().count() - 1);
    window->ShowCurrentImage();
    EXPECT_TRUE(window->previewImage().isNull());
    EXPECT_EQ(window->clipboardPreview().Bitmap->width(), 0);
}

// The print items follow the preview and the list; a print of every image gives the window back
// when done and writes its page (the printer writes PDF instead of asking for a printer).
TEST_F(WindowTest, PrintItemsFollowThePreviewAndPrintAllFillsAPage)
{
    auto window = openWindow();
    QMenu* imageMenu = window->menus().submenu(kImage);
    // Emitting aboutToShow by name makes the Image menu update its items as if the user had opened
    // it; with an empty list the print items are off.
    QMetaObject::invokeMethod(imageMenu, "aboutToShow");
    EXPECT_FALSE(window->menus().action(kPrintScreenSize)->isEnabled());
    EXPECT_FALSE(window->menus().submenu(kPrintAll)->menuAction()->isEnabled());

    window->DropFiles({QString::fromStdString(image("one.bmp", 1)), QString::fromStdString(image("two.bmp", 2))});
    window->frames().names().setCurrentItem(0);
    window->ShowCurrentImage();
    QMetaObject::invokeMethod(imageMenu, "aboutToShow");
    EXPECT_TRUE(window->menus().action(kPrintScreenSize)->isEnabled());
    EXPECT_TRUE(window->menus().action(kPrintFitToPage)->isEnabled());
    EXPECT_TRUE(window->menus().submenu(kPrintAll)->menuAction()->isEnabled());

    const std::string pdf = m_folder.file("rows.pdf");
    // The print dialog hook is replaced by one that sends output to a PDF in the scratch folder
    // and accepts, so no printer or dialog is needed.
    sharedImagePrinter().setPrintDialog([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    // The path has to match the caption exactly, including its leading "=" and runs of spaces.
    window->menus().action("&Image|Print All|=    in Rows      ")->trigger();
    // The hook is cleared at once because the shared printer outlives this test and the lambda
    // captures a local path.
    sharedImagePrinter().setPrintDialog({});
    EXPECT_FALSE(window->BuildPanel_->isVisible());
    EXPECT_TRUE(window->menus().submenu(kImage)->menuAction()->isEnabled());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // A size over 500 bytes checks only that more than an empty shell was written; the page's
    // contents are not examined.
    EXPECT_GT(std::filesystem::file_size(pdf), 500u);
    EXPECT_TRUE(m_prompter.messages.empty());
}

// "Save or Save a Copy all images": nothing for an empty list; otherwise the window, whose "Save "
// converts every image into the folder it shows with the build panel up meanwhile, and updates
// the list's names.
TEST_F(WindowTest, SaveAllImagesConvertsTheListIntoTheChosenFolder)
{
    const std::string target = m_folder.file("saved");
    std::filesystem::create_directories(target);
    // The SaveAll section is written before the window opens so that the save window starts with
    // the target folder; the key names are used exactly as the code reads them.
    m_folders.writeSettings("[SaveAll]\nMeathod=2\nNumbers=1\nUpdateLinks=1\nDir=" + target + "\n");
    auto window = openWindow();
    window->menus().action(kSaveAllImages)->trigger();
    // With an empty list the command opens no save window.
    EXPECT_EQ(TSaveAllWnd::existing(), nullptr);

    window->DropFiles({QString::fromStdString(image("one.bmp", 1)), QString::fromStdString(image("two.bmp", 2))});
    window->menus().action(kSaveAllImages)->trigger();
    QPointer<TSaveAllWnd> saveAll = TSaveAllWnd::existing();
    ASSERT_FALSE(saveAll.isNull());
    QTest::mouseClick(saveAll->SaveAllBtn, Qt::LeftButton);
    // Running the deferred deletes destroys the save window if it called deleteLater, which is
    // what turns the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(saveAll.isNull());
    // Both items are renamed to eight-digit, 1-based numbered .BMP names in the target folder, in
    // list order.
    EXPECT_EQ(namesOf(*window), (std::vector<std::string>{target + "/00000001.BMP", target + "/00000002.BMP"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + "/00000002.BMP"));
    EXPECT_FALSE(window->BuildPanel_->isVisible());
    EXPECT_TRUE(window->menus().submenu(kProject)->menuAction()->isEnabled());
    EXPECT_TRUE(m_prompter.messages.empty());
}

// "Get images from an AVI": every frame of the chosen movie appended as an image with flips 1,
// shown in the list, and the name remembered for the next dialog.
TEST_F(WindowTest, ImagesFromAMovieAreAppendedToTheProject)
{
    // testsrc2 at 10 frames a second for 0.4 s gives four frames; with the image dropped first the
    // list must hold five.
    const std::string movie =
        testsupport::makeMovie(m_folder, "clip.avi", "-f lavfi -i testsrc2=size=40x30:rate=10:duration=0.4 -c:v mpeg4");
    ASSERT_FALSE(movie.empty());
    auto window = openWindow();
    window->DropFiles({QString::fromStdString(image("first.bmp", 1))});
    // The scripted prompter answers the next open dialog with the movie's path.
    m_prompter.openAnswers.push_back(movie);
    window->menus().action(kGetImagesFromAvi)->trigger();
    ASSERT_EQ(window->frames().count(), 5);
    // Index 0 is the dropped bitmap; items 1 to 4 are the extracted frames, each a file on disk
    // with a flip count of 1.
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(std::filesystem::is_regular_file(window->frames().names().text(i))) << i;
        EXPECT_EQ(window->frames().flipsOf(i), 1);
    }
    EXPECT_EQ(window->LBEdit1->model()->rowCount(), 5);
    EXPECT_EQ(window->lastFileName(), movie);
    EXPECT_TRUE(m_prompter.messages.empty());
}

// Going down and up the list, the preview shows each image as its file is now, whether it was
// loaded ahead or not: an image rewritten after it was loaded ahead is shown as rewritten.
TEST_F(WindowTest, ThePreviewShowsEachImageAsItsFileIsNowGoingEitherWay)
{
    auto window = openWindow();
    const std::string first = image("first.bmp", 1);
    const std::string second = image("second.bmp", 2);
    const std::string third = image("third.bmp", 3);
    window->DropFiles({QString::fromStdString(first), QString::fromStdString(second), QString::fromStdString(third)});
    ListEditModel& names = window->frames().names();
    // Makes an item current, refreshes the preview and returns what it now shows.
    const auto show = [&](int item) {
        names.setCurrentItem(item);
        window->ShowCurrentImage();
        return window->previewImage();
    };
    // Decodes the file with Qt directly, as the independent reference for what the preview should
    // show.
    const auto fileImage = [](const std::string& path) {
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_TRUE(show(0) == fileImage(first));
    EXPECT_TRUE(show(1) == fileImage(second));
    // The third was loaded ahead while the second was shown; it changes before it is shown.
    testsupport::writeBmpFile(third, testsupport::makeTestDib(24, 16, 24, 0, 99));
    EXPECT_TRUE(show(2) == fileImage(third));
    EXPECT_TRUE(show(1) == fileImage(second));
    EXPECT_TRUE(show(0) == fileImage(first));
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(WindowTest, ListCommandsKeepFlipsInStepAndMenusFollowTheSelection)
{
    auto window = openWindow();
    window->DropFiles({QString::fromStdString(image("a.bmp", 1)), QString::fromStdString(image("b.bmp", 2)),
                       QString::fromStdString(image("c.bmp", 3))});
    ListEditModel& names = window->frames().names();
    // Leaves only item 1 selected and current, so the flips spin edits that item alone.
    names.SelectNone();
    names.setSelected(1, true);
    names.setCurrentItem(1);
    // framesChanged brings the window's controls up to date with the new selection before the spin
    // is changed.
    window->framesChanged();
    window->FlipSpin->setValue(7);
    EXPECT_EQ(window->frames().flipsOf(1), 7);
    // The total under the rate follows counts and rate: 1 + 7 + the last image's one frame.
    EXPECT_EQ(window->TotalLabel->text(), QStringLiteral("9 frames, 0.60 s"));
    window->FPSSpin->setValue(3);
    EXPECT_EQ(window->TotalLabel->text(), QStringLiteral("9 frames, 3.00 s"));

    // Copies the selected item (b.bmp) and pastes it as a new fourth item.
    window->menus().action(kCopy)->trigger();
    window->menus().action(kPasteAtEnd)->trigger();
    EXPECT_EQ(window->frames().count(), 4);
    EXPECT_EQ(names.text(3), m_folder.file("b.bmp"));
    EXPECT_EQ(window->frames().flipsOf(1), 7) << "counts stay by position";
    EXPECT_GT(window->frames().flips().Count(), 4);

    // One selected: no selection build, no reverse; two: both.
    window->menus().submenu(kFrameList)->aboutToShow();
    EXPECT_FALSE(window->menus().action(kReverseSelection)->isEnabled());
    names.setSelected(0, true);
    window->menus().submenu(kFrameList)->aboutToShow();
    EXPECT_TRUE(window->menus().action(kReverseSelection)->isEnabled());
    EXPECT_TRUE(window->menus().submenu(kMakeFromSelection)->menuAction()->isEnabled());

    window->menus().action(kStartNewProject)->trigger();
    EXPECT_EQ(window->frames().count(), 0);
    // After a new project empties the list, the build items are off.
    window->menus().submenu(kMakeAvi)->aboutToShow();
    EXPECT_FALSE(window->menus().action("&Make AVI|256 color")->isEnabled());
}

TEST_F(WindowTest, F7BuildsA256ColourMovieWithTheBuildPanelShownMeanwhile)
{
    auto window = openWindow();
    window->DropFiles({QString::fromStdString(image("a.bmp", 1)), QString::fromStdString(image("b.bmp", 2)),
                       QString::fromStdString(image("c.bmp", 3))});
    window->FPSSpin->setValue(12);
    const std::string movie = m_folder.file("built.avi");
    m_prompter.saveAnswers.push_back(movie);
    // Both flags latch: once seen true they stay true for the rest of the build.
    bool panelShown = false;
    bool menusOff = false;
    // Look at the window while the build runs: its events run after each image.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        panelShown = panelShown || window->BuildPanel_->isVisible();
        menusOff = menusOff || !window->menus().submenu(kMakeAvi)->menuAction()->isEnabled();
    });
    // A zero-interval timer fires each time the event loop gets to run, so the probe samples the
    // window between images.
    probe.start(0);
    // F7 as a user presses it: to whatever has the keyboard focus in the window.
    QWidget* focused = QApplication::focusWidget();
    // keyClick returns only after the build started by F7 has finished, so the checks below see
    // the window after the build.
    QTest::keyClick(focused != nullptr && focused->window() == window.get() ? focused : window.get(), Qt::Key_F7);
    probe.stop();

    ASSERT_EQ(m_prompter.saveRequests.size(), 1u);
    EXPECT_EQ(m_prompter.saveRequests[0].title, "Make AVI ...");
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(menusOff);
    EXPECT_FALSE(window->BuildPanel_->isVisible());
    EXPECT_TRUE(window->menus().submenu(kMakeAvi)->menuAction()->isEnabled());
    const auto video = testsupport::demuxVideo(movie);
    ASSERT_TRUE(video.opened);
    // Three images with one flip each give three video frames, and the rate of 12 set above
    // becomes the stream's time base denominator.
    EXPECT_EQ(video.times.size(), 3u);
    EXPECT_EQ(video.timeBaseDen, 12);
    // "Spawn to default player after building AVI" is on by default.
    EXPECT_EQ(m_player.opened, std::vector<std::string>{movie});
}

TEST_F(WindowTest, ToolWindowsOpenOnceFromTheMenusAndCloseWithTheMainWindow)
{
    auto window = openWindow();
    // Each tool item is triggered twice; the second trigger must not open another window.
    for (std::string_view item : {kAddImages, kJpegEncoding, kJpegDecoding})
        for (int twice = 0; twice < 2; ++twice)
            window->menus().action(item)->trigger();
    TAddWnd* browser = TAddWnd::existing();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    ASSERT_NE(TJCOptWnd::existing(), nullptr);
    ASSERT_NE(TJoptWnd::existing(), nullptr);
    // Exactly one address book child of the main window shows that the second trigger reused the
    // first.
    EXPECT_EQ(window->findChildren<TAddWnd*>().size(), 1);

    // Closing the main window must destroy every tool window, and each one writes its own settings
    // section as it goes.
    window->close();
    EXPECT_EQ(TAddWnd::existing(), nullptr);
    EXPECT_EQ(TJCOptWnd::existing(), nullptr);
    EXPECT_EQ(TJoptWnd::existing(), nullptr);
    // Each wrote its section.
    const std::string written = m_folders.readSettings();
    for (const char* section : {"[AddWnd]", "[JCOptWnd]", "[JOptWnd]"})
        EXPECT_NE(written.find(section), std::string::npos) << section;
}

TEST_F(WindowTest, EscapeTwiceComesBackFromFullScreenWithTheSpinsAsTheyWere)
{
    auto window = openWindow();
    window->FPSSpin->setValue(33);
    window->FlipSpin->setValue(5);
    // The first Escape enters full screen; the Options menu caption then offers the way back.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->fullScreen());
    window->menus().submenu(kOptions)->aboutToShow();
    EXPECT_EQ(window->menus().action(kFullScreen)->text(), QStringLiteral("Normal Viewing Mode"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->fullScreen());
    // Both spins keep the values set before full screen.
    EXPECT_EQ(window->FPSSpin->value(), 33);
    EXPECT_EQ(window->FlipSpin->value(), 5);
}

} // namespace
