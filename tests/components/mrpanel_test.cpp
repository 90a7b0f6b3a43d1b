// The panel as it looks and behaves: its defaults, bevels, border and black lines painted only on
// the chosen sides (read back from the screen pixels of each side), children kept inside, the
// caption's vertical placement, repainting on change, and dropped files.

#include "components/alignlayout.h"
#include "components/mrbitbtn.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrfilelistbox.h"
#include "components/mrfiltercombobox.h"
#include "components/mrpanel.h"
#include "components/mrradiobutton.h"
#include "components/mrscrollbar.h"
#include "qtstrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every colour differs from all the others, so each pixel read back identifies the single layer
// that painted it.
const QColor kShadow(128, 128, 128);
const QColor kHighlight(255, 255, 255);
const QColor kFace(0, 0, 200);   // the panel's Color
const QColor kBorder(220, 0, 0); // its BorderColor
const QColor kParent(0, 160, 0); // the window behind it
const QColor kBlack(0, 0, 0);

// A panel of 60 x 50 at (10, 10) in a window painted kParent, with fixed bevel colours.
struct PanelOnWindow {
    QWidget window;
    TMRPanel* panel = new TMRPanel(&window);

    PanelOnWindow()
    {
        window.resize(80, 70);
        QPalette windowPalette = window.palette();
        windowPalette.setColor(QPalette::Window, kParent);
        window.setPalette(windowPalette);
        // Auto-fill paints kParent behind the panel, so pixels the panel leaves unpainted read as
        // kParent in look().
        window.setAutoFillBackground(true);
        QPalette panelPalette = panel->palette();
        // Fixed Dark, Light and Shadow colours make bevel pixels read as kShadow and kHighlight
        // and the black lines as kBlack, whatever the platform style.
        panelPalette.setColor(QPalette::Dark, kShadow);
        panelPalette.setColor(QPalette::Light, kHighlight);
        panelPalette.setColor(QPalette::Shadow, kBlack);
        panel->setPalette(panelPalette);
        panel->setGeometry(10, 10, 60, 50);
        panel->setColor(kFace);
        panel->setBorderColor(kBorder);
    }
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The panel as it appears on the window, the window showing through where it paints nothing.
    QImage look() { return window.grab(panel->geometry()).toImage(); }
};

// The colours met walking from the middle of one side towards the centre, pixel by pixel.
std::vector<QColor> inwardFrom(const QImage& image, TSide side, int depth)
{
    // Reading from the middle of each side avoids the corners, where two sides' layers meet. d = 0
    // is the outermost pixel, so for sdRight on a 60-wide image x runs 59, 58 and so on.
    std::vector<QColor> colours;
    for (int d = 0; d < depth; ++d) {
        QPoint p;
        switch (side) {
        case sdLeft:
            p = {d, image.height() / 2};
            break;
        case sdTop:
            p = {image.width() / 2, d};
            break;
        case sdRight:
            p = {image.width() - 1 - d, image.height() / 2};
            break;
        case sdBottom:
            p = {image.width() / 2, image.height() - 1 - d};
            break;
        }
        colours.push_back(image.pixelColor(p));
    }
    return colours;
}

// Colours are compared as their names joined by spaces, so a failure prints the whole row of
// colours in readable form.
std::string describe(const std::vector<QColor>& colours)
{
    std::string text;
    for (const QColor& c : colours) {
        text += c.name().toStdString() + " ";
    }
    return text;
}

// Waits until `count` grows (a repaint happened) or the time is up.
bool repaints(const int& count, int before, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents();
        if (count > before) {
            return true;
        }
        // The 5 ms wait between checks also handles events, and the loop stops once ms has passed
        // even if no paint ever comes.
        QTest::qWait(5);
    }
    return count > before;
}

} // namespace

