/*
 * Turns the words after "avibatch make" into a MakeRequest, rejects combinations the build command
 * table does not offer, and runs BuildPipeline with the one table entry that makes the requested
 * movie, just as the window's menu items would. parseArguments hands each option to parseOption
 * through an OptionScanner. checkCombination and matchingCommand then pick the command. buildMovie
 * fills a FrameList and installs a scripted prompter and compression chooser for the length of the
 * build. It also swaps in its own JPEG decoding options, restoring the caller's afterwards, and
 * turns the pipeline's CancelFlag and WriteFailed into an exit status. Stop signals reach the
 * build through BatchHost::processMessages, which the pipeline calls after each frame.
 */
#include "builder/batchmake.h"

#include "builder/buildpipeline.h"
#include "builder/framelist.h"
#include "builder/listfile.h"
#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "imaging/jpegoptions.h"
#include "platform/batchconsole.h"
#include "platform/compressionchooser.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

// Printed to standard output for --help and returned by batchMakeUsage; the option checks below
// must keep to the ranges and combinations it states.
const char kUsage[] = "usage: avibatch make [options] IMAGE... -o OUT.avi\n"
                      "       avibatch make [options] --list LIST -o OUT.avi\n"
                      "\n"
                      "Builds OUT.avi from the images (BMP, JPG or TGA files) in the order given, or from the\n"
                      "names in LIST, a text file with one image file name a line (\"-\" reads the list from\n"
                      "standard input). Names that do not exist and images that do not load are skipped.\n"
                      "Progress and messages go to standard error.\n"
                      "\n"
                      "The movie is written beside OUT.avi under a hidden temporary name and takes the name only\n"
                      "once it is complete: a build that fails leaves an earlier OUT.avi as it was. A movie\n"
                      "cannot replace one of its own images or its list. Ctrl+C (or SIGTERM) stops the build\n"
                      "like a cancel button: OUT.avi then holds the images written so far.\n"
                      "\n"
                      "options:\n"
                      "  -o, --output OUT.avi    the movie to write (replaced if it exists); required\n"
                      "  --list LIST             take the image names from LIST (not with IMAGE, --repeat,\n"
                      "                          --select or --effect)\n"
                      "  --fps N                 frames per second, 1..10000 (default 15)\n"
                      "  --colors C              the movie's colours: 2, 16, 256, true (24-bit), or first\n"
                      "                          (default): every image is taken as it is, in the size and\n"
                      "                          colours of the first image; images that differ are skipped\n"
                      "  --effect E              negative, random, scale, maximum or adjust; needs --colors\n"
                      "                          2, 16, 256 or true\n"
                      "  --effect-color RRGGBB   the colour of scale, maximum and adjust, in hex\n"
                      "                          (default C0C0C0)\n"
                      "  --repeat N,N,...        how many frames each image lasts, by position (1 where not\n"
                      "                          given; 1..32767)\n"
                      "  --select I,J,...        build from these positions only (1-based), as the selection\n"
                      "                          build does; needs --colors 2, 16, 256 or true\n"
                      "  --compress FOURCC       compress with this codec (MJPG, MSVC, XVID, HFYU, FFV1,\n"
                      "                          H264, ...; DIB for full frames); 2- and 16-colour movies\n"
                      "                          are never compressed\n"
                      "  --quality Q             compression quality, 0..10000 (default 7500)\n"
                      "  --keyframes N           a key frame every N frames (default 1: every frame; 0 lets\n"
                      "                          the codec choose)\n"
                      "  --datarate BYTES        the data rate to aim for, in bytes per second\n"
                      "  --no-palette-changes    keep the first image's colour table for the whole movie\n"
                      "  --jpeg-colors N         decode JPEG images to N colours, 2..256, with the quantizer\n"
                      "                          Framestead's JPEG decoding options use (default: full colour)\n"
                      "  -h, --help              show this text\n"
                      "\n"
                      "exit status: 0 the movie was built, 1 the build failed or an image could not be written,\n"
                      "2 bad arguments; stopped by a signal: that signal\n"
                      "\n"
                      "examples:\n"
                      "  avibatch make --fps 8 --repeat 3,1,2 a.bmp b.bmp c.jpg -o walk.avi\n"
                      "  avibatch make --colors 256 --effect scale --effect-color 4080FF *.jpg -o blue.avi\n"
                      "  avibatch make --colors true --compress MJPG --quality 9000 shots/*.jpg -o shots.avi\n"
                      "  avibatch make --colors 16 --select 2,4 a.bmp b.bmp c.bmp d.bmp -o even.avi\n"
                      "  avibatch make --colors 256 --list frames.lst -o frames.avi\n";

