/*
 * Starts a private Xvfb server for a test, learns its display number through a pipe and stops it
 * again; on failure it keeps a reason instead of a display. ScopedEnvironment sets or clears one
 * environment variable and restores its earlier state when destroyed. XTestClient connects over
 * XCB, puts up a fixed pair of nested windows and warps the pointer, ending each with a round trip
 * so the server has acted before the test looks.
 */
#include "support/xvfbserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

namespace {

// Tries each PATH entry in order and returns the first executable match, or an empty string; an
// empty entry means the current folder, and "/usr/bin:/bin" is searched when PATH is unset.
std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon yield a final empty entry: for "a:" the folders tried are "a"
    // and then ".".
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace

XvfbServer::XvfbServer(int width, int height)
{
    const std::string program = findProgram("Xvfb");
    if (program.empty()) {
        m_reason = "Xvfb is not installed (package xvfb)";
        return;
    }
    // Created without close-on-exec, so Xvfb inherits the write end whose number it is handed
    // through -displayfd.
    int ready[2];
    if (::pipe(ready) != 0) {
        m_reason = "no pipe for Xvfb";
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string readyFd = std::to_string(ready[1]);
    // Screen 0 at the asked size and 24-bit depth, local connections only, and -noreset so the
    // server survives its last client disconnecting.
    std::vector<std::string> arguments = {program, "-displayfd", readyFd, "-screen", "0",
                                          screen,  "-nolisten",  "tcp",   "-br",     "-noreset"};
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The server's own chatter would only clutter the test output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    if (m_pid < 0) {
        ::close(ready[0]);
        m_reason = "Xvfb could not be started";
        return;
    }
    // Xvfb writes its display number and a new line once it accepts connections.
    std::string number;
    // Polls in 200 ms steps for up to 20 seconds; a read that returns nothing means the server
    // ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{ready[0], POLLIN, 0};
        if (::poll(&wait, 1, 200) <= 0)
            continue;
        char c = 0;
        if (::read(ready[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    ::close(ready[0]);
    // No digits arrived in time, so the server is stopped and reaped here, leaving no zombie and
    // no pid for the destructor.
    if (number.empty()) {
        m_reason = "Xvfb did not start";
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    // A reply of "1" gives the display ":1".
    m_display = ":" + number;
}

XvfbServer::~XvfbServer()
{
    // Only a server that started still has a pid here; waitpid reaps it.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : m_name(name)
{
    // The old value is copied at once, since setenv can invalidate the pointer getenv returns.
    if (const char* previous = std::getenv(name)) {
        m_wasSet = true;
        m_previous = previous;
    }
    // A null value clears the variable instead of setting it.
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        ::setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

XTestClient::XTestClient(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr))
{
    // xcb_connect hands back a connection object even on failure, so the error check decides;
    // m_screen stays unset when the connection failed.
    if (xcb_connection_has_error(m_connection) == 0)
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
}

XTestClient::~XTestClient()
{
    xcb_disconnect(m_connection);
}

xcb_window_t XTestClient::makeWindow(xcb_window_t parent, int x, int y, int width, int height, int border,
                                     std::uint32_t background, std::uint32_t borderPixel)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // XCB takes values in the order of their mask bits, so the background pixel comes before the
    // border pixel.
    const std::uint32_t values[] = {background, borderPixel};
    xcb_create_window(
        m_connection, XCB_COPY_FROM_PARENT, window, parent, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(border),
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, values);
    // Mapping is only queued here; nothing reaches the server until a flush or a sync.
    xcb_map_window(m_connection, window);
    return window;
}

XTestClient::Scene XTestClient::putUpScene()
{
    Scene scene;
    scene.parent = makeWindow(m_screen->root, 40, 30, 100, 80, 2, 0xff0000, 0x00ff00);
    // The child's position is relative to the inside of the parent's border, so on screen it
    // starts at (40 + 2 + 10, 30 + 2 + 10) = (52, 42).
    scene.child = makeWindow(scene.parent, 10, 10, 30, 20, 0, 0x0000ff, 0);
    sync();
    return scene;
}

void XTestClient::sync()
{
    // A reply can only arrive after the server has handled every earlier request, so waiting for
    // it flushes the queue and completes the round trip; the reply itself is discarded.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XTestClient::movePointer(int x, int y)
{
    // With no source window the warp is absolute, in root-window coordinates.
    xcb_warp_pointer(m_connection, XCB_WINDOW_NONE, m_screen->root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    sync();
}

} // namespace testsupport
