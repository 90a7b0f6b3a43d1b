// Saving every image of a project: copies and conversions of real bitmap, JPEG and Targa files
// into a folder, named plainly or by position, with and without the list's names replaced; the
// overwrite and copy questions; targets that are the sources themselves (by name, through a
// symbolic link, in a ring); failures midway and cancel, after which every source must still be
// whole and every list name must still reach a file.

#include "builder/framelist.h"
#include "imaging/jpeg.h"
#include "imaging/saveall.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<char>;

// A file that cannot be opened yields an empty vector, because the stream iterator then starts at
// its end.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// trunc replaces any earlier content, so an existing target can be set up again for each case.
void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

constexpr int kWidth = 12;
constexpr int kHeight = 9;

// Every bitmap the tests write is 12 x 9 at 24 bits. The seed only varies its content, so two
// files differ in bytes.
void writeBitmap(const std::string& path, std::uint32_t seed)
{
    writeBmpFile(path, makeTestDib(kWidth, kHeight, 24, seed, seed));
}

// An uncompressed 24-bit Targa file, top row first.
void writeTarga(const std::string& path, int width, int height)
{
    // 18 zero bytes make up the Targa header before the fields below are filled in.
    Bytes file(18, 0);
    // Image type 2 is uncompressed true colour.
    file[2] = 2;
    file[12] = static_cast<char>(width & 0xFF);
    file[13] = static_cast<char>(width >> 8);
    file[14] = static_cast<char>(height & 0xFF);
    file[15] = static_cast<char>(height >> 8);
    file[16] = 24;
    // The 0x20 descriptor bit puts the origin at the top left, which is why rows are written top
    // row first.
    file[17] = 0x20;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Targa pixels are stored blue, green, red. The largest value here, 11 * 20 = 220,
            // still fits in a byte.
            file.push_back(static_cast<char>(x * 20));
            file.push_back(static_cast<char>(y * 25));
            file.push_back(static_cast<char>(200));
        }
    writeFile(path, file);
}

// The size of a bitmap file: "BM", then width and height of its 40-byte header.
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// 54 bytes is the 14-byte file header plus the 40-byte info header. A missing file reads as empty
// and gives no size.
std::optional<Size> bitmapSize(const std::string& path)
{
    const Bytes bytes = readFile(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::memcpy(&width, bytes.data() + 18, 4);
    std::memcpy(&height, bytes.data() + 22, 4);
    // A negative height marks a top-down bitmap. The test compares only the number of rows.
    return Size{width, height < 0 ? -height : height};
}

// manager is the first member, so the err pointer that libjpeg hands back can be cast to the whole
// struct to find jump.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The size libjpeg reads from a JPEG file's header; none when libjpeg refuses it.
std::optional<Size> jpegSize(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    jpeg_decompress_struct info{};
    JumpingErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg's default error_exit ends the process. This one jumps back to the setjmp below, so a
    // refused file just yields no size.
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JumpingErrors*>(common->err)->jump, 1);
    };
    Size size;
    bool read = false;
    // setjmp returns 0 on the way in. After an error it returns 1, the reading is skipped, and
    // read stays false.
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
        size = Size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    }
    // Cleanup runs on both paths, after a normal read and after the jump.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    // A header read that did not return JPEG_HEADER_OK also gives no size.
    return read ? std::optional<Size>(size) : std::nullopt;
}

// Answers the four-button questions from a queue (empty: Abort, so that a test that asks more
// than it expects stops instead of writing on).
class ChoicePrompter : public ScriptedPrompter {
public:
    // Every question is recorded before it is answered, so a test can check both their count and
    // their text.
    SaveAllAnswer askYesNoAbortAll(const std::string& text) override
    {
        choiceQuestions.push_back(text);
        // An empty queue answers Abort. A test that gets more questions than it planned for stops
        // the run.
        if (choices.empty())
            return SaveAllAnswer::Abort;
        const SaveAllAnswer answer = choices.front();
        choices.pop_front();
        return answer;
    }

    std::deque<SaveAllAnswer> choices;
    std::vector<std::string> choiceQuestions;
};

