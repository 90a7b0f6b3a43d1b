// Importing the frames of real movies: every image against FFmpeg's own decode of its frame, the
// names, labels and gauge of the import, cancel, a failed write, and damaged or unusual files.

#include "acquisition/importframes.h"
#include "builder/framelist.h"
#include "imaging/scratchnames.h"
#include "platform/avifile.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/palettedmovie.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A bitmap file as a picture; `bitCount` and `colors` receive its depth and colour table.
BgrPicture loadBitmapFile(const std::string& path, int* bitCount = nullptr, std::vector<RGBQUAD>* colors = nullptr)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    // The file is its 14-byte header followed by a packed DIB.
    std::vector<std::uint8_t> dib(bytes.begin() + sizeof(BITMAPFILEHEADER), bytes.end());
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    if (bitCount != nullptr)
        *bitCount = header.biBitCount;
    if (colors != nullptr && header.biBitCount <= 8) {
        colors->resize(header.biClrUsed);
        std::memcpy(colors->data(), dib.data() + sizeof header, 4 * std::size_t{header.biClrUsed});
    }
    return pictureFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()));
}

// A JPEG file decoded by the ffmpeg tool.
BgrPicture decodeJpegFile(const ScratchFolder& folder, const std::string& path, int width, int height)
{
    const std::vector<BgrPicture> pictures = decodeWithFfmpeg(folder, path, width, height);
    return pictures.size() == 1 ? pictures.front() : BgrPicture{};
}

// The temporary images in the scratch folder ("000000t1.BMP" ...), sorted.
std::vector<std::string> temporaryImages()
{
    static const std::regex temporary("[0-9]*t[0-9]+\\.(BMP|JPG)");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ScratchDirectory()))
        if (std::regex_match(entry.path().filename().string(), temporary))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ImportFramesTest : public ::testing::Test {
protected:
    ImportFramesTest() : m_folders(m_folder), m_scopedPrompter(m_prompter) { InitScratchNames(); }
    ~ImportFramesTest() override
    {
        DeleteTempNames();
        DefaultImageExt() = ".BMP";
    }

    // A movie by the ffmpeg tool from a test picture of `size` and 10 frames a second.
    std::string movie(const std::string& name, const std::string& size, int frames, const std::string& codec)
    {
        const std::string path = makeMovie(m_folder, name,
                                           "-f lavfi -i testsrc2=size=" + size +
                                               ":rate=10:duration=" + std::to_string(frames / 10.0) + " " + codec);
        EXPECT_FALSE(path.empty()) << codec;
        return path;
    }

    // Every position of `frames` names an existing file with repeat count 1.
    void expectConsistent(const FrameList& frames, std::size_t from = 0)
    {
        for (int i = static_cast<int>(from); i < frames.count(); ++i) {
            EXPECT_TRUE(fs::exists(frames.names().text(i))) << frames.names().text(i);
            EXPECT_EQ(frames.flipsOf(i), 1) << i;
        }
    }

    ScratchFolder m_folder;
    FolderOverride m_folders;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter;
    FrameList m_frames;
};

