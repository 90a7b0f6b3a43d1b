// Splicery's build on real movies made by the ffmpeg tool: joins of mixed codecs, sizes and rates
// decoded back by FFmpeg frame for frame, palette changes, cancel, the sources that cannot be
// used, the dialogs of the build command and the labels of the progress window.

#include "merger/mergebuild.h"

#include "platform/compressionchooser.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "platform/textlabel.h"
#include "support/moviefixtures.h"
#include "support/riffwalker.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace testsupport;

namespace {

// The window's side of a build: spins, labels that keep their history, and a cancel button
// pressed from processMessages when `pressCancel` says so.
class TestHost : public MergeHost {
public:
    // Each call is kept in order, so a build that runs to its end leaves {true, false} and a test
    // can check that the menus came back after an error.
    void setBuildMode(bool on) override { buildModes.push_back(on); }
    // The build calls this while it works; the count lets tests check how often it yields, and
    // each call is the chance for a scripted cancel.
    void processMessages() override
    {
        ++messagePumps;
        // Cancel is only possible while a progress window is open, because `build` is set on
        // create and cleared on close; the build then sees `Cancelled` at its next check.
        if (build != nullptr && pressCancel && pressCancel(*build))
            build->Cancelled = true;
    }
    int fpsSpinValue() override { return fps; }
    // The build can write a corrected rate back here: TheProgressLabelsFollowTheBuild starts at 0
    // and expects 1 afterwards.
    void setFpsSpinValue(int value) override { fps = value; }
    // Width and height default to 0; with these the mixed-codec test expects the first source's
    // size, and the grey-scale test sets 40 x 30 to choose another.
    int widthSpinValue() override { return width; }
    int heightSpinValue() override { return height; }
    void* ownerWindow() override { return nullptr; }
    void createProgressWindow(MergeBuild& made) override
    {
        build = &made;
        // The tests read each label by its member name, such as `frame` for "Adding Frame #5", so
        // this order has to match the slot the build writes for each meaning.
        made.Labels = {&sourceAvi, &sourceFrame, &sourceTotal, &comment, &destFile, &frame, &bytes, &palette};
        ++windowsCreated;
    }
    void showProgressWindow() override { ++windowsShown; }
    void closeProgressWindow() override
    {
        // Clearing the pointer keeps a later pump from setting `Cancelled` on a build that has
        // already finished or been destroyed.
        build = nullptr;
        ++windowsClosed;
    }

