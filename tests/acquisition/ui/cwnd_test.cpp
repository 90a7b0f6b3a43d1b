// The capture tool's windows on the offscreen platform: their controls, captions and hints, the
// options and the settings they keep, what happens without an X11 session, and (with a private
// Xvfb, skipped when Xvfb is not installed) the drags and buttons grabbing windows of known
// colours to the temporary files, the clipboard and a PDF printer.

#include "acquisition/ui/cwnd.h"
#include "acquisition/ui/cwndopts.h"
#include "builder/framelist.h"
#include "components/abitbtn.h"
#include "components/acheck.h"
#include "components/aspeedbutton.h"
#include "components/aspinedit.h"
#include "components/mrpanel.h"
#include "components/roll.h"
#include "components/speedbutton.h"
#include "imaging/dib.h"
#include "imaging/scratchnames.h"
#include "imaging/ui/imageprinter.h"
#include "platform/prompter.h"
#include "support/scratchfolder.h"
#include "support/xvfbserver.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Records what the capture tool asks of the main window.
class RecordingHost : public CaptureHost {
public:
    FrameList& captureFrames() override { return frames; }
    void captureFramesChanged() override { shown.push_back(frames.names().currentItem()); }
    void setMainCaption(const std::string& caption) override { mainCaptions.push_back(caption); }
    void hideProgramWindows() override { events.push_back("hide"); }
    void showProgramWindows(bool bringToFront) override { events.push_back(bringToFront ? "show+raise" : "show"); }

    FrameList frames;
    std::vector<int> shown;
    std::vector<std::string> mainCaptions;
    std::vector<std::string> events;
};

class CaptureWindowTest : public testing::Test {
protected:
    void SetUp() override { InitScratchNames(); }
    void TearDown() override
    {
        DeleteTempNames();
        QApplication::processEvents();
    }

    ScratchFolder m_folder;
    FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scoped{m_prompter};
    // No desktop of the machine running the tests is touched: each test says which X display
    // it means, and no Wayland session is assumed.
    ScopedEnvironment m_display{"DISPLAY", nullptr};
    ScopedEnvironment m_session{"XDG_SESSION_TYPE", nullptr};
    RecordingHost m_host;
};

TEST_F(CaptureWindowTest, ControlsCaptionsAndHints)
{
    TCWnd capture(m_host);
    EXPECT_FALSE(capture.isVisible());
    EXPECT_EQ(capture.windowTitle(), QStringLiteral("Capture"));
    EXPECT_TRUE(capture.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(capture.parentWidget(), nullptr);

    const QStringList destinations = {
        "Save as Temp. File + Add Link", "Save + Add Link", "Save", "Clipboard", "Print", "Print To Fit"};
    EXPECT_EQ(capture.Roll1->Items(), destinations);
    EXPECT_EQ(capture.Roll1->ItemIndex(), 0);
    EXPECT_EQ(capture.Roll1->toolTip(), QStringLiteral("Press the Left Button to roll this list"));

    const std::pair<QWidget*, const char*> hints[] = {
        {capture.SelectPanel, "Press the right button to turn off hints"},
        {capture.CapturePanel, "Press the right button to turn off hints"},
        {capture.Image1, "Sets the window you are going to capture: Press the left mouse, hold It, move the cursor, "
                         "and release"},
        {capture.Image2, "Captures a window: press the left mouse button, hold It, move to the location,  and release"},
        {capture.BitBtn1, "Captures  (or recaptures) "},
        {capture.bitbtn2, "Captures or recaptures ( inside the windows frame)"},
        {capture.BitBtn3, "Capture the screen"},
        {capture.BitBtn4, "Repaints last captured area."},
        {capture.BitBtn5, "capture options"},
    };
    for (const auto& [widget, hint] : hints)
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(hint)) << widget->objectName().toStdString();

    QStringList menu;
    for (const QAction* action : capture.PopupMenu1->actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{"About", "close"}));

    // The button row takes half the height, its seven controls a seventh of its width each.
    capture.showTool();
    capture.resize(357, 120);
    QApplication::processEvents();
    EXPECT_EQ(capture.MRPanel3->height(), 60);
    const QWidget* row[] = {capture.SelectPanel, capture.CapturePanel, capture.BitBtn1, capture.bitbtn2,
                            capture.BitBtn3,     capture.BitBtn4,      capture.BitBtn5};
    const int w = capture.MRPanel3->width() / 7;
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ(row[index]->geometry(), QRect(index * w, 0, w, 60)) << index;
    EXPECT_GT(capture.Roll1->height(), 0);
    EXPECT_GE(capture.Roll1->y(), capture.MRPanel3->height());

    capture.About1Click();
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    EXPECT_NE(m_prompter.messages[0].find("Snapwell"), std::string::npos);
}

