// `avibatch make` run as a program the way a careless or hostile script runs it: outputs that are
// inputs, a full disk, closed descriptors, odd rates, signals in the middle of a build. Each case
// checks the exit status and every file afterwards: inputs untouched, the target either the new
// movie, the earlier file, or (without an earlier file) a playable movie of what was written.

#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"
#include "support/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::demuxVideo;
using testsupport::entriesOf;
using testsupport::ProgramRun;
using testsupport::ProgramRunOptions;
using testsupport::readFileBytes;
using testsupport::runProgram;
using testsupport::ScratchFolder;
using testsupport::writeFileBytes;

namespace {

// Runs `avibatch make ARGUMENTS` in `folder` (relative names are the folder's), with its private
// scratch folder under `runtime`.
ProgramRun runAvibatch(const ScratchFolder& folder, const std::string& runtime,
                       const std::vector<std::string>& arguments, ProgramRunOptions options = {})
{
    // The options arrive by value, so the folder and environment added here stay with this run.
    // XDG_RUNTIME_DIR puts the program's private scratch folder under runtime, which the tests
    // later expect to be empty.
    options.folder = folder.path();
    options.environment.emplace_back("XDG_RUNTIME_DIR", runtime);
    return runProgram({AVIBATCH_PROGRAM, "make"}, arguments, options);
}

// One folder per case: three 64 x 48 images, a list of them, an empty private runtime folder.
class HostileFolder {
public:
    // Seeds 11, 12 and 13 make the three pictures differ. The list uses CRLF line ends, and
    // owner_all leaves the runtime folder open to its owner only. The inputs are snapshotted after
    // they are written, and expectInputsUntouched compares against that snapshot.
    HostileFolder()
    {
        for (std::uint32_t i = 0; i < 3; ++i)
            testsupport::writeBmpFile(folder.file(kImages[i]), testsupport::makeTestDib(64, 48, 24, 0, 11 + i));
        writeFileBytes(folder.file("f.lst"), bytesOf("red.bmp\r\ngreen.bmp\r\nblue.bmp\r\n"));
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        for (const char* name : {"red.bmp", "green.bmp", "blue.bmp", "f.lst"})
            inputs.emplace_back(name, readFileBytes(folder.file(name)));
    }

    // Copies each char as one byte, so text can be written to or compared with file contents.
    static std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

    // Every input is byte for byte what it was.
    void expectInputsUntouched() const
    {
        // Compares all four snapshotted inputs: the three images and the list.
        for (const auto& [name, bytes] : inputs)
            EXPECT_EQ(readFileBytes(folder.file(name)), bytes) << name << " changed";
    }