TEST(MRPanel, StartsWithTheDocumentedDefaults)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Form1"));
    auto* panel = new TMRPanel(&window);
    panel->setObjectName(QStringLiteral("ListPanel"));

    EXPECT_EQ(panel->BevelSides(), kAllSides);
    EXPECT_EQ(panel->BorderColor(), panel->palette().color(QPalette::Button));
    EXPECT_EQ(panel->Color(), panel->palette().color(QPalette::Button));
    EXPECT_EQ(panel->BorderSides(), TSides());
    EXPECT_EQ(panel->VerticalAlignment(), vaCenter);
    EXPECT_EQ(panel->BevelOuter(), bvRaised);
    EXPECT_EQ(panel->BevelInner(), bvNone);
    EXPECT_EQ(panel->BevelWidth(), 1);
    EXPECT_EQ(panel->BorderWidth(), 0);
    EXPECT_EQ(panel->Alignment(), taCenter);
    EXPECT_EQ(str(panel->Caption()), "") << "the component's name is not its caption";
    // Not being opaque, the panel lets its parent show where it paints nothing, which the side
    // tests read as kParent.
    EXPECT_FALSE(panel->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(panel->acceptDrops()) << "no drops until OnDroped is set";
}

TEST(MRPanel, EveryMRControlStartsFixedInPlaceWithoutABorder)
{
    QWidget window;
    // A generic lambda takes each control type. All of them must start not moveable, with no
    // border and no alignment, and answer HTCLIENT at (1, 1).
    const auto check = [](auto* control, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(control->Moveable());
        EXPECT_EQ(control->CBorderStyle(), cbsNone);
        EXPECT_EQ(control->Align(), alNone);
        EXPECT_EQ(control->hitTest(QPoint(1, 1)), HTCLIENT);
    };
    check(new TMRPanel(&window), "TMRPanel");
    check(new TMRBitBtn(&window), "TMRBitBtn");
    check(new TMRCheckBox(&window), "TMRCheckBox");
    check(new TMRRadioButton(&window), "TMRRadioButton");
    check(new TMRScrollBar(&window), "TMRScrollBar");
    check(new TMRDriveCombobox(&window), "TMRDriveCombobox");
    check(new TMRFilterCombobox(&window), "TMRFilterCombobox");
    check(new TMRFileListBox(&window), "TMRFileListBox");
    check(new TMRDirectoryListbox(&window), "TMRDirectoryListbox");
}

