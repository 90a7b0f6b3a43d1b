// Builds from a list file as `avibatch make --list` and the list-file submenu run them: lists
// written by other editors, names relative to the list's folder, lists that can be read only once
// (pipes, FIFOs, standard input), and what the comment label says about images that do not load.

#include "builder/buildpipeline.h"

#include "builder/framelist.h"
#include "imaging/dib.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::CurrentFolder;

using testsupport::BgrPicture;
using testsupport::makeTestDib;
using testsupport::TestDib;
using Texts = std::vector<std::string>;

constexpr int kWidth = 16;
constexpr int kHeight = 8;
const std::string kByteOrderMark = "\xEF\xBB\xBF";

BgrPicture pictureOf(const TestDib& dib)
{
    std::vector<std::uint8_t> packed = dib.format();
    packed.insert(packed.end(), dib.bits.begin(), dib.bits.end());
    return testsupport::pictureFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()));
}

Texts startingWith(const Texts& texts, const std::string& prefix)
{
    Texts found;
    for (const std::string& text : texts)
        if (text.rfind(prefix, 0) == 0)
            found.push_back(text);
    return found;
}

void writeText(const std::string& name, const std::string& text)
{
    testsupport::writeFileBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class QuietHost : public BuildHost {
public:
    void setBuildMode(bool) override {}
    void processMessages() override {}
    std::int16_t fpsSpinValue() override { return 8; }
    void* ownerWindow() override { return nullptr; }
};

// A list that can be read only once, straight through, under the name the build is given.
class OnceReadList {
public:
    virtual ~OnceReadList() = default;
    virtual std::string name() const = 0;
};

// A pipe already holding the whole text, its writing end closed: what a process substitution
// `<(...)` hands over as /dev/fd/N.
class PipeList : public OnceReadList {
public:
    explicit PipeList(const std::string& text)
    {
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0)
            return;
        m_readEnd = ends[0];
        // Far below a pipe's buffer, so the write does not wait for a reader.
        const bool written = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(ends[1]);
        if (!written) {
            close(m_readEnd);
            m_readEnd = -1;
        }
    }
    ~PipeList() override
    {
        if (m_readEnd >= 0)
            close(m_readEnd);
    }
    std::string name() const override { return m_readEnd >= 0 ? "/dev/fd/" + std::to_string(m_readEnd) : ""; }

protected:
    int m_readEnd = -1;
};

// The same pipe as standard input, named /dev/stdin: `avibatch make --list /dev/stdin < ...`.
class StandardInputList : public PipeList {
public:
    explicit StandardInputList(const std::string& text) : PipeList(text), m_savedInput(dup(STDIN_FILENO))
    {
        if (m_readEnd >= 0 && m_savedInput >= 0)
            m_redirected = dup2(m_readEnd, STDIN_FILENO) == STDIN_FILENO;
    }
    ~StandardInputList() override
    {
        if (m_savedInput >= 0) {
            dup2(m_savedInput, STDIN_FILENO);
            close(m_savedInput);
        }
    }
    std::string name() const override { return m_redirected ? "/dev/stdin" : ""; }

private:
    int m_savedInput;
    bool m_redirected = false;
};

// A FIFO at `path` whose writer, on a thread, waits (at most half a minute) for the build to open
// it, then writes the text and closes. A build that never opens it leaves the writer to give up,
// so such a build fails the test rather than hanging it.
class FifoList : public OnceReadList {
public:
    FifoList(std::string path, std::string text) : m_path(std::move(path))
    {
        if (mkfifo(m_path.c_str(), 0600) != 0)
            return;
        m_writer = std::thread([this, text] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int fd = -1;
            while ((fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (fd < 0)
                return;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t part = write(fd, text.data() + done, text.size() - done);
                if (part <= 0)
                    break;
                done += static_cast<std::size_t>(part);
            }
            close(fd);
        });
    }
    ~FifoList() override
    {
        if (m_writer.joinable())
            m_writer.join();
    }
    std::string name() const override { return m_writer.joinable() ? m_path : ""; }

private:
    std::string m_path;
    std::thread m_writer;
};

