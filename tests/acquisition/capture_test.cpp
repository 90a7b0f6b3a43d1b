// The capture tool's engine without a display: its options as the settings file keeps them, the
// destinations, the captions, the delay, and the destinations that save the image and append it
// to the FrameList (read back as images, through a recording main window).

#include "acquisition/capture.h"
#include "builder/framelist.h"
#include "imaging/dib.h"
#include "imaging/scratchnames.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The cases expect fromSettings to clamp the stored delay to 0..32767 (-40 gives 0, 70000 gives
// 32767) and waits() to be true only above 100 ms, so 100 does not wait and 101 does.
TEST(CaptureOptionsTest, SettingsRoundTripWithTheDelayKeptInItsRange)
{
    struct Case {
        int storedDelay;
        int delayMs;
        bool waits;
    };
    const Case cases[] = {{0, 0, false},   {100, 100, false},    {101, 101, true},    {150, 150, true},
                          {-40, 0, false}, {32767, 32767, true}, {70000, 32767, true}};
    for (const Case& c : cases) {
        // SetFocus and Hide are set to opposite values so that activate and hide are each shown to
        // come from their own setting.
        CaptureSettings settings;
        settings.SetFocus = true;
        settings.Hide = false;
        settings.Delay = c.storedDelay;
        const CaptureOptions options = CaptureOptions::fromSettings(settings);
        EXPECT_TRUE(options.activate);
        EXPECT_FALSE(options.hide);
        EXPECT_EQ(options.delayMs, c.delayMs) << c.storedDelay;
        EXPECT_EQ(options.waits(), c.waits) << c.storedDelay;
        // A round trip keeps every setting except Delay, which comes back as the clamped value, so
        // an out-of-range stored delay is normalised when written again.
        CaptureSettings back = settings;
        back.Delay = c.delayMs;
        EXPECT_EQ(options.toSettings(), back);
    }
}

TEST(CaptureOptionsTest, DestinationsByIndexAndCaptions)
{
    EXPECT_EQ(kCaptureDestinationTexts[0], "Save as Temp. File + Add Link");
    EXPECT_EQ(kCaptureDestinationTexts[5], "Print To Fit");
    // Indices 1, 3 and 5 name their own destinations; an index outside the table, 6 or -1, gives
    // TempFileAndList, the destination whose text is at index 0.
    EXPECT_EQ(CaptureDestinationAt(1), CaptureDestination::FileAndList);
    EXPECT_EQ(CaptureDestinationAt(3), CaptureDestination::Clipboard);
    EXPECT_EQ(CaptureDestinationAt(5), CaptureDestination::PrinterFit);
    EXPECT_EQ(CaptureDestinationAt(6), CaptureDestination::TempFileAndList);
    EXPECT_EQ(CaptureDestinationAt(-1), CaptureDestination::TempFileAndList);
    // Window ids are unsigned 32-bit numbers and shown as such.
    EXPECT_EQ(TrackingCaption(4294967295u), "#4294967295");
    // The id is shown in decimal: 0x2a00005 is 2·16^6 + 10·16^5 + 5 = 44040197.
    EXPECT_EQ(SelectedCaption(0x2a00005u), "Selected #44040197");
}

