/*
 * Turns the words after "join" into a JoinRequest, checks them against the table of build commands
 * from mergeCommands(), and runs the matching command through MergeMaker. Control goes
 * runBatchJoin, then parseArguments and parseOption, then checkCombination, then matchingCommand,
 * then joinMovies. In joinMovies, JoinPrompter, JoinHost, ListCaption and a
 * ScriptedCompressionChooser stand in for the dialogs, the main window, its caption and the
 * compression dialog. The error messages and the help text are built from that same table, so they
 * name only the depths and effects some command offers. Every path ends in one of the three
 * kBatchJoin exit statuses.
 */
#include "merger/batchjoin.h"

#include "merger/mergebuild.h"
#include "merger/mergecommands.h"
#include "merger/mergeeffects.h"
#include "merger/mergelistfile.h"
#include "merger/sourcefacts.h"
#include "platform/batchconsole.h"
#include "platform/compressionchooser.h"
#include "platform/fileidentity.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

// The range --fps accepts, and the rate used when --fps is absent.
constexpr int kMinFps = 1;
constexpr int kMaxFps = 65000;
constexpr int kDefaultFps = 24;
// The movie's size on the command line: what a DIB header and the writer accept, beyond the
// window's spin edits (1024 x 768), since a script may want any size.
constexpr long long kMaxSide = 32767;
// The --quality bound; kMaxDword31 is the largest positive 32-bit signed value, so --keyframes and
// --datarate survive the DWORD casts in joinMovies.
constexpr long long kMaxQuality = 10000;
constexpr long long kMaxDword31 = 0x7FFFFFFF;

// Maps a --colors word to the depth that MergeCommand rows are matched on.
struct DepthChoice {
    std::string_view word;
    int depth; // as the build commands count it: 2, 16, 256, or 0 for true colour
};
// The order here is the order offeredDepths lists the words in; kTrueColor picks the default by
// position 3, so reordering the array means updating it too.
constexpr DepthChoice kDepthChoices[] = {{"2", 2}, {"16", 16}, {"256", 256}, {"true", 0}};
constexpr const DepthChoice* kTrueColor = &kDepthChoices[3];