TEST(MRPanel, PaintsLinesBevelsAndBorderOnlyOnTheChosenSides)
{
    // On a side left out of bevelSides, the width of the bevels and border is still reserved but
    // not painted, so kParent shows there: two pixels for the inner bevel of 2, three for the
    // border of 3.
    struct Case {
        const char* what;
        TSides borderSides;
        TSides bevelSides;
        TPanelBevel outer;
        int borderWidth;
        TPanelBevel inner;
        int bevelWidth;
        // From the outside in, at the middle of each side.
        std::vector<QColor> left, top, right, bottom;
        TMyBorderStyle style = cbsNone;
    };
    // The layers go from the outside in, as on the third case's left side: black line, raised
    // outer bevel (highlight on left and top, shadow on right and bottom), a border of 2, the
    // lowered inner bevel, then the face. A lowered bevel swaps the colours, so that inner bevel
    // is kShadow on top and kHighlight on the right. The black lines appear only on their chosen
    // sides.
    const std::vector<Case> cases = {
        {"a black line on the top only",
         {sdTop},
         kAllSides,
         bvNone,
         0,
         bvNone,
         1,
         {kFace},
         {kBlack, kFace},
         {kFace},
         {kFace}},
        {"a lowered inner bevel of 2 on the top and right",
         {},
         {sdTop, sdRight},
         bvNone,
         0,
         bvLowered,
         2,
         {kParent, kParent, kFace},
         {kShadow, kShadow, kFace},
         {kHighlight, kHighlight, kFace},
         {kParent, kParent, kFace}},
        {"lines left and bottom, raised outer bevel, border 2, lowered inner bevel",
         {sdLeft, sdBottom},
         kAllSides,
         bvRaised,
         2,
         bvLowered,
         1,
         {kBlack, kHighlight, kBorder, kBorder, kShadow, kFace},
         {kHighlight, kBorder, kBorder, kShadow, kFace},
         {kShadow, kBorder, kBorder, kHighlight, kFace},
         {kBlack, kShadow, kBorder, kBorder, kHighlight, kFace}},
        {"a lowered outer bevel on the left and bottom",
         {},
         {sdLeft, sdBottom},
         bvLowered,
         0,
         bvNone,
         1,
         {kShadow, kFace},
         {kParent, kFace},
         {kParent, kFace},
         {kHighlight, kFace}},
        {"a border of 3 on the right only, no bevels",
         {},
         {sdRight},
         bvNone,
         3,
         bvNone,
         1,
         {kParent, kParent, kParent, kFace},
         {kParent, kParent, kParent, kFace},
         {kBorder, kBorder, kBorder, kFace},
         {kParent, kParent, kParent, kFace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelOnWindow on;
        on.panel->setBorderSides(c.borderSides);
        on.panel->setBevelSides(c.bevelSides);
        on.panel->setBevelOuter(c.outer);
        on.panel->setBorderWidth(c.borderWidth);
        on.panel->setBevelInner(c.inner);
        on.panel->setBevelWidth(c.bevelWidth);
        on.panel->setCBorderStyle(c.style);
        on.show();
        const QImage look = on.look();
        const auto expect = [&](TSide side, const std::vector<QColor>& wanted, const char* name) {
            // The depth read equals the length of the wanted list, so each case checks exactly as
            // many pixels as it names.
            const std::vector<QColor> seen = inwardFrom(look, side, static_cast<int>(wanted.size()));
            EXPECT_EQ(describe(seen), describe(wanted)) << name;
        };
        expect(sdLeft, c.left, "left");
        expect(sdTop, c.top, "top");
        expect(sdRight, c.right, "right");
        expect(sdBottom, c.bottom, "bottom");
    }
}

TEST(MRPanel, DockedChildrenSitInsideLinesBordersAndBevels)
{
    struct Case {
        const char* what;
        TSides borderSides;
        TPanelBevel outer;
        int borderWidth;
        TPanelBevel inner;
        int bevelWidth;
        TMyBorderStyle style;
        QRect child; // of a child filling the client area of a 100 x 80 panel
    };
    const Case cases[] = {
        {"a line on the top: one pixel lower", {sdTop}, bvNone, 0, bvNone, 1, cbsNone, {0, 1, 100, 79}},
        {"default raised bevel", {}, bvRaised, 0, bvNone, 1, cbsNone, {1, 1, 98, 78}},
        {"bevels are room on every side", {sdLeft}, bvRaised, 2, bvLowered, 2, cbsNone, {7, 6, 87, 68}},
        {"single window border", {}, bvNone, 0, bvNone, 1, cbsSingle, {1, 1, 98, 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* panel = new TMRPanel(&window);
        panel->setGeometry(0, 0, 100, 80);
        auto* child = new QWidget(panel);
        AlignLayout::setAlign(child, alClient);
        panel->setBorderSides(c.borderSides);
        panel->setBevelOuter(c.outer);
        panel->setBorderWidth(c.borderWidth);
        panel->setBevelInner(c.inner);
        panel->setBevelWidth(c.bevelWidth);
        panel->setCBorderStyle(c.style);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Processing events after exposure lets the align layout run before the child's geometry
        // is read.
        QApplication::processEvents();
        EXPECT_EQ(child->geometry(), c.child);
    }
}

TEST(MRPanel, PlacesTheCaptionAtTheTopMiddleOrBottomOfTheAreaInsideTheBevels)
{
    // The caption's ink moves with the rectangle it is drawn in, so the distance between the
    // ink of two placements is the distance between their rectangles.
    const auto inkTop = [](TVerticalAlignment alignment) {
        PanelOnWindow on;
        on.panel->setBevelWidth(2); // raised outer bevel: the area is rows 2 .. 47
        on.panel->setCaption(QStringLiteral("Xg"));
        QPalette palette = on.panel->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        on.panel->setPalette(palette);
        on.panel->setVerticalAlignment(alignment);
        on.show();
        const QImage look = on.look();
        // The scan skips the 2-pixel bevel and returns the first row that has a pixel with red
        // above 128. Only the white text can pass, since kFace and kParent have red 0 and there is
        // no border here.
        for (int y = 2; y < look.height() - 2; ++y) {
            for (int x = 2; x < look.width() - 2; ++x) {
                if (look.pixelColor(x, y).red() > 128) {
                    return y;
                }
            }
        }
        return -1;
    };
    PanelOnWindow metrics;
    const int height = metrics.panel->fontMetrics().height();
    const int areaTop = 2;
    const int areaBottom = 50 - 2; // exclusive

    const int top = inkTop(vaTop);
    ASSERT_GE(top, areaTop);
    // The area covers rows 2 to 47. With a font height of 16, the bottom placement puts the
    // rectangle top at 48 - 16 - 1 = 31, which is 29 below the top placement.
    EXPECT_EQ(inkTop(vaBottom) - top, (areaBottom - height - 1) - areaTop)
        << "its top lies its height plus one pixel above the bottom";
    // Centred: (48 + 2 - height) >> 1, so a height of 16 gives 17, which is 15 below the top
    // placement.
    EXPECT_EQ(inkTop(vaCenter) - top, ((areaBottom + areaTop - height) >> 1) - areaTop);
}

TEST(MRPanel, RepaintsWhenAPropertyGetsANewValueOnly)
{
    struct Case {
        const char* what;
        std::function<void(TMRPanel&)> same;
        std::function<void(TMRPanel&)> changed;
    };
    const Case cases[] = {
        {"BevelSides", [](TMRPanel& p) { p.setBevelSides(kAllSides); }, [](TMRPanel& p) { p.setBevelSides({sdTop}); }},
        {"BorderColor", [](TMRPanel& p) { p.setBorderColor(kBorder); },
         [](TMRPanel& p) { p.setBorderColor(Qt::yellow); }},
        {"BorderSides", [](TMRPanel& p) { p.setBorderSides({}); }, [](TMRPanel& p) { p.setBorderSides({sdLeft}); }},
        {"VerticalAlignment", [](TMRPanel& p) { p.setVerticalAlignment(vaCenter); },
         [](TMRPanel& p) { p.setVerticalAlignment(vaTop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelOnWindow on;
        int paints = 0;
        on.panel->setOnPaint([&](QWidget*) { ++paints; });
        on.show();
        // The first paints after showing are waited out and the window is given 20 ms more, so the
        // counts below see only paints caused by the setters.
        repaints(paints, 0, 200);
        QTest::qWait(20);
        QApplication::processEvents();

        int before = paints;
        // Each same value matches the fixture's state: all bevel sides, no border sides and
        // vaCenter are defaults, and kBorder is set by PanelOnWindow.
        c.same(*on.panel);
        EXPECT_FALSE(repaints(paints, before, 60)) << "the same value again";
        before = paints;
        c.changed(*on.panel);
        EXPECT_TRUE(repaints(paints, before, 1000)) << "a new value";
    }
}

TEST(MRPanel, DroppedFilesGoToOnDropedAsLocalNames)
{
    PanelOnWindow on;
    on.show();
    QMimeData data;
    // The second name contains a space; expecting "/tmp/b c.jpg" shows the names arrive as local
    // paths, not as URL text.
    data.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a.bmp")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.jpg"))});

    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(on.panel, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "without OnDroped the panel takes no drops";

    std::vector<TWMDropFiles> calls;
    on.panel->setOnDroped([&](QWidget* sender, TWMDropFiles message) {
        EXPECT_EQ(sender, on.panel);
        calls.push_back(message);
        message.result = 7; // not used by the panel
        return message;
    });
    // Setting OnDroped alone is enough to switch drops on.
    EXPECT_TRUE(on.panel->acceptDrops());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(on.panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drop point (12, 7) is expected to reach the handler unchanged, in the panel's
    // coordinates.
    QDropEvent drop(QPointF(12, 7), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(on.panel, &drop);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(strs(calls[0].files), Names({"/tmp/a.bmp", "/tmp/b c.jpg"}));
    EXPECT_EQ(calls[0].point, QPoint(12, 7));
    EXPECT_EQ(calls[0].message, WM_DROPFILES);
    EXPECT_TRUE(drop.isAccepted());
}
