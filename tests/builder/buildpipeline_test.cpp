/*
 * Builds movies through BuildPipeline from a frame list, a working bitmap and a recording host,
 * with the prompter, shell opener and compression chooser replaced by scripted fakes for each
 * test. A test either runs a menu command through MakeMovie or MakeMovieFromFileList, which go
 * through the dialogs, or calls BuildFromList, BuildFromSelection or BuildFromListFile directly
 * with the options set by hand. The file is then checked three ways: the RIFF walker's chunk
 * facts, the program's own AVI reader, and an FFmpeg decode compared pixel for pixel. The texts on
 * the labels, the gauge values, the build-mode switches and the messages are checked along the
 * way. One test pins every row of the command table.
 */
#include "builder/buildpipeline.h"

#include "builder/framelist.h"
#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "imaging/movieframe.h"
#include "imaging/randomgenerator.h"
#include "platform/avifile.h"
#include "platform/avihandles.h"
#include "platform/compressionchooser.h"
#include "platform/folders.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/capability.h>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::BgrPicture;
using testsupport::makeTestDib;
using testsupport::TestDib;

// The test images are 16 by 8 pixels, and the FFmpeg decode is asked for this size too. A 24-bit
// row of 16 pixels is 48 bytes, a multiple of 4, which writeTarga relies on.
constexpr int kWidth = 16;
constexpr int kHeight = 8;
// The compressor the scripted dialog picks in the compression test. A movie written with it
// reports this FOURCC as its format's compression, which is how that test tells a compressed movie
// from an uncompressed one.
constexpr FOURCC kHuffyuvVariant = mmioFOURCC('F', 'F', 'V', 'H');

// Writes the bytes as they stand, including the deliberately broken images and lists. No error is
// checked, so a failed write would only show later as a missing or unreadable file.
void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An uncompressed 24-bit Targa file of a 24-bit test DIB whose rows need no padding (width a
// multiple of 4): Targa rows are bottom-up by default, like the DIB's.
void writeTarga(const std::string& name, const TestDib& dib)
{
    // Twelve fixed header bytes come first. Then come the width and the height, each low byte
    // first, 24 bits per pixel and a zero descriptor byte, followed by the pixels.
    std::vector<std::uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // For a width of 16 this pushes 16 and then 0.
    bytes.push_back(static_cast<std::uint8_t>(dib.width()));
    bytes.push_back(static_cast<std::uint8_t>(dib.width() >> 8));
    bytes.push_back(static_cast<std::uint8_t>(dib.height()));
    bytes.push_back(static_cast<std::uint8_t>(dib.height() >> 8));
    bytes.push_back(24);
    bytes.push_back(0);
    // The pixel bytes are copied as one block, which is right only because the rows need no
    // padding: 8 rows of 48 bytes, 384 bytes for the test size.
    bytes.insert(bytes.end(), dib.bits.begin(), dib.bits.end());
    writeBytes(name, bytes);
}

// Reads header, table and bits from one contiguous buffer as a single DIB in memory. The buffer is
// held by value, so it lives until pictureFromDib returns.
BgrPicture pictureOf(std::vector<std::uint8_t> packed)
{
    return testsupport::pictureFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()));
}

BgrPicture pictureOf(const TestDib& dib)
{
    // Packs the format (the header plus any colour table) with the bits directly after it, the
    // layout pictureFromDib reads.
    std::vector<std::uint8_t> packed = dib.format();
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    return pictureOf(std::move(packed));
}

BgrPicture pictureOf(const TDIB& dib)
{
    // Copies the whole BitmapInfo and then the bits. biSizeImage is set only in the packed copy,
    // from ImageSize, so the header states the size the TDIB holds while the TDIB itself is left
    // unchanged.
    std::vector<std::uint8_t> packed = dib.BitmapInfo;
    packed.insert(packed.end(), dib.Bits.begin(), dib.Bits.end());
    reinterpret_cast<BITMAPINFOHEADER*>(packed.data())->biSizeImage = static_cast<DWORD>(dib.ImageSize);
    return pictureOf(std::move(packed));
}

// Every pixel through a colour effect, as the effect sees a 24-bit pixel (blue, green, red).
BgrPicture transformed(BgrPicture picture, ColorTransform transform, RGBQUAD effect)
{
    // Steps three bytes at a time, and the i + 2 bound stops short of a trailing partial pixel.
    // The reserved byte goes in as 0, and the reserved byte the effect returns is dropped.
    for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
        const RGBQUAD out =
            transform(effect, RGBQUAD{picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2], 0});
        picture.pixels[i] = out.rgbBlue;
        picture.pixels[i + 1] = out.rgbGreen;
        picture.pixels[i + 2] = out.rgbRed;
    }
    return picture;
}

// Reads the table after the header as 4-byte entries of blue, green, red and reserved, keeping 0
// for reserved. The count comes from the bytes left: a 40-byte header followed by 1024 bytes gives
// 256 entries, and a format of the header alone gives none.
std::vector<RGBQUAD> tableOf(const std::vector<std::uint8_t>& format)
{
    std::vector<RGBQUAD> table;
    for (std::size_t at = sizeof(BITMAPINFOHEADER); at + 4 <= format.size(); at += 4)
        table.push_back(RGBQUAD{format[at], format[at + 1], format[at + 2], 0});
    return table;
}

// Tables of different lengths never match. For equal lengths, only red, green and blue are
// compared, so entries that differ in the reserved byte alone count as equal.
bool sameColours(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](RGBQUAD x, RGBQUAD y) {
               return x.rgbRed == y.rgbRed && x.rgbGreen == y.rgbGreen && x.rgbBlue == y.rgbBlue;
           });
}

// An exact match of a whole recorded text, not a substring match.
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// rfind with a start position of 0 only tests whether the text begins with the prefix. The texts
// found keep the order in which they were recorded.
std::vector<std::string> startingWith(const std::vector<std::string>& texts, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& text : texts)
        if (text.rfind(prefix, 0) == 0)
            found.push_back(text);
    return found;
}

// The movie as the program's own AVI reader gives it back.
struct ReadBack {
    // Set only once the file, its first video stream and that stream's info have all been read.
    bool opened = false;
    LONG length = 0;
    DWORD rate = 0;
    DWORD scale = 0;
    std::vector<BgrPicture> frames;                 // every sample; empty ones show the image before
    std::vector<std::vector<std::uint8_t>> formats; // the format in force at every sample
};

// Any failing open step returns early with opened still false and no frames. Each position is
// fetched through the reader's frame getter, and its format is read for that same position, so a
// palette change shows as a different table from the sample where it takes effect.
ReadBack readBack(const std::string& path)
{
    ReadBack movie;
    PAVIFILE rawFile = nullptr;
    if (AVIFileOpen(&rawFile, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return movie;
    const AviFilePtr file(rawFile);
    PAVISTREAM rawStream = nullptr;
    if (AVIFileGetStream(file.get(), &rawStream, streamtypeVIDEO, 0) != AVIERR_OK)
        return movie;
    const AviStreamPtr stream(rawStream);
    AVISTREAMINFO info{};
    if (AVIStreamInfo(stream.get(), &info, sizeof info) != AVIERR_OK)
        return movie;
    movie.opened = true;
    movie.rate = info.dwRate;
    movie.scale = info.dwScale;
    movie.length = AVIStreamLength(stream.get());
    // The getter is opened with no requested format. Every position below the length is fetched,
    // empty samples included, so frames holds one entry per sample.
    const GetFramePtr frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    for (LONG position = 0; position < movie.length; ++position) {
        movie.frames.push_back(testsupport::pictureFromDib(
            static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames.get(), position))));
        LONG size = 0;
        std::vector<std::uint8_t> format;
        // The first call, with a null buffer, only asks for the size. A zero size or a failed
        // second read leaves an empty format, so formats still keeps one entry per sample.
        if (AVIStreamReadFormat(stream.get(), position, nullptr, &size) == AVIERR_OK && size > 0) {
            format.resize(static_cast<std::size_t>(size));
            if (AVIStreamReadFormat(stream.get(), position, format.data(), &size) != AVIERR_OK)
                format.clear();
        }
        movie.formats.push_back(format);
    }
    return movie;
}

// What the chunks of the file say, read by the independent RIFF walker.
struct ChunkFacts {
    bool walked = false;
    int samples = 0;                 // video chunks of 'movi', empty ones included
    std::vector<int> dataSamples;    // the samples whose chunk holds a picture
    std::vector<int> paletteChanges; // the samples a '00pc' chunk comes right before
    bool indexMatchesChunks = false; // 'idx1' lists the chunks of 'movi', in order
    // From 'strh' and 'strf', copied out of the packed records.
    DWORD rate = 0;
    DWORD scale = 0;
    int bitCount = 0;
    DWORD compression = 0;
};

