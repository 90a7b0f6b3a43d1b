#include "builder/batchmake.h"

#include "builder/buildpipeline.h"
#include "builder/framelist.h"
#include "builder/listfile.h"
#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "imaging/jpegoptions.h"
#include "platform/compressionchooser.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace {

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

constexpr int kMinFps = 1;
constexpr int kMaxFps = 10000;
constexpr long long kMaxQuality = 10000;
constexpr long long kMaxDword31 = 0x7FFFFFFF;
constexpr std::uint32_t kDefaultEffectColor = 0x00C0C0C0;

// The words of --colors and what the build commands call them.
struct ColorChoice {
    std::string_view word;
    bool convertEachImage;
    std::int16_t colorDepth;
};
constexpr ColorChoice kColorChoices[] = {
    {"first", false, kColorDepthTrueColor}, {"2", true, kColorDepthTwoColors},
    {"16", true, kColorDepthSixteenColors}, {"256", true, kColorDepth256Colors},
    {"true", true, kColorDepthTrueColor},
};

struct EffectChoice {
    std::string_view word;
    std::uint8_t code;
};
constexpr EffectChoice kEffectChoices[] = {
    {"negative", kColorEffectNegative},    {"random", kColorEffectRandomColor},   {"scale", kColorEffectColorScale},
    {"maximum", kColorEffectMaximumColor}, {"adjust", kColorEffectAdjustToColor},
};

bool effectNeedsColor(std::uint8_t code)
{
    return code == kColorEffectColorScale || code == kColorEffectMaximumColor || code == kColorEffectAdjustToColor;
}

// Everything the command line asked for.
struct MakeRequest {
    bool help = false;
    std::vector<std::string> images;
    std::string listName;
    std::string output;
    int fps = 15;
    const ColorChoice* colors = &kColorChoices[0];
    const EffectChoice* effect = nullptr;
    std::optional<std::uint32_t> effectColor; // a colour reference, 0x00BBGGRR
    std::vector<long long> repeats;
    std::vector<long long> selection;
    std::optional<FOURCC> compressor;
    std::optional<long long> quality;
    std::optional<long long> keyFrames;
    std::optional<long long> dataRate;
    bool paletteChanges = true;
    std::optional<long long> jpegColors; // quantized JPEG decoding; none: full colour
};

std::optional<long long> parseWhole(std::string_view text, long long low, long long high)
{
    long long value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

// "3,1,2": every element a whole number in range, none empty.
std::optional<std::vector<long long>> parseNumberList(std::string_view text, long long low, long long high)
{
    std::vector<long long> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view element =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::optional<long long> value = parseWhole(element, low, high);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos)
            return values;
        start = comma + 1;
    }
}

