// The JPEG option windows on the offscreen platform: every control writes its option the moment it
// changes, captions follow the scroll bars, a window shows the options in force when it is made,
// its place goes through the settings file, and each exists at most once.

#include "components/aspinedit.h"
#include "components/mrscrollbar.h"
#include "imaging/jpegoptions.h"
#include "imaging/ui/jcoptwnd.h"
#include "imaging/ui/joptwnd.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using testsupport::ScratchFolder;

namespace {

// Every field of the options, in one comparable list.
std::vector<int> fieldsOf(const JpegEncodeOptions& o)
{
    return {o.BaseLine, o.GrayScale,  o.Optimize, o.Progressive, o.Smooth,  o.SmoothFactor,
            o.Quality,  o.SelectIDCT, o.DCTSlow,  o.DCTFast,     o.DCTFloat};
}
std::vector<int> fieldsOf(const JpegDecodeOptions& o)
{
    return {o.Fast,    o.GrayScale, o.NoSmooth, o.OnePass, o.Quantize, o.Colors,     o.SelectIDCT,
            o.DCTSlow, o.DCTFast,   o.DCTFloat, o.Dither,  o.DitherFS, o.DitherNone, o.DitherOrdered};
}

// What a DCT method button leaves in either set of options: that method alone, chosen.
template <typename Options> std::function<void(Options&)> chooseDct(bool slow, bool fast, bool floating)
{
    return [=](Options& o) {
        // Every test starts from default options, and the first two tests switch SelectIDCT off
        // beforehand, so this line checks that a method button switches it back on.
        o.SelectIDCT = true;
        o.DCTSlow = slow;
        o.DCTFast = fast;
        o.DCTFloat = floating;
    };
}

// A fresh profile folder, default options, a scripted prompter and an owner window for one test;
// windows still open at the end are closed and freed.
class JpegWindowTest : public ::testing::Test {
protected:
    // The member initializers copy the options into m_savedEncode and m_savedDecode before this
    // body runs, so each test gets defaults here and the options from before the test come back in
    // the destructor.
    JpegWindowTest()
    {
        jpegEncodeOptions() = JpegEncodeOptions{};
        jpegDecodeOptions() = JpegDecodeOptions{};
    }
    // Closing a window writes its place to the settings file, so it must happen here, while the
    // folder override and prompter members still exist; members are destroyed only after this
    // body.
    ~JpegWindowTest() override
    {
        if (TJCOptWnd::existing() != nullptr)
            TJCOptWnd::existing()->close();
        if (TJoptWnd::existing() != nullptr)
            TJoptWnd::existing()->close();
        // Closed windows are freed later, so flushing the deferred deletes frees them now, before
        // m_owner and the scratch folder are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        jpegEncodeOptions() = m_savedEncode;
        jpegDecodeOptions() = m_savedDecode;
    }

    std::string settingsFile() const { return m_folders.settingsFile(); }

