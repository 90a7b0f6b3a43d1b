// Settings files: values read as the programs expect them, writes that keep a hand-edited file as
// it was, replacement without leftovers, failures reported by name, and damaged files that give
// defaults quickly.

#include "platform/folders.h"
#include "platform/profile.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

class ProfileTest : public testing::Test {
protected:
    // The first argument becomes the folder that every Profile is placed in, as
    // TakesItsBareNameIntoTheProfileFolder checks, so it has to run before any Profile in the test
    // is constructed.
    void SetUp() override { overrideFolders(m_folder.path().string(), ""); }
    // Hands back empty names once the test ends, so the scratch folder does not stay the profile
    // folder for later tests after it is gone.
    void TearDown() override { overrideFolders("", ""); }

    // The one file name the tests give to Profile, resolved inside the scratch folder.
    std::string path() const { return m_folder.file("Test.ini"); }
    // Binary mode puts the exact bytes on disk, CR and LF alike, with no newline translation. The
    // temporary stream is flushed and closed at the end of the statement, before any Profile reads
    // the file.
    void putFile(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    std::string fileText() const
    {
        // Reads the whole file back as raw bytes; when there is no file, the stream fails and the
        // result is an empty string.
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> folderEntries() const
    {
        // Collects only the plain entry names, so a temporary file left beside Test.ini after a
        // replacement shows up as an extra name.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchFolder m_folder;
};

TEST_F(ProfileTest, TakesItsBareNameIntoTheProfileFolder)
{
    // The bare name keeps its mixed case and is joined to the overridden folder unchanged.
    const Profile profile("Seamwork.Ini");
    EXPECT_EQ(profile.fileName(), m_folder.file("Seamwork.Ini"));
}

TEST_F(ProfileTest, ReadsIntegersAsWholeSixteenBitNumbers)
{
    struct Case {
        std::string text;
        int expected;
    };
    // A default that no case parses to, so a failed parse cannot pass for a real 0 or 1.
    constexpr int kDefault = 77;
    // The cases set the rules. A 0x or 0X prefix means hex, and a sign may come before it. Blanks
    // around the value and double quotes are stripped. Leading zeros stay decimal, so "007" is 7.
    // Only -32768..32767 is accepted, so "0x8000" is refused rather than read as -32768. Any text
    // left after the number makes the whole value fail.
    const Case cases[] = {
        {"15", 15},
        {"0x10", 16},
        {"0X1f", 31},
        {"-5", -5},
        {"+7", 7},
        {"-0x10", -16},
        {" \t42\t ", 42},
        {"\"12\"", 12},
        {"007", 7},
        {"32767", 32767},
        {"-32768", -32768},
        {"0x7FFF", 32767},
        // Out of the 16-bit range: the default, not a wrapped or clamped number.
        {"32768", kDefault},
        {"-32769", kDefault},
        {"0x8000", kDefault},
        {"0xFFFF", kDefault},
        {"123456789012345678901234567890", kDefault},
        // Not a number as a whole.
        {"", kDefault},
        {"abc", kDefault},
        {"12abc", kDefault},
        {"12 px", kDefault},
        {"1.5", kDefault},
        {"1e3", kDefault},
        {"0x", kDefault},
        {"0xG", kDefault},
        {"--1", kDefault},
        {"- 1", kDefault},
        {"+", kDefault},
    };
    // One Profile serves every case while the file is rewritten under it, so each read must see
    // the file as it now is.
    const Profile profile("Test.ini");
    for (const Case& c : cases) {
        putFile("[Section]\nKey=" + c.text + "\n");
        EXPECT_EQ(profile.readInteger("Section", "Key", kDefault), c.expected) << "value text '" << c.text << "'";
    }
    // A missing key and a missing section both give the default.
    EXPECT_EQ(profile.readInteger("Section", "Missing", kDefault), kDefault);
    EXPECT_EQ(profile.readInteger("Missing", "Key", kDefault), kDefault);
}

TEST_F(ProfileTest, ReadsBooleansAsIntegersAndWritesOneOrZero)
{
    struct Case {
        std::string text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    // A flag is true when its text parses as a 16-bit integer that is not zero. Text that fails to
    // parse, such as "abc" or the out-of-range "40000", gives the default, so the two columns
    // differ only for those texts.
    const Case cases[] = {
        {"0", false, false},   {"1", true, true},    {"2", true, true}, {"-1", true, true},    {"0x0", false, false},
        {"0x100", true, true}, {"abc", false, true}, {"", false, true}, {"true", false, true}, {"40000", false, true},
    };
    Profile profile("Test.ini");
    for (const Case& c : cases) {
        putFile("[S]\nFlag=" + c.text + "\n");
        EXPECT_EQ(profile.readBool("S", "Flag", false), c.whenDefaultFalse) << "value text '" << c.text << "'";
        EXPECT_EQ(profile.readBool("S", "Flag", true), c.whenDefaultTrue) << "value text '" << c.text << "'";
    }
    // An empty file, so the writes below have to create the section themselves.
    putFile("");
    profile.writeBool("S", "On", true);
    profile.writeBool("S", "Off", false);
    // A file with no line ends yet gets LF. Keys appear in the order written, under the one
    // section they share.
    EXPECT_EQ(fileText(), "[S]\nOn=1\nOff=0\n");
}

TEST_F(ProfileTest, ReadsStringsTrimmedUnquotedAndCut)
{
    // 300 two-byte characters should come back as 255 characters, which is 510 bytes. The cut
    // counts characters, not bytes.
    const std::string accent = "\xC3\xA9"; // one character, two bytes
    std::string accents;
    std::string cutAccents;
    for (int i = 0; i < 300; ++i)
        accents += accent;
    for (int i = 0; i < 255; ++i)
        cutAccents += accent;
    struct Case {
        std::string valueText;
        std::string expected;
    };
    // Quotes, single or double, are removed only when they match at both ends. An '=' inside the
    // value stays part of it. A NUL byte ends the value. Plain text is cut to 255 characters.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"  spaced out \t", "spaced out"},
        {"\"  kept spaces  \"", "  kept spaces  "},
        {"'single'", "single"},
        {"\"unbalanced", "\"unbalanced"},
        {"a=b", "a=b"},
        {"before"s + '\0' + "after", "before"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {accents, cutAccents},
        // Stray continuation bytes count one each, so they are cut too.
        {std::string(300, '\x80'), std::string(255, '\x80')},
    };
    const Profile profile("Test.ini");
    for (const Case& c : cases) {
        putFile("[S]\nName=" + c.valueText + "\n");
        // Each case rewrites the file, so the earlier cases cannot affect the read.
        EXPECT_EQ(profile.readString("S", "Name", "default"), c.expected) << "value text '" << c.valueText << "'";
    }
    EXPECT_EQ(profile.readString("S", "Missing", "default"), "default");
}

TEST_F(ProfileTest, StringsReadBackAsWritten)
{
    struct Case {
        std::string written;
        std::string readBack;
    };
    // Values that readString would otherwise trim or unquote, such as " leading" or "\"quoted\"",
    // come back unchanged. So writeString has to store them in a form that reading turns back into
    // the same text.
    const Case cases[] = {
        {"*.AVI", "*.AVI"},
        {"", ""},
        {" leading", " leading"},
        {"trailing ", "trailing "},
        {"\"quoted\"", "\"quoted\""},
        {"'x'", "'x'"},
        {"'", "'"},
        {"/home/user/My Movies/a;b=c [1].avi", "/home/user/My Movies/a;b=c [1].avi"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        // What cannot stay on one line is cut where the line would end.
        {"first\nsecond", "first"},
        {"first\r\nsecond", "first"},
        {"before"s + '\0' + "after", "before"},
        // Written whole, read cut.
        {std::string(300, 'y'), std::string(255, 'y')},
    };
    // The same key in the same Profile is overwritten by each case in turn.
    Profile profile("Test.ini");
    for (const Case& c : cases) {
        profile.writeString("S", "Name", c.written);
        EXPECT_EQ(profile.readString("S", "Name", "default"), c.readBack) << "written '" << c.written << "'";
        // A key that is never written must still read as its default. This shows that the text
        // after a line break, such as "second", was not left behind as a line of its own.
        EXPECT_EQ(profile.readInteger("S", "Next", 5), 5) << "a line break in '" << c.written << "' made a key";
    }
}

TEST_F(ProfileTest, NamesIgnoreCaseAndTheFileKeepsItsSpelling)
{
    // The file spells both names in lower case, and the read and the write spell them differently.
    putFile("[application]\nshowhints=0\n");
    Profile profile("Test.ini");
    EXPECT_FALSE(profile.readBool("APPLICATION", "ShowHints", true));
    profile.writeBool("Application", "SHOWHINTS", true);
    // The write changes the value in place and keeps the spelling already in the file rather than
    // the caller's.
    EXPECT_EQ(fileText(), "[application]\nshowhints=1\n");
}

TEST_F(ProfileTest, WritesKeepEveryOtherByteOfAHandEditedFile)
{
    // The byte-order mark must survive the rewrite at the front of the file.
    const std::string bom = "\xEF\xBB\xBF";
    putFile(bom + "; written by hand\r\n"
                  "[Application]\r\n"
                  "ShowHints = 1\r\n"
                  "; the rate below was tuned\r\n"
                  "FPS=15\r\n"
                  "a line without an equals sign\r\n"
                  "\r\n"
                  "# another comment\r\n"
                  "[Other]\r\n"
                  "Key=Value\r\n"
                  "Last=no line end");
    Profile profile("Test.ini");
    // These two writes edit existing lines in place. The value changes, but the spaces around " =
    // " and the comment lines stay as they were.
    profile.writeBool("application", "showhints", false);
    profile.writeInteger("Application", "FPS", 16);
    // A key that is new to an existing section goes right after that section's last key line,
    // ahead of the line with no '=', the blank line and the comment. The last line had no line
    // end, so "New=v" forces a CRLF onto "Last=no line end" before being added after it.
    profile.writeString("Application", "TempFileExt", ".JPG");
    profile.writeString("Other", "New", "v");
    // A section that does not exist yet is added at the end. Every new line uses the file's CRLF.
    profile.writeInteger("Fresh", "X", 1);
    EXPECT_EQ(fileText(), bom + "; written by hand\r\n"
                                "[Application]\r\n"
                                "ShowHints = 0\r\n"
                                "; the rate below was tuned\r\n"
                                "FPS=16\r\n"
                                "TempFileExt=.JPG\r\n"
                                "a line without an equals sign\r\n"
                                "\r\n"
                                "# another comment\r\n"
                                "[Other]\r\n"
                                "Key=Value\r\n"
                                "Last=no line end\r\n"
                                "New=v\r\n"
                                "[Fresh]\r\n"
                                "X=1\r\n");
    // Reading the edited file back shows that the untouched "Key=Value" still parses.
    EXPECT_EQ(profile.readInteger("Application", "FPS", 0), 16);
    EXPECT_EQ(profile.readString("Other", "Key", ""), "Value");
}

TEST_F(ProfileTest, NewLinesTakeTheFilesOwnLineEnds)
{
    struct Case {
        std::string before;
        std::string after; // once [S] K=1 is written
    };
    // Each case shows which line end a new line takes. An empty file or a bare byte-order mark
    // gets LF. A CRLF file gets CRLF, and a CR-only file gets CR. A last line without a line end
    // is first given one of the same kind.
    const Case cases[] = {
        {"", "[S]\nK=1\n"},
        {"[T]\r\nA=1\r\n", "[T]\r\nA=1\r\n[S]\r\nK=1\r\n"},
        {"[T]\rA=1\r", "[T]\rA=1\r[S]\rK=1\r"},
        {"[S]", "[S]\nK=1\n"},
        {"[S]\r\nA=1", "[S]\r\nA=1\r\nK=1\r\n"},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF[S]\nK=1\n"},
        // A lone CR must not join the LF of the empty line after it into one line end.
        {"\r[S]\n\n[T]\nA=1\n", "\r[S]\nK=1\r\n\n[T]\nA=1\n"},
    };
    // One Profile writes into each prepared file in turn.
    Profile profile("Test.ini");
    for (const Case& c : cases) {
        putFile(c.before);
        profile.writeInteger("S", "K", 1);
        EXPECT_EQ(fileText(), c.after) << "before: '" << c.before << "'";
    }
}

TEST_F(ProfileTest, CommentsAndDuplicateSectionsAreReadAsTheUserMeantThem)
{
    // ";" and "#" start comment lines. Section [a] repeats [A] with a different case and holds z.
    putFile("[A]\n;Hidden=1\n#Also=2\nx=1\n[B]\ny=2\n[a]\nz=3\n");
    Profile profile("Test.ini");
    // A comment line is not a key, whether it is asked for with its marker or without it.
    EXPECT_EQ(profile.readInteger("A", ";Hidden", 0), 0);
    EXPECT_EQ(profile.readInteger("A", "Hidden", 0), 0);
    // Repeated sections are read as one, whatever their case, so z in the later [a] is found under
    // A. Keys from the [B] in between are not.
    EXPECT_EQ(profile.readInteger("A", "z", 0), 3);
    EXPECT_EQ(profile.readInteger("A", "y", 0), 0);
    profile.writeInteger("A", "z", 4);
    profile.writeInteger("A", "w", 5);
    // z is rewritten where it already lives, in [a]. The new w goes after x=1, the last key of the
    // first [A].
    EXPECT_EQ(fileText(), "[A]\n;Hidden=1\n#Also=2\nx=1\nw=5\n[B]\ny=2\n[a]\nz=4\n");
}

TEST_F(ProfileTest, RewritingTheSameValueLeavesTheFileAlone)
{
    Profile profile("Test.ini");
    profile.writeInteger("S", "K", 1);
    // POSIX stat gives the inode, which tells whether the file was replaced or left as it was.
    struct stat before {};
    ASSERT_EQ(stat(path().c_str(), &before), 0);
    profile.writeInteger("S", "K", 1);
    struct stat after {};
    ASSERT_EQ(stat(path().c_str(), &after), 0);
    // Writing the value already stored must not touch the file, so the inode stays the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    profile.writeInteger("S", "K", 2);
    ASSERT_EQ(stat(path().c_str(), &after), 0);
    // A real change gives a new inode. The file is replaced by another file rather than rewritten
    // in place.
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(ProfileTest, WritesAreSeenAtOnceThroughAnotherProfile)
{
    Profile first("Test.ini");
    Profile second("Test.ini");
    // Neither Profile keeps a stale copy. A write through one is read at once through the other,
    // and the second's write keeps the first's key.
    first.writeInteger("S", "A", 1);
    EXPECT_EQ(second.readInteger("S", "A", 0), 1);
    second.writeInteger("S", "B", 2);
    EXPECT_EQ(first.readInteger("S", "A", 0), 1);
    EXPECT_EQ(first.readInteger("S", "B", 0), 2);
}

TEST_F(ProfileTest, ABatchWritesOnceAndKeepsWhatOthersWroteMeanwhile)
{
    Profile first("Test.ini");
    Profile second("Test.ini");
    first.writeInteger("S", "Old", 1);
    {
        // While the batch on first is alive, first's writes are held in memory. first sees them,
        // but second and the file do not.
        Profile::Batch batch(first);
        for (int i = 0; i < 50; ++i)
            first.writeInteger("S", "Key" + std::to_string(i), i);
        first.writeInteger("S", "Old", 2);
        // Seen at once through the same Profile, not yet in the file.
        EXPECT_EQ(first.readInteger("S", "Key49", -1), 49);
        EXPECT_EQ(first.readInteger("S", "Old", -1), 2);
        EXPECT_EQ(second.readInteger("S", "Key49", -1), -1);
        // The file still holds only the write made before the batch began.
        EXPECT_EQ(fileText(), "[S]\nOld=1\n");
        // Another window writes meanwhile; the batch must not undo it.
        second.writeInteger("Other", "Kept", 7);
        {
            // A batch opened inside another does not write the file on commit; only the outer
            // batch does.
            Profile::Batch nested(first);
            first.writeInteger("S", "Inner", 3);
            nested.commit();
            EXPECT_EQ(second.readInteger("S", "Inner", -1), -1) << "a nested batch wrote the file";
        }
        // Commit has to merge the held writes into the file as it is now, not overwrite it with
        // the contents from when the batch began, or Other/Kept would be lost.
        batch.commit();
        EXPECT_EQ(second.readInteger("S", "Key0", -1), 0);
        EXPECT_EQ(second.readInteger("S", "Key49", -1), 49);
        EXPECT_EQ(second.readInteger("S", "Old", -1), 2);
        EXPECT_EQ(second.readInteger("S", "Inner", -1), 3);
        EXPECT_EQ(first.readInteger("Other", "Kept", -1), 7);
        // A write after commit, with the batch still open, is held again until the batch ends.
        first.writeInteger("S", "AfterCommit", 8);
    }
    // Writes left uncommitted are saved when the batch ends.
    EXPECT_EQ(second.readInteger("S", "AfterCommit", -1), 8);
    EXPECT_EQ(second.readInteger("Other", "Kept", -1), 7);
}

TEST_F(ProfileTest, ReplacesTheFileWithoutLeftoversKeepingModeAndLinks)
{
    Profile profile("Test.ini");
    profile.writeInteger("S", "K", 1);
    // A newly made file gets owner read and write only.
    EXPECT_EQ(fs::status(path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Permissions the user added by hand must carry over to each replacement file.
    fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (int i = 0; i < 5; ++i)
        profile.writeInteger("S", "K", i + 2);
    // Only the settings file is left in the folder, so no replacement left a temporary file
    // behind.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"Test.ini"});
    EXPECT_EQ(fs::status(path()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A settings file kept elsewhere and linked in stays linked; its target gets the value.
    fs::create_directory(m_folder.path() / "real");
    const fs::path target = m_folder.path() / "real" / "target.ini";
    std::ofstream(target) << "[S]\nK=1\n";
    fs::remove(path());
    // A relative link, resolved against the folder that holds the link.
    fs::create_symlink("real/target.ini", path());
    // The value must reach the target through the link, and the link itself must stay in place.
    profile.writeInteger("S", "K", 9);
    EXPECT_TRUE(fs::is_symlink(path()));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[S]\nK=9\n");
    // The first entry in the target's folder is the target itself.
    EXPECT_EQ(fs::directory_iterator(m_folder.path() / "real")->path().filename(), "target.ini");
}

TEST_F(ProfileTest, AFailedWriteReportsTheFileNameAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<std::string()> prepare; // returns the profile folder to use
    };
    // Two ways to make writing impossible: the profile folder's parent is a plain file, or a
    // folder already holds the file's name.
    const Case cases[] = {
        {"a folder that cannot be made (a file is in the way)",
         [&] {
             std::ofstream(m_folder.file("plain")) << "x";
             // A folder path that goes through a plain file, so it can never be created.
             return m_folder.file("plain") + "/sub";
         }},
        {"the name taken by a folder",
         [&] {
             fs::create_directories(m_folder.path() / "taken" / "Test.ini");
             return m_folder.file("taken");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.prepare();
        // Points profiles at the failing folder. The Profile is built afterwards, so it picks up
        // that folder.
        overrideFolders(folder, "");
        Profile profile("Test.ini");
        // The message is "Unable to write to " followed by the folder and file name joined by '/'.
        const std::string expected = "Unable to write to " + folder + "/Test.ini";
        try {
            profile.writeInteger("S", "K", 1);
            ADD_FAILURE() << "the write did not fail";
        } catch (const ProfileWriteError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
            EXPECT_EQ(error.fileName(), folder + "/Test.ini");
        }
        {
            // Inside a batch, the held write is readable, commit throws, and a later write is held
            // again.
            Profile::Batch batch(profile);
            profile.writeInteger("S", "K", 2);
            EXPECT_EQ(profile.readInteger("S", "K", 0), 2);
            EXPECT_THROW(batch.commit(), ProfileWriteError);
            profile.writeInteger("S", "K", 3);
        } // the end of the batch fails again, silently
        // After the failed commit and the failed end of the batch, nothing was kept, in memory or
        // in a file.
        EXPECT_EQ(profile.readInteger("S", "K", 0), 0);
    }
    // No temporary file stayed behind anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path() / "taken"), fs::directory_iterator()), 1);
}

TEST_F(ProfileTest, RejectsNamesThatWouldBreakTheFile)
{
    Profile profile("Test.ini");
    // Names that are refused: an empty section, ']' or a line break in a section, an empty key,
    // '=' or a line break in a key, a key that starts with '[', ';' or '#', a key with blanks at
    // either end, and a NUL byte.
    const std::pair<std::string, std::string> bad[] = {
        {"", "K"},   {"S]", "K"}, {"S\nT", "K"}, {"S", ""},   {"S", "K=V"}, {"S", "K\nL"},
        {"S", "[K"}, {"S", ";K"}, {"S", "#K"},   {"S", " K"}, {"S", "K\t"}, {"S", "K"s + '\0'},
    };
    for (const auto& [section, key] : bad)
        EXPECT_THROW(profile.writeInteger(section, key, 1), std::invalid_argument) << section << " / " << key;
    // Every refusal happens before the file is created.
    EXPECT_FALSE(fs::exists(path()));
}

// Damaged and hostile files give defaults for what cannot be read, quickly, and a later write keeps
// what could be read.
TEST_F(ProfileTest, DamagedFilesGiveDefaultsQuickly)
{
    // One key to read and the integer expected for it.
    struct Expectation {
        const char* section;
        const char* key;
        int value; // what readInteger gives with default -1
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::vector<Expectation> expected;
        bool replacedByAWrite = false; // taken as empty: the next write leaves only itself
    };
    // Returns a maker that writes the given bytes as they are, in binary mode.
    const auto text = [](std::string contents) {
        return [contents](const std::string& file) { std::ofstream(file, std::ios::binary) << contents; };
    };
    std::string binary(64 * 1024, '\0');
    // A fixed seed and the step state * 134775813 + 1 give the same 64 KiB of bytes on every run.
    // Each byte is the top 8 bits of the state.
    std::uint32_t state = 1;
    for (char& byte : binary) {
        state = state * 134775813 + 1;
        byte = static_cast<char>(state >> 24);
    }
    // Four bytes per header, so about 4 MB of empty sections before the only readable key. Parsing
    // them must fit within the time limit.
    std::string sections;
    for (int i = 0; i < 1000000; ++i)
        sections += "[t]\n";
    sections += "[S]\nK=6\n";
    // A value line and a section line, each longer than kLongestLine.
    const std::string longValue(Profile::kLongestLine + 10, '1');
    const std::string longSection = "[" + std::string(Profile::kLongestLine + 10, 'S') + "]";

    // In the cases marked true, the whole file is taken as empty: a 100 MB file padded with NUL
    // bytes, or key lines followed by kLargestFile bytes of comment. The next write must then
    // leave only its own key.
    const Case cases[] = {
        {"binary bytes", text(binary + "\n[S]\nK=3\n"), {{"S", "K", 3}, {"S", "L", -1}}},
        {"NUL bytes", text("[S]\nA"s + '\0' + "=1\nK=5" + '\0' + "\x01\x02\n"), {{"S", "K", 5}, {"S", "A", -1}}},
        {"a 100 MB single line",
         [](const std::string& file) {
             std::ofstream(file) << "[S]\nK=1";
             // Extends the file with NUL bytes, so "K=1" runs into one line that is far too long.
             fs::resize_file(file, 100 * 1024 * 1024);
         },
         {{"S", "K", -1}},
         true},
        {"a file just over the limit",
         text("[S]\nK=1\n" + std::string(Profile::kLargestFile, ';')),
         {{"S", "K", -1}},
         true},
        {"an over-long line holds no key", text("[S]\nK=" + longValue + "\nK=3\n"), {{"S", "K", 3}}},
        {"an over-long section line opens a section of no name",
         text("[S]\nJ=1\n" + longSection + "\nK=4\n"),
         {{"S", "J", 1}, {"S", "K", -1}}},
        {"a million sections", text(sections), {{"S", "K", 6}, {"t", "K", -1}}},
        {"CR-only line ends", text("[S]\rK=7\rL=8"), {{"S", "K", 7}, {"S", "L", 8}}},
        {"mixed line ends",
         text("[S]\r\nK=7\nL=8\rM=9\n\rN=10"),
         {{"S", "K", 7}, {"S", "L", 8}, {"S", "M", 9}, {"S", "N", 10}}},
        {"a byte-order mark", text("\xEF\xBB\xBF[S]\nK=7\n"), {{"S", "K", 7}}},
        {"only a byte-order mark", text("\xEF\xBB\xBF"), {{"S", "K", -1}}},
        {"out-of-range numbers",
         text("[S]\nK=99999999999999999999999999999\nL=-0x80000000\n"),
         {{"S", "K", -1}, {"S", "L", -1}}},
        {"a folder under the name", [](const std::string& file) { fs::create_directory(file); }, {{"S", "K", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because the last case leaves a folder under the name.
        fs::remove_all(path());
        c.make(path());
        // The clock starts before the Profile is built, so the limit covers the reads and the
        // write too.
        const auto start = std::chrono::steady_clock::now();
        Profile profile("Test.ini");
        for (const Expectation& e : c.expected)
            EXPECT_EQ(profile.readInteger(e.section, e.key, -1), e.value) << e.section << " / " << e.key;
        // The write only has to succeed when the name is a file. A folder under the name must be
        // reported as a write error.
        if (!fs::is_directory(path())) {
            profile.writeInteger("New", "Key", 1);
            EXPECT_EQ(profile.readInteger("New", "Key", -1), 1);
            for (const Expectation& e : c.expected)
                EXPECT_EQ(profile.readInteger(e.section, e.key, -1), c.replacedByAWrite ? -1 : e.value)
                    << "after a write: " << e.section << " / " << e.key;
            if (c.replacedByAWrite) {
                EXPECT_EQ(fileText(), "[New]\nKey=1\n");
            }
        } else {
            EXPECT_THROW(profile.writeInteger("New", "Key", 1), ProfileWriteError);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Five seconds per case.
        EXPECT_LT(elapsed, std::chrono::seconds(5));
    }
}

// Every prefix of a valid file, as a crash or a cut write would leave it: each key reads as its
// default or as a beginning of its whole value, never as anything else.
TEST_F(ProfileTest, EveryPrefixOfAFileReadsAsDefaultsOrBeginnings)
{
    // The full file: a byte-order mark, a comment, CRLF line ends, and a quoted value with spaces
    // inside the quotes.
    const std::string whole = "\xEF\xBB\xBF; settings\r\n[Application]\r\nFPS=1234\r\nName=\"  padded value  \"\r\n"
                              "[SaveDialog]\r\nLastFileName=/home/user/movie.avi\r\n";
    const Profile profile("Test.ini");
    // Every length from 0 up to the full size, both included.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        putFile(whole.substr(0, length));
        const int fps = profile.readInteger("Application", "FPS", -1);
        // A cut inside "1234" can only shorten the number, never make a different one.
        EXPECT_TRUE(fps == -1 || fps == 1 || fps == 12 || fps == 123 || fps == 1234) << "length " << length;
        const std::string name = profile.readString("SaveDialog", "LastFileName", "default");
        EXPECT_TRUE(name == "default" || std::string("/home/user/movie.avi").starts_with(name)) << "length " << length;
        const std::string padded = profile.readString("Application", "Name", "default");
        // Once the closing quote is cut off, the quotes no longer match. The opening quote then
        // stays, as in the "\"unbalanced" case, so a shortened value starts with it.
        EXPECT_TRUE(padded == "default" || padded == "  padded value  " ||
                    std::string("\"  padded value  ").starts_with(padded))
            << "length " << length << ": '" << padded << "'";
    }
}

} // namespace
