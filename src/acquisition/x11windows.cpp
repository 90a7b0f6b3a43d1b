/*
 * Answers the capture tool's questions about the X server through xcb, one round trip per
 * question: a request goes out, the code waits for its reply, and any error is freed unread so it
 * never reaches the event queue. The root window, the root visual's colour masks and the WM_STATE
 * atom are fixed when the object is built. The outline's graphics context is created on the first
 * drawOutline and freed by the destructor. Walks up the window tree climb with parentOf and stop
 * at the root or after 64 steps. grab turns the server's packed pixels into three bytes per pixel,
 * red first, using the root visual's masks.
 */
#include "acquisition/x11windows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The none atom. internAtom returns it whenever the atom cannot be had, and hasProperty answers
// false for it without asking the server.
constexpr std::uint32_t kNoAtom = XCB_ATOM_NONE;

// Replies are malloc'ed by xcb and freed with free().
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
// An owning pointer to a reply, so that every early return frees it.
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Takes the reply of `cookie`, dropping the error a gone window gives so that it never piles up
// in the connection's event queue.
template <class Reply, class Cookie>
ReplyPtr<Reply> replyOf(xcb_connection_t* connection, Cookie cookie,
                        Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
{
    xcb_generic_error_t* error = nullptr;
    // When the window is gone, fetch returns null and fills `error`; the caller sees only the null
    // reply.
    ReplyPtr<Reply> reply(fetch(connection, cookie, &error));
    // free() of a null pointer does nothing, so this line is right on success as well.
    std::free(error);
    return reply;
}

// Waits for a checked request and drops its error: the window may be gone, or the window manager
// may refuse; neither is the user's business.
void checked(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // Blocks until the server has handled the request. The result is an error or null, and it is
    // freed unread either way.
    std::free(xcb_request_check(connection, cookie));
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screens are counted in setup order. Null means the screen number taken from the display name
    // is past the end of the list.
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber)
            return screens.data;
    }
    return nullptr;
}

// One colour channel of a pixel, scaled to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    // A visual without this channel gives 0.
    if (mask == 0)
        return 0;
    // Worked example for a 5-bit channel, mask 0xF800: shift 11, bits 5, largest 31. A value of 31
    // gives (7905 + 15) / 31 = 255 and a value of 16 gives 4095 / 31 = 132, which is rounded to
    // nearest. Channels of 8 or more bits keep their top 8 bits instead.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8)
        return static_cast<std::uint8_t>(value >> (bits - 8));
    const std::uint32_t largest = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

std::uint32_t channelBits(std::uint8_t value, std::uint32_t mask)
{
    // The inverse of channel(), rounded to nearest. For value 128 and mask 0xF800: (128 × 31 +
    // 127) / 255 = 16, shifted left by 11 to give 0x8000.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t largest = mask >> shift;
    return ((static_cast<std::uint32_t>(value) * largest + 127) / 255) << shift;
}

std::uint32_t readPixel(const std::uint8_t* bytes, int bytesPerPixel, bool mostSignificantFirst)
{
    // The pixel is assembled from its most significant byte down. In most-significant-first order
    // the bytes are read as stored; otherwise from the last byte back. For the bytes 11 22 33,
    // LSB-first order gives 0x332211.
    std::uint32_t pixel = 0;
    for (int index = 0; index < bytesPerPixel; ++index) {
        const int byte = mostSignificantFirst ? index : bytesPerPixel - 1 - index;
        pixel = (pixel << 8) | bytes[byte];
    }
    return pixel;
}

} // namespace

std::unique_ptr<X11Windows> X11Windows::connect(const char* displayName, std::string* reason)
{
    // A null `displayName` falls back to $DISPLAY; an empty name counts as unset.
    const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        if (reason != nullptr)
            *reason = "No X display is set (DISPLAY is empty).";
        return nullptr;
    }
    int screenNumber = 0;
    // xcb_connect gives back a connection object even when it fails, so the failure is read from
    // it, and the object must still be disconnected, as on the next lines.
    xcb_connection_t* connection = xcb_connect(name, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        if (reason != nullptr)
            *reason = std::string("The X display \"") + name + "\" cannot be reached.";
        return nullptr;
    }
    // The display name may ask for a screen the server does not have.
    if (screenOf(connection, screenNumber) == nullptr) {
        xcb_disconnect(connection);
        if (reason != nullptr)
            *reason = std::string("The X display \"") + name + "\" has no such screen.";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<X11Windows>(new X11Windows(connection, screenNumber));
}