// Movies of every kind: the images of an uncompressed movie are its frames exactly, those of
// lossy ones match FFmpeg's decode closely (the tool converts colours slightly differently).
// Empty samples (frames dropped with their timestamps kept) give an image of the frame before.
TEST_F(ImportFramesTest, EveryFrameMatchesAnIndependentDecode)
{
    struct Case {
        const char* name;
        const char* codec;
        int bitCount;
        int maxDifference;
        double meanDifference;
        bool dropFrames; // frames 3, 4, 5 and 12 of 30 become empty samples
    };
    const Case cases[] = {
        {"raw-bgr24", "-c:v rawvideo -pix_fmt bgr24", 24, 0, 0, false},
        {"raw-pal8", "-c:v rawvideo -pix_fmt pal8", 8, 0, 0, false},
        {"mpeg4-b-frames", "-c:v mpeg4 -g 12 -bf 2 -q:v 4", 24, 48, 2, false},
        {"h264", "-c:v libx264 -g 12 -bf 3 -pix_fmt yuv420p -crf 18", 24, 48, 2, false},
        {"raw-empty-samples", "-c:v rawvideo -pix_fmt bgr24", 24, 0, 0, true},
        {"mpeg4-empty-samples", "-c:v mpeg4 -g 6 -bf 0 -q:v 2", 24, 48, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string codec =
            c.dropFrames ? "-vf \"select='not(between(n,3,5)+eq(n,12))'\" -fps_mode passthrough " + std::string(c.codec)
                         : std::string(c.codec);
        const std::string path = movie(std::string(c.name) + ".avi", "62x46", 30, codec);
        ASSERT_FALSE(path.empty());
        const std::vector<BgrPicture> reference = decodeWithFfmpeg(m_folder, path, 62, 46);
        ASSERT_EQ(reference.size(), c.dropFrames ? 26u : 30u);

        FrameList frames;
        FrameImport import;
        import.Frames = &frames;
        EXPECT_EQ(import.ImportFrames(path), FrameImport::Outcome::Completed);
        ASSERT_EQ(import.SavedNames().size(), 30u);
        ASSERT_EQ(frames.count(), 30);
        expectConsistent(frames);
        std::size_t shown = 0; // the picture in force at each position
        for (int i = 0; i < 30; ++i) {
            if (!c.dropFrames || !((i >= 3 && i <= 5) || i == 12))
                shown = static_cast<std::size_t>(i - (c.dropFrames ? (i > 12 ? 4 : i > 5 ? 3 : 0) : 0));
            int bitCount = 0;
            const PictureDifference difference =
                comparePictures(loadBitmapFile(frames.names().text(i), &bitCount), reference[shown]);
            EXPECT_EQ(bitCount, c.bitCount) << "frame " << i;
            EXPECT_LE(difference.max, c.maxDifference) << "frame " << i;
            EXPECT_LE(difference.mean, c.meanDifference) << "frame " << i;
        }
        EXPECT_TRUE(m_prompter.messages.empty());
        EXPECT_EQ(import.FramesNotDelivered, 0);
        DeleteTempNames();
    }
}

// A paletted movie written by our own writer, with a palette change at frame 2, empty samples at
// 3 and 6 and at the end (8 and 9): each image is an 8-bit bitmap with the colour table of its
// frame and that frame's pixels; an empty sample's image is the frame before it.
TEST_F(ImportFramesTest, PalettedFramesKeepTheirPaletteThroughChangesAndEmptySamples)
{
    const std::string path = m_folder.file("paletted.avi");
    std::vector<TestDib> written;
    for (int position = 0; position < 8; ++position)
        written.push_back(makeTestDib(32, 16, 8, position < 2 ? 11u : 23u, static_cast<std::uint32_t>(position)));
    ASSERT_TRUE(writePalettedMovieWithGaps(path, [&](int position) {
        const TestDib& dib = written[static_cast<std::size_t>(position)];
        return PalettedFrame{dib.format(), dib.bits};
    }));

    FrameImport import;
    import.Frames = &m_frames;
    EXPECT_EQ(import.ImportFrames(path), FrameImport::Outcome::Completed);
    ASSERT_EQ(m_frames.count(), 10);
    const int shown[] = {0, 1, 2, 2, 4, 5, 5, 7, 7, 7};
    for (int i = 0; i < 10; ++i) {
        const TestDib& expected = written[static_cast<std::size_t>(shown[i])];
        std::vector<std::uint8_t> packed = expected.format();
        packed.insert(packed.end(), expected.bits.begin(), expected.bits.end());
        int bitCount = 0;
        std::vector<RGBQUAD> colors;
        const BgrPicture image = loadBitmapFile(m_frames.names().text(i), &bitCount, &colors);
        EXPECT_EQ(bitCount, 8) << "frame " << i;
        ASSERT_GE(colors.size(), expected.colors.size()) << "frame " << i;
        EXPECT_EQ(std::memcmp(colors.data(), expected.colors.data(), 4 * expected.colors.size()), 0) << "frame " << i;
        EXPECT_EQ(comparePictures(image, pictureFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()))).max,
                  0)
            << "frame " << i;
    }
}

