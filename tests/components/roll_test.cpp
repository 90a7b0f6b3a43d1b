// The rolling list: its defaults, how ItemIndex wraps, what a click in either half does, each
// step of a roll reaching the screen, and the three bands it paints.

#include "components/roll.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The two default colours the first test expects; the paint tests count exact pixels of these
// colours, so pixels blended with the background are not counted.
const QColor kLime(0, 255, 0);
const QColor kSilver(192, 192, 192);

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Incremented once per paint event reaching the watched widget; reset only by making a new
    // counter.
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false lets every paint through to the roll, so counting never stops it
        // drawing.
        return false;
    }
};

// A shown roll of 120 x 80 with `items`.
struct ShownRoll {
    // Declared before roll so the parent exists when the roll is made; as the window's child, the
    // roll is deleted with it.
    QWidget window;
    TRoll* roll = new TRoll(&window);
    explicit ShownRoll(const QStringList& items, int index = 0)
    {
        window.resize(120, 80);
        roll->setGeometry(0, 0, 120, 80);
        // A bold 16-pixel font makes the text thick enough that each band reliably holds lime
        // pixels.
        QFont bold = roll->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        roll->setFont(bold);
        roll->setItems(items);
        roll->setItemIndex(index);
        window.show();
        // Clicks and grabs need a widget that is really on screen; until it is exposed, a click
        // may not reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Pixels of `colour` in rows [top, bottom) of an image.
int countIn(const QImage& image, int top, int bottom, const QColor& colour)
{
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, so a pixel blended from text and background counts for nothing.
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(TRoll, StartsEmptyAtIndexZeroInLimeOnBlackWithASilverShadow)
{
    QWidget window;
    auto* roll = new TRoll(&window);
    EXPECT_TRUE(roll->Items().isEmpty());
    // With no items, the index and both neighbours all stay at zero rather than going out of
    // range.
    EXPECT_EQ(roll->ItemIndex(), 0);
    EXPECT_EQ(roll->previousIndex(), 0);
    EXPECT_EQ(roll->nextIndex(), 0);
    EXPECT_EQ(roll->FontColor(), kLime);
    EXPECT_EQ(roll->Color(), QColor(Qt::black));
    EXPECT_TRUE(roll->Text3d());
    EXPECT_EQ(roll->Text3dColor(), kSilver);
    EXPECT_TRUE(roll->testAttribute(Qt::WA_OpaquePaintEvent)) << "it paints its whole area";
}

TEST(TRoll, ItemIndexWrapsAndKeepsItsNeighbours)
{
    struct Case {
        int items;
        int set;
        int index, previous, next;
    };
    // Indexes wrap modulo the item count: with 6 items, setting 6 gives 0 (neighbours 5 and 1) and
    // -1 gives 5 (neighbours 4 and 0); with 2 items both neighbours are the other item; with one
    // item or none, everything is 0.
    const Case cases[] = {
        {6, 5, 5, 4, 0}, {6, 6, 0, 5, 1}, {6, -1, 5, 4, 0}, {6, 0, 0, 5, 1},  {6, 3, 3, 2, 4},
        {2, 1, 1, 0, 0}, {2, 0, 0, 1, 1}, {1, 3, 0, 0, 0},  {1, -1, 0, 0, 0}, {0, 4, 0, 0, 0},
    };
    QWidget window;
    auto* roll = new TRoll(&window);
    // One roll is reused for all cases, so each setItems must reset what the previous case left.
    for (const Case& c : cases) {
        QStringList items;
        for (int i = 0; i < c.items; ++i) {
            items.append(QString::number(i));
        }
        roll->setItems(items);
        roll->setItemIndex(c.set);
        EXPECT_EQ(roll->ItemIndex(), c.index) << c.items << " items, set " << c.set;
        EXPECT_EQ(roll->previousIndex(), c.previous) << c.items << " items, set " << c.set;
        EXPECT_EQ(roll->nextIndex(), c.next) << c.items << " items, set " << c.set;
    }
}

TEST(TRoll, TheUpperHalfRollsToTheNextChoiceAndTheLowerHalfToThePrevious)
{
    struct Case {
        int items;
        int start;
        int y; // of the click
        Qt::MouseButton button;
        int index, previous, next;
    };
    // The roll is 80 high, so y 39 is still the upper half (next: 2 becomes 3) and y 40 the lower
    // (previous: 2 becomes 1); 5 rolls up to 0 and 0 down to 5; a right click changes nothing and
    // emits no clicked.
    const Case cases[] = {
        {6, 5, 10, Qt::LeftButton, 0, 5, 1}, {6, 0, 70, Qt::LeftButton, 5, 4, 0},  {6, 2, 39, Qt::LeftButton, 3, 2, 4},
        {6, 2, 40, Qt::LeftButton, 1, 0, 2}, {1, 0, 10, Qt::LeftButton, 0, 0, 0},  {1, 0, 70, Qt::LeftButton, 0, 0, 0},
        {0, 0, 10, Qt::LeftButton, 0, 0, 0}, {6, 2, 10, Qt::RightButton, 2, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items from " << c.start << ", y " << c.y);
        QStringList items;
        for (int i = 0; i < c.items; ++i) {
            items.append(QStringLiteral("Item %1").arg(i));
        }
        ShownRoll shown(items, c.start);
        int clicks = 0;
        // The lambda captures clicks by reference; the connection ends with the roll at the end of
        // the iteration, before clicks goes away.
        QObject::connect(shown.roll, &TRoll::clicked, [&] { ++clicks; });
        QTest::mouseClick(shown.roll, c.button, {}, QPoint(60, c.y));
        EXPECT_EQ(shown.roll->ItemIndex(), c.index);
        EXPECT_EQ(shown.roll->previousIndex(), c.previous);
        EXPECT_EQ(shown.roll->nextIndex(), c.next);
        EXPECT_EQ(clicks, c.button == Qt::LeftButton ? 1 : 0);
    }
}

TEST(TRoll, EveryStepOfARollIsDrawnAtOnce)
{
    ShownRoll shown({"Clipboard", "File", "Printer"});
    // Pending first paints are handled before the counter is installed, so only paints caused by
    // the press are counted.
    QApplication::processEvents();
    PaintCounter counter;
    shown.roll->installEventFilter(&counter);
    // The whole roll runs inside the press: all its paints are counted before the release is sent.
    QTest::mousePress(shown.roll, Qt::LeftButton, {}, QPoint(60, 10));
    // Strip height 40: 20 steps out of the old place, 20 into the new one.
    EXPECT_GE(counter.paints, 40);
    // One more than the 40 steps is allowed, for a paint beyond the steps themselves.
    EXPECT_LE(counter.paints, 41);
    QTest::mouseRelease(shown.roll, Qt::LeftButton, {}, QPoint(60, 10));
    shown.roll->removeEventFilter(&counter);
}

TEST(TRoll, PaintsTheChoiceInTheMiddleAndItsNeighboursSqueezedAboveAndBelow)
{
    struct Case {
        const char* what;
        QStringList items;
        bool text3d;
        bool textAbove, textMiddle, textBelow;
    };
    const Case cases[] = {
        {"three items", {"Alpha", "Beta", "Gamma"}, true, true, true, true},
        {"one item shows three times", {"Only"}, true, true, true, true},
        {"no items, only the background", {}, true, false, false, false},
        {"flat text", {"Alpha", "Beta", "Gamma"}, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 1 with several items puts item 0 and item 2 in the outer bands; a single item
        // fills all three bands.
        ShownRoll shown(c.items, c.items.size() > 1 ? 1 : 0);
        shown.roll->setText3d(c.text3d);
        // grab() renders the widget as it is now, so the setText3d just before it is part of the
        // picture.
        const QImage look = shown.roll->grab().toImage();
        // The bands are rows 0–20 above, 20–60 in the middle and 60–80 below.
        EXPECT_EQ(countIn(look, 0, 20, kLime) > 0, c.textAbove);
        EXPECT_EQ(countIn(look, 20, 60, kLime) > 0, c.textMiddle);
        EXPECT_EQ(countIn(look, 60, 80, kLime) > 0, c.textBelow);
        EXPECT_EQ(countIn(look, 20, 60, kSilver) > 0, c.text3d && !c.items.isEmpty()) << "the shadow";
        // Opposite corners stay black in every case, including with no items, because the
        // background covers the whole area.
        EXPECT_EQ(look.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(look.pixelColor(119, 79), QColor(Qt::black));
        // The middle text is drawn at full height, its neighbours at half: more ink in the middle.
        if (!c.items.isEmpty()) {
            EXPECT_GT(countIn(look, 20, 60, kLime), countIn(look, 0, 20, kLime));
        }
    }
}

TEST(TRoll, ColoursComeFromItsProperties)
{
    ShownRoll shown({"White on blue"});
    shown.roll->setColor(Qt::blue);
    shown.roll->setFontColor(Qt::white);
    shown.roll->setText3dColor(Qt::red);
    const QImage look = shown.roll->grab().toImage();
    EXPECT_EQ(look.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_GT(countIn(look, 20, 60, QColor(Qt::white)), 0);
    EXPECT_GT(countIn(look, 20, 60, QColor(Qt::red)), 0);
    // No lime anywhere proves the font colour property replaced the default, not just drew over
    // it.
    EXPECT_EQ(countIn(look, 0, 80, kLime), 0);
}