// "RRGGBB" (a leading '#' allowed) to a colour reference, whose bytes run the other way.
std::optional<std::uint32_t> parseColor(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// One to four printable characters, padded with spaces ("DIB" is "DIB ").
std::optional<FOURCC> parseFourcc(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    char code[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E)
            return std::nullopt;
        code[i] = text[i];
    }
    return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

// Parses `arguments` into `request`; on a problem, says what is wrong in `problem`.
bool parseArguments(const std::vector<std::string>& arguments, MakeRequest& request, std::string& problem)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word.size() < 2 || word.front() != '-') {
            request.images.push_back(word);
            continue;
        }
        std::string name = word;
        std::optional<std::string> attached; // "--fps=8"
        const std::size_t equals = word.find('=');
        if (word.starts_with("--") && equals != std::string::npos) {
            name = word.substr(0, equals);
            attached = word.substr(equals + 1);
        }
        // The option's value: attached with '=', or the next word.
        std::string value;
        const auto takeValue = [&]() {
            if (attached) {
                value = *attached;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                problem = name + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        const auto takeNumber = [&](long long low, long long high, const char* what) -> std::optional<long long> {
            if (!takeValue())
                return std::nullopt;
            std::optional<long long> number = parseWhole(value, low, high);
            if (!number)
                problem = name + " needs " + what + ", not '" + value + "'";
            return number;
        };
        const auto takeList = [&](long long low, long long high, std::vector<long long>& into, const char* what) {
            if (!takeValue())
                return false;
            std::optional<std::vector<long long>> list = parseNumberList(value, low, high);
            if (!list) {
                problem = name + " needs " + what + ", not '" + value + "'";
                return false;
            }
            into = std::move(*list);
            return true;
        };

        const auto takeFileName = [&](std::string& into) {
            if (!takeValue())
                return false;
            if (value.empty()) {
                problem = name + " needs a file name";
                return false;
            }
            into = value;
            return true;
        };
        // One of a table of words; `into` points at its row.
        const auto takeChoice = [&](const auto& choices, const auto*& into, const char* what) {
            if (!takeValue())
                return false;
            const auto found = std::find_if(std::begin(choices), std::end(choices),
                                            [&](const auto& choice) { return choice.word == value; });
            if (found == std::end(choices)) {
                problem = name + " needs " + what + ", not '" + value + "'";
                return false;
            }
            into = found;
            return true;
        };

        if (name == "-h" || name == "--help") {
            request.help = true;
        } else if (name == "-o" || name == "--output") {
            if (!takeFileName(request.output))
                return false;
        } else if (name == "--list") {
            if (!takeFileName(request.listName))
                return false;
            if (request.listName == "-")
                request.listName = "/dev/stdin";
        } else if (name == "--fps") {
            const std::optional<long long> fps = takeNumber(kMinFps, kMaxFps, "a whole number from 1 to 10000");
            if (!fps)
                return false;
            request.fps = static_cast<int>(*fps);
        } else if (name == "--colors") {
            if (!takeChoice(kColorChoices, request.colors, "2, 16, 256, true or first"))
                return false;
        } else if (name == "--effect") {
            if (!takeChoice(kEffectChoices, request.effect, "negative, random, scale, maximum or adjust"))
                return false;
        } else if (name == "--effect-color") {
            if (!takeValue())
                return false;
            request.effectColor = parseColor(value);
            if (!request.effectColor) {
                problem = name + " needs a colour as six hex digits RRGGBB, not '" + value + "'";
                return false;
            }
        } else if (name == "--repeat") {
            if (!takeList(1, FrameList::kMaxFlips, request.repeats, "counts from 1 to 32767 like 3,1,2"))
                return false;
        } else if (name == "--select") {
            if (!takeList(1, kMaxDword31, request.selection, "positions from 1 up like 1,3"))
                return false;
        } else if (name == "--compress") {
            if (!takeValue())
                return false;
            request.compressor = parseFourcc(value);
            if (!request.compressor) {
                problem = name + " needs a codec code of 1 to 4 characters like MJPG, not '" + value + "'";
                return false;
            }
        } else if (name == "--quality") {
            request.quality = takeNumber(0, kMaxQuality, "a whole number from 0 to 10000");
            if (!request.quality)
                return false;
        } else if (name == "--keyframes") {
            request.keyFrames = takeNumber(0, kMaxDword31, "a whole number of frames");
            if (!request.keyFrames)
                return false;
        } else if (name == "--datarate") {
            request.dataRate = takeNumber(0, kMaxDword31, "a whole number of bytes per second");
            if (!request.dataRate)
                return false;
        } else if (name == "--jpeg-colors") {
            request.jpegColors = takeNumber(2, 256, "a number of colours from 2 to 256");
            if (!request.jpegColors)
                return false;
        } else if (name == "--no-palette-changes" && !attached) {
            request.paletteChanges = false;
        } else {
            problem = "unknown option '" + word + "'";
            return false;
        }
    }
    return true;
}

// The combinations the build commands do not offer. Empty when the request makes sense.
std::string checkCombination(const MakeRequest& request)
{
    const bool fromList = !request.listName.empty();
    if (request.output.empty())
        return "the movie's name is missing: give -o OUT.avi";
    if (fromList && !request.images.empty())
        return "--list cannot be combined with image files";
    if (fromList && !request.repeats.empty())
        return "--list cannot be combined with --repeat (every listed image lasts one frame)";
    if (fromList && !request.selection.empty())
        return "--list cannot be combined with --select";
    if (!fromList && request.images.empty())
        return "no images given: name image files or give --list LIST";
    if (request.effect != nullptr && !request.colors->convertEachImage)
        return "--effect needs --colors 2, 16, 256 or true";
    if (request.effect != nullptr && fromList)
        return "--effect cannot be combined with --list";
    if (request.effect != nullptr && !request.selection.empty())
        return "--effect cannot be combined with --select";
    if (request.effectColor && (request.effect == nullptr || !effectNeedsColor(request.effect->code)))
        return "--effect-color goes with --effect scale, maximum or adjust";
    if (!request.selection.empty() && !request.colors->convertEachImage)
        return "--select needs --colors 2, 16, 256 or true";
    if (!request.compressor && (request.quality || request.keyFrames || request.dataRate))
        return "--quality, --keyframes and --datarate go with --compress";
    if (request.repeats.size() > request.images.size())
        return "--repeat gives " + std::to_string(request.repeats.size()) + " counts for " +
               std::to_string(request.images.size()) + " images";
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
    const BuildSource source = !request.listName.empty()   ? BuildSource::ListFile
                               : request.selection.empty() ? BuildSource::AllPositions
                                                           : BuildSource::Selection;
    const std::uint8_t effect = request.effect != nullptr ? request.effect->code : kColorEffectNone;
    for (const MakeCommand& command : makeCommands()) {
        if (command.source == source && command.convertEachImage == request.colors->convertEachImage &&
            command.colorDepth == request.colors->colorDepth && command.colorEffect == effect)
            return findMakeCommand(command.menu);
    }
    return nullptr;
}