    // 24 gives the 1/24 time base that the mixed-codec test checks.
    int fps = 24;
    int width = 0;
    int height = 0;
    // Asked on every pump with the build in progress; left empty, nothing is ever cancelled.
    std::function<bool(const MergeBuild&)> pressCancel;
    MergeBuild* build = nullptr;
    std::vector<bool> buildModes;
    int messagePumps = 0;
    int windowsCreated = 0;
    int windowsShown = 0;
    int windowsClosed = 0;
    // Each label keeps its whole history as well as its last text, so tests can check a passing
    // message such as "Opening b.avi".
    RecordingLabel sourceAvi, sourceFrame, sourceTotal, comment, destFile, frame, bytes, palette;
};

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class MergeBuildTest : public ::testing::Test {
protected:
    // AutoPlay makes a finished build open the player, which `player` records. With
    // OverwriteWarnings off, repeated builds into the same out.avi within one test ask nothing.
    MergeBuildTest()
    {
        maker.AutoPlay = true;
        maker.OverwriteWarnings = false;
    }

    // A movie of `frames` pictures of the test pattern by ffmpeg, with `codec` arguments.
    std::string movie(const std::string& name, int width, int height, int frames, int rate, const std::string& codec,
                      const std::string& pattern = "testsrc2")
    {
        // The duration is frames / rate, for example 4 frames at 10 fps gives 0.4 s, and -frames:v
        // caps the count exactly. An empty result means ffmpeg failed.
        const std::string made = makeMovie(folder, name,
                                           "-f lavfi -i " + pattern + "=size=" + std::to_string(width) + "x" +
                                               std::to_string(height) + ":rate=" + std::to_string(rate) +
                                               ":duration=" + std::to_string(static_cast<double>(frames) / rate) +
                                               " -frames:v " + std::to_string(frames) + " " + codec);
        EXPECT_FALSE(made.empty()) << "ffmpeg could not make " << name;
        return made;
    }

    // Builds `command` from `sources` into out.avi, answering the save dialog.
    void build(const char* command, const std::vector<std::string>& sources)
    {
        // The answer is queued before the command runs, so the save dialog the build opens returns
        // out.avi.
        prompts.saveAnswers.push_back(output);
        const MergeCommand* found = findMergeCommand(command);
        // ASSERT in a void helper only leaves the helper, so a wrong command name stops here
        // before MakeMovie is called.
        ASSERT_NE(found, nullptr) << command;
        maker.MakeMovie(*found, sources);
    }

    // Every frame of `source` as FFmpeg decodes it, scaled to the movie's size the way the
    // build draws it (bicubic).
    std::vector<BgrPicture> sourceFrames(const std::string& source, int width, int height)
    {
        // All calls reuse one scratch file, and -y overwrites it each time.
        const std::string scaled = folder.file("scaled.avi");
        // The command takes the first video stream only, and passthrough keeps every decoded frame
        // without duplicating or dropping, so the count equals the source's frames. The bicubic
        // flags match how the build scales, and raw bgr24 leaves nothing lossy after the scale.
        const std::string command =
            "ffmpeg -nostdin -v error -y -i '" + source +
            "' -map 0:v:0 -fps_mode passthrough -vf format=bgr24,scale=" + std::to_string(width) + ":" +
            std::to_string(height) + ":flags=bicubic+accurate_rnd+full_chroma_int -c:v rawvideo -pix_fmt bgr24 '" +
            scaled + "'";
        // An empty vector on failure makes the caller's size assertion fail instead of comparing
        // against nothing.
        if (runCommand(command) != 0)
            return {};
        return decodeWithFfmpeg(folder, scaled, width, height);
    }

    // Members are initialised in declaration order: `output` needs `folder`, each scoped installer
    // needs the object it installs, and `maker` needs `host`.
    ScratchFolder folder;
    std::string output = folder.file("out.avi");
    ScriptedPrompter prompts;
    ScopedPrompter scopedPrompts{prompts};
    RecordingOpener player;
    ScopedShellOpener scopedPlayer{player};
    TestHost host;
    MergeMaker maker{host};
};

// One row of the mixed-codec test: the ffmpeg arguments that make the source and how far its
// frames may stray from FFmpeg's own decode.
struct SourceKind {
    const char* what;
    int width;
    int height;
    int frames;
    int rate;
    const char* codec;
    double meanLimit; // the mean difference allowed against FFmpeg's own decode
};

// Every codec a user's movies come in, at different sizes and rates, joined at one size.
const SourceKind kMixedSources[] = {
    {"uncompressed 24-bit", 64, 48, 4, 10, "-c:v rawvideo -pix_fmt bgr24", 0.5},
    {"MPEG-4 with B-frames", 96, 64, 6, 25, "-c:v mpeg4 -bf 2 -g 3 -q:v 3", 0.1},
    {"Motion JPEG", 64, 48, 3, 15, "-c:v mjpeg -q:v 3", 0.1},
    {"H.264", 80, 60, 5, 30, "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p", 0.1},
    {"MS Video 1", 64, 48, 3, 12, "-c:v msvideo1", 0.5},
    {"ZMBV", 64, 48, 3, 12, "-c:v zmbv -pix_fmt bgr24", 0.5},
    {"uncompressed paletted", 64, 48, 3, 5, "-c:v rawvideo -pix_fmt pal8", 0.5},
};

TEST_F(MergeBuildTest, JoinsMixedCodecsSizesAndRatesFrameForFrame)
{
    std::vector<std::string> sources;
    // Names run source0.avi, source1.avi and so on, taken from the count pushed so far, so source
    // N lines up with kMixedSources[N] below.
    for (const SourceKind& kind : kMixedSources)
        sources.push_back(movie(std::string("source") + std::to_string(sources.size()) + ".avi", kind.width,
                                kind.height, kind.frames, kind.rate, kind.codec));
    // A sound track in a source is never copied.
    sources.push_back(makeMovie(folder, "withsound.avi",
                                "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=duration=1 -frames:v 2 "
                                "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest"));
    // 24 fps is expected to give a time base of 1/24 whatever the sources' own rates (10 to 30).
    host.fps = 24;
    build("MakeTrueColorMovieMenu", sources);
    // On failure this prints the first message the prompter received, which usually says why the
    // build stopped.
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built) << (prompts.messages.empty() ? "" : prompts.messages[0]);