    // Clicks a check box or radio button on its indicator, where a user aims.
    static void clickButton(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // The order of these declarations matters: m_folders points at m_folder and m_scopedPrompter
    // installs m_prompter, so each is built after what it uses and destroyed before it.
    ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    QWidget m_owner;
    JpegEncodeOptions m_savedEncode = jpegEncodeOptions();
    JpegDecodeOptions m_savedDecode = jpegDecodeOptions();
};

TEST_F(JpegWindowTest, EveryEncodingControlWritesItsOptionAtOnce)
{
    jpegEncodeOptions().SelectIDCT = false; // a method button must turn it on
    // Waiting until the window is exposed makes the mouse clicks below land on a window that is
    // actually shown.
    TJCOptWnd* window = TJCOptWnd::showWindow(&m_owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    struct Case {
        const char* caption;
        std::function<QAbstractButton*(TJCOptWnd&)> control;
        std::function<void(JpegEncodeOptions&)> expect; // applied to what the options were before
    };
    // The rows run in order and their changes add up in expected. The Optimize row expects false,
    // so the defaults leave Optimize on. Baseline appears twice, first ticked and then cleared, so
    // the check box is checked in both directions. Each DCT row clears the other two methods.
    const Case cases[] = {
        {"Baseline (8-bit quantizer values.)", [](TJCOptWnd& w) { return w.BaseLineCheck; },
         [](JpegEncodeOptions& o) { o.BaseLine = true; }},
        {"Grayscale image.", [](TJCOptWnd& w) { return w.GrayScaleCheck; },
         [](JpegEncodeOptions& o) { o.GrayScale = true; }},
        {"Optimize", [](TJCOptWnd& w) { return w.OptimizeCheck; }, [](JpegEncodeOptions& o) { o.Optimize = false; }},
        {"Progressive", [](TJCOptWnd& w) { return w.ProgressiveCheck; },
         [](JpegEncodeOptions& o) { o.Progressive = true; }},
        {"Smooth %20", [](TJCOptWnd& w) { return w.SmoothCheck; }, [](JpegEncodeOptions& o) { o.Smooth = true; }},
        {"Integer DCT method (default)", [](TJCOptWnd& w) { return w.DCTSlowBtn; },
         chooseDct<JpegEncodeOptions>(true, false, false)},
        {"Float (More accurate)", [](TJCOptWnd& w) { return w.DCTFloatBtn; },
         chooseDct<JpegEncodeOptions>(false, false, true)},
        {"Fast integer DCT (less accurate)", [](TJCOptWnd& w) { return w.DCTFastBtn; },
         chooseDct<JpegEncodeOptions>(false, true, false)},
        {"Baseline (8-bit quantizer values.)", [](TJCOptWnd& w) { return w.BaseLineCheck; },
         [](JpegEncodeOptions& o) { o.BaseLine = false; }},
    };
    // Taken after SelectIDCT was cleared, so expected starts from the options actually in force.
    JpegEncodeOptions expected = jpegEncodeOptions();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.caption);
        QAbstractButton* control = row.control(*window);
        // Checking the caption ties each row to the control it names, so a table that picks the
        // wrong member fails here rather than further on.
        EXPECT_EQ(control->text().toStdString(), row.caption);
        clickButton(control);
        row.expect(expected);
        // All fields are compared, not just the expected one, so a click that also changes an
        // unrelated option fails.
        EXPECT_EQ(fieldsOf(jpegEncodeOptions()), fieldsOf(expected));
    }
}

TEST_F(JpegWindowTest, EveryDecodingControlWritesItsOptionAtOnce)
{
    jpegDecodeOptions().SelectIDCT = false;
    TJoptWnd* window = TJoptWnd::showWindow(&m_owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    struct Case {
        const char* caption;
        std::function<QAbstractButton*(TJoptWnd&)> control;
        std::function<void(JpegDecodeOptions&)> expect;
    };
    // A count of 0 means true colour, which turns Quantize and Dither off; colors(16) gives
    // Quantize true, Colors 16, Dither true.
    const auto colors = [](int count) {
        return [count](JpegDecodeOptions& o) {
            o.Quantize = count != 0;
            o.Colors = count;
            o.Dither = count != 0;
        };
    };
    // Exactly one of the three dithering flags is set each time.
    const auto dither = [](bool fs, bool none, bool ordered) {
        return [=](JpegDecodeOptions& o) {
            o.DitherFS = fs;
            o.DitherNone = none;
            o.DitherOrdered = ordered;
        };
    };
    // The Fast row expects false, so Fast is on by default. Choosing 256 Colors after Other gives
    // the same values, so the button must change nothing else. The final true-colour row leaves
    // DitherNone set, because colors(0) does not touch the dithering flags.
    const Case cases[] = {
        {"Decode as fast as possible.", [](TJoptWnd& w) { return w.FastCheck; },
         [](JpegDecodeOptions& o) { o.Fast = false; }},
        {"Grayscale image.", [](TJoptWnd& w) { return w.GrayScaleCheck; },
         [](JpegDecodeOptions& o) { o.GrayScale = true; }},
        {"No Smoothing.", [](TJoptWnd& w) { return w.NoSmoothCheck; }, [](JpegDecodeOptions& o) { o.NoSmooth = true; }},
        {"One-pass quantization (not two).", [](TJoptWnd& w) { return w.OnePassCheck; },
         [](JpegDecodeOptions& o) { o.OnePass = true; }},
        {"Default (True Color)", [](TJoptWnd& w) { return w.TrueColorBtn; }, colors(0)},
        {"16 Colors", [](TJoptWnd& w) { return w.Colors16Btn; }, colors(16)},
        {"Other ...", [](TJoptWnd& w) { return w.OtherColorsBtn; }, colors(256)}, // the spin field shows 256
        {"256 Colors", [](TJoptWnd& w) { return w.Colors256Btn; }, colors(256)},
        {"Integer DCT method  (accurate)", [](TJoptWnd& w) { return w.DCTSlowBtn; },
         chooseDct<JpegDecodeOptions>(true, false, false)},
        {"Float (More accurate)", [](TJoptWnd& w) { return w.DCTFloatBtn; },
         chooseDct<JpegDecodeOptions>(false, false, true)},
        {"Fast integer DCT (less accurate)", [](TJoptWnd& w) { return w.DCTFastBtn; },
         chooseDct<JpegDecodeOptions>(false, true, false)},
        {"Floyd-Steinberg error diffusion dithering.", [](TJoptWnd& w) { return w.DitherFSBtn; },
         dither(true, false, false)},
        {"simple ordered dithering.", [](TJoptWnd& w) { return w.DitherOrderedBtn; }, dither(false, false, true)},
        {"No dithering.", [](TJoptWnd& w) { return w.DitherNoneBtn; }, dither(false, true, false)},
        {"Default (True Color)", [](TJoptWnd& w) { return w.TrueColorBtn; }, colors(0)},
    };
    JpegDecodeOptions expected = jpegDecodeOptions();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.caption);
        QAbstractButton* control = row.control(*window);
        EXPECT_EQ(control->text().toStdString(), row.caption);
        clickButton(control);
        row.expect(expected);
        EXPECT_EQ(fieldsOf(jpegDecodeOptions()), fieldsOf(expected));
    }
}

