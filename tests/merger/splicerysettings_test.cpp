// Splicery's settings file: the defaults of a first run, the keys read in the window's order and
// written in its own (the frame rate read but never written), the shared profile folder, and
// hand-edited values that are not numbers or do not fit the controls.

#include "builder/framesteadsettings.h"
#include "merger/splicerysettings.h"
#include "platform/profile.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace testsupport;

namespace {

// A first run's file after the window closes.
const std::string kDefaultFile = "[Application]\n"
                                 "Hints=1\n"
                                 "Overwrite=0\n"
                                 "Spawn=1\n"
                                 "ColorPalettes=1\n"
                                 "[SeamworkWnd]\n"
                                 "Width=350\n"
                                 "Height=375\n"
                                 "DOSPanel=145\n"
                                 "AVIWidth=0\n"
                                 "AVIHeight=0\n";

// readFile writes the given text as Seamwork.Ini, the file the Splicery profile reads, and returns
// what SplicerySettings::read makes of it. Each call replaces the previous text, so the cases are
// independent.
class SplicerySettingsTest : public testing::Test {
protected:
    SplicerySettings readFile(const std::string& text)
    {
        m_folders.writeSettings(text, "Seamwork.Ini");
        // The profile is built from kSpliceryProfileName, and it finds Seamwork.Ini through
        // m_folders in the scratch folder.
        Profile profile{std::string(kSpliceryProfileName)};
        return SplicerySettings::read(profile);
    }

