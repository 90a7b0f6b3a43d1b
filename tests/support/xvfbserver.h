#pragma once
// A private X server for one test: Xvfb on a display number it picks itself, with a black root
// window of the given size at 24 bits, stopped when the object goes. Tests that need a real X
// server skip when Xvfb is not installed (reason()).

#include <string>

#include <sys/types.h>

namespace testsupport {

class XvfbServer {
public:
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_pid > 0 && !m_display.empty(); }
    // Why the server is not running.
    const std::string& reason() const { return m_reason; }
    // ":<n>", for xcb_connect and DISPLAY.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_reason;
};

// Sets an environment variable for the life of a scope (unset: null value) and restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_wasSet = false;
    std::string m_previous;
};

} // namespace testsupport