// The main window as the loops meet it, recording what they show.
class RecordingHost : public SaveAllHost {
public:
    // The frame list and the overwrite-warning flag are the test's own, so a case can fill the
    // list and switch the warnings off.
    FrameList& saveAllFrames() override { return frames; }
    bool saveAllOverwriteWarnings() override { return warnings; }
    void setSaveAllMode(bool on) override { modes.push_back(on); }
    SaveAllLabels saveAllLabels() override { return SaveAllLabels{&title, &counter, &file, &status, &gauge}; }
    // Each call counts one message round and passes the running count to onMessages. A written
    // entry costs 16 rounds, so round 16 * n falls right after the n-th entry.
    void saveAllProcessMessages() override
    {
        ++rounds;
        if (onMessages)
            onMessages(rounds);
    }
    bool saveAllCancelled() override { return cancelFlag; }
    void clearSaveAllCancel() override { cancelFlag = false; }
    void saveAllFramesChanged() override { ++framesShown; }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < frames.count(); ++i)
            result.push_back(frames.names().text(i));
        return result;
    }
    void add(const std::string& name) { frames.AppendFrame(name, false); }

    FrameList frames;
    bool warnings = true;
    // Starting true lets the tests see that each run clears the flag before its loop.
    bool cancelFlag = true; // the loops clear it when they start
    RecordingLabel title, counter, file, status;
    RecordingGauge gauge;
    std::vector<bool> modes;
    int rounds = 0;
    int framesShown = 0;
    std::function<void(int)> onMessages;
};

class SaveAllTest : public ::testing::Test {
protected:
    // Both folders must exist before any file is written into them.
    SaveAllTest()
    {
        fs::create_directories(m_sources);
        fs::create_directories(m_target);
    }

    std::string source(const std::string& name) const { return m_sources + "/" + name; }
    std::string target(const std::string& name) const { return m_target + "/" + name; }
    // The files of a folder, hidden ones included (a temporary file left behind shows here).
    static std::vector<std::string> filesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder m_folder;
    // Declared after m_folder, so the folder exists before the override points at it.
    FolderOverride m_folders{m_folder};
    // Members are set up in declaration order, so m_folder is ready when these paths are taken
    // from it.
    const std::string m_sources = m_folder.file("images");
    const std::string m_target = m_folder.file("saved");
    ChoicePrompter m_prompter;
    ScopedPrompter m_scoped{m_prompter};
    RecordingHost m_host;
};

// Numbered names use the index plus one in eight digits, so 9 becomes 00000010 and 122 becomes
// 00000123. A copy keeps the source's extension as written, and a conversion puts in the given
// one. Only the last dot of the file name counts: "a.b/noext" has no extension and "two.dots"
// keeps its first dot. A JPEG converted to JPEG keeps its own name unless it is numbered.
TEST(SaveAllNames, PlainAndNumberedTargets)
{
    struct Case {
        const char* source;
        int index;
        bool convert;
        bool numbers;
        const char* expected;
    };
    // These names are only worked out as strings, so none of the paths has to exist.
    const Case cases[] = {
        {"/pics/CAT.Bmp", 0, false, true, "/out/00000001.Bmp"},
        {"/pics/CAT.Bmp", 9, false, true, "/out/00000010.Bmp"},
        {"/pics/CAT.Bmp", 0, false, false, "/out/CAT.Bmp"},
        {"/pics/SHOT.TGA", 0, true, false, "/out/SHOT.JPG"},
        {"/pics/SHOT.TGA", 122, true, true, "/out/00000123.JPG"},
        {"/pics/a.b/noext", 0, true, false, "/out/noext.JPG"},
        {"/pics/a.b/noext", 4, false, true, "/out/00000005"},
        {"two.dots.bmp", 0, true, false, "/out/two.dots.JPG"},
        {"/pics/photo.jpg", 0, true, false, "/out/photo.jpg"}, // already a JPEG: its own name
        {"/pics/photo.jpg", 0, true, true, "/out/00000001.JPG"},
    };
    // The two functions take their arguments in different orders; the index only matters when
    // numbers is set.
    for (const Case& c : cases) {
        const std::string name = c.convert ? ConvertTargetName("/out/", c.source, c.index, ".JPG", c.numbers)
                                           : CopyTargetName("/out/", c.source, c.index, c.numbers);
        EXPECT_EQ(name, c.expected) << c.source << " " << c.index;
    }
}