// The --fps range; its top, 10000, fits the 16-bit value BatchHost hands the pipeline, so the cast
// there keeps the number.
constexpr int kMinFps = 1;
constexpr int kMaxFps = 10000;
constexpr long long kMaxQuality = 10000;
// The largest signed 32-bit value: the top of --select, --keyframes and --datarate, so each fits
// the DWORD it is cast to in buildMovie.
constexpr long long kMaxDword31 = 0x7FFFFFFF;
// In colour reference form, 0x00BBGGRR, with all three channels equal; it is the C0C0C0 default
// the help text names.
constexpr std::uint32_t kDefaultEffectColor = 0x00C0C0C0;

// The words of --colors and what the build commands call them.
struct ColorChoice {
    // The word --colors takes.
    std::string_view word;
    // Together with colorDepth, must equal a MakeCommand's fields for matchingCommand to find it.
    bool convertEachImage;
    std::int16_t colorDepth;
};
// The first entry is the default MakeRequest::colors points to, so "first" must stay in front.
constexpr ColorChoice kColorChoices[] = {
    {"first", false, kColorDepthTrueColor}, {"2", true, kColorDepthTwoColors},
    {"16", true, kColorDepthSixteenColors}, {"256", true, kColorDepth256Colors},
    {"true", true, kColorDepthTrueColor},
};

struct EffectChoice {
    std::string_view word;
    // Compared with MakeCommand::colorEffect; a request with no effect compares kColorEffectNone
    // instead.
    std::uint8_t code;
};
constexpr EffectChoice kEffectChoices[] = {
    {"negative", kColorEffectNegative},    {"random", kColorEffectRandomColor},   {"scale", kColorEffectColorScale},
    {"maximum", kColorEffectMaximumColor}, {"adjust", kColorEffectAdjustToColor},
};

// The effects that take a colour; checkCombination uses it to refuse --effect-color with negative
// or random.
bool effectNeedsColor(std::uint8_t code)
{
    return code == kColorEffectColorScale || code == kColorEffectMaximumColor || code == kColorEffectAdjustToColor;
}

// Everything the command line asked for.
struct MakeRequest {
    // Parsing goes on after -h, so a bad option later on the line is still reported instead of the
    // help text.
    bool help = false;
    // Operands in the order given; the movie's frames follow this order.
    std::vector<std::string> images;
    // "-" is stored as /dev/stdin, which the list reader then opens like any file.
    std::string listName;
    std::string output;
    int fps = 15;
    // Never null: it always points into kColorChoices.
    const ColorChoice* colors = &kColorChoices[0];
    // Null when no --effect was given.
    const EffectChoice* effect = nullptr;
    std::optional<std::uint32_t> effectColor; // a colour reference, 0x00BBGGRR
    // Counts by position; positions past the end of this vector last one frame.
    std::vector<long long> repeats;
    // 1-based, as typed; checkCombination keeps each within the number of images.
    std::vector<long long> selection;
    // An empty optional keeps the compression chooser's own default for that setting.
    std::optional<FOURCC> compressor;
    std::optional<long long> quality;
    std::optional<long long> keyFrames;
    std::optional<long long> dataRate;
    bool paletteChanges = true;
    std::optional<long long> jpegColors; // quantized JPEG decoding; none: full colour
};

