/*
 * Runs the pack command from an argument list. parseArguments fills a PackRequest, and
 * checkCombination refuses a request that is incomplete or contradictory. packMovie then checks
 * the source, the sound file and the compressor before any file is made, and runs a PackJob.
 * PackPrompter, ConsoleHost and a ScriptedCompressionChooser answer the job's dialogs, progress
 * and cancel from the command line. The result is an exit status: kBatchPackSaved,
 * kBatchPackFailed or kBatchPackBadArguments. Any std::exception is turned into kBatchPackFailed.
 */
#include "compressor/batchpack.h"

#include "compressor/packjob.h"
#include "platform/avi/compressorprobe.h"
#include "platform/avi/formats.h"
#include "platform/avi/videoencoder.h"
#include "platform/avifile.h"
#include "platform/batchconsole.h"
#include "platform/compressionchooser.h"
#include "platform/fileidentity.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

using platform::avi::CompressorEntry;

// This is the upper bound for --quality; the usage text states the range as 0..10000.
constexpr long long kMaxQuality = 10000;
// Upper bound for --keyframes and --datarate, the largest signed 32-bit value, so the later casts
// to DWORD keep the number unchanged.
constexpr long long kMaxDword31 = 0x7FFFFFFF;

// Everything the command line asked for.
struct PackRequest {
    bool help = false;
    std::vector<std::string> sources; // exactly one is accepted
    std::string output;
    std::optional<FOURCC> compressor;
    std::optional<long long> quality;
    std::optional<long long> keyFrames;
    std::optional<long long> dataRate;
    std::string sound;

    // No compressor means sound only; with a compressor, an empty sound name means compress only.
    // checkCombination has already refused a request with neither.
    PackOperation operation() const
    {
        if (!compressor)
            return PackOperation::MergeSound;
        return sound.empty() ? PackOperation::Compress : PackOperation::MergeSoundAndCompress;
    }
};

// The code's four bytes are read low byte first, and trailing spaces are dropped from the text.
std::string fourccText(FOURCC code)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    // Only trailing spaces go; spaces inside the code stay.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// "DIB, MSVC, CRAM, ... or MRLE": every code --compress takes.
std::string compressorWords()
{
    // DIB is written first by hand, before the table's codes.
    std::string text = "DIB";
    const auto table = platform::avi::compressorTable();
    // With table entries A, B and C this gives "DIB, A, B or C"; an empty table leaves just "DIB".
    for (std::size_t i = 0; i < table.size(); ++i)
        text += (i + 1 == table.size() ? " or " : ", ") + fourccText(table[i].fourcc);
    return text;
}

bool parseOption(OptionScanner& scan, PackRequest& request)
{
    const std::string& name = scan.name();
    if (name == "-h" || name == "--help") {
        request.help = true;
        return true;
    }
    if (name == "-o" || name == "--output")
        return scan.takeFileName(request.output);
    if (name == "--sound")
        return scan.takeFileName(request.sound);
    if (name == "--compress") {
        std::string value;
        if (!scan.takeValue(value))
            return false;
        // A code is accepted only if it parses and is either the full-frames code or found in the
        // compressor table. Otherwise the message lists every accepted code.
        const std::optional<FOURCC> code = parseFourcc(value);
        if (code && (platform::avi::isFullFramesFourcc(*code) || platform::avi::findCompressor(*code) != nullptr)) {
            request.compressor = *code;
            return true;
        }
        return scan.rejectValue("one of " + compressorWords(), value);
    }
    if (name == "--quality")
        return (request.quality = scan.takeNumber(0, kMaxQuality, "a whole number from 0 to 10000")).has_value();
    if (name == "--keyframes")
        return (request.keyFrames = scan.takeNumber(0, kMaxDword31, "a whole number of frames")).has_value();
    if (name == "--datarate")
        return (request.dataRate = scan.takeNumber(0, kMaxDword31, "a whole number of bytes per second")).has_value();
    // Any other option name is refused.
    return scan.rejectOption();
}

bool parseArguments(const std::vector<std::string>& arguments, PackRequest& request, std::string& problem)
{
    OptionScanner scan(arguments);
    while (scan.next()) {
        // Operands are collected in order; checkCombination later requires exactly one.
        if (scan.isOperand()) {
            request.sources.push_back(scan.word());
        } else if (!parseOption(scan, request)) {
            problem = scan.problem();
            return false;
        }
    }
    return true;
}

