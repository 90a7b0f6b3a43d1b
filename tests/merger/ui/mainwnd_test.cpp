// Splicery's main window on the offscreen platform: its menus against their table, the settings
// it reads and writes, list files, the file browser and the command line adding movies, the list
// commands, what each item shows, and builds from the menu through the progress window to movies
// that FFmpeg reads.

#include "merger/ui/mainwnd.h"

#include "builder/listeditmodel.h"
#include "components/abitbtn.h"
#include "components/aspinedit.h"
#include "components/bitbtn.h"
#include "components/lbedit.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrfilelistbox.h"
#include "components/mrpanel.h"
#include "merger/mergecommands.h"
#include "merger/ui/buildwnd.h"
#include "merger/ui/mainwndmenus.h"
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
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mainwndmenu;
using testsupport::ScratchFolder;
using Names = std::vector<std::string>;

namespace {

// Each test gets a scratch folder that serves as the profile folder. The scoped members route the
// window's prompts to m_prompter and its opening of built movies to m_player, and the tests check
// the records of both. Each member is declared after the one it is built from.
class SpliceryWindowTest : public ::testing::Test {
protected:
    // A movie of `frames` frames made by the ffmpeg tool.
    std::string movie(const std::string& name, int frames, const char* size = "32x24")
    {
        // These movies run at 10 frames a second and are MJPEG encoded, at 32x24 unless a size is
        // given.
        const std::string path = testsupport::makeMovie(
            m_folder, name,
            "-f lavfi -i testsrc2=size=" + std::string(size) + ":rate=10 -frames:v " + std::to_string(frames) +
                " -c:v mjpeg");
        // EXPECT is used here because gtest's ASSERT macros need a function returning void. A
        // failed movie shows up as an empty name later in the test.
        EXPECT_FALSE(path.empty());
        return path;
    }
    // The test waits until the window is active so that key clicks such as F8 reach its shortcuts.
    std::unique_ptr<TMainWnd> openWindow()
    {
        auto window = std::make_unique<TMainWnd>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    void writeList(const std::string& name, const std::string& text)
    {
        // The bytes go to disk exactly as given, so each test picks its own line ends.
        testsupport::writeFileBytes(m_folder.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingOpener m_player;
    ScopedShellOpener m_scopedPlayer{m_player};
};

TEST_F(SpliceryWindowTest, EveryMenuItemStandsAsItsTableRowSays)
{
    auto window = openWindow();
    // Each row of the menu table must exist as an action with its caption, its checkable state and
    // its shortcut. Separators have no action of their own and are skipped.
    for (const MenuItem& row : mainWndMenuBar()) {
        if (row.kind == MenuItemKind::Separator)
            continue;
        SCOPED_TRACE(std::string(row.path));
        ASSERT_TRUE(window->menus().has(row.path));
        QAction* action = window->menus().action(row.path);
        EXPECT_EQ(action->text(), menuCaption(row.path));
        EXPECT_EQ(action->isCheckable(), row.kind == MenuItemKind::Check);
        // The shortcut is a string_view, so it is converted by pointer and length, since it need
        // not end in a NUL.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(row.shortcut.data(), row.shortcut.size())));
    }
    // Every build of the merge table is on the menu, in its submenu.
    for (const MergeCommand& command : mergeCommands())
        EXPECT_TRUE(window->menus().has(command.menu)) << command.menu;

    // The menu bar and the captions, trailing spaces included, as the user reads them.
    QStringList titles;
    // Trailing spaces such as the one in "&Make " are part of the expected captions.
    for (QAction* menu : window->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&Project", "&Make ", "&List", "&Options", "About"}));
    QStringList project;
    // Separators are written as "-" so that the order of items and dividers is compared in one
    // list.
    for (QAction* item : window->menus().submenu(kProject)->actions())
        project << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(project, (QStringList{"Start new project", "-", "Read in files from a text file ...",
                                    "Save the list of files to a text file ...", "-", "E&xit "}));
    QStringList make;
    for (QAction* item : window->menus().submenu(kMake)->actions())
        make << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(make, (QStringList{"Monochrome AVI", "16 color AVI", "256 color AVI", "True color AVI", "-",
                                 "Misc. 2 Color AVI", "Misc. 16 color AVIs", "Misc. 256 color AVIs", "-",
                                 "Compressed 256 color AVI", "Compressed true color AVI", "-",
                                 "AVI Building Options"}));
    EXPECT_EQ(window->menus().action(kWritePaletteChanges)->text(), QStringLiteral("Write Palette Changes "));
    // kClear is paired with an empty string, and an empty QKeySequence means the action has no
    // shortcut.
    const struct {
        std::string_view path;
        const char* key;
    } keys[] = {
        {"&Make |Monochrome AVI", "F5"},       {"&Make |16 color AVI", "F6"},
        {"&Make |256 color AVI", "F7"},        {"&Make |True color AVI", "F8"},
        {"&Make |Compressed 256 color AVI", "F9"}, {"&Make |Compressed true color AVI", "F10"},
        {kCut, "Ctrl+X"}, {kCopy, "Ctrl+C"}, {kPaste, "Ctrl+V"}, {kPasteAtBeginning, "Ctrl+B"},
        {kPasteAtEnd, "Ctrl+E"}, {kDelete, "Ctrl+D"}, {kSortList, "Ctrl+S"}, {kClear, ""},
    };
    for (const auto& key : keys)
        EXPECT_EQ(window->menus().action(key.path)->shortcut(), QKeySequence(QString::fromLatin1(key.key)))
            << key.path;
}

TEST_F(SpliceryWindowTest, BuildItemsFollowTheListAndTheOptionsShowTheirFlags)
{
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Splicery"));
    // The helper emits the Make menu's aboutToShow by hand, as opening that menu would, before
    // reading each build action and Misc submenu. The building options submenu must stay enabled
    // whether or not the list has items.
    const auto makeItemsEnabled = [&](bool enabled) {
        window->menus().submenu(kMake)->aboutToShow();
        for (const MergeCommand& command : mergeCommands())
            EXPECT_EQ(window->menus().action(command.menu)->isEnabled(), enabled) << command.menu;
        for (std::string_view submenu : kMiscSubmenus)
            EXPECT_EQ(window->menus().submenu(submenu)->menuAction()->isEnabled(), enabled) << submenu;
        EXPECT_TRUE(window->menus().submenu(kBuildingOptions)->menuAction()->isEnabled());
    };
    makeItemsEnabled(false);
    window->addFiles({QString::fromStdString(movie("a.avi", 2))});
    makeItemsEnabled(true);
    window->menus().action(kClear)->trigger();
    makeItemsEnabled(false);

    // A first run: the player and the warnings on (so nothing is replaced silently), hints on.
    for (std::string_view path : {kAutoPlay, kOverwriteWarnings, kHints, kWritePaletteChanges})
        EXPECT_TRUE(window->menus().action(path)->isChecked()) << path;
    // The maker's flags follow the menu checkmarks at once, without waiting for the window to
    // close.
    EXPECT_TRUE(window->maker().OverwriteWarnings);
    window->menus().action(kOverwriteWarnings)->trigger();
    EXPECT_FALSE(window->menus().action(kOverwriteWarnings)->isChecked());
    EXPECT_FALSE(window->maker().OverwriteWarnings);
    // Overwrite in the settings is the opposite of the warnings checkmark, so turning the warnings
    // off sets it to true.
    EXPECT_TRUE(window->options().Overwrite);
    window->menus().action(kAutoPlay)->trigger();
    EXPECT_FALSE(window->maker().AutoPlay);
    window->menus().action(kWritePaletteChanges)->trigger();
    EXPECT_FALSE(window->maker().WritePalettes);

    window->menus().action(kAbout)->trigger();
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    // rfind with a start of 0 tests only for the prefix, so any version number after it passes.
    EXPECT_EQ(m_prompter.messages[0].rfind("Splicery\nVersion ", 0), 0u) << m_prompter.messages[0];
}

TEST_F(SpliceryWindowTest, TheRateIsNotRememberedButSizeOptionsAndPlaceAre)
{
    {
        // The window lives in an inner scope: close() writes the settings, and the window is gone
        // before a second one reads them.
        auto window = openWindow();
        EXPECT_EQ(window->FPSSpin->value(), 24);
        EXPECT_EQ(window->WidthSpin->value(), 0);
        EXPECT_EQ(window->DOSPanel->width(), 145);
        window->FPSSpin->setValue(30);
        window->WidthSpin->setValue(320);
        window->HeightSpin->setValue(200);
        window->resize(500, 420);
        window->DOSPanel->resize(180, window->DOSPanel->height());
        window->menus().action(kOverwriteWarnings)->trigger();
        window->menus().action(kAutoPlay)->trigger();
        window->menus().action(kHints)->trigger();
        // close() gives true here because no build is running.
        EXPECT_TRUE(window->close());
    }
    const std::string written = m_folders.readSettings("Seamwork.Ini");
    // Spawn=0 records the player being off and Overwrite=1 records the warnings being off. The
    // rate of 30 is absent from the file.
    EXPECT_EQ(written, "[Application]\nHints=0\nOverwrite=1\nSpawn=0\nColorPalettes=1\n[SeamworkWnd]\nWidth=500\n"
                       "Height=420\nDOSPanel=180\nAVIWidth=320\nAVIHeight=200\n");
    auto again = openWindow();
    // The rate was not written, so a new window starts at 24 again.
    EXPECT_EQ(again->FPSSpin->value(), 24);
    EXPECT_EQ(again->WidthSpin->value(), 320);
    EXPECT_EQ(again->HeightSpin->value(), 200);
    EXPECT_EQ(again->width(), 500);
    EXPECT_EQ(again->height(), 420);
    EXPECT_EQ(again->DOSPanel->width(), 180);
    EXPECT_FALSE(again->menus().action(kOverwriteWarnings)->isChecked());
    EXPECT_FALSE(again->menus().action(kAutoPlay)->isChecked());
    EXPECT_FALSE(again->menus().action(kHints)->isChecked());
}

TEST_F(SpliceryWindowTest, HandEditedAndDamagedSettingsStartTheWindow)
{
    // FPS=0x10 is read as 16 and AVIWidth=0x10 as 16, AVIHeight=5000 is pulled down to 768, and a
    // DOSPanel of 9000 is wider than the window itself.
    m_folders.writeSettings("[SeamworkWnd]\nFPS=0x10\nAVIWidth=0x10\nAVIHeight=5000\nDOSPanel=9000\n", "Seamwork.Ini");
    {
        auto window = openWindow();
        EXPECT_EQ(window->FPSSpin->value(), 16);
        EXPECT_EQ(window->WidthSpin->value(), 16);
        EXPECT_EQ(window->HeightSpin->value(), 768);
        // However wide the saved panel is, the window keeps it narrower than itself.
        EXPECT_LT(window->DOSPanel->width(), window->width()) << "the list keeps room beside the browser";
    }
    std::string junk(5000, '\0');
    // The formula (i * 131) % 256 repeats all 256 byte values, because 131 is odd. The file
    // therefore holds NULs, brackets and line ends in no usable order.
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131) % 256);
    m_folders.writeSettings(junk, "Seamwork.Ini");
    auto window = openWindow();
    EXPECT_EQ(window->FPSSpin->value(), 24);
    // A file that is all noise still opens the window with the default rate and width.
    EXPECT_EQ(window->width(), 350);
}

TEST_F(SpliceryWindowTest, TheBrowsersEdgesDragLikeSplitters)
{
    auto window = openWindow();
    // The drag is a press, one move and a release, all on the same widget. The release point is
    // the end of the move.
    const auto drag = [](QWidget* surface, QPoint from, QPoint by) {
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + by);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + by);
    };
    // The strip at the browser panel's right edge widens it; the list side starts at its new edge.
    const int panelWidth = window->DOSPanel->width();
    // The right-edge strip is at least 2 pixels and under 9 pixels wide. A press inside it resizes
    // the panel rather than reaching its contents.
    EXPECT_EQ(window->DOSPanel->hitTest(QPoint(panelWidth - 2, 200)), HTRIGHT);
    EXPECT_EQ(window->DOSPanel->hitTest(QPoint(panelWidth - 9, 200)), HTCLIENT);
    drag(window->DOSPanel, QPoint(panelWidth - 2, 200), QPoint(30, 0));
    EXPECT_EQ(window->DOSPanel->width(), panelWidth + 30);
    // The list side moves with the panel, so its left edge equals the panel's new width.
    EXPECT_EQ(window->MRPanel2->x(), window->DOSPanel->width());