// Shares `err` between label lines and the progress bar. The bar is drawn only on a terminal; a
// line printed while it shows first erases it and then draws it again below the line, so the
// lines stay whole in a scroll-back.
class ConsoleProgress {
public:
    explicit ConsoleProgress(std::FILE* err) : m_err(err), m_drawsBar(isatty(fileno(err)) == 1) {}

    void printLine(const std::string& text)
    {
        const bool barWasShown = m_barShown;
        eraseBar();
        std::fprintf(m_err, "%s\n", text.c_str());
        if (barWasShown)
            drawBar();
        std::fflush(m_err);
    }

    void setPercent(int percent)
    {
        percent = std::clamp(percent, 0, 100);
        if (percent == m_percent && m_barShown)
            return;
        m_percent = percent;
        if (m_visible)
            drawBar();
    }

    void setVisible(bool visible)
    {
        m_visible = visible;
        if (!visible)
            eraseBar();
    }

    // Ends the bar's line, so whatever the shell prints next starts on a new one.
    void finish()
    {
        if (m_barShown)
            std::fputc('\n', m_err);
        m_barShown = false;
        std::fflush(m_err);
    }

private:
    static constexpr int kCells = 30;
    // "\r[" + cells + "] " + "100%"
    static constexpr int kBarColumns = kCells + 7;

    void drawBar()
    {
        if (!m_drawsBar || m_percent < 0)
            return;
        const int filled = m_percent * kCells / 100;
        std::fprintf(m_err, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kCells - filled), '.').c_str(), m_percent);
        std::fflush(m_err);
        m_barShown = true;
    }

    void eraseBar()
    {
        if (!m_barShown)
            return;
        std::fprintf(m_err, "\r%*s\r", kBarColumns, "");
        m_barShown = false;
    }

    std::FILE* m_err;
    bool m_drawsBar;
    bool m_barShown = false;
    bool m_visible = true;
    int m_percent = -1;
};

// The comment and palette labels: each non-empty text becomes a line.
class PrintingLabel : public TextLabel {
public:
    explicit PrintingLabel(ConsoleProgress& console) : m_console(console) {}
    void setText(const std::string& text) override
    {
        m_text = text;
        if (!text.empty())
            m_console.printLine(text);
    }
    std::string text() const override { return m_text; }

private:
    ConsoleProgress& m_console;
    std::string m_text;
};

class BarGauge : public Gauge {
public:
    explicit BarGauge(ConsoleProgress& console) : m_console(console) {}
    void setValue(int percent) override { m_console.setPercent(percent); }
    void setVisible(bool visible) override { m_console.setVisible(visible); }

private:
    ConsoleProgress& m_console;
};

// The dialogs, answered from the command line; message boxes become lines.
class BatchPrompter : public Prompter {
public:
    BatchPrompter(ConsoleProgress& console, const MakeRequest& request) : m_console(console), m_request(request) {}
    void showMessage(const std::string& text) override { m_console.printLine("avibatch: " + text); }
    void showWarning(const std::string& text) override { m_console.printLine("avibatch: warning: " + text); }
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return m_request.output; }
    std::string askOpenFileName(const OpenRequest&) override { return m_request.listName; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override
    {
        return m_request.effectColor.value_or(kDefaultEffectColor);
    }

private:
    ConsoleProgress& m_console;
    const MakeRequest& m_request;
};

class BatchHost : public BuildHost {
public:
    explicit BatchHost(int fps) : m_fps(static_cast<std::int16_t>(fps)) {}
    void setBuildMode(bool) override {}
    // A signal that asks the program to stop is the cancel button here.
    void processMessages() override
    {
        if (stopSignal() != 0 && m_pipeline != nullptr)
            m_pipeline->CancelFlag = true;
    }
    std::int16_t fpsSpinValue() override { return m_fps; }
    void* ownerWindow() override { return nullptr; }
    void setPipeline(BuildPipeline& pipeline) { m_pipeline = &pipeline; }

private:
    std::int16_t m_fps;
    BuildPipeline* m_pipeline = nullptr;
};