// What is missing or does not go together; empty when the request makes sense.
std::string checkCombination(const PackRequest& request)
{
    // The order of these checks decides which single message appears when several things are
    // wrong: source count first, then output, then the action, then options that need --compress.
    if (request.sources.empty())
        return "no movie given: name IN.avi";
    if (request.sources.size() > 1)
        return "one movie at a time: '" + request.sources[0] + "' and '" + request.sources[1] + "' given";
    if (request.output.empty())
        return "the new movie's name is missing: give -o OUT.avi";
    if (!request.compressor && request.sound.empty())
        return "nothing to do: give --compress FOURCC, --sound FILE or both";
    if (!request.compressor && (request.quality || request.keyFrames || request.dataRate))
        return "--quality, --keyframes and --datarate go with --compress";
    return {};
}

// Why the compressor cannot take the source's frames, or nothing when it can (or when the source
// cannot be read: the operation itself says so then).
std::optional<std::string> compressorRefusal(FOURCC code, const std::string& source)
{
    const CompressorEntry* entry = platform::avi::findCompressor(code);
    // A code not in the table passed parsing as the full-frames code, so no encoder can refuse it.
    if (entry == nullptr)
        return std::nullopt; // full frames: anything goes
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, source.c_str(), OF_READ, nullptr) != AVIERR_OK || file == nullptr)
        return std::nullopt;
    platform::avi::FrameShape shape;
    PAVISTREAM video = nullptr;
    // Without a video stream, shape stays default-constructed, and compressorRefusal judges that
    // value.
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == AVIERR_OK && video != nullptr) {
        shape = platform::avi::streamFrameShape(video);
        AVIStreamRelease(video);
    }
    AVIFileRelease(file);
    const std::string name = fourccText(entry->fourcc);
    // compressorRefusal receives a pointer to bitCount, which starts at 24; bitCount appears only
    // in the Depth message.
    int bitCount = 24;
    switch (platform::avi::compressorRefusal(*entry, shape, &bitCount)) {
    case platform::avi::CompressorRefusal::None:
        return std::nullopt;
    case platform::avi::CompressorRefusal::NoEncoder:
        return "this FFmpeg has no " + std::string(entry->encoder) + " encoder for " + name;
    case platform::avi::CompressorRefusal::FrameSize:
        return name + " cannot take frames of " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
               " pixels";
    case platform::avi::CompressorRefusal::Depth:
        return name + " cannot take the " + std::to_string(bitCount) + "-bit frames of " + source;
    // DoesNotStart breaks to the message after the switch, which also serves any value the cases
    // do not list.
    case platform::avi::CompressorRefusal::DoesNotStart:
        break;
    }
    return "the " + std::string(entry->encoder) + " encoder of " + name + " does not start";
}

// The dialogs, answered from the command line; message boxes become lines. The save dialog
// comes back while its answer reaches the source: the second time it is cancelled, so that a
// movie named as its own output ends with the message instead of asking for ever.
class PackPrompter : public Prompter {
public:
    PackPrompter(ConsoleProgress& console, const PackRequest& request)
        : m_console(console), m_output(request.output), m_sound(request.sound)
    {}
    // messages counts every line shown, so packMovie can tell whether the job explained a
    // NothingSaved outcome.
    void showMessage(const std::string& text) override
    {
        ++messages;
        m_console.printLine("avibatch: " + text);
    }
    void showWarning(const std::string& text) override
    {
        ++messages;
        m_console.printLine("avibatch: warning: " + text);
    }
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return std::exchange(m_output, std::string()); }
    // The open dialog gets --sound's file the first time and an empty name afterwards.
    std::string askOpenFileName(const OpenRequest&) override { return std::exchange(m_sound, std::string()); }
    // No colour is ever chosen.
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }

    int messages = 0;

private:
    ConsoleProgress& m_console;
    std::string m_output;
    std::string m_sound;
};

// The window's side of a save: the gauge is the console's bar, a stop signal the cancel button,
// and nobody is there to watch the new movie.
class ConsoleHost : public PackHost {
public:
    explicit ConsoleHost(ConsoleProgress& console) : m_console(console) {}
    void attach(PackJob& job) { m_job = &job; }

    void showProgress(bool on) override
    {
        if (on)
            m_console.setPercent(0);
        else
            m_console.finish();
    }
    void setGauge(int percent) override { m_console.setPercent(percent); }
    // This is polled by the job during a save; a pending stop signal sets the job's SaveCancelled
    // flag.
    void processMessages() override
    {
        if (m_job != nullptr && stopSignal() != 0)
            m_job->SaveCancelled = true;
    }
    void* ownerWindow() override { return nullptr; }
    bool spawnChecked() override { return false; }

private:
    ConsoleProgress& m_console;
    PackJob* m_job = nullptr;
};

