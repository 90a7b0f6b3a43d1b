// Dragging a control's edge or body through its hit-test answer, as the windows let the user do
// with panels and lists: the edge follows the mouse, docked neighbours follow the edge, and a
// press elsewhere still reaches the control.

#include "components/alignlayout.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrfilelistbox.h"
#include "components/mrpanel.h"
#include "qtstrings.h"

#include "support/scratchfolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A shown window of 400 x 300.
struct Window {
    QWidget window;
    Window() { window.resize(400, 300); }
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

// Presses the left button at `from` (in `surface`'s coordinates), moves by `by` and releases.
void drag(QWidget* surface, QPoint from, QPoint by)
{
    // Only one move event comes between press and release, so any resize or move has to follow
    // from that single move. Positions stay in surface's coordinates even as the widget changes
    // size.
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseMove(surface, from + by);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, from + by);
}

enum class Edge { Left, Right, Bottom };

// The windows' rules: within `zone` pixels of an edge the answer becomes that edge.
TWMNCHITTESTEvent edgeRule(std::initializer_list<Edge> edges, int zone)
{
    // The edges are copied into a vector so the returned lambda owns them; the array behind an
    // initializer_list does not outlive this call.
    std::vector<Edge> list(edges);
    return [list, zone](QWidget* sender, TWMNCHitTest message) {
        // Edges are tried in the order given and the first match wins. Outside every zone the
        // message is returned with the result it came in with.
        for (Edge edge : list) {
            // The zones are strict: with zone 8 and width 129, x from 122 to 128 answers HTRIGHT
            // and x from 0 to 7 answers HTLEFT.
            if (edge == Edge::Right && message.x > sender->width() - zone) {
                message.result = HTRIGHT;
                break;
            }
            if (edge == Edge::Left && message.x < zone) {
                message.result = HTLEFT;
                break;
            }
            if (edge == Edge::Bottom && message.y > sender->height() - zone) {
                message.result = HTBOTTOM;
                break;
            }
        }
        return message;
    };
}

} // namespace