// "a", "a or b", "a, b or c".
std::string spokenList(const std::vector<std::string_view>& words)
{
    // Example: {"2", "16", "256"} gives "2, 16 or 256"; one word stands alone; an empty list gives
    // "".
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// The transforms the build commands offer, in menu order, each once.
std::vector<MergeEffect> offeredEffects()
{
    // Deduplicated by a linear search, so each effect keeps the position of its first row in
    // mergeCommands().
    std::vector<MergeEffect> effects;
    for (const MergeCommand& command : mergeCommands()) {
        if (command.effect && std::find(effects.begin(), effects.end(), *command.effect) == effects.end())
            effects.push_back(*command.effect);
    }
    return effects;
}

// The --colors words of the build commands that `accepts`, in the order of --colors.
template <typename Accepts> std::string offeredDepths(Accepts accepts)
{
    // A depth's word is listed when at least one command at that depth passes `accepts`.
    std::vector<std::string_view> words;
    for (const DepthChoice& choice : kDepthChoices) {
        const auto commands = mergeCommands();
        if (std::any_of(commands.begin(), commands.end(),
                        [&](const MergeCommand& command) { return command.depth == choice.depth && accepts(command); }))
            words.push_back(choice.word);
    }
    return spokenList(words);
}

// Everything the command line asked for.
struct JoinRequest {
    bool help = false;
    std::vector<std::string> sources;
    std::string listName;
    std::string output;
    int fps = kDefaultFps;
    int width = 0; // 0: the first source's size
    int height = 0;
    // Always points into kDepthChoices, never null: matchingCommand dereferences it.
    const DepthChoice* colors = kTrueColor;
    std::optional<MergeEffect> effect;
    std::vector<std::uint32_t> effectColors; // colour references 0x00BBGGRR, in the order given
    std::optional<FOURCC> compressor;
    // An absent optional leaves the chooser's own default in joinMovies.
    std::optional<long long> quality;
    std::optional<long long> keyFrames;
    std::optional<long long> dataRate;
    bool paletteChanges = true;
};

// "640x480" (or "640X480"): both sides in 1..kMaxSide.
bool parseSize(std::string_view text, int& width, int& height)
{
    // The first 'x' or 'X' splits the text; everything after it must parse as the height. Example:
    // "640x480" sets 640 and 480; "640" and "x480" fail.
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos)
        return false;
    const std::optional<long long> w = parseWhole(text.substr(0, cross), 1, kMaxSide);
    const std::optional<long long> h = parseWhole(text.substr(cross + 1), 1, kMaxSide);
    if (!w || !h)
        return false;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

std::string effectWords()
{
    std::vector<std::string_view> words;
    for (const MergeEffect effect : offeredEffects())
        words.push_back(mergeEffectWord(effect));
    return spokenList(words);
}

// Reads the option `scan` stands on (and its value) into `request`; false, with scan.problem()
// saying why, when it is unknown or its value is not one it takes.
bool parseOption(OptionScanner& scan, JoinRequest& request)
{
    // The option word itself; values are taken through scan's take calls.
    const std::string& name = scan.name();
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
        // "-" becomes /dev/stdin, so ReadMergeList reads the list from standard input.
        if (request.listName == "-")
            request.listName = "/dev/stdin";
        return true;
    }
    if (name == "--fps") {
        // A rejected value leaves the default rate, and the false result stops parsing.
        const std::optional<long long> fps = scan.takeNumber(kMinFps, kMaxFps, "a whole number from 1 to 65000");
        if (fps)
            request.fps = static_cast<int>(*fps);
        return fps.has_value();
    }
    if (name == "--size") {
        if (!scan.takeValue(value))
            return false;
        // When the text does not parse, rejectValue records the problem and its result is
        // returned.
        return parseSize(value, request.width, request.height) ||
               scan.rejectValue("a width and height from 1 to 32767 like 640x480", value);
    }
    if (name == "--colors")
        return scan.takeChoice(kDepthChoices, request.colors, "2, 16, 256 or true");
    if (name == "--effect") {
        if (!scan.takeValue(value))
            return false;
        // A known effect that no command offers is refused like an unknown word.
        request.effect = mergeEffectFromWord(value);
        const std::vector<MergeEffect> offered = offeredEffects();
        if (request.effect && std::find(offered.begin(), offered.end(), *request.effect) != offered.end())
            return true;
        return scan.rejectValue("one of " + effectWords(), value);
    }
    if (name == "--effect-color") {
        if (!scan.takeValue(value))
            return false;
        // Each occurrence appends, and the order matters: JoinPrompter answers the colour dialogs
        // in this order.
        const std::optional<std::uint32_t> color = parseColor(value);
        if (color)
            request.effectColors.push_back(*color);
        return color || scan.rejectValue("a colour as six hex digits RRGGBB", value);
    }
    if (name == "--compress") {
        if (!scan.takeValue(value))
            return false;
        request.compressor = parseFourcc(value);
        return request.compressor || scan.rejectValue("a codec code of 1 to 4 characters like MJPG", value);
    }
    if (name == "--quality")
        return (request.quality = scan.takeNumber(0, kMaxQuality, "a whole number from 0 to 10000")).has_value();
    if (name == "--keyframes")
        return (request.keyFrames = scan.takeNumber(0, kMaxDword31, "a whole number of frames")).has_value();
    if (name == "--datarate")
        return (request.dataRate = scan.takeNumber(0, kMaxDword31, "a whole number of bytes per second")).has_value();
    // A flag: written with an attached value, it falls through to rejectOption.
    if (name == "--no-palette-changes" && !scan.hasAttachedValue()) {
        request.paletteChanges = false;
        return true;
    }
    return scan.rejectOption();
}

bool parseArguments(const std::vector<std::string>& arguments, JoinRequest& request, std::string& problem)
{
    OptionScanner scan(arguments);
    // Operands gather as sources in command-line order; the first refused option ends parsing,
    // with scan's problem text.
    while (scan.next()) {
        if (scan.isOperand()) {
            request.sources.push_back(scan.word());
        } else if (!parseOption(scan, request)) {
            problem = scan.problem();
            return false;
        }
    }
    return true;
}

// The row of the "&Make " menu that makes what the request asks for; null for none.
const MergeCommand* matchingCommand(const JoinRequest& request)
{
    // The first row whose depth, compression and effect all equal the request's; optional
    // comparison means a request with no effect matches only rows without one.
    const bool compressed = request.compressor.has_value();
    for (const MergeCommand& command : mergeCommands()) {
        if (command.depth == request.colors->depth && command.compressed == compressed &&
            command.effect == request.effect)
            return &command;
    }
    return nullptr;
}