X11Windows::X11Windows(xcb_connection_t* connection, int screenNumber) : m_connection(connection)
{
    // Cannot be null: connect checked this screen before calling.
    const xcb_screen_t* screen = screenOf(connection, screenNumber);
    m_root = screen->root;
    // Only the root visual's masks are kept. If it is not found they stay 0, and grab then refuses
    // to run.
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                m_redMask = visuals.data->red_mask;
                m_greenMask = visuals.data->green_mask;
                m_blueMask = visuals.data->blue_mask;
            }
        }
    }
    // With onlyIfExists set, the atom is none when no window manager has ever created it.
    // hasProperty then says false, and frameRect measures the window itself.
    m_wmStateAtom = internAtom("WM_STATE", true);
}

X11Windows::~X11Windows()
{
    // The context exists only after a drawOutline. It is freed only while the server can still
    // take the request.
    if (m_outlineContext != 0 && connected())
        xcb_free_gc(m_connection, m_outlineContext);
    xcb_disconnect(m_connection);
}

bool X11Windows::connected() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

std::uint32_t X11Windows::pixelOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
{
    return channelBits(red, m_redMask) | channelBits(green, m_greenMask) | channelBits(blue, m_blueMask);
}

std::uint32_t X11Windows::internAtom(const char* name, bool onlyIfExists)
{
    if (!connected())
        return kNoAtom;
    // The name length is sent as a 16-bit count.
    const auto cookie =
        xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const auto reply = replyOf(m_connection, cookie, &xcb_intern_atom_reply);
    return reply != nullptr ? reply->atom : kNoAtom;
}

bool X11Windows::hasProperty(X11Window window, std::uint32_t atom)
{
    if (atom == kNoAtom || !connected())
        return false;
    // Zero length asks for no data, since only the type is wanted. The server answers type none
    // when the window lacks the property.
    const auto cookie = xcb_get_property(m_connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    const auto reply = replyOf(m_connection, cookie, &xcb_get_property_reply);
    return reply != nullptr && reply->type != kNoAtom;
}

X11Window X11Windows::parentOf(X11Window window)
{
    if (!connected())
        return 0;
    // Returns 0 when the window is gone, which ends the walks in topLevelOf and activate.
    const auto reply = replyOf(m_connection, xcb_query_tree(m_connection, window), &xcb_query_tree_reply);
    return reply != nullptr ? reply->parent : 0;
}

X11Window X11Windows::topLevelOf(X11Window window)
{
    X11Window current = window;
    // The depth of a window tree is small; the bound only guards against a server that answers
    // nonsense.
    for (int depth = 0; depth < 64 && current != 0 && current != m_root; ++depth) {
        const X11Window parent = parentOf(current);
        if (parent == 0 || parent == m_root)
            return current;
        current = parent;
    }
    return current;
}

ScreenRect X11Windows::screenRect() const
{
    // The root's origin is always 0,0. If no setup screen has this root, the rectangle is empty.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (xcb_screen_iterator_t it = screens; it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root == m_root)
            return ScreenRect{0, 0, it.data->width_in_pixels, it.data->height_in_pixels};
    }
    return {};
}

bool X11Windows::isWindow(X11Window window)
{
    if (window == 0 || !connected())
        return false;
    const auto cookie = xcb_get_window_attributes(m_connection, window);
    // Only whether a reply came back matters; its contents are not used.
    return replyOf(m_connection, cookie, &xcb_get_window_attributes_reply) != nullptr;
}

X11Window X11Windows::windowUnderPointer()
{
    X11Window current = m_root;
    // Each step asks the window under the pointer for its child there, until there is none.
    for (int depth = 0; depth < 64 && connected(); ++depth) {
        const auto reply = replyOf(m_connection, xcb_query_pointer(m_connection, current), &xcb_query_pointer_reply);
        if (reply == nullptr || reply->same_screen == 0 || reply->child == XCB_WINDOW_NONE)
            break;
        current = reply->child;
    }
    return current;
}

std::optional<std::pair<int, int>> X11Windows::pointerPosition()
{
    if (!connected())
        return std::nullopt;
    const auto reply = replyOf(m_connection, xcb_query_pointer(m_connection, m_root), &xcb_query_pointer_reply);
    if (reply == nullptr)
        return std::nullopt;
    // root_x and root_y are relative to the root window, so they are screen coordinates.
    return std::pair<int, int>{reply->root_x, reply->root_y};
}