TEST_F(JpegWindowTest, OtherColorsFollowTheSpinFieldOnlyWhileChosen)
{
    TJoptWnd* window = TJoptWnd::showWindow(&m_owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    TASpinEdit* spin = window->ColorsSpin;
    // These three checks pin the field's range to 8 through 60000 and its step to 10.
    EXPECT_EQ(spin->minimum(), 8);
    EXPECT_EQ(spin->maximum(), 60000);
    EXPECT_EQ(spin->Increment(), 10);

    clickButton(window->Colors16Btn);
    spin->setValue(100);
    EXPECT_EQ(jpegDecodeOptions().Colors, 16); // not chosen: the field is only remembered

    // Choosing Other takes the 100 the field has been keeping.
    clickButton(window->OtherColorsBtn);
    EXPECT_TRUE(jpegDecodeOptions().Quantize);
    EXPECT_EQ(jpegDecodeOptions().Colors, 100);

    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up); // one step of 10
    EXPECT_EQ(jpegDecodeOptions().Colors, 110);
    // The field clamps 5 up to its minimum of 8, and that clamped value is the one that reaches
    // Colors.
    spin->setValue(5); // below the field's range
    EXPECT_EQ(jpegDecodeOptions().Colors, 8);
}

TEST_F(JpegWindowTest, CaptionsFollowTheScrollBarsAndSmoothingNeedsSmooth)
{
    TJCOptWnd* window = TJCOptWnd::showWindow(&m_owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The default Quality of 100 and SmoothFactor of 20 appear in the captions as soon as the
    // window opens.
    EXPECT_EQ(window->QualityLabel->text().toStdString(), "Quality %100");
    EXPECT_EQ(window->SmoothCheck->text().toStdString(), "Smooth %20");

    window->QualityBar->setValue(37);
    EXPECT_EQ(jpegEncodeOptions().Quality, 37);
    EXPECT_EQ(window->QualityLabel->text().toStdString(), "Quality %37");
    // A single step down moves the bar from 37 to 36, and the option and caption follow it just as
    // they do for setValue.
    window->QualityBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(jpegEncodeOptions().Quality, 36);
    EXPECT_EQ(window->QualityLabel->text().toStdString(), "Quality %36");

    // Smooth is off by default, so its bar starts disabled.
    EXPECT_FALSE(window->SmoothBar->isEnabled());
    clickButton(window->SmoothCheck);
    EXPECT_TRUE(window->SmoothBar->isEnabled());
    // One page step from 20 gives 30, so the bar's page step is 10.
    window->SmoothBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(jpegEncodeOptions().SmoothFactor, 30);
    EXPECT_EQ(window->SmoothCheck->text().toStdString(), "Smooth %30");
    EXPECT_EQ(window->QualityLabel->text().toStdString(), "Quality %36"); // each caption its own bar
    clickButton(window->SmoothCheck);
    EXPECT_FALSE(jpegEncodeOptions().Smooth);
    EXPECT_FALSE(window->SmoothBar->isEnabled());
    EXPECT_EQ(jpegEncodeOptions().SmoothFactor, 30); // kept for the next time Smooth is ticked
}

TEST_F(JpegWindowTest, WindowsShowTheOptionsInForceWhenMade)
{
    JpegEncodeOptions& encode = jpegEncodeOptions();
    encode.Quality = 42;
    encode.Smooth = true;
    encode.SmoothFactor = 7;
    encode.Progressive = true;
    encode.Optimize = false;
    encode.DCTSlow = true; // two set: the last one is the one the coder uses
    encode.DCTFast = false;
    encode.DCTFloat = true;
    TJCOptWnd* encoding = TJCOptWnd::showWindow(&m_owner);
    EXPECT_EQ(encoding->QualityBar->value(), 42);
    EXPECT_EQ(encoding->QualityLabel->text().toStdString(), "Quality %42");
    EXPECT_EQ(encoding->SmoothBar->value(), 7);
    EXPECT_TRUE(encoding->SmoothBar->isEnabled());
    EXPECT_EQ(encoding->SmoothCheck->text().toStdString(), "Smooth %7");
    EXPECT_TRUE(encoding->ProgressiveCheck->isChecked());
    EXPECT_FALSE(encoding->OptimizeCheck->isChecked());
    // With both Slow and Float set, only the Float button is checked.
    EXPECT_FALSE(encoding->DCTSlowBtn->isChecked());
    EXPECT_TRUE(encoding->DCTFloatBtn->isChecked());
    encoding->close();

    // The colour button comes from Colors alone; the dithering buttons may all be off.
    struct Case {
        int colors;
        int spinValue; // true colour leaves the field at 256
    };
    // 0 is true colour, which leaves the field at 256. 16 and 256 have their own buttons. 100, 8
    // and 300 all select Other, including 300, which is above 256.
    const Case cases[] = {{0, 256}, {16, 16}, {256, 256}, {100, 100}, {8, 8}, {300, 300}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.colors);
        jpegDecodeOptions().Colors = row.colors;
        // Only the 16-colour row sets a dithering flag. In every other row all three flags stay at
        // their defaults, which the FS and None checks below show to be false.
        jpegDecodeOptions().DitherOrdered = row.colors == 16;
        TJoptWnd* decoding = TJoptWnd::showWindow(&m_owner);
        const bool other = row.colors != 0 && row.colors != 16 && row.colors != 256;
        EXPECT_EQ(decoding->TrueColorBtn->isChecked(), row.colors == 0);
        EXPECT_EQ(decoding->Colors16Btn->isChecked(), row.colors == 16);
        EXPECT_EQ(decoding->Colors256Btn->isChecked(), row.colors == 256);
        EXPECT_EQ(decoding->OtherColorsBtn->isChecked(), other);
        EXPECT_EQ(decoding->ColorsSpin->value(), row.spinValue);
        EXPECT_EQ(decoding->DitherOrderedBtn->isChecked(), row.colors == 16);
        EXPECT_FALSE(decoding->DitherFSBtn->isChecked());
        EXPECT_FALSE(decoding->DitherNoneBtn->isChecked());
        decoding->close();
        EXPECT_EQ(jpegDecodeOptions().Colors, row.colors); // showing writes nothing
    }
}

