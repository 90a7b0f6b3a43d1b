/*
 * Sends the engine's prompts to the prompter chosen at each call: the calling thread's own if set,
 * else the process-wide one, else a console fallback that prints to standard error and cancels
 * every question. The ScriptedPrompter methods log each request before taking the next queued
 * answer.
 */
#include "platform/prompter.h"

#include <cstdio>
#include <deque>
#include <utility>

namespace {

// Without a window system nobody can answer: messages are printed, questions cancelled.
class ConsolePrompter : public Prompter {
public:
    void showMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void showWarning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
};

ConsolePrompter g_console;
Prompter* g_installed = nullptr;
thread_local Prompter* t_threadInstalled = nullptr;

// The next scripted answer, or the empty one (a cancelled dialog) when the script has run out.
template <typename Answer> Answer nextAnswer(std::deque<Answer>& answers)
{
    // Answer{} is an empty string, an empty optional or false, which callers read as a cancel or
    // No.
    if (answers.empty())
        return Answer{};
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

Prompter& prompter()
{
    // A thread's own prompter takes precedence over the process-wide one, so a worker's reports
    // stay off the global one.
    if (t_threadInstalled != nullptr)
        return *t_threadInstalled;
    return g_installed != nullptr ? *g_installed : g_console;
}

Prompter* setThreadPrompter(Prompter* installed)
{
    // Only the calling thread's slot changes; other threads keep theirs.
    Prompter* previous = t_threadInstalled;
    t_threadInstalled = installed;
    return previous;
}

Prompter* setPrompter(Prompter* installed)
{
    Prompter* previous = g_installed;
    g_installed = installed;
    return previous;
}

std::string ScriptedPrompter::askSaveFileName(const SaveRequest& request)
{
    // The request is recorded even when the queue is empty, so tests can also count the dialogs
    // that were cancelled.
    saveRequests.push_back(request);
    return nextAnswer(saveAnswers);
}

std::string ScriptedPrompter::askOpenFileName(const OpenRequest& request)
{
    openRequests.push_back(request);
    return nextAnswer(openAnswers);
}

std::optional<std::uint32_t> ScriptedPrompter::askColor(std::uint32_t initial)
{
    colorRequests.push_back(initial);
    return nextAnswer(colorAnswers);
}

bool ScriptedPrompter::askYesNo(const std::string& text)
{
    questions.push_back(text);
    return nextAnswer(yesNoAnswers);
}