// The labels, the gauge, the names continuing the program-wide counter in the default image
// format (JPEG files here), and the list: appended at the end, flips 1, the selection untouched.
TEST_F(ImportFramesTest, LabelsGaugeNamesAndTheFrameList)
{
    const std::string path = movie("three.avi", "32x24", 3, "-c:v rawvideo -pix_fmt bgr24");
    ASSERT_FALSE(path.empty());
    const std::vector<BgrPicture> reference = decodeWithFfmpeg(m_folder, path, 32, 24);
    ASSERT_EQ(reference.size(), 3u);
    DefaultImageExt() = ".JPG";
    NextTempName(); // a capture saved as a temporary image before the import
    m_frames.AppendFrame("/somewhere/first.bmp", true);

    RecordingLabel caption, label1, label2, label3, label4;
    RecordingGauge gauge;
    FrameImport import;
    import.Labels = ImportLabels{&caption, &label3, &label4, &label1, &label2, &gauge};
    std::vector<std::string> label1AtEvents;
    import.ProcessMessages = [&] { label1AtEvents.push_back(label1.text());
};
import.Frames = &m_frames;
EXPECT_EQ(import.ImportFrames(path), FrameImport::Outcome::Completed);

EXPECT_EQ(label3.history, (std::vector<std::string>{"File: Opening " + path + " ... ", "File: " + path}));
EXPECT_EQ(label2.history, (std::vector<std::string>{"Total Images: ?", "Total Images: 3"}));
EXPECT_EQ(label1.history, (std::vector<std::string>{"Importing Image: ?", "Importing Image: 1", "Importing Image: 2",
                                                    "Importing Image: 3"}));
EXPECT_EQ(label1AtEvents, (std::vector<std::string>{"Importing Image: 1", "Importing Image: 2", "Importing Image: 3"}));
EXPECT_EQ(caption.history, (std::vector<std::string>{"Importing", "Importing"}));
EXPECT_TRUE(label4.history.empty());
EXPECT_EQ(gauge.values, (std::vector<int>{33, 66, 100}));

ASSERT_EQ(m_frames.count(), 4);
EXPECT_EQ(m_frames.names().text(0), "/somewhere/first.bmp");
for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string name = m_frames.names().text(i);
    EXPECT_EQ(name, ScratchDirectory() + "000000t" + std::to_string(i + 1) + ".JPG");
    EXPECT_EQ(m_frames.flipsOf(i), 1);
    EXPECT_FALSE(m_frames.names().isSelected(i));
    const std::vector<std::uint8_t> bytes = readFileBytes(name);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8); // a JPEG start-of-image marker
    EXPECT_LE(comparePictures(decodeJpegFile(m_folder, name, 32, 24), reference[static_cast<std::size_t>(i - 1)]).mean,
              6.0);
}
EXPECT_TRUE(m_frames.names().isSelected(0));
} // namespace

// Cancel during frame k keeps frames 0 to k, all in the list, and no other image is written.
// A failed write stops the import the same way, says so, and leaves no part-written file.
TEST_F(ImportFramesTest, CancelAndFailedWritesKeepTheProjectConsistent)
{
    const std::string path = movie("ten.avi", "32x24", 10, "-c:v mpeg4 -g 4 -bf 2 -q:v 4");
    ASSERT_FALSE(path.empty());
    {
        FrameImport import;
        import.Frames = &m_frames;
        int events = 0;
        import.ProcessMessages = [&] { if (++events == 3) import.CancelBtnClick();
    };
    EXPECT_EQ(import.ImportFrames(path), FrameImport::Outcome::Cancelled);
    EXPECT_EQ(import.SavedNames().size(), 3u);
    EXPECT_EQ(m_frames.count(), 3);
    expectConsistent(m_frames);
    EXPECT_EQ(temporaryImages(), (std::vector<std::string>{"000000t1.BMP", "000000t2.BMP", "000000t3.BMP"}));
}
{
    FrameImport import;
    import.Frames = &m_frames;
    int names = 0;
    const std::string unwritable = m_folder.file("no-such-folder/x.BMP");
    import.NextName = [&] { return ++names == 3 ? unwritable : NextTempName();
};
EXPECT_EQ(import.ImportFrames(path), FrameImport::Outcome::Failed);
EXPECT_EQ(m_frames.count(), 5);
expectConsistent(m_frames);
EXPECT_FALSE(fs::exists(unwritable));
ASSERT_EQ(m_prompter.messages.size(), 1u);
EXPECT_EQ(m_prompter.messages[0], "Unable to write " + unwritable + ".\nThe import stopped after 2 images.");
EXPECT_EQ(temporaryImages().size(), 5u);
}
}

