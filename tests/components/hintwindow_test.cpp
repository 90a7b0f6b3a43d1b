// The programs' hint window and the application's hints: the window's colour, edge and text,
// the pause before a hint shows, the hint colour applied, and what hides it.

#include "components/applicationhints.h"
#include "components/thehintwindow.h"
#include "qtstrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// kLight and kShadow are installed as the hint's Light and Dark palette colours in the painting
// test, so its edge pixels can be compared with fixed values instead of the platform theme.
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);

// A shown window with a hinted button on the left, a plain label area on the right.
struct HintedWindow {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Build"), &window);
    QWidget* plain = new QWidget(&window);
    HintedWindow()
    {
        window.resize(300, 100);
        button->setGeometry(10, 10, 100, 40);
        button->setToolTip(QStringLiteral("Make 256 Color AVI"));
        plain->setGeometry(150, 10, 100, 40);
        window.show();
        // Waiting for exposure makes sure later mouse moves and grabs reach a window that is
        // really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The pointer starts over the plain area, so it is not already over the button when a test
        // moves onto it.
        QTest::mouseMove(plain, QPoint(50, 20));
    }
};

// Milliseconds from now until the hint shows, or -1 when it has not after `limitMs`.
int msUntilShown(ApplicationHints& hints, int limitMs)
{
    // Polls until the hint appears, measuring the delay from the call.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (hints.shownHint() != nullptr) {
            return static_cast<int>(clock.elapsed());
        }
        // Events are handled in slices of at most 5 ms, so the hint's timer can fire and the
        // measured time runs only about one slice past the real moment.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // A last check after the loop catches a hint that appeared during the final slice; the time
    // returned may then be slightly above limitMs.
    return hints.shownHint() != nullptr ? static_cast<int>(clock.elapsed()) : -1;
}

// Counts exact colour matches over every pixel; the tests use it to require that a colour covers a
// share of the image, e.g. more than w * h / 3 for the fill.
int countColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(TTheHintWindow, IsALightYellowBorderlessPopupWithBoldWhiteText)
{
    QWidget window;
    TTheHintWindow hint(&window);
    EXPECT_EQ(hint.Color(), QColor(255, 255, 128));
    EXPECT_EQ(hint.FontColor(), QColor(Qt::white));
    EXPECT_TRUE(hint.font().bold());
    EXPECT_TRUE(hint.isWindow());
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes no input";
    // The hint is a top-level window yet keeps the widget it was made for as its Qt parent, so it
    // is deleted along with that widget.
    EXPECT_EQ(hint.parentWidget(), &window);
}

TEST(TTheHintWindow, PaintsItsColourARaisedEdgeAndTheText)
{
    QWidget window;
    TTheHintWindow hint(&window);
    // Fixed Light and Dark colours and a black fill make each edge colour differ from the face and
    // from the white text.
    QPalette palette = hint.palette();
    palette.setColor(QPalette::Light, kLight);
    palette.setColor(QPalette::Dark, kShadow);
    hint.setPalette(palette);
    hint.setColor(Qt::black);
    // The same text goes to calcHintRect, with a width limit of 300, and to activateHint;
    // translated(40, 40) only moves the rectangle and keeps its size.
    const QRect size = hint.calcHintRect(300, QStringLiteral("Sets the window\nyou are going to capture"));
    EXPECT_GT(size.height(), 2 * hint.fontMetrics().height()) << "a line break makes two lines";
    hint.activateHint(size.translated(40, 40), QStringLiteral("Sets the window\nyou are going to capture"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint));
    const QImage look = hint.grab().toImage();
    const int w = look.width();
    const int h = look.height();

    // Expected edge pattern: light on the left and top, shadow on the right and bottom. The top
    // edge ends at w - 2, so (w - 1, 0) still shows the black fill, and the bottom-left corner is
    // shadow.
    EXPECT_EQ(look.pixelColor(0, h / 2), kLight) << "left edge";
    EXPECT_EQ(look.pixelColor(w / 2, 0), kLight) << "top edge";
    EXPECT_EQ(look.pixelColor(w - 1, 0), QColor(Qt::black)) << "the top edge stops one short of the corner";
    EXPECT_EQ(look.pixelColor(w - 1, h / 2), kShadow) << "right edge";
    EXPECT_EQ(look.pixelColor(w / 2, h - 1), kShadow) << "bottom edge";
    EXPECT_EQ(look.pixelColor(0, h - 1), kShadow) << "the bottom edge owns the lower left corner";
    EXPECT_GT(countColour(look, QColor(Qt::black)), w * h / 3) << "filled with its colour";
    EXPECT_GT(countColour(look, QColor(Qt::white)), 10) << "white text";
    EXPECT_EQ(str(hint.hint()), "Sets the window\nyou are going to capture");
}