    const DemuxedVideo demuxed = demuxVideo(output);
    ASSERT_TRUE(demuxed.opened);
    // The frames of the seven kinds (4 + 6 + 3 + 5 + 3 + 3 + 3 = 27) plus the 2 of withsound.avi
    // give 29, so every source frame is kept once, whatever its rate.
    EXPECT_EQ(demuxed.frameCount, 4 + 6 + 3 + 5 + 3 + 3 + 3 + 2);
    EXPECT_EQ(demuxed.timeBaseNum, 1);
    EXPECT_EQ(demuxed.timeBaseDen, 24);
    auto riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    // Each stream has one 'strh' header, so exactly one means the sound track was left out.
    EXPECT_EQ(riff->findAll(mmioFOURCC('s', 't', 'r', 'h')).size(), 1u) << "one stream: no sound copied";

    // The movie takes the first source's size; each frame is its source frame drawn at that size.
    const std::vector<BgrPicture> written = decodeWithFfmpeg(folder, output, 64, 48);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(demuxed.frameCount));
    std::size_t at = 0;
    // Only the seven kinds are compared; withsound.avi comes last, so its two frames sit after
    // them in `written` and are never read.
    for (std::size_t s = 0; s < std::size(kMixedSources); ++s) {
        const SourceKind& kind = kMixedSources[s];
        SCOPED_TRACE(kind.what);
        // Each source is scaled to 64 x 48, the first source's size, the same way the build scales
        // it.
        const std::vector<BgrPicture> expected = sourceFrames(sources[s], 64, 48);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kind.frames));
        for (const BgrPicture& picture : expected) {
            const PictureDifference difference = comparePictures(written[at++], picture);
            // `at` has already been moved on, so the reported number is the 1-based frame of the
            // output.
            EXPECT_LE(difference.mean, kind.meanLimit) << "frame " << at;
        }
    }
    // With AutoPlay on, the player opens the finished movie exactly once.
    EXPECT_EQ(player.opened, std::vector<std::string>{output});
    EXPECT_EQ(host.buildModes, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.windowsCreated, 1);
    EXPECT_EQ(host.windowsClosed, 1);
}

TEST_F(MergeBuildTest, TheProgressLabelsFollowTheBuild)
{
    const std::string a = movie("a.avi", 64, 48, 3, 10, "-c:v rawvideo -pix_fmt bgr24");
    const std::string b = movie("b.avi", 64, 48, 2, 10, "-c:v rawvideo -pix_fmt bgr24");
    // A rate of 0 is expected to come back as 1, both in the spin and as the output's 1/1 time
    // base.
    host.fps = 0; // set back to 1 in the spin edit
    build("Make256ColorMenu", {a, b});
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    EXPECT_EQ(host.fps, 1);
    EXPECT_EQ(demuxVideo(output).timeBaseDen, 1);
    ASSERT_FALSE(host.sourceAvi.history.empty());
    // The first texts come before any source is opened: the output's name and an "Initializing"
    // note.
    EXPECT_EQ(host.sourceAvi.history.front(), "File: " + output);
    EXPECT_EQ(host.sourceFrame.history.front(), "Initializing ... ");
    EXPECT_TRUE(contains(host.sourceAvi.history, "Source AVI: " + b));
    // One "Total Frames" text appears per source: 3 for a, 2 for b.
    EXPECT_TRUE(contains(host.sourceTotal.history, "Total Frames: 3"));
    EXPECT_TRUE(contains(host.sourceTotal.history, "Total Frames: 2"));
    EXPECT_TRUE(contains(host.comment.history, "Opening " + b));
    EXPECT_EQ(host.destFile.text(), "Writing " + output);
    // Source frames are counted from 1 within each source, so the last one, b's second frame,
    // reads #2.
    EXPECT_EQ(host.sourceFrame.text(), "Extracting frame #2");
    // Output frames are counted across sources: 3 + 2 = 5. At 3072 bytes each this gives 15360
    // bytes, shown as 15KB.
    EXPECT_EQ(host.frame.text(), "Adding Frame #5");
    // 64 x 48 at 8 bits: 3072 bytes a frame, counted in units of 1000, rounded down.
    EXPECT_EQ(host.bytes.text(), "File Size: 15KB");
    EXPECT_EQ(host.comment.text(), "Starting MultiMedia Player ...");
    // The count matches the 3 + 2 frames written.
    EXPECT_EQ(host.messagePumps, 5);
}

