#include "builder/listfile.h"

#include "builder/framelist.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

using testsupport::CurrentFolder;

using Lines = std::vector<std::string>;

void writeBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Lines namesOf(const FrameList& frames)
{
    Lines names;
    for (int i = 0; i < frames.count(); ++i)
        names.push_back(frames.names().text(i));
    return names;
}

TEST(ListFileTest, SplitsOnEveryLineEndWithoutTrimming)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string longLine(ListFile::kLongestName + 900, 'x');
    const struct {
        std::string contents;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\r\n", {""}},
        {" a b \r\n\tc\n", {" a b ", "\tc"}},
        // Lone CRs, as old Macintosh editors end lines, mixed with the others.
        {"a\rb\r\nc\r", {"a", "b", "c"}},
        {"a\r\rb\n\rc", {"a", "", "b", "", "c"}},
        {"\r", {""}},
        // A byte-order mark is dropped only at the very start, and only whole.
        {mark + "a\r\nb", {"a", "b"}},
        {mark, {}},
        {mark + "\r\n", {""}},
        {"a\n" + mark + "b", {"a", mark + "b"}},
        {"\xEF\xBB"
         "a\n",
         {"\xEF\xBB"
          "a"}},
        // A NUL stays in its line (which then names no file).
        {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
        // An overlong line is cut to one byte past the longest name; its rest is not a line.
        {"a\r\n" + longLine + "\r\nb", {"a", longLine.substr(0, ListFile::kLongestName + 1), "b"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.contents.substr(0, 40)));
        EXPECT_EQ(SplitListLines(test.contents), test.lines);
    }
}

TEST(ListFileTest, OnlyRegularFilesUnderTheirExactNameExist)
{
    testsupport::ScratchFolder folder;
    const std::string real = folder.file("real.bmp");
    writeBytes(real, "x");
    const struct {
        std::string name;
        bool exists;
    } cases[] = {
        {real, true},
        {"", false},
        {folder.path().string(), false},
        {"/dev/null", false},
        // The system would see only the part before the NUL, which exists.
        {real + std::string("\0.txt", 5), false},
        {real + std::string(ListFile::kLongestName, '/'), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.name.substr(0, 80)));
        EXPECT_EQ(imageFileExists(test.name), test.exists);
    }
}

TEST(ListFileTest, OpenAddsExistingFilesAndReportsTheRest)
{
    testsupport::ScratchFolder folder;
    const std::string one = folder.file("one.bmp");
    const std::string two = folder.file("two words.bmp");
    writeBytes(one, "x");
    writeBytes(two, "x");
    const std::string missing = folder.file("missing.bmp");
    const std::string list = folder.file("frames.lst");
    // Mixed line ends, an empty line, a padded copy of an existing name, no end on the last line.
    writeBytes(list, one + "\r\n\r\n" + missing + "\n " + one + "\r\n" + two);

    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    RecordingLabel caption;
    FrameList frames;
    ASSERT_TRUE(OpenFileList(frames, list, &caption));

    EXPECT_EQ(namesOf(frames), (Lines{one, two}));
    EXPECT_EQ(frames.flips().Count(), 3);
    for (int i = 0; i < frames.flips().Count(); ++i)
        EXPECT_EQ(frames.flipsOf(i), 1);
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(caption.history, (Lines{"Adding " + one, "File Not Found: ", "File Not Found: " + missing,
                                      "File Not Found:  " + one, "Adding " + two, "Framestead"}));

    // A second list goes after the names already there.
    const std::string second = folder.file("second.lst");
    writeBytes(second, two + "\r\n");
    ASSERT_TRUE(OpenFileList(frames, second, nullptr));
    EXPECT_EQ(namesOf(frames), (Lines{one, two, two}));
    EXPECT_EQ(frames.flips().Count(), 4);
}