TEST(ApplicationHints, ShowTheControlsHintAfterThePauseInTheHintColour)
{
    struct Case {
        int pauseMs;
        QColor colour;
    };
    // Two pauses with two colours. The bounds below are pauseMs - 2 and pauseMs + 600, so a pause
    // of 300 must show the hint between 298 and 899 ms.
    const Case cases[] = {{300, Qt::black}, {900, QColor(0, 0, 128)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauseMs);
        HintedWindow w;
        ApplicationHints hints(&w.window);
        hints.setHintColor(c.colour);
        hints.setHintPause(c.pauseMs);
        EXPECT_EQ(hints.HintPause(), c.pauseMs);

        QTest::mouseMove(w.button, QPoint(50, 20));
        // The limit is the pause plus 2000 ms (2300 ms for a pause of 300), so a hint that never
        // comes fails with -1 rather than hanging.
        const int shownAfter = msUntilShown(hints, c.pauseMs + 2000);
        ASSERT_GE(shownAfter, 0) << "the hint never showed";
        EXPECT_GE(shownAfter, c.pauseMs - 2) << "not before the pause";
        EXPECT_LT(shownAfter, c.pauseMs + 600) << "soon after the pause";
        TTheHintWindow* shown = hints.shownHint();
        EXPECT_EQ(str(shown->hint()), "Make 256 Color AVI");
        EXPECT_EQ(shown->Color(), c.colour);
        const QImage look = shown->grab().toImage();
        // Grabbing the shown window checks that the colour given to ApplicationHints is really
        // painted as the fill, not only reported by Color().
        EXPECT_GT(countColour(look, c.colour), look.width() * look.height() / 3);
        EXPECT_GT(countColour(look, QColor(Qt::white)), 5);

        // The hint must be gone at once after the move, with no further event processing.
        QTest::mouseMove(w.plain, QPoint(50, 20));
        EXPECT_EQ(hints.shownHint(), nullptr) << "leaving the control hides it";
    }
}

TEST(ApplicationHints, AClickHidesTheHintAndHintsOffShowNone)
{
    HintedWindow w;
    ApplicationHints hints(&w.window);
    hints.setHintPause(50);
    QTest::mouseMove(w.button, QPoint(50, 20));
    ASSERT_GE(msUntilShown(hints, 2000), 0);
    // The click lands where the pointer already rests, so the hint is hidden by the click itself
    // and not by leaving the button.
    QTest::mouseClick(w.button, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(hints.shownHint(), nullptr);

    // The pointer leaves the button before hints are switched off, so the next move onto it is a
    // fresh entry that would otherwise start the pause.
    QTest::mouseMove(w.plain, QPoint(50, 20));
    hints.setShowHint(false);
    QTest::mouseMove(w.button, QPoint(50, 20));
    // 400 ms is eight times the 50 ms pause, so -1 means no hint was shown at all, not merely a
    // late one.
    EXPECT_EQ(msUntilShown(hints, 400), -1);
}

TEST(ApplicationHints, AControlWithoutAHintShowsItsParentsAndQtsOwnTipsStayAway)
{
    HintedWindow w;
    auto* panel = new QWidget(&w.window);
    panel->setGeometry(150, 50, 120, 45);
    panel->setToolTip(QStringLiteral("capture options"));
    auto* inner = new QWidget(panel);
    inner->setGeometry(10, 10, 50, 20);
    panel->show();
    ApplicationHints hints(&w.window);
    hints.setHintPause(50);

    // inner has no tooltip of its own, so the text is expected to come from its parent panel.
    QTest::mouseMove(inner, QPoint(10, 10));
    ASSERT_GE(msUntilShown(hints, 2000), 0);
    EXPECT_EQ(str(hints.shownHint()->hint()), "capture options");

    // A ToolTip help event is sent straight to inner to check that Qt's own tooltip stays hidden
    // while ApplicationHints is in charge.
    QHelpEvent tip(QEvent::ToolTip, QPoint(10, 10), inner->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(inner, &tip);
    EXPECT_FALSE(QToolTip::isVisible());
}