// Every method with and without numbers and replaced names, on a bitmap, a Targa and a JPEG file.
TEST_F(SaveAllTest, MethodsWriteTheRightFilesAndNames)
{
    enum class Kind { SameBytes, Bitmap, Jpeg };
    struct Expected {
        const char* name;
        Kind kind;
    };
    struct Case {
        const char* extension; // empty: copy
        bool numbers;
        Expected files[3];
    };
    // Converting to the source's own kind copies its bytes. The copy even keeps the source's
    // spelling of the extension when names are not numbered, as with CAT.Bmp and photo.jpg.
    const Case cases[] = {
        {"", false, {{"CAT.Bmp", Kind::SameBytes}, {"SHOT.TGA", Kind::SameBytes}, {"photo.jpg", Kind::SameBytes}}},
        {"",
         true,
         {{"00000001.Bmp", Kind::SameBytes}, {"00000002.TGA", Kind::SameBytes}, {"00000003.jpg", Kind::SameBytes}}},
        {".BMP", false, {{"CAT.Bmp", Kind::SameBytes}, {"SHOT.BMP", Kind::Bitmap}, {"photo.BMP", Kind::Bitmap}}},
        {".BMP",
         true,
         {{"00000001.BMP", Kind::SameBytes}, {"00000002.BMP", Kind::Bitmap}, {"00000003.BMP", Kind::Bitmap}}},
        {".JPG", false, {{"CAT.JPG", Kind::Jpeg}, {"SHOT.JPG", Kind::Jpeg}, {"photo.jpg", Kind::SameBytes}}},
        {".JPG", true, {{"00000001.JPG", Kind::Jpeg}, {"00000002.JPG", Kind::Jpeg}, {"00000003.JPG", Kind::SameBytes}}},
    };
    writeBitmap(source("CAT.Bmp"), 3);
    writeTarga(source("SHOT.TGA"), kWidth, kHeight);
    writeBitmap(source("made.bmp"), 5);
    ASSERT_TRUE(EncodeJpeg(source("made.bmp"), source("photo.jpg")));
    const std::vector<std::string> sources = {source("CAT.Bmp"), source("SHOT.TGA"), source("photo.jpg")};
    std::vector<Bytes> original;
    for (const std::string& name : sources)
        original.push_back(readFile(name));

    // Every case runs twice. With updateLinks the list entries are replaced by the written paths;
    // without it they keep the source paths.
    for (const Case& c : cases) {
        for (const bool updateLinks : {false, true}) {
            SCOPED_TRACE(std::string("method '") + c.extension + "' numbers " + std::to_string(c.numbers) + " links " +
                         std::to_string(updateLinks));
            // An empty target folder means nothing exists yet, so no overwrite question may come
            // up.
            fs::remove_all(m_target);
            fs::create_directories(m_target);
            RecordingHost host;
            for (const std::string& name : sources)
                host.add(name);
            const std::string extension = c.extension;
            // CopyAllImages takes the folder, updateLinks and numbers. ConvertAllImages takes the
            // folder, extension, numbers and updateLinks, and here gets the folder with a trailing
            // slash.
            const SaveAllOutcome outcome =
                extension.empty() ? CopyAllImages(host, m_target, updateLinks, c.numbers)
                                  : ConvertAllImages(host, m_target + "/", extension, c.numbers, updateLinks);
            EXPECT_EQ(outcome.written, 3);
            EXPECT_FALSE(outcome.cancelled);
            EXPECT_TRUE(m_prompter.choiceQuestions.empty()) << "nothing existed, so nothing is asked";

            std::vector<std::string> expectedNames;
            std::vector<std::string> expectedFiles;
            for (int i = 0; i < 3; ++i) {
                const std::string written = target(c.files[i].name);
                expectedFiles.push_back(c.files[i].name);
                // The expected list name depends on updateLinks.
                expectedNames.push_back(updateLinks ? written : sources[static_cast<std::size_t>(i)]);
                switch (c.files[i].kind) {
                case Kind::SameBytes:
                    EXPECT_EQ(readFile(written), original[static_cast<std::size_t>(i)]) << written;
                    break;
                case Kind::Bitmap:
                    EXPECT_EQ(bitmapSize(written), (Size{kWidth, kHeight})) << written;
                    break;
                case Kind::Jpeg:
                    EXPECT_EQ(jpegSize(written), (Size{kWidth, kHeight})) << written;
                    break;
                }
                EXPECT_EQ(readFile(sources[static_cast<std::size_t>(i)]), original[static_cast<std::size_t>(i)]);
            }
            std::sort(expectedFiles.begin(), expectedFiles.end());
            // filesIn lists hidden files too, so an exact match also shows that no temporary file
            // is left.
            EXPECT_EQ(filesIn(m_target), expectedFiles) << "no temporary file is left behind";
            EXPECT_EQ(host.names(), expectedNames);

            // The progress panel is switched on once and off once.
            EXPECT_EQ(host.modes, (std::vector<bool>{true, false}));
            EXPECT_FALSE(host.cancelFlag) << "the cancel flag is cleared at the start";
            EXPECT_EQ(host.title.text(), extension.empty() ? "Copying All Images" : "Saving All Images");
            EXPECT_EQ(host.counter.text(), "Working on 3 out of 3");
            EXPECT_EQ(host.file.text(), "Writing " + target(c.files[2].name));
            // These values equal i * 100 / 3 in integer arithmetic for entries 0, 1 and 2.
            EXPECT_EQ(host.gauge.values, (std::vector<int>{0, 33, 66})) << "not moved for the first entry";
            // Three written entries at 16 message rounds each.
            EXPECT_EQ(host.rounds, 3 * 16);
            // After the run the last entry is the current one and the only one selected.
            EXPECT_EQ(host.frames.names().currentItem(), 2);
            EXPECT_TRUE(host.frames.names().isSelected(2));
            EXPECT_EQ(host.frames.names().selectedCount(), 1);
            EXPECT_TRUE(host.status.history.empty());
        }
    }
}