TEST(CaptureOptionsTest, PumpDelayKeepsServicingMessagesUntilTheTimeIsUp)
{
    // The callback count is expected to be a multiple of three, so each pass of the wait loop
    // calls it three times; more than three calls means more than one pass over 150 ms.
    int rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    PumpDelay(150, [&rounds] { ++rounds; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_GT(rounds, 3);
    EXPECT_EQ(rounds % 3, 0);

    rounds = 0;
    // A zero delay still makes one pass, three calls, so messages are serviced even when there is
    // no wait.
    PumpDelay(0, [&rounds] { ++rounds; });
    EXPECT_EQ(rounds, 3);
}

// Records what the destinations ask of the main window.
class RecordingHost : public CaptureHost {
public:
    // The destinations append to this host-owned list, so the test reads the result straight from
    // frames.
    FrameList& captureFrames() override { return frames; }
    // Storing the current item at each notification shows which entry the main window would
    // display after each append.
    void captureFramesChanged() override
    {
        ++changes;
        shownCurrent.push_back(frames.names().currentItem());
    }
    void setMainCaption(const std::string& caption) override { mainCaptions.push_back(caption); }
    void hideProgramWindows() override { ++hides; }
    void showProgramWindows(bool) override { ++shows; }

    FrameList frames;
    int changes = 0;
    std::vector<int> shownCurrent;
    std::vector<std::string> mainCaptions;
    int hides = 0;
    int shows = 0;
};

class CaptureDestinationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The profile and scratch folders are redirected before InitScratchNames, so the temporary
        // names point into this test's scratch folder.
        overrideFolders(m_profile.path().string(), m_scratch.path().string());
        InitScratchNames();
        // A 16x16 picture of four solid quarters, which survives JPEG too.
        ASSERT_TRUE(m_bitmap.setSize(16, 16));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Quarter index from the half of each axis: (0,0) and (4,4) give 0, red; (12,3)
                // gives 1, green; (3,12) gives 2, blue; (15,15) gives 3, white.
                const int quarter = (y / 8) * 2 + x / 8;
                const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                setPixel(x, y, colours[quarter][0], colours[quarter][1], colours[quarter][2]);
            }
        }
    }
    void TearDown() override
    {
        // DefaultImageExt returns a shared reference, so the extension a test sets is put back to
        // ".BMP" for later tests, and the folder overrides are cleared.
        DeleteTempNames();
        DefaultImageExt() = ".BMP";
        overrideFolders("", "");
    }

    // Three bytes per pixel at row(y) + 3·x; expectPicture reads the same offsets, so only a
    // consistent channel order matters here.
    void setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        std::uint8_t* pixel = m_bitmap.row(y) + 3 * x;
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
    }

    // The file read back as an image, checked against the picture saved.
    void expectPicture(const std::string& name, bool exact)
    {
        TDIB dib;
        // An ASSERT in a helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(dib.LoadAndShow(name)) << name;
        ASSERT_EQ(dib.Bitmap->width(), 16);
        ASSERT_EQ(dib.Bitmap->height(), 16);
        // A JPEG is read back through its encoding and the decoder's reduction to 256 colours.
        const int tolerance = exact ? 0 : 60;
        // One sample in each quarter plus the two corners, so a swapped quarter or channel shows
        // up even under the JPEG tolerance.
        for (const auto& [x, y] : {std::pair{0, 0}, {4, 4}, {12, 3}, {3, 12}, {15, 15}}) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(dib.Bitmap->row(y)[3 * x + c], m_bitmap.row(y)[3 * x + c], tolerance)
                    << name << " at " << x << "," << y;
            }
        }
    }

    ScratchFolder m_profile;
    ScratchFolder m_scratch;
    ScriptedPrompter m_prompter;
    // Declared after m_prompter, so the scripted prompter is installed only while it exists and is
    // removed before it is destroyed.
    ScopedPrompter m_scoped{m_prompter};
    DisplayBitmap m_bitmap;
    RecordingHost m_host;
};

TEST_F(CaptureDestinationTest, TempFilesAreNumberedInTheDefaultFormatAndAppendedSelected)
{
    for (const char* extension : {".BMP", ".JPG"}) {
        SCOPED_TRACE(extension);
        // Clearing the names and using a fresh host each pass makes the numbering restart at t1
        // and the list start empty for both formats.
        DeleteTempNames();
        RecordingHost host;
        DefaultImageExt() = extension;
        // A successful temporary save returns an empty string, and mainCaptions stays empty, so
        // nothing is shown in the caption.
        EXPECT_EQ(CaptureToTempFile(m_bitmap, host), "");
        EXPECT_EQ(CaptureToTempFile(m_bitmap, host), "");

        const std::string first = ScratchDirectory() + "000000t1" + extension;
        const std::string second = ScratchDirectory() + "000000t2" + extension;
        const ListEditModel& names = host.frames.names();
        ASSERT_EQ(names.count(), 2);
        EXPECT_EQ(names.text(0), first);
        EXPECT_EQ(names.text(1), second);
        EXPECT_EQ(names.selectedCount(), 2);
        EXPECT_EQ(host.frames.flipsOf(1), 1);
        // Each one shown as it came: the main window sees the new last item as current.
        EXPECT_EQ(host.shownCurrent, (std::vector<int>{0, 1}));
        EXPECT_TRUE(host.mainCaptions.empty());
        expectPicture(second, std::string(extension) == ".BMP");
    }
}