// If the 'movi', 'strf' or 'strh' chunk is not found, walked stays false and every other fact
// keeps its default. 'strf' is read as a bare BITMAPINFOHEADER, so only the header's fields are
// taken, not the table.
ChunkFacts chunkFacts(const std::string& path)
{
    ChunkFacts facts;
    auto walker = testsupport::RiffWalker::open(path);
    if (!walker)
        return facts;
    const testsupport::RiffChunk* movi = walker->find(mmioFOURCC('m', 'o', 'v', 'i'));
    const testsupport::RiffChunk* strf = walker->find(mmioFOURCC('s', 't', 'r', 'f'));
    const testsupport::RiffChunk* strh = walker->find(mmioFOURCC('s', 't', 'r', 'h'));
    if (movi == nullptr || strf == nullptr || strh == nullptr)
        return facts;
    facts.walked = true;
    const auto format = walker->readAs<BITMAPINFOHEADER>(*strf);
    const auto header = walker->readAs<testsupport::AviStreamHeaderChunk>(*strh);
    facts.rate = header.dwRate;
    facts.scale = header.dwScale;
    facts.bitCount = format.biBitCount;
    facts.compression = format.biCompression;
    std::vector<FOURCC> moviIds;
    // Lists nested in 'movi' are passed over: they are neither counted nor compared with the
    // index.
    for (const testsupport::RiffChunk& chunk : movi->children) {
        if (chunk.isList())
            continue;
        moviIds.push_back(chunk.id);
        // A chunk id keeps its four characters low byte first, so shifting by 16 leaves the last
        // two. For '00dc' that is 'd' plus 'c' shifted by 8, the value of mmioFOURCC('d', 'c', 0,
        // 0). The stream number in the first two characters is ignored.
        const FOURCC kind = chunk.id >> 16;
        if (kind == mmioFOURCC('p', 'c', 0, 0)) {
            // Recorded before the following video chunk is counted. A '00pc' read after three
            // video chunks yields 3, the sample it comes right before.
            facts.paletteChanges.push_back(facts.samples);
        } else if (kind == mmioFOURCC('d', 'b', 0, 0) || kind == mmioFOURCC('d', 'c', 0, 0)) {
            // A zero-size video chunk is an empty sample, a repeat of the picture before it. It
            // counts toward samples but not toward dataSamples.
            if (chunk.size > 0)
                facts.dataSamples.push_back(facts.samples);
            ++facts.samples;
        }
    }
    // Without an 'idx1' chunk, indexMatchesChunks stays false. Entries are copied out with memcpy
    // from the packed bytes, and a trailing partial entry is ignored.
    if (const testsupport::RiffChunk* idx1 = walker->find(mmioFOURCC('i', 'd', 'x', '1'))) {
        const std::vector<std::uint8_t> bytes = walker->read(*idx1);
        std::vector<FOURCC> indexIds;
        for (std::size_t at = 0; at + sizeof(testsupport::AviIndexEntry) <= bytes.size();
             at += sizeof(testsupport::AviIndexEntry)) {
            testsupport::AviIndexEntry entry{};
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            indexIds.push_back(entry.ckid);
        }
        // Compares the ids in order, so an extra, missing or reordered entry fails the match, and
        // palette-change chunks must be indexed too.
        facts.indexMatchesChunks = indexIds == moviIds;
    }
    return facts;
}

// Looks up a row of the command table by menu path or button name. An unknown text throws, which
// fails the test at once instead of leaving a null reference.
const MakeCommand& command(std::string_view menuOrButton)
{
    const MakeCommand* found = findMakeCommand(menuOrButton);
    if (found == nullptr)
        throw std::invalid_argument("no command " + std::string(menuOrButton));
    return *found;
}

// The window's side of a build: records what the pipeline asks of it.
class RecordingHost : public BuildHost {
public:
    // A build that starts and ends leaves {true, false}.
    void setBuildMode(bool on) override { modes.push_back(on); }
    void processMessages() override
    {
        // The count is raised before the hook runs, so the hook sees 1 on the first call.
        ++processed;
        if (onProcess)
            onProcess();
    }
    // MakeMovie builds take their frame rate from here. The default of 8 gives the rate of 8 the
    // movies are checked for, and one failing case sets 0.
    std::int16_t fpsSpinValue() override { return fps; }
    void* ownerWindow() override { return nullptr; }

    std::vector<bool> modes;
    int processed = 0;
    std::int16_t fps = 8;
    std::function<void()> onProcess;
};