// Reads the option `scan` stands on (and its value) into `request`; false, with scan.problem()
// saying why, when it is unknown or its value is not one it takes.
bool parseOption(OptionScanner& scan, MakeRequest& request)
{
    // The scanner's name of the option it stands on, compared against each spelling below.
    const std::string& name = scan.name();
    // Holds the raw value of options whose value is parsed here rather than by the scanner.
    std::string value;
    if (name == "-h" || name == "--help") {
        request.help = true;
        return true;
    }
    if (name == "-o" || name == "--output")
        return scan.takeFileName(request.output);
    if (name == "--list") {
        if (!scan.takeFileName(request.listName))
            return false;
        // Lets "--list -" read the names from standard input through the same open call as a named
        // list.
        if (request.listName == "-")
            request.listName = "/dev/stdin";
        return true;
    }
    if (name == "--fps") {
        // takeNumber yields nothing, with the problem recorded, for values outside 1..10000, so
        // request.fps is only changed on success.
        const std::optional<long long> fps = scan.takeNumber(kMinFps, kMaxFps, "a whole number from 1 to 10000");
        if (fps)
            request.fps = static_cast<int>(*fps);
        return fps.has_value();
    }
    // On a match takeChoice points request.colors at the table entry; a word not in the table
    // leaves it and fails.
    if (name == "--colors")
        return scan.takeChoice(kColorChoices, request.colors, "2, 16, 256, true or first");
    if (name == "--effect")
        return scan.takeChoice(kEffectChoices, request.effect, "negative, random, scale, maximum or adjust");
    if (name == "--effect-color") {
        if (!scan.takeValue(value))
            return false;
        request.effectColor = parseColor(value);
        // When parseColor gives nothing, rejectValue records why, and its result is what this
        // returns.
        return request.effectColor || scan.rejectValue("a colour as six hex digits RRGGBB", value);
    }
    // The upper bound is the frame list's own limit on flips.
    if (name == "--repeat")
        return scan.takeList(1, FrameList::kMaxFlips, request.repeats, "counts from 1 to 32767 like 3,1,2");
    if (name == "--select")
        return scan.takeList(1, kMaxDword31, request.selection, "positions from 1 up like 1,3");
    if (name == "--compress") {
        if (!scan.takeValue(value))
            return false;
        request.compressor = parseFourcc(value);
        return request.compressor || scan.rejectValue("a codec code of 1 to 4 characters like MJPG", value);
    }
    // The optional is overwritten with the parse result, so a rejected value leaves it empty, and
    // has_value reports success.
    if (name == "--quality")
        return (request.quality = scan.takeNumber(0, kMaxQuality, "a whole number from 0 to 10000")).has_value();
    if (name == "--keyframes")
        return (request.keyFrames = scan.takeNumber(0, kMaxDword31, "a whole number of frames")).has_value();
    if (name == "--datarate")
        return (request.dataRate = scan.takeNumber(0, kMaxDword31, "a whole number of bytes per second")).has_value();
    if (name == "--jpeg-colors")
        return (request.jpegColors = scan.takeNumber(2, 256, "a number of colours from 2 to 256")).has_value();
    // Only the bare flag is taken; "--no-palette-changes=x" falls through to rejectOption.
    if (name == "--no-palette-changes" && !scan.hasAttachedValue()) {
        request.paletteChanges = false;
        return true;
    }
    // Any other name, including a known flag given an attached value it does not take.
    return scan.rejectOption();
}

// Parses `arguments` into `request`; on a problem, says what is wrong in `problem`.
bool parseArguments(const std::vector<std::string>& arguments, MakeRequest& request, std::string& problem)
{
    OptionScanner scan(arguments);
    while (scan.next()) {
        // Anything not an option is an image name.
        if (scan.isOperand()) {
            request.images.push_back(scan.word());
        } else if (!parseOption(scan, request)) {
            // Parsing stops at the first bad option; later words are not looked at.
            problem = scan.problem();
            return false;
        }
    }
    return true;
}