TEST(MRHitTest, DraggingAPanelEdgeThatTheWindowAnswersForResizesThePanelAndItsNeighbourFollows)
{
    // restAfter is compared only when it is non-empty, which in these cases means only for docked
    // panels.
    struct Case {
        const char* what;
        TAlign align;
        QRect start;
        std::initializer_list<Edge> edges;
        int zone;
        QPoint press;
        QPoint by;
        QRect panelAfter;
        QRect restAfter; // the alClient neighbour, or empty when the panel is not docked
    };
    // Right edge: a press at x = 126 dragged by +40 widens 129 to 169, and the neighbour gets 400
    // - 169 = 231. A press at 122 dragged by -50 gives 79; the 7-pixel vertical drift is ignored.
    // At x = 3 the Right test fails and Left applies, so the left edge moves to 70 and the width
    // grows by 30 to 159. Bottom: y = 97 exceeds 100 - 4 = 96, so +50 gives 150. Limits: +500
    // stops the right edge at 400 (width 300), and +300 stops the left edge at 199, leaving width
    // 1.
    const Case cases[] = {
        {"frame list panel, right edge",
         alLeft,
         {0, 0, 129, 300},
         {Edge::Right, Edge::Left},
         8,
         {126, 150},
         {40, 0},
         {0, 0, 169, 300},
         {169, 0, 231, 300}},
        {"frame list panel, right edge narrower",
         alLeft,
         {0, 0, 129, 300},
         {Edge::Right, Edge::Left},
         8,
         {122, 10},
         {-50, 7},
         {0, 0, 79, 300},
         {79, 0, 321, 300}},
        {"a press near the left edge drags the left edge",
         alNone,
         {100, 20, 129, 200},
         {Edge::Right, Edge::Left},
         8,
         {3, 50},
         {-30, 0},
         {70, 20, 159, 200},
         {}},
        {"browser folder panel, bottom edge",
         alTop,
         {0, 0, 400, 100},
         {Edge::Bottom},
         4,
         {200, 97},
         {0, 50},
         {0, 0, 400, 150},
         {0, 150, 400, 150}},
        {"capture button row, bottom edge",
         alTop,
         {0, 0, 400, 41},
         {Edge::Bottom},
         8,
         {10, 34},
         {0, 20},
         {0, 0, 400, 61},
         {0, 61, 400, 239}},
        {"right edge stops at the window's edge",
         alNone,
         {100, 0, 100, 300},
         {Edge::Right},
         8,
         {97, 5},
         {500, 0},
         {100, 0, 300, 300},
         {}},
        {"left edge stops one pixel short of the right edge",
         alNone,
         {100, 0, 100, 300},
         {Edge::Left},
         8,
         {2, 5},
         {300, 0},
         {199, 0, 1, 300},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        auto* panel = new TMRPanel(&w.window);
        auto* rest = new QWidget(&w.window);
        panel->setGeometry(c.start);
        // Docking is set up only when the case has an alignment; with alNone the neighbour stays
        // undocked.
        if (c.align != alNone) {
            panel->setAlign(c.align);
            AlignLayout::setAlign(rest, alClient);
        }
        panel->setOnNCHitTest(edgeRule(c.edges, c.zone));
        int resizes = 0;
        panel->setOnResize([&](QWidget*) { ++resizes; });
        w.show();
        // The start geometry is checked after showing, to confirm the layout kept it. resizes is
        // reset so only resizes caused by the drag are counted.
        ASSERT_EQ(panel->geometry(), c.start);
        resizes = 0;

        drag(panel, c.press, c.by);

        EXPECT_EQ(panel->geometry(), c.panelAfter);
        EXPECT_GT(resizes, 0);
        if (!c.restAfter.isEmpty()) {
            EXPECT_EQ(rest->geometry(), c.restAfter);
        }
    }
}

TEST(MRHitTest, APressOutsideTheEdgeZoneStillReachesTheControl)
{
    Window w;
    auto* box = new TMRCheckBox(&w.window);
    box->setText(QStringLiteral("Autoview"));
    box->setGeometry(10, 10, 200, 30);
    box->setOnNCHitTest(edgeRule({Edge::Right}, 8));
    w.show();

    // x = 20 is outside the right zone, which begins at x = 193 for width 200, so this is a plain
    // click and toggles the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(box->isChecked()) << "a click on the body toggles the box";
    EXPECT_EQ(box->geometry(), QRect(10, 10, 200, 30));

    // x = 196 lies inside the zone, so the 30-pixel drag widens the box to 230; as an edge drag it
    // does not toggle the box again.
    drag(box, QPoint(196, 15), QPoint(30, 0));
    EXPECT_TRUE(box->isChecked()) << "a drag of the edge is not a click";
    EXPECT_EQ(box->geometry(), QRect(10, 10, 230, 30));
}

TEST(MRHitTest, TheLowerEdgeOfADirectoryListDragsFromOverItsRowsWithoutChangingTheFolder)
{
    testsupport::ScratchFolder scratch;
    for (int i = 0; i < 30; ++i) {
        std::filesystem::create_directory(scratch.path() / ("sub" + std::to_string(i)));
    }
    Window w;
    auto* list = new TMRDirectoryListbox(&w.window);
    auto* files = new TMRFileListBox(&w.window);
    list->setDirectory(QString::fromStdString(scratch.path().string()));
    // At 97 high with zone 8 the bottom zone is y > 89, and the press at height - 5 = 92 falls
    // inside it.
    list->resize(400, 97);
    list->setAlign(alTop);
    files->setAlign(alClient);
    list->setOnNCHitTest(edgeRule({Edge::Bottom}, 8));
    w.show();
    const QString folder = list->Directory();
    const int currentRow = list->currentIndex().row();

    QWidget* rows = list->viewport();
    // The press point is mapped into the viewport because the rows, not the list's frame, receive
    // the mouse; the hit-test answer has to apply there as well.
    const QPoint nearBottom = rows->mapFrom(list, QPoint(100, list->height() - 5));
    ASSERT_TRUE(rows->rect().contains(nearBottom)) << "the press lands on the rows, not on the frame";
    drag(rows, nearBottom, QPoint(0, 60));

    // 97 + 60 = 157. The file list, docked as client, starts right there, and the folder and
    // current row are unchanged, so the press selected no row.
    EXPECT_EQ(list->height(), 157);
    EXPECT_EQ(files->geometry().top(), 157) << "the file list starts right below";
    EXPECT_EQ(str(list->Directory()), str(folder));
    EXPECT_EQ(list->currentIndex().row(), currentRow);
}

TEST(MRHitTest, AMoveableControlIsDraggedByItsBodyAndStaysInsideItsParent)
{
    Window w;
    auto* box = new TMRCheckBox(&w.window);
    box->setText(QStringLiteral("Hide"));
    box->setGeometry(50, 50, 100, 30);
    box->setMoveable(true);
    int moves = 0;
    box->setOnMove([&](QWidget*) { ++moves; });
    w.show();

    // Pressing at (40, 15) and moving by (30, 20) moves the box from (50, 50) to (80, 70) without
    // changing its size.
    drag(box, QPoint(40, 15), QPoint(30, 20));
    EXPECT_EQ(box->geometry(), QRect(80, 70, 100, 30));
    EXPECT_FALSE(box->isChecked()) << "dragging the body is not a click";
    EXPECT_GT(moves, 0);

    // A move of (1000, 1000) is clamped inside the 400 x 300 parent: x = 400 - 100 = 300 and y =
    // 300 - 30 = 270.
    drag(box, QPoint(40, 15), QPoint(1000, 1000));
    EXPECT_EQ(box->geometry(), QRect(300, 270, 100, 30));
}

TEST(MRHitTest, ASizeableBorderCanBeDraggedWithoutAnyHandlerAndShowsTheSizingCursor)
{
    Window w;
    auto* panel = new TMRPanel(&w.window);
    panel->setGeometry(20, 20, 100, 100);
    panel->setCBorderStyle(cbsSizeable);
    w.show();

    // With no handler, x = 98 of a 100-wide sizeable panel is expected to answer as an edge and
    // show the horizontal sizing cursor; the centre gets the arrow.
    QTest::mouseMove(panel, QPoint(98, 50));
    EXPECT_EQ(panel->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(panel, QPoint(50, 50));
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);

    // y = 98 is on the bottom edge, so dragging 25 down gives a height of 125.
    drag(panel, QPoint(50, 98), QPoint(0, 25));
    EXPECT_EQ(panel->geometry(), QRect(20, 20, 100, 125));
}

TEST(MRHitTest, TheAnswerComesFromTheControlThenTheHandlerThenMoveable)
{
    testsupport::ScratchFolder scratch;
    // 200 files are meant to make the list tall enough to need a vertical scroll bar.
    for (int i = 0; i < 200; ++i) {
        std::ofstream(scratch.file("f" + std::to_string(i) + ".bmp"));
    }
    Window w;
    auto* files = new TMRFileListBox(&w.window);
    files->setGeometry(0, 0, 150, 120);
    files->setDirectory(QString::fromStdString(scratch.path().string()));
    auto* panel = new TMRPanel(&w.window);
    panel->setGeometry(200, 0, 100, 100);
    w.show();

    // A point on the scroll bar, mapped into the list's coordinates, answers HTVSCROLL and the
    // body answers HTCLIENT. x = 150 is past the panel's width of 100 and answers HTNOWHERE.
    const QPoint onScrollBar = files->verticalScrollBar()->mapTo(files, QPoint(2, 30));
    EXPECT_EQ(files->hitTest(onScrollBar), HTVSCROLL);
    EXPECT_EQ(files->hitTest(QPoint(20, 20)), HTCLIENT);
    EXPECT_EQ(panel->hitTest(QPoint(150, 20)), HTNOWHERE);

    panel->setCBorderStyle(cbsSingle);
    // With a single border, the column x = 0 is border.
    EXPECT_EQ(panel->hitTest(QPoint(0, 50)), HTBORDER);
    TWMNCHitTest seen;
    panel->setOnNCHitTest([&](QWidget*, TWMNCHitTest message) {
        seen = message;
        return message;
    });
    // (10, 20) arrives at the handler as (9, 19): the one-pixel single border is subtracted.
    EXPECT_EQ(panel->hitTest(QPoint(10, 20)), HTCLIENT);
    EXPECT_EQ(seen.x, 9) << "the handler gets client coordinates, inside the border";
    EXPECT_EQ(seen.y, 19);
    EXPECT_EQ(seen.message, WM_NCHITTEST);

    panel->setMoveable(true);
    // Moveable turns the client answer into HTCAPTION only when no earlier step has given a
    // different answer, as the next checks show.
    EXPECT_EQ(panel->hitTest(QPoint(10, 20)), HTCAPTION);
    EXPECT_EQ(panel->hitTest(QPoint(0, 50)), HTBORDER) << "only the client area becomes a caption";
    panel->setOnNCHitTest([](QWidget*, TWMNCHitTest message) {
        message.result = HTRIGHT;
        return message;
    });
    EXPECT_EQ(panel->hitTest(QPoint(10, 20)), HTRIGHT) << "the handler's edge wins over Moveable";
}