// Drops, for the calling thread and the life of a scope, the capabilities that let a privileged
// user read any file, so that a file's mode holds for root too (tests often run as root in
// containers). Without those capabilities to begin with, nothing changes.
class FileModesApply {
public:
    FileModesApply()
    {
        // Reads the thread's current capability sets into m_saved. If that fails, nothing is
        // lowered and the destructor restores nothing.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Only the effective set is lowered, and the permitted set stays as it was; that is what
        // lets the destructor raise the capabilities again from m_saved. Both capabilities are
        // numbered below 32, so only the first of the two data words is touched.
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Records whether the change took effect, so that the destructor writes back only what was
        // actually changed.
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~FileModesApply()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

private:
    // Version 3 of the capability interface uses two data words, hence the arrays of two. A pid of
    // 0 means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// Each test gets a fresh scratch folder and fixture. The scoped replacements stay in force for the
// fixture's whole lifetime.
class BuildPipelineTest : public ::testing::Test {
protected:
    BuildPipelineTest()
    {
        // The pipeline knows the labels only through this list, so their order decides which
        // recording label receives each kind of text the tests check.
        m_pipeline.Labels = {&m_fileName, &m_buildNumber, &m_decode, &m_comment, &m_fileSize, &m_palette, &m_gauge};
    }

    // Every file of a test lives in its own scratch folder.
    std::string file(const std::string& name) const { return m_folder.file(name); }

    // Writes dib as a BMP file in the scratch folder and returns its full path, ready for
    // addFrame.
    std::string image(const std::string& name, const TestDib& dib)
    {
        const std::string path = file(name);
        testsupport::writeBmpFile(path, dib);
        return path;
    }

    // Appends `name` with repeat count `flips`, set the way the window sets it: the position
    // alone selected and current, then the flips spin edit. Leaves nothing selected.
    void addFrame(const std::string& name, int flips = 1)
    {
        m_frames.AppendFrame(name, false);
        const int position = m_frames.count() - 1;
        // A count of 1 needs no edit. Otherwise only the new position is selected and made current
        // before the spin edit, so that it alone takes the count.
        if (flips != 1) {
            m_frames.names().SelectNone();
            m_frames.names().setSelected(position, true);
            m_frames.names().setCurrentItem(position);
            m_frames.FlipSpinChange(std::to_string(flips));
            m_frames.names().setSelected(position, false);
        }
        // The ASSERT leaves only this helper; the calling test goes on with the failure recorded.
        ASSERT_EQ(m_frames.flipsOf(position), flips);
    }

    std::string addMixedFrames(const TestDib& firstBmp, const TestDib& secondBmp, const TestDib& targa);

    // Empties the frame list and clears what the fakes recorded, so each case in a loop sees only
    // its own build.
    void newProject()
    {
        m_frames.NewProjectMenuClick();
        m_prompter.messages.clear();
        m_host.modes.clear();
        m_opener.opened.clear();
    }

    // What the direct calls of the builds leave the options at: true colour, 8 frames a second,
    // no compression dialog.
    void trueColourOptions()
    {
        m_pipeline.Options.FPS = 8;
        m_pipeline.Options.ConvertEachImage = true;
        // 0 stands for true colour here, as in the command table, where the True color rows carry
        // a depth of 0.
        m_pipeline.Options.ColorDepth = 0;
        m_pipeline.Options.AskForCompression = false;
    }

    // The FFmpeg tool's decode of every picture in the movie (empty samples give none) against
    // `expected`, pixel for pixel.
    void expectDecodedFrames(const std::string& movie, const std::vector<BgrPicture>& expected)
    {
        // Checks the sizes first: the ASSERT ends the helper before the loop could index past the
        // decoded pictures. A maximum difference of 0 means every pixel is equal.
        const std::vector<BgrPicture> decoded = testsupport::decodeWithFfmpeg(m_folder, movie, kWidth, kHeight);
        ASSERT_EQ(decoded.size(), expected.size()) << movie;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(testsupport::comparePictures(decoded[i], expected[i]).max, 0) << "picture " << i;
    }

    // Declared first, so the folder exists before the override and the fakes that use it. Members
    // are destroyed in reverse order, so it also outlives them.
    testsupport::ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    // Each Scoped member takes the fake declared just before it, keeping it in force while the
    // fixture lives.
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingOpener m_opener;
    ScopedShellOpener m_scopedOpener{m_opener};
    // Confirms full frames, so that the builds that ask go on uncompressed.
    ScriptedCompressionChooser m_chooser{{true, 0}};
    ScopedCompressionChooser m_scopedChooser{m_chooser};
    RecordingLabel m_fileName;
    RecordingLabel m_buildNumber;
    RecordingLabel m_decode;
    RecordingLabel m_comment;
    RecordingLabel m_fileSize;
    RecordingLabel m_palette;
    RecordingGauge m_gauge;
    FrameList m_frames;
    TDIB m_working;
    RecordingHost m_host;
    // Declared last because it takes the frame list, the working bitmap and the host by reference.
    // That way it is built after them and destroyed before them.
    BuildPipeline m_pipeline{m_frames, m_working, m_host};
};

// Repeat counts 3, 1 and 2. Image a fills samples 0 to 2, with the two after it empty; b lands on
// sample 3 and c on sample 4. The second count of c adds no sample because c is last, so there are
// 5 samples.
TEST_F(BuildPipelineTest, RepeatCountsPutEachImageAtItsSampleAndTheLastAddsNothing)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const TestDib c = makeTestDib(kWidth, kHeight, 24, 0, 3);
    addFrame(image("a.bmp", a), 3);
    addFrame(image("b.bmp", b), 1);
    addFrame(image("c.bmp", c), 2);
    const std::string movie = file("movie.avi");
    m_prompter.saveAnswers = {movie};

    // The command asks the save dialog for the movie's name, and the queued answer supplies it.
    m_pipeline.MakeMovie(command("&Make AVI|True color "));

    EXPECT_FALSE(m_pipeline.CancelFlag);
    EXPECT_TRUE(m_prompter.messages.empty());
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
    const ChunkFacts facts = chunkFacts(movie);
    ASSERT_TRUE(facts.walked);
    EXPECT_EQ(facts.samples, 5);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 3, 4}));
    EXPECT_TRUE(facts.indexMatchesChunks);
    EXPECT_EQ(facts.rate, 8u);
    EXPECT_EQ(facts.scale, 1u);
    EXPECT_EQ(facts.bitCount, 24);

    const ReadBack back = readBack(movie);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.length, 5);
    EXPECT_EQ(back.rate, 8u);
    EXPECT_EQ(back.scale, 1u);
    // The reader repeats the picture before for empty samples, so samples 1 and 2 read as a.
    const std::vector<BgrPicture> shown = {pictureOf(a), pictureOf(a), pictureOf(a), pictureOf(b), pictureOf(c)};
    ASSERT_EQ(back.frames.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(testsupport::comparePictures(back.frames[i], shown[i]).max, 0) << "sample " << i;
    // FFmpeg gives pictures only for the non-empty samples.
    expectDecodedFrames(movie, {pictureOf(a), pictureOf(b), pictureOf(c)});

    // Switching the build mode on clears the labels and the gauge first.
    EXPECT_EQ(m_buildNumber.history,
              (std::vector<std::string>{"", "Image:  1 out of 3", "Image:  2 out of 3", "Image:  3 out of 3"}));
    // Whole percentages of 3 images: 1 of 3 gives 33 and 2 of 3 gives 66. The leading 0 is the
    // reset made when the build mode switches on.
    EXPECT_EQ(m_gauge.values, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(m_fileName.text(), "Building movie.avi");
    EXPECT_TRUE(contains(m_comment.history, "Writing Images."));
    EXPECT_EQ(m_pipeline.LastFileName, movie);
}

// The missing images and the unreadable one are dropped along with their repeat counts. Image a
// (count 3) takes samples 0 to 2, and b, being last, takes sample 3, 4 samples in all; the skipped
// counts 4, 4, 5 and 7 leave no trace.
TEST_F(BuildPipelineTest, MissingAndUnreadableImagesAreSkippedWithoutTheirRepeatCounts)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const std::string broken = file("broken.bmp");
    // Starts like a bitmap but holds only three bytes after 'BM', so it cannot load.
    writeBytes(broken, {'B', 'M', 1, 2, 3});
    addFrame(file("gone1.bmp"), 4);
    addFrame(file("gone2.bmp"), 4);
    addFrame(image("a.bmp", a), 3);
    addFrame(file("gone3.bmp"), 5);
    addFrame(broken, 7);
    addFrame(image("b.bmp", b), 2);
    trueColourOptions();
    const std::string movie = file("movie.avi");

    m_pipeline.BuildFromList(movie);

    EXPECT_FALSE(m_pipeline.CancelFlag);
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.samples, 4);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 3}));
    expectDecodedFrames(movie, {pictureOf(a), pictureOf(b)});
    ASSERT_FALSE(m_buildNumber.history.empty());
    // The two missing names before a are passed over while looking for the first image, and they
    // get no label. Images are numbered by list position, so a is image 3 of 6.
    EXPECT_EQ(m_buildNumber.history.front(), "Image:  3 out of 6");
    EXPECT_TRUE(startingWith(m_buildNumber.history, "Image:  1 ").empty());
    EXPECT_TRUE(startingWith(m_buildNumber.history, "Image:  2 ").empty());
    // Images met after the first one that are missing or broken are reported on the comment label,
    // each with its own text.
    EXPECT_TRUE(contains(m_comment.history, "Can't find " + file("gone3.bmp")));
    EXPECT_TRUE(contains(m_comment.history, "Unable to load " + broken));
}

// The next images load on worker threads. However many there are, the movie must be the one a
// single loader makes: the random effect draws its colours in image order, and what a broken
// image reports reaches the window's thread in order too.
TEST_F(BuildPipelineTest, LoadingAheadOnThreadsMakesTheSameMovieAndMessages)
{
    // Nine 8-bit images with tables seeded by i and counts cycling 1, 2, 3. Then come a broken
    // file with count 2 and a 24-bit image, so both runs go through depth conversion, the random
    // effect and an error message.
    for (int i = 0; i < 9; ++i)
        addFrame(image("r" + std::to_string(i) + ".bmp", makeTestDib(kWidth, kHeight, 8, i, i + 1)), 1 + i % 3);
    const std::string broken = file("broken.bmp");
    writeBytes(broken, {'B', 'M', 1, 2, 3});
    addFrame(broken, 2);
    addFrame(image("last.bmp", makeTestDib(kWidth, kHeight, 24, 0, 5)), 1);

    std::vector<std::vector<std::uint8_t>> movies;
    std::vector<std::vector<std::string>> messages;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        // Restarts the program's random sequence so that each run draws the same colours from the
        // start. Without it, the second movie would differ whatever the thread count.
        resetProgramRandomGenerator();
        m_prompter.messages.clear();
        trueColourOptions();
        m_pipeline.Options.ColorDepth = 256;
        // 1 and then 3 loader threads. The two runs must give the same movie bytes and the same
        // messages.
        m_pipeline.LoadThreads = threads;
        m_working.ApplyEffect = true;
        m_working.ColorEffect = 4; // random colour
        const std::string movie = file("random-" + std::to_string(threads) + ".avi");

        m_pipeline.BuildFromList(movie);

        EXPECT_FALSE(m_pipeline.CancelFlag);
        movies.push_back(testsupport::readFileBytes(movie));
        messages.push_back(m_prompter.messages);
    }
    ASSERT_FALSE(movies[0].empty());
    // Compared byte for byte, so the random draws, every chunk and their order must all agree.
    EXPECT_TRUE(movies[0] == movies[1]) << "the movies differ";
    ASSERT_FALSE(messages[0].empty()) << "the broken image was reported";
    EXPECT_EQ(messages[0], messages[1]);
}

TEST_F(BuildPipelineTest, BuildThatCannotStartSaysWhyAndLeavesTheNameAsItWas)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string movie;
        std::vector<std::string> messages;
        std::int16_t fps = 8;
        bool earlierMovie = false; // a file of the movie's name from an earlier session
    };
    const std::string good = image("good.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1));
    const std::string broken = file("broken.bmp");
    // Only four bytes: it starts with 'BM' but is too short to be a bitmap.
    writeBytes(broken, {'B', 'M', 0, 0});
    const std::string movie = file("movie.avi");
    const std::string unreachable = file("no-such-folder/movie.avi");
    // The messages are matched literally, spelling included, and in the order they were shown.
    const Case cases[] = {
        {"no image exists",
         {file("gone1.bmp"), file("gone2.bmp")},
         movie,
         {"Unable to locate any image file that exits."}},
        {"first image unreadable",
         {broken, good},
         movie,
         {broken + " is an Invalid Windows Bitmap", "Unable to load the first image.\nConstruction terminated."}},
        // The writer says why in its own box, then the build says it could not start.
        {"writer cannot open the movie",
         {good},
         unreachable,
         {"Unable To Open " + unreachable, "Initialization failed."}},
        // The file opens but no stream can be made: the earlier movie stays, and no player may be
        // started on it.
        {"writer cannot make the stream",
         {good},
         movie,
         {"Unable to Create Video Stream.", "Initialization failed."},
         0,
         true},
    };
    const std::vector<std::uint8_t> earlier = {'R', 'I', 'F', 'F'};
    m_pipeline.SpawnPlayer = true;
    // Each case starts from a new project, so the frames of the previous case do not carry over.
    // Any movie file left by that case is removed before the earlier one is optionally written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject();
        for (const std::string& name : c.names)
            addFrame(name);
        std::filesystem::remove(c.movie);
        if (c.earlierMovie)
            writeBytes(c.movie, earlier);
        // Only the stream case sets 0 here; the others keep 8.
        m_host.fps = c.fps;
        m_prompter.saveAnswers = {c.movie};

        m_pipeline.MakeMovie(command("&Make AVI|True color "));

        EXPECT_EQ(m_prompter.messages, c.messages);
        EXPECT_TRUE(m_pipeline.CancelFlag);
        // A build that fails must leave an existing file as it was, and must not create one where
        // there was none.
        if (c.earlierMovie) {
            EXPECT_EQ(testsupport::readFileBytes(c.movie), earlier);
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.movie));
        }
        EXPECT_TRUE(m_opener.opened.empty());
        EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
        // Every case fails before the compression question is asked.
        EXPECT_EQ(m_chooser.timesAsked(), 0);
    }
}