TEST_F(MergeBuildTest, PaletteChangesComeWhereTheTablesDifferAndNotWhenSwitchedOff)
{
    // Each with a palette made for its own pictures.
    const std::string ownPalette =
        "-vf 'split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse' -c:v rawvideo -pix_fmt pal8";
    // Different patterns give the two sources different tables, so a palette change is needed at
    // the join.
    const std::string first = movie("first.avi", 64, 48, 3, 10, ownPalette, "testsrc");
    const std::string second = movie("second.avi", 64, 48, 3, 10, ownPalette, "smptebars");
    build("Make256ColorMenu", {first, second});
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    // Each source's own colours from its first frame: every frame decodes as its source does.
    const std::vector<BgrPicture> written = decodeWithFfmpeg(folder, output, 64, 48);
    // The expected list is first's three frames followed by second's three, the order the build
    // writes them.
    std::vector<BgrPicture> expected = sourceFrames(first, 64, 48);
    for (BgrPicture& picture : sourceFrames(second, 64, 48))
        expected.push_back(std::move(picture));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(comparePictures(written[i], expected[i]).max, 0) << "frame " << i + 1;
    // Frame #4 is second's first frame, after first's three.
    EXPECT_TRUE(contains(host.palette.history, "New palette inserted at #4")) << "at the second source's first frame";
    auto riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    // '00pc' is the AVI palette-change chunk for stream 0.
    const std::size_t changes = riff->findAll(mmioFOURCC('0', '0', 'p', 'c')).size();
    EXPECT_GE(changes, 1u);

    // With palette writing off, the same join must carry no change chunks and post no palette
    // label.
    maker.WritePalettes = false;
    // Cleared so that entries from the first build cannot satisfy the check below.
    host.palette.history.clear();
    build("Make256ColorMenu", {first, second});
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    EXPECT_TRUE(riff->findAll(mmioFOURCC('0', '0', 'p', 'c')).empty());
    EXPECT_TRUE(host.palette.history.empty());

    // A true-colour build has no palettes to change.
    maker.WritePalettes = true;
    // No outcome check here; the file read below comes from this build because overwrite warnings
    // are off.
    build("MakeTrueColorMovieMenu", {first, second});
    riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    EXPECT_TRUE(riff->findAll(mmioFOURCC('0', '0', 'p', 'c')).empty());
}

TEST_F(MergeBuildTest, ACancelKeepsAPlayableMovieOfWhatWasWritten)
{
    // B-frames make the decoder reorder frames, so the cancel point is tested on reordered input.
    const std::string source = movie("long.avi", 64, 48, 20, 10, "-c:v mpeg4 -bf 2 -q:v 3");
    // Read on every pump; the file must then hold exactly 7 frames and still open and decode.
    host.pressCancel = [](const MergeBuild& build) { return build.FramePosition == 7; };
    build("Make16ColorMenu", {source});
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Cancelled);
    const DemuxedVideo demuxed = demuxVideo(output);
    ASSERT_TRUE(demuxed.opened);
    EXPECT_EQ(demuxed.frameCount, 7);
    EXPECT_EQ(decodeWithFfmpeg(folder, output, 64, 48).size(), 7u);
    EXPECT_EQ(player.opened, std::vector<std::string>{output}) << "the player starts on what was written";
}

