#pragma once
// Snapwell, Framestead's capture tool: a small always-on-top window that grabs another window
// (with its frame or only its client area) or the whole screen, and sends the image to the
// destination chosen on its rolling list (a temporary image or a chosen file added to the
// FrameList, a file, the clipboard, the printer at screen size or fitted to the page).
//
// The target window is chosen by dragging from the left cross-hair to it; dragging from the right
// one captures the window released over at once. While a drag runs, the window under the pointer
// is outlined on the screen and named in the caption. Windows are found and grabbed through X11
// (X11Windows); without an X11 session each capture command says so and nothing else changes.
//
// The main window makes one, hidden, when the program starts and keeps it to the end: closing
// only hides it, so the target window and the destination survive between uses. Its options
// ("Capture" in the settings file) are read when it is made and written when it closes. It talks
// to the main window only through CaptureHost.

#include "acquisition/capture.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QFrame;
class QLabel;
class QMenu;
class QTimer;
class TASpeedButton;
class TCwndOpts;
class TMRPanel;
class TRoll;
class TSpeedButton;

class TCWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 308;
    static constexpr int kDesignHeight = 96;
    // The hint of the rolling list once the window is made.
    static constexpr const char* kRollHint = "Press the Left Button to roll this list";

    // A top-level window of its own (it stays put when the main window is minimised or hidden),
    // not shown. `host` must outlive it.
    explicit TCWnd(CaptureHost& host);
    ~TCWnd() override;

    // "&Tools|Capture an image from another window": shows the window, restored from minimised,
    // and brings it to the front.
    void showTool();
    // Closing together with the program: as any closing, except that the "Capture" section is
    // left to the program, which writes it with its own (options().toSettings()).
    void closeWithProgram();

    // The buttons of the row, left to right after the two pictures.
    // BitBtn1: the target window with its frame again; a beep when there is none (any more).
    void MinBtnClick();
    // bitbtn2: the target window's client area; a beep when there is none.
    void bitbtn2Click();
    // BitBtn3: the whole screen, which then becomes the target.
    void BitBtn3Click();
    // BitBtn4: asks the target window to paint itself again.
    void ABitbtn2Click();
    // BitBtn5: opens the options window, or brings the open one to the front.
    void Bitbtn5Click();
    void About1Click();
    void Close1Click() { close(); }

    const CaptureOptions& options() const { return m_options; }
    void setOptions(const CaptureOptions& options) { m_options = options; }
    // The options window while it is open.
    TCwndOpts* optionsWindow() const { return m_optionsWindow; }
    X11Window targetWindow() const { return m_target; }
    // A drag from one of the pictures is running.
    bool tracking() const { return !m_ready; }

    TMRPanel* MRPanel3;
    TMRPanel* SelectPanel;
    QLabel* Image1;
    TMRPanel* CapturePanel;
    QLabel* Image2;
    TSpeedButton* BitBtn1;
    TSpeedButton* bitbtn2;
    TASpeedButton* BitBtn3;
    TSpeedButton* BitBtn4;
    TASpeedButton* BitBtn5;
    QFrame* Bevel1;
    TRoll* Roll1;
    QMenu* PopupMenu1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    void MRPanel3Resize();

    // The X11 connection, made on first use (and again after the server went away). False, with
    // the message shown, when there is no X11 session.
    bool ensureDisplay();
    // The drag: a press on a picture starts it, each step outlines the window under the pointer,
    // the release ends it.
    void TrackWindowUnderCursor();
    void trackStep();
    void endTracking();
    void ABitbtn1MouseUp();
    void Image2MouseUp();

    // Hides, activates and waits as the options say, grabs `target`, hands the image to the
    // destination of the rolling list, and shows the windows again (also after an error).
    // `raiseMain`: the main window also comes to the front afterwards.
    void RunCapture(X11Window target, CaptureKind kind, bool raiseMain);
    // The target again, as `kind`; a beep when there is none (any more).
    void captureTargetAgain(CaptureKind kind, bool raiseMain);
    void PrepareCapture(X11Window target);
    void deliver(DisplayBitmap& bitmap);
    void CaptureToClipboard(DisplayBitmap& bitmap);
    void CaptureToPrinter(DisplayBitmap& bitmap, bool fitToPage);

    CaptureHost& m_host;
    CaptureOptions m_options;
    bool m_writeOnClose = true;
    std::unique_ptr<X11Windows> m_display;
    QPointer<TCwndOpts> m_optionsWindow;
    QTimer* m_trackTimer = nullptr;
    QLabel* m_dragSource = nullptr; // the picture the running drag started from
    bool m_ready = true;            // no drag is running
    bool m_busy = false;            // a release or a capture is being handled
    ScreenRect m_frameRect;         // the outline on the screen now (empty: none)
    X11Window m_previous = 0;
    X11Window m_target = 0;
};
