// The capture tool's X11 layer against a real X server (a private Xvfb, skipped when Xvfb is not
// installed): a window of known colours with a border and a child window, found under the pointer,
// measured, outlined and grabbed as a window, a client area and the whole screen.

#include "acquisition/capture.h"
#include "acquisition/x11windows.h"
#include "support/xvfbserver.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using testsupport::XvfbServer;

namespace {

// One pixel as the test reads it from a grabbed bitmap: the first, second and third stored byte
// taken as red, green and blue. The defaulted equality lets EXPECT_EQ compare a probe against a
// colour constant.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Google Test finds a PrintTo in the value's namespace and uses it in failure messages, so a wrong
// probe prints as (255,0,127) rather than as raw object bytes.
void PrintTo(const Rgb& c, std::ostream* out)
{
    *out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Rows hold three bytes per pixel, so column x starts at byte 3 * x of row(y): x = 2 reads bytes
// 6, 7 and 8. Callers keep x and y inside the size asserted just before.
Rgb pixelAt(const DisplayBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// The scene's colours. Black is what a grab shows where no window covers the root, which the
// screen probes at (0,0) and (319,239) rely on.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// The test's own X client, which puts up the windows the layer is pointed at.
class X11Fixture : public testing::Test {
protected:
    // Two separate connections to the private server: the test client that owns and changes the
    // windows, and the layer under test. m_client and m_screen are borrowed from the test client
    // for raw xcb calls.
    void SetUp() override
    {
        if (!m_server.running())
            GTEST_SKIP() << m_server.reason();
        m_x = std::make_unique<testsupport::XTestClient>(m_server.display());
        ASSERT_TRUE(m_x->connected());
        m_client = m_x->connection();
        m_screen = m_x->screen();
        std::string reason;
        m_display = X11Windows::connect(m_server.display().c_str(), &reason);
        ASSERT_NE(m_display, nullptr) << reason;

        const testsupport::XTestClient::Scene scene = m_x->putUpScene();
        m_parent = scene.parent;
        m_child = scene.child;
    }
    // The layer's connection is dropped before the test client's. m_client and m_screen point into
    // m_x and must not be used after it is reset.
    void TearDown() override
    {
        m_display.reset();
        m_x.reset();
    }

    // The root size that the frame, grab and outline tests expect, and that the 320 by 240 pixel
    // loop below walks.
    XvfbServer m_server{320, 240};
    std::unique_ptr<testsupport::XTestClient> m_x;
    xcb_connection_t* m_client = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::unique_ptr<X11Windows> m_display;
    xcb_window_t m_parent = 0;
    xcb_window_t m_child = 0;
};

// Scene geometry: the parent's client area starts at (42,32), and the child sits 10 pixels in,
// covering x 52 to 81 and y 42 to 61. So (57,47) hits the child, (122,92) hits only the parent,
// and (41,31) is on the parent's two-pixel border, which still belongs to the parent.
TEST_F(X11Fixture, TheInnermostWindowUnderThePointer)
{
    m_x->movePointer(42 + 15, 32 + 15); // over the child
    EXPECT_EQ(m_display->windowUnderPointer(), m_child);
    m_x->movePointer(42 + 80, 32 + 60); // over the parent only
    EXPECT_EQ(m_display->windowUnderPointer(), m_parent);
    m_x->movePointer(41, 31); // on the parent's border
    EXPECT_EQ(m_display->windowUnderPointer(), m_parent);
    m_x->movePointer(5, 5);
    EXPECT_EQ(m_display->windowUnderPointer(), m_display->rootWindow());
}

TEST_F(X11Fixture, FrameAndClientRectanglesOnTheScreen)
{
    // The frame includes the 2-pixel border: 100 + 2 * 2 = 104 wide and 80 + 2 * 2 = 84 high,
    // starting two pixels before the client's (42,32). The child has no border, so both of its
    // rectangles agree, in screen coordinates.
    EXPECT_EQ(m_display->frameRect(m_parent), (ScreenRect{40, 30, 104, 84}));
    EXPECT_EQ(m_display->clientRect(m_parent), (ScreenRect{42, 32, 100, 80}));
    EXPECT_EQ(m_display->frameRect(m_child), (ScreenRect{52, 42, 30, 20}));
    EXPECT_EQ(m_display->clientRect(m_child), (ScreenRect{52, 42, 30, 20}));
    EXPECT_EQ(m_display->frameRect(m_display->rootWindow()), (ScreenRect{0, 0, 320, 240}));
    EXPECT_EQ(m_display->clientRect(m_display->rootWindow()), (ScreenRect{0, 0, 320, 240}));
}

// wholeWindow true grabs the frame with its border, false only the client area, and each probe is
// relative to the grabbed rectangle. For example, (41,31) in the parent's frame is client pixel
// (39,29), the child's last pixel, so it is blue. For the root, both modes give the whole screen.
TEST_F(X11Fixture, GrabsTheWindowItsClientAreaAndTheScreen)
{
    struct Probe {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* what;
        xcb_window_t window;
        bool wholeWindow;
        int width, height;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"window",
         m_parent,
         true,
         104,
         84,
         {{0, 0, kGreen},
          {1, 1, kGreen},
          {2, 2, kRed},
          {12, 12, kBlue},
          {41, 31, kBlue},
          {42, 32, kRed},
          {103, 83, kGreen},
          {101, 50, kRed}}},
        {"client area",
         m_parent,
         false,
         100,
         80,
         {{0, 0, kRed}, {10, 10, kBlue}, {39, 29, kBlue}, {40, 30, kRed}, {99, 79, kRed}}},
        {"child", m_child, true, 30, 20, {{0, 0, kBlue}, {29, 19, kBlue}}},
        {"screen",
         m_display->rootWindow(),
         true,
         320,
         240,
         {{0, 0, kBlack}, {40, 30, kGreen}, {45, 35, kRed}, {60, 50, kBlue}, {319, 239, kBlack}}},
        {"screen's client area", m_display->rootWindow(), false, 320, 240, {{41, 31, kGreen}, {45, 35, kRed}}},
    };
    // Each grab is checked for size before its probes, so pixelAt never reads past the bitmap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayBitmap bitmap;
        ASSERT_TRUE(CaptureWindowBitmap(*m_display, c.window, bitmap, c.wholeWindow));
        ASSERT_EQ(bitmap.width(), c.width);
        ASSERT_EQ(bitmap.height(), c.height);
        for (const Probe& probe : c.probes)
            EXPECT_EQ(pixelAt(bitmap, probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
    }
}

TEST_F(X11Fixture, APartlyOffScreenWindowIsBlackBeyondTheScreen)
{
    // Only x 300 to 319 and y 220 to 239 of this 40 by 40 window lie on the 320 by 240 screen. The
    // grab keeps the full window size, and the off-screen columns and rows from 20 onward come
    // back black.
    const xcb_window_t edge = m_x->makeWindow(m_screen->root, 300, 220, 40, 40, 0, 0x00ff00, 0);
    m_x->sync();
    DisplayBitmap bitmap;
    ASSERT_TRUE(CaptureWindowBitmap(*m_display, edge, bitmap, true));
    ASSERT_EQ(bitmap.width(), 40);
    ASSERT_EQ(bitmap.height(), 40);
    EXPECT_EQ(pixelAt(bitmap, 0, 0), kGreen);
    EXPECT_EQ(pixelAt(bitmap, 19, 19), kGreen);
    EXPECT_EQ(pixelAt(bitmap, 20, 0), kBlack);
    EXPECT_EQ(pixelAt(bitmap, 39, 39), kBlack);
}

TEST_F(X11Fixture, TheOutlineInvertsOverEveryWindowAndASecondDrawingRestoresTheScreen)
{
    DisplayBitmap before;
    ASSERT_TRUE(CaptureWindowBitmap(*m_display, m_display->rootWindow(), before, true));
    const ScreenRect frame = *m_display->frameRect(m_parent);
    m_display->drawOutline(frame);
    DisplayBitmap outlined;
    ASSERT_TRUE(CaptureWindowBitmap(*m_display, m_display->rootWindow(), outlined, true));
    // NOT (navy XOR pixel): green becomes (255, 0, 127), black (255, 255, 127). The line is four
    // pixels wide, centred on the frame's edge: two pixels outside, the two of the border inside.
    EXPECT_EQ(pixelAt(outlined, 40, 30), (Rgb{255, 0, 127}));
    // x 41 is the inner pixel of the green border, inside the line. x 38 is two pixels left of the
    // frame edge at 40, the line's outer pixel over black.
    EXPECT_EQ(pixelAt(outlined, 41, 60), (Rgb{255, 0, 127}));
    EXPECT_EQ(pixelAt(outlined, 38, 60), (Rgb{255, 255, 127}));
    // x 37 is one past the line's outer edge, and x 42 one past the border, so both keep their
    // colours. A point far from the frame is untouched too.
    EXPECT_EQ(pixelAt(outlined, 37, 60), kBlack);
    EXPECT_EQ(pixelAt(outlined, 42, 60), kRed);
    EXPECT_EQ(pixelAt(outlined, 200, 200), kBlack);
    m_display->drawOutline(frame);
    DisplayBitmap after;
    ASSERT_TRUE(CaptureWindowBitmap(*m_display, m_display->rootWindow(), after, true));
    // Counts differing pixels over the whole 320 by 240 screen. Zero means the second drawing
    // undid the first exactly, as an inverting draw does when repeated.
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differing += pixelAt(before, x, y) == pixelAt(after, x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

TEST_F(X11Fixture, AGoneWindowIsNoWindowAndGrabsNothing)
{
    EXPECT_TRUE(m_display->isWindow(m_child));
    // The child is destroyed through the test client's own connection, not the layer's, as an
    // outside program would do it.
    xcb_destroy_window(m_client, m_child);
    m_x->sync();
    EXPECT_FALSE(m_display->isWindow(m_child));
    EXPECT_FALSE(m_display->isWindow(0));
    EXPECT_EQ(m_display->frameRect(m_child), std::nullopt);
    DisplayBitmap bitmap;
    // The bitmap is given a 3 by 2 size first, so the width check after the failed grabs shows
    // that a failed grab left it as it was.
    ASSERT_TRUE(bitmap.setSize(3, 2));
    EXPECT_FALSE(CaptureWindowBitmap(*m_display, m_child, bitmap, true));
    EXPECT_FALSE(CaptureWindowBitmap(*m_display, m_child, bitmap, false));
    EXPECT_EQ(bitmap.width(), 3);
    // Asking about a gone window leaves the connection usable.
    EXPECT_TRUE(m_display->connected());
    EXPECT_EQ(m_display->clientRect(m_parent), (ScreenRect{42, 32, 100, 80}));
}

TEST_F(X11Fixture, ActivatingGivesTheWindowTheFocusAndRepaintKeepsItsPicture)
{
    m_display->activate(m_child);
    // The focus is read through the test client's connection. The reply is allocated by xcb and
    // released with std::free.
    const auto focus = xcb_get_input_focus_reply(m_client, xcb_get_input_focus(m_client), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, m_child);
    std::free(focus);

    // After a repaint, the client area still grabs as its red background.
    m_display->repaint(m_parent);
    m_x->sync();
    DisplayBitmap bitmap;
    ASSERT_TRUE(CaptureWindowBitmap(*m_display, m_parent, bitmap, false));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), kRed);
    EXPECT_TRUE(m_display->connected());
}

} // namespace
