#include "builder/frameprefetcher.h"

#include "imaging/dib.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TestDib;

std::string writeBmp(const testsupport::ScratchFolder& folder, const std::string& name, const TestDib& dib)
{
    const std::vector<std::uint8_t> format = dib.format();
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = static_cast<DWORD>(sizeof header + format.size());
    header.bfSize = static_cast<DWORD>(header.bfOffBits + dib.bits.size());
    std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&header),
                                    reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
    bytes.insert(bytes.end(), format.begin(), format.end());
    bytes.insert(bytes.end(), dib.bits.begin(), dib.bits.end());
    const std::string path = folder.file(name);
    testsupport::writeFileBytes(path, bytes);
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

} // namespace