std::optional<ScreenRect> X11Windows::clientRect(X11Window window)
{
    if (window == m_root)
        return screenRect();
    if (!connected())
        return std::nullopt;
    // Both requests are sent before the code waits on either, so the two replies share one wait.
    const auto geometryCookie = xcb_get_geometry(m_connection, window);
    const auto originCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    const auto geometry = replyOf(m_connection, geometryCookie, &xcb_get_geometry_reply);
    const auto origin = replyOf(m_connection, originCookie, &xcb_translate_coordinates_reply);
    if (geometry == nullptr || origin == nullptr)
        return std::nullopt;
    // Translating the window's 0,0 gives the corner inside its border, and the geometry's width
    // and height exclude the border, so together they give the client area.
    return ScreenRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

std::optional<ScreenRect> X11Windows::frameRect(X11Window window)
{
    if (window == m_root)
        return screenRect();
    // A window the window manager looks after carries WM_STATE; its frame (title bar, borders)
    // is the ancestor that sits directly on the root window.
    const X11Window outer = hasProperty(window, m_wmStateAtom) ? topLevelOf(window) : window;
    if (!connected())
        return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(m_connection, outer);
    const auto originCookie = xcb_translate_coordinates(m_connection, outer, m_root, 0, 0);
    const auto geometry = replyOf(m_connection, geometryCookie, &xcb_get_geometry_reply);
    const auto origin = replyOf(m_connection, originCookie, &xcb_translate_coordinates_reply);
    if (geometry == nullptr || origin == nullptr)
        return std::nullopt;
    // The border lies outside width and height on all four sides. For an origin of 100,50, a
    // border of 2 and a width of 300, the result is left 98 and width 304.
    const int border = geometry->border_width;
    return ScreenRect{origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                      geometry->height + 2 * border};
}

void X11Windows::drawOutline(const ScreenRect& rect)
{
    if (rect.empty() || !connected())
        return;
    // Built once and reused for every later outline; the foreground is the root visual's pixel for
    // dark blue.
    if (m_outlineContext == 0) {
        m_outlineContext = xcb_generate_id(m_connection);
        // Each pixel becomes NOT (pen XOR pixel): visible over any colour, and undone by drawing
        // it again. Drawing on the root window over its children reaches every window.
        const std::uint32_t values[] = {XCB_GX_EQUIV, pixelOf(0, 0, 128), kOutlineWidth,
                                        XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        checked(m_connection,
                xcb_create_gc_checked(m_connection, m_outlineContext, m_root,
                                      XCB_GC_FUNCTION | XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH | XCB_GC_SUBWINDOW_MODE,
                                      values));
    }
    // The protocol draws each pixel of one rectangle once, corners included, so two drawings
    // cancel out exactly.
    const xcb_rectangle_t outline{static_cast<std::int16_t>(std::clamp(rect.left, -32768, 32767)),
                                  static_cast<std::int16_t>(std::clamp(rect.top, -32768, 32767)),
                                  static_cast<std::uint16_t>(std::clamp(rect.width - 1, 0, 65535)),
                                  static_cast<std::uint16_t>(std::clamp(rect.height - 1, 0, 65535))};
    // An X rectangle covers width + 1 by height + 1 pixels, which is why 1 was taken from each
    // side above. A rect 10 pixels wide is sent as 9, and its lines run from left to left + 9.
    xcb_poly_rectangle(m_connection, m_root, m_outlineContext, 1, &outline);
    // No reply is awaited here, so the request must be flushed for the outline to appear now.
    xcb_flush(m_connection);
}

bool X11Windows::grab(const ScreenRect& rect, DisplayBitmap& bitmap)
{
    // The size limits are checked before any request is sent to the server.
    if (rect.empty() || rect.width > DisplayBitmap::kMaxSide || rect.height > DisplayBitmap::kMaxSide || !connected())
        return false;
    const ScreenRect screen = screenRect();
    // The part of `rect` that lies on the screen. For left −20 and width 100, the screen part runs
    // from x 0 to 80.
    const int left = std::max(rect.left, screen.left);
    const int top = std::max(rect.top, screen.top);
    const int right = std::min(rect.left + rect.width, screen.left + screen.width);
    const int bottom = std::min(rect.top + rect.height, screen.top + screen.height);

    // The pixels go into a separate bitmap, so `bitmap` stays untouched whenever a later step
    // fails.
    DisplayBitmap grabbed;
    if (!grabbed.setSize(rect.width, rect.height))
        return false;
    // With no overlap the server is not asked at all.
    if (right > left && bottom > top) {
        const int width = right - left;
        const int height = bottom - top;
        const auto cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                          static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u);
        const auto image = replyOf(m_connection, cookie, &xcb_get_image_reply);
        if (image == nullptr)
            return false;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        int bitsPerPixel = 0;
        int scanlinePad = 32;
        // Bits per pixel and padding depend on the image's depth. If no format matches,
        // bitsPerPixel stays 0 and the check below refuses.
        for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
             xcb_format_next(&formats)) {
            if (formats.data->depth == image->depth) {
                bitsPerPixel = formats.data->bits_per_pixel;
                scanlinePad = formats.data->scanline_pad;
            }
        }
        // Only true-colour screens of whole bytes per pixel: every desktop of today.
        if (bitsPerPixel % 8 != 0 || bitsPerPixel < 16 || bitsPerPixel > 32 || m_redMask == 0)
            return false;
        const int bytesPerPixel = bitsPerPixel / 8;
        const long long rowBits = static_cast<long long>(width) * bitsPerPixel;
        // Rows are padded to scanlinePad bits. For width 101 at 24 bits with a pad of 32: 2424
        // bits round up to 2432, so the stride is 304 bytes.
        const long long stride = (rowBits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
        const long long available = xcb_get_image_data_length(image.get());
        // Keeps the loop below from reading past the end of the reply's data.
        if (stride * height > available)
            return false;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        // The server's byte order, read once from its setup, governs how readPixel assembles each
        // pixel.
        const bool mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* source = data + stride * y;
            // Places the on-screen part at its offset inside `rect`. With rect.left −20, column 0
            // of the image lands at pixel 20, byte 60, of the row.
            std::uint8_t* target = grabbed.row(top - rect.top + y) + static_cast<std::ptrdiff_t>(left - rect.left) * 3;
            for (int x = 0; x < width; ++x, source += bytesPerPixel, target += 3) {
                const std::uint32_t pixel = readPixel(source, bytesPerPixel, mostSignificantFirst);
                target[0] = channel(pixel, m_redMask);
                target[1] = channel(pixel, m_greenMask);
                target[2] = channel(pixel, m_blueMask);
            }
        }
    }
    if (!bitmap.setSize(rect.width, rect.height))
        return false;
    // Both bitmaps have the same size, and the copy relies on them having the same stride too.
    std::memcpy(bitmap.row(0), grabbed.row(0), static_cast<std::size_t>(grabbed.stride()) * rect.height);
    return true;
}