    // The folder list's lower edge makes it taller; the file list starts right below it.
    TMRDirectoryListbox* folders = window->DirectoryListbox;
    // The folder list starts 97 pixels high. It grows by exactly the distance dragged, and the
    // file list below it moves down by the same amount.
    EXPECT_EQ(folders->height(), 97);
    QWidget* surface = folders->viewport();
    // hitTest takes the list box's own coordinates, while the mouse events go to its viewport, so
    // the point is mapped once for the events.
    const QPoint nearBottom = surface->mapFrom(folders, QPoint(40, folders->height() - 3));
    EXPECT_EQ(folders->hitTest(QPoint(40, folders->height() - 3)), HTBOTTOM);
    drag(surface, nearBottom, QPoint(0, 25));
    EXPECT_EQ(folders->height(), 97 + 25);
    EXPECT_EQ(window->FileListBox->y(), folders->y() + folders->height());
}

TEST_F(SpliceryWindowTest, ListFilesReportEachLineAndNoToNewProjectAppends)
{
    const std::string a = movie("a.avi", 2);
    const std::string lower = movie("lower.avi", 3);
    const std::string bitmap = m_folder.file("picture.bmp");
    testsupport::writeBmpFile(bitmap, testsupport::makeTestDib(8, 8, 24, 0, 1));
    writeList("bitmap-first.lst", bitmap + "\r\n" + a + "\r\n");
    writeList("with-gaps.txt", a + "\r\n\r\n" + lower + "\r\n");

    auto window = openWindow();
    // Every caption the reader wrote, as the window showed them.
    Names captions;
    // Every title change is recorded, because the reader sets one caption per line and the final
    // title alone would hide them.
    QObject::connect(window.get(), &QWidget::windowTitleChanged,
                     [&](const QString& title) { captions.push_back(title.toStdString()); });

    // Each open dialog takes the next queued answer, and the open request records the dialog's
    // title and filter.
    m_prompter.openAnswers.push_back(m_folder.file("bitmap-first.lst"));
    window->menus().action(kOpenFileList)->trigger();
    ASSERT_EQ(m_prompter.openRequests.size(), 1u);
    EXPECT_EQ(m_prompter.openRequests[0].title, " Open File List ...");
    EXPECT_EQ(m_prompter.openRequests[0].filter,
              "File List (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*");
    EXPECT_EQ(window->itemNames(), Names{a});
    // The window was empty when this list was read, so it did not ask "New Project?".
    EXPECT_TRUE(m_prompter.questions.empty()) << "an empty list asks nothing";
    EXPECT_EQ(captions, (Names{"#0does not end with .AVI.", "Adding " + a, "Splicery"}));

    captions.clear();
    // Answering no to "New Project?" keeps the item already there and appends the list after it.
    // The empty line adds nothing and shows "File Not Found: " with no name.
    m_prompter.yesNoAnswers = {false};
    m_prompter.openAnswers.push_back(m_folder.file("with-gaps.txt"));
    window->Openfilelist1Click();
    EXPECT_EQ(m_prompter.questions, Names{"New Project?"});
    EXPECT_EQ(window->itemNames(), (Names{a, a, lower}));
    EXPECT_EQ(captions, (Names{"Adding " + a, "File Not Found: ", "Adding " + lower, "Splicery"}));

    // Answering yes clears the list first, so only the two movies of the file remain.
    m_prompter.yesNoAnswers = {true};
    m_prompter.openAnswers.push_back(m_folder.file("with-gaps.txt"));
    window->Openfilelist1Click();
    EXPECT_EQ(window->itemNames(), (Names{a, lower}));

    // Cancelling the dialog changes nothing; a list that cannot be read says so.
    window->Openfilelist1Click();
    EXPECT_EQ(window->itemNames(), (Names{a, lower}));
    m_prompter.yesNoAnswers = {false};
    // A folder in place of a list gives one "cannot read" message, and neither the list nor the
    // title changes.
    m_prompter.openAnswers.push_back(m_folder.path().string());
    window->Openfilelist1Click();
    EXPECT_EQ(window->itemNames(), (Names{a, lower}));
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Splicery"));
}

TEST_F(SpliceryWindowTest, SavedListsReadBackAndEmptyTheSharedDialogsName)
{
    const std::string a = movie("a.avi", 2);
    const std::string b = movie("b b.avi", 2);
    auto window = openWindow();
    // Nothing to save: no dialog.
    window->Savefilelist1Click();
    EXPECT_TRUE(m_prompter.saveRequests.empty());

    window->addFiles({QString::fromStdString(b), QString::fromStdString(a)});
    // SaveDialogName is the name the save dialog starts with. After this save it is emptied.
    window->maker().SaveDialogName = m_folder.file("last.avi");
    window->menus().action(kOverwriteWarnings)->trigger(); // off: replace without asking
    const std::string list = m_folder.file("movies.lst");
    m_prompter.saveAnswers.push_back(list);
    window->menus().action(kSaveFileList)->trigger();
    ASSERT_EQ(m_prompter.saveRequests.size(), 1u);
    const Prompter::SaveRequest& request = m_prompter.saveRequests[0];
    EXPECT_EQ(request.title, "Save AVI File List ...");
    EXPECT_EQ(request.filter, "File List (*.LST) |*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*");
    EXPECT_EQ(request.initialName, m_folder.file("last.avi"));
    // The overwrite question is left out of the dialog because the warnings were just turned off.
    EXPECT_FALSE(request.promptOverwrite);
    EXPECT_TRUE(window->maker().SaveDialogName.empty());
    const std::vector<std::uint8_t> bytes = testsupport::readFileBytes(list);
    // The list is saved in the window's order, b then a, with a CR LF after each name.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), b + "\r\n" + a + "\r\n");

    window->menus().action(kStartNewProject)->trigger();
    EXPECT_EQ(window->items().count(), 0);
    m_prompter.openAnswers.push_back(list);
    window->Openfilelist1Click();
    EXPECT_EQ(window->itemNames(), (Names{b, a}));
}

TEST_F(SpliceryWindowTest, TheFileBoxAddsTheSelectedMoviesAsFullNames)
{
    std::filesystem::create_directory(m_folder.file("movies"));
    const std::string a = testsupport::makeMovie(m_folder, "movies/a.avi",
                                                 "-f lavfi -i color=red:s=16x16 -frames:v 2 -c:v mjpeg");
    const std::string b = testsupport::makeMovie(m_folder, "movies/B.AVI",
                                                 "-f lavfi -i color=blue:s=16x16 -frames:v 3 -c:v mjpeg");
    testsupport::writeFileBytes(m_folder.file("movies/c.bmp"), {'B', 'M'});
    auto window = openWindow();
    // The file box shows only the two movies, with their case kept. It leaves out c.bmp.
    window->DirectoryListbox->setDirectory(QString::fromStdString(m_folder.file("movies")));
    TMRFileListBox& files = *window->FileListBox;
    ASSERT_EQ(files.Items(), (QStringList{"a.avi", "B.AVI"}));

    // Calling the button's handler directly with nothing selected must add nothing.
    window->ABitbtn1Click();
    EXPECT_EQ(window->items().count(), 0) << "nothing selected adds nothing";

    files.setSelected(0, true);
    files.setSelected(1, true);
    // A real mouse click on the button adds the selected files as full paths, in the file box's
    // order.
    QTest::mouseClick(window->ABitbtn1, Qt::LeftButton);
    EXPECT_EQ(window->itemNames(), (Names{a, b}));

    // One selected, twice: the same name may stand any number of times; earlier ones stay selected.
    files.setSelected(0, false);
    window->ABitbtn1Click();
    window->ABitbtn1Click();
    EXPECT_EQ(window->itemNames(), (Names{a, b, b, b}));
    // Each item added stays selected, and so do those added before, so all four are selected.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(window->items().isSelected(i)) << i;

    // A double-click on a file adds it.
    files.setSelected(1, false);
    // visualRect gives row 0's place in viewport coordinates, which is where the clicks go.
    const QRect first = files.visualRect(files.model()->index(0, 0));
    // As the window system delivers one: a click, then the second press as a double-click.
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(window->itemNames().back(), a);

    // Each item says what it is; the total counts every frame at the chosen rate.
    EXPECT_EQ(window->factsOf(a).summary(), "2 frames, 16x16, 25 fps, MJPG");
    // The total is 2 + 3 + 3 + 3 + 2 = 13 frames. At 24 fps that is 13 / 24 ≈ 0.5417 s, shown as
    // 0.54. At 13 fps the same frames give 1.00 s.
    EXPECT_EQ(window->TotalLabel->text(), QStringLiteral("13 frames, 0.54 s at 24 fps"));
    window->FPSSpin->setValue(13);
    EXPECT_EQ(window->TotalLabel->text(), QStringLiteral("13 frames, 1.00 s at 13 fps"));
}

TEST_F(SpliceryWindowTest, TheCommandLineAddsMoviesAndNamesWhatItPassedOver)
{
    const std::string a = movie("a.avi", 2);
    const std::string text = m_folder.file("notes.txt");
    testsupport::writeFileBytes(text, {'x'});
    auto window = openWindow();
    // With the scratch folder as the current folder, the relative "a.avi" resolves to the movie
    // and is stored under its full name.
    const testsupport::CurrentFolder inside(m_folder.path());
    window->addFiles({QStringLiteral("a.avi"), QString::fromStdString(m_folder.file("missing.avi")),
                      QString::fromStdString(text)});
    EXPECT_EQ(window->itemNames(), Names{a}) << "a relative name is made full";
    // Every name that was passed over goes into one message, one problem per line: a missing file,
    // then a name without .AVI. Neither is added.
    EXPECT_EQ(m_prompter.messages, Names{"File Not Found: " + m_folder.file("missing.avi") + "\n" + text +
                                         " does not end with .AVI."});
    // A file that is named .avi but is none stays in the list, saying so.
    const std::string fake = m_folder.file("fake.avi");
    // Four bytes of "RIFF" are not enough for an AVI header. The name still ends in .avi, so the
    // file is added and its facts give the problem.
    testsupport::writeFileBytes(fake, {'R', 'I', 'F', 'F'});
    window->addFiles({QString::fromStdString(fake)});
    EXPECT_EQ(window->factsOf(fake).summary(), "not an AVI file");
    // Only a's 2 frames count, 2 / 24 ≈ 0.083 s shown as 0.08, and a second line counts the file
    // that cannot be joined.
    EXPECT_EQ(window->TotalLabel->text(), QStringLiteral("2 frames, 0.08 s at 24 fps\n1 file cannot be joined"));
}

TEST_F(SpliceryWindowTest, WholeListCommandsAndThePastesAtEitherEnd)
{
    auto window = openWindow();
    ListEditModel& list = window->items();
    // The items are added straight to the model, so no movie files are needed for the list
    // commands.
    for (const char* name : {"/m/c.avi", "/m/A.avi", "/m/b.avi"})
        list.add(name);
    list.setSelected(2, true);
    window->menus().action(kReverseList)->trigger();
    EXPECT_EQ(window->itemNames(), (Names{"/m/b.avi", "/m/A.avi", "/m/c.avi"}));
    EXPECT_EQ(list.selectedCount(), 0) << "the selection is lost";

    window->menus().action(kSortList)->trigger();
    EXPECT_EQ(window->itemNames(), (Names{"/m/A.avi", "/m/b.avi", "/m/c.avi"}));
    list.add("/m/a0.avi");
    // Sorting is done once on command; an item added afterwards goes to the end, out of order.
    EXPECT_EQ(window->itemNames().back(), "/m/a0.avi") << "later additions go to the end";

    // Paste at the beginning keeps the earlier selection and the pasted item joins it.
    list.setSelected(2, true);
    window->menus().action(kCopy)->trigger();
    list.SelectNone();
    list.setSelected(1, true);
    window->menus().action(kPasteAtBeginning)->trigger();
    // The paste puts c in front, which moves b to index 2. Both the pasted item and b are
    // selected.
    EXPECT_EQ(window->itemNames().front(), "/m/c.avi");
    EXPECT_TRUE(list.isSelected(0));
    EXPECT_TRUE(list.isSelected(2)) << "the earlier selection stays";
    // Pasting at the end adds a third selected c, so indices 0, 2 and 5 are selected.
    window->menus().action(kPasteAtEnd)->trigger();
    EXPECT_EQ(window->itemNames().back(), "/m/c.avi");
    EXPECT_EQ(list.selectedCount(), 3);
    // Deleting removes those three, which leaves A, c, a0.
    window->menus().action(kDelete)->trigger();
    EXPECT_EQ(window->itemNames(), (Names{"/m/A.avi", "/m/c.avi", "/m/a0.avi"}));
    window->menus().action(kSelectAll)->trigger();
    EXPECT_EQ(list.selectedCount(), 3);
    window->menus().action(kCut)->trigger();
    EXPECT_EQ(list.count(), 0);
    // After cutting the whole list, pasting into the empty list brings all three back in their
    // order.
    window->menus().action(kPaste)->trigger();
    EXPECT_EQ(window->itemNames(), (Names{"/m/A.avi", "/m/c.avi", "/m/a0.avi"}));
    // The on-screen list box shows the same three rows as the model.
    EXPECT_EQ(window->LBEdit1->model()->rowCount(), 3);
}

TEST_F(SpliceryWindowTest, F8JoinsTheSourcesThroughTheProgressWindowIntoAMovieFfmpegReads)
{
    const std::string a = movie("a.avi", 4, "40x30");
    const std::string b = movie("b.avi", 3, "64x48");
    auto window = openWindow();
    window->addFiles({QString::fromStdString(a), QString::fromStdString(b)});
    const std::string built = m_folder.file("joined.avi");
    m_prompter.saveAnswers.push_back(built);

    // The build runs inside the key click and only returns when it is done, so these values are
    // gathered during the build by the timer below.
    bool sawWindow = false;
    bool menusOff = false;
    QStringList labelNames;
    QString caption;
    QString destination;
    bool looksAsDesigned = false;
    // With a 0 ms interval the timer fires on each pass of the event loop, which the build keeps
    // running while it works.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        TBuildWnd* progress = window->progressWindow();
        // The probe does nothing until the progress window exists and is shown.
        if (progress == nullptr || !progress->isVisible())
            return;
        sawWindow = true;
        caption = progress->windowTitle();
        // The values are joined with ||, so seeing either menu disabled once during the build is
        // enough.
        menusOff = menusOff || !window->menus().submenu(kProject)->menuAction()->isEnabled() ||
                   !window->menus().submenu(kList)->menuAction()->isEnabled();
        labelNames.clear();
        for (QLabel* label : progress->findChildren<QLabel*>())
            labelNames << label->objectName();
        // The probe keeps the last non-empty destination text and does not let an empty one
        // replace it.
        if (!progress->DestFileLabel->text().isEmpty())
            destination = progress->DestFileLabel->text();
        const QFont font = progress->Comment->font();
        // The window's height must end 8 pixels below the cancel button, and the fonts and
        // alignment are checked in the same pass.
        looksAsDesigned = font.family() == QStringLiteral("Times New Roman") && font.bold() &&
                          font.pixelSize() == 13 && progress->CancelBtn->font().pixelSize() == 29 &&
                          progress->Comment->alignment() == Qt::AlignCenter &&
                          progress->height() == progress->CancelBtn->y() + progress->CancelBtn->height() + 8;
    });
    probe.start(0);
    QWidget* focused = QApplication::focusWidget();
    // F8 goes to the focused widget when it belongs to the window, and to the window itself
    // otherwise, so the shortcut is handled as it would be for a user's key press.
    QTest::keyClick(focused != nullptr && focused->window() == window.get() ? focused : window.get(), Qt::Key_F8);
    probe.stop();

    ASSERT_EQ(m_prompter.saveRequests.size(), 1u);
    EXPECT_EQ(m_prompter.saveRequests[0].title, "Make True Color AVI ...");
    // The warnings are still on in this test, so the save dialog asks before replacing a file.
    EXPECT_TRUE(m_prompter.saveRequests[0].promptOverwrite);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(caption, QStringLiteral("Building"));
    EXPECT_EQ(labelNames, (QStringList{"SourceAVIlabel", "SourceFrameLabel", "SourceTotalLabel", "Label1", "Comment",
                                       "Label2", "DestFileLabel", "FrameLabel", "Bytes", "PalLabel"}));
    EXPECT_EQ(destination, QString::fromStdString("Writing " + built));
    EXPECT_TRUE(looksAsDesigned) << "Times New Roman bold 13 px, centred, an X of 29 px, ending below it";
    EXPECT_TRUE(menusOff);
    // Once the build ends, the progress window is gone and the menus are enabled again.
    EXPECT_EQ(window->progressWindow(), nullptr);
    EXPECT_TRUE(window->menus().submenu(kProject)->menuAction()->isEnabled());
    EXPECT_EQ(window->maker().LastOutcome, MergeMaker::Outcome::Built);

    // Seven true-colour frames at the first source's size and the window's 24 a second.
    const auto video = testsupport::demuxVideo(built);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(video.times.size(), 7u);
    // A time base of 24 comes from the rate spinner's default, not from the sources' 10 fps.
    EXPECT_EQ(video.timeBaseDen, 24);
    // The 4 + 3 = 7 frames all decode at the first source's 40x30, including b's frames, which
    // were 64x48.
    const auto frames = testsupport::decodeWithFfmpeg(m_folder, built, 40, 30);
    EXPECT_EQ(frames.size(), 7u);
    EXPECT_EQ(window->factsOf(built).summary(), "7 frames, 40x30, 24 fps, uncompressed 24-bit");
    // With the player left on, the finished movie is opened once.
    EXPECT_EQ(m_player.opened, Names{built});
}

