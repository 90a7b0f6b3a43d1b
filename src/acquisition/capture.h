#pragma once
// The capture tool's engine: what is grabbed (a window with its frame, its client area, the whole
// screen), where the image goes (the six destinations of the rolling list), the three options
// and the captions that report each step. The window gathers the choices, grabs through
// X11Windows and hands the bitmap here; the destinations that save and append to the FrameList
// run here, the clipboard and the printer in the window.

#include "acquisition/x11windows.h"
#include "builder/framesteadsettings.h"
#include "platform/displaybitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class FrameList;

// What the capture window grabs.
enum class CaptureKind {
    Window,     // the target window with its frame
    ClientArea, // only the inside of the target window's frame
    Screen,     // the whole screen (the root window, with its frame, which is the screen)
};

// The destinations, in the order of the rolling list.
enum class CaptureDestination {
    TempFileAndList = 0,
    FileAndList = 1,
    File = 2,
    Clipboard = 3,
    Printer = 4,
    PrinterFit = 5,
};

inline constexpr std::array<std::string_view, 6> kCaptureDestinationTexts = {
    "Save as Temp. File + Add Link", "Save + Add Link", "Save", "Clipboard", "Print", "Print To Fit"};

// The destination of rolling-list index `index`; an index outside the list (the list wraps, so
// only a damaged value gets here) is the first destination.
CaptureDestination CaptureDestinationAt(int index);

// Shown whenever a capture command is used without an X11 session.
inline constexpr std::string_view kCaptureNeedsX11 =
    "Capturing other windows needs an X11 session, and none is available here.";

// The three options of "Capture Options", kept in the settings file's "Capture" section.
struct CaptureOptions {
    // A delay of this many milliseconds or less means no wait at all.
    static constexpr int kNoWaitUpTo = 100;
    // The delay is a 16-bit number of milliseconds: at most about half a minute.
    static constexpr int kLongestDelayMs = 32767;

    bool activate = false; // "SetFocus": give the target window the focus first
    bool hide = false;     // "Hide": hide Framestead's windows while grabbing
    int delayMs = 0;       // "Delay", 0..kLongestDelayMs

    // A delay outside 0..kLongestDelayMs in the file is brought into that range.
    static CaptureOptions fromSettings(const CaptureSettings& settings);
    CaptureSettings toSettings() const;
    bool waits() const { return delayMs > kNoWaitUpTo; }
};

// Waits `delayMs` milliseconds while `processMessages` keeps the program's windows (and the ones
// being captured, which repaint after the capture tool hid or activated windows) serviced. The
// wait sleeps a little between rounds instead of spinning the processor.
void PumpDelay(int delayMs, const std::function<void()>& processMessages);

// The capture window's caption while dragging over `window`, and after releasing over it.
std::string TrackingCaption(X11Window window);
std::string SelectedCaption(X11Window window);
// When the grab gave nothing (a window gone or of no size, a screen that refused).
inline constexpr std::string_view kNothingCapturedCaption = "Nothing Captured.";

// Grabs `window` (with its frame, or its client area) into `bitmap`. False, with the bitmap left
// as it was, when the window is gone, has no area, or the server refuses.
bool CaptureWindowBitmap(X11Windows& display, X11Window window, DisplayBitmap& bitmap, bool wholeWindow);

// What the capture tool needs of Framestead's main window.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // The project's FrameList; captured images are appended to it.
    virtual FrameList& captureFrames() = 0;
    // A captured image was appended as the new current, selected last item: show the frame list
    // again and the current image in the preview.
    virtual void captureFramesChanged() = 0;
    // The main window's caption, the status line of a few commands.
    virtual void setMainCaption(const std::string& caption) = 0;
    // The hide option: Framestead's windows other than the capture window go out of the picture
    // while the grab runs, and come back after it (also after an error). `bringToFront` also
    // raises the main window.
    virtual void hideProgramWindows() = 0;
    virtual void showProgramWindows(bool bringToFront) = 0;
};

// The destinations that save the image. Each returns the capture window's new caption, or an
// empty string when it stays as it is.
//
// The next temporary name, saved in the default image format and appended; when saving fails the
// main window's caption says so and nothing is appended.
std::string CaptureToTempFile(DisplayBitmap& bitmap, CaptureHost& host);
// A name from the save dialog; the saved file is appended.
std::string CaptureToFileAndList(DisplayBitmap& bitmap, CaptureHost& host);
// A name from the save dialog, the file only.
std::string CaptureToFile(DisplayBitmap& bitmap);
