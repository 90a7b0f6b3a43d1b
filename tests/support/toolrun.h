#pragma once
// Runs a program of the build (the batch tool) the way a script runs it: in a folder of its own,
// with its own environment, limits and standard input, both output streams captured, an alarm
// against hangs, and a signal sent at a chosen moment of the run. Also the folder listings the
// tests compare before and after such a run.

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int exitStatus = -1;    // -1 when the program died of a signal
    int killedBy = 0;       // the signal that ended it; 0 when it exited
    bool signalled = false; // ProgramRunOptions::signal was sent
    std::string out;
    std::string err;
};

// Asked with the error stream so far: true when the moment for the signal has come.
using SignalMoment = std::function<bool(const std::string& errSoFar)>;

struct ProgramRunOptions {
    std::filesystem::path folder;                                 // its current folder; empty: the test's
    std::vector<std::pair<std::string, std::string>> environment; // set on top of the test's own
    std::string standardInput;                                    // then end of file; at most a pipe's worth
    bool closeStandardError = false;                              // the program starts with no descriptor 2
    std::optional<rlim_t> fileSizeLimit;                          // in bytes, as `ulimit -f` sets it
    unsigned hangSeconds = 120; // an alarm then ends a program that hangs (it dies of SIGALRM); 0: none
    // `signal` is sent once, as soon as `signalWhen` holds: it is asked whenever the program writes
    // and every few milliseconds in between, until the program ends.
    int signal = 0;
    SignalMoment signalWhen;
};

// Runs `command` (the program's path and its leading words, such as a subcommand) followed by
// `arguments`, and waits for it to end.
ProgramRun runProgram(std::vector<std::string> command, const std::vector<std::string>& arguments,
                      const ProgramRunOptions& options = {});

// Moments for ProgramRunOptions::signalWhen: once the error stream has shown `text`; once `folder`
// holds `entries` entries; once a file in `folder` whose name starts with `namePrefix` has grown
// past `bytes`.
SignalMoment whenErrorStreamShows(std::string text);
SignalMoment whenFolderHolds(std::filesystem::path folder, std::size_t entries);
SignalMoment whenFileGrowsPast(std::filesystem::path folder, std::string namePrefix, std::uintmax_t bytes);

// Options that send `signal` at `moment`, and are otherwise the defaults.
ProgramRunOptions signalAt(int signal, SignalMoment moment);

// The names in `folder`, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& folder);
// How many entries `folder` holds; 0 when it does not exist.
std::size_t entryCount(const std::filesystem::path& folder);

} // namespace testsupport