bool isFile(const std::string& name)
{
    // With the error_code overload a missing file or an access error yields false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

// " Unable to Open Wave File NAME" as the operation would say it, or the file's lack of sound;
// empty when the file has a sound stream to take.
std::string soundProblem(const std::string& name)
{
    // A missing file gets the same text as an unopenable one, leading space included.
    if (!isFile(name))
        return " Unable to Open Wave File " + name;
    PAVIFILE file = nullptr;
    // A handle is released even when the open failed, if one was returned.
    if (AVIFileOpen(&file, name.c_str(), OF_READ, nullptr) != AVIERR_OK || file == nullptr) {
        if (file != nullptr)
            AVIFileRelease(file);
        return " Unable to Open Wave File " + name;
    }
    PAVISTREAM sound = nullptr;
    // Only the first audio stream, index 0, is looked for.
    const bool hasSound = AVIFileGetStream(file, &sound, streamtypeAUDIO, 0) == AVIERR_OK && sound != nullptr;
    if (sound != nullptr)
        AVIStreamRelease(sound);
    AVIFileRelease(file);
    return hasSound ? std::string() : name + " holds no sound.";
}

int packMovie(const PackRequest& request, std::FILE* err)
{
    ConsoleProgress console(err);
    const std::string& source = request.sources.front();
    // Each failure prints one prefixed line and gives kBatchPackFailed.
    const auto fail = [&](const std::string& text) {
        console.printLine("avibatch: " + text);
        return kBatchPackFailed;
    };
    // Everything that can be known to fail is said before any file is made.
    if (!isFile(source))
        return fail("File Not Found: " + source);
    if (!request.sound.empty()) {
        const std::string problem = soundProblem(request.sound);
        if (!problem.empty())
            return fail(problem);
        // File identities are compared, not names, so the output is refused even under another
        // spelling or link. An output that does not exist yet has no identity and passes this
        // check.
        const std::optional<FileIdentity> target = FileIdentity::of(request.output);
        if (target && FileIdentity::of(request.sound) == target)
            return fail("Unable to write the movie to " + request.output + ":\nit is the sound file it is made from.");
    }
    if (request.compressor) {
        // Only a table compressor can refuse here. The message adds that nothing was saved, since
        // no file has been made yet.
        if (const std::optional<std::string> refusal = compressorRefusal(*request.compressor, source))
            return fail(*refusal + ": nothing was saved.");
    }

    ScriptedCompressionChooser::Answer answer;
    // Full frames are passed as handler 0; otherwise the handler is the chosen code.
    answer.fccHandler = platform::avi::isFullFramesFourcc(request.compressor.value_or(0)) ? 0 : *request.compressor;
    // An unset quality or data rate keeps the Answer's own default.
    answer.quality = static_cast<DWORD>(request.quality.value_or(answer.quality));
    // Every frame a key frame unless asked otherwise, as the source's full frames have them.
    answer.keyFrameEvery = static_cast<DWORD>(request.keyFrames.value_or(1));
    // The cast to DWORD keeps the value, since parsing capped it at the signed 32-bit maximum.
    answer.bytesPerSecond = static_cast<DWORD>(request.dataRate.value_or(answer.bytesPerSecond));
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    PackPrompter prompts(console, request);
    const ScopedPrompter scopedPrompts(prompts);
    ConsoleHost host(console);
    PackJob job(host);
    // The host is linked to the job after the job exists, because PackJob takes the host in its
    // constructor. Until this link, processMessages cannot cancel.
    host.attach(job);

    // A stop that is already pending ends the command here, before the output is touched.
    if (stopSignal() != 0)
        return kBatchPackFailed;
    // The output's identity before the run lets a cancelled save tell a created or replaced output
    // from an untouched one.
    const std::optional<FileIdentity> before = FileIdentity::of(request.output);
    job.Run(request.operation(), source);
    // This ends the progress bar before any outcome line is printed.
    console.finish();

    switch (job.LastOutcome) {
    case PackJob::Outcome::Saved:
        // A Saved outcome still requires the output to exist as a regular file.
        if (!isFile(request.output))
            return fail(request.output + " was not written");
        return kBatchPackSaved;
    case PackJob::Outcome::Cancelled: {
        const std::optional<FileIdentity> after = FileIdentity::of(request.output);
        // A new or different identity after the run means the output was created or replaced
        // before the stop.
        if (after && after != before)
            return fail("stopped: " + request.output + " holds what was saved so far");
        return fail("stopped before anything was saved");
    }
    case PackJob::Outcome::Failed:
        // Failed adds no line of its own.
        return kBatchPackFailed;
    case PackJob::Outcome::NothingSaved:
        // The operation said why (the source cannot be opened, or is the output).
        if (prompts.messages == 0)
            return fail("nothing was saved");
        return kBatchPackFailed;
    }
    // This is reached only for an outcome value the switch does not list.
    return kBatchPackFailed;
}

int badArguments(std::FILE* err, const std::string& problem)
{
    // Both lines, the problem and the pointer to --help, go to err, not to standard output.
    std::fprintf(err, "avibatch: pack: %s\navibatch: see avibatch --help\n", problem.c_str());
    return kBatchPackBadArguments;
}

// `text` broken at spaces into lines of at most `width` characters, each `indent` spaces in.
std::string indented(const std::string& text, std::size_t indent, std::size_t width)
{
    std::string lines;
    std::string line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(' ', from);
        if (to == std::string::npos)
            to = text.size();
        const std::string word = text.substr(from, to - from);
        // A word longer than width is never cut; it goes on a line of its own. Example: with width
        // 72, a word joins the line only if line, space and word fit within 72 characters.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Adding 1 skips the space. After the last word, from passes the end of the text and the
        // loop stops.
        from = to + 1;
    }
    if (!line.empty())
        lines += std::string(indent, ' ') + line + "\n";
    return lines;
}

