#pragma once
// A private X server for one test: Xvfb on a display number it picks itself, with a black root
// window of the given size at 24 bits, stopped when the object goes. Tests that need a real X
// server skip when Xvfb is not installed (reason()).

#include <cstdint>
#include <string>

#include <sys/types.h>
#include <xcb/xcb.h>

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

// The test's own X client on such a server: it puts up plain windows of one colour and moves the
// pointer, each waited for until the server has handled (and painted) it.
class XTestClient {
public:
    explicit XTestClient(const std::string& display);
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool connected() const { return m_screen != nullptr; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }

    // A mapped window of `background` (0xRRGGBB) with a `border`-pixel border of `borderPixel`.
    xcb_window_t makeWindow(xcb_window_t parent, int x, int y, int width, int height, int border,
                            std::uint32_t background, std::uint32_t borderPixel);
    // The windows the capture tests look at: a red 100x80 window at (40, 30) in a green 2-pixel
    // border, holding a blue 30x20 child at (10, 10).
    struct Scene {
        xcb_window_t parent = 0;
        xcb_window_t child = 0;
    };
    Scene putUpScene();
    // Waits until the server has handled everything asked so far.
    void sync();
    void movePointer(int x, int y);

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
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