    static constexpr const char* kImages[3] = {"red.bmp", "green.bmp", "blue.bmp"};
    ScratchFolder folder;
    // Built from folder in its initializer, so folder must stay declared above it.
    const std::string runtime = folder.file("runtime");
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
};

TEST(BatchHostile, EveryFileIsWhatItShouldBeAfterEachHostileRun)
{
    // Untouched: out.avi is not written, so an earlier file keeps its bytes and otherwise none
    // exists. Movie: a complete movie. PlayablePart: a cut-short movie that still decodes.
    enum class Target { Untouched, Movie, PlayablePart };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ProgramRunOptions options;
        bool earlierTarget; // out.avi holds an earlier file before the run
        int exitStatus;
        Target target;
        std::size_t pictures; // in the movie, for Target::Movie
        const char* message;  // part of the error stream, or empty
    };
    const std::vector<std::string> three = {"red.bmp", "green.bmp", "blue.bmp"};
    // The three images followed by the case's own options.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> words = three;
        words.insert(words.end(), extra.begin(), extra.end());
        return words;
    };
    ProgramRunOptions full;
    full.fileSizeLimit = 30000; // the header and two of the 9 KiB pictures fit
    // The program starts with standard error closed. The case expects a normal build and checks no
    // message.
    ProgramRunOptions closedErr;
    closedErr.closeStandardError = true;
    ProgramRunOptions listOnStdin;
    // Read through --list -, with LF line ends rather than the CRLF of f.lst.
    listOnStdin.standardInput = "red.bmp\ngreen.bmp\nblue.bmp\n";
    ProgramRunOptions listNamingTheOutput;
    // The fourth line names the output itself, so out.avi would be one of the images. The case
    // expects a refusal that keeps the earlier out.avi.
    listNamingTheOutput.standardInput = "red.bmp\ngreen.bmp\nblue.bmp\nout.avi\n";

    // The two full-disk cases differ in outcome: with an earlier out.avi, that file must survive,
    // and without one, the part that fit must still play.
    const Case cases[] = {
        {"output is an input", with({"-o", "green.bmp"}), {}, false, 1, Target::Untouched, 0, "one of the images"},
        {"output is an input by another path",
         with({"-o", "./blue.bmp"}),
         {},
         false,
         1,
         Target::Untouched,
         0,
         "one of the images"},
        {"output is the list", {"--list", "f.lst", "-o", "f.lst"}, {}, false, 1, Target::Untouched, 0, "list"},
        {"full disk with an earlier movie", with({"--repeat", "1,1,1", "-o", "out.avi"}), full, true, 1,
         Target::Untouched, 0, "Unable to write"},
        {"full disk without an earlier movie", with({"-o", "out.avi"}), full, false, 1, Target::PlayablePart, 0,
         "Unable to write all of"},
        {"standard error closed", with({"-o", "out.avi"}), closedErr, false, 0, Target::Movie, 3, ""},
        {"compressor that does not exist",
         with({"--colors", "true", "--compress", "QQQQ", "-o", "out.avi"}),
         {},
         true,
         1,
         Target::Untouched,
         0,
         "Unable to make stream compressed."},
        {"list from standard input", {"--list", "-", "-o", "out.avi"}, listOnStdin, false, 0, Target::Movie, 3, ""},
        {"list that names the output after its images",
         {"--list", "-", "-o", "out.avi"},
         listNamingTheOutput,
         true,
         1,
         Target::Untouched,
         0,
         "one of the images"},
        {"every frame a key frame unless asked otherwise",
         with({"--colors", "true", "--compress", "FMP4", "-o", "out.avi"}),
         {},
         false,
         0,
         Target::Movie,
         3,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so no run sees another's output.
        HostileFolder setup;
        const std::string target = setup.folder.file("out.avi");
        // Plain text, not a movie: only its bytes surviving a refused run is checked.
        const std::vector<std::uint8_t> earlier = HostileFolder::bytesOf("an earlier movie");
        if (c.earlierTarget)
            writeFileBytes(target, earlier);
        const ProgramRun run = runAvibatch(setup.folder, setup.runtime, c.arguments, c.options);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        // An empty message means the error stream is not checked.
        if (*c.message != '\0') {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        setup.expectInputsUntouched();
        // Nothing of the run stays behind: no hidden half-written movie, no scratch folder.
        std::vector<std::string> expected = {"blue.bmp", "f.lst", "green.bmp", "red.bmp", "runtime"};
        // out.avi belongs in the listing when it was there before or the run writes it. push_back
        // puts it last, and sorting puts it back in name order before the listing is compared.
        if (c.earlierTarget || c.target != Target::Untouched)
            expected.push_back("out.avi");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(setup.folder.path()), expected);
        // The run removed its private scratch folder contents, whatever the outcome.
        EXPECT_TRUE(entriesOf(setup.runtime).empty());

        switch (c.target) {
        case Target::Untouched:
            if (c.earlierTarget) {
                EXPECT_EQ(readFileBytes(target), earlier);
            }
            break;
        case Target::Movie: {
            const auto video = demuxVideo(target);
            ASSERT_TRUE(video.opened);
            EXPECT_EQ(video.times.size(), c.pictures);
            // Every stored picture is a key frame: the count of true flags equals the number of
            // flags.
            EXPECT_EQ(std::count(video.keys.begin(), video.keys.end(), true), static_cast<long>(video.keys.size()));
            // The file must also parse as RIFF chunks, not only decode.
            auto walker = testsupport::RiffWalker::open(target);
            ASSERT_TRUE(walker.has_value());
            const std::vector<std::uint8_t> movie = readFileBytes(target);
            const std::string bytes(movie.begin(), movie.end());
            // With standard error closed, a file the program opens can take descriptor 2. Progress
            // text written to the error stream would then land inside the movie.
            EXPECT_EQ(bytes.find("Writing Images"), std::string::npos) << "progress text inside the movie";
            break;
        }
        case Target::PlayablePart: {
            const auto video = demuxVideo(target);
            ASSERT_TRUE(video.opened);
            // Fewer than all three pictures fit under the size limit, but at least one does.
            EXPECT_GE(video.times.size(), 1u);
            EXPECT_LT(video.times.size(), 3u);
            // With -xerror, ffmpeg exits non-zero on its first decoding error, so status 0 means
            // the whole file decodes.
            EXPECT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -xerror -i '" + target + "' -f null -"), 0);
            break;
        }
        }
    }
}

