// Framestead's settings file: the defaults of a first run, every key read into its own field and
// written back under its own name in the main window's order, and the edge rules of the values.

#include "builder/framesteadsettings.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A first run's file after the main window closes: every key of its sections, with the defaults,
// in the order they are written.
const std::string kDefaultFile = "[AVIListWnd]\n"
                                 "Left=0\n"
                                 "Top=0\n"
                                 "Width=600\n"
                                 "Height=450\n"
                                 "[Application]\n"
                                 "ShowHints=1\n"
                                 "ShowFiles=1\n"
                                 "ShowFrames=1\n"
                                 "ShowColorDisplay=1\n"
                                 "ShowAVIOptions=1\n"
                                 "Spawn=1\n"
                                 "Warnings=1\n"
                                 "Sounds=1\n"
                                 "FPS=15\n"
                                 "TempFileExt=.BMP\n"
                                 "[Views]\n"
                                 "FramesLeft=1\n"
                                 "[AVI]\n"
                                 "WriteColorPalettes=1\n"
                                 "Compress=0\n"
                                 "[SaveDialog]\n"
                                 "LastFileName=*.AVI\n"
                                 "[JPEGDecoding]\n"
                                 "Fast=1\n"
                                 "GrayScale=0\n"
                                 "NoSmooth=0\n"
                                 "OnePass=0\n"
                                 "Quantize=1\n"
                                 "Colors=256\n"
                                 "SelectIDCT=1\n"
                                 "DCTSlow=0\n"
                                 "DCTFast=1\n"
                                 "DCTFloat=0\n"
                                 "Dither=1\n"
                                 "DitherFS=0\n"
                                 "DitherNone=1\n"
                                 "DitherOrdered=0\n"
                                 "[JPEGEncoding]\n"
                                 "BaseLine=0\n"
                                 "GrayScale=0\n"
                                 "Optimize=1\n"
                                 "Progressive=0\n"
                                 "Smooth=0\n"
                                 "SmoothFactor=20\n"
                                 "Quality=100\n"
                                 "SelectIDCT=1\n"
                                 "DCTSlow=0\n"
                                 "DCTFast=1\n"
                                 "DCTFloat=0\n";

// Each test points the profile folder at its own scratch folder, so Frmstead.ini is created and
// read there. TearDown undoes the override before the fixture's folder goes away.
class FramesteadSettingsTest : public testing::Test {
protected:
    void SetUp() override { overrideFolders(m_folder.path().string(), ""); }
    void TearDown() override { overrideFolders("", ""); }