std::string makeUsage()
{
    // The compressor list is wrapped to 72 columns and indented 26 spaces to line up with the
    // option descriptions.
    return "usage: avibatch pack IN.avi --compress FOURCC [options] -o OUT.avi\n"
           "       avibatch pack IN.avi --sound FILE -o OUT.avi\n"
           "       avibatch pack IN.avi --sound FILE --compress FOURCC [options] -o OUT.avi\n"
           "\n"
           "Writes a new movie from IN.avi as Packreel's three buttons do: --compress alone recompresses\n"
           "its video and keeps its first sound track as it is; --sound alone copies its video as it is\n"
           "and takes the first sound track of FILE (a wave file, or another movie) instead of its own;\n"
           "both together do both. The sound is never recompressed. Progress and messages go to standard\n"
           "error.\n"
           "\n"
           "OUT.avi can be neither IN.avi (however it is spelled or linked) nor FILE.\n"
           "Ctrl+C (or SIGTERM) stops the save like the cancel button: OUT.avi then holds what was\n"
           "saved so far.\n"
           "\n"
           "options:\n"
           "  -o, --output OUT.avi    the movie to write (replaced if it exists); required\n"
           "  --compress FOURCC       compress the video with this codec (DIB: full frames, uncompressed):\n" +
           indented(compressorWords(), 26, 72) +
           "  --quality Q             compression quality, 0..10000 (default 7500)\n"
           "  --keyframes N           a key frame every N frames (default 1: every frame; 0 lets the\n"
           "                          codec choose)\n"
           "  --datarate BYTES        the data rate to aim for, in bytes per second\n"
           "  --sound FILE            the sound track to take: a .wav file, or an .avi file's sound\n"
           "  -h, --help              show this text\n"
           "\n"
           "exit status: 0 the movie was saved, 1 nothing saved or a failed or stopped save, 2 bad\n"
           "arguments; stopped by a signal: that signal\n"
           "\n"
           "examples:\n"
           "  avibatch pack holiday.avi --compress FMP4 --quality 9000 --keyframes 25 -o small.avi\n"
           "  avibatch pack holiday.avi --sound music.wav -o scored.avi\n"
           "  avibatch pack cartoon.avi --sound voices.avi --compress MRLE -o cartoon-rle.avi\n";
}

} // namespace

const char* batchPackUsage()
{
    // The usage text is built on the first call and kept for the program's life, so the returned
    // pointer stays valid.
    static const std::string usage = makeUsage();
    return usage.c_str();
}

int runBatchPack(const std::vector<std::string>& arguments, std::FILE* err)
{
    // Any std::exception from parsing or from the save becomes a failed status with its message.
    try {
        PackRequest request;
        std::string problem;
        if (!parseArguments(arguments, request, problem))
            return badArguments(err, problem);
        if (request.help) {
            // Help goes to standard output with status 0 whatever else was given, provided every
            // argument parsed.
            std::fputs(batchPackUsage(), stdout);
            return kBatchPackSaved;
        }
        // This check runs after help, so --help alone needs no source or output.
        problem = checkCombination(request);
        if (!problem.empty())
            return badArguments(err, problem);
        return packMovie(request, err);
    } catch (const std::exception& error) {
        std::fprintf(err, "avibatch: pack failed: %s\n", error.what());
        return kBatchPackFailed;
    }
}
