#include "builder/frameprefetcher.h"

#include "imaging/dib.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::TestDib;

std::string writeBmp(const testsupport::ScratchFolder& folder, const std::string& name, const TestDib& dib)
{
    const std::string path = folder.file(name);
    testsupport::writeBmpFile(path, dib);
    return path;
}

// With threads and without (take() then loads each image itself), results come back in the order
// of submission, a missing name is reported as missing, and what a broken file's load reported
// reaches the caller's prompter when its result is taken, not before.
TEST(FramePrefetcher, TakesInSubmissionOrderWithOrWithoutThreads)
{
    const testsupport::ScratchFolder folder;
    const TestDib first = testsupport::makeTestDib(12, 5, 8, 1, 1);
    const TestDib second = testsupport::makeTestDib(12, 5, 24, 0, 2);
    const std::string firstName = writeBmp(folder, "first.bmp", first);
    const std::string secondName = writeBmp(folder, "second.bmp", second);
    const std::string broken = folder.file("broken.bmp");
    testsupport::writeFileBytes(broken, {'B', 'M', 0, 0});

    for (const int workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        ScriptedPrompter shown;
        const ScopedPrompter installed(shown);
        FramePrefetcher ahead(false, MovieFormat{}, workers, 8);
        ahead.submit(secondName, true);
        ahead.submit(folder.file("gone.bmp"), false);
        ahead.submit(broken, true);
        ahead.submit(firstName, true);
        EXPECT_TRUE(ahead.wantsMore());

        TDIB target;
        RecordingLabel status;
        std::string name;
        ASSERT_EQ(ahead.take(target, &status, name), FramePrefetcher::Outcome::Loaded);
        EXPECT_EQ(name, secondName);
        EXPECT_EQ(target.Bits, second.bits);
        EXPECT_TRUE(shown.messages.empty()) << "the broken file's message came before its turn";

        EXPECT_EQ(ahead.take(target, &status, name), FramePrefetcher::Outcome::Missing);
        EXPECT_EQ(name, folder.file("gone.bmp"));

        EXPECT_EQ(ahead.take(target, &status, name), FramePrefetcher::Outcome::Failed);
        EXPECT_EQ(name, broken);
        EXPECT_EQ(shown.messages.size(), 1u);

        ASSERT_EQ(ahead.take(target, &status, name), FramePrefetcher::Outcome::Loaded);
        EXPECT_EQ(target.Bits, first.bits);
        ASSERT_GE(target.InfoSize, static_cast<int>(sizeof(BITMAPINFOHEADER)));
        EXPECT_EQ(target.header()->biBitCount, 8);
        EXPECT_EQ(ahead.pending(), 0);
    }
}

// Message boxes and status texts in the one order they reached the user.
struct ShownLog {
    std::vector<std::string> entries;
};

class LoggingPrompter : public ScriptedPrompter {
public:
    explicit LoggingPrompter(ShownLog& log) : m_log(log) {}
    void showMessage(const std::string& text) override { m_log.entries.push_back("box: " + text); }

private:
    ShownLog& m_log;
};

class LoggingLabel : public RecordingLabel {
public:
    explicit LoggingLabel(ShownLog& log) : m_log(log) {}
    void setText(const std::string& text) override { m_log.entries.push_back("label: " + text); }

private:
    ShownLog& m_log;
};

// A run-length Targa whose packets end inside the first row: its decoder shows a message box and
// only then puts its failure on the status label. Taken from the loaders ahead, the two must come
// in that order, as they do when the same file is loaded on the calling thread.
TEST(FramePrefetcher, MessagesAndStatusTextsKeepTheirOrder)
{
    const testsupport::ScratchFolder folder;
    // Targa files decode through the scratch folder.
    struct FolderOverride {
        explicit FolderOverride(const testsupport::ScratchFolder& in)
        {
            overrideFolders(in.file("profile"), in.file("scratch"));
            std::filesystem::create_directories(in.file("scratch/Temp"));
        }
        ~FolderOverride() { overrideFolders("", ""); }
    } const folders(folder);
    const std::string targa = folder.file("short-runs.tga");
    // 4 x 4, 24 bits, run-length, bottom-up; one raw packet of one pixel.
    testsupport::writeFileBytes(targa, {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0, 0, 1, 2, 3});

    ShownLog direct;
    {
        LoggingPrompter shown(direct);
        const ScopedPrompter installed(shown);
        LoggingLabel status(direct);
        TDIB dib;
        dib.StatusLabel = &status;
        EXPECT_FALSE(dib.LoadFromFile(targa));
    }
    ASSERT_EQ(direct.entries, (std::vector<std::string>{"box: Error", "label: Unable to Decode TGA."}));

    for (const int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        ShownLog taken;
        LoggingPrompter shown(taken);
        const ScopedPrompter installed(shown);
        LoggingLabel status(taken);
        FramePrefetcher ahead(false, MovieFormat{}, workers, 2);
        ahead.submit(targa, true);
        TDIB target;
        std::string name;
        EXPECT_EQ(ahead.take(target, &status, name), FramePrefetcher::Outcome::Failed);
        EXPECT_EQ(taken.entries, direct.entries);
    }
}

} // namespace
