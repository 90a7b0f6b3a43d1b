#include "builder/listfile.h"

#include "builder/framelist.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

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

TEST(ListFileTest, SplitsOnCrLfAndLoneLfWithoutTrimming)
{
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
        // A CR inside a line is part of the name; one cut off at the very end is a line end.
        {"a\rb\r\nc\r", {"a\rb", "c"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.contents));
        EXPECT_EQ(SplitListLines(test.contents), test.lines);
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

TEST(ListFileTest, UnreadableListChangesNothing)
{
    testsupport::ScratchFolder folder;
    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    RecordingLabel caption;
    FrameList frames;
    EXPECT_FALSE(OpenFileList(frames, folder.file("absent.lst"), &caption));
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.beeps, 0);
    EXPECT_TRUE(caption.history.empty());
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(frames.flips().Count(), 0);

    // A folder cannot be replaced by a list file.
    EXPECT_FALSE(SaveFileList(frames, folder.path().string()));
    EXPECT_EQ(prompts.messages.size(), 2u);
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