// Lists from other editors: a byte-order mark before the first name, lone CR line ends, and a
// line whose name goes on past a NUL byte (the file before the NUL must not be taken for it).
TEST(ListFileTest, OpenTakesMarkedOldMacListsAndSkipsNamesWithNul)
{
    testsupport::ScratchFolder folder;
    const std::string one = folder.file("one.bmp");
    const std::string two = folder.file("two.bmp");
    writeBytes(one, "x");
    writeBytes(two, "x");
    const std::string withNul = one + std::string("\0.old", 5);
    const std::string list = folder.file("mac.lst");
    writeBytes(list, "\xEF\xBB\xBF" + one + "\r" + withNul + "\r" + two + "\r");

    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    RecordingLabel caption;
    FrameList frames;
    ASSERT_TRUE(OpenFileList(frames, list, &caption));

    EXPECT_EQ(namesOf(frames), (Lines{one, two}));
    EXPECT_EQ(caption.history, (Lines{"Adding " + one, "File Not Found: " + withNul, "Adding " + two, "Framestead"}));
}

// A project folder moved with its list: relative names not found from the current folder are
// found beside the list, and go into the frame list with that folder.
TEST(ListFileTest, RelativeNamesNotFoundHereAreTakenFromTheListsFolder)
{
    testsupport::ScratchFolder folder;
    std::filesystem::create_directories(folder.file("project/sub"));
    std::filesystem::create_directories(folder.file("work"));
    for (const char* name : {"project/a.bmp", "project/sub/b.bmp", "project/c.bmp", "work/c.bmp", "d.bmp"})
        writeBytes(folder.file(name), "x");
    const std::string absolute = folder.file("d.bmp");
    writeBytes(folder.file("project/frames.lst"), "a.bmp\r\nsub/b.bmp\r\nc.bmp\r\n" + absolute + "\r\ngone.bmp\r\n");
    const std::filesystem::path project = std::filesystem::canonical(folder.file("project"));

    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    RecordingLabel caption;
    FrameList frames;
    {
        const CurrentFolder here(folder.file("work"));
        ASSERT_TRUE(OpenFileList(frames, "../project/frames.lst", &caption));
    }

    const std::string a = (project / "a.bmp").string();
    const std::string b = (project / "sub/b.bmp").string();
    // c.bmp exists here too, and is taken as written.
    EXPECT_EQ(namesOf(frames), (Lines{a, b, "c.bmp", absolute}));
    EXPECT_EQ(caption.history, (Lines{"Adding " + a, "Adding " + b, "Adding c.bmp", "Adding " + absolute,
                                      "File Not Found: gone.bmp", "Framestead"}));
}

TEST(ListFileTest, UnreadableListChangesNothing)
{
    testsupport::ScratchFolder folder;
    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    RecordingLabel caption;
    FrameList frames;
    EXPECT_FALSE(OpenFileList(frames, folder.file("absent.lst"), &caption));
    EXPECT_FALSE(OpenFileList(frames, folder.path().string(), &caption));
    EXPECT_EQ(prompts.messages, (Lines{"Cannot open file \"" + folder.file("absent.lst") + "\".",
                                       "Cannot open file \"" + folder.path().string() + "\"."}));
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_TRUE(caption.history.empty());
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(frames.flips().Count(), 0);

    // A folder cannot be replaced by a list file.
    EXPECT_FALSE(SaveFileList(frames, folder.path().string()));
    EXPECT_EQ(prompts.messages.size(), 3u);
}

TEST(ListFileTest, SavedListReadsBackUnchanged)
{
    testsupport::ScratchFolder folder;
    const Lines names = {folder.file("with  spaces .bmp"), folder.file("gr\xC3\xBC\xC3\x9F \xE5\x90\x8D.jpg"),
                         folder.file("with  spaces .bmp")};
    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    FrameList saved;
    for (const std::string& name : names) {
        writeBytes(name, "x");
        saved.AppendFrame(name, false);
    }
    const std::string list = folder.file("round.lst");
    writeBytes(list, "older and longer content that must not survive\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    ASSERT_TRUE(SaveFileList(saved, list));
    EXPECT_EQ(readBytes(list), names[0] + "\r\n" + names[1] + "\r\n" + names[2] + "\r\n");

    FrameList opened;
    ASSERT_TRUE(OpenFileList(opened, list, nullptr));
    EXPECT_EQ(namesOf(opened), names);
}

} // namespace
