// The import window and "&Get images from an AVI ..." on the offscreen platform, over a real movie:
// the window as the user sees it, the open dialog, the busy state and the list afterwards, and the
// "X" button (and Escape) that stops the import with the images so far kept.

#include "acquisition/ui/extractwnd.h"
#include "acquisition/ui/importframeshost.h"
#include "builder/framelist.h"
#include "components/abitbtn.h"
#include "components/mrpanel.h"
#include "imaging/scratchnames.h"
#include "platform/prompter.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class RecordingHost : public ImportFramesHost {
public:
    FrameList& importFrameList() override { return frames; }
    std::string lastFileName() const override { return remembered; }
    void setLastFileName(const std::string& name) override { remembered = name; }
    void setImportBusy(bool busy) override { busyChanges.push_back(busy); }
    void importedFramesChanged() override { refreshedWithCount.push_back(frames.count()); }

    FrameList frames;
    std::string remembered = "*.AVI";
    std::vector<bool> busyChanges;
    std::vector<int> refreshedWithCount;
};

TExtractWnd* shownImportWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TExtractWnd*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

class ExtractWndTest : public ::testing::Test {
protected:
    ExtractWndTest() : m_folders(m_folder), m_scopedPrompter(m_prompter) { InitScratchNames(); }
    ~ExtractWndTest() override { DeleteTempNames(); }

    std::string movie(int frames)
    {
        return makeMovie(m_folder, "movie.avi",
                         "-f lavfi -i testsrc2=size=40x30:rate=10:duration=" + std::to_string(frames / 10.0) +
                             " -c:v mpeg4 -bf 2");
    }

    ScratchFolder m_folder;
    FolderOverride m_folders;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter;
    RecordingHost m_host;
};

TEST_F(ExtractWndTest, TheWindowAsDesigned)
{
    auto* window = new TExtractWnd(nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->windowTitle(), "Importing");
    EXPECT_EQ(window->MRPanel1->BevelWidth(), 4);
    const std::pair<QLabel*, const char*> labels[] = {{window->Label3, "File: Opening ..."},
                                                      {window->Label4, ""},
                                                      {window->Label1, "Importing Frame:"},
                                                      {window->Label2, "Total Frames:"}};
    int above = -1;
    for (const auto& [label, caption] : labels) {
        EXPECT_EQ(label->text(), caption);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().family(), "Times New Roman");
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        EXPECT_GT(label->y(), above); // top to bottom in this order
        above = label->y();
        if (label == window->Label4) {
            EXPECT_GT(window->Gauge1->y(), above); // the gauge between the top and bottom labels
            above = window->Gauge1->y();
        }
    }
    EXPECT_EQ(window->Gauge1->value(), 0);
    EXPECT_EQ(window->CancelBtn->text(), "X");
    EXPECT_EQ(window->CancelBtn->font().pixelSize(), 30);
    EXPECT_TRUE(window->CancelBtn->font().bold());
    EXPECT_GT(window->CancelBtn->y(), window->Label2->y());
    EXPECT_EQ(window->height(), window->CancelBtn->geometry().bottom() + 1 + 8);
    window->show();
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The whole command: the dialog started on the remembered name, busy from the dialog to the end,
// every frame appended, the name remembered, the list shown again, the window gone.
TEST_F(ExtractWndTest, TheCommandImportsEveryFrame)
{
    const std::string path = movie(6);
    ASSERT_FALSE(path.empty());
    m_prompter.openAnswers.push_back(path);
    std::vector<std::string> seenDuringImport;
    QTimer::singleShot(0, [&] {
        if (TExtractWnd* window = shownImportWindow()) {
            seenDuringImport = {window->windowTitle().toStdString(), window->Label3->text().toStdString(),
                                window->Label2->text().toStdString()};
        }
    });
    ExtractImagesFromAVI1Click(m_host, nullptr);

    ASSERT_EQ(m_prompter.openRequests.size(), 1u);
    EXPECT_EQ(m_prompter.openRequests[0].title, " Import Images ...");
    EXPECT_EQ(m_prompter.openRequests[0].filter, "AVI (*.AVI)|*.AVI|All Files (*.*)|*.*");
    EXPECT_EQ(m_prompter.openRequests[0].initialName, "*.AVI");
    EXPECT_EQ(seenDuringImport, (std::vector<std::string>{"Importing", "File: " + path, "Total Images: 6"}));
    EXPECT_EQ(m_host.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_host.remembered, path);
    EXPECT_EQ(m_host.refreshedWithCount, std::vector<int>{6});
    ASSERT_EQ(m_host.frames.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_host.frames.names().text(i), ScratchDirectory() + "000000t" + std::to_string(i + 1) + ".BMP");
        EXPECT_TRUE(std::filesystem::exists(m_host.frames.names().text(i)));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownImportWindow(), nullptr);
}

// The "X" button and Escape stop after the image being saved; the images so far are kept. A
// cancelled dialog imports nothing and leaves the remembered name.
TEST_F(ExtractWndTest, CancelKeepsTheImagesSoFar)
{
    const std::string path = movie(20);
    ASSERT_FALSE(path.empty());
    const std::vector<std::function<void(TExtractWnd&)>> cancels = {
        [](TExtractWnd& window) { QTest::mouseClick(window.CancelBtn, Qt::LeftButton); },
        [](TExtractWnd& window) { QTest::keyClick(&window, Qt::Key_Escape); },
    };
    int expectedCount = 0;
    for (const auto& cancel : cancels) {
        m_prompter.openAnswers.push_back(path);
        // A few events in, once the window is up and active: the image being imported then is
        // the last one kept.
        int ticks = 0;
        int importing = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            TExtractWnd* window = shownImportWindow();
            if (window != nullptr && importing == 0 && ++ticks == 3) {
                importing = window->Label1->text().mid(QStringLiteral("Importing Image: ").size()).toInt();
                cancel(*window);
            }
        });
        probe.start(0);
        ExtractImagesFromAVI1Click(m_host, nullptr);
        probe.stop();
        ASSERT_GT(importing, 0);
        EXPECT_LT(importing, 20);
        expectedCount += importing;
        EXPECT_EQ(m_host.frames.count(), expectedCount);
        EXPECT_TRUE(std::filesystem::exists(m_host.frames.names().text(expectedCount - 1)));
    }

    m_host.busyChanges.clear();
    m_host.remembered = "/last/choice.avi";
    ExtractImagesFromAVI1Click(m_host, nullptr); // no answer: the dialog is cancelled
    EXPECT_EQ(m_prompter.openRequests.back().initialName, "/last/choice.avi");
    EXPECT_EQ(m_host.remembered, "/last/choice.avi");
    EXPECT_EQ(m_host.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_host.frames.count(), expectedCount);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
