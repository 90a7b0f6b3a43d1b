#include "platform/prompter.h"

#include <cstdio>

namespace {

// Without a window system nobody can answer: messages are printed, questions cancelled.
class ConsolePrompter : public Prompter {
public:
    void showMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void showWarning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
};

ConsolePrompter g_console;
Prompter* g_installed = nullptr;

} // namespace

Prompter& prompter()
{
    return g_installed != nullptr ? *g_installed : g_console;
}

Prompter* setPrompter(Prompter* installed)
{
    Prompter* previous = g_installed;
    g_installed = installed;
    return previous;
}

std::string ScriptedPrompter::askSaveFileName(const SaveRequest& request)
{
    saveRequests.push_back(request);
    if (saveAnswers.empty())
        return {};
    std::string answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}
