// The save-all window on the offscreen platform: its controls and captions, one window at a time
// and none for an empty list, its settings read and written (with the off-screen place and the
// "Meathod" values it must not trust), and "Save " running the chosen loop through the host.

#include "builder/framelist.h"
#include "builder/framesteadsettings.h"
#include "components/bitbtn.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrradiobutton.h"
#include "imaging/ui/saveallwnd.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "support/dibfixtures.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ScratchFolder;
namespace fs = std::filesystem;

namespace {

// The main window as the save-all window meets it.
class RecordingHost : public SaveAllWindowHost {
public:
    // Returns isBusy, so a test can make the main window busy; BusyMainWindowSavesNothing sets it
    // before the window opens.
    bool busy() const override { return isBusy; }
    FrameList& saveAllFrames() override { return frames; }
    // Overwrite warnings are always on, so a target that already exists is asked about through the
    // scripted prompter, as FileErrorClosesAndTells expects.
    bool saveAllOverwriteWarnings() override { return true; }
    // Each call is kept in order: a save that ran is expected to leave {true, false}, while
    // Cancel, Escape or a busy main window leave it empty.
    void setSaveAllMode(bool on) override { modes.push_back(on); }
    SaveAllLabels saveAllLabels() override { return {}; }
    // Runs pending Qt events, so the window stays live while the save loop runs.
    void saveAllProcessMessages() override { QCoreApplication::processEvents(); }
    bool saveAllCancelled() override { return false; }
    void clearSaveAllCancel() override {}
    void saveAllFramesChanged() override {}

    // Gives the frame names in list order, so a test can see whether a save replaced a name in the
    // frame-file list.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < frames.count(); ++i)
            result.push_back(frames.names().text(i));
        return result;
    }

    // Starts empty; the fixture appends the one frame, and a host with no frames makes showWindow
    // return null.
    FrameList frames;
    bool isBusy = false;
    std::vector<bool> modes;
};

class SaveAllWndTest : public ::testing::Test {
protected:
    // Makes the images and saved folders in the scratch folder, writes an 8 x 6, 24-bit a.bmp and
    // lists it as the host's only frame.
    SaveAllWndTest()
    {
        fs::create_directories(m_images);
        fs::create_directories(m_saved);
        testsupport::writeBmpFile(m_images + "/a.bmp", testsupport::makeTestDib(8, 6, 24, 1, 2));
        m_host.frames.AppendFrame(m_images + "/a.bmp", false);
    }
    // Closes any window a test left open and delivers the deferred deletions, so the next test
    // starts with no existing window.
    ~SaveAllWndTest() override
    {
        if (TSaveAllWnd* window = TSaveAllWnd::existing()) {
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the window over m_owner, or gets the one already open, and waits until it is exposed;
    // a null result is recorded as a failure but still returned, and each caller asserts on it.
    QPointer<TSaveAllWnd> open()
    {
        QPointer<TSaveAllWnd> window = TSaveAllWnd::showWindow(m_host, &m_owner);
        EXPECT_FALSE(window.isNull());
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        }
        return window;
    }
    // Delivers deferred deletions first: only then does the QPointer turn null for a window that
    // deleted itself on closing, and existing() must be cleared with it.
    static void deleted(QPointer<TSaveAllWnd>& window)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the window is deleted when it closes";
        EXPECT_EQ(TSaveAllWnd::existing(), nullptr);
    }
    // Reads the profile back with defaults that no written value matches (place -1, sizes 100000,
    // "?" strings), so every field a test checks must come from what the window wrote.
    SaveAllSettings savedSettings() const
    {
        Profile profile{std::string(kFramesteadProfileName)};
        return SaveAllSettings::read(profile, WindowPlace{-1, -1, -1, -1}, 100000, 100000, "?", "?");
    }

    ScratchFolder m_folder;
    // Built from m_folder, so it must be declared after it; members are initialised in declaration
    // order, and m_images and m_saved also name files in m_folder.
    testsupport::FolderOverride m_folders{m_folder};
    const std::string m_images = m_folder.file("images");
    const std::string m_saved = m_folder.file("saved");
    ScriptedPrompter m_prompter;
    // Takes m_prompter, declared just above; tests read its questions, messages and beeps and
    // script its yes/no answers.
    ScopedPrompter m_scoped{m_prompter};
    RecordingHost m_host;
    // The parent given to showWindow; declared last, so it is the first member destroyed, after
    // the destructor body has closed the window.
    QWidget m_owner;
};