TEST_F(MergeBuildTest, SourcesThatCannotBeUsedAreReportedAndLeaveNoGap)
{
    const std::string ten = movie("ten.avi", 64, 48, 10, 10, "-c:v rawvideo -pix_fmt bgr24");
    // At 32 x 24 this source is scaled to the first source's 64 x 48.
    const std::string five = movie("five.avi", 32, 24, 5, 10, "-c:v mjpeg");
    const std::string sound = makeMovie(folder, "sound.avi", "-f lavfi -i sine=duration=0.5 -c:a pcm_s16le");
    ASSERT_FALSE(sound.empty());
    const std::string missing = folder.file("missing.avi");
    // The missing file and the sound-only file sit between two usable sources; the expected 15
    // frames (10 + 5) show that nothing is put in their place.
    build("MakeTrueColorMovieMenu", {ten, missing, sound, five});
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    EXPECT_EQ(demuxVideo(output).frameCount, 15);
    // The prompter's message starts with a space and has no colon, unlike the label's "Unable to
    // Open: ".
    EXPECT_TRUE(contains(prompts.messages, " Unable to Open " + missing));
    EXPECT_TRUE(contains(host.comment.history, "Unable to Open: " + missing));
    EXPECT_TRUE(contains(host.comment.history, sound + " holds no video: passed over."));
}

TEST_F(MergeBuildTest, AFirstSourceThatCannotBeUsedMakesNoFileAndStartsNoPlayer)
{
    const std::string good = movie("good.avi", 64, 48, 3, 10, "-c:v rawvideo -pix_fmt bgr24");
    const std::string sound = makeMovie(folder, "sound.avi", "-f lavfi -i sine=duration=0.5 -c:a pcm_s16le");
    const std::string notMovie = folder.file("text.avi");
    // Five bytes of text under an .avi name: a file that exists but cannot be opened as a movie.
    writeFileBytes(notMovie, {'h', 'e', 'l', 'l', 'o'});
    // Marker contents for out.avi, so each case can prove a failed build leaves the old file byte
    // for byte.
    writeFileBytes(output, {'o', 'l', 'd'});
    struct Case {
        std::string first;
        std::string message;
    };
    // The four ways a first source can fail: missing, not a movie, no video, or the output file
    // itself, which also holds the marker bytes.
    const Case cases[] = {
        {folder.file("missing.avi"), " Unable to Open " + folder.file("missing.avi")},
        {notMovie, " Unable to Open " + notMovie},
        {sound, sound + " holds no video.\nThe movie takes its format from the first file: nothing was made."},
        {output, "Unable to write the movie to " + output + ":\nit is one of the movies it is made from."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        prompts.messages.clear();
        // The good second source shows that failure of the first stops the build even when later
        // sources are usable.
        build("Make256ColorMenu", {c.first, good});
        EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Failed);
        EXPECT_TRUE(contains(prompts.messages, c.message)) << (prompts.messages.empty() ? "" : prompts.messages[0]);
        EXPECT_EQ(readFileBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << "the earlier file is kept";
        EXPECT_TRUE(player.opened.empty());
        EXPECT_EQ(host.buildModes.back(), false) << "the menus come back after an error";
    }
}

TEST_F(MergeBuildTest, CompressedBuildsUseTheChosenCompressorOrTheRecordWhenTheDialogIsCancelled)
{
    const std::string a = movie("a.avi", 64, 48, 4, 10, "-c:v rawvideo -pix_fmt bgr24");
    const std::string b = movie("b.avi", 64, 48, 3, 10, "-c:v mpeg4");
    ScriptedCompressionChooser::Answer answer;
    // The scripted chooser confirms MJPG; its scope ends with the block, so the second build below
    // sees a different chooser.
    answer.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    ScriptedCompressionChooser chooser(answer);
    {
        const ScopedCompressionChooser scoped(chooser);
        build("MakeCompressedTrueColorMenu", {a, b});
    }
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    // The chooser is asked exactly once per compressed build.
    EXPECT_EQ(chooser.timesAsked(), 1);
    EXPECT_TRUE(contains(host.comment.history, "Asking for Compression ..."));
    // Compressed builds write "Adding Frame: #" with a colon, unlike the uncompressed label; 7 is
    // a's 4 plus b's 3.
    EXPECT_EQ(host.frame.text(), "Adding Frame: #7");
    auto riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    // The stream header's fccHandler records the compressor used.
    const auto header = riff->readAs<AviStreamHeaderChunk>(*riff->find(mmioFOURCC('s', 't', 'r', 'h')));
    EXPECT_EQ(fourccText(header.fccHandler), "MJPG");
    EXPECT_EQ(decodeWithFfmpeg(folder, output, 64, 48).size(), 7u);

    // Cancelled: the movie is still made, with the options the record held (MS Video 1).
    ScriptedCompressionChooser::Answer cancel;
    // With confirm false the dialog counts as cancelled, and the build is still expected to
    // finish.
    cancel.confirm = false;
    ScriptedCompressionChooser cancelling(cancel);
    {
        const ScopedCompressionChooser scoped(cancelling);
        build("MakeCompressed256ColorMenu", {a, b});
    }
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    const auto cancelled = riff->readAs<AviStreamHeaderChunk>(*riff->find(mmioFOURCC('s', 't', 'r', 'h')));
    EXPECT_EQ(fourccText(cancelled.fccHandler), "MSVC");
    EXPECT_EQ(decodeWithFfmpeg(folder, output, 64, 48).size(), 7u);
}

TEST_F(MergeBuildTest, ACompressorThatCannotTakeTheFramesSaysWhyAndMakesNoFile)
{
    const std::string odd = movie("odd.avi", 64, 48, 2, 10, "-c:v rawvideo -pix_fmt bgr24");
    // 97 x 61 is the size asked for; the MSVC error below names it.
    host.width = 97;
    host.height = 61;
    ScriptedCompressionChooser::Answer answer;
    answer.fccHandler = mmioFOURCC('M', 'S', 'V', 'C');
    ScriptedCompressionChooser chooser(answer);
    // This chooser stays installed until the end of the test.
    const ScopedCompressionChooser scoped(chooser);
    build("MakeCompressedTrueColorMenu", {odd});
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::Failed);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{"Error Setting Compression format for video stream.\n"
                                                         "Unable to complete operation.\n"
                                                         "MSVC cannot take frames of 97 x 61 pixels."});
    // No file must exist at all, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(player.opened.empty());
}