class ListFileBuildTest : public ::testing::Test {
protected:
    ListFileBuildTest()
    {
        m_pipeline.Labels.BuildNumberLabel = &m_buildNumber;
        m_pipeline.Labels.CommentLabel = &m_comment;
        m_pipeline.Options.FPS = 8;
        m_pipeline.Options.AskForCompression = false;
    }

    std::string file(const std::string& name) const { return m_folder.file(name); }

    std::string image(const std::string& name, const TestDib& dib)
    {
        const std::string path = file(name);
        testsupport::writeBmpFile(path, dib);
        return path;
    }

    // A fresh true-colour build of `listName` into `movie`, the labels and messages cleared.
    void build(const std::string& listName, const std::string& movie)
    {
        m_prompter.messages.clear();
        m_comment.history.clear();
        m_buildNumber.history.clear();
        m_pipeline.Options.ConvertEachImage = true;
        m_pipeline.Options.ColorDepth = 0;
        m_pipeline.BuildFromListFile(listName, movie);
    }

    // The pictures of the movie as the ffmpeg tool decodes them, against `expected`.
    void expectPictures(const std::string& movie, const std::vector<const TestDib*>& expected)
    {
        const std::vector<BgrPicture> decoded = testsupport::decodeWithFfmpeg(m_folder, movie, kWidth, kHeight);
        ASSERT_EQ(decoded.size(), expected.size()) << movie;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(testsupport::comparePictures(decoded[i], pictureOf(*expected[i])).max, 0) << "picture " << i;
    }

    testsupport::ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    RecordingLabel m_buildNumber;
    RecordingLabel m_comment;
    FrameList m_frames;
    TDIB m_working;
    QuietHost m_host;
    BuildPipeline m_pipeline{m_frames, m_working, m_host};
};

// Lists from other editors, and lines that must not be taken for names.
TEST_F(ListFileBuildTest, EveryLineEndAMarkAndUnusableLinesOfARegularList)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const TestDib c = makeTestDib(kWidth, kHeight, 24, 0, 3);
    const std::string nameA = image("a.bmp", a);
    const std::string nameB = image("b.bmp", b);
    const std::string nameC = image("c.bmp", c);
    // Repeated slashes still name b.bmp, but the line is longer than any path: a reader that
    // kept the end of the line, or split it, would find b.
    const std::string overlong = std::string(5000, '/') + nameB;
    const struct {
        const char* what;
        std::string text;
        std::vector<const TestDib*> pictures;
    } cases[] = {
        {"lone CR line ends", nameA + "\r" + nameB + "\r" + nameC + "\r", {&a, &b, &c}},
        {"byte-order mark before the first name", kByteOrderMark + nameA + "\r\n" + nameB + "\r\n", {&a, &b}},
        // The system would open b.bmp for it.
        {"a name going on past a NUL byte",
         nameA + "\r\n" + nameB + std::string("\0.bmp", 5) + "\r\n" + nameC,
         {&a, &c}},
        {"a line longer than any path", nameA + "\n" + overlong + "\n" + nameC + "\n", {&a, &c}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string list = file("images.lst");
        const std::string movie = file("movie.avi");
        writeText(list, test.text);

        build(list, movie);

        EXPECT_FALSE(m_pipeline.CancelFlag);
        EXPECT_TRUE(m_prompter.messages.empty());
        expectPictures(movie, test.pictures);
        Texts adding;
        for (std::size_t i = 1; i <= test.pictures.size(); ++i)
            adding.push_back("Adding #" + std::to_string(i));
        EXPECT_EQ(startingWith(m_buildNumber.history, "Adding"), adding);
    }
}