// An empty list gets one message and never shows the progress panel.
TEST_F(SaveAllTest, EmptyListAndMissingFiles)
{
    EXPECT_EQ(CopyAllImages(m_host, m_target, true, false).written, 0);
    EXPECT_EQ(m_prompter.messages, (std::vector<std::string>{"Nothing to Convert."}));
    EXPECT_TRUE(m_host.modes.empty()) << "no progress panel for an empty list";

    // Of the three entries, one file exists, one is never written, and one is a folder with a .bmp
    // name.
    writeBitmap(source("a.bmp"), 1);
    fs::create_directories(source("folder.bmp"));
    m_host.add(source("a.bmp"));
    m_host.add(source("gone.bmp"));
    m_host.add(source("folder.bmp"));
    const SaveAllOutcome outcome = ConvertAllImages(m_host, m_target, ".JPG", false, true);
    // The folder counts as missing, like the absent file, and neither entry is renamed.
    EXPECT_EQ(outcome.missing, 2);
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(m_host.status.text(), "FYI, Couldn't find 2 files while converting.");
    EXPECT_EQ(m_host.names(), (std::vector<std::string>{target("a.JPG"), source("gone.bmp"), source("folder.bmp")}));
    // Only the written entry costs its 16 message rounds.
    EXPECT_EQ(m_host.rounds, 16) << "missing entries are skipped without handling events";
}

// The overwrite question over three existing targets, answered in turn.
TEST_F(SaveAllTest, OverwriteQuestions)
{
    struct Case {
        const char* what;
        bool warnings;
        std::vector<SaveAllAnswer> answers;
        std::vector<bool> replaced; // which of the three targets got the new bytes
        int questions;
        bool aborted;
    };
    using A = SaveAllAnswer;
    // Yes and No decide one file each. All replaces that file and every later one without asking
    // again. Abort stops the run and leaves the rest untouched. With warnings off nothing is asked
    // and every file is replaced.
    const Case cases[] = {
        {"yes no yes", true, {A::Yes, A::No, A::Yes}, {true, false, true}, 3, false},
        {"all", true, {A::All}, {true, true, true}, 1, false},
        {"yes abort", true, {A::Yes, A::Abort}, {true, false, false}, 2, true},
        {"warnings off", false, {}, {true, true, true}, 0, false},
    };
    // The three sources are written once and shared by every case.
    const std::vector<std::string> files = {"a.bmp", "b.bmp", "c.bmp"};
    for (std::size_t f = 0; f < files.size(); ++f)
        writeBitmap(source(files[f]), static_cast<std::uint32_t>(10 + f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        host.warnings = c.warnings;
        for (const std::string& name : files) {
            host.add(source(name));
            // Each target starts as the text "old <name>", so a kept target can be told apart from
            // a replaced one.
            writeText(target(name), "old " + name);
        }
        m_prompter.choiceQuestions.clear();
        // Answers are taken in order. An empty queue answers Abort, so an unexpected extra
        // question would show up as an abort.
        m_prompter.choices.assign(c.answers.begin(), c.answers.end());
        const SaveAllOutcome outcome = CopyAllImages(host, m_target, true, false);
        EXPECT_EQ(outcome.aborted, c.aborted);
        ASSERT_EQ(static_cast<int>(m_prompter.choiceQuestions.size()), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(m_prompter.choiceQuestions[0], " Overwrite " + target("a.bmp"));
        }
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (c.replaced[f]) {
                EXPECT_EQ(readFile(target(files[f])), readFile(source(files[f])));
                EXPECT_EQ(host.names()[f], target(files[f]));
            } else {
                const Bytes old = readFile(target(files[f]));
                EXPECT_EQ(std::string(old.begin(), old.end()), "old " + files[f]);
                EXPECT_EQ(host.names()[f], source(files[f])) << "a skipped entry keeps its name";
            }
        }
        EXPECT_EQ(host.modes, (std::vector<bool>{true, false}));
    }
}

