// Packreel's window on the offscreen platform: its controls, captions and hints as designed, the
// buttons following the file list's selection, what the chosen movie is, choosing a movie by name
// or by dropping it, the edges that drag, the About box, and saves from the buttons through the
// progress gauge to movies that FFmpeg reads.

#include "compressor/ui/form1.h"

#include "components/abitbtn.h"
#include "components/acheck.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrfilelistbox.h"
#include "components/mrfiltercombobox.h"
#include "components/mrpanel.h"
#include "platform/compressionchooser.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/utsname.h>
#include <vector>

using testsupport::ScratchFolder;

namespace {

// Each window a test opens is a local variable, so it is destroyed before these members. The
// scripted prompter and shell opener therefore stay installed for as long as any window can call
// them.
class PackreelWindowTest : public ::testing::Test {
protected:
    // 12 frames at 12 a second, 32 x 24, Motion JPEG, with a second of 22 kHz sound unless `silent`.
    std::string movie(const std::string& name, bool silent = false)
    {
        const std::string path = m_folder.file(name);
        // The sound input carries its own -c:a option. A silent movie leaves out the second input
        // altogether.
        const std::string sound = silent ? "" : "-f lavfi -i sine=sample_rate=22050:duration=1 -c:a pcm_s16le ";
        EXPECT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                                          "testsrc2=size=32x24:rate=12:duration=1 " +
                                          sound + "-c:v mjpeg '" + path + "'"),
                  0);
        // The path is returned even if ffmpeg failed; the failure is recorded above, and later
        // checks on the file fail.
        return path;
    }
    // Shows the window and waits until it is active, so that simulated clicks and focus reach it.
    // If it never becomes active, the failure is recorded, but the window is still returned.
    std::unique_ptr<TForm1> openWindow()
    {
        auto window = std::make_unique<TForm1>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    // Converts between std::string and QString for comparisons with paths.
    static QString q(const std::string& text) { return QString::fromStdString(text); }
    static std::string s(const QString& text) { return text.toStdString(); }

    ScratchFolder m_folder;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingOpener m_player;
    ScopedShellOpener m_scopedPlayer{m_player};
};

