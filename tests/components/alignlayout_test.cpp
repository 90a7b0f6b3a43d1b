// Docking inside a parent: top, bottom, left, right and client in that order, hidden widgets left
// out, a docked widget resized by hand moving the others, and alNone leaving a widget in place.

#include "components/abitbtn.h"
#include "components/acheck.h"
#include "components/alignlayout.h"
#include "components/aradiobtn.h"
#include "components/aspinedit.h"
#include "components/mrpanel.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(AlignLayout, DocksTopBottomLeftRightThenFillsTheRest)
{
    QWidget window;
    window.resize(300, 200);
    auto* top = new TACheck(&window);
    auto* bottom = new TASpinEdit(&window);
    auto* left = new TABitbtn(&window);
    auto* right = new TARadioBtn(&window);
    auto* secondTop = new TMRPanel(&window);
    auto* client = new TMRPanel(&window);
    top->resize(10, 20);
    bottom->resize(10, 30);
    left->resize(40, 10);
    right->resize(50, 10);
    secondTop->resize(10, 15);
    // Given in a scrambled order: the kind decides first, then the order within a kind.
    client->setAlign(alClient);
    left->setAlign(alLeft);
    top->setAlign(alTop);
    right->setAlign(alRight);
    bottom->setAlign(alBottom);
    secondTop->setAlign(alTop);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(secondTop->geometry(), QRect(0, 20, 300, 15));
    EXPECT_EQ(bottom->geometry(), QRect(0, 170, 300, 30));
    EXPECT_EQ(left->geometry(), QRect(0, 35, 40, 135));
    EXPECT_EQ(right->geometry(), QRect(250, 35, 50, 135));
    EXPECT_EQ(client->geometry(), QRect(40, 35, 210, 135));
    EXPECT_EQ(left->Align(), alLeft);

    secondTop->resize(300, 45); // a window restoring a remembered height
    EXPECT_EQ(left->geometry(), QRect(0, 65, 40, 105));
    EXPECT_EQ(client->geometry(), QRect(40, 65, 210, 105));

    top->hide();
    QApplication::processEvents();
    EXPECT_EQ(secondTop->geometry(), QRect(0, 0, 300, 45));

    window.resize(400, 200);
    QApplication::processEvents();
    EXPECT_EQ(right->geometry(), QRect(350, 45, 50, 125));

    left->setAlign(alNone);
    left->move(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(left->pos(), QPoint(100, 100));
    EXPECT_EQ(client->geometry(), QRect(0, 45, 350, 125));
}

TEST(AlignLayout, LeavesAParentWithAnotherLayoutAlone)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* check = new TACheck(&window);
    column->addWidget(check);
    check->setAlign(alTop);
    EXPECT_EQ(window.layout(), column);
    EXPECT_EQ(check->Align(), alTop) << "stored all the same";
}

TEST(AlignLayout, APanelTooSmallForAWhileGivesItsWidgetsTheirSizesBackWhenItGrows)
{
    QWidget window;
    window.resize(100, 30); // room for the first bottom widget only
    auto* first = new TASpinEdit(&window);
    auto* second = new TMRPanel(&window);
    auto* third = new TMRPanel(&window);
    first->resize(100, 24);
    second->resize(100, 38);
    third->resize(100, 16);
    first->setAlign(alBottom);
    second->setAlign(alBottom);
    third->setAlign(alBottom);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(second->height(), 6);
    EXPECT_EQ(third->height(), 0);

    window.resize(100, 300);
    QApplication::processEvents();
    EXPECT_EQ(first->geometry(), QRect(0, 276, 100, 24));
    EXPECT_EQ(second->geometry(), QRect(0, 238, 100, 38));
    EXPECT_EQ(third->geometry(), QRect(0, 222, 100, 16));
}

TEST(AlignLayout, AHeightRestoredWhileTheWindowIsHiddenIsKeptWhenItShows)
{
    QWidget window;
    window.resize(200, 300);
    auto* top = new TMRPanel(&window);
    auto* rest = new TMRPanel(&window);
    top->resize(200, 50);
    top->setAlign(alTop);
    rest->setAlign(alClient);
    // As a window does when it applies a remembered panel height before it is first shown.
    top->resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 120));
    EXPECT_EQ(rest->geometry(), QRect(0, 120, 200, 180));
}