TEST_F(BuildPipelineTest, PaletteChangesGoBeforeExactlyTheImagesWhoseTableDiffers)
{
    // Tables 1, 1, 2, 2, 1 at samples 0, 2, 3, 4, 5: new tables at samples 3 and 5.
    const std::vector<TestDib> images = {makeTestDib(kWidth, kHeight, 8, 1, 11), makeTestDib(kWidth, kHeight, 8, 1, 12),
                                         makeTestDib(kWidth, kHeight, 8, 2, 13), makeTestDib(kWidth, kHeight, 8, 2, 14),
                                         makeTestDib(kWidth, kHeight, 8, 1, 15)};
    // Image 0 takes samples 0 and 1, and the rest take one sample each: 6 in all.
    const std::vector<int> flips = {2, 1, 1, 1, 1};
    std::vector<BgrPicture> pictures;
    for (std::size_t i = 0; i < images.size(); ++i) {
        addFrame(image("p" + std::to_string(i) + ".bmp", images[i]), flips[i]);
        pictures.push_back(pictureOf(images[i]));
    }

    struct Case {
        const char* what;
        bool convertEachImage;
        std::int16_t colorDepth;
        bool writePaletteChanges;
        std::vector<int> changes;
        int bitCount;
    };
    // A true-colour movie has no table, so no change is written even though the source tables
    // differ.
    const Case cases[] = {
        {"256 colours", true, 256, true, {3, 5}, 8},
        {"256 colours, palette changes off", true, 256, false, {}, 8},
        {"true colour from 8-bit images", true, 0, true, {}, 24},
        // Taken as they are, the images keep their own tables: without the changes the colours
        // of the later images would be wrong, so the pipeline writes them here too.
        {"assume all images are similar", false, 0, true, {3, 5}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case. Every change the pipeline writes adds exactly one text, and
        // nothing else is expected on this label.
        m_palette.history.clear();
        trueColourOptions();
        m_pipeline.Options.ConvertEachImage = c.convertEachImage;
        m_pipeline.Options.ColorDepth = c.colorDepth;
        m_pipeline.Options.WritePaletteChanges = c.writePaletteChanges;
        // &c - cases is the case's index, which gives each case its own file.
        const std::string movie = file(std::string("palette-") + std::to_string(&c - cases) + ".avi");

        m_pipeline.BuildFromList(movie);

        const ChunkFacts facts = chunkFacts(movie);
        ASSERT_TRUE(facts.walked);
        EXPECT_EQ(facts.bitCount, c.bitCount);
        EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 2, 3, 4, 5}));
        EXPECT_EQ(facts.paletteChanges, c.changes);
        EXPECT_TRUE(facts.indexMatchesChunks);
        std::vector<std::string> labels;
        for (int sample : c.changes)
            labels.push_back("New palette at #" + std::to_string(sample));
        EXPECT_EQ(m_palette.history, labels);
        if (!c.writePaletteChanges)
            continue; // the later images show the first table: nothing exact to compare
        expectDecodedFrames(movie, pictures);
        const ReadBack back = readBack(movie);
        ASSERT_EQ(back.length, 6);
        // The image shown at each sample; sample 1 is the empty repeat of image 0.
        const std::vector<std::size_t> imageAt = {0, 0, 1, 2, 3, 4};
        for (std::size_t sample = 0; sample < imageAt.size(); ++sample) {
            const TestDib& shown = images[imageAt[sample]];
            EXPECT_EQ(testsupport::comparePictures(back.frames[sample], pictures[imageAt[sample]]).max, 0)
                << "sample " << sample;
            // Only 8-bit movies carry a table. The table in force at each sample must be the shown
            // image's own, including at the empty sample 1, which keeps image 0's table.
            if (c.bitCount == 8) {
                EXPECT_TRUE(sameColours(tableOf(back.formats[sample]), shown.colors)) << "table at sample " << sample;
            }
        }
    }
}

// first (count 2), misfit (count 3), last (count 1). The misfit is skipped with its count, so last
// lands on sample 2 right after first's repeat: 3 samples.
TEST_F(BuildPipelineTest, AssumeSimilarSkipsAnImageOfAnotherSizeOrDepth)
{
    const TestDib first = makeTestDib(kWidth, kHeight, 8, 1, 1);
    const TestDib last = makeTestDib(kWidth, kHeight, 8, 1, 2);
    struct Case {
        const char* what;
        TestDib misfit;
    };
    const Case cases[] = {
        {"another size", makeTestDib(kWidth / 2, kHeight, 8, 1, 3)},
        {"another depth", makeTestDib(kWidth, kHeight, 24, 0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject();
        const std::string misfit = image("misfit.bmp", c.misfit);
        addFrame(image("first.bmp", first), 2);
        addFrame(misfit, 3);
        addFrame(image("last.bmp", last), 1);
        trueColourOptions();
        // Without per-image conversion, the first image fixes the size and depth for the whole
        // movie. The half-width image and the 24-bit image each fail that.
        m_pipeline.Options.ConvertEachImage = false;
        const std::string movie = file("similar.avi");

        m_pipeline.BuildFromList(movie);

        EXPECT_TRUE(contains(m_comment.history, "Not the size or colours of the first image: " + misfit));
        const ChunkFacts facts = chunkFacts(movie);
        EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 2}));
        EXPECT_EQ(facts.samples, 3);
        expectDecodedFrames(movie, {pictureOf(first), pictureOf(last)});
    }
}

// The dialog is asked only where the movie has 256 colours or more. 2 and 16 colours never ask.
// The similar-images command asks for 8-bit images but not for 4-bit ones, which stay at 4 bits.
TEST_F(BuildPipelineTest, OnlyBuildsOf256ColoursAndMoreAskForCompression)
{
    struct Case {
        const char* menu;
        int firstBitCount;
        int timesAsked;
        int movieBitCount; // of an uncompressed movie
    };
    const Case cases[] = {
        {"&Make AVI|2 Color", 24, 0, 1},
        {"&Make AVI|16 color", 24, 0, 4},
        {"&Make AVI|256 color", 24, 1, 0},
        {"&Make AVI|True color ", 8, 1, 0},
        {"&Make AVI|Assume all images are similar", 8, 1, 0},
        {"&Make AVI|Assume all images are similar", 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " from " + std::to_string(c.firstBitCount) + " bits");
        newProject();
        addFrame(image("one.bmp", makeTestDib(kWidth, kHeight, c.firstBitCount, 5, 1)));
        addFrame(image("two.bmp", makeTestDib(kWidth, kHeight, c.firstBitCount, 5, 2)));
        // Had it been asked, the dialog would have chosen a real compressor.
        ScriptedCompressionChooser chooser({true, kHuffyuvVariant});
        // Replaces the fixture's chooser for this iteration only, so m_chooser's count is left
        // untouched.
        const ScopedCompressionChooser scoped(chooser);
        const std::string movie = file("compression.avi");
        m_prompter.saveAnswers = {movie};

        m_pipeline.MakeMovie(command(c.menu));

        EXPECT_EQ(chooser.timesAsked(), c.timesAsked);
        EXPECT_FALSE(m_pipeline.CancelFlag);
        const ChunkFacts facts = chunkFacts(movie);
        ASSERT_TRUE(facts.walked);
        EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 1}));
        // When the dialog was asked, the compressor it chose must be the one written. Otherwise
        // the movie is uncompressed, at the depth set by the command or, for the similar command,
        // by the images.
        if (c.timesAsked > 0) {
            EXPECT_EQ(facts.compression, kHuffyuvVariant);
        } else {
            EXPECT_EQ(facts.compression, BI_RGB);
            EXPECT_EQ(facts.bitCount, c.movieBitCount);
        }
        // Both pictures must decode, whether the movie is compressed or not.
        EXPECT_EQ(testsupport::decodeWithFfmpeg(m_folder, movie, kWidth, kHeight).size(), 2u);
    }
}