// Files that are no movie, cut short or with unusual streams: the designed message (or none),
// never a crash, and a list whose every name has its file.
TEST_F(ImportFramesTest, DamagedAndUnusualFiles)
{
    const std::string good = movie("good.avi", "32x24", 12, "-c:v mpeg4 -g 4 -bf 2 -q:v 4");
    ASSERT_FALSE(good.empty());
    const std::vector<std::uint8_t> bytes = readFileBytes(good);

    const std::string garbage = m_folder.file("garbage.avi");
    std::vector<std::uint8_t> noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 7 + 3);
    writeFileBytes(garbage, noise);
    {
        FrameImport import;
        import.Frames = &m_frames;
        EXPECT_EQ(import.ImportFrames(garbage), FrameImport::Outcome::NotOpened);
        EXPECT_EQ(m_prompter.messages, (std::vector<std::string>{" Unable to Open " + garbage}));
        EXPECT_EQ(m_frames.count(), 0);
    }
    // Cut at every eighth of the file: whatever opens imports without a crash and consistently.
    for (int eighth = 1; eighth < 8; ++eighth) {
        SCOPED_TRACE(eighth);
        const std::string cut = m_folder.file("cut.avi");
        writeFileBytes(cut, std::vector<std::uint8_t>(
                                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * eighth / 8)));
        m_prompter.messages.clear();
        FrameImport import;
        import.Frames = &m_frames;
        const int before = m_frames.count();
        const FrameImport::Outcome outcome = import.ImportFrames(cut);
        if (outcome == FrameImport::Outcome::NotOpened)
            EXPECT_EQ(m_prompter.messages, (std::vector<std::string>{" Unable to Open " + cut}));
        else
            EXPECT_EQ(outcome, FrameImport::Outcome::Completed);
        EXPECT_EQ(m_frames.count() - before, static_cast<int>(import.SavedNames().size()));
        expectConsistent(m_frames, static_cast<std::size_t>(before));
    }

    // Sound alone: nothing imported, nothing said.
    const std::string sound =
        makeMovie(m_folder, "sound.avi", "-f lavfi -i sine=frequency=440:duration=1 -c:a pcm_s16le");
    ASSERT_FALSE(sound.empty());
    m_prompter.messages.clear();
    {
        FrameImport import;
        EXPECT_EQ(import.ImportFrames(sound), FrameImport::Outcome::NoVideo);
        EXPECT_TRUE(m_prompter.messages.empty());
        EXPECT_TRUE(import.SavedNames().empty());
    }

    // Three streams: one beep and the warning, before any frame; the video is imported.
    const std::string three = makeMovie(m_folder, "three.avi",
                                        "-f lavfi -i testsrc2=size=32x24:rate=10 -f lavfi -i sine=duration=1 "
                                        "-map 0:v -map 1:a -map 1:a -frames:v 4 -c:v rawvideo -pix_fmt bgr24 "
                                        "-c:a pcm_s16le");
    ASSERT_FALSE(three.empty());
    {
        RecordingLabel label1;
        FrameImport import;
        import.Labels.Label1 = &label1;
        std::size_t labelsAtWarning = 0;
        struct WarningWatch : ScriptedPrompter {
            std::function<void()> seen;
            void showMessage(const std::string& text) override
            {
                seen();
                ScriptedPrompter::showMessage(text);
            }
        } watch;
        watch.seen = [&] { labelsAtWarning = label1.history.size(); };
        ScopedPrompter scoped(watch);
        EXPECT_EQ(import.ImportFrames(three), FrameImport::Outcome::Completed);
        EXPECT_EQ(import.SavedNames().size(), 4u);
        EXPECT_EQ(watch.beeps, 1);
        EXPECT_EQ(watch.messages, (std::vector<std::string>{"This File contains more than 2 wave or audio streams.\n"
                                                            "This version doesn't support more than 2 AVI streams.\n"
                                                            "Only The First Video and Wave Stream will be loaded."}));
        EXPECT_EQ(labelsAtWarning, 1u); // only "Importing Image: ?" was shown
    }

    // A header claiming 2^31 - 1 frames in a file of a few kilobytes: the count is held to what
    // the file can hold, so the import ends on its own.
    const std::string small = movie("small.avi", "8x8", 1, "-c:v rawvideo -pix_fmt pal8");
    ASSERT_FALSE(small.empty());
    std::vector<std::uint8_t> claimed = readFileBytes(small);
    const auto strh = std::search(claimed.begin(), claimed.end(), std::begin("strh"), std::end("strh") - 1);
    ASSERT_NE(strh, claimed.end());
    const std::size_t lengthField = static_cast<std::size_t>(strh - claimed.begin()) + 8 + 32;
    for (int b = 0; b < 4; ++b)
        claimed[lengthField + static_cast<std::size_t>(b)] = b == 3 ? 0x7F : 0xFF;
    const std::string hostile = m_folder.file("hostile.avi");
    writeFileBytes(hostile, claimed);
    {
        FrameImport import;
        EXPECT_EQ(import.ImportFrames(hostile), FrameImport::Outcome::Completed);
        EXPECT_GE(import.FrameCount(), 1);
        EXPECT_LE(import.FrameCount(), static_cast<LONG>(claimed.size() / 8));
        EXPECT_EQ(import.SavedNames().size(), static_cast<std::size_t>(import.FrameCount()));
    }
}

} // namespace
