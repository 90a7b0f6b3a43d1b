#pragma once
// Our own small layer over X11 (xcb) for the capture tool: which window the pointer is over (the
// innermost one, as a control inside another program's window is a window of its own), where a
// window and its client area are on the screen, an outline drawn over everything on the root
// window that a second drawing erases, and the pixels of a screen rectangle.
//
// Ownership: an X11Windows owns its connection and the graphics context of the outline; both go
// with the object. Windows are the server's: an id may name a window that is gone by the time it
// is used, and every call answers that case (nothing, false, an empty rectangle) without raising.

#include "platform/displaybitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

using X11Window = std::uint32_t;

// A rectangle in root-window (screen) coordinates.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const ScreenRect&) const = default;
};

class X11Windows {
public:
    // Connects to the X display `displayName` (null: $DISPLAY). Null when no X server can be
    // reached; `reason` (when given) then says why, in a sentence for the user.
    static std::unique_ptr<X11Windows> connect(const char* displayName, std::string* reason = nullptr);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // False once the server has gone away; every call then does nothing.
    bool connected() const;

    // The root window of the default screen: "the whole screen" as a window.
    X11Window rootWindow() const { return m_root; }
    ScreenRect screenRect() const;

    // The window still exists.
    bool isWindow(X11Window window);

    // The innermost mapped window under the pointer; the root window when the pointer is over no
    // other window (or is on another screen).
    X11Window windowUnderPointer();
    // The pointer's place on the screen.
    std::optional<std::pair<int, int>> pointerPosition();

    // The window with its frame: for a top-level window a window manager framed, the frame
    // window's outer rectangle (title bar and borders); for any other window its own rectangle
    // with its border. Nothing when the window is gone.
    std::optional<ScreenRect> frameRect(X11Window window);
    // The area inside the window's border, where it draws its contents.
    std::optional<ScreenRect> clientRect(X11Window window);

    // Inverts the outline of `rect` in the outline colour, over every window; drawing the same
    // rectangle again restores the screen. Lines are `kOutlineWidth` pixels wide, centred on the
    // rectangle's edge.
    static constexpr int kOutlineWidth = 4;
    void drawOutline(const ScreenRect& rect);

    // The screen's pixels in `rect` into `bitmap` (resized to the rectangle). Parts of the
    // rectangle off the screen are black. False (bitmap untouched) for an empty rectangle, one too
    // large for a bitmap, or when the server refuses.
    bool grab(const ScreenRect& rect, DisplayBitmap& bitmap);

    // Brings the window's top-level window to the front and gives the window the keyboard focus,
    // as far as the window manager allows.
    void activate(X11Window window);
    // Asks the window to paint itself again (its whole area is exposed).
    void repaint(X11Window window);

private:
    explicit X11Windows(xcb_connection_t* connection, int screenNumber);

    std::uint32_t pixelOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
    std::uint32_t internAtom(const char* name, bool onlyIfExists);
    bool hasProperty(X11Window window, std::uint32_t atom);
    X11Window parentOf(X11Window window);
    // The ancestor of `window` that is a child of the root window (the window itself when it is).
    X11Window topLevelOf(X11Window window);

    xcb_connection_t* m_connection;
    X11Window m_root = 0;
    std::uint32_t m_outlineContext = 0; // graphics context, made on first use
    std::uint32_t m_redMask = 0;
    std::uint32_t m_greenMask = 0;
    std::uint32_t m_blueMask = 0;
    std::uint32_t m_wmStateAtom = 0;
};