TEST_F(PackreelWindowTest, ControlsCaptionsAndHintsStandAsDesigned)
{
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Packreel"));
    EXPECT_EQ(window->size(), QSize(278, 400));
    EXPECT_EQ(window->font().pixelSize(), 13);

    // Each control's object name and tooltip are checked against the designed ones.
    const struct {
        QWidget* control;
        const char* name;
        const char* hint;
    } controls[] = {
        {window->ABitbtn1, "ABitbtn1", "Compress + Save"},
        {window->ABitbtn2, "ABitbtn2", "Merge with wave file + Save (Full Frames Uncompressed)"},
        {window->ABitbtn3, "ABitbtn3", "Merge with wave file + compress + save"},
        {window->MRDriveCombobox1, "MRDriveCombobox1", "The drive where the AVI is located."},
        {window->MRDirectoryListbox1, "MRDirectoryListbox1", "The directory where the AVI is located."},
        {window->MRFileListBox1, "MRFileListBox1", "Where to select the source AVI."},
        {window->Spawn, "Spawn", "Start the multimedia player with the new AVI after compressing?"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.control->toolTip(), QString::fromLatin1(c.hint)) << c.name;
    }
    EXPECT_EQ(window->Label2->text(), QStringLiteral("Source AVI:"));
    EXPECT_EQ(window->MRFileListBox1->Mask(), QStringLiteral("*.AVI"));
    EXPECT_EQ(window->MRFilterCombobox1->Filter(), QStringLiteral("AVI (*.AVI)|*.AVI|All files (*.*)|*.*"));
    EXPECT_EQ(window->Spawn->text(), QStringLiteral("Spawn"));
    EXPECT_TRUE(window->Spawn->isChecked());

    // From top to bottom: the buttons, the browser, the check box at the bottom of the window.
    EXPECT_EQ(window->ButtonPanel->height(), 41);
    // The progress panel, MRPanel1, starts hidden. Its height of 37 is close to the button
    // panel's, and it takes the buttons' place during a save.
    EXPECT_EQ(window->ButtonPanel->y(), 0);
    EXPECT_FALSE(window->MRPanel1->isVisible());
    EXPECT_EQ(window->MRPanel1->height(), 37);
    EXPECT_EQ(window->MRPanel2->y(), 41);
    // Spawn ends at the bottom of the central widget, and the browser panel runs down to meet it,
    // with no gap at either end.
    EXPECT_EQ(window->Spawn->y() + window->Spawn->height(), window->centralWidget()->height());
    EXPECT_EQ(window->MRPanel2->y() + window->MRPanel2->height(), window->Spawn->y());
    EXPECT_EQ(window->MRDirectoryListbox1->height(), 70);
    EXPECT_LT(window->Label2->y(), window->MRDriveCombobox1->y());
    EXPECT_LT(window->MRDriveCombobox1->y(), window->MRDirectoryListbox1->y());
    EXPECT_EQ(window->MRFileListBox1->y(), window->MRDirectoryListbox1->y() + window->MRDirectoryListbox1->height());
    EXPECT_LT(window->MRFileListBox1->y(), window->MRFilterCombobox1->y());
    // QRect::bottom() is top + height − 1, so 1 is added to match the combo box's y + height.
    EXPECT_EQ(window->MRFilterCombobox1->y() + window->MRFilterCombobox1->height(),
              window->MRPanel2->contentsRect().bottom() + 1);

    // The gauge: 0 to 100, red on black, filling the progress panel beside the cancel button.
    EXPECT_EQ(window->Gauge1->minimum(), 0);
    EXPECT_EQ(window->Gauge1->maximum(), 100);
    // At 200 pixels wide and half full, the sample at x = 25 falls in the filled part and the
    // sample at x = 175 in the empty part.
    window->Gauge1->setValue(50);
    window->Gauge1->resize(200, 37);
    const QImage gauge = window->Gauge1->grab().toImage();
    const QColor filled = gauge.pixelColor(gauge.width() / 8, gauge.height() / 2);
    const QColor empty = gauge.pixelColor(gauge.width() * 7 / 8, gauge.height() / 2);
    EXPECT_TRUE(filled.red() > 200 && filled.green() < 60 && filled.blue() < 60) << filled.name().toStdString();
    EXPECT_TRUE(empty.red() < 40 && empty.green() < 40 && empty.blue() < 40) << empty.name().toStdString();
    EXPECT_EQ(window->CancelBtn->parentWidget(), window->MRPanel1);
    EXPECT_EQ(window->Gauge1->parentWidget(), window->MRPanel1);

    // The pop-up menu of the panels and buttons has its one item.
    ASSERT_EQ(window->PopupMenu1->actions().size(), 1);
    EXPECT_EQ(window->PopupMenu1->actions().front()->text(), QStringLiteral("About Packreel"));
    // Qt::CustomContextMenu makes each widget emit customContextMenuRequested rather than show a
    // default menu.
    for (QWidget* owner : {static_cast<QWidget*>(window->ButtonPanel), static_cast<QWidget*>(window->ABitbtn2),
                           static_cast<QWidget*>(window->MRPanel2)})
        EXPECT_EQ(owner->contextMenuPolicy(), Qt::CustomContextMenu) << owner->objectName().toStdString();
}

// Each button gets a third of the panel's width inside its bevels and borders. The integer
// division drops any remainder, and the buttons sit side by side with no gap.
TEST_F(PackreelWindowTest, TheThreeButtonsShareThePanelsWidth)
{
    auto window = openWindow();
    for (const int windowWidth : {278, 400, 301}) {
        SCOPED_TRACE(windowWidth);
        window->resize(windowWidth, 400);
        // The resize takes effect only once its events are processed.
        QCoreApplication::processEvents();
        TMRPanel* panel = window->ButtonPanel;
        ASSERT_EQ(panel->width(), windowWidth);
        const int w = (panel->width() - 2 * panel->BevelWidth() - 2 * panel->BorderWidth()) / 3;
        EXPECT_EQ(window->ABitbtn1->width(), w);
        EXPECT_EQ(window->ABitbtn2->width(), w);
        EXPECT_EQ(window->ABitbtn3->width(), w);
        EXPECT_EQ(window->ABitbtn2->x(), window->ABitbtn1->x() + w);
        EXPECT_EQ(window->ABitbtn3->x(), window->ABitbtn2->x() + w);
    }
}