TEST_F(BuildPipelineTest, CancelledCompressionDialogEndsTheBuildSilently)
{
    addFrame(image("one.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1)));
    addFrame(image("two.bmp", makeTestDib(kWidth, kHeight, 24, 0, 2)));
    // This scripted dialog answers with a cancel.
    ScriptedCompressionChooser cancel({false});
    const ScopedCompressionChooser scoped(cancel);
    m_pipeline.SpawnPlayer = true;
    const std::string movie = file("cancelled.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|256 color"));

    EXPECT_EQ(cancel.timesAsked(), 1);
    EXPECT_TRUE(m_prompter.messages.empty());
    EXPECT_TRUE(m_pipeline.CancelFlag);
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_FALSE(contains(m_comment.history, "Writing Images."));
    EXPECT_TRUE(startingWith(m_buildNumber.history, "Image:").empty());
    // The file is checked for pictures rather than for existence: a cancel at this point must
    // leave no picture in it.
    EXPECT_TRUE(testsupport::holdsNoPicture(movie)) << "a cancelled build wrote frames";
    // The build mode is still switched on and then off, as for a finished build.
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
}

// Every row as the menus show it: captions written out, trailing spaces and the odd spelling
// included ("TrueColor ..."), so that a caption changed in the table shows here rather than
// following along, with the shortcut, the button and the format the build takes.
TEST(MakeCommandTable, EveryRowWithItsLiteralCaptionsShortcutAndFormat)
{
    // Short aliases that keep the expected rows on one line each.
    constexpr BuildSource kAll = BuildSource::AllPositions;
    constexpr BuildSource kSelected = BuildSource::Selection;
    constexpr BuildSource kList = BuildSource::ListFile;
    struct Row {
        std::string_view menu;
        std::string_view shortcut;
        std::string_view button;
        bool convertEachImage;
        std::int16_t colorDepth;
        std::uint8_t colorEffect;
        BuildSource source;
    };
    const Row expected[] = {
        {"&Make AVI|Assume all images are similar", "F4", "BtnUnknown", false, 0, 0, kAll},
        {"&Make AVI|2 Color", "F5", "BtnMono", true, 2, 0, kAll},
        {"&Make AVI|16 color", "F6", "btn16", true, 16, 0, kAll},
        {"&Make AVI|256 color", "F7", "btn256", true, 256, 0, kAll},
        {"&Make AVI|True color ", "F8", "btntc", true, 0, 0, kAll},
        {"&Make AVI|Negative Color|2 Colors", "", "", true, 2, 2, kAll},
        {"&Make AVI|Negative Color|16 Colors", "", "", true, 16, 2, kAll},
        {"&Make AVI|Negative Color|256 Colors", "", "", true, 256, 2, kAll},
        {"&Make AVI|Negative Color|True Color", "", "", true, 0, 2, kAll},
        {"&Make AVI|Adjust To Color |2 Color ...", "", "", true, 2, 32, kAll},
        {"&Make AVI|Adjust To Color |16 Color ...", "", "", true, 16, 32, kAll},
        {"&Make AVI|Adjust To Color |256 Color ...", "", "", true, 256, 32, kAll},
        {"&Make AVI|Adjust To Color |True Color ...", "", "", true, 0, 32, kAll},
        {"&Make AVI|Color Scale |2 Color ...", "", "", true, 2, 8, kAll},
        {"&Make AVI|Color Scale |16 Color ...", "", "", true, 16, 8, kAll},
        {"&Make AVI|Color Scale |256 Color ...", "", "", true, 256, 8, kAll},
        {"&Make AVI|Color Scale |True Color ...", "", "", true, 0, 8, kAll},
        {"&Make AVI|Maximum Color|2 Color ...", "", "", true, 2, 16, kAll},
        {"&Make AVI|Maximum Color|16 Color ...", "", "", true, 16, 16, kAll},
        {"&Make AVI|Maximum Color|256 Color ...", "", "", true, 256, 16, kAll},
        {"&Make AVI|Maximum Color|True Color ...", "", "", true, 0, 16, kAll},
        {"&Make AVI|Random Color|2 Color ...", "", "", true, 2, 4, kAll},
        {"&Make AVI|Random Color|16 Color ...", "", "", true, 16, 4, kAll},
        {"&Make AVI|Random Color|256 Color ...", "", "", true, 256, 4, kAll},
        {"&Make AVI|Random Color|TrueColor ...", "", "", true, 0, 4, kAll},
        {"File-Frame List|Make AVI from selection|2 Color", "", "", true, 2, 0, kSelected},
        {"File-Frame List|Make AVI from selection|16 Color", "", "", true, 16, 0, kSelected},
        {"File-Frame List|Make AVI from selection|256 Color", "", "", true, 256, 0, kSelected},
        {"File-Frame List|Make AVI from selection|True Color", "", "", true, 0, 0, kSelected},
        {"PopupMenu1|Make 256 color AVI from selection", "", "", true, 256, 0, kSelected},
        {"PopupMenu1|Make true color AVI from selection", "", "", true, 0, 0, kSelected},
        {"&Project|Make AVI from a file list (text file)|Assume All Images are similar", "", "", false, 0, 0, kList},
        {"&Project|Make AVI from a file list (text file)|2 Color AVI", "", "", true, 2, 0, kList},
        {"&Project|Make AVI from a file list (text file)|16 color AVI", "", "", true, 16, 0, kList},
        {"&Project|Make AVI from a file list (text file)|256 color AVI", "", "", true, 256, 0, kList},
        {"&Project|Make AVI from a file list (text file)|True Color AVI", "", "", true, 0, 0, kList},
    };
    const std::span<const MakeCommand> rows = makeCommands();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& want = expected[i];
        const MakeCommand& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " \"" + std::string(want.menu) + "\"");
        EXPECT_EQ(row.menu, want.menu);
        EXPECT_EQ(row.shortcut, want.shortcut);
        EXPECT_EQ(row.button, want.button);
        EXPECT_EQ(row.convertEachImage, want.convertEachImage);
        EXPECT_EQ(row.colorDepth, want.colorDepth);
        EXPECT_EQ(row.colorEffect, want.colorEffect);
        EXPECT_EQ(row.source, want.source);
        // Adjust (32), colour scale (8) and maximum (16) ask for their colour.
        EXPECT_EQ(row.needsEffectColor(), want.colorEffect == 8 || want.colorEffect == 16 || want.colorEffect == 32);
        // Pointer equality checks that the lookup returns this very row, so any two rows sharing a
        // caption or button would fail here.
        EXPECT_EQ(findMakeCommand(want.menu), &row) << "each path finds its own row, and only that";
        if (!want.button.empty()) {
            EXPECT_EQ(findMakeCommand(want.button), &row);
        }
    }
    // An empty text finds nothing, even though many rows have an empty shortcut and button.
    EXPECT_EQ(findMakeCommand(""), nullptr);
    EXPECT_EQ(findMakeCommand("btn512"), nullptr);
    EXPECT_EQ(findMakeCommand("&Make AVI|True color"), nullptr) << "captions match exactly";
}