TEST_F(MergeBuildTest, TheCommandAsksItsDialogsInOrder)
{
    const std::string a = movie("a.avi", 64, 48, 2, 10, "-c:v rawvideo -pix_fmt bgr24");
    // The two custom colours: the second dialog comes even when the first is cancelled, and then
    // no save dialog follows.
    maker.LastColor = 0x00123456;
    // The first colour dialog is cancelled (nullopt) and the second returns 0x000000FF, red in the
    // 0x00BBGGRR layout that the red-then-blue comment below uses.
    prompts.colorAnswers = {std::nullopt, 0x000000FFu};
    // Called directly, without build(), so no save answer is queued; the empty save requests show
    // that no save dialog was opened.
    maker.MakeMovie(*findMergeCommand("Make2CustomColorsMenu"), {a});
    // Both dialogs start from the same colour: the cancelled first answer does not move the
    // starting colour.
    EXPECT_EQ(prompts.colorRequests, (std::vector<std::uint32_t>{0x00123456, 0x00123456}));
    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::NothingMade);
    EXPECT_EQ(host.buildModes, (std::vector<bool>{true, false}));

    // Both confirmed: the first colour is entry 1, the second entry 0 of the movie's table.
    prompts.colorRequests.clear();
    prompts.colorAnswers = {0x000000FFu, 0x00FF0000u}; // red, then blue
    // The second answer of the part above was red (0x000000FF), so both dialogs here are expected
    // to start on red.
    build("Make2CustomColorsMenu", {a});
    EXPECT_EQ(prompts.colorRequests, (std::vector<std::uint32_t>{0x000000FF, 0x000000FF}))
        << "each dialog starts on the colour last chosen";
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    auto riff = RiffWalker::open(output);
    ASSERT_TRUE(riff);
    // 'strf' holds the 40-byte BITMAPINFOHEADER followed by RGBQUAD entries in blue, green, red,
    // reserved order: entry 0 is bytes 40..43 and entry 1 bytes 44..47, so 48 bytes cover two
    // entries.
    const std::vector<std::uint8_t> format = riff->read(*riff->find(mmioFOURCC('s', 't', 'r', 'f')));
    ASSERT_GE(format.size(), 48u);
    EXPECT_EQ(std::vector<std::uint8_t>(format.begin() + 40, format.begin() + 43),
              (std::vector<std::uint8_t>{255, 0, 0}))
        << "entry 0: blue";
    EXPECT_EQ(std::vector<std::uint8_t>(format.begin() + 44, format.begin() + 47),
              (std::vector<std::uint8_t>{0, 0, 255}))
        << "entry 1: red";

    // The save dialog of each kind of item; a cancelled one makes nothing.
    prompts.saveRequests.clear();
    // No save answers are queued for these two calls, and both are expected to make nothing.
    maker.MakeMovie(*findMergeCommand("MakeTrueColorMovieMenu"), {a});
    maker.MakeMovie(*findMergeCommand("Make16ColorMenu"), {a});
    ASSERT_EQ(prompts.saveRequests.size(), 2u);
    EXPECT_EQ(prompts.saveRequests[0].title, "Make True Color AVI ...");
    EXPECT_EQ(prompts.saveRequests[1].title, "Make AVI ...");
    EXPECT_EQ(prompts.saveRequests[0].filter, "Video For Windows (AVI)|*.AVI|All Files (*.*)|*.*");
    // The dialog is expected to offer the name given in the last confirmed save, out.avi.
    EXPECT_EQ(prompts.saveRequests[0].initialName, output) << "the dialog keeps its last name";
    EXPECT_EQ(maker.LastOutcome, MergeMaker::Outcome::NothingMade);
    EXPECT_EQ(host.windowsShown, 1) << "only the confirmed build showed its window";

    // An empty list does nothing at all.
    const int created = host.windowsCreated;
    // With no sources, not even a progress window is created.
    maker.MakeMovie(*findMergeCommand("MakeTrueColorMovieMenu"), {});
    EXPECT_EQ(host.windowsCreated, created);
}