// The combinations the build commands do not offer. Empty when the request makes sense.
std::string checkCombination(const MakeRequest& request)
{
    // The checks run in order and the first that fails gives the message, so a missing -o is
    // reported before anything else.
    const bool fromList = !request.listName.empty();
    if (request.output.empty())
        return "the movie's name is missing: give -o OUT.avi";
    if (fromList && !request.images.empty())
        return "--list cannot be combined with image files";
    if (fromList && !request.repeats.empty())
        return "--list cannot be combined with --repeat (every listed image lasts one frame)";
    if (fromList && !request.selection.empty())
        return "--list cannot be combined with --select";
    // A list supplies its names only at build time, so it is exempt from needing image operands.
    if (!fromList && request.images.empty())
        return "no images given: name image files or give --list LIST";
    if (request.effect != nullptr && !request.colors->convertEachImage)
        return "--effect needs --colors 2, 16, 256 or true";
    if (request.effect != nullptr && fromList)
        return "--effect cannot be combined with --list";
    if (request.effect != nullptr && !request.selection.empty())
        return "--effect cannot be combined with --select";
    // Also catches --effect-color with no --effect at all.
    if (request.effectColor && (request.effect == nullptr || !effectNeedsColor(request.effect->code)))
        return "--effect-color goes with --effect scale, maximum or adjust";
    if (!request.selection.empty() && !request.colors->convertEachImage)
        return "--select needs --colors 2, 16, 256 or true";
    if (!request.compressor && (request.quality || request.keyFrames || request.dataRate))
        return "--quality, --keyframes and --datarate go with --compress";
    // Fewer counts than images is allowed: with --repeat 3,1 and three images, the third lasts one
    // frame.
    if (request.repeats.size() > request.images.size())
        return "--repeat gives " + std::to_string(request.repeats.size()) + " counts for " +
               std::to_string(request.images.size()) + " images";
    // takeList already holds each position at 1 or more, so after this every position minus one is
    // a valid index into the images.
    for (const long long position : request.selection) {
        if (position > static_cast<long long>(request.images.size()))
            return "--select position " + std::to_string(position) + " is past the last of " +
                   std::to_string(request.images.size()) + " images";
    }
    return {};
}

// The build command of the table that makes what the request asks for.
const MakeCommand* matchingCommand(const MakeRequest& request)
{
    // A list wins over a selection, though checkCombination has already refused the two together.
    const BuildSource source = !request.listName.empty()   ? BuildSource::ListFile
                               : request.selection.empty() ? BuildSource::AllPositions
                                                           : BuildSource::Selection;
    const std::uint8_t effect = request.effect != nullptr ? request.effect->code : kColorEffectNone;
    // The first table entry whose source, conversion, depth and effect all match is used. Where
    // two entries make the same movie, as the selection submenu and popup menu items do, the
    // earlier one in the table wins.
    for (const MakeCommand& command : makeCommands()) {
        if (command.source == source && command.convertEachImage == request.colors->convertEachImage &&
            command.colorDepth == request.colors->colorDepth && command.colorEffect == effect)
            return findMakeCommand(command.menu);
    }
    return nullptr;
}

// The dialogs, answered from the command line; message boxes become lines.
class BatchPrompter : public Prompter {
public:
    BatchPrompter(ConsoleProgress& console, const MakeRequest& request) : m_console(console), m_request(request) {}
    void showMessage(const std::string& text) override { m_console.printLine("avibatch: " + text); }
    void showWarning(const std::string& text) override { m_console.printLine("avibatch: warning: " + text); }
    void beep() override {}
    // The dialog settings are ignored, so no overwrite question is ever asked; the pipeline is
    // also told not to ask.
    std::string askSaveFileName(const SaveRequest&) override { return m_request.output; }
    std::string askOpenFileName(const OpenRequest&) override { return m_request.listName; }
    // Never returns an empty answer, so BuildAVI never cancels at the colour step.
    std::optional<std::uint32_t> askColor(std::uint32_t) override
    {
        return m_request.effectColor.value_or(kDefaultEffectColor);
    }

private:
    // Both references point at locals of buildMovie that outlive the prompter.
    ConsoleProgress& m_console;
    const MakeRequest& m_request;
};

