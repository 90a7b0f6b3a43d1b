/*
 * Runs the frames command: reads the command line into a FramesRequest, checks it, makes the
 * output folder, then drives a FrameImport that saves each frame under the names batchFrameName
 * gives. The import's prompts, progress gauge and undecoded-frame label are all backed by one
 * ConsoleProgress on err, so every message becomes a line. A caught stop signal is polled after
 * each saved frame and sets the import's cancel flag. The import's outcome is turned into exit
 * status 0 or 1, and bad arguments give 2.
 */
#include "acquisition/batchframes.h"

#include "acquisition/importframes.h"
#include "platform/batchconsole.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Pairs the word the --format option names with the extension every frame name then ends in.
struct ImageFormat {
    std::string_view word;
    const char* extension;
};
constexpr ImageFormat kFormats[] = {{"bmp", ".BMP"}, {"jpg", ".JPG"}};

struct FramesRequest {
    bool help = false;
    std::vector<std::string> movies; // exactly one is accepted
    std::string folder;
    // Points into kFormats; its first entry, bmp, is the default.
    const ImageFormat* format = &kFormats[0];
};

// Reads the arguments in order and stops at the first one the scanner refuses, putting the
// scanner's explanation into problem and returning false. Operands are collected without limit
// here; their count is checked later.
bool parseArguments(const std::vector<std::string>& arguments, FramesRequest& request, std::string& problem)
{
    OptionScanner scan(arguments);
    while (scan.next()) {
        bool accepted = true;
        if (scan.isOperand()) {
            request.movies.push_back(scan.word());
        } else if (scan.name() == "-h" || scan.name() == "--help") {
            request.help = true;
        } else if (scan.name() == "-o" || scan.name() == "--output") {
            accepted = scan.takeFileName(request.folder);
        } else if (scan.name() == "--format") {
            accepted = scan.takeChoice(kFormats, request.format, "bmp or jpg");
        } else {
            accepted = scan.rejectOption();
        }
        if (!accepted) {
            problem = scan.problem();
            return false;
        }
    }
    return true;
}

// Returns the first rule the request breaks, or an empty string when it can run. For example,
// "a.avi b.avi c.avi" gives "one movie at a time: 'a.avi' and 'b.avi' given", naming only the
// first two movies.
std::string checkCombination(const FramesRequest& request)
{
    if (request.movies.empty())
        return "no movie given: name IN.avi";
    if (request.movies.size() > 1)
        return "one movie at a time: '" + request.movies[0] + "' and '" + request.movies[1] + "' given";
    if (request.folder.empty())
        return "the folder for the images is missing: give -o FOLDER";
    return {};
}

// The import's message boxes as lines.
class ConsolePrompter : public Prompter {
public:
    // Each message or warning becomes one prefixed line. Questions get no answer (an empty name,
    // no colour) and beep is silent, so nothing waits on a user. The console must outlive the
    // prompter.
    explicit ConsolePrompter(ConsoleProgress& console) : m_console(console) {}
    void showMessage(const std::string& text) override { m_console.printLine("avibatch: " + text); }
    void showWarning(const std::string& text) override { m_console.printLine("avibatch: warning: " + text); }
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }

private:
    ConsoleProgress& m_console;
};

// The import window's label for frames that could not be decompressed: each becomes a line.
class ProblemLabel : public TextLabel {
public:
    explicit ProblemLabel(ConsoleProgress& console) : m_console(console) {}
    // Keeps the last text for text() and prints each new text at once, with the note that the
    // saved image repeats the previous frame.
    void setText(const std::string& text) override
    {
        m_text = text;
        m_console.printLine("avibatch: " + text + ": its image repeats the frame before");
    }
    std::string text() const override { return m_text; }

private:
    ConsoleProgress& m_console;
    std::string m_text;
};

// Makes the folder (and those above it) when missing; empty when it is there now.
std::string prepareFolder(const std::string& folder)
{
    // Every filesystem call takes the error code, so none throws. An error in one test makes it
    // false, and the next test runs.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return {};
    if (std::filesystem::exists(folder, error))
        return folder + " is not a folder";
    // create_directories also gives false when it made nothing; the system's reason is added only
    // when there is one.
    if (!std::filesystem::create_directories(folder, error) || error)
        return "Unable to make the folder " + folder + (error ? ": " + error.message() : std::string());
    return {};
}