    std::string path() const { return m_folder.file("Frmstead.ini"); }
    // Binary mode keeps line endings byte for byte for comparison with kDefaultFile, and each
    // putFile replaces the whole file.
    void putFile(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    std::string fileText() const
    {
        std::ifstream in(path(), std::ios::binary);
        // Reads the whole file into one string; when no file exists the stream yields nothing and
        // the string is empty.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ScratchFolder m_folder;
};

TEST_F(FramesteadSettingsTest, AFirstRunHasEveryDefaultAndWritesEveryKeyInOrder)
{
    // Nothing exists in the scratch folder yet, so every value read comes from the defaults.
    Profile profile(std::string{kFramesteadProfileName});
    const FramesteadSettings settings = FramesteadSettings::read(profile);
    // Reading alone must not create the file; only write does.
    EXPECT_FALSE(fs::exists(path())) << "reading made the file";
    EXPECT_EQ(settings.FPS, 15);
    EXPECT_TRUE(settings.ShowHints && settings.ShowFiles && settings.ShowFrames && settings.ShowColorDisplay &&
                settings.ShowAVIOptions);
    EXPECT_FALSE(settings.Compress);
    EXPECT_TRUE(settings.WriteColorPalettes);
    EXPECT_EQ(settings.AVIListWnd, (WindowPlace{0, 0, 600, 450}));
    // Writing the defaults must reproduce kDefaultFile exactly, which pins section order, key
    // order and the 1/0 spelling of booleans.
    settings.write(profile);
    EXPECT_EQ(fileText(), kDefaultFile);
}

// Each key alone with a value other than its default: it lands in its own field, and written back
// it changes its own line of the default file and no other.
TEST_F(FramesteadSettingsTest, EveryKeyReadsIntoItsFieldAndWritesBackUnderItsName)
{
    using Check = std::function<bool(const FramesteadSettings&)>;
    // One key: the section it lives in, a value different from its default, and a check that this
    // value reached the matching field.
    struct Case {
        std::string section;
        std::string key;
        std::string value;
        Check check;
    };
    // GrayScale, SelectIDCT and the three DCT keys occur in both JPEG sections. Listing each under
    // its own section proves the two sets land in separate fields.
    const Case cases[] = {
        {"AVIListWnd", "Left", "10", [](auto& s) { return s.AVIListWnd.Left == 10; }},
        {"AVIListWnd", "Top", "20", [](auto& s) { return s.AVIListWnd.Top == 20; }},
        {"AVIListWnd", "Width", "640", [](auto& s) { return s.AVIListWnd.Width == 640; }},
        {"AVIListWnd", "Height", "480", [](auto& s) { return s.AVIListWnd.Height == 480; }},
        {"Application", "ShowHints", "0", [](auto& s) { return !s.ShowHints; }},
        {"Application", "ShowFiles", "0", [](auto& s) { return !s.ShowFiles; }},
        {"Application", "ShowFrames", "0", [](auto& s) { return !s.ShowFrames; }},
        {"Application", "ShowColorDisplay", "0", [](auto& s) { return !s.ShowColorDisplay; }},
        {"Application", "ShowAVIOptions", "0", [](auto& s) { return !s.ShowAVIOptions; }},
        {"Application", "Spawn", "0", [](auto& s) { return !s.Spawn; }},
        {"Application", "Warnings", "0", [](auto& s) { return !s.Warnings; }},
        {"Application", "Sounds", "0", [](auto& s) { return !s.Sounds; }},
        {"Application", "FPS", "25", [](auto& s) { return s.FPS == 25; }},
        {"Application", "TempFileExt", ".JPG", [](auto& s) { return s.TempFileExt == ".JPG"; }},
        {"Views", "FramesLeft", "0", [](auto& s) { return !s.FramesLeft; }},
        {"AVI", "WriteColorPalettes", "0", [](auto& s) { return !s.WriteColorPalettes; }},
        {"AVI", "Compress", "1", [](auto& s) { return s.Compress; }},
        {"SaveDialog", "LastFileName", "/home/user/My Movies/film.avi",
         [](auto& s) { return s.LastFileName == "/home/user/My Movies/film.avi"; }},
        {"JPEGDecoding", "Fast", "0", [](auto& s) { return !s.JPEGDecoding.Fast; }},
        {"JPEGDecoding", "GrayScale", "1", [](auto& s) { return s.JPEGDecoding.GrayScale; }},
        {"JPEGDecoding", "NoSmooth", "1", [](auto& s) { return s.JPEGDecoding.NoSmooth; }},
        {"JPEGDecoding", "OnePass", "1", [](auto& s) { return s.JPEGDecoding.OnePass; }},
        {"JPEGDecoding", "Quantize", "0", [](auto& s) { return !s.JPEGDecoding.Quantize; }},
        {"JPEGDecoding", "Colors", "16", [](auto& s) { return s.JPEGDecoding.Colors == 16; }},
        {"JPEGDecoding", "SelectIDCT", "0", [](auto& s) { return !s.JPEGDecoding.SelectIDCT; }},
        {"JPEGDecoding", "DCTSlow", "1", [](auto& s) { return s.JPEGDecoding.DCTSlow; }},
        {"JPEGDecoding", "DCTFast", "0", [](auto& s) { return !s.JPEGDecoding.DCTFast; }},
        {"JPEGDecoding", "DCTFloat", "1", [](auto& s) { return s.JPEGDecoding.DCTFloat; }},
        {"JPEGDecoding", "Dither", "0", [](auto& s) { return !s.JPEGDecoding.Dither; }},
        {"JPEGDecoding", "DitherFS", "1", [](auto& s) { return s.JPEGDecoding.DitherFS; }},
        {"JPEGDecoding", "DitherNone", "0", [](auto& s) { return !s.JPEGDecoding.DitherNone; }},
        {"JPEGDecoding", "DitherOrdered", "1", [](auto& s) { return s.JPEGDecoding.DitherOrdered; }},
        {"JPEGEncoding", "BaseLine", "1", [](auto& s) { return s.JPEGEncoding.BaseLine; }},
        {"JPEGEncoding", "GrayScale", "1", [](auto& s) { return s.JPEGEncoding.GrayScale; }},
        {"JPEGEncoding", "Optimize", "0", [](auto& s) { return !s.JPEGEncoding.Optimize; }},
        {"JPEGEncoding", "Progressive", "1", [](auto& s) { return s.JPEGEncoding.Progressive; }},
        {"JPEGEncoding", "Smooth", "1", [](auto& s) { return s.JPEGEncoding.Smooth; }},
        {"JPEGEncoding", "SmoothFactor", "35", [](auto& s) { return s.JPEGEncoding.SmoothFactor == 35; }},
        {"JPEGEncoding", "Quality", "75", [](auto& s) { return s.JPEGEncoding.Quality == 75; }},
        {"JPEGEncoding", "SelectIDCT", "0", [](auto& s) { return !s.JPEGEncoding.SelectIDCT; }},
        {"JPEGEncoding", "DCTSlow", "1", [](auto& s) { return s.JPEGEncoding.DCTSlow; }},
        {"JPEGEncoding", "DCTFast", "0", [](auto& s) { return !s.JPEGEncoding.DCTFast; }},
        {"JPEGEncoding", "DCTFloat", "1", [](auto& s) { return s.JPEGEncoding.DCTFloat; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " / " + c.key);
        fs::remove(path());
        // The file holds only this case's section and key, so every other field must read its
        // default.
        putFile("[" + c.section + "]\n" + c.key + "=" + c.value + "\n");
        Profile profile(std::string{kFramesteadProfileName});
        const FramesteadSettings settings = FramesteadSettings::read(profile);
        EXPECT_TRUE(c.check(settings));

        // The key's line in the default file, found within its own section.
        std::string expected = kDefaultFile;
        // The key search starts at its own section header because names like GrayScale occur
        // twice; searching from [JPEGEncoding] finds the second occurrence.
        const std::size_t sectionAt = expected.find("[" + c.section + "]\n");
        ASSERT_NE(sectionAt, std::string::npos);
        // If the key were absent, find would return npos, and npos + 1 wraps to 0, which the next
        // assertion catches. Otherwise the + 1 steps past the newline onto the key.
        const std::size_t lineAt = expected.find("\n" + c.key + "=", sectionAt) + 1;
        ASSERT_NE(lineAt, 0u);
        const std::size_t lineEnd = expected.find('\n', lineAt);
        // Only the value line changes; for Application/FPS, FPS=15 becomes FPS=25 and all other
        // lines stay at their defaults.
        expected.replace(lineAt, lineEnd - lineAt, c.key + "=" + c.value);

        // The file is removed again so the text compared is what write produces from the settings
        // alone, not merged into the case's one-line file.
        fs::remove(path());
        settings.write(profile);
        EXPECT_EQ(fileText(), expected);
    }
}

TEST_F(FramesteadSettingsTest, ValuesOutsideTheirRangeReadAsDefaults)
{
    using Check = std::function<bool(const FramesteadSettings&)>;
    // Beyond FPS: Quality accepts 0 and reads 101 as 100, and SmoothFactor -1 reads as its default
    // 20. Colors 300 passes through, any nonzero Spawn is true, a non-number Compress is false,
    // and LastFileName keeps only its first 255 characters.
    struct Case {
        std::string lines;
        Check check;
    };
    // FPS keeps values from 1 to 10000, and 0x10 parses as hexadecimal 16. 10001, 0, -4 and a word
    // read as 15. TempFileExt is upper-cased, while .PNG or an empty value reads as .BMP.
    const Case cases[] = {
        {"[Application]\nFPS=0x10\n", [](auto& s) { return s.FPS == 16; }},
        {"[Application]\nFPS=10000\n", [](auto& s) { return s.FPS == 10000; }},
        {"[Application]\nFPS=10001\n", [](auto& s) { return s.FPS == 15; }},
        {"[Application]\nFPS=0\n", [](auto& s) { return s.FPS == 15; }},
        {"[Application]\nFPS=-4\n", [](auto& s) { return s.FPS == 15; }},
        {"[Application]\nFPS=fast\n", [](auto& s) { return s.FPS == 15; }},
        {"[Application]\nTempFileExt=.jpg\n", [](auto& s) { return s.TempFileExt == ".JPG"; }},
        {"[Application]\nTempFileExt=.PNG\n", [](auto& s) { return s.TempFileExt == ".BMP"; }},
        {"[Application]\nTempFileExt=\n", [](auto& s) { return s.TempFileExt == ".BMP"; }},
        {"[JPEGEncoding]\nQuality=101\n", [](auto& s) { return s.JPEGEncoding.Quality == 100; }},
        {"[JPEGEncoding]\nQuality=0\n", [](auto& s) { return s.JPEGEncoding.Quality == 0; }},
        {"[JPEGEncoding]\nSmoothFactor=-1\n", [](auto& s) { return s.JPEGEncoding.SmoothFactor == 20; }},
        {"[JPEGDecoding]\nColors=300\n", [](auto& s) { return s.JPEGDecoding.Colors == 300; }},
        {"[Application]\nSpawn=2\n", [](auto& s) { return s.Spawn; }},
        {"[AVI]\nCompress=junk\n", [](auto& s) { return !s.Compress; }},
        {"[SaveDialog]\nLastFileName=" + std::string(300, 'n') + "\n",
         [](auto& s) { return s.LastFileName == std::string(255, 'n'); }},
    };
    for (const Case& c : cases) {
        putFile(c.lines);
        Profile profile(std::string{kFramesteadProfileName});
        EXPECT_TRUE(c.check(FramesteadSettings::read(profile))) << c.lines;
    }
}

TEST_F(FramesteadSettingsTest, TheFrameListOnTheRightIsKeptAcrossARestart)
{
    FramesteadSettings closing;
    closing.FramesLeft = false;
    {
        Profile profile(std::string{kFramesteadProfileName});
        closing.write(profile);
    }
    Profile restarted(std::string{kFramesteadProfileName});
    EXPECT_FALSE(FramesteadSettings::read(restarted).FramesLeft);
}

TEST_F(FramesteadSettingsTest, WritingKeepsTheToolWindowsSectionsAndTheUsersLines)
{
    // A comment line, a section these settings don't own, and an unknown key all come before the
    // class's own keys.
    putFile("; mine\n[Capture]\nDelay=3\n[Application]\nFPS=20\nUnknown=kept\n");
    Profile profile(std::string{kFramesteadProfileName});
    FramesteadSettings settings = FramesteadSettings::read(profile);
    EXPECT_EQ(settings.FPS, 20);
    settings.write(profile);
    const std::string text = fileText();
    // Existing lines keep their place and order, and the keys missing from [Application] are added
    // after them, starting with ShowHints.
    EXPECT_TRUE(text.starts_with("; mine\n[Capture]\nDelay=3\n[Application]\nFPS=20\nUnknown=kept\nShowHints=1\n"))
        << text;
    // The hand-written [Capture] section still reads back through CaptureSettings after
    // FramesteadSettings has written the file.
    EXPECT_EQ(CaptureSettings::read(profile).Delay, 3);
}

TEST_F(FramesteadSettingsTest, AFailedWriteSaysWhichFile)
{
    // A regular file named plain sits where a folder would have to be, so plain/sub cannot be
    // created and the write has to fail.
    std::ofstream(m_folder.file("plain")) << "x";
    overrideFolders(m_folder.file("plain") + "/sub", "");
    Profile profile(std::string{kFramesteadProfileName});
    try {
        FramesteadSettings{}.write(profile);
        ADD_FAILURE() << "the write did not fail";
    } catch (const ProfileWriteError& error) {
        // The error text names the full path of the settings file that could not be written.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + m_folder.file("plain") + "/sub/Frmstead.ini");
    }
}

TEST_F(FramesteadSettingsTest, SaveAllMethodIsOneOfThreeButtons)
{
    struct Case {
        const char* stored; // nullptr: no key
        int read;
    };
    // Stored 1, 2 or 3 is kept. Any other number, a non-number or a missing key reads as 1, and
    // write then stores the value that was read.
    const Case cases[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"7", 1}, {"0", 1}, {"-2", 1}, {"x", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        putFile(c.stored != nullptr ? std::string("[SaveAll]\nMeathod=") + c.stored + "\n" : std::string());
        Profile profile(std::string{kFramesteadProfileName});
        const SaveAllSettings settings = SaveAllSettings::read(profile, WindowPlace{}, 1024, 768, "c", "/home");
        EXPECT_EQ(settings.Meathod, c.read) << (c.stored != nullptr ? c.stored : "missing");
        settings.write(profile);
        EXPECT_EQ(profile.readString("SaveAll", "Meathod", ""), std::to_string(c.read));
    }
    // No button checked is written as the first.
    Profile profile(std::string{kFramesteadProfileName});
    SaveAllSettings none;
    none.Meathod = 0;
    none.write(profile);
    EXPECT_EQ(profile.readString("SaveAll", "Meathod", ""), "1");
}

TEST_F(FramesteadSettingsTest, SaveAllComesBackOnTheScreen)
{
    struct Case {
        std::string lines;
        int left;
        int top;
    };
    // On a 1024 by 768 screen, Left is kept from 0 to 1023 and Top from 0 to 767. A value outside
    // its range becomes 0 on its own, without moving the other coordinate.
    const Case cases[] = {
        {"Left=5000\nTop=10\n", 0, 10},
        {"Left=-5\nTop=10\n", 0, 10},
        {"Left=10\nTop=800\n", 10, 0},
        {"Left=10\nTop=-1\n", 10, 0},
        {"Left=1023\nTop=767\n", 1023, 767},
        {"Left=1024\nTop=768\n", 0, 0},
        {"", 100, 50}, // the design place
    };
    // No case stores Width or Height, so in every case they come from the design place, 433 by
    // 300.
    const WindowPlace design{100, 50, 433, 300};
    for (const Case& c : cases) {
        putFile("[SaveAll]\n" + c.lines);
        Profile profile(std::string{kFramesteadProfileName});
        const SaveAllSettings settings = SaveAllSettings::read(profile, design, 1024, 768, "c", "/home");
        EXPECT_EQ(settings.Place, (WindowPlace{c.left, c.top, 433, 300})) << c.lines;
    }
}

TEST_F(FramesteadSettingsTest, SaveAllDefaultsAndRoundTrip)
{
    Profile profile(std::string{kFramesteadProfileName});
    // With no file, the place is the design place, Drive and Dir are the passed defaults, Meathod
    // starts at 1 and both flags are false.
    const SaveAllSettings first =
        SaveAllSettings::read(profile, WindowPlace{100, 50, 433, 300}, 1024, 768, "c", "/home");
    EXPECT_EQ(first, (SaveAllSettings{{100, 50, 433, 300}, "c", "/home", 1, false, false}));

    const SaveAllSettings changed{{5, 6, 500, 400}, "d", "/srv/images", 3, true, true};
    changed.write(profile);
    EXPECT_EQ(fileText(), "[SaveAll]\nLeft=5\nTop=6\nWidth=500\nHeight=400\nDrive=d\nDir=/srv/images\nMeathod=3\n"
                          "UpdateLinks=1\nNumbers=1\n");
    // Reading back what was written gives equal settings, so every field has both a key that is
    // written and a key that is parsed.
    EXPECT_EQ(SaveAllSettings::read(profile, WindowPlace{100, 50, 433, 300}, 1024, 768, "c", "/home"), changed);
}

TEST_F(FramesteadSettingsTest, AddWndDefaultsFollowTheScreenAndTheReadHeight)
{
    Profile profile(std::string{kFramesteadProfileName});
    // With a 768 screen height and no file, the place is 0, 0 with a size of 255 by 688.
    // DirPHeight 229 matches a third of 688 rounded down, and the passed folder fills both Drive
    // and Directory.
    EXPECT_EQ(AddWndSettings::read(profile, 768, "/home/user", "*.BMP"),
              (AddWndSettings{{0, 0, 255, 688}, false, 229, true, "/home/user", "/home/user", "*.BMP"}));

    putFile("[AddWnd]\nHeight=600\n");
    // The same Profile sees the line put after it was made; Height 600 gives DirPHeight 200, again
    // a third.
    EXPECT_EQ(AddWndSettings::read(profile, 768, "/home/user", "*.BMP").DirPHeight, 200);

    // Removed so the written file holds only the AddWnd section.
    fs::remove(path());
    const AddWndSettings changed{{3, 4, 300, 500}, true, 120, false, "/", "/srv/pictures", "*.JPG"};
    changed.write(profile);
    EXPECT_EQ(fileText(), "[AddWnd]\nLeft=3\nTop=4\nWidth=300\nHeight=500\nMinimized=1\nDirPHeight=120\nPreview=0\n"
                          "Drive=/\nDirectory=/srv/pictures\nMask=*.JPG\n");
    EXPECT_EQ(AddWndSettings::read(profile, 768, "/home/user", "*.BMP"), changed);
}

TEST_F(FramesteadSettingsTest, CaptureAndJpegWindowPlacesDefaultsAndRoundTrip)
{
    Profile profile(std::string{kFramesteadProfileName});
    // Capture defaults to both flags off and a delay of 0.
    EXPECT_EQ(CaptureSettings::read(profile), (CaptureSettings{false, false, 0}));
    // The JPEG option windows keep their places in separate sections, JCOptWnd for encoding and
    // JOptWnd for decoding, each with its own default size.
    EXPECT_EQ(WindowPlace::read(profile, kJpegEncodingWindowSection, kJpegEncodingWindowDefaultPlace),
              (WindowPlace{0, 0, 250, 275}));
    EXPECT_EQ(WindowPlace::read(profile, kJpegDecodingWindowSection, kJpegDecodingWindowDefaultPlace),
              (WindowPlace{0, 0, 275, 425}));

    const CaptureSettings capture{true, true, 5};
    capture.write(profile);
    WindowPlace{1, 2, 3, 4}.write(profile, kJpegEncodingWindowSection);
    WindowPlace{5, 6, 7, 8}.write(profile, kJpegDecodingWindowSection);
    // Sections appear in the order they were written, each with Left, Top, Width and Height or its
    // own keys in fixed order.
    EXPECT_EQ(fileText(), "[Capture]\nSetFocus=1\nHide=1\nDelay=5\n[JCOptWnd]\nLeft=1\nTop=2\nWidth=3\nHeight=4\n"
                          "[JOptWnd]\nLeft=5\nTop=6\nWidth=7\nHeight=8\n");
    EXPECT_EQ(CaptureSettings::read(profile), capture);
    EXPECT_EQ(WindowPlace::read(profile, kJpegEncodingWindowSection, kJpegEncodingWindowDefaultPlace),
              (WindowPlace{1, 2, 3, 4}));
}

} // namespace
