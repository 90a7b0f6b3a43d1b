// The frame list box as a user meets it: the editing commands shown at once, clicks with Shift
// and Ctrl reaching the model, and items painted as buttons and highlighted bars.

#include "components/lbedit.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// namesOf and selectedIn read the model's own state, while selectedOnScreen reads the view's
// selection model, so the tests can require both to agree after every command.
Names namesOf(const ListEditModel& items)
{
    Names names;
    for (int i = 0; i < items.count(); ++i)
        names.push_back(items.text(i));
    return names;
}

std::vector<int> selectedIn(const ListEditModel& items)
{
    std::vector<int> rows;
    for (int i = 0; i < items.count(); ++i)
        if (items.isSelected(i))
            rows.push_back(i);
    return rows;
}

std::vector<int> selectedOnScreen(TLBEdit& box)
{
    std::vector<int> rows;
    for (int i = 0; i < box.model()->rowCount(); ++i)
        if (box.selectionModel()->isSelected(box.model()->index(i, 0)))
            rows.push_back(i);
    return rows;
}

// A box of `names`, shown, with the rows in `selected` selected and `current` the current item.
class ShownBox {
public:
    // The model is filled first with names, selection and current item, then itemsChanged is
    // called once; the tests then compare the view's selection with the model's.
    ShownBox(const Names& names, const std::vector<int>& selected, int current)
    {
        window.resize(200, 400);
        box.resize(200, 400);
        for (const std::string& name : names)
            box.items().add(name);
        for (int row : selected)
            box.items().setSelected(row, true);
        box.items().setCurrentItem(current);
        box.itemsChanged();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    // Declared after window, so its parent exists when it is built. As a member it is destroyed
    // before window, so window never deletes it a second time.
    TLBEdit box{&window};
};

TEST(LBEdit, CommandsChangeTheModelAndTheScreenTogether)
{
    const Names ten = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    struct Case {
        const char* name;
        Names names;
        std::vector<int> selected;
        int current;
        void (*command)(TLBEdit&);
        Names expectedNames;
        std::vector<int> expectedSelected;
    };
    // In the reverse case, rows 1, 3 and 4 (b, d, e) become the block e, d, b at rows 1 to 3,
    // which pushes c to row 4 and leaves the selection contiguous. In the delete case, removing
    // rows 0 and 2 leaves "b" alone with nothing selected.
    const Case cases[] = {
        {"copy 2, 5, 7 and paste with 3 current",
         ten,
         {2, 5, 7},
         3,
         [](TLBEdit& b) {
             // Rows 2, 5 and 7 are copied, then only 5 is left selected. With 3 current, the
             // copied "2", "5" and "7" go in at rows 3 to 5, showing that paste uses the copy and
             // not the present selection. The pasted rows replace the old selection.
             b.CopySelection();
             b.items().setSelected(2, false);
             b.items().setSelected(7, false);
             b.itemsChanged();
             b.PasteAtCurrent();
         },
         {"0", "1", "2", "2", "5", "7", "3", "4", "5", "6", "7", "8", "9"},
         {3, 4, 5}},
        {"paste with nothing selected appends",
         {"a", "b"},
         {0},
         0,
         [](TLBEdit& b) {
             // After SelectNone the copied "a" is appended as row 2, even though item 0 is
             // current.
             b.CopySelection();
             b.SelectNone();
             b.PasteAtCurrent();
         },
         {"a", "b", "a"},
         {2}},
        {"cut everything, paste at the beginning",
         {"a", "b", "c"},
         {0, 1, 2},
         1,
         [](TLBEdit& b) {
             // Cutting all three rows and pasting at 0 restores the original order, and the pasted
             // rows come back selected.
             b.CutSelection();
             b.PasteAt(0);
         },
         {"a", "b", "c"},
         {0, 1, 2}},
        {"reverse 1, 3 and 4",
         {"a", "b", "c", "d", "e", "f"},
         {1, 3, 4},
         1,
         [](TLBEdit& b) { b.ReverseSelection(); },
         {"a", "e", "d", "b", "c", "f"},
         {1, 2, 3}},
        {"delete", {"a", "b", "c"}, {0, 2}, 0, [](TLBEdit& b) { b.DeleteSelection(); }, {"b"}, {}},
        {"select all", {"a", "b", "c"}, {1}, 1, [](TLBEdit& b) { b.SelectAll(); }, {"a", "b", "c"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownBox shown(c.names, c.selected, c.current);
        // Each case checks the model, the view's selection and the view's row count, so a command
        // that changes the model without updating the view fails here.
        c.command(shown.box);
        EXPECT_EQ(namesOf(shown.box.items()), c.expectedNames);
        EXPECT_EQ(selectedIn(shown.box.items()), c.expectedSelected);
        EXPECT_EQ(selectedOnScreen(shown.box), c.expectedSelected);
        EXPECT_EQ(shown.box.model()->rowCount(), static_cast<int>(c.expectedNames.size()));
    }
}

TEST(LBEdit, ClicksWithShiftAndCtrlSelectInTheModelAndTheRightButtonKeepsTheSelection)
{
    // An empty selection and current -1 start the box with no current item.
    ShownBox shown({"a", "b", "c", "d", "e"}, {}, -1);
    TLBEdit& box = shown.box;
    int clicks = 0;
    // itemClicked is counted: three after the three left clicks, and four by the end.
    QObject::connect(&box, &TLBEdit::itemClicked, [&] { ++clicks; });
    const auto centreOf = [&](int row) { return box.visualRect(box.model()->index(row, 0)).center(); };

    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    EXPECT_EQ(selectedIn(box.items()), (std::vector<int>{1}));
    EXPECT_EQ(box.items().currentItem(), 1);
    // Shift extends from the current item 1 to row 3, giving 1, 2 and 3. The Ctrl click that
    // follows deselects 2 yet makes it current.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(3));
    EXPECT_EQ(selectedIn(box.items()), (std::vector<int>{1, 2, 3}));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(2));
    EXPECT_EQ(selectedIn(box.items()), (std::vector<int>{1, 3}));
    EXPECT_EQ(box.items().currentItem(), 2);
    EXPECT_EQ(clicks, 3);

    // The right button over row 4 leaves both the selection and the current item as they were.
    QTest::mouseClick(box.viewport(), Qt::RightButton, Qt::NoModifier, centreOf(4));
    EXPECT_EQ(selectedIn(box.items()), (std::vector<int>{1, 3}));
    EXPECT_EQ(box.items().currentItem(), 2);

    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.items().currentItem(), 3);
    EXPECT_EQ(clicks, 4);
}

TEST(LBEdit, ItemsAreTheTextHeightPlusExtraAndPaintAsButtonsOrBars)
{
    ShownBox shown({"first", "second", "third"}, {1}, 1);
    TLBEdit& box = shown.box;
    QFont font = box.font();
    font.setPixelSize(15);
    box.setFont(font);
    // With BTNBorderWidth at 0 the expected row height is the font's line height plus 10. For
    // example, a line height of 18 gives 28-pixel rows, so row 2 starts at y = 56.
    box.BTNBorderWidth = 0;
    // Processing events lets the view take up the new font and border width before itemHeight and
    // visualRect are read.
    QApplication::processEvents();
    const int height = QFontMetrics(font).height() + 10;
    EXPECT_EQ(box.itemHeight(), height);
    EXPECT_EQ(box.visualRect(box.model()->index(2, 0)).top(), 2 * height);

    const QImage picture = box.viewport()->grab().toImage();
    const QRect plain = box.visualRect(box.model()->index(0, 0));
    const QRect highlighted = box.visualRect(box.model()->index(1, 0));
    const QColor highlight = box.palette().color(QPalette::Highlight);
    // An unselected item: white on its top and left edges, black on its right and bottom.
    EXPECT_EQ(picture.pixelColor(plain.left() + 3, plain.top()), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(plain.left(), plain.top() + 3), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(plain.right(), plain.top() + 3), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(plain.left() + 3, plain.bottom()), QColor(Qt::black));
    // A selected item: a flat bar in the highlight colour, edges included.
    EXPECT_EQ(picture.pixelColor(highlighted.left(), highlighted.top() + 3), highlight);
    EXPECT_EQ(picture.pixelColor(highlighted.right(), highlighted.bottom()), highlight);
}

TEST(LBEdit, ANumberAloneIsCentred)
{
    Names names;
    for (int i = 0; i < 10; ++i)
        names.push_back("name" + std::to_string(i));
    ShownBox shown(names, {}, -1);
    TLBEdit& box = shown.box;
    // With items hidden, each row is expected to show only its number; row 9 shows "10", so
    // numbering starts at 1.
    box.setShowItems(false);
    // Scrolling brings row 9 into the viewport so its pixels are in the grab.
    box.scrollTo(box.model()->index(9, 0));
    QApplication::processEvents();
    const QImage picture = box.viewport()->grab().toImage();
    const QRect item = box.visualRect(box.model()->index(9, 0));
    const QColor face = box.palette().color(QPalette::Button);
    // The pixels of "10": between the item's button edges, neither face colour nor edge.
    int leftmost = item.right();
    int rightmost = item.left();
    for (int y = item.top() + 2; y < item.bottom() - 1; ++y)
        for (int x = item.left() + 2; x < item.right() - 1; ++x)
            if (picture.pixelColor(x, y) != face) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    ASSERT_LT(leftmost, rightmost) << "no number drawn";
    const int textCentre = (leftmost + rightmost) / 2;
    // The ink's centre must lie within 3 pixels of the item's middle; an item at x = 0 with width
    // 200 needs a centre from 97 to 103.
    EXPECT_NEAR(textCentre, (item.left() + item.left() + item.width()) / 2, 3);
    EXPECT_GT(leftmost, item.left() + 16) << "a number alone is not drawn in the corner";
}

} // namespace