// Repeat counts go in the way the window stores them: the position alone selected and current,
// then its value typed into the flips spin edit.
void setRepeatCounts(FrameList& frames, const std::vector<long long>& repeats)
{
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        if (repeats[i] == 1)
            continue;
        const int position = static_cast<int>(i);
        frames.names().SelectNone();
        frames.names().setSelected(position, true);
        frames.names().setCurrentItem(position);
        frames.FlipSpinChange(std::to_string(repeats[i]));
    }
    frames.names().SelectNone();
    frames.names().setCurrentItem(-1);
}

int buildMovie(const MakeRequest& request, const MakeCommand& command, std::FILE* err)
{
    ConsoleProgress console(err);
    PrintingLabel commentLabel(console);
    PrintingLabel paletteLabel(console);
    BarGauge gauge(console);

    FrameList frames;
    for (const std::string& image : request.images)
        frames.AppendFrame(image, false);
    setRepeatCounts(frames, request.repeats);
    for (const long long position : request.selection)
        frames.names().setSelected(static_cast<int>(position - 1), true);

    ScriptedCompressionChooser::Answer answer;
    if (request.compressor)
        answer.fccHandler = *request.compressor;
    answer.quality = static_cast<DWORD>(request.quality.value_or(answer.quality));
    // Every frame a key frame unless asked otherwise, so that a player can start anywhere.
    answer.keyFrameEvery = static_cast<DWORD>(request.keyFrames.value_or(1));
    answer.bytesPerSecond = static_cast<DWORD>(request.dataRate.value_or(answer.bytesPerSecond));
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    BatchPrompter batchPrompter(console, request);
    const ScopedPrompter scopedPrompter(batchPrompter);

    // A script asking for a true-colour movie expects it to look like its photos: JPEG images
    // decode at full colour unless a number of colours is asked for.
    // The options are process-wide: the caller's come back when the build is over.
    struct RestoreJpegOptions {
        JpegDecodeOptions saved = jpegDecodeOptions();
        ~RestoreJpegOptions() { jpegDecodeOptions() = saved; }
    } const restoreJpegOptions;
    JpegDecodeOptions& jpeg = jpegDecodeOptions();
    jpeg = JpegDecodeOptions{};
    jpeg.Quantize = request.jpegColors.has_value();
    jpeg.Colors = static_cast<int>(request.jpegColors.value_or(0));

    BatchHost host(request.fps);
    TDIB working;
    BuildPipeline pipeline(frames, working, host);
    host.setPipeline(pipeline);
    pipeline.Options.AskForCompression = request.compressor.has_value();
    pipeline.Options.WritePaletteChanges = request.paletteChanges;
    // The command line names the file to replace; there is nobody to ask.
    pipeline.OverwriteWarnings = false;
    pipeline.SpawnPlayer = false;
    pipeline.EffectColor = request.effectColor.value_or(kDefaultEffectColor);
    pipeline.Labels.CommentLabel = &commentLabel;
    pipeline.Labels.PaletteLabel = &paletteLabel;
    pipeline.Labels.BuildGauge = &gauge;

    if (stopSignal() != 0)
        return kBatchMakeFailed;
    if (command.source == BuildSource::ListFile)
        pipeline.MakeMovieFromFileList(command);
    else
        pipeline.MakeMovie(command);
    console.finish();

    if (pipeline.CancelFlag || pipeline.WriteFailed)
        return kBatchMakeFailed;
    std::error_code error;
    if (!std::filesystem::exists(request.output, error)) {
        console.printLine("avibatch: " + request.output + " was not written");
        return kBatchMakeFailed;
    }
    return kBatchMakeBuilt;
}

int badArguments(std::FILE* err, const std::string& problem)
{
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
        if (!parseArguments(arguments, request, problem))
            return badArguments(err, problem);
        if (request.help) {
            std::fputs(kUsage, stdout);
            return kBatchMakeBuilt;
        }
        problem = checkCombination(request);
        if (!problem.empty())
            return badArguments(err, problem);
        const MakeCommand* command = matchingCommand(request);
        if (command == nullptr)
            return badArguments(err, "no build command makes this combination of --colors, --effect and source");
        return buildMovie(request, *command, err);
    } catch (const std::exception& error) {
        std::fprintf(err, "avibatch: make failed: %s\n", error.what());
        return kBatchMakeFailed;
    }
}