TEST_F(SaveAllWndTest, ControlsAndCaptions)
{
    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->windowTitle(), "SaveAllWnd");
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->FolderGroup->title(), " Folder (to place Image files in) ");
    EXPECT_EQ(window->SaveAllCopyAll->text(), "Copy All Files");
    EXPECT_EQ(window->SaveAllUseJpegs->text(), "Save all as JPEG files (*.JPG)");
    EXPECT_EQ(window->SaveAllUseBitmaps->text(), "Save all as bitmap files (*.BMP)");
    EXPECT_EQ(window->SaveAllUseNumbers->text(), "Save All as numbers (0000001.bmp, etc)");
    EXPECT_EQ(window->SaveAllUpdateLinks->text(), "Replace file names in the frame-file list");
    EXPECT_EQ(window->SaveAllBtn->text(), "Save ");
    EXPECT_EQ(window->SaveAllBtn->Kind(), bkOK);
    EXPECT_EQ(window->SaveAllCancel->Kind(), bkCancel);
    EXPECT_EQ(window->SaveAllDrive->DirList(), window->SaveAllDirBox) << "the drive box steers the folder list";
    EXPECT_TRUE(window->FolderGroup->isAncestorOf(window->SaveAllDirBox));

    // A first run: the design place, "Copy All Files", both boxes clear.
    EXPECT_EQ(window->pos(), QPoint(TSaveAllWnd::kDesignLeft, TSaveAllWnd::kDesignTop));
    EXPECT_EQ(window->size(), QSize(TSaveAllWnd::kDesignWidth, TSaveAllWnd::kDesignHeight));
    // Method 1 is "Copy All Files", checked when the profile holds no "Meathod".
    EXPECT_EQ(window->checkedMethod(), 1);
    EXPECT_FALSE(window->SaveAllUseNumbers->isChecked());
    EXPECT_FALSE(window->SaveAllUpdateLinks->isChecked());

    // The method buttons exclude each other as the user clicks them.
    QTest::mouseClick(window->SaveAllUseBitmaps, Qt::LeftButton);
    // Bitmaps are method 2; the JPEG button below is method 3.
    EXPECT_EQ(window->checkedMethod(), 2);
    QTest::mouseClick(window->SaveAllUseJpegs, Qt::LeftButton);
    EXPECT_EQ(window->checkedMethod(), 3);
    // Checking JPEG clears both other buttons, so at most one method is checked.
    EXPECT_FALSE(window->SaveAllCopyAll->isChecked());
    EXPECT_FALSE(window->SaveAllUseBitmaps->isChecked());
}

TEST_F(SaveAllWndTest, OneWindowAndNoneForAnEmptyList)
{
    RecordingHost empty;
    // A host with no frames gets no window at all, and nothing is recorded as the existing window.
    EXPECT_EQ(TSaveAllWnd::showWindow(empty, &m_owner), nullptr);
    EXPECT_EQ(TSaveAllWnd::existing(), nullptr);

    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    // Minimised first, so the second showWindow must return this same object, not a second window,
    // and restore it.
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(TSaveAllWnd::showWindow(m_host, &m_owner), window.data());
    EXPECT_FALSE(window->isMinimized()) << "shown again, it is restored";

    // Cancel closes the window, and closing deletes it.
    QTest::mouseClick(window->SaveAllCancel, Qt::LeftButton);
    deleted(window);
}

// The "SaveAll" section read when the window is made and written when it closes.
TEST_F(SaveAllWndTest, SettingsRoundTrip)
{
    struct Case {
        const char* what;
        std::string section;
        QPoint place;
        int method;        // the button checked
        int writtenMethod; // "Meathod" after closing
        bool numbers;
        bool links;
        // Whether the section's Dir is shown; when it is not, the folder list shows the folder the
        // process started in.
        bool folderApplied;
    };
    // Left=5000, Top=-3 and Left=-1, Top=5000 both land at (0, 0); with no Left or Top the design
    // place is used; "Meathod" 7 and "abc" both give button 1 and are written back as 1.
    const Case cases[] = {
        {"JPEG, off-screen place", "Left=5000\nTop=-3\nMeathod=3\nNumbers=1\nUpdateLinks=1\nDir=" + m_saved + "\n",
         QPoint(0, 0), 3, 3, true, true, true},
        {"bitmaps", "Left=30\nTop=40\nMeathod=2\nDir=" + m_saved + "\n", QPoint(30, 40), 2, 2, false, false, true},
        {"unknown method", "Left=-1\nTop=5000\nMeathod=7\nNumbers=0\nUpdateLinks=1\n", QPoint(0, 0), 1, 1, false, true,
         false},
        {"missing folder", "Meathod=abc\nDir=" + m_folder.file("gone") + "\n",
         QPoint(TSaveAllWnd::kDesignLeft, TSaveAllWnd::kDesignTop), 1, 1, false, false, false},
    };
    // Taken before any window opens: the folder the list falls back to when Dir is missing or
    // names a folder that does not exist.
    const QString startFolder = QString::fromStdString(fs::current_path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole settings file with a [SaveAll] section of this case's lines only.
        m_folders.writeSettings("[SaveAll]\n" + c.section);
        QPointer<TSaveAllWnd> window = open();
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(window->pos(), c.place);
        EXPECT_EQ(window->checkedMethod(), c.method);
        EXPECT_EQ(window->SaveAllUseNumbers->isChecked(), c.numbers);
        EXPECT_EQ(window->SaveAllUpdateLinks->isChecked(), c.links);
        const QString expectedFolder = c.folderApplied ? QString::fromStdString(m_saved) : startFolder;
        EXPECT_EQ(window->SaveAllDirBox->Directory(), expectedFolder);

        // Closing writes the section that savedSettings reads back below.
        window->close();
        deleted(window);
        const SaveAllSettings saved = savedSettings();
        EXPECT_EQ(saved.Meathod, c.writtenMethod);
        EXPECT_EQ(saved.Numbers, c.numbers);
        EXPECT_EQ(saved.UpdateLinks, c.links);
        // The written Dir is the folder the list showed, the fallback one included.
        EXPECT_EQ(saved.Dir, expectedFolder.toStdString());
        EXPECT_EQ(saved.Drive, "/");
        // The written place is where the window stood, not the Left and Top read, so the
        // off-screen values are not kept.
        EXPECT_EQ(saved.Place.Left, c.place.x());
        EXPECT_EQ(saved.Place.Top, c.place.y());
        // No case gives a width, so the design width is written every time.
        EXPECT_EQ(saved.Place.Width, TSaveAllWnd::kDesignWidth);
    }
}