TEST_F(CaptureWindowTest, OptionsAreReadChangedAtOnceAndWrittenWhenTheWindowCloses)
{
    m_folders.writeSettings("[Capture]\nSetFocus=1\nHide=0\nDelay=250\n");
    TCWnd capture(m_host);
    EXPECT_TRUE(capture.options().activate);
    EXPECT_FALSE(capture.options().hide);
    EXPECT_EQ(capture.options().delayMs, 250);
    capture.showTool();

    capture.Bitbtn5Click();
    QPointer<TCwndOpts> options = capture.optionsWindow();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Capture Options"));
    EXPECT_EQ(options->SetFocus->text(), QStringLiteral("Activate Window  Before Capturing"));
    EXPECT_EQ(options->Hide->text(), QStringLiteral("Hide Windows Before Capturing"));
    EXPECT_EQ(options->DelayLabel->text(), QStringLiteral("Delay: "));
    EXPECT_EQ(options->MillisecondsLabel->text(), QStringLiteral("Milliseconds Before Capturing"));
    EXPECT_EQ(options->ABitbtn1->text(), QStringLiteral("OK"));
    EXPECT_TRUE(options->SetFocus->isChecked());
    EXPECT_FALSE(options->Hide->isChecked());
    EXPECT_EQ(options->Delay->value(), 250);
    EXPECT_EQ(options->Delay->Increment(), 50);

    // Each control goes to the capture window at once.
    options->Hide->click();
    options->SetFocus->click();
    options->Delay->setValue(400);
    EXPECT_TRUE(capture.options().hide);
    EXPECT_FALSE(capture.options().activate);
    EXPECT_EQ(capture.options().delayMs, 400);
    // A second press of the button shows the same window.
    capture.Bitbtn5Click();
    EXPECT_EQ(capture.optionsWindow(), options.data());

    // Closing the capture window closes the options window too, and keeps the destination.
    capture.Roll1->setItemIndex(3);
    capture.close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(capture.isVisible());
    EXPECT_EQ(options, nullptr);
    const std::string settings = m_folders.readSettings();
    EXPECT_NE(settings.find("SetFocus=0"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Hide=1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Delay=400"), std::string::npos) << settings;
    capture.showTool();
    EXPECT_EQ(capture.Roll1->ItemIndex(), 3);

    // The OK button closes the options window only.
    capture.Bitbtn5Click();
    options = capture.optionsWindow();
    QTest::mouseClick(options->ABitbtn1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(options, nullptr);
    EXPECT_TRUE(capture.isVisible());
}

TEST_F(CaptureWindowTest, WithoutAnX11SessionEveryCaptureCommandSaysSoAndNothingElseChanges)
{
    TCWnd capture(m_host);
    capture.showTool();
    QTest::mouseClick(capture.BitBtn3, Qt::LeftButton);
    QTest::mouseClick(capture.BitBtn1, Qt::LeftButton);
    QTest::mouseClick(capture.bitbtn2, Qt::LeftButton);
    QTest::mousePress(capture.Image1, Qt::LeftButton);
    EXPECT_FALSE(capture.tracking());
    QTest::mouseRelease(capture.Image1, Qt::LeftButton);
    ASSERT_EQ(m_prompter.messages.size(), 4u);
    for (const std::string& message : m_prompter.messages) {
        EXPECT_EQ(message.rfind(std::string(kCaptureNeedsX11), 0), 0u) << message;
        EXPECT_NE(message.find("DISPLAY"), std::string::npos) << message;
    }
    EXPECT_EQ(m_host.frames.count(), 0);
    EXPECT_EQ(m_prompter.beeps, 0);
    EXPECT_EQ(capture.windowTitle(), QStringLiteral("Capture"));

    {
        // A Wayland desktop is no X11 session, even with an X server beside it.
        const ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
        const ScopedEnvironment display("DISPLAY", ":64999");
        QTest::mouseClick(capture.BitBtn3, Qt::LeftButton);
        ASSERT_EQ(m_prompter.messages.size(), 5u);
        EXPECT_NE(m_prompter.messages[4].find("Wayland"), std::string::npos) << m_prompter.messages[4];
    }

    // The rest of the window works on.
    QTest::mouseClick(capture.Roll1, Qt::LeftButton, {}, QPoint(capture.Roll1->width() / 2, 2));
    EXPECT_NE(capture.Roll1->ItemIndex(), 0);
    capture.Bitbtn5Click();
    EXPECT_NE(capture.optionsWindow(), nullptr);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* out)
{
    *out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// A private X server with a red 100x80 window at (40, 30) in a green 2-pixel border, holding a
// blue 30x20 child at (10, 10); the capture window itself stays on the offscreen platform.
class X11CaptureWindowTest : public CaptureWindowTest {
protected:
    void SetUp() override
    {
        CaptureWindowTest::SetUp();
        if (!m_server.running())
            GTEST_SKIP() << m_server.reason();
        m_useServer.emplace("DISPLAY", m_server.display().c_str());
        m_x = std::make_unique<testsupport::XTestClient>(m_server.display());
        ASSERT_TRUE(m_x->connected());
        m_client = m_x->connection();
        m_screen = m_x->screen();
        const testsupport::XTestClient::Scene scene = m_x->putUpScene();
        m_parent = scene.parent;
        m_child = scene.child;
    }
    void TearDown() override
    {
        m_x.reset();
        m_useServer.reset();
        CaptureWindowTest::TearDown();
    }

    // One pixel of the screen as the server has it now.
    Rgb screenPixel(int x, int y)
    {
        std::unique_ptr<X11Windows> display = X11Windows::connect(m_server.display().c_str());
        DisplayBitmap bitmap;
        EXPECT_TRUE(display->grab(ScreenRect{x, y, 1, 1}, bitmap));
        return {bitmap.row(0)[0], bitmap.row(0)[1], bitmap.row(0)[2]};
    }

    // The last image appended, read back from its file.
    struct Appended {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
        Rgb at(int x, int y) const
        {
            const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
            return {pixels[i], pixels[i + 1], pixels[i + 2]};
        }
    };
    Appended lastAppended()
    {
        Appended result;
        const ListEditModel& names = m_host.frames.names();
        EXPECT_GT(names.count(), 0);
        if (names.count() == 0)
            return result;
        TDIB dib;
        EXPECT_TRUE(dib.LoadAndShow(names.text(names.count() - 1)));
        result.width = dib.Bitmap->width();
        result.height = dib.Bitmap->height();
        for (int y = 0; y < result.height; ++y)
            result.pixels.insert(result.pixels.end(), dib.Bitmap->row(y), dib.Bitmap->row(y) + 3 * result.width);
        return result;
    }

    XvfbServer m_server{320, 240};
    std::optional<ScopedEnvironment> m_useServer;
    std::unique_ptr<testsupport::XTestClient> m_x;
    xcb_connection_t* m_client = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_parent = 0;
    xcb_window_t m_child = 0;
};

TEST_F(X11CaptureWindowTest, DraggingOutlinesAndSelectsTheWindowThenTheButtonsGrabIt)
{
    TCWnd capture(m_host);
    capture.showTool();

    // No target yet: a beep, nothing grabbed.
    QTest::mouseClick(capture.BitBtn1, Qt::LeftButton);
    QTest::mouseClick(capture.bitbtn2, Qt::LeftButton);
    EXPECT_EQ(m_prompter.beeps, 2);
    EXPECT_EQ(m_host.frames.count(), 0);

    // The right button does nothing.
    QTest::mousePress(capture.Image1, Qt::RightButton);
    EXPECT_FALSE(capture.tracking());
    QTest::mouseRelease(capture.Image1, Qt::RightButton);

    m_x->movePointer(5, 5);
    QTest::mousePress(capture.Image1, Qt::LeftButton);
    EXPECT_TRUE(capture.tracking());
    m_x->movePointer(122, 92);
    QTest::mouseMove(capture.Image1, QPoint(3, 3));
    EXPECT_EQ(capture.windowTitle(), QStringLiteral("#%1").arg(m_parent));
    // The outline is on the screen over the window's border, and goes with the release.
    EXPECT_EQ(screenPixel(40, 30), (Rgb{255, 0, 127}));
    QTest::mouseRelease(capture.Image1, Qt::LeftButton);
    EXPECT_FALSE(capture.tracking());
    EXPECT_EQ(screenPixel(40, 30), kGreen);
    // The screen's own outline, drawn when the drag began over no window, went when the pointer
    // moved on.
    EXPECT_EQ(screenPixel(1, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(capture.windowTitle(), QStringLiteral("Selected #%1").arg(m_parent));
    EXPECT_EQ(capture.targetWindow(), m_parent);
    EXPECT_EQ(m_host.frames.count(), 0); // selecting grabs nothing

    QTest::mouseClick(capture.bitbtn2, Qt::LeftButton);
    Appended client = lastAppended();
    ASSERT_EQ(client.width, 100);
    ASSERT_EQ(client.height, 80);
    EXPECT_EQ(client.at(0, 0), kRed);
    EXPECT_EQ(client.at(10, 10), kBlue);

    QTest::mouseClick(capture.BitBtn1, Qt::LeftButton);
    Appended window = lastAppended();
    ASSERT_EQ(window.width, 104);
    ASSERT_EQ(window.height, 84);
    EXPECT_EQ(window.at(0, 0), kGreen);
    EXPECT_EQ(window.at(2, 2), kRed);
    EXPECT_EQ(window.at(12, 12), kBlue);

    // Both appended, selected, each shown as it came; the main window came back each time, raised
    // only after the client-area capture.
    EXPECT_EQ(m_host.frames.count(), 2);
    EXPECT_EQ(m_host.frames.names().selectedCount(), 2);
    EXPECT_EQ(m_host.shown, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"show+raise", "show"}));
    EXPECT_EQ(m_host.frames.names().text(1), ScratchDirectory() + "000000t2.BMP");

    // Dragging from the right picture captures the window released over at once.
    QTest::mousePress(capture.Image2, Qt::LeftButton);
    m_x->movePointer(57, 47);
    QTest::mouseRelease(capture.Image2, Qt::LeftButton);
    EXPECT_EQ(capture.targetWindow(), m_child);
    Appended child = lastAppended();
    EXPECT_EQ(child.width, 30);
    EXPECT_EQ(child.height, 20);
    EXPECT_EQ(child.at(29, 19), kBlue);

    // The target gone: a beep again.
    xcb_destroy_window(m_client, m_child);
    m_x->sync();
    QTest::mouseClick(capture.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(m_prompter.beeps, 3);
    EXPECT_EQ(m_host.frames.count(), 3);
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(X11CaptureWindowTest, TheScreenWithHideAndDelayThenTheClipboardAndThePrinter)
{
    TCWnd capture(m_host);
    CaptureOptions options;
    options.hide = true;
    options.delayMs = 150;
    capture.setOptions(options);
    capture.showTool();

    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(capture.BitBtn3, Qt::LeftButton);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"hide", "show+raise"}));
    EXPECT_TRUE(capture.isVisible());
    Appended screen = lastAppended();
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 240);
    EXPECT_EQ(screen.at(40, 30), kGreen);
    EXPECT_EQ(screen.at(45, 35), kRed);
    EXPECT_EQ(screen.at(0, 0), (Rgb{0, 0, 0}));

    // The screen stays the target: the first button grabs it again, the second its client area,
    // which is the screen too.
    capture.setOptions(CaptureOptions{});
    capture.Roll1->setItemIndex(3);
    QTest::mouseClick(capture.bitbtn2, Qt::LeftButton);
    EXPECT_EQ(capture.windowTitle(), QStringLiteral("Captured to Clipboard."));
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(320, 240));
    EXPECT_EQ(copied.pixelColor(45, 35), QColor(255, 0, 0));
    EXPECT_EQ(m_host.frames.count(), 1);

    // The printer: a PDF at screen size, then fitted to the page, each after the print dialog.
    if (std::system("which pdftoppm > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to read the printed pages";
    int dialogs = 0;
    std::string pdf;
    // The program-wide printer must not keep a dialog that refers to this test's locals.
    struct RestoreDialog {
        ~RestoreDialog()
        {
            sharedImagePrinter().setPrintDialog([](QPrinter&, QWidget*) { return false; });
        }
    } restore;
    sharedImagePrinter().setPrintDialog([&](QPrinter& printer, QWidget*) {
        pdf = m_folder.file("print" + std::to_string(++dialogs) + ".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(72);
        return true;
    });
    for (const int destination : {4, 5}) {
        capture.Roll1->setItemIndex(destination);
        QTest::mouseClick(capture.BitBtn1, Qt::LeftButton);
        ASSERT_TRUE(std::filesystem::exists(pdf)) << destination;
        QProcess render;
        const QString prefix = QString::fromStdString(m_folder.file("page" + std::to_string(destination)));
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), QString::fromStdString(pdf), prefix});
        ASSERT_TRUE(render.waitForFinished(60000));
        const QImage page(prefix + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor colour = page.pixelColor(x, y);
                red += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60 ? 1 : 0;
            }
        EXPECT_GT(red, 0) << "the window's red is on the page, destination " << destination;
    }
    EXPECT_EQ(dialogs, 2);
}

} // namespace