// The three buttons are enabled only while a file is selected. Changing folder or filter clears
// the selection, and FactsLabel describes the selected file.
TEST_F(PackreelWindowTest, TheButtonsFollowTheSelectionAndTheMovieSaysWhatItIs)
{
    const std::string sound = movie("with sound.avi");
    movie("LOUD.AVI", true);
    // notes.txt is hidden by the AVI mask until the all-files filter is chosen below.
    std::ofstream(m_folder.file("notes.txt")) << "not a movie";
    auto window = openWindow();
    window->MRDirectoryListbox1->setDirectory(q(m_folder.path().string()));
    // The mask takes AVI names in any case.
    EXPECT_EQ(window->MRFileListBox1->Items(), (QStringList{"LOUD.AVI", "with sound.avi"}));
    const auto enabled = [&] {
        return std::vector<bool>{window->ABitbtn1->isEnabled(), window->ABitbtn2->isEnabled(),
                                 window->ABitbtn3->isEnabled()};
    };
    // A folder newly set has nothing selected, so all three buttons are disabled.
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    EXPECT_TRUE(window->selectedFile().isEmpty());

    // A click on a row selects it.
    QListView* list = window->MRFileListBox1;
    // Row 1 is "with sound.avi"; its rectangle is also used for the double-click further down.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(enabled(), std::vector<bool>(3, true));
    EXPECT_EQ(s(window->selectedFile()), sound);
    // Numbers stay with their units (joined by no-break spaces) when the lines wrap.
    const auto shown = [&] { return s(window->FactsLabel->text().replace(QChar(0x00A0), QLatin1Char(' '))); };
    // 12 frames at 12 frames a second gives the 1.0 s shown.
    EXPECT_EQ(shown(), "MJPG, 32x24, 12 fps\n12 frames, 1.0 s\nSound: PCM 16-bit, 22050 Hz, mono");
    // Row 0 is the silent LOUD.AVI.
    window->MRFileListBox1->setItemIndex(0);
    EXPECT_EQ(shown(), "MJPG, 32x24, 12 fps\n12 frames, 1.0 s\nSound: no sound");
    // In a narrow window the facts wrap, and the file list gives them the room.
    window->resize(165, 400);
    QCoreApplication::processEvents();
    QLabel* facts = window->FactsLabel;
    // At 165 pixels the three lines wrap into more than three lines. The label takes exactly its
    // heightForWidth, and the file list ends where the label begins.
    EXPECT_GT(facts->height(), 3 * facts->fontMetrics().lineSpacing());
    EXPECT_EQ(facts->height(), facts->heightForWidth(facts->width()));
    EXPECT_EQ(window->MRFileListBox1->y() + window->MRFileListBox1->height(), facts->y());
    // Back to the first width, so the row rectangle taken earlier still lies over row 1.
    window->resize(278, 400);

    // A double-click on a movie is the first button: the compression dialog comes (and is cancelled).
    ScriptedCompressionChooser::Answer cancel;
    cancel.confirm = false;
    ScriptedCompressionChooser chooser(cancel);
    const ScopedCompressionChooser scopedChooser(chooser);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(chooser.timesAsked(), 1);
    EXPECT_TRUE(m_prompter.saveRequests.empty());

    // Another folder, or another filter, leaves nothing selected.
    window->MRFilterCombobox1->setCurrentIndex(1);
    EXPECT_EQ(window->MRFileListBox1->Items(), (QStringList{"LOUD.AVI", "notes.txt", "with sound.avi"}));
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    window->MRFileListBox1->setItemIndex(1);
    EXPECT_EQ(enabled(), std::vector<bool>(3, true));
    // A file that is not an AVI still enables the buttons; only its description says what it is.
    EXPECT_EQ(window->FactsLabel->text(), QStringLiteral("not an AVI file"));
    window->MRDirectoryListbox1->setDirectory(q(m_folder.path().parent_path().string()));
    EXPECT_EQ(enabled(), std::vector<bool>(3, false));
    EXPECT_TRUE(window->selectedFile().isEmpty());
}

