// Splicery's list files: each line reported on the caption as it is read ("File Not Found: ",
// "#i" + "does not end with .AVI.", "Adding "), movies appended exactly as written, any line end,
// read errors in a message box; writing with CR LF in place of the old list, never losing it.

#include "merger/mergelistfile.h"

#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using testsupport::ScratchFolder;
using Lines = std::vector<std::string>;

void writeText(const std::string& path, const std::string& text)
{
    testsupport::writeFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = testsupport::readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

class MergeListFileTest : public testing::Test {
protected:
    // Reads `list`, recording the captions, the messages and the names appended.
    bool read(const std::string& list)
    {
        MergeListReading reading;
        reading.caption = &m_caption;
        reading.processMessages = [this] { ++m_pumps; };
        reading.append = [this](const std::string& name) { m_appended.push_back(name); };
        return ReadMergeList(list, reading);
    }
    std::string file(const std::string& name, const std::string& contents = "x")
    {
        writeText(m_folder.file(name), contents);
        return m_folder.file(name);
    }

    ScratchFolder m_folder;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scoped{m_prompter};
    RecordingLabel m_caption;
    Lines m_appended;
    int m_pumps = 0;
};

TEST(MergeListExtensionTest, OnlyTheLastPartAfterEveryFolderCounts)
{
    const struct {
        const char* name;
        bool avi;
    } cases[] = {
        {"/m/a.avi", true},        {"/m/a.AVI", true},     {"/m/a.Avi", true},     {"a.avi", true},
        {"/m/a.avi.bmp", false},   {"/m/a.bmp", false},    {"/m/a", false},        {"/m.avi/a", false},
        {"C:\\m.avi\\a", false},   {"/m/a.avi ", false},   {"/m/.avi", true},      {"/m/a.avix", false},
        {"", false},               {".", false},           {"x:y.avi", true},      {"a.avi:1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasAviExtension(c.name), c.avi) << c.name;
}

TEST_F(MergeListFileTest, EachLineIsReportedOnTheCaptionAndMoviesAreAppendedAsWritten)
{
    const std::string upper = file("one.AVI");
    const std::string lower = file("two.avi");
    const std::string bitmap = file("picture.bmp");
    const std::string missing = m_folder.file("gone.avi");
    std::filesystem::create_directory(m_folder.file("folder.avi"));
    // A bitmap on line 0, an empty line, a folder named like a movie, a name with spaces at its
    // end (no such file: never trimmed), CR LF and lone LF line ends, no end on the last line.
    const std::string list = file("list.lst", bitmap + "\r\n" + upper + "\r\n\r\n" + missing + "\n" +
                                                  m_folder.file("folder.avi") + "\r\n" + lower + "  \r\n" + lower);
    ASSERT_TRUE(read(list));
    EXPECT_EQ(m_appended, (Lines{upper, lower}));
    EXPECT_EQ(m_caption.history, (Lines{
                                     "#0does not end with .AVI.",
                                     "Adding " + upper,
                                     "File Not Found: ",
                                     "File Not Found: " + missing,
                                     "File Not Found: " + m_folder.file("folder.avi"),
                                     "File Not Found: " + lower + "  ",
                                     "Adding " + lower,
                                     "Splicery",
                                 }));
    EXPECT_EQ(m_pumps, 7) << "events run before every line";
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(MergeListFileTest, AByteOrderMarkAndLoneCarriageReturnsReadAsLineEnds)
{
    const std::string a = file("a.avi");
    const std::string b = file("b.avi");
    ASSERT_TRUE(read(file("mac.txt", "\xEF\xBB\xBF" + a + "\r" + b + "\r")));
    EXPECT_EQ(m_appended, (Lines{a, b}));
}

TEST_F(MergeListFileTest, RelativeLinesAreTakenAsWrittenAgainstTheCurrentFolder)
{
    file("here.avi");
    std::filesystem::create_directory(m_folder.file("elsewhere"));
    const std::string list = file("elsewhere/list.lst", "here.avi\r\n");
    {
        const testsupport::CurrentFolder inside(m_folder.path());
        ASSERT_TRUE(read(list));
    }
    EXPECT_EQ(m_appended, Lines{"here.avi"});
    m_appended.clear();
    {
        // Not looked for beside the list: the line names no file from this folder.
        const testsupport::CurrentFolder inside(m_folder.file("elsewhere"));
        ASSERT_TRUE(read(list));
    }
    EXPECT_TRUE(m_appended.empty());
}

TEST_F(MergeListFileTest, AListThatCannotBeReadSaysSoAndPutsTheCaptionBack)
{
    for (const std::string& name : {m_folder.file("missing.lst"), m_folder.path().string()}) {
        m_prompter.messages.clear();
        m_caption.history.clear();
        EXPECT_FALSE(read(name));
        ASSERT_EQ(m_prompter.messages.size(), 1u);
        EXPECT_EQ(m_prompter.messages[0], "Cannot read the file list \"" + name + "\".");
        EXPECT_EQ(m_caption.text(), "Splicery");
    }
    EXPECT_TRUE(m_appended.empty());
}

TEST_F(MergeListFileTest, HostileContentCostsOneLineOfMemoryAndNamesNothing)
{
    // A movie picked by mistake as the list, a line longer than any path, NUL bytes.
    const std::string movie = testsupport::makeMovie(m_folder, "movie.avi",
                                                     "-f lavfi -i color=blue:s=32x24 -frames:v 3 -c:v rawvideo");
    ASSERT_FALSE(movie.empty());
    std::string hostile = readText(movie);
    hostile += "\n" + std::string(100000, 'y') + ".avi\n" + std::string("a\0b.avi\n", 8);
    ASSERT_TRUE(read(file("hostile.lst", hostile)));
    EXPECT_TRUE(m_appended.empty());
    EXPECT_EQ(m_caption.text(), "Splicery");
}

TEST_F(MergeListFileTest, WrittenListsUseCrLfAndReadBackUnchanged)
{
    const Lines names = {file("a b.avi"), file("ü.AVI"), file("c.avi")};
    const std::string list = m_folder.file("list.lst");
    ASSERT_TRUE(WriteMergeList(names, list));
    EXPECT_EQ(readText(list), names[0] + "\r\n" + names[1] + "\r\n" + names[2] + "\r\n");
    ASSERT_TRUE(read(list));
    EXPECT_EQ(m_appended, names);
    // Nothing is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        ++entries;
    EXPECT_EQ(entries, 4);
}

TEST_F(MergeListFileTest, ReplacingAListKeepsItsModeAndItsLinkAndAFailureKeepsTheOldList)
{
    const std::string list = file("list.lst", "old\r\n");
    ASSERT_EQ(::chmod(list.c_str(), 0640), 0);
    const std::string link = m_folder.file("link.lst");
    std::filesystem::create_symlink(list, link);
    ASSERT_TRUE(WriteMergeList({"new"}, link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readText(list), "new\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(list.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A write that fails half-way (here: past a file size limit, which binds root too) leaves
    // the old list whole and tells the user.
    const std::string kept = file("kept.lst", "kept\r\n");
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteMergeList(Lines(1000, std::string(40, 'n')), kept);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(readText(kept), "kept\r\n");
    EXPECT_EQ(m_prompter.messages, Lines{"Cannot create file \"" + kept + "\"."});
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".kept.lst.", 0), 0u) << "a temporary file was left";

    // A folder under the name: nothing written, a message.
    m_prompter.messages.clear();
    EXPECT_FALSE(WriteMergeList({"x"}, m_folder.path().string()));
    EXPECT_EQ(m_prompter.messages, Lines{"Cannot create file \"" + m_folder.path().string() + "\"."});
}

} // namespace
