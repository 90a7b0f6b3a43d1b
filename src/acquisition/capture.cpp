/*
 * Serves the capture tool: it maps rolling-list indexes to destinations, moves the capture options
 * to and from the settings with the delay clamped, and pumps messages through a timed delay. It
 * also builds the captions, grabs a window's frame or client rectangle into a bitmap, and runs the
 * destinations that save it. Appended images go through the CaptureHost's FrameList.
 */
#include "acquisition/capture.h"

#include "builder/framelist.h"
#include "builder/listfile.h"
#include "imaging/scratchnames.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Appends `name` as the selected, current last item and has the main window show it.
void appendCaptured(CaptureHost& host, const std::string& name)
{
    // The last index is the item just appended; the host is told only after it is in the list and
    // current.
    FrameList& frames = host.captureFrames();
    frames.AppendFrame(name, true);
    frames.names().setCurrentItem(frames.count() - 1);
    host.captureFramesChanged();
}

} // namespace

CaptureDestination CaptureDestinationAt(int index)
{
    // An index of -1 or 6 gives TempFileAndList.
    if (index < 0 || index >= static_cast<int>(kCaptureDestinationTexts.size()))
        return CaptureDestination::TempFileAndList;
    return static_cast<CaptureDestination>(index);
}

CaptureOptions CaptureOptions::fromSettings(const CaptureSettings& settings)
{
    CaptureOptions options;
    options.activate = settings.SetFocus;
    options.hide = settings.Hide;
    // A stored delay of -5 reads as 0 and 40000 as 32767; toSettings clamps again, so a value set
    // in code is written in range.
    options.delayMs = std::clamp(settings.Delay, 0, kLongestDelayMs);
    return options;
}

CaptureSettings CaptureOptions::toSettings() const
{
    CaptureSettings settings;
    settings.SetFocus = activate;
    settings.Hide = hide;
    settings.Delay = std::clamp(delayMs, 0, kLongestDelayMs);
    return settings;
}

void PumpDelay(int delayMs, const std::function<void()>& processMessages)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(delayMs);
    // At least one pass runs, so a delay of 0 still pumps three rounds. Sleeps last at most 5 ms:
    // a 12 ms delay pumps at about 0, 5 and 10 ms, then sleeps the last 2.
    do {
        for (int round = 0; round < 3; ++round)
            processMessages();
        const auto now = Clock::now();
        if (now >= end)
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(5)));
    } while (Clock::now() < end);
}

std::string TrackingCaption(X11Window window)
{
    return "#" + std::to_string(window);
}

std::string SelectedCaption(X11Window window)
{
    return "Selected #" + std::to_string(window);
}

bool CaptureWindowBitmap(X11Windows& display, X11Window window, DisplayBitmap& bitmap, bool wholeWindow)
{
    const std::optional<ScreenRect> rect = wholeWindow ? display.frameRect(window) : display.clientRect(window);
    if (!rect || rect->empty())
        return false;
    return display.grab(*rect, bitmap);
}

std::string CaptureToTempFile(DisplayBitmap& bitmap, CaptureHost& host)
{
    const std::string name = NextTempName();
    if (!SaveByExtension(bitmap, name)) {
        host.setMainCaption("Error Saving to a Temporary File.");
        return {};
    }
    appendCaptured(host, name);
    // Always an empty caption: a success shows in the frame list, and a failure shows in the main
    // window's caption.
    return {};
}

std::string CaptureToFileAndList(DisplayBitmap& bitmap, CaptureHost& host)
{
    const std::string name = SaveAsDialog("Save Image and Add Link ...", bitmap);
    // An empty name from the dialog leaves the caption as it is and appends nothing.
    if (name.empty())
        return {};
    // A name that holds no image after saving (a folder without write access, a full disk) is
    // neither appended nor reported as saved.
    if (!imageFileExists(name))
        return "Error Saving " + name;
    appendCaptured(host, name);
    return "Saved: " + name;
}

std::string CaptureToFile(DisplayBitmap& bitmap)
{
    const std::string name = SaveAsDialog("Save Captured Image", bitmap);
    if (name.empty())
        return {};
    if (!imageFileExists(name))
        return "Error Saving " + name;
    return "Captured Image Saved to " + name;
}