// A project folder moved with its list, built from another folder: relative names not found
// there are loaded from beside the list, under that joined name.
TEST_F(ListFileBuildTest, RelativeNamesNotFoundHereAreLoadedFromTheListsFolder)
{
    std::filesystem::create_directories(file("project/sub"));
    std::filesystem::create_directories(file("work"));
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const TestDib here = makeTestDib(kWidth, kHeight, 24, 0, 3);
    image("project/a.bmp", a);
    image("project/sub/b.bmp", b);
    image("project/c.bmp", makeTestDib(kWidth, kHeight, 24, 0, 4));
    image("work/c.bmp", here);
    writeText(file("project/broken.bmp"), "BM broken");
    writeText(file("project/images.lst"), "a.bmp\r\nbroken.bmp\r\nsub/b.bmp\r\nc.bmp\r\ngone.bmp\r\n");
    const std::string broken = (std::filesystem::canonical(file("project")) / "broken.bmp").string();
    const std::string movie = file("movie.avi");

    {
        const CurrentFolder inWork(file("work"));
        build("../project/images.lst", movie);
    }

    EXPECT_FALSE(m_pipeline.CancelFlag);
    // c.bmp is found in the current folder and taken from there.
    expectPictures(movie, {&a, &b, &here});
    EXPECT_EQ(m_prompter.messages, Texts{broken + " is an Invalid Windows Bitmap"});
    EXPECT_EQ(startingWith(m_comment.history, "Unable to load"), Texts{"Unable to load " + broken});
    EXPECT_EQ(startingWith(m_comment.history, "Can't find"), Texts{"Can't find gone.bmp"});
}

