#include "support/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// How often the signal's moment is asked while the program writes nothing.
constexpr int kWatchMilliseconds = 2;

void closeIfOpen(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

// The three pipes of a run: standard input, output and error, each [read end, write end]. They
// close on exec, so the program keeps only the copies it is given as 0, 1 and 2.
struct Pipes {
    int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};

    bool open()
    {
        for (auto& pair : ends) {
            if (pipe2(pair, O_CLOEXEC) != 0)
                return false;
        }
        return true;
    }
    ~Pipes()
    {
        for (auto& pair : ends) {
            closeIfOpen(pair[0]);
            closeIfOpen(pair[1]);
        }
    }
};

} // namespace

ProgramRun runProgram(std::vector<std::string> command, const std::vector<std::string>& arguments,
                      const ProgramRunOptions& options)
{
    ProgramRun result;
    Pipes pipes;
    if (!pipes.open()) {
        ADD_FAILURE() << "no pipes: " << std::strerror(errno);
        return result;
    }
    // Standard input is written whole before the program starts, so that a program that never
    // reads it cannot make the test wait, nor end it by SIGPIPE.
    int& inputEnd = pipes.ends[0][1];
    if (!options.standardInput.empty()) {
        fcntl(inputEnd, F_SETFL, O_NONBLOCK);
        EXPECT_EQ(write(inputEnd, options.standardInput.data(), options.standardInput.size()),
                  static_cast<ssize_t>(options.standardInput.size()))
            << "standard input longer than a pipe holds";
    }
    closeIfOpen(inputEnd);

    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(pipes.ends[0][0], 0);
        dup2(pipes.ends[1][1], 1);
        dup2(pipes.ends[2][1], 2);
        if (options.closeStandardError)
            close(2);
        if (options.fileSizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *options.fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (options.hangSeconds > 0)
            alarm(options.hangSeconds);
        execv(argv[0], argv.data());
        _exit(127);
    }
    closeIfOpen(pipes.ends[0][0]);
    closeIfOpen(pipes.ends[1][1]);
    closeIfOpen(pipes.ends[2][1]);
    if (child < 0) {
        ADD_FAILURE() << "no child process: " << std::strerror(errno);
        return result;
    }

    // Both streams are read as they come (a program that fills one while the test waits on the
    // other would hang), and the signal's moment is asked after each read.
    pollfd streams[2] = {{pipes.ends[1][0], POLLIN, 0}, {pipes.ends[2][0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int streamsOpen = 2;
    while (streamsOpen > 0) {
        const bool watching = options.signal != 0 && !result.signalled && options.signalWhen;
        const int ready = poll(streams, 2, watching ? kWatchMilliseconds : -1);
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "poll failed: " << std::strerror(errno);
            break;
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                streams[i].fd = -1; // closed with the pipes
                --streamsOpen;
            }
        }
        if (watching && options.signalWhen(result.err)) {
            kill(child, options.signal);
            result.signalled = true;
        }
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.killedBy = WTERMSIG(status);
    return result;
}

ProgramRunOptions signalAt(int signal, SignalMoment moment)
{
    ProgramRunOptions options;
    options.signal = signal;
    options.signalWhen = std::move(moment);
    return options;
}

SignalMoment whenErrorStreamShows(std::string text)
{
    return [text = std::move(text)](const std::string& err) { return err.find(text) != std::string::npos; };
}

SignalMoment whenFolderHolds(std::filesystem::path folder, std::size_t entries)
{
    return [folder = std::move(folder), entries](const std::string&) { return entryCount(folder) >= entries; };
}

SignalMoment whenFileGrowsPast(std::filesystem::path folder, std::string namePrefix, std::uintmax_t bytes)
{
    return [folder = std::move(folder), namePrefix = std::move(namePrefix), bytes](const std::string&) {
        std::error_code missing;
        for (std::filesystem::directory_iterator it(folder, missing), end; !missing && it != end;
             it.increment(missing)) {
            std::error_code gone; // the file may be renamed while it is looked at
            if (it->path().filename().string().starts_with(namePrefix) &&
                std::filesystem::file_size(it->path(), gone) > bytes && !gone)
                return true;
        }
        return false;
    };
}

std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t entryCount(const std::filesystem::path& folder)
{
    std::error_code missing;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, missing), end; !missing && it != end; it.increment(missing))
        ++count;
    return count;
}

} // namespace testsupport