TEST_F(MergeBuildTest, AGreyScaleBuildGivesGreyFramesAtTheChosenSize)
{
    const std::string a = movie("a.avi", 64, 48, 3, 10, "-c:v mpeg4");
    // Width and height in the spins override the source's 64 x 48.
    host.width = 40;
    host.height = 30;
    build("Make256GrayScaleMenu", {a});
    ASSERT_EQ(maker.LastOutcome, MergeMaker::Outcome::Built);
    const std::vector<BgrPicture> written = decodeWithFfmpeg(folder, output, 40, 30);
    ASSERT_EQ(written.size(), 3u);
    for (const BgrPicture& picture : written) {
        // The loop steps one BGR pixel at a time, and i + 2 < size keeps the last read inside the
        // buffer. All three channels must be equal.
        for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
            ASSERT_EQ(picture.pixels[i], picture.pixels[i + 1]);
            ASSERT_EQ(picture.pixels[i + 1], picture.pixels[i + 2]);
        }
    }
}

TEST(MergeCommands, TheMenuTableHasEveryItemOnce)
{
    std::vector<std::string_view> names;
    for (const MergeCommand& command : mergeCommands()) {
        // Every menu text starts with the same "&Make |" prefix.
        EXPECT_TRUE(command.menu.starts_with("&Make |")) << command.name;
        // The lookup must find the very same table entry by name and by menu text, so no two
        // entries share either.
        EXPECT_EQ(findMergeCommand(command.name), &command);
        EXPECT_EQ(findMergeCommand(command.menu), &command) << command.menu;
        // A command with an effect must have a nonzero depth, since the message treats depth 0 as
        // true colour, which has no table to transform.
        EXPECT_TRUE(!command.effect || command.depth != 0) << "no transform for true colour: " << command.name;
        names.push_back(command.name);
    }
    std::sort(names.begin(), names.end());
    // After sorting, any duplicate name sits next to its twin, so adjacent_find finds it.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    const struct {
        const char* name;
        const char* shortcut;
    } keys[] = {{"MakeMonochromeMenu", "F5"},         {"Make16ColorMenu", "F6"},
                {"Make256ColorMenu", "F7"},           {"MakeTrueColorMovieMenu", "F8"},
                {"MakeCompressed256ColorMenu", "F9"}, {"MakeCompressedTrueColorMenu", "F10"}};
    for (const auto& key : keys)
        EXPECT_EQ(findMergeCommand(key.name)->shortcut, key.shortcut);
}

} // namespace