// Exit status 0 comes only from a Completed import; every other outcome, and an unknown one, gives
// 1.
int saveFrames(const FramesRequest& request, std::FILE* err)
{
    ConsoleProgress console(err);
    const auto fail = [&](const std::string& text) {
        console.printLine("avibatch: " + text);
        return kBatchFramesFailed;
    };
    // Exactly one movie is here, because checkCombination ran first.
    const std::string& movie = request.movies.front();
    if (const std::string problem = prepareFolder(request.folder); !problem.empty())
        return fail(problem);

    ConsolePrompter prompts(console);
    const ScopedPrompter scopedPrompts(prompts);
    BarGauge gauge(console);
    ProblemLabel problems(console);
    FrameImport import;
    import.Labels.Gauge1 = &gauge;
    import.Labels.Label4 = &problems;
    // Pre-incremented by NextName, so the first frame is 1: folder "out" with ".BMP" gives
    // "out/000000t1.BMP", then "out/000000t2.BMP".
    long long number = 0;
    const std::string extension = request.format->extension;
    import.NextName = [&] { return batchFrameName(request.folder, ++number, extension);
};
import.ProcessMessages = [&] { if (stopSignal() != 0) import.CancelRequested = true;
}; // namespace
// A stop signal caught before the import starts ends the command with status 1 and no message,
// before the movie is opened.
if (stopSignal() != 0)
    return kBatchFramesFailed;
// The import calls ProcessMessages after each saved frame, so a stop takes effect only once the
// current frame is written.
const FrameImport::Outcome outcome = import.ImportFrames(movie);
console.finish();

const std::size_t written = import.SavedNames().size();
switch (outcome) {
case FrameImport::Outcome::Completed:
    return kBatchFramesSaved;
// The import reports Cancelled only when frames remain after the stop, and a stop on the last
// frame counts as Completed. For example: "stopped: 40 of 100 images are in out".
case FrameImport::Outcome::Cancelled:
    return fail("stopped: " + std::to_string(written) + " of " + std::to_string(import.FrameCount()) +
                " images are in " + request.folder);
case FrameImport::Outcome::NoVideo:
    // A movie of sound alone goes without a message in the import; here the exit needs one.
    if (import.HasAudio())
        return fail(movie + " has no video: no images were written");
    // A file with neither video nor sound also lands here, and the import has already said so.
    return kBatchFramesFailed;
case FrameImport::Outcome::NotOpened:
case FrameImport::Outcome::Failed:
    return kBatchFramesFailed; // the import said why
}
return kBatchFramesFailed;
}

int badArguments(std::FILE* err, const std::string& problem)
{
    std::fprintf(err, "avibatch: frames: %s\navibatch: see avibatch --help\n", problem.c_str());
    return kBatchFramesBadArguments;
}

} // namespace

std::string batchFrameName(const std::string& folder, long long number, const std::string& extension)
{
    // Left-pads the digits with "0" to seven, so the name stem is eight characters up to 9999999,
    // and longer numbers go unpadded. For example, 12 gives "00000t12" and 12345678 gives
    // "t12345678".
    const std::string digits = std::to_string(number);
    const std::size_t padding = digits.size() < 7 ? 7 - digits.size() : 0;
    return (std::filesystem::path(folder) / (std::string(padding, '0') + "t" + digits + extension)).string();
}

const char* batchFramesUsage()
{
    return "usage: avibatch frames IN.avi -o FOLDER [--format bmp|jpg]\n"
           "\n"
           "Saves every frame of the first video stream of IN.avi as an image file in FOLDER, as\n"
           "Framestead's \"Get images from an AVI\" imports them, named by the frame's number the way\n"
           "that import names its images: 000000t1.BMP for the first frame, 000000t2.BMP for the\n"
           "second, and so on. Paletted frames become 8-bit bitmaps with their own colour table, all\n"
           "others 24-bit bitmaps (or JPEG files with --format jpg). An empty sample repeats the frame\n"
           "before it. FOLDER is made when missing; files of the same names in it are replaced.\n"
           "Progress and messages go to standard error.\n"
           "\n"
           "Ctrl+C (or SIGTERM) stops after the frame being saved: the images written so far stay.\n"
           "\n"
           "options:\n"
           "  -o, --output FOLDER     the folder for the images; required\n"
           "  --format bmp|jpg        Windows bitmaps (.BMP, the default) or JPEG files (.JPG)\n"
           "  -h, --help              show this text\n"
           "\n"
           "exit status: 0 every frame was saved, 1 not every frame was saved (a file that is no\n"
           "movie, a movie without video, a failed write, a stop), 2 bad arguments; stopped by a\n"
           "signal: that signal\n"
           "\n"
           "examples:\n"
           "  avibatch frames holiday.avi -o holiday-frames\n"
           "  avibatch frames cartoon.avi -o stills --format jpg\n";
}

int runBatchFrames(const std::vector<std::string>& arguments, std::FILE* err)
{
    // Help is checked before checkCombination, so it is printed, to standard output, even without
    // a movie or folder; a rejected argument is still reported first. Any exception becomes status
    // 1 with its message.
    try {
        FramesRequest request;
        std::string problem;
        if (!parseArguments(arguments, request, problem))
            return badArguments(err, problem);
        if (request.help) {
            std::fputs(batchFramesUsage(), stdout);
            return kBatchFramesSaved;
        }
        problem = checkCombination(request);
        if (!problem.empty())
            return badArguments(err, problem);
        return saveFrames(request, err);
    } catch (const std::exception& error) {
        std::fprintf(err, "avibatch: frames failed: %s\n", error.what());
        return kBatchFramesFailed;
    }
}