// A prompter with Yes and No only (the plain ScriptedPrompter) is asked Yes/No questions.
TEST_F(SaveAllTest, YesNoPrompterAnswersTheConversionQuestion)
{
    // The plain ScriptedPrompter has no four-button answers, so the overwrite question arrives in
    // Yes/No form.
    ScriptedPrompter plain;
    ScopedPrompter scoped(plain);
    writeBitmap(source("a.bmp"), 1);
    writeBitmap(source("b.bmp"), 2);
    m_host.add(source("a.bmp"));
    m_host.add(source("b.bmp"));
    writeText(target("a.JPG"), "old");
    writeText(target("b.JPG"), "old");
    // No keeps the old a.JPG and the source name in the list. Yes converts b.bmp and renames its
    // entry.
    plain.yesNoAnswers = {false, true};
    ConvertAllImages(m_host, m_target, ".JPG", false, true);
    EXPECT_EQ(plain.questions,
              (std::vector<std::string>{
                  "The file " + target("a.JPG") + " already exists.\n\nShould I overwrite that file?",
                  "The file " + target("b.JPG") + " already exists.\n\nShould I overwrite that file?"}));
    const Bytes untouched = readFile(target("a.JPG"));
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), "old");
    EXPECT_EQ(jpegSize(target("b.JPG")), (Size{kWidth, kHeight}));
    EXPECT_EQ(m_host.names(), (std::vector<std::string>{source("a.bmp"), target("b.JPG")}));
}

// A file that does not convert: the copy question, and the overwrite question for the copy.
TEST_F(SaveAllTest, FailedConversionOffersACopy)
{
    struct Case {
        const char* what;
        std::vector<SaveAllAnswer> answers;
        bool copyTargetExists;
        std::vector<bool> copied; // bad.tga, notes.txt
        int questions;
    };
    using A = SaveAllAnswer;
    // With the fourth case, bad.tga answers Yes to the copy and then No to the overwrite, so it is
    // not copied. notes.txt answers Yes and Yes and is copied. All answers every copy question at
    // once, and Abort ends the run at the first question.
    const Case cases[] = {
        {"yes, no", {A::Yes, A::No}, false, {true, false}, 2},
        {"all copies", {A::All}, false, {true, true}, 1},
        {"abort", {A::Abort}, false, {false, false}, 1},
        {"copy over an existing file: no", {A::Yes, A::No, A::Yes, A::Yes}, true, {false, true}, 4},
    };
    // Neither source can be converted: one is text with a .tga name, the other has a .txt
    // extension.
    writeText(source("bad.tga"), "not a targa file");
    writeText(source("notes.txt"), "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_target);
        fs::create_directories(m_target);
        if (c.copyTargetExists) {
            writeText(target("bad.tga"), "old copy");
            writeText(target("notes.txt"), "old copy");
        }
        RecordingHost host;
        host.add(source("bad.tga"));
        host.add(source("notes.txt"));
        m_prompter.choiceQuestions.clear();
        m_prompter.choices.assign(c.answers.begin(), c.answers.end());
        ConvertAllImages(host, m_target, ".JPG", true, true);
        ASSERT_EQ(static_cast<int>(m_prompter.choiceQuestions.size()), c.questions);
        // The failed target is numbered, but the copy offered instead keeps the source's own name,
        // bad.tga.
        EXPECT_EQ(m_prompter.choiceQuestions[0], "I was unable to convert:\n\n      " + source("bad.tga") +
                                                     "\n      to\n      " + target("00000001.JPG") +
                                                     "\n\nDo you wish to copy:\n\n      " + source("bad.tga") +
                                                     "\n      to\n      " + target("bad.tga") + "\n\ninstead?");
        if (c.copyTargetExists) {
            EXPECT_EQ(m_prompter.choiceQuestions[1],
                      target("bad.tga") + " already exists.\n\nShould I overwrite this file?");
        }
        // Neither numbered JPEG may exist after its conversion failed.
        EXPECT_FALSE(fs::exists(target("00000001.JPG"))) << "a failed conversion leaves nothing behind";
        EXPECT_FALSE(fs::exists(target("00000002.JPG")));
        const char* files[] = {"bad.tga", "notes.txt"};
        for (int i = 0; i < 2; ++i) {
            if (c.copied[static_cast<std::size_t>(i)]) {
                EXPECT_EQ(readFile(target(files[i])), readFile(source(files[i])));
                EXPECT_EQ(host.names()[static_cast<std::size_t>(i)], target(files[i]));
            } else {
                EXPECT_EQ(host.names()[static_cast<std::size_t>(i)], source(files[i]));
            }
        }
    }
}