TEST_F(CaptureDestinationTest, ATempFileThatCannotBeWrittenIsNeitherAppendedNorHidden)
{
    // With the scratch folder removed, the temporary file cannot be created.
    fs::remove_all(ScratchDirectory());
    EXPECT_EQ(CaptureToTempFile(m_bitmap, m_host), "");
    EXPECT_EQ(m_host.frames.count(), 0);
    EXPECT_EQ(m_host.changes, 0);
    EXPECT_EQ(m_host.mainCaptions, (std::vector<std::string>{"Error Saving to a Temporary File."}));
}

TEST_F(CaptureDestinationTest, ChosenFilesAreSavedAndOnlyTheLinkingDestinationAppends)
{
    const std::string linked = m_scratch.file("linked.bmp");
    const std::string plain = m_scratch.file("plain.JPG");
    const std::string unwritable = m_scratch.file("no such folder/x.bmp");
    // The answers are used in call order: two saves, two cancels (an empty name) and two
    // unwritable names, one for each destination.
    m_prompter.saveAnswers = {linked, plain, "", "", unwritable, unwritable};

    EXPECT_EQ(CaptureToFileAndList(m_bitmap, m_host), "Saved: " + linked);
    // CaptureToFile takes no host, so it cannot add to the list; only the linking destination
    // appends.
    EXPECT_EQ(CaptureToFile(m_bitmap), "Captured Image Saved to " + plain);
    // Cancelled dialogs: nothing saved, the caption stays.
    EXPECT_EQ(CaptureToFileAndList(m_bitmap, m_host), "");
    EXPECT_EQ(CaptureToFile(m_bitmap), "");
    // A name that cannot be written is not reported as saved, nor appended.
    EXPECT_EQ(CaptureToFileAndList(m_bitmap, m_host), "Error Saving " + unwritable);
    EXPECT_EQ(CaptureToFile(m_bitmap), "Error Saving " + unwritable);

    ASSERT_EQ(m_host.frames.count(), 1);
    EXPECT_EQ(m_host.frames.names().text(0), linked);
    EXPECT_EQ(m_host.frames.names().selectedCount(), 1);
    EXPECT_EQ(m_host.shownCurrent, (std::vector<int>{0}));
    // Six requests means every call asked for a name, including the cancelled ones.
    ASSERT_EQ(m_prompter.saveRequests.size(), 6u);
    EXPECT_EQ(m_prompter.saveRequests[0].title, "Save Image and Add Link ...");
    EXPECT_EQ(m_prompter.saveRequests[1].title, "Save Captured Image");
    expectPicture(linked, true);
    expectPicture(plain, false);
}

TEST(X11ConnectTest, NoDisplayGivesAReasonInsteadOfAConnection)
{
    std::string reason;
    // An empty display name fails without connecting, and the reason mentions DISPLAY.
    EXPECT_EQ(X11Windows::connect("", &reason), nullptr);
    EXPECT_NE(reason.find("DISPLAY"), std::string::npos) << reason;
    reason.clear();
    // A display number no server listens on.
    EXPECT_EQ(X11Windows::connect(":64999", &reason), nullptr);
    EXPECT_NE(reason.find(":64999"), std::string::npos) << reason;
}

} // namespace