class BatchHost : public BuildHost {
public:
    // The fps was held to 1..10000 by parsing, so the 16-bit cast keeps it.
    explicit BatchHost(int fps) : m_fps(static_cast<std::int16_t>(fps)) {}
    // There are no window controls to enable or disable.
    void setBuildMode(bool) override {}
    // A signal that asks the program to stop is the cancel button here.
    void processMessages() override
    {
        // Checked each time the pipeline yields, after opening the movie and after every frame, so
        // a signal ends the build at the next frame. Before setPipeline there is nothing to
        // cancel.
        if (stopSignal() != 0 && m_pipeline != nullptr)
            m_pipeline->CancelFlag = true;
    }
    std::int16_t fpsSpinValue() override { return m_fps; }
    // The null owner goes through Options.OwnerWindow to the writer.
    void* ownerWindow() override { return nullptr; }
    void setPipeline(BuildPipeline& pipeline) { m_pipeline = &pipeline; }

private:
    // The fps the pipeline reads as if from the window's spin edit.
    std::int16_t m_fps;
    BuildPipeline* m_pipeline = nullptr;
};

// Repeat counts go in the way the window stores them: the position alone selected and current,
// then its value typed into the flips spin edit.
void setRepeatCounts(FrameList& frames, const std::vector<long long>& repeats)
{
    // Each count goes through the same spin-edit handler the window uses, which acts on the
    // selected and current item.
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        // An image without its own count already lasts one frame, as the help text says, so ones
        // need no handler call.
        if (repeats[i] == 1)
            continue;
        const int position = static_cast<int>(i);
        // Only this position may be selected, or the count would also reach others that are
        // selected.
        frames.names().SelectNone();
        frames.names().setSelected(position, true);
        frames.names().setCurrentItem(position);
        frames.FlipSpinChange(std::to_string(repeats[i]));
    }
    // Clears the selection and the current item, so the last position given a count is not left
    // selected for a --select build, whose positions are set next.
    frames.names().SelectNone();
    frames.names().setCurrentItem(-1);
}