// Targets that are the sources themselves: the file keeps its bytes until the entry that reads
// it has read them, and everything ends where it belongs.
TEST_F(SaveAllTest, TargetsThatAreSources)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // in the list, in the folder saved to
        std::string link;               // a symbolic link standing for the second file, when set
    };
    // Each list names files inside the folder that is saved to, so numbered targets land on
    // sources. In "a ring" the first entry writes 00000001.bmp, which is the second entry's
    // source, and the second writes 00000002.bmp, which is the first entry's source. A chain
    // passes each file on to the next number.
    const Case cases[] = {
        {"later source under the first number", {"pic.bmp", "00000001.bmp"}, ""},
        {"through a symbolic link", {"pic.bmp", "00000001.bmp"}, "alias.bmp"},
        {"a ring", {"00000002.bmp", "00000001.bmp"}, ""},
        {"a ring of three", {"00000002.bmp", "00000003.bmp", "00000001.bmp"}, ""},
        {"a chain", {"pic.bmp", "00000001.bmp", "00000002.bmp"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_target);
        fs::create_directories(m_target);
        std::vector<Bytes> contents;
        RecordingHost host;
        // Warnings are off, so replacing a source that sits under a target name asks nothing.
        host.warnings = false;
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            // Sources are written into the target folder itself.
            writeBitmap(target(c.files[f]), static_cast<std::uint32_t>(20 + f));
            contents.push_back(readFile(target(c.files[f])));
            host.add(target(c.files[f]));
        }
        if (!c.link.empty()) {
            // The link holds a relative target in the same folder. The second list entry is
            // changed to name the link instead of the file.
            fs::create_symlink(c.files[1], target(c.link));
            host.frames.names().setText(1, target(c.link));
        }
        // After each entry, every entry not yet read still finds its own bytes.
        int checks = 0;
        // Round 16 * n marks n entries done. Every entry from index n on must still read the bytes
        // it had at the start.
        host.onMessages = [&](int round) {
            if (round % 16 != 0)
                return;
            // Entries before done may already be renamed, so only the later ones are checked.
            const int done = round / 16;
            for (std::size_t later = static_cast<std::size_t>(done); later < c.files.size(); ++later) {
                EXPECT_EQ(readFile(host.frames.names().text(static_cast<int>(later))), contents[later])
                    << "entry " << later << " after " << done << " entries";
                ++checks;
            }
        };
        const SaveAllOutcome outcome = CopyAllImages(host, m_target, true, true);
        EXPECT_GT(checks, 0);
        EXPECT_EQ(outcome.written, static_cast<int>(c.files.size()));
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            // Seven zeros and one digit give the eight-digit name for f + 1 up to 9, and these
            // lists hold at most three files.
            const std::string numbered = target(std::string(7, '0') + std::to_string(f + 1) + ".bmp");
            EXPECT_EQ(host.names()[f], numbered);
            EXPECT_EQ(readFile(numbered), contents[f]) << numbered;
        }
        if (!c.link.empty()) {
            // Writing 00000001.bmp must replace the file and not turn the link into a plain file.
            EXPECT_TRUE(fs::is_symlink(target(c.link))) << "the link stays a link";
        }
    }
}

