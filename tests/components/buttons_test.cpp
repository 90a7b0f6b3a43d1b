// The bitmap and speed buttons: kinds with their captions and results, the cancel button's
// Escape key, glyph strips with their transparent colour and per-state images, speed button
// groups, and the spin edit's limits.

#include "components/abitbtn.h"
#include "components/aspeedbutton.h"
#include "components/aspinedit.h"
#include "components/mrbitbtn.h"
#include "qtstrings.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The key colour is what every pixel of a strip's frame is painted with. A pixel of this colour on
// a grabbed button means a transparent part was drawn as it stands.
const QColor kKey(255, 0, 255); // the strip's bottom-left pixel: transparent
// Red fills a strip's first image and, in the layout test, stands for the glyph. Blue fills the
// second image and is also set as the caption colour, so glyph pixels and text pixels can be told
// apart.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// A strip of `count` images of 12 x 12: red, blue, then green and yellow, each with a key-coloured
// frame so that the transparent colour is what the bottom-left pixel says.
QPixmap glyphStrip(int count)
{
    // Fills are picked by image number, so a strip can have at most four images. The order gives
    // the number each state image is checked by: red first, blue second, yellow fourth.
    const QColor fills[] = {kRed, kBlue, QColor(0, 255, 0), QColor(255, 255, 0)};
    // The strip is 32-bit RGB, so colours compare exactly. It starts all key-coloured. Image i's
    // square covers x 12i+2 to 12i+9 and y 2 to 9, which leaves a two-pixel frame, and that frame
    // includes the bottom-left pixel at (0, 11).
    QImage strip(12 * count, 12, QImage::Format_RGB32);
    strip.fill(kKey);
    QPainter painter(&strip);
    for (int i = 0; i < count; ++i) {
        painter.fillRect(12 * i + 2, 2, 8, 8, fills[i]);
    }
    // Painting has to finish before fromImage reads the pixels.
    painter.end();
    return QPixmap::fromImage(strip);
}

// Only exact matches count, so blended or scaled edge pixels do not. The tests ask for more than
// 30 pixels, which is about half of an 8 x 8 square's 64.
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

// The mean x of the pixels of `colour`, or -1.
double meanX(const QImage& image, const QColor& colour)
{
    // The mean x gives a rough horizontal place for a glyph (red pixels) or a caption (blue text
    // pixels). Comparing two means tells which of them is further left.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                sum += x;
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : -1;
}

} // namespace

// One button is run through every kind in turn. Each setKind must therefore overwrite what the
// kind before it set: going from bkCancel to bkHelp, for example, must clear Cancel again.
TEST(TBitBtn, EachKindBringsItsCaptionGlyphResultAndRole)
{
    struct Case {
        TBitBtnKind kind;
        const char* caption;
        int modalResult;
        bool cancel;
        bool isDefault;
    };
    // Each row gives the caption with its mnemonic ampersand, the modal result, and the two roles.
    // Only OK and Yes become default, only Cancel takes Escape, and Help and Close have no modal
    // result.
    const Case cases[] = {
        {bkOK, "OK", mrOk, false, true},
        {bkCancel, "Cancel", mrCancel, true, false},
        {bkHelp, "&Help", mrNone, false, false},
        {bkYes, "&Yes", mrYes, false, true},
        {bkNo, "&No", mrNo, false, false},
        {bkClose, "&Close", mrNone, false, false},
        {bkAbort, "Abort", mrAbort, false, false},
        {bkRetry, "&Retry", mrRetry, false, false},
        {bkIgnore, "&Ignore", mrIgnore, false, false},
        {bkAll, "&All", mrAll, false, false},
    };
    // A new button starts as a custom kind with no result and no glyph. The first row then checks
    // that a kind brings a glyph.
    QWidget window;
    auto* button = new TBitBtn(&window);
    EXPECT_EQ(button->Kind(), bkCustom);
    EXPECT_EQ(button->ModalResult(), mrNone);
    EXPECT_TRUE(button->Glyph().isNull());
    for (const Case& c : cases) {
        button->setKind(c.kind);
        EXPECT_EQ(str(button->text()), str(QString::fromUtf8(c.caption))) << c.caption;
        EXPECT_EQ(button->ModalResult(), c.modalResult) << c.caption;
        EXPECT_EQ(button->Cancel(), c.cancel) << c.caption;
        EXPECT_EQ(button->isDefault(), c.isDefault) << c.caption;
        EXPECT_FALSE(button->Glyph().isNull()) << c.caption;
    }
}

