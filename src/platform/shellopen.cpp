#include "platform/shellopen.h"

#include <cerrno>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The desktop's own "open with the default application" tool. The name goes in as one argument
// vector entry, so no character of it can change what runs. The grandchild is reparented to init,
// so the player outlives nothing it should not and leaves no zombie behind.
class XdgOpener : public ShellOpener {
public:
    void open(const std::string& path) override
    {
        const pid_t child = fork();
        if (child < 0)
            return;
        if (child == 0) {
            if (fork() == 0) {
                setsid();
                char tool[] = "xdg-open";
                char* const argv[] = {tool, const_cast<char*>(path.c_str()), nullptr};
                execvp(tool, argv);
                _exit(127);
            }
            _exit(0);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

XdgOpener g_default;
ShellOpener* g_installed = nullptr;

} // namespace

ShellOpener& shellOpener()
{
    return g_installed != nullptr ? *g_installed : g_default;
}

ShellOpener* setShellOpener(ShellOpener* installed)
{
    ShellOpener* previous = g_installed;
    g_installed = installed;
    return previous;
}