// selectSource moves the directory list to the file's folder, and switches to the all-files filter
// when the mask would hide the name.
TEST_F(PackreelWindowTest, AMovieNamedOrDroppedIsSelectedInItsFolder)
{
    const std::string a = movie("a.avi", true);
    std::filesystem::create_directory(m_folder.file("inner"));
    const std::string inner = m_folder.file("inner/b.avi");
    std::filesystem::copy_file(a, inner);
    // A movie whose name the AVI mask hides.
    const std::string hidden = m_folder.file("inner/c.avi.bak");
    std::filesystem::copy_file(a, hidden);
    std::ofstream(m_folder.file("notes.avi")) << "hello";
    auto window = openWindow();

    EXPECT_TRUE(window->selectSource(q(a)));
    EXPECT_EQ(window->MRDirectoryListbox1->Directory(), q(m_folder.path().string()));
    EXPECT_EQ(s(window->selectedFile()), a);
    EXPECT_TRUE(window->ABitbtn1->isEnabled());

    EXPECT_TRUE(window->selectSource(q(hidden)));
    EXPECT_EQ(s(window->selectedFile()), hidden);
    EXPECT_EQ(window->MRFilterCombobox1->currentIndex(), 1) << "all files are shown";

    // Dropped on the window: the first file is the one chosen. (Qt hands a drop only to the
    // target of a real drag, so the dropped names are given as the drop gives them.)
    window->DropFiles({q(inner), q(a)});
    EXPECT_EQ(s(window->selectedFile()), inner);
    EXPECT_TRUE(m_prompter.messages.empty());

    // What cannot be chosen is said, and the selection stays.
    const std::string missing = m_folder.file("gone.avi");
    // Neither a missing path nor a folder can be chosen; both are reported as File Not Found. A
    // dropped file that is not an AVI brings its own message. None of these changes the selection.
    EXPECT_FALSE(window->selectSource(q(missing)));
    EXPECT_FALSE(window->selectSource(q(m_folder.file("inner"))));
    window->DropFiles({q(m_folder.file("notes.avi"))});
    EXPECT_EQ(m_prompter.messages,
              (std::vector<std::string>{"File Not Found: " + missing, "File Not Found: " + m_folder.file("inner"),
                                        m_folder.file("notes.avi") + " cannot be compressed: not an AVI file."}));
    EXPECT_EQ(s(window->selectedFile()), inner);
}

TEST_F(PackreelWindowTest, TheBrowsersEdgesDrag)
{
    auto window = openWindow();
    // Press, move and release are sent to one widget, and the events are then processed so the
    // layout follows.
    const auto drag = [](QWidget* surface, QPoint from, QPoint by) {
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + by);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + by);
        QCoreApplication::processEvents();
    };
    // The directory list's lower edge makes it taller; the file list fills the space below it.
    TMRDirectoryListbox* folders = window->MRDirectoryListbox1;
    // A point 3 pixels above the lower edge counts as the edge, while one 10 pixels above counts
    // as the list itself.
    EXPECT_EQ(folders->hitTest(QPoint(40, folders->height() - 3)), HTBOTTOM);
    EXPECT_EQ(folders->hitTest(QPoint(40, folders->height() - 10)), HTCLIENT);
    const int filesBottom = window->MRFileListBox1->y() + window->MRFileListBox1->height();
    QWidget* surface = folders->viewport();
    // The press goes to the viewport, so the edge point is mapped from the list's coordinates. A
    // 30-pixel drag takes the height from 70 to 100.
    drag(surface, surface->mapFrom(folders, QPoint(40, folders->height() - 3)), QPoint(0, 30));
    EXPECT_EQ(folders->height(), 100);
    EXPECT_EQ(window->MRFileListBox1->y(), folders->y() + folders->height());
    // The file list's bottom does not move, so the list loses the 30 pixels its top moved down.
    EXPECT_EQ(window->MRFileListBox1->y() + window->MRFileListBox1->height(), filesBottom);

    // The browser fills the window: its right edge drags the window's.
    TMRPanel* browser = window->MRPanel2;
    EXPECT_EQ(browser->hitTest(QPoint(browser->width() - 2, 200)), HTRIGHT);
    EXPECT_EQ(browser->hitTest(QPoint(browser->width() - 9, 200)), HTCLIENT);
    // Dragging the browser's right edge 40 pixels left shrinks the window from 278 to 238, and
    // both panels follow the new width.
    drag(browser, QPoint(browser->width() - 2, 200), QPoint(-40, 0));
    EXPECT_EQ(window->width(), 278 - 40);
    EXPECT_EQ(browser->width(), window->width());
    EXPECT_EQ(window->ButtonPanel->width(), window->width());
}