TEST_F(BuildPipelineTest, SaveDialogFollowsTheCommandAndTheOptionsAndCancelBuildsNothing)
{
    addFrame(image("one.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1)));
    struct Case {
        const char* menu;
        bool overwriteWarnings;
        const char* lastFileName;
        const char* title;
    };
    const Case cases[] = {
        {"&Make AVI|True color ", true, "", "Make True Color AVI ..."},
        {"&Make AVI|256 color", false, "/somewhere/old.avi", "Make AVI ..."},
        {"File-Frame List|Make AVI from selection|True Color", true, "earlier.avi", "Make AVI ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        m_prompter.saveRequests.clear();
        m_host.modes.clear();
        m_pipeline.OverwriteWarnings = c.overwriteWarnings;
        m_pipeline.LastFileName = c.lastFileName;

        m_pipeline.MakeMovie(command(c.menu)); // no answer queued: the dialog is cancelled

        // Exactly one save dialog is shown per command.
        ASSERT_EQ(m_prompter.saveRequests.size(), 1u);
        const Prompter::SaveRequest& request = m_prompter.saveRequests.front();
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.filter, "Video For Windows (AVI)|*.AVI|All Files (*.*)|*.*");
        EXPECT_EQ(request.defaultExtension, "AVI");
        EXPECT_EQ(request.promptOverwrite, c.overwriteWarnings);
        // The dialog starts from the last movie's name, and a cancel leaves LastFileName
        // unchanged.
        EXPECT_EQ(request.initialName, c.lastFileName);
        EXPECT_EQ(m_pipeline.LastFileName, c.lastFileName);
        // Only the switch-off is recorded: this path does not switch the build mode on before the
        // name is chosen, unlike the list-file command.
        EXPECT_EQ(m_host.modes, std::vector<bool>{false});
        EXPECT_EQ(m_chooser.timesAsked(), 0);
        EXPECT_TRUE(m_prompter.colorRequests.empty());
        EXPECT_TRUE(m_prompter.messages.empty());
    }
    // No case may have left an AVI file anywhere in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        EXPECT_NE(entry.path().extension(), ".avi") << entry.path();
}

TEST_F(BuildPipelineTest, PlayerStartsOnlyForAFinishedMovieWhenAskedFor)
{
    struct Case {
        const char* what;
        bool spawnPlayer;
        bool imageExists;
        bool opened;
    };
    const Case cases[] = {
        {"spawn after a good build", true, true, true},
        {"spawn switched off", false, true, false},
        {"build failed", true, false, false},
    };
    const std::string good = image("one.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject();
        m_comment.history.clear();
        // With its only image missing, the build fails before writing anything.
        addFrame(c.imageExists ? good : file("gone.bmp"));
        m_pipeline.SpawnPlayer = c.spawnPlayer;
        const std::string movie = file(std::string("player-") + std::to_string(&c - cases) + ".avi");
        m_prompter.saveAnswers = {movie};

        m_pipeline.MakeMovie(command("&Make AVI|True color "));

        // The opener receives the movie's path once, and only after a finished build with
        // SpawnPlayer on.
        EXPECT_EQ(m_opener.opened, c.opened ? std::vector<std::string>{movie} : std::vector<std::string>{});
        // The comment label's final text shows whether the player was started.
        EXPECT_EQ(m_comment.text() == "Starting MultiMedia Player ...", c.opened);
        EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
    }
}

TEST_F(BuildPipelineTest, EffectColourStartsOnSilverThenOffersTheLastChoice)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    addFrame(image("a.bmp", a));
    addFrame(image("b.bmp", b));
    m_pipeline.SpawnPlayer = true;

    // Pure red, 0x00BBGGRR: a swap of red and blue on the way to the effect would show.
    constexpr std::uint32_t kRed = 0x000000FF;
    const std::string scaled = file("scaled.avi");
    m_prompter.saveAnswers = {scaled};
    // The colour dialog's answer, which becomes the effect's colour.
    m_prompter.colorAnswers = {kRed};
    m_pipeline.MakeMovie(command("&Make AVI|Color Scale |True Color ..."));

    // The first request offers kSilver, since no colour has been chosen yet.
    EXPECT_EQ(m_prompter.colorRequests, std::vector<std::uint32_t>{BuildPipeline::kSilver});
    EXPECT_EQ(m_pipeline.EffectColor, kRed);
    EXPECT_FALSE(m_pipeline.CancelFlag);
    // The effect is set in the working bitmap only for the length of the build; afterwards it is
    // off and 0 again.
    EXPECT_FALSE(m_working.ApplyEffect);
    EXPECT_EQ(m_working.ColorEffect, 0);
    // Blue 0, green 0, red 255: the chosen red as the effect receives it in a 24-bit pixel.
    const RGBQUAD effect{0, 0, 255, 0};
    expectDecodedFrames(scaled,
                        {transformed(pictureOf(a), ColorScale, effect), transformed(pictureOf(b), ColorScale, effect)});

    const std::string cancelled = file("cancelled.avi");
    m_opener.opened.clear();
    m_prompter.saveAnswers = {cancelled};
    // nullopt is the scripted answer for a cancelled colour dialog.
    m_prompter.colorAnswers = {std::nullopt};
    m_pipeline.MakeMovie(command("&Make AVI|Maximum Color|256 Color ..."));

    // The second dialog offers the red chosen before.
    EXPECT_EQ(m_prompter.colorRequests, (std::vector<std::uint32_t>{BuildPipeline::kSilver, kRed}));
    EXPECT_TRUE(m_pipeline.CancelFlag);
    // A cancelled colour dialog ends the build before any movie file is written.
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_FALSE(m_working.ApplyEffect);
    EXPECT_EQ(m_working.ColorEffect, 0);
    EXPECT_EQ(m_pipeline.EffectColor, kRed) << "a cancelled dialog keeps the last choice";
}

TEST_F(BuildPipelineTest, NegativeTrueColourBuildNegatesEveryPixelAndSwitchesTheEffectOff)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    addFrame(image("a.bmp", a));
    addFrame(image("b.bmp", b));
    const std::string movie = file("negative.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|Negative Color|True Color"));

    EXPECT_TRUE(m_prompter.colorRequests.empty()) << "the negative needs no colour";
    EXPECT_FALSE(m_working.ApplyEffect);
    EXPECT_EQ(m_working.ColorEffect, 0);
    // Only fills the argument: the negative effect is not given a colour here.
    const RGBQUAD unused{};
    expectDecodedFrames(
        movie, {transformed(pictureOf(a), NegativeColor, unused), transformed(pictureOf(b), NegativeColor, unused)});
}

TEST_F(BuildPipelineTest, SelectionBuildTakesTheSelectedPositionsWithTheirOwnRepeatCounts)
{
    std::vector<TestDib> images;
    const std::vector<int> flips = {2, 3, 1, 4, 5};
    for (std::size_t i = 0; i < flips.size(); ++i) {
        images.push_back(makeTestDib(kWidth, kHeight, 24, 0, static_cast<std::uint32_t>(20 + i)));
        addFrame(image("s" + std::to_string(i) + ".bmp", images.back()), flips[i]);
    }
    // Positions 1, 3 and 4 with counts 3, 4 and 5 take samples 0 to 2, 3 to 6 and 7, since the
    // last count adds nothing: 8 samples in all.
    for (int position : {1, 3, 4})
        m_frames.names().setSelected(position, true);
    trueColourOptions();
    const std::string movie = file("selection.avi");

    m_pipeline.BuildFromSelection(movie);

    EXPECT_FALSE(m_pipeline.CancelFlag);
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(facts.samples, 8);
    expectDecodedFrames(movie, {pictureOf(images[1]), pictureOf(images[3]), pictureOf(images[4])});
    // The labels give the 1-based list positions 2, 4 and 5, and the gauge counts the three images
    // taken.
    EXPECT_EQ(m_buildNumber.history,
              (std::vector<std::string>{"Adding Image:  2", "Adding Image:  4", "Adding Image:  5"}));
    EXPECT_EQ(m_gauge.values, (std::vector<int>{33, 66, 100}));
}

// The loaders ahead look at a name when it is submitted, which may be some images before its
// turn: the label and the gauge must go with that look, not with a second one that can differ.
// Here the second image's file appears after it was submitted as missing.
TEST_F(BuildPipelineTest, SelectionBuildCountsWhatItTookNotWhatAppearedLater)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib c = makeTestDib(kWidth, kHeight, 24, 0, 3);
    addFrame(image("a.bmp", a));
    addFrame(file("late.bmp"));
    addFrame(image("c.bmp", c));
    m_frames.names().SelectAll();
    trueColourOptions();
    m_pipeline.LoadThreads = 1; // two names ahead: the second is submitted with the first
    m_host.onProcess = [&] {
        // The first call comes as the movie opens, the second after the first image.
        if (m_host.processed == 2)
            testsupport::writeBmpFile(file("late.bmp"), makeTestDib(kWidth, kHeight, 24, 0, 2));
    };
    const std::string movie = file("selection.avi");

    m_pipeline.BuildFromSelection(movie);

    EXPECT_FALSE(m_pipeline.CancelFlag);
    expectDecodedFrames(movie, {pictureOf(a), pictureOf(c)});
    EXPECT_TRUE(contains(m_comment.history, "Can't find " + file("late.bmp")));
    // Only positions 1 and 3 are labelled. The gauge stops at 66 because two of the three selected
    // images were taken, judged at the moment each was submitted.
    EXPECT_EQ(m_buildNumber.history, (std::vector<std::string>{"Adding Image:  1", "Adding Image:  3"}));
    EXPECT_EQ(m_gauge.values, (std::vector<int>{33, 66}));
}