// How many --effect-color values the colour dialogs of `command` take.
std::size_t colorsAsked(const MergeCommand& command)
{
    // The count of colours that MakeMovie asks for; the closing return covers values outside the
    // enumeration.
    switch (command.dialogs) {
    case MergeColorDialogs::None:
        return 0;
    case MergeColorDialogs::OneColor:
        return 1;
    case MergeColorDialogs::TwoColors:
        return 2;
    }
    return 0;
}

// What is wrong with colours given to an effect that asks for none: the effects that do.
std::string colorlessEffectProblem()
{
    // Names only effects that have at least one row asking for a colour.
    std::vector<std::string_view> words;
    for (const MergeEffect effect : offeredEffects()) {
        const auto commands = mergeCommands();
        if (std::any_of(commands.begin(), commands.end(), [&](const MergeCommand& command) {
                return command.effect == effect && command.dialogs != MergeColorDialogs::None;
            }))
            words.push_back(mergeEffectWord(effect));
    }
    return "--effect-color goes only with --effect " + spokenList(words);
}

// The combinations the menu does not offer, and what is missing. Empty when the request makes sense.
std::string checkCombination(const JoinRequest& request)
{
    // The checks run in this order and the first that fails is the one reported, so a missing -o
    // hides every later problem.
    if (request.output.empty())
        return "the movie's name is missing: give -o OUT.avi";
    if (!request.listName.empty() && !request.sources.empty())
        return "--list cannot be combined with AVI files";
    if (request.listName.empty() && request.sources.empty())
        return "no AVI files given: name AVI files or give --list LIST";
    if (request.compressor && request.effect)
        return "--compress cannot be combined with --effect: transformed movies are written uncompressed";
    if (!request.compressor && (request.quality || request.keyFrames || request.dataRate))
        return "--quality, --keyframes and --datarate go with --compress";
    // A compressor with a depth that no compressed row has; the message lists the depths
    // compressed rows take.
    if (request.compressor && matchingCommand(request) == nullptr)
        return "--compress needs --colors " +
               offeredDepths([](const MergeCommand& command) { return command.compressed; });
    if (request.effect) {
        const MergeEffect effect = *request.effect;
        const MergeCommand* command = matchingCommand(request);
        // The effect exists but not at this depth.
        if (command == nullptr)
            return "--effect " + std::string(mergeEffectWord(effect)) + " needs --colors " +
                   offeredDepths([&](const MergeCommand& row) { return row.effect == effect; });
        // The colour count must match exactly. Example: CustomColors (two dialogs) with one
        // --effect-color gives "needs two --effect-color RRGGBB, not 1".
        const std::size_t wanted = colorsAsked(*command);
        if (wanted != request.effectColors.size()) {
            if (wanted == 0)
                return colorlessEffectProblem();
            return "--effect " + std::string(mergeEffectWord(effect)) + " needs " +
                   (wanted == 1 ? "one --effect-color RRGGBB" : "two --effect-color RRGGBB") + ", not " +
                   std::to_string(request.effectColors.size());
        }
    } else if (!request.effectColors.empty()) {
        return colorlessEffectProblem();
    }
    return {};
}

// The dialogs, answered from the command line; message boxes become lines.
class JoinPrompter : public Prompter {
public:
    // The colours are copied into a queue that askColor drains from the front.
    JoinPrompter(ConsoleProgress& console, const JoinRequest& request)
        : m_console(console), m_output(request.output),
          m_colors(request.effectColors.begin(), request.effectColors.end())
    {}
    void showMessage(const std::string& text) override { m_console.printLine("avibatch: " + text); }
    void showWarning(const std::string& text) override { m_console.printLine("avibatch: warning: " + text); }
    void beep() override {}
    // The save dialog is answered with the -o name; an open dialog gets an empty name, which reads
    // as a cancel.
    std::string askSaveFileName(const SaveRequest&) override { return m_output; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    // The colours in the order they were given: the first answers the first dialog.
    std::optional<std::uint32_t> askColor(std::uint32_t) override
    {
        // Once the queue is empty the answer is nullopt, which MakeMovie treats as a cancelled
        // dialog.
        if (m_colors.empty())
            return std::nullopt;
        const std::uint32_t color = m_colors.front();
        m_colors.pop_front();
        return color;
    }

private:
    ConsoleProgress& m_console;
    std::string m_output;
    std::deque<std::uint32_t> m_colors;
};

// The main window's side of a build: its spin edits hold the command line's rate and size, the
// progress window is the console, and a stop signal is its cancel button.
class JoinHost : public MergeHost {
public:
    // totalFrames comes from countFrames and is used only for the percentage.
    JoinHost(ConsoleProgress& console, const JoinRequest& request, std::int64_t totalFrames)
        : m_console(console), m_comment(console), m_paletteLabel(console), m_fps(request.fps), m_width(request.width),
          m_height(request.height), m_totalFrames(totalFrames)
    {}