TEST_F(PackreelWindowTest, AboutNamesTheProgramItsVersionAndTheKernel)
{
    // The version is set before the window is built and cleared at the end, so other tests see
    // none.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6"));
    auto window = openWindow();
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    int major = 0;
    int minor = 0;
    // Only the major and minor numbers of the kernel release are expected; anything after them is
    // ignored.
    ASSERT_EQ(std::sscanf(names.release, "%d.%d", &major, &minor), 2);
    const std::string expected =
        "Packreel\nVersion 4.5.6\nLinux " + std::to_string(major) + "." + std::to_string(minor);
    // The action is triggered directly, without opening the menu.
    window->PopupMenu1->actions().front()->trigger();
    EXPECT_EQ(m_prompter.messages, std::vector<std::string>{expected});
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(PackreelWindowTest, ASaveShowsTheGaugeInsteadOfTheButtonsAndWritesAMovieFfmpegReads)
{
    const std::string source = movie("source.avi");
    const std::string output = m_folder.file("new.avi");
    auto window = openWindow();
    ASSERT_TRUE(window->selectSource(q(source)));
    ScriptedCompressionChooser::Answer answer;
    answer.fccHandler = mmioFOURCC('F', 'M', 'P', '4');
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    m_prompter.saveAnswers = {output};

    // What the window shows at each step of the gauge.
    std::vector<int> gauge;
    bool gaugeShownAlone = true;
    QObject::connect(window->Gauge1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        // Not the gauge put back to 0 once the progress panel has gone.
        if (!window->running() || value == 0)
            return;
        gauge.push_back(value);
        gaugeShownAlone = gaugeShownAlone && window->MRPanel1->isVisible() && !window->ButtonPanel->isVisible();
    });
    // The whole save runs inside this click, so every check below sees it finished.
    QTest::mouseClick(window->ABitbtn1, Qt::LeftButton);

    EXPECT_EQ(chooser.timesAsked(), 1);
    ASSERT_EQ(m_prompter.saveRequests.size(), 1u);
    EXPECT_EQ(m_prompter.saveRequests[0].title, "Save New Compressed AVI as ...");
    EXPECT_EQ(window->job().LastOutcome, PackJob::Outcome::Saved);
    // At least three gauge steps show the progress was reported along the way, not only at the
    // end.
    EXPECT_GE(gauge.size(), 3u);
    EXPECT_TRUE(gaugeShownAlone) << "the gauge replaces the buttons while the file is written";
    EXPECT_FALSE(window->MRPanel1->isVisible());
    EXPECT_TRUE(window->ButtonPanel->isVisible());
    // After the save the gauge is back at 0, the progress panel is hidden and the buttons are
    // shown.
    EXPECT_EQ(window->Gauge1->value(), 0);
    const testsupport::DecodedVideo video = testsupport::decodeVideoFile(output);
    EXPECT_EQ(video.codecName, "mpeg4");
    EXPECT_EQ(video.frames.size(), 12u);
    EXPECT_EQ(video.decodeErrors, 0);
    EXPECT_TRUE(testsupport::readAudioFile(output).bytes == testsupport::readAudioFile(source).bytes);
    EXPECT_EQ(m_player.opened, std::vector<std::string>{output}) << "Spawn is checked";
    // The new movie is listed beside the source, which stays selected.
    EXPECT_TRUE(window->MRFileListBox1->Items().contains(QStringLiteral("new.avi")));
    EXPECT_EQ(s(window->selectedFile()), source);
}

TEST_F(PackreelWindowTest, TheCancelButtonAndClosingStopTheSave)
{
    const std::string source = movie("source.avi");
    const std::string wave = m_folder.file("tune.wav");
    ASSERT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 '" + wave + "'"), 0);
    const std::string output = m_folder.file("new.avi");
    auto window = openWindow();
    ASSERT_TRUE(window->selectSource(q(source)));
    // With Spawn unchecked, the partial movie must not be opened.
    window->Spawn->setChecked(false);

    // Halfway through, the cancel button is pressed; then, in the next save, the window is closed.
    std::function<void()> atHalf;
    // std::exchange empties atHalf before calling it. Later gauge steps, including any that come
    // while the click or close is being handled, therefore do not run it again.
    QObject::connect(window->Gauge1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value >= 50 && atHalf)
            std::exchange(atHalf, nullptr)();
    });
    // The cancel button is clicked from inside the gauge's signal, while the save is still in
    // progress.
    atHalf = [&] { QTest::mouseClick(window->CancelBtn, Qt::LeftButton); };
    m_prompter.openAnswers = {wave};
    m_prompter.saveAnswers = {output};
    window->ABitbtn2->click();
    EXPECT_EQ(window->job().LastOutcome, PackJob::Outcome::Cancelled);
    const testsupport::DecodedVideo partial = testsupport::decodeVideoFile(output);
    EXPECT_GE(partial.frames.size(), 6u);
    EXPECT_LT(partial.frames.size(), 12u);
    EXPECT_TRUE(m_player.opened.empty()) << "Spawn is not checked";
    EXPECT_TRUE(window->ButtonPanel->isVisible());

    // Closing the window mid-save must also end the save as Cancelled.
    atHalf = [&] { window->close(); };
    m_prompter.openAnswers = {wave};
    m_prompter.saveAnswers = {output};
    window->ABitbtn2->click();
    EXPECT_EQ(window->job().LastOutcome, PackJob::Outcome::Cancelled);
    EXPECT_FALSE(window->isVisible()) << "the window closes once the save has stopped";
}

} // namespace