TEST_F(BuildPipelineTest, SelectionBuildWithNothingToTake)
{
    const std::string good = image("good.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1));
    addFrame(good);
    addFrame(file("gone1.bmp"));
    addFrame(file("gone2.bmp"));
    struct Case {
        const char* what;
        std::vector<int> selected;
        std::vector<std::string> messages;
    };
    // With nothing selected, the build ends without a message; with only missing files selected,
    // it says so.
    const Case cases[] = {
        {"none selected", {}, {}},
        {"no selected file exists", {1, 2}, {"Unable to locate an image file that exits."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompter.messages.clear();
        m_frames.names().SelectNone();
        for (int position : c.selected)
            m_frames.names().setSelected(position, true);
        trueColourOptions();
        const std::string movie = file("selection.avi");

        m_pipeline.BuildFromSelection(movie);

        // In both cases nothing is written and CancelFlag is set.
        EXPECT_TRUE(m_pipeline.CancelFlag);
        EXPECT_EQ(m_prompter.messages, c.messages);
        EXPECT_FALSE(std::filesystem::exists(movie));
    }
}

// A selection command with nothing selected builds nothing, so the player must not be started on
// an older file of the chosen name.
TEST_F(BuildPipelineTest, SelectionCommandWithNothingSelectedBuildsNothingAndStartsNoPlayer)
{
    addFrame(image("good.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1)));
    // A movie of that name from an earlier session: the player must not be started on it.
    const std::string movie = file("earlier.avi");
    writeBytes(movie, {'R', 'I', 'F', 'F'});
    m_pipeline.SpawnPlayer = true;
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("File-Frame List|Make AVI from selection|True Color"));

    EXPECT_TRUE(m_pipeline.CancelFlag);
    EXPECT_TRUE(m_prompter.messages.empty());
    EXPECT_TRUE(m_opener.opened.empty());
    // Still the four bytes written above.
    EXPECT_EQ(testsupport::readFileBytes(movie).size(), 4u) << "nothing may be written";
}

TEST_F(BuildPipelineTest, ListFileBuildGivesEveryImageOneFrame)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const TestDib c = makeTestDib(kWidth, kHeight, 24, 0, 3);
    const std::string nameA = image("a.bmp", a);
    const std::string nameB = image("b.bmp", b);
    const std::string nameC = image("c.bmp", c);
    // The project's own repeat counts must not reach a list-file build.
    addFrame(nameA, 5);
    addFrame(nameB, 4);
    const std::string list = file("images.lst");
    const std::string gone = file("gone.bmp");
    const std::string goneAtEnd = file("gone-at-end.bmp");
    // Mixed line ends, an empty line, a missing name in the middle and a missing last name with no
    // line end. Each existing image gives one frame.
    const std::string text = nameA + "\r\n" + nameB + "\n\n" + gone + "\r\n" + nameC + "\r\n" + goneAtEnd;
    writeBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string movie = file("fromlist.avi");
    m_prompter.openAnswers = {list};
    m_prompter.saveAnswers = {movie};
    std::vector<bool> gaugeShownWhileBuilding;
    // Records whether the gauge is visible at each pass through the window's events during the
    // build.
    m_host.onProcess = [&] { gaugeShownWhileBuilding.push_back(m_gauge.visible); };

    m_pipeline.MakeMovieFromFileList(command("&Project|Make AVI from a file list (text file)|True Color AVI"));

    EXPECT_FALSE(m_pipeline.CancelFlag);
    EXPECT_TRUE(m_prompter.messages.empty());
    EXPECT_EQ(m_pipeline.LastListFileName, list);
    EXPECT_EQ(m_pipeline.LastFileName, movie);
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(facts.samples, 3);
    EXPECT_EQ(facts.rate, 8u);
    expectDecodedFrames(movie, {pictureOf(a), pictureOf(b), pictureOf(c)});
    EXPECT_EQ(startingWith(m_buildNumber.history, "Adding"),
              (std::vector<std::string>{"Adding #1", "Adding #2", "Adding #3"}));
    // The name at the end is reported; the missing one in the middle is not (see the next test).
    EXPECT_TRUE(contains(m_comment.history, "Can't find " + goneAtEnd));
    ASSERT_FALSE(gaugeShownWhileBuilding.empty());
    // The gauge is hidden throughout the build and shown again once it ends.
    EXPECT_EQ(std::count(gaugeShownWhileBuilding.begin(), gaugeShownWhileBuilding.end(), true), 0);
    EXPECT_TRUE(m_gauge.visible);
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
}

// Looking for the next existing name reads past missing ones without a word: only a list that
// ends on missing names leaves one to report.
TEST_F(BuildPipelineTest, ListFileBuildSkipsAMissingImageBetweenTwoOthersSilently)
{
    const std::string nameA = image("a.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1));
    const std::string nameB = image("b.bmp", makeTestDib(kWidth, kHeight, 24, 0, 2));
    const std::string gone = file("gone.bmp");
    const std::string list = file("images.lst");
    // a, a missing name, then b, with a trailing line end.
    const std::string text = nameA + "\r\n" + gone + "\r\n" + nameB + "\r\n";
    writeBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
    trueColourOptions();

    m_pipeline.BuildFromListFile(list, file("fromlist.avi"));

    // b follows a directly, in sample 1.
    EXPECT_EQ(chunkFacts(file("fromlist.avi")).dataSamples, (std::vector<int>{0, 1}));
    EXPECT_FALSE(contains(m_comment.history, "Can't find " + gone));
}

TEST_F(BuildPipelineTest, ListFileThatIsMissingUnreadableOrNamesNothingThatExists)
{
    const std::string noExisting = file("nothing.lst");
    const std::string text = file("gone1.bmp") + "\n" + file("gone2.bmp") + "\n";
    writeBytes(noExisting, std::vector<std::uint8_t>(text.begin(), text.end()));
    // It names a good image: only the refusal to read it stops the build.
    const std::string unreadable = file("unreadable.lst");
    const std::string good = image("good.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1)) + "\r\n";
    writeBytes(unreadable, std::vector<std::uint8_t>(good.begin(), good.end()));
    // Takes every permission away. A privileged user could still read the file, hence
    // FileModesApply below.
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    struct Case {
        std::string list;
        std::string message;
        bool unreadable = false;
    };
    const Case cases[] = {
        {file("missing.lst"), file("missing.lst") + " does not exist."},
        {noExisting, "Unable to locate any image file that exits."},
        {unreadable, "Cannot open " + unreadable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        m_prompter.messages.clear();
        trueColourOptions();
        const std::string movie = file("fromlist.avi");
        // Held in an optional so the capabilities are lowered only for the unreadable case, and
        // raised again when the iteration's scope ends.
        std::optional<FileModesApply> modesApply;
        if (c.unreadable) {
            modesApply.emplace();
            // If the list still opens, for instance because the capabilities could not be dropped,
            // this case could not produce its message, so the test stops here.
            ASSERT_FALSE(std::ifstream(c.list).is_open()) << "the fixture: the list must not open for reading";
        }

        m_pipeline.BuildFromListFile(c.list, movie);

        // Exactly one message per case.
        EXPECT_EQ(m_prompter.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(m_pipeline.CancelFlag);
        EXPECT_FALSE(std::filesystem::exists(movie));
    }
}

// The list-file command asks for the list (its own title and filter, never a name to start
// from), then for the movie in the save dialog with the platform's own title. A cancel of either
// ends the command with nothing built and no message; so does a list whose first image does not
// load, after saying so.
TEST_F(BuildPipelineTest, ListFileCommandAsksForTheListThenTheMovie)
{
    const std::string goodList = file("images.lst");
    const std::string goodText = image("a.bmp", makeTestDib(kWidth, kHeight, 24, 0, 1)) + "\r\n";
    writeBytes(goodList, std::vector<std::uint8_t>(goodText.begin(), goodText.end()));
    const std::string broken = file("broken.bmp");
    writeBytes(broken, {'B', 'M', 0, 0});
    const std::string brokenList = file("broken-first.lst");
    const std::string brokenText = broken + "\r\n" + goodText;
    writeBytes(brokenList, std::vector<std::uint8_t>(brokenText.begin(), brokenText.end()));
    const std::string movie = file("fromlist.avi");
    struct Case {
        const char* what;
        std::deque<std::string> openAnswers; // empty: the open dialog is cancelled
        std::deque<std::string> saveAnswers; // empty: the save dialog is cancelled
        std::size_t saveDialogs;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"list dialog cancelled", {}, {movie}, 0, {}},
        {"save dialog cancelled", {goodList}, {}, 1, {}},
        {"first image of the list does not load",
         {brokenList},
         {movie},
         1,
         {broken + " is an Invalid Windows Bitmap", "Unable to load image " + broken + "\nfrom the text file."}},
    };
    m_pipeline.SpawnPlayer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProject();
        m_prompter.openRequests.clear();
        m_prompter.saveRequests.clear();
        m_prompter.openAnswers = c.openAnswers;
        m_prompter.saveAnswers = c.saveAnswers;
        // Earlier names: the list dialog must not start from earlier.lst, while the save dialog
        // must start from earlier.avi.
        m_pipeline.LastListFileName = "earlier.lst";
        m_pipeline.LastFileName = "earlier.avi";
        m_pipeline.OverwriteWarnings = true;

        m_pipeline.MakeMovieFromFileList(command("&Project|Make AVI from a file list (text file)|256 color AVI"));

        ASSERT_EQ(m_prompter.openRequests.size(), 1u);
        const Prompter::OpenRequest& list = m_prompter.openRequests.front();
        // The leading space is part of the literal title.
        EXPECT_EQ(list.title, " Make from which File List?");
        EXPECT_EQ(list.filter, "File List (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*");
        EXPECT_EQ(list.initialName, "");
        ASSERT_EQ(m_prompter.saveRequests.size(), c.saveDialogs);
        if (c.saveDialogs > 0) {
            const Prompter::SaveRequest& save = m_prompter.saveRequests.front();
            EXPECT_EQ(save.title, "") << "the platform's own title";
            EXPECT_EQ(save.filter, "Video For Windows (AVI)|*.AVI|All Files (*.*)|*.*");
            EXPECT_EQ(save.defaultExtension, "AVI");
            EXPECT_EQ(save.initialName, "earlier.avi");
            EXPECT_TRUE(save.promptOverwrite);
        }
        EXPECT_EQ(m_prompter.messages, c.messages);
        EXPECT_FALSE(std::filesystem::exists(movie));
        EXPECT_TRUE(m_opener.opened.empty());
        EXPECT_EQ(m_chooser.timesAsked(), 0);
        // Unlike the MakeMovie path, the build mode is switched on before the list dialog appears,
        // so even a cancelled list dialog leaves {true, false}.
        EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
        // The gauge ends up visible in every case.
        EXPECT_TRUE(m_gauge.visible);
    }
}

// The working bitmap reports its JPEG decoding on the decode label: for the first image (loaded
// once to fix the movie's format and again as the movie's first picture), for the later ones
// loaded ahead, and for a JPEG that does not decode.
TEST_F(BuildPipelineTest, JpegDecodingIsShownOnTheDecodeLabel)
{
    const std::string jpeg = file("pattern.jpg");
    // FFmpeg's test pattern at 16 by 8, one frame, written as a JPEG file.
    ASSERT_EQ(
        testsupport::runCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=16x8 -frames:v 1 -y '" + jpeg + "'"),
        0);
    const std::string broken = file("broken.jpg");
    // Bytes that are not a JPEG, in a file named like one.
    writeBytes(broken, {'n', 'o', ' ', 'J', 'P', 'E', 'G'});
    addFrame(jpeg);
    addFrame(image("b.bmp", makeTestDib(kWidth, kHeight, 24, 0, 2)));
    addFrame(broken);
    addFrame(jpeg);
    const std::string movie = file("jpegs.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|True color "));

    // The expected decode history: the clear, then the first JPEG's two loads each showing the
    // text and clearing it. The BMP adds nothing. The broken JPEG shows the text and then the
    // failure, and the last JPEG shows the text and clears it.
    EXPECT_FALSE(m_pipeline.CancelFlag);
    // The build mode clears the label first.
    EXPECT_EQ(m_decode.history,
              (std::vector<std::string>{"", "Decoding JPEG file.", "", "Decoding JPEG file.", "", "Decoding JPEG file.",
                                        "Unable to Decode JPEG.", "Decoding JPEG file.", ""}));
    EXPECT_TRUE(contains(m_comment.history, "Unable to load " + broken));
    // The two JPEGs and b.bmp take samples 0 to 2; the broken file takes no sample.
    EXPECT_EQ(chunkFacts(movie).dataSamples, (std::vector<int>{0, 1, 2}));
}

TEST_F(BuildPipelineTest, CancelAfterTheSecondImageLeavesAPlayableMovieOfTwo)
{
    std::vector<TestDib> images;
    for (std::uint32_t i = 0; i < 4; ++i) {
        images.push_back(makeTestDib(kWidth, kHeight, 24, 0, 30 + i));
        addFrame(image("c" + std::to_string(i) + ".bmp", images.back()));
    }
    // The cancel button, pressed while the window handles its events after the second image.
    m_host.onProcess = [&] {
        // The second label is set before this pass through the events, so the flag goes up with
        // two images written and two still to go.
        if (startingWith(m_buildNumber.history, "Image:").size() == 2)
            m_pipeline.CancelFlag = true;
    };
    m_pipeline.SpawnPlayer = true;
    const std::string movie = file("cancelled.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|True color "));

    // The label stops at the second image.
    EXPECT_EQ(m_buildNumber.text(), "Image:  2 out of 4");
    EXPECT_TRUE(m_opener.opened.empty());
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 1}));
    // The index covers the two written samples, so the movie is complete although cut short.
    EXPECT_TRUE(facts.indexMatchesChunks);
    const ReadBack back = readBack(movie);
    EXPECT_EQ(back.length, 2);
    expectDecodedFrames(movie, {pictureOf(images[0]), pictureOf(images[1])});
}