TEST(TBitBtn, EscapeClicksAVisibleEnabledCancelButtonWhateverItsCaption)
{
    QWidget window;
    window.resize(200, 100);
    auto* cancel = new TABitbtn(&window);
    cancel->setKind(bkCancel);
    cancel->setText(QStringLiteral("X"));
    cancel->setGeometry(10, 10, 60, 40);
    // The other button has the focus, so Escape is pressed away from the cancel button. The
    // caption "X" shows that the Cancel flag decides, not the text.
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->setGeometry(100, 10, 60, 40);
    QSignalSpy clicks(cancel, &QPushButton::clicked);
    window.show();
    // Key clicks reach the widgets only once the window is active, so the test waits for that
    // before pressing Escape.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(str(cancel->text()), "X");

    // Disabling the button, and then clearing Cancel on an enabled button, each have to stop the
    // click. The count stays at the one click from the first Escape.
    cancel->setEnabled(false);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 1) << "a disabled cancel button stays still";
    cancel->setEnabled(true);
    cancel->setCancel(false);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TBitBtn, AButtonWithAModalResultEndsItsDialogAndACloseButtonClosesItsWindow)
{
    QDialog dialog;
    auto* ok = new TBitBtn(&dialog);
    ok->setKind(bkOK);
    // open() shows the dialog without a nested event loop, so the click below runs at once and the
    // result can be read right after.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ok->click();
    // The modal result is compared as a plain number against the dialog's result, so mrOk and the
    // result the dialog records must have the same value.
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_FALSE(dialog.isVisible());

    // bkClose has no modal result, yet clicking it still has to hide the plain window that holds
    // it.
    QWidget window;
    auto* close = new TBitBtn(&window);
    close->setKind(bkClose);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    close->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(TBitBtn, ShowsTheGlyphImageOfItsStateWithoutTheTransparentColour)
{
    struct Case {
        const char* what;
        int numGlyphs;
        bool enabled;
        QColor shows;    // a colour that must appear
        QColor notShown; // one that must not
    };
    // With two images, an enabled button shows the first (red) and a disabled one the second
    // (blue). With one image, a disabled button shows it greyed, so no colour is required and only
    // red must be gone. The invalid QColor skips the check below.
    const Case cases[] = {
        {"up image", 2, true, kRed, kBlue},
        {"second image when disabled", 2, false, kBlue, kRed},
        {"one image, greyed when disabled", 1, false, QColor(), kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* button = new TBitBtn(&window);
        button->setGlyph(glyphStrip(c.numGlyphs));
        button->setNumGlyphs(c.numGlyphs);
        button->setGeometry(0, 0, 60, 30);
        button->setEnabled(c.enabled);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // grab() renders the button into a pixmap, so its pixels can be counted without reading
        // the screen.
        const QImage look = button->grab().toImage();
        if (c.shows.isValid()) {
            EXPECT_GT(countColour(look, c.shows), 30);
        }
        EXPECT_EQ(countColour(look, c.notShown), 0);
        EXPECT_EQ(countColour(look, kKey), 0) << "the bottom-left pixel's colour is transparent";
    }
}

TEST(TBitBtn, LaysTheGlyphOutBeforeOrAfterTheCaption)
{
    QWidget window;
    window.resize(300, 100);
    auto* button = new TBitBtn(&window);
    button->setGeometry(0, 0, 200, 40);
    button->setGlyph(glyphStrip(1));
    button->setText(QStringLiteral("Select All"));
    // Blue caption text gives text pixels a colour of their own, which meanX can set against the
    // red glyph.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, kBlue);
    button->setPalette(palette);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    button->setGlyphLayout(blGlyphLeft);
    QImage look = button->grab().toImage();
    EXPECT_LT(meanX(look, kRed), meanX(look, kBlue));
    button->setGlyphLayout(blGlyphRight);
    look = button->grab().toImage();
    EXPECT_GT(meanX(look, kRed), meanX(look, kBlue));
    button->setGlyphLayout(blGlyphLeft);
    // In this 200-pixel button a red mean below 25 only happens if the glyph sits near the left
    // edge, not centred together with the caption.
    button->setMargin(4);
    look = button->grab().toImage();
    EXPECT_LT(meanX(look, kRed), 25) << "a margin puts the glyph at the left side";
}

TEST(TMRBitBtn, TellsOnDrawItemAfterDrawingAndThenOnPaint)
{
    QWidget window;
    auto* button = new TMRBitBtn(&window);
    button->setText(QStringLiteral("Capture"));
    std::vector<std::string> order;
    button->setOnDrawItem([&](QWidget*) { order.push_back("draw item"); });
    button->setOnPaint([&](QWidget*) { order.push_back("paint"); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing the window has already painted the button, so the list is cleared. repaint() paints
    // at once, which means both callbacks have run before the check.
    order.clear();
    button->repaint();
    EXPECT_EQ(order, (std::vector<std::string>{"draw item", "paint"}));
}

TEST(TSpeedButton, ButtonsOfOneGroupStayDownOneAtATime)
{
    QWidget window;
    window.resize(300, 50);
    // Three buttons share group 1, the loner has group 2 of its own, and the plain button keeps
    // the default group, which the last message calls group 0.
    TASpeedButton* group[3];
    for (int i = 0; i < 3; ++i) {
        group[i] = new TASpeedButton(&window);
        group[i]->setGeometry(i * 40, 0, 36, 36);
        group[i]->setGroupIndex(1);
    }
    auto* loner = new TASpeedButton(&window);
    loner->setGeometry(200, 0, 36, 36);
    loner->setGroupIndex(2);
    auto* plain = new TASpeedButton(&window);
    plain->setGeometry(250, 0, 36, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // (18, 18) is the centre of each 36 x 36 button.
    const auto click = [](QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 18)); };
    EXPECT_EQ(group[0]->focusPolicy(), Qt::NoFocus);

    // The loner is pressed first so that the later check can show that clicks in group 1 left it
    // down.
    click(loner);
    click(group[0]);
    EXPECT_TRUE(group[0]->isChecked());
    click(group[2]);
    EXPECT_FALSE(group[0]->isChecked());
    EXPECT_TRUE(group[2]->isChecked());
    EXPECT_TRUE(loner->isChecked()) << "another group is not touched";
    // A second click on the button that is down leaves it down until AllowAllUp is set. After that
    // the same click lets it up.
    click(group[2]);
    EXPECT_TRUE(group[2]->isChecked()) << "the one down stays down";
    group[2]->setAllowAllUp(true);
    click(group[2]);
    EXPECT_FALSE(group[2]->isChecked());
    click(plain);
    EXPECT_FALSE(plain->isChecked()) << "group 0 never stays down";
}

TEST(TSpeedButton, ShowsItsDownImageWhileDown)
{
    QWidget window;
    auto* button = new TSpeedButton(&window);
    button->setGeometry(0, 0, 30, 30);
    button->setGlyph(glyphStrip(4));
    button->setNumGlyphs(4);
    // The strip has four images. The up state shows the first (red) and the down state the fourth
    // (yellow), with no red left.
    button->setGroupIndex(1);
    button->setAllowAllUp(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GT(countColour(button->grab().toImage(), kRed), 30);
    button->setChecked(true);
    const QImage down = button->grab().toImage();
    EXPECT_GT(countColour(down, QColor(255, 255, 0)), 30) << "the fourth image";
    EXPECT_EQ(countColour(down, kRed), 0);
}

TEST(TASpinEdit, ZeroLimitsMeanNoneOtherwiseTheValueStaysBetween)
{
    QWidget window;
    auto* spin = new TASpinEdit(&window);
    EXPECT_EQ(spin->MinValue(), 0);
    EXPECT_EQ(spin->MaxValue(), 0);
    EXPECT_EQ(spin->Value(), 0);
    // With both limits at 0 nothing is clamped: one step down from 0 by 50 gives -50, and the
    // largest int is kept.
    spin->setIncrement(50);
    spin->stepBy(-1);
    EXPECT_EQ(spin->Value(), -50) << "no minimum";
    spin->setValue(std::numeric_limits<int>::max());
    EXPECT_EQ(spin->Value(), std::numeric_limits<int>::max());

    // The maximum is still 0, so there is still no upper limit and the largest int stays.
    spin->setMinValue(1);
    EXPECT_EQ(spin->Value(), std::numeric_limits<int>::max()) << "a minimum alone sets no maximum";
    // Once a real maximum exists the current value is clamped down to it at once. -5 is then
    // raised to the minimum, 1.
    spin->setMaxValue(1000000);
    EXPECT_EQ(spin->Value(), 1000000);
    spin->setValue(-5);
    EXPECT_EQ(spin->Value(), 1);
    // A step adds the increment to the current value without snapping to multiples: 1 + 50 = 51.
    spin->stepBy(1);
    EXPECT_EQ(spin->Value(), 51);
}