// "Save " runs the chosen method into the folder shown and closes the window.
TEST_F(SaveAllWndTest, SaveRunsTheChosenLoop)
{
    // JPEG, numbered names and replaced list names, into the saved folder.
    m_folders.writeSettings("[SaveAll]\nMeathod=3\nNumbers=1\nUpdateLinks=1\nDir=" + m_saved + "\n");
    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    QTest::mouseClick(window->SaveAllBtn, Qt::LeftButton);
    deleted(window);
    // Save mode is turned on for the loop and off after it.
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
    // With numbers on, the one frame is saved as 00000001.JPG.
    EXPECT_TRUE(fs::is_regular_file(m_saved + "/00000001.JPG"));
    // UpdateLinks replaced the frame's name with the new file's path.
    EXPECT_EQ(m_host.names(), (std::vector<std::string>{m_saved + "/00000001.JPG"}));
    EXPECT_TRUE(m_prompter.messages.empty());
    // The settings are written when Save closes the window, as when Cancel does.
    EXPECT_EQ(savedSettings().Meathod, 3);
}

// A file error: the window still closes, and the error is shown.
TEST_F(SaveAllWndTest, FileErrorClosesAndTells)
{
    // A folder named a.bmp makes the target exist, so the overwrite question comes, and then the
    // file cannot be created.
    fs::create_directories(m_saved + "/a.bmp");
    // Method 1 copies each file under its own name, so the copy aims at saved/a.bmp.
    m_folders.writeSettings("[SaveAll]\nMeathod=1\nDir=" + m_saved + "\n");
    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    m_prompter.yesNoAnswers = {true}; // overwrite "a.bmp", which is a folder
    QTest::mouseClick(window->SaveAllBtn, Qt::LeftButton);
    deleted(window);
    EXPECT_EQ(m_prompter.questions, (std::vector<std::string>{" Overwrite " + m_saved + "/a.bmp"}));
    EXPECT_EQ(m_prompter.messages, (std::vector<std::string>{"Cannot create file " + m_saved + "/a.bmp"}));
    // Save mode is turned off even though the loop hit an error.
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
    // The frame keeps its old name after the failed save.
    EXPECT_EQ(m_host.names(), (std::vector<std::string>{m_images + "/a.bmp"}));
    // The folder standing at the target is left as it was.
    EXPECT_TRUE(fs::is_directory(m_saved + "/a.bmp"));
}

// Escape closes the window as Cancel does, wherever the focus is; nothing is saved.
TEST_F(SaveAllWndTest, EscapeCancels)
{
    m_folders.writeSettings("[SaveAll]\nDir=" + m_saved + "\n");
    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    // The window must be active for the key click to reach it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    // Focus is put on a child control, so Escape has to close the window from there, not only from
    // the window itself.
    window->SaveAllDirBox->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    deleted(window);
    // No save mode was entered, so no save loop ran.
    EXPECT_TRUE(m_host.modes.empty());
    EXPECT_FALSE(fs::exists(m_saved + "/a.bmp"));
}

// While the main window is busy nothing is saved and the window stays.
TEST_F(SaveAllWndTest, BusyMainWindowSavesNothing)
{
    m_folders.writeSettings("[SaveAll]\nDir=" + m_saved + "\n");
    // Set before opening, so Save finds the main window busy from the start.
    m_host.isBusy = true;
    QPointer<TSaveAllWnd> window = open();
    ASSERT_FALSE(window.isNull());
    QTest::mouseClick(window->SaveAllBtn, Qt::LeftButton);
    // Delivers any deferred deletion, so a window that had closed would show as deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    // Exactly one beep is expected for the refused Save.
    EXPECT_EQ(m_prompter.beeps, 1);
    EXPECT_TRUE(m_host.modes.empty());
    EXPECT_FALSE(fs::exists(m_saved + "/a.bmp"));
}

} // namespace