// Saving into the images' own folder under their own names rewrites each file with itself.
TEST_F(SaveAllTest, SameNameInPlace)
{
    writeBitmap(source("a.bmp"), 7);
    writeBitmap(source("b.BMP"), 8);
    const Bytes a = readFile(source("a.bmp"));
    const Bytes b = readFile(source("b.BMP"));
    fs::permissions(source("a.bmp"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    m_host.add(source("a.bmp"));
    m_host.add(source("b.BMP"));
    // Both targets already exist as their own sources, so each one brings an overwrite question,
    // answered Yes.
    m_prompter.choices = {SaveAllAnswer::Yes, SaveAllAnswer::Yes};
    const SaveAllOutcome outcome = ConvertAllImages(m_host, m_sources, ".BMP", false, true);
    EXPECT_EQ(m_prompter.choiceQuestions.size(), 2U);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(readFile(source("a.bmp")), a);
    EXPECT_EQ(readFile(source("b.BMP")), b);
    // The source was set to owner read and write plus group read, and the same bits must still be
    // set after it is rewritten in place.
    EXPECT_EQ(fs::status(source("a.bmp")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced file keeps its permissions";
    EXPECT_EQ(filesIn(m_sources), (std::vector<std::string>{"a.bmp", "b.BMP"}));
}

// A file error midway ends the run: the sources stay whole, the names that were replaced reach
// complete files, the others keep theirs, and no temporary file is left.
TEST_F(SaveAllTest, FailureMidwayLosesNothing)
{
    struct Case {
        const char* what;
        bool sameFolder;                // the images are saved into their own folder, numbered
        std::vector<std::string> files; // the list
        std::string directoryTarget;    // a folder where a target should go
        std::string procSource;         // an entry that links to a file that cannot be read
        std::string message;
        std::vector<bool> linked; // which entries get the new name
    };
    // In the first case a folder sits where b.bmp should go, so only a.bmp is written and renamed.
    // In the second case mem.bmp is a link that cannot be read. In the third case pic.bmp goes to
    // 00000001.bmp, which is still the unread source of the next entry, so it is held back. That
    // entry's own target, 00000002.bmp, is a folder, the run fails, and no entry is renamed.
    const Case cases[] = {
        {"target is a folder",
         false,
         {"a.bmp", "b.bmp", "c.bmp"},
         "b.bmp",
         "",
         "Cannot create file ",
         {true, false, false}},
        {"unreadable source",
         false,
         {"a.bmp", "mem.bmp", "c.bmp"},
         "",
         "mem.bmp",
         "Cannot read file ",
         {true, false, false}},
        {"held file dropped",
         true,
         {"pic.bmp", "00000001.bmp", "c.bmp"},
         "00000002.bmp",
         "",
         "Cannot create file ",
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_sources);
        fs::remove_all(m_target);
        fs::create_directories(m_sources);
        fs::create_directories(m_target);
        // In the same-folder case the numbered targets fall among the sources.
        const std::string saveTo = c.sameFolder ? m_sources : m_target;
        RecordingHost host;
        host.warnings = false;
        std::vector<Bytes> contents;
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            // The linked entry has no bytes of its own to compare, so it is stored as empty and
            // skipped in the check of the sources.
            if (c.files[f] == c.procSource)
                fs::create_symlink("/proc/self/mem", source(c.files[f]));
            else
                writeBitmap(source(c.files[f]), static_cast<std::uint32_t>(30 + f));
            // The contents are recorded before the run, so each source can be checked afterwards.
            contents.push_back(c.files[f] == c.procSource ? Bytes() : readFile(source(c.files[f])));
            host.add(source(c.files[f]));
        }
        // The folder is made before the listing below, so it is part of before.
        if (!c.directoryTarget.empty())
            fs::create_directories(saveTo + "/" + c.directoryTarget);
        // This listing is what the same-folder case must find again after the failure.
        const std::vector<std::string> before = filesIn(saveTo);
        try {
            CopyAllImages(host, saveTo, true, c.sameFolder);
            ADD_FAILURE() << "the run should have failed";
        } catch (const SaveAllError& error) {
            // rfind with position 0 finds the prefix only at the start, so this checks that the
            // message begins with it.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0U) << error.what();
        }
        EXPECT_EQ(host.modes, (std::vector<bool>{true, false})) << "the panel is hidden after the error";
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            if (c.files[f] != c.procSource) {
                EXPECT_EQ(readFile(source(c.files[f])), contents[f]) << "source " << c.files[f] << " is whole";
            }
            const std::string name = host.names()[f];
            // Each list name must still point to an existing file, whether it was renamed or not.
            EXPECT_TRUE(fs::exists(name)) << name;
            EXPECT_EQ(name, c.linked[f] ? saveTo + "/" + c.files[f] : source(c.files[f]));
            if (c.linked[f]) {
                EXPECT_EQ(readFile(name), contents[f]);
            }
        }
        std::vector<std::string> after = filesIn(saveTo);
        // Dropping names that start with a dot and still matching the full listing shows that no
        // hidden file was left.
        std::erase_if(after, [](const std::string& name) { return name.front() == '.'; });
        EXPECT_EQ(filesIn(saveTo), after) << "no temporary file is left";
        // The held file was never put in place, so the folder lists exactly what it listed before.
        if (c.sameFolder) {
            EXPECT_EQ(filesIn(saveTo), before) << "nothing was put in place";
        }
    }
}

// Cancel between entries: what was written stays, the later entries keep their names.
TEST_F(SaveAllTest, CancelKeepsLaterNames)
{
    for (int f = 0; f < 4; ++f) {
        writeBitmap(source("p" + std::to_string(f) + ".bmp"), static_cast<std::uint32_t>(40 + f));
        m_host.add(source("p" + std::to_string(f) + ".bmp"));
    }
    // Round 29 falls inside the second entry's 16 rounds. That entry still completes, so two files
    // are written and the last two keep their names.
    m_host.onMessages = [this](int round) {
        if (round == 2 * 16 - 3)
            m_host.cancelFlag = true;
    };
    const SaveAllOutcome outcome = ConvertAllImages(m_host, m_target, ".JPG", false, true);
    EXPECT_TRUE(outcome.cancelled);
    // p0 and p1 are written, and p2 and p3 are never reached.
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(m_host.names(),
              (std::vector<std::string>{target("p0.JPG"), target("p1.JPG"), source("p2.bmp"), source("p3.bmp")}));
    EXPECT_EQ(filesIn(m_target), (std::vector<std::string>{"p0.JPG", "p1.JPG"}));
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
}

// Cancelled while a file is held back for an entry not yet read: that file is dropped and both
// entries keep their own files.
TEST_F(SaveAllTest, CancelDropsHeldFiles)
{
    writeBitmap(source("pic.bmp"), 50);
    writeBitmap(source("filler.bmp"), 51);
    writeBitmap(source("00000001.bmp"), 52);
    const Bytes first = readFile(source("00000001.bmp"));
    m_host.warnings = false;
    m_host.add(source("pic.bmp"));
    m_host.add(source("filler.bmp"));
    m_host.add(source("00000001.bmp"));
    // Round 16 ends the first entry. Its output was held back for 00000001.bmp, the third entry's
    // unread source, so cancelling there drops it.
    m_host.onMessages = [this](int round) {
        if (round == 16)
            m_host.cancelFlag = true;
    };
    const SaveAllOutcome outcome = CopyAllImages(m_host, m_sources, true, true);
    EXPECT_TRUE(outcome.cancelled);
    // Nothing counts as written, because the only output was the held file that was dropped.
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(readFile(source("00000001.bmp")), first);
    EXPECT_EQ(m_host.names(),
              (std::vector<std::string>{source("pic.bmp"), source("filler.bmp"), source("00000001.bmp")}));
    EXPECT_EQ(filesIn(m_sources), (std::vector<std::string>{"00000001.bmp", "filler.bmp", "pic.bmp"}));
}

TEST_F(SaveAllTest, ConvertImageFileByExtension)
{
    writeBitmap(source("a.bmp"), 60);
    writeTarga(source("t.TGA"), 5, 4);
    ASSERT_TRUE(EncodeJpeg(source("a.bmp"), source("j.jpg")));
    writeText(source("x.gif"), "GIF89a");
    EXPECT_TRUE(ConvertImageFile(source("t.TGA"), target("t.jpg")));
    EXPECT_EQ(jpegSize(target("t.jpg")), (Size{5, 4}));
    // The Targa to JPEG conversion passes through temp.bmp in the Temp folder under the fixture's
    // scratch folder, where the file remains afterwards.
    EXPECT_TRUE(fs::exists(m_folder.path() / "scratch" / "Temp" / "temp.bmp")) << "through the scratch bitmap";
    EXPECT_TRUE(ConvertImageFile(source("t.TGA"), target("t.bmp")));
    EXPECT_EQ(bitmapSize(target("t.bmp")), (Size{5, 4}));
    EXPECT_TRUE(ConvertImageFile(source("j.jpg"), target("j.BMP")));
    EXPECT_EQ(bitmapSize(target("j.BMP")), (Size{kWidth, kHeight}));
    EXPECT_TRUE(ConvertImageFile(source("a.bmp"), target("copy.Bmp")));
    EXPECT_EQ(readFile(target("copy.Bmp")), readFile(source("a.bmp")));
    EXPECT_FALSE(ConvertImageFile(source("x.gif"), target("x.JPG")));
    // Targa is read here but never written, so a .TGA target fails.
    EXPECT_FALSE(ConvertImageFile(source("a.bmp"), target("a.TGA"))) << "nothing writes Targa files";
    writeText(target("kept.JPG"), "old");
    // A failed conversion leaves an existing target's bytes untouched and creates no new target.
    EXPECT_FALSE(ConvertImageFile(source("x.gif"), target("kept.JPG")));
    EXPECT_EQ(readFile(target("kept.JPG")), (Bytes{'o', 'l', 'd'}));
    writeText(source("broken.jpg"), "not a jpeg");
    EXPECT_FALSE(ConvertImageFile(source("broken.jpg"), target("kept.BMP")));
    EXPECT_FALSE(fs::exists(target("kept.BMP")));
    // Copying throws SaveAllError instead of returning false, both for a missing source and for a
    // target folder that does not exist.
    EXPECT_THROW(CopyImageFile(source("none.bmp"), target("none.bmp")), SaveAllError);
    EXPECT_THROW(CopyImageFile(source("a.bmp"), m_folder.file("no/such/folder/a.bmp")), SaveAllError);
}

} // namespace