TEST_F(JpegWindowTest, PlaceAndSizeComeFromTheSettingsFileAndGoBackAtClose)
{
    struct Case {
        const char* section;
        std::function<QWidget*(QWidget*)> show;
        WindowPlace designPlace;
    };
    const Case cases[] = {
        {"JCOptWnd", [](QWidget* owner) { return TJCOptWnd::showWindow(owner); }, {0, 0, 250, 275}},
        {"JOptWnd", [](QWidget* owner) { return TJoptWnd::showWindow(owner); }, {0, 0, 275, 425}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.section);
        // With no settings file, the window falls back to its design place: the origin and the
        // design size.
        std::filesystem::remove(settingsFile());
        QWidget* window = row.show(&m_owner);
        EXPECT_EQ(window->pos(), QPoint(0, 0));
        EXPECT_EQ(window->size(), QSize(row.designPlace.Width, row.designPlace.Height));
        window->close();

        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the window reads it.
        std::ofstream(settingsFile()) << "[" << row.section << "]\nLeft=40\nTop=30\nWidth=360\nHeight=470\n";
        window = row.show(&m_owner);
        EXPECT_EQ(window->pos(), QPoint(40, 30));
        EXPECT_EQ(window->size(), QSize(360, 470));
        // Moving and resizing before closing makes the values saved at close differ from those
        // just read.
        window->move(70, 80);
        window->resize(380, 490);
        window->close();
        // A default of -1 makes a missing key fail the comparison instead of passing by chance.
        Profile profile("Frmstead.ini");
        EXPECT_EQ(profile.readInteger(row.section, "Left", -1), 70);
        EXPECT_EQ(profile.readInteger(row.section, "Top", -1), 80);
        EXPECT_EQ(profile.readInteger(row.section, "Width", -1), 380);
        EXPECT_EQ(profile.readInteger(row.section, "Height", -1), 490);
    }
    // Successful writes show no message through the prompter.
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(JpegWindowTest, AFailedWriteIsShownAndTheWindowStillCloses)
{
    // A folder where the settings file should be: nothing can be written under that name.
    std::filesystem::create_directories(settingsFile());
    // QPointer becomes null once the window is freed, which the last check relies on.
    QPointer<TJCOptWnd> window = TJCOptWnd::showWindow(&m_owner);
    window->close();
    // Exactly one message is shown, naming the settings file, and closing still goes ahead.
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    EXPECT_EQ(m_prompter.messages[0], "Unable to write to " + settingsFile());
    // The single instance is cleared even though saving failed.
    EXPECT_EQ(TJCOptWnd::existing(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(JpegWindowTest, EachWindowExistsOnceAndAgainAfterClosing)
{
    EXPECT_EQ(TJCOptWnd::existing(), nullptr);
    EXPECT_EQ(TJoptWnd::existing(), nullptr);
    TJCOptWnd* encoding = TJCOptWnd::showWindow(&m_owner);
    TJoptWnd* decoding = TJoptWnd::showWindow(&m_owner);
    EXPECT_EQ(TJCOptWnd::existing(), encoding);
    EXPECT_EQ(TJoptWnd::existing(), decoding);
    // The two windows have different types, so both are cast to QWidget before comparing.
    EXPECT_NE(static_cast<QWidget*>(encoding), static_cast<QWidget*>(decoding));
    // Each window is owned by the widget passed in and is not modal.
    EXPECT_EQ(encoding->parentWidget(), &m_owner);
    EXPECT_FALSE(encoding->isModal());

    encoding->hide();
    EXPECT_EQ(TJCOptWnd::showWindow(&m_owner), encoding); // shown again, not made again
    EXPECT_TRUE(encoding->isVisible());

    // Kept to see when the old window is freed.
    QPointer<TJCOptWnd> closed = encoding;
    // Moved before closing so that this place is written to the settings file and read by the next
    // window.
    encoding->move(15, 25);
    encoding->close();
    EXPECT_EQ(TJCOptWnd::existing(), nullptr); // at once, though the window is freed later
    EXPECT_EQ(TJoptWnd::existing(), decoding);
    // The new window is made before the old one has been freed, so the old one's pending deletion
    // must not clear the new instance.
    TJCOptWnd* again = TJCOptWnd::showWindow(&m_owner);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(TJCOptWnd::existing(), again);
    EXPECT_EQ(again->pos(), QPoint(15, 25)); // the new window starts where the old one closed
}

} // namespace