int buildMovie(const MakeRequest& request, const MakeCommand& command, std::FILE* err)
{
    // The labels and gauge print through this console to err instead of updating a window.
    ConsoleProgress console(err);
    PrintingLabel commentLabel(console);
    PrintingLabel paletteLabel(console);
    BarGauge gauge(console);

    FrameList frames;
    // Names are appended whether or not they exist; the pipeline reports and skips the missing
    // ones when it reaches them.
    for (const std::string& image : request.images)
        frames.AppendFrame(image, false);
    setRepeatCounts(frames, request.repeats);
    for (const long long position : request.selection)
        frames.names().setSelected(static_cast<int>(position - 1), true);

    // Starts from the chooser's defaults, which value_or keeps for any setting not given.
    ScriptedCompressionChooser::Answer answer;
    if (request.compressor)
        answer.fccHandler = *request.compressor;
    answer.quality = static_cast<DWORD>(request.quality.value_or(answer.quality));
    // Every frame a key frame unless asked otherwise, so that a player can start anywhere.
    answer.keyFrameEvery = static_cast<DWORD>(request.keyFrames.value_or(1));
    answer.bytesPerSecond = static_cast<DWORD>(request.dataRate.value_or(answer.bytesPerSecond));
    // Declared before the pipeline, so both replacements stay installed until after the pipeline
    // is destroyed, and then put back what was there.
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    BatchPrompter batchPrompter(console, request);
    const ScopedPrompter scopedPrompter(batchPrompter);

    // A script asking for a true-colour movie expects it to look like its photos: JPEG images
    // decode at full colour unless a number of colours is asked for.
    // The options are process-wide: the caller's come back when the build is over.
    struct RestoreJpegOptions {
        // The copy is taken before the options are changed below, and the destructor puts it back
        // also when the build throws.
        JpegDecodeOptions saved = jpegDecodeOptions();
        ~RestoreJpegOptions() { jpegDecodeOptions() = saved; }
    } const restoreJpegOptions;
    JpegDecodeOptions& jpeg = jpegDecodeOptions();
    // Starts from the defaults so no setting of the caller's leaks in. For example, --jpeg-colors
    // 64 gives Quantize true and Colors 64; without it, Quantize false and Colors 0.
    jpeg = JpegDecodeOptions{};
    jpeg.Quantize = request.jpegColors.has_value();
    jpeg.Colors = static_cast<int>(request.jpegColors.value_or(0));

    BatchHost host(request.fps);
    TDIB working;
    BuildPipeline pipeline(frames, working, host);
    // The host needs the pipeline to cancel it, so the link is made before any build step can call
    // processMessages.
    host.setPipeline(pipeline);
    // The chooser is consulted only when --compress was given.
    pipeline.Options.AskForCompression = request.compressor.has_value();
    pipeline.Options.WritePaletteChanges = request.paletteChanges;
    // The command line names the file to replace; there is nobody to ask.
    pipeline.OverwriteWarnings = false;
    // No player is started on the finished movie.
    pipeline.SpawnPlayer = false;
    // Only the first answer: BuildAVI asks the prompter, which gives the same colour.
    pipeline.EffectColor = request.effectColor.value_or(kDefaultEffectColor);
    // Labels left null (file name, size, decode, image number) are skipped by setLabel, so only
    // comments, palette notes and the gauge are printed.
    pipeline.Labels.CommentLabel = &commentLabel;
    pipeline.Labels.PaletteLabel = &paletteLabel;
    pipeline.Labels.BuildGauge = &gauge;

    // A signal that arrived before the build leaves the output file untouched.
    if (stopSignal() != 0)
        return kBatchMakeFailed;
    // List commands go through the open-file dialog, which BatchPrompter answers with listName.
    if (command.source == BuildSource::ListFile)
        pipeline.MakeMovieFromFileList(command);
    else
        pipeline.MakeMovie(command);
    // Ends the progress output before any closing message is printed.
    console.finish();

    // CancelFlag covers a signal, a refused name and every stopBuild message; WriteFailed covers
    // frames or a close that failed.
    if (pipeline.CancelFlag || pipeline.WriteFailed)
        return kBatchMakeFailed;
    std::error_code error;
    // A build can end with neither flag set and still write nothing. With an error_code, exists
    // reports false on an error too, which counts as not written.
    if (!std::filesystem::exists(request.output, error)) {
        console.printLine("avibatch: " + request.output + " was not written");
        return kBatchMakeFailed;
    }
    return kBatchMakeBuilt;
}

int badArguments(std::FILE* err, const std::string& problem)
{
    // Each problem is followed by a pointer to the help text; the status is always 2.
    std::fprintf(err, "avibatch: make: %s\navibatch: see avibatch --help\n", problem.c_str());
    return kBatchMakeBadArguments;
}

} // namespace

const char* batchMakeUsage()
{
    return kUsage;
}

int runBatchMake(const std::vector<std::string>& arguments, std::FILE* err)
{
    try {
        MakeRequest request;
        std::string problem;
        // Bad options are reported before -h is honoured, so "-h --bogus" is an error.
        if (!parseArguments(arguments, request, problem))
            return badArguments(err, problem);
        // Help is checked before the combination checks, so "-h" alone, without -o or images,
        // prints the text and succeeds.
        if (request.help) {
            std::fputs(kUsage, stdout);
            return kBatchMakeBuilt;
        }
        problem = checkCombination(request);
        if (!problem.empty())
            return badArguments(err, problem);
        // A null command means the table has no entry for this pairing of colours, effect and
        // source.
        const MakeCommand* command = matchingCommand(request);
        if (command == nullptr)
            return badArguments(err, "no build command makes this combination of --colors, --effect and source");
        return buildMovie(request, *command, err);
    } catch (const std::exception& error) {
        std::fprintf(err, "avibatch: make failed: %s\n", error.what());
        return kBatchMakeFailed;
    }
}