void X11Windows::activate(X11Window window)
{
    // Activating nothing or the whole screen is not attempted.
    if (window == 0 || window == m_root || !connected())
        return;
    const X11Window topLevel = topLevelOf(window);
    // The window the manager looks after: the first of the window and its ancestors that
    // carries WM_STATE, else the top-level window itself.
    X11Window client = topLevel;
    // The climb starts at `window` itself, so a window that carries WM_STATE is its own client.
    for (X11Window current = window; current != 0 && current != m_root; current = parentOf(current)) {
        if (hasProperty(current, m_wmStateAtom)) {
            client = current;
            break;
        }
    }
    // The message is sent only when the atom already exists on the server.
    const std::uint32_t activeWindow = internAtom("_NET_ACTIVE_WINDOW", true);
    if (activeWindow != kNoAtom) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = client;
        message.type = activeWindow;
        message.data.data32[0] = 2; // asked for by a tool on the user's behalf
        message.data.data32[1] = XCB_CURRENT_TIME;
        char event[32] = {};
        static_assert(sizeof(message) == sizeof(event));
        // xcb_send_event takes the event as 32 raw bytes.
        std::memcpy(event, &message, sizeof(event));
        // The message is sent to the root with these masks so that a window manager listening
        // there receives it.
        checked(m_connection, xcb_send_event_checked(
                                  m_connection, 0, m_root,
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event));
    }
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    // Raising the window and setting focus directly also works when no window manager answers the
    // message; errors from a refusal are dropped.
    checked(m_connection, xcb_configure_window_checked(m_connection, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, above));
    // If the window later becomes unviewable, focus reverts to its parent.
    checked(m_connection, xcb_set_input_focus_checked(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
}

void X11Windows::repaint(X11Window window)
{
    if (window == 0 || !connected())
        return;
    // A clear of the whole window with exposures: the window's owner gets Expose events and
    // paints again; the root window repaints its background.
    checked(m_connection, xcb_clear_area_checked(m_connection, 1, window, 0, 0, 0, 0));
}