// Pipes, FIFOs and standard input are read once, straight through, and their names are never
// looked for in a folder: c.bmp lies beside the FIFO but not in the current folder.
TEST_F(ListFileBuildTest, ListsThatCanBeReadOnlyOnceMakeTheSameMovie)
{
    std::filesystem::create_directories(file("project"));
    std::filesystem::create_directories(file("work"));
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    const std::string nameA = image("project/a.bmp", a);
    const std::string nameB = image("project/b.bmp", b);
    image("project/c.bmp", makeTestDib(kWidth, kHeight, 24, 0, 3));
    const std::string text = nameA + "\r\n" + file("gone.bmp") + "\r\n" + nameB + "\r\nc.bmp\r\n";
    const struct {
        const char* what;
        std::function<std::unique_ptr<OnceReadList>()> make;
    } cases[] = {
        {"pipe as /dev/fd/N", [&] { return std::make_unique<PipeList>(text); }},
        {"/dev/stdin", [&] { return std::make_unique<StandardInputList>(text); }},
        {"FIFO", [&] { return std::make_unique<FifoList>(file("project/images.fifo"), text); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string movie = file("movie.avi");
        {
            const std::unique_ptr<OnceReadList> list = test.make();
            ASSERT_FALSE(list->name().empty());
            const CurrentFolder inWork(file("work"));
            build(list->name(), movie);
        }

        EXPECT_FALSE(m_pipeline.CancelFlag);
        EXPECT_TRUE(m_prompter.messages.empty());
        expectPictures(movie, {&a, &b});
        EXPECT_EQ(startingWith(m_buildNumber.history, "Adding"), (Texts{"Adding #1", "Adding #2"}));
        EXPECT_EQ(startingWith(m_comment.history, "Can't find"), Texts{"Can't find c.bmp"});
    }
}

TEST_F(ListFileBuildTest, NamesThatAreNoListFileSayWhatTheyAre)
{
    std::filesystem::create_directories(file("lists"));
    const struct {
        std::string list;
        std::string message;
    } cases[] = {
        {file("lists"), file("lists") + " is a folder, not a list file."},
        // A character device is read like a pipe; this one is empty.
        {"/dev/null", "Unable to locate any image file that exits."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.list);
        const std::string movie = file("movie.avi");

        build(test.list, movie);

        EXPECT_EQ(m_prompter.messages, Texts{test.message});
        EXPECT_TRUE(m_pipeline.CancelFlag);
        EXPECT_FALSE(std::filesystem::exists(movie));
    }
}

// Files of an extension the loader does not read fail without a message of their own, so the
// comment label names the extensions that are read; other failures keep the plain text. The
// files are all sound bitmaps apart from the two broken ones: only the name decides.
TEST_F(ListFileBuildTest, ImagesOfUnreadExtensionsSayWhichAreRead)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const TestDib b = makeTestDib(kWidth, kHeight, 24, 0, 2);
    std::string text = image("a.bmp", a) + "\r\n";
    for (const char* name : {"x.png", "x.jpeg", "x.JPEG", "x"})
        text += image(name, a) + "\r\n";
    writeText(file("broken.bmp"), "BM broken");
    writeText(file("broken.Jpg"), "not a JPEG");
    text += file("broken.bmp") + "\r\n" + file("broken.Jpg") + "\r\n" + image("b.bmp", b) + "\r\n";
    writeText(file("images.lst"), text);
    const std::string movie = file("movie.avi");

    build(file("images.lst"), movie);

    EXPECT_FALSE(m_pipeline.CancelFlag);
    expectPictures(movie, {&a, &b});
    const std::string only = ": only .BMP, .JPG and .TGA images are read";
    EXPECT_EQ(startingWith(m_comment.history, "Unable to load"),
              (Texts{"Unable to load " + file("x.png") + only, "Unable to load " + file("x.jpeg") + only,
                     "Unable to load " + file("x.JPEG") + only, "Unable to load " + file("x") + only,
                     "Unable to load " + file("broken.bmp"), "Unable to load " + file("broken.Jpg")}));
}

// The first image fixes the movie's format, so when it fails the build stops with its message
// box; for an unread extension the comment label says why just before it.
TEST_F(ListFileBuildTest, FirstImageOfAnUnreadExtensionIsExplainedBeforeTheBuildStops)
{
    const TestDib a = makeTestDib(kWidth, kHeight, 24, 0, 1);
    const std::string png = image("first.png", a);
    const std::string broken = file("broken.bmp");
    writeText(broken, "BM broken");
    const std::string fromFrameList = "Unable to load the first image.\nConstruction terminated.";
    const struct {
        const char* what;
        std::string first;
        bool fromListFile;
        Texts comments; // "Unable to load" texts on the comment label
        Texts messages;
    } cases[] = {
        {"frame list, .png",
         png,
         false,
         {"Unable to load " + png + ": only .BMP, .JPG and .TGA images are read"},
         {fromFrameList}},
        {"list file, .png",
         png,
         true,
         {"Unable to load " + png + ": only .BMP, .JPG and .TGA images are read"},
         {"Unable to load image " + png + "\nfrom the text file."}},
        {"frame list, broken .bmp", broken, false, {}, {broken + " is an Invalid Windows Bitmap", fromFrameList}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string movie = file("movie.avi");
        m_frames.NewProjectMenuClick();
        m_frames.AppendFrame(test.first, false);
        m_frames.AppendFrame(image("a.bmp", a), false);
        writeText(file("images.lst"), test.first + "\r\n" + file("a.bmp") + "\r\n");
        if (test.fromListFile) {
            build(file("images.lst"), movie);
        } else {
            m_prompter.messages.clear();
            m_comment.history.clear();
            m_pipeline.BuildFromList(movie);
        }

        EXPECT_TRUE(m_pipeline.CancelFlag);
        EXPECT_EQ(m_prompter.messages, test.messages);
        EXPECT_EQ(startingWith(m_comment.history, "Unable to load"), test.comments);
        if (!test.comments.empty()) {
            EXPECT_EQ(m_comment.text(), test.comments.back());
        }
        EXPECT_FALSE(std::filesystem::exists(movie));
    }
}

} // namespace