// The frames of the mixed builds: two BMP files, a JPEG file and a Targa file with repeat counts
// 2, 1, 3, 1, so the pictures stand at samples 0, 2, 3 and 6. Returns the JPEG file's name.
std::string BuildPipelineTest::addMixedFrames(const TestDib& firstBmp, const TestDib& secondBmp, const TestDib& targa)
{
    const std::string jpeg = file("pattern.jpg");
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a helper that returns
    // a value. A failed ffmpeg run is still recorded as a failure.
    EXPECT_EQ(
        testsupport::runCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=16x8 -frames:v 1 -y '" + jpeg + "'"),
        0);
    // Counts 2, 1, 3 and 1: first at 0 with an empty sample 1, second at 2, the JPEG at 3 with
    // empty samples 4 and 5, and the Targa at 6, which is last, so its count adds nothing.
    writeTarga(file("picture.tga"), targa);
    addFrame(image("first.bmp", firstBmp), 2);
    addFrame(image("second.bmp", secondBmp), 1);
    addFrame(jpeg, 3);
    addFrame(file("picture.tga"), 1);
    return jpeg;
}

TEST_F(BuildPipelineTest, MixedImageFilesBecomeAnExactTrueColourMovie)
{
    const TestDib paletted = makeTestDib(kWidth, kHeight, 8, 3, 4);
    const TestDib rgb = makeTestDib(kWidth, kHeight, 24, 0, 5);
    const TestDib targa = makeTestDib(kWidth, kHeight, 24, 0, 6);
    // An 8-bit BMP, a 24-bit BMP, the JPEG and a 24-bit Targa file.
    const std::string jpeg = addMixedFrames(paletted, rgb, targa);
    const std::string movie = file("mixed.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|True color "));

    EXPECT_TRUE(m_prompter.messages.empty());
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.bitCount, 24);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 2, 3, 6}));
    EXPECT_EQ(facts.samples, 7);
    EXPECT_EQ(facts.rate, 8u);
    EXPECT_EQ(facts.scale, 1u);

    // JPEG is lossy: the frame must be what the movie-frame loader makes of the file.
    TDIB decoded;
    // Loads the JPEG the way the build loads each frame, at the movie's size and depth, to serve
    // as the reference for that frame.
    MovieFormat format{kWidth, kHeight, kColorDepthTrueColor};
    ASSERT_TRUE(LoadMovieFrame(decoded, jpeg, format));
    expectDecodedFrames(movie, {pictureOf(paletted), pictureOf(rgb), pictureOf(decoded), pictureOf(targa)});
}

// The same kinds of file at 256 colours: each frame reads back as the movie-frame loader made it,
// through the palette in force at its sample, and a palette change stands before exactly the
// frames whose table differs from the one before (the second BMP shares the first one's table).
TEST_F(BuildPipelineTest, MixedImageFilesBecomeA256ColourMovieWithTheirPalettes)
{
    const TestDib first = makeTestDib(kWidth, kHeight, 8, 3, 4);
    // Shares table seed 3 with the first image, so no change comes before sample 2.
    const TestDib sameTable = makeTestDib(kWidth, kHeight, 8, 3, 9);
    const TestDib targa = makeTestDib(kWidth, kHeight, 24, 0, 6);
    addMixedFrames(first, sameTable, targa);
    // Names read back from the list, so each reference frame is loaded from the same file the
    // build used.
    std::vector<std::string> names;
    for (int i = 0; i < m_frames.count(); ++i)
        names.push_back(m_frames.names().text(i));
    const std::string movie = file("mixed256.avi");
    m_prompter.saveAnswers = {movie};

    m_pipeline.MakeMovie(command("&Make AVI|256 color"));

    EXPECT_TRUE(m_prompter.messages.empty());
    const ChunkFacts facts = chunkFacts(movie);
    EXPECT_EQ(facts.bitCount, 8);
    EXPECT_EQ(facts.dataSamples, (std::vector<int>{0, 2, 3, 6}));
    // Changes stand before the JPEG at 3 and the Targa at 6, whose tables differ from the one
    // before them.
    EXPECT_EQ(facts.paletteChanges, (std::vector<int>{3, 6}));

    std::vector<BgrPicture> expected;
    for (const std::string& name : names) {
        TDIB loaded;
        MovieFormat format{kWidth, kHeight, kColorDepth256Colors};
        ASSERT_TRUE(LoadMovieFrame(loaded, name, format)) << name;
        // Only the first InfoSize bytes of BitmapInfo, the header and the table, are packed ahead
        // of the bits.
        std::vector<std::uint8_t> packed(loaded.BitmapInfo.begin(), loaded.BitmapInfo.begin() + loaded.InfoSize);
        packed.insert(packed.end(), loaded.Bits.begin(), loaded.Bits.end());
        expected.push_back(pictureOf(std::move(packed)));
    }
    expectDecodedFrames(movie, expected);
}

} // namespace