// At 1001 frames per second, the time base is 1/1001. The first two images last 1001 samples each,
// so red starts at 0, green at 1001 and blue at 2002.
TEST(BatchHostile, RatesAboveOneThousandKeepEverySampleWhereItBelongs)
{
    HostileFolder setup;
    const ProgramRun run =
        runAvibatch(setup.folder, setup.runtime,
                    {"--fps", "1001", "--repeat", "1001,1001", "red.bmp", "green.bmp", "blue.bmp", "-o", "out.avi"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto video = demuxVideo(setup.folder.file("out.avi"));
    EXPECT_EQ(video.timeBaseNum, 1);
    EXPECT_EQ(video.timeBaseDen, 1001);
    EXPECT_EQ(video.times, (std::vector<std::int64_t>{0, 1001, 2002}));
}

TEST(BatchHostile, ASignalInTheMiddleStopsLikeTheCancelButton)
{
    HostileFolder setup;
    // Large noisy pictures mapped to 256 colours: a build of seconds, stopped after its start.
    testsupport::writeBmpFile(setup.folder.file("noise.bmp"), testsupport::makeTestDib(640, 480, 24, 0, 99));
    std::vector<std::string> arguments = {"--colors", "256"};
    for (int i = 0; i < 400; ++i)
        arguments.push_back("noise.bmp");
    arguments.insert(arguments.end(), {"-o", "out.avi"});
    // The folder is reused, so the SIGTERM run starts with the SIGINT run's out.avi present.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const ProgramRun run =
            runAvibatch(setup.folder, setup.runtime, arguments,
                        testsupport::signalAt(signal, testsupport::whenErrorStreamShows("Writing Images.")));
        // signalled is true only when the program ended by a signal, not by exiting. killedBy then
        // names which one.
        EXPECT_TRUE(run.signalled) << "the build ended before the signal could be sent: " << run.err;
        EXPECT_EQ(run.killedBy, signal) << "exit status " << run.exitStatus << ": " << run.err;
        const auto video = demuxVideo(setup.folder.file("out.avi"));
        ASSERT_TRUE(video.opened);
        EXPECT_GE(video.times.size(), 1u);
        // Somewhere between the first picture and fewer than all 400 were written, and the part
        // written must still play.
        EXPECT_LT(video.times.size(), 400u);
        EXPECT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -xerror -i '" + setup.folder.file("out.avi") +
                                          "' -f null -"),
                  0);
        // The private scratch folder and its decoded images are gone.
        EXPECT_TRUE(entriesOf(setup.runtime).empty());
        setup.expectInputsUntouched();
    }
}

} // namespace
