// Loading the next image in the background: what it hands over equals a load on the spot, and it
// hands over nothing for another name, a file changed since, other decoding options or a file
// that does not load, without a word to the user either way.

#include "imaging/dib.h"
#include "imaging/imageprefetch.h"
#include "imaging/jpegoptions.h"
#include "platform/prompter.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ImagePrefetchTest : public ::testing::Test {
protected:
    ImagePrefetchTest()
    {
        for (const char* name : {"a.jpg", "b.jpg"})
            EXPECT_EQ(testsupport::runCommand("ffmpeg -v error -f lavfi -i testsrc=s=48x32 -frames:v 1 -y '" +
                                              m_folder.file(name) + "'"),
                      0);
    }
    ~ImagePrefetchTest() override { jpegDecodeOptions() = m_savedOptions; }

    // What a load on the spot gives.
    static bool sameAsLoaded(const TDIB& handed, const std::string& name)
    {
        TDIB loaded;
        return loaded.LoadFromFile(name) && handed.BitmapInfo == loaded.BitmapInfo && handed.Bits == loaded.Bits &&
               handed.InfoSize == loaded.InfoSize && handed.ImageSize == loaded.ImageSize;
    }

    testsupport::ScratchFolder m_folder;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scope{m_prompter};
    JpegDecodeOptions m_savedOptions = jpegDecodeOptions();
};

TEST_F(ImagePrefetchTest, HandsOverWhatALoadGivesForTheNameAskedFor)
{
    ImagePrefetch prefetch;
    const std::string a = m_folder.file("a.jpg");
    const std::string b = m_folder.file("b.jpg");
    TDIB target;
    prefetch.request(a);
    EXPECT_FALSE(prefetch.take(b, target));
    EXPECT_TRUE(target.empty());
    ASSERT_TRUE(prefetch.take(a, target));
    EXPECT_TRUE(sameAsLoaded(target, a));
    EXPECT_FALSE(prefetch.take(a, target)) << "taken once only";

    // True-colour decoding asked for before the request is what the background load uses.
    jpegDecodeOptions().Quantize = false;
    jpegDecodeOptions().Colors = 0;
    prefetch.request(b);
    TDIB trueColour;
    ASSERT_TRUE(prefetch.take(b, trueColour));
    EXPECT_EQ(trueColour.header()->biBitCount, 24);
    EXPECT_TRUE(sameAsLoaded(trueColour, b));
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(ImagePrefetchTest, NothingStaleOrFailedIsHandedOverAndNothingIsSaid)
{
    ImagePrefetch prefetch;
    const std::string a = m_folder.file("a.jpg");
    TDIB target;

    prefetch.request(a);
    jpegDecodeOptions().DitherNone = !jpegDecodeOptions().DitherNone;
    EXPECT_FALSE(prefetch.take(a, target)) << "the options changed after the request";
    jpegDecodeOptions() = m_savedOptions;

    prefetch.request(a);
    EXPECT_EQ(testsupport::runCommand("ffmpeg -v error -f lavfi -i testsrc=s=64x40 -frames:v 1 -y '" + a + "'"), 0);
    EXPECT_FALSE(prefetch.take(a, target)) << "the file changed after the request";

    const std::string broken = m_folder.file("broken.jpg");
    std::ofstream(broken) << "not a picture";
    prefetch.request(broken);
    EXPECT_FALSE(prefetch.take(broken, target));
    prefetch.request(m_folder.file("missing.jpg"));
    EXPECT_FALSE(prefetch.take(m_folder.file("missing.jpg"), target));
    EXPECT_TRUE(target.empty());
    EXPECT_TRUE(m_prompter.messages.empty());

    // A request left untaken ends with the object.
    prefetch.request(a);
}

} // namespace