    void setBuildMode(bool) override {}
    // Called by MergeBuild after each frame, whether it was written or failed. A caught stop
    // signal sets Cancelled, which ends the frame loop. The percentage is computed in 64 bits: 50
    // frames of 200 gives 25. Nothing happens before createProgressWindow or after
    // closeProgressWindow.
    void processMessages() override
    {
        if (m_build == nullptr)
            return;
        if (stopSignal() != 0)
            m_build->Cancelled = true;
        if (m_totalFrames > 0)
            m_console.setPercent(static_cast<int>(std::int64_t{m_build->FramePosition} * 100 / m_totalFrames));
    }
    int fpsSpinValue() override { return m_fps; }
    void setFpsSpinValue(int value) override { m_fps = value; }
    // A width or height of 0 (no --size) makes writeFrames take the first source's size.
    int widthSpinValue() override { return m_width; }
    int heightSpinValue() override { return m_height; }
    void* ownerWindow() override { return nullptr; }
    // The labels that tell of a new source or a problem become lines; the ones that count every
    // frame are left out (the bar shows how far the join is).
    void createProgressWindow(MergeBuild& build) override
    {
        // The build's address is kept for processMessages until closeProgressWindow clears it.
        m_build = &build;
        build.Labels.Comment = &m_comment;
        build.Labels.PalLabel = &m_paletteLabel;
    }
    // Shows the bar at 0% when writing begins.
    void showProgressWindow() override { m_console.setPercent(0); }
    void closeProgressWindow() override
    {
        m_console.finish();
        m_build = nullptr;
    }

private:
    ConsoleProgress& m_console;
    PrintingLabel m_comment;
    PrintingLabel m_paletteLabel;
    MergeBuild* m_build = nullptr;
    int m_fps;
    int m_width;
    int m_height;
    std::int64_t m_totalFrames;
};

// The window caption that reading a list writes on: each line's fate becomes a line here; the
// program's title, which the reading puts back at the end, says nothing on a console.
class ListCaption : public TextLabel {
public:
    explicit ListCaption(ConsoleProgress& console) : m_console(console) {}
    void setText(const std::string& text) override
    {
        // Every text is kept so text() returns it, but only texts other than the title are
        // printed.
        m_text = text;
        if (text != kWindowTitle)
            m_console.printLine(text);
    }
    std::string text() const override { return m_text; }

private:
    static constexpr std::string_view kWindowTitle = "Splicery";
    ConsoleProgress& m_console;
    std::string m_text;
};

// The frames the join will take from `sources`, so that the bar can say how far it is: the
// length of each one's video stream, 0 for a source that does not open or has none.
std::int64_t countFrames(const std::vector<std::string>& sources)
{
    // Clamped at 0 so a source that reports a negative length cannot lower the total.
    std::int64_t total = 0;
    for (const std::string& name : sources)
        total += std::max<long long>(0, readSourceFacts(name).frames);
    return total;
}

int joinMovies(const JoinRequest& request, const MergeCommand& command, std::FILE* err)
{
    ConsoleProgress console(err);
    // Fields not set from the command line keep the Answer's defaults.
    ScriptedCompressionChooser::Answer answer;
    if (request.compressor)
        answer.fccHandler = *request.compressor;
    answer.quality = static_cast<DWORD>(request.quality.value_or(answer.quality));
    // Every frame a key frame unless asked otherwise, as the uncompressed movies have them.
    answer.keyFrameEvery = static_cast<DWORD>(request.keyFrames.value_or(1));
    answer.bytesPerSecond = static_cast<DWORD>(request.dataRate.value_or(answer.bytesPerSecond));
    ScriptedCompressionChooser chooser(answer);
    // The scoped objects install the chooser and prompter for the rest of this call; being
    // declared after them, they are destroyed before them.
    const ScopedCompressionChooser scopedChooser(chooser);
    JoinPrompter joinPrompter(console, request);
    const ScopedPrompter scopedPrompter(joinPrompter);

    // A copy that the list reading appends to; with --list, request.sources is empty by
    // checkCombination.
    std::vector<std::string> sources = request.sources;
    if (!request.listName.empty()) {
        // The list is read whole before the movie is written, yet the finished movie would take
        // the list's name and the list would be gone.
        const std::optional<FileIdentity> target = FileIdentity::of(request.output);
        if (target && FileIdentity::of(request.listName) == target) {
            console.printLine("avibatch: Unable to write the movie to " + request.output +
                              ":\nit is the list file it is made from.");
            return kBatchJoinFailed;
        }
        ListCaption caption(console);
        MergeListReading reading;
        reading.caption = &caption;
        // Called once for each accepted line of the list, in list order.
        reading.append = [&](const std::string& name) { sources.push_back(name); };
        if (!ReadMergeList(request.listName, reading))
            return kBatchJoinFailed;
        if (sources.empty()) {
            console.printLine("avibatch: " + request.listName + " names no AVI file that exists.");
            return kBatchJoinFailed;
        }
    }

    // Frames are counted only after the list is read, so list entries count too.
    JoinHost host(console, request, countFrames(sources));
    MergeMaker maker(host);
    // With palette changes off, writeFrames also turns the colour effect off.
    maker.WritePalettes = request.paletteChanges;
    // Nobody is there to watch the movie or to be asked about replacing a file: the command line
    // names the file to replace.
    maker.AutoPlay = false;
    maker.OverwriteWarnings = false;
    maker.SaveDialogName = request.output;

    // A signal caught before the build starts ends it without touching the output.
    if (stopSignal() != 0)
        return kBatchJoinFailed;
    maker.MakeMovie(command, sources);
    console.finish();

    // Only Built goes on to check that the file exists.
    switch (maker.LastOutcome) {
    case MergeMaker::Outcome::Built:
        break;
    case MergeMaker::Outcome::Cancelled:
        console.printLine("avibatch: stopped: " + request.output + " holds the frames written so far");
        return kBatchJoinFailed;
    case MergeMaker::Outcome::Failed:
    case MergeMaker::Outcome::NothingMade:
        return kBatchJoinFailed;
    }
    // The error_code overload keeps exists from throwing; a failed check reads as not written.
    std::error_code error;
    if (!std::filesystem::exists(request.output, error)) {
        console.printLine("avibatch: " + request.output + " was not written");
        return kBatchJoinFailed;
    }
    return kBatchJoinBuilt;
}

// Prints the problem and a pointer to --help on err; the status is 2.
int badArguments(std::FILE* err, const std::string& problem)
{
    std::fprintf(err, "avibatch: join: %s\navibatch: see avibatch --help\n", problem.c_str());
    return kBatchJoinBadArguments;
}

std::string makeUsage()
{
    // The effect words for the help text's examples and --effect-color line.
    const std::string scale(mergeEffectWord(MergeEffect::CustomColorScale));
    const std::string twoColors(mergeEffectWord(MergeEffect::CustomColors));
    const std::string grey(mergeEffectWord(MergeEffect::GrayScale));
    std::string effects;
    for (const MergeEffect effect : offeredEffects()) {
        // Each effect name is indented under --effect, then padded to column 50; the resize keeps
        // at least one space after a name that is already longer.
        std::string line = "                            " + std::string(mergeEffectWord(effect));
        line.resize(std::max<std::size_t>(line.size() + 1, 50), ' ');
        effects += line + "(--colors " +
                   offeredDepths([&](const MergeCommand& command) { return command.effect == effect; }) + ")\n";
    }
    // The option list and its ranges repeat the constants and choices above, so changing one means
    // changing the text.
    return "usage: avibatch join [options] IN.avi... -o OUT.avi\n"
           "       avibatch join [options] --list LIST -o OUT.avi\n"
           "\n"
           "Joins the video of the AVI files, in the order given, or of those named in LIST (a text file\n"
           "with one AVI file name a line; \"-\" reads the list from standard input), into OUT.avi: every\n"
           "frame of every source once, drawn at the movie's size and converted to its colours. Sound is\n"
           "not copied, and the sources' own frame rates are not kept. A source that cannot be opened or\n"
           "holds no video is skipped, except the first, which gives the movie its format; list lines that\n"
           "name no file, or a file whose name does not end in .avi, are skipped. Progress and messages go\n"
           "to standard error.\n"
           "\n"
           "OUT.avi cannot be one of the sources or the list. Ctrl+C (or SIGTERM) stops the join like a\n"
           "cancel button: OUT.avi then holds the frames written so far.\n"
           "\n"
           "options:\n"
           "  -o, --output OUT.avi    the movie to write (replaced if it exists); required\n"
           "  --list LIST             take the AVI names from LIST (not with IN.avi)\n"
           "  --fps N                 frames per second, 1..65000 (default 24)\n"
           "  --size WxH              the movie's width and height, 1..32767 each (default: the first\n"
           "                          source's size); every source is stretched or shrunk to it\n"
           "  --colors C              the movie's colours: 2, 16, 256 or true (24-bit, the default)\n"
           "  --effect E              transform the colour table of every frame:\n" +
           effects + "  --effect-color RRGGBB   in hex: once for " + scale + "; twice for " + twoColors +
           ",\n"
           "                          where the first given takes colour-table entry 1 (the white of a\n"
           "                          plain 2-colour movie) and the second entry 0 (its black)\n"
           "  --compress FOURCC       compress with this codec (MJPG, MSVC, XVID, HFYU, FFV1, H264, ...;\n"
           "                          DIB for full frames); needs --colors " +
           offeredDepths([](const MergeCommand& command) { return command.compressed; }) +
           ", not with --effect\n"
           "  --quality Q             compression quality, 0..10000 (default 7500)\n"
           "  --keyframes N           a key frame every N frames (default 1: every frame; 0 lets the\n"
           "                          codec choose)\n"
           "  --datarate BYTES        the data rate to aim for, in bytes per second\n"
           "  --no-palette-changes    show every frame with the first frame's colour table\n"
           "  -h, --help              show this text\n"
           "\n"
           "exit status: 0 the movie was built, 1 no movie or a failed or stopped one, 2 bad arguments;\n"
           "stopped by a signal: that signal\n"
           "\n"
           "examples:\n"
           "  avibatch join --fps 15 intro.avi scene1.avi scene2.avi -o film.avi\n"
           "  avibatch join --size 320x240 --colors 256 --effect " +
           grey +
           " a.avi b.avi -o grey.avi\n"
           "  avibatch join --colors 2 --effect " +
           twoColors +
           " --effect-color FFFF00 --effect-color 000080 \\\n"
           "                a.avi -o duo.avi\n"
           "  avibatch join --compress MJPG --quality 9000 --list reels.lst -o reels.avi\n";
}

} // namespace

const char* batchJoinUsage()
{
    // Built once on first call; the static keeps the returned pointer valid for the program's
    // life.
    static const std::string usage = makeUsage();
    return usage.c_str();
}

int runBatchJoin(const std::vector<std::string>& arguments, std::FILE* err)
{
    // Any std::exception from parsing, reading or building becomes status 1 with its message.
    try {
        JoinRequest request;
        std::string problem;
        if (!parseArguments(arguments, request, problem))
            return badArguments(err, problem);
        // Help wins over every combination check once parsing succeeds; it goes to stdout with
        // status 0.
        if (request.help) {
            std::fputs(batchJoinUsage(), stdout);
            return kBatchJoinBuilt;
        }
        problem = checkCombination(request);
        if (!problem.empty())
            return badArguments(err, problem);
        // Still null when no compressor and no effect are asked for but the depth has no plain
        // row.
        const MergeCommand* command = matchingCommand(request);
        if (command == nullptr)
            return badArguments(err, "no build command makes this combination of --colors, --effect and --compress");
        return joinMovies(request, *command, err);
    } catch (const std::exception& error) {
        std::fprintf(err, "avibatch: join failed: %s\n", error.what());
        return kBatchJoinFailed;
    }
}