TEST_F(SpliceryWindowTest, EscapeCancelsTheBuildAndClosingMeanwhileWaitsForItToStop)
{
    const std::string a = movie("long.avi", 40);
    auto window = openWindow();
    window->addFiles({QString::fromStdString(a)});
    // Turning off the warnings and the player means no question is asked and no movie is opened
    // during these builds.
    window->menus().action(kOverwriteWarnings)->trigger();
    window->menus().action(kAutoPlay)->trigger();

    // Five frames into each build, `act` runs once.
    const auto buildAndAct = [&](const std::string& built, const std::function<void(TBuildWnd&)>& act) {
        m_prompter.saveAnswers.push_back(built);
        int ticks = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            TBuildWnd* progress = window->progressWindow();
            // The tick count only rises while the progress window is shown, so act runs exactly
            // once, on the fifth tick.
            if (progress != nullptr && progress->isVisible() && ++ticks == 5)
                act(*progress);
        });
        probe.start(0);
        // The menu trigger returns only after the build has stopped, whether it finished or was
        // cancelled.
        window->menus().action("&Make |256 color AVI")->trigger();
        probe.stop();
        const auto video = testsupport::demuxVideo(built);
        // A cancelled build still leaves a movie that can be read, with between 1 and 39 of the 40
        // frames.
        EXPECT_TRUE(video.opened);
        EXPECT_GT(video.times.size(), 0u);
        EXPECT_LT(video.times.size(), 40u);
    };

    buildAndAct(m_folder.file("escaped.avi"), [](TBuildWnd& progress) {
        EXPECT_EQ(progress.CancelBtn->text(), QStringLiteral("X"));
        QTest::keyClick(&progress, Qt::Key_Escape);
    });
    EXPECT_EQ(window->maker().LastOutcome, MergeMaker::Outcome::Cancelled);
    EXPECT_FALSE(m_prompter.saveRequests.back().promptOverwrite);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(m_player.opened.empty());

    // The flag starts true, so the check below also fails if act never ran.
    bool closedDuringBuild = true;
    // close() is refused while the build runs. The window closes once the build has stopped.
    buildAndAct(m_folder.file("closed.avi"), [&](TBuildWnd&) { closedDuringBuild = window->close(); });
    EXPECT_FALSE(closedDuringBuild) << "the window stays until the build stopped";
    EXPECT_EQ(window->maker().LastOutcome, MergeMaker::Outcome::Cancelled);
    EXPECT_FALSE(window->isVisible()) << "then it closed";
    // The settings were written by that deferred close, with Overwrite=1 because the warnings were
    // turned off.
    EXPECT_NE(m_folders.readSettings("Seamwork.Ini").find("Overwrite=1"), std::string::npos);
}

} // namespace