    ScratchFolder m_folder;
    // m_folders is built from m_folder, which works only because m_folder is declared first and so
    // constructed first.
    FolderOverride m_folders{m_folder};
};

TEST_F(SplicerySettingsTest, AFirstRunHasTheDefaultsAndWritesEveryKeyButTheRateInItsOrder)
{
    Profile profile{std::string(kSpliceryProfileName)};
    // With no settings file at all, every field keeps the default of a default-constructed
    // SplicerySettings.
    const SplicerySettings settings = SplicerySettings::read(profile);
    EXPECT_EQ(settings, SplicerySettings{});
    EXPECT_TRUE(settings.Hints && settings.Spawn && settings.ColorPalettes);
    EXPECT_FALSE(settings.Overwrite);
    EXPECT_EQ(settings.FPS, 24);
    EXPECT_EQ(settings.Width, 350);
    EXPECT_EQ(settings.Height, 375);
    EXPECT_EQ(settings.DOSPanel, 145);
    EXPECT_FALSE(std::filesystem::exists(m_folders.settingsFile("Seamwork.Ini"))) << "reading made the file";

    // Writing the defaults gives exactly kDefaultFile. FPS is left out, and Width, Height and
    // DOSPanel come before AVIWidth and AVIHeight.
    settings.write(profile);
    EXPECT_EQ(m_folders.readSettings("Seamwork.Ini"), kDefaultFile);
    // Beside Framestead's file, in the one profile folder of the three programs.
    Profile framestead{std::string(kFramesteadProfileName)};
    // Only the folder is compared, because the two programs read files of different names.
    EXPECT_EQ(std::filesystem::path(profile.fileName()).parent_path(),
              std::filesystem::path(framestead.fileName()).parent_path());
}

TEST_F(SplicerySettingsTest, EveryKeyReadsIntoItsFieldAndAllButTheRateWriteBack)
{
    const SplicerySettings read = readFile("[Application]\nHints=0\nOverwrite=1\nSpawn=0\nColorPalettes=0\n"
                                           "[SeamworkWnd]\nFPS=12\nAVIWidth=320\nAVIHeight=0x10\nWidth=500\n"
                                           "Height=400\nDOSPanel=200\n");
    SplicerySettings expected;
    expected.Hints = false;
    expected.Overwrite = true;
    expected.Spawn = false;
    expected.ColorPalettes = false;
    expected.FPS = 12;
    expected.AVIWidth = 320;
    // A value written as 0x10 is read as hexadecimal, so the field holds 16 and is written back as
    // the decimal 16.
    expected.AVIHeight = 16;
    expected.Width = 500;
    expected.Height = 400;
    expected.DOSPanel = 200;
    EXPECT_EQ(read, expected);

    // Written over a fresh file: no rate, the rest as read, in the window's order.
    std::filesystem::remove(m_folders.settingsFile("Seamwork.Ini"));
    Profile profile{std::string(kSpliceryProfileName)};
    read.write(profile);
    // The file was removed first, so this text is exactly what write() produces: ten keys, no FPS,
    // and AVIHeight in decimal.
    EXPECT_EQ(m_folders.readSettings("Seamwork.Ini"), "[Application]\nHints=0\nOverwrite=1\nSpawn=0\n"
                                                      "ColorPalettes=0\n[SeamworkWnd]\nWidth=500\nHeight=400\n"
                                                      "DOSPanel=200\nAVIWidth=320\nAVIHeight=16\n");
    // A rate edited by hand stays in the file: writing never touches it.
    m_folders.writeSettings("[SeamworkWnd]\nFPS=12\n", "Seamwork.Ini");
    read.write(profile);
    EXPECT_EQ(SplicerySettings::read(profile).FPS, 12);
}

// A number that is out of range is pulled to the nearest end: a rate below 1 becomes 1, a width
// above 1024 becomes 1024, a height above 768 becomes 768, and the window and panel sizes stop at
// their named limits. A value that is not a whole number, carries trailing text ("12px") or is
// beyond 16 bits takes the field's default. Booleans accept hex, section and key names match in
// any case, a NUL ends a value, and 6000 '[' characters leave every default.
TEST_F(SplicerySettingsTest, HostileValuesReadAsDefaultsOrWithinTheControlsRanges)
{
    struct Case {
        std::string lines;
        std::function<bool(const SplicerySettings&)> check;
    };
    // The NUL case is built with its explicit length of 26 so the byte after "3" reaches the file.
    // Reading stops at it and keeps 3.
    const Case cases[] = {
        {"[SeamworkWnd]\nFPS=fast\n", [](auto& s) { return s.FPS == 24; }},
        {"[SeamworkWnd]\nFPS=0\n", [](auto& s) { return s.FPS == 1; }},
        {"[SeamworkWnd]\nFPS=-7\n", [](auto& s) { return s.FPS == 1; }},
        {"[SeamworkWnd]\nFPS=32767\n", [](auto& s) { return s.FPS == 32767; }},
        // Beyond 16 bits: no wrapped guess.
        {"[SeamworkWnd]\nFPS=40000\n", [](auto& s) { return s.FPS == 24; }},
        {"[SeamworkWnd]\nFPS=99999999999999999999\n", [](auto& s) { return s.FPS == 24; }},
        {"[SeamworkWnd]\nAVIWidth=2000\n", [](auto& s) { return s.AVIWidth == 1024; }},
        {"[SeamworkWnd]\nAVIWidth=-1\n", [](auto& s) { return s.AVIWidth == 0; }},
        {"[SeamworkWnd]\nAVIHeight=769\n", [](auto& s) { return s.AVIHeight == 768; }},
        {"[SeamworkWnd]\nAVIHeight=12px\n", [](auto& s) { return s.AVIHeight == 0; }},
        {"[SeamworkWnd]\nWidth=0\n", [](auto& s) { return s.Width == SplicerySettings::kSmallestWindow; }},
        {"[SeamworkWnd]\nHeight=30000\n", [](auto& s) { return s.Height == SplicerySettings::kLargestWindow; }},
        {"[SeamworkWnd]\nDOSPanel=-145\n", [](auto& s) { return s.DOSPanel == SplicerySettings::kSmallestPanel; }},
        {"[Application]\nHints=maybe\nSpawn=0x0\nOverwrite=0x1\n",
         [](auto& s) { return s.Hints && !s.Spawn && s.Overwrite; }},
        {"[application]\nCOLORPALETTES=0\n", [](auto& s) { return !s.ColorPalettes; }},
        {std::string("[SeamworkWnd]\nAVIWidth=3\0\n", 26), [](auto& s) { return s.AVIWidth == 3; }},
        {std::string(6000, '['), [](auto& s) { return s == SplicerySettings{}; }},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters go into the trace, so the 6000-character case does not
        // flood the failure output.
        SCOPED_TRACE(c.lines.substr(0, 60));
        EXPECT_TRUE(c.check(readFile(c.lines)));
    }
}

} // namespace
