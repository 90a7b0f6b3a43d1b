/*
 * The capture tool window: a row of two cross-hair pictures and five buttons above a rolling list
 * of destinations. A left-button drag from a picture starts tracking: a timer and the pointer's
 * moves outline the X11 window under the pointer on the screen until release, which makes that
 * window the target (Image1), or makes it the target and grabs it (Image2). The buttons grab the
 * target again (whole, or inside its frame), grab the root window, repaint the target or open the
 * options. RunCapture hides Framestead's windows, waits, grabs into a DisplayBitmap and sends it
 * where Roll1 points, then shows them again; m_ready (false only while a drag runs) and m_busy
 * (true during a capture) keep drags and captures apart.
 */
#include "acquisition/ui/cwnd.h"

#include "acquisition/ui/cwndopts.h"
#include "builder/framesteadsettings.h"
#include "components/aspeedbutton.h"
#include "components/mrpanel.h"
#include "components/roll.h"
#include "components/speedbutton.h"
#include "imaging/dib.h"
#include "imaging/ui/imageprinter.h"
#include "platform/profile.h"
#include "platform/prompter.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <exception>

// Palette messages: the capture window never realises a palette of its own (the displays of today
// have none to realise), so there is nothing to answer when it gains the focus or another window
// changes the palette.

namespace {

// How often the outline follows the pointer during a drag when the mouse rests (moves are
// followed at once).
constexpr int kTrackIntervalMs = 40;
// Pixels at the bottom of the button row that drag its lower edge.
constexpr int kRowGrip = 8;
constexpr int kGlyphSide = 20;
// The cross-hair's coordinates are drawn for this side: centre (16,16), lines from 1 to 31.
constexpr int kCrossHairSide = 32;
// After Framestead's windows are hidden, the windows they covered need a moment to paint again
// before their pixels are read.
constexpr int kRepaintAfterHideMs = 150;

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The cross-hair of the two pictures; the capturing one carries a small filled frame.
QPixmap crossHair(bool capturing)
{
    QPixmap picture(kCrossHairSide, kCrossHairSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QPointF(16, 16), 10, 10);
    painter.drawLine(16, 1, 16, 31);
    painter.drawLine(1, 16, 31, 16);
    // The filled frame sits in the lower right corner, 9 by 9 pixels from (21,21), so the two
    // pictures differ only there.
    if (capturing) {
        painter.setBrush(QColor(0, 0, 128));
        painter.drawRect(21, 21, 9, 9);
    }
    return picture;
}

// The three pictures drawn for BitBtn1, bitbtn2 and BitBtn3.
enum class Glyph { Window, ClientArea, Screen };

QPixmap drawnGlyph(Glyph glyph)
{
    QPixmap picture(kGlyphSide, kGlyphSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    // Each case draws inside the 20-pixel square: a white window with a navy title bar, an outline
    // with a grey bar and a navy inside, and a teal monitor on a black stand.
    switch (glyph) {
    case Glyph::Window:
        painter.setBrush(Qt::white);
        painter.drawRect(2, 3, 15, 13);
        painter.fillRect(3, 4, 14, 3, QColor(0, 0, 128));
        break;
    case Glyph::ClientArea:
        painter.drawRect(2, 3, 15, 13);
        painter.fillRect(3, 4, 14, 3, Qt::gray);
        painter.fillRect(4, 8, 11, 7, QColor(0, 0, 128));
        break;
    case Glyph::Screen:
        painter.setBrush(QColor(0, 128, 128));
        painter.drawRect(1, 2, 17, 12);
        painter.fillRect(7, 15, 6, 2, Qt::black);
        painter.fillRect(4, 17, 12, 2, Qt::black);
        break;
    }
    return picture;
}

QPixmap styleGlyph(const QWidget* widget, QStyle::StandardPixmap which)
{
    return widget->style()->standardIcon(which, nullptr, widget).pixmap(kGlyphSide, kGlyphSide);
}

// The reason there is no X11 session even though an X server may be reachable: a Wayland desktop,
// whose own windows an X client can neither find nor read.
std::string waylandReason()
{
    // The platform name is checked first, then the session variable; an empty result lets
    // ensureDisplay try to connect to X.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return "Framestead runs as a Wayland program on this desktop.";
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session != nullptr && std::string(session) == "wayland")
        return "This desktop is a Wayland session.";
    return {};
}

} // namespace

// A top-level window with no owner that stays above other windows; buildControls must run first,
// as FormCreate sets Roll1's hint.
TCWnd::TCWnd(CaptureHost& host)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_host(host)
{
    setObjectName(QStringLiteral("CWnd"));
    setWindowTitle(QStringLiteral("Capture"));
    buildControls();
    FormCreate();
}

TCWnd::~TCWnd()
{
    // A drag still running when the window goes would leave its outline drawn and its timer
    // running.
    endTracking();
}

void TCWnd::buildControls()
{
    // As in the browser, the window has its design size before the controls dock, and the row
    // takes half of it.
    resize(kDesignWidth, kDesignHeight);

    MRPanel3 = new TMRPanel(this);
    MRPanel3->setObjectName(QStringLiteral("MRPanel3"));
    MRPanel3->setBevelWidth(2);
    MRPanel3->setBevelSides(TSides{sdLeft, sdTop, sdRight});
    MRPanel3->setBorderColor(Qt::black);
    MRPanel3->resize(kDesignWidth, kDesignHeight / 2);
    MRPanel3->setAlign(alTop);
    // Each change of the row's size lays the seven controls out again.
    MRPanel3->setOnResize([this](QWidget*) { MRPanel3Resize(); });
    // The lowest pixels of the button row drag its lower edge: the row and the rolling list share
    // the window's height as the user likes.
    MRPanel3->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        if (message.y > MRPanel3->height() - kRowGrip)
            message.result = HTBOTTOM;
        return message;
    });
    // A right click on the row opens PopupMenu1 at the clicked point, mapped to screen
    // coordinates.
    MRPanel3->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(PopupMenu1->addAction(QStringLiteral("About")), &QAction::triggered, this, &TCWnd::About1Click);
    connect(PopupMenu1->addAction(QStringLiteral("close")), &QAction::triggered, this, &TCWnd::Close1Click);
    connect(MRPanel3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { PopupMenu1->popup(MRPanel3->mapToGlobal(point)); });

    // Builds a bevelled panel holding a centred cross-hair that fills it; `image` is set through
    // the reference, so Image1 and Image2 exist after the two calls, and their mouse events reach
    // eventFilter, which is how drags start.
    const auto picturePanel = [this](const char* name, QLabel*& image, const char* imageName, bool capturing,
                                     const char* hint) {
        auto* panel = new TMRPanel(MRPanel3);
        panel->setObjectName(QLatin1String(name));
        panel->setBevelInner(bvRaised);
        panel->setBevelWidth(6);
        panel->setBorderWidth(3);
        panel->setToolTip(QStringLiteral("Press the right button to turn off hints"));
        image = new QLabel(panel);
        image->setObjectName(QLatin1String(imageName));
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(crossHair(capturing));
        image->setToolTip(QLatin1String(hint));
        image->setCursor(Qt::CrossCursor);
        AlignLayout::setAlign(image, alClient);
        image->installEventFilter(this);
        return panel;
    };
    SelectPanel = picturePanel("SelectPanel", Image1, "Image1", false,
                               "Sets the window you are going to capture: Press the left mouse, hold It, move the "
                               "cursor, and release");
    CapturePanel = picturePanel("CapturePanel", Image2, "Image2", true,
                                "Captures a window: press the left mouse button, hold It, move to the location,  "
                                "and release");

    // BitBtn1 grabs the target whole without raising the main window; bitbtn2 grabs inside its
    // frame, BitBtn3 the screen, BitBtn4 repaints the target and BitBtn5 opens the options.
    BitBtn1 = new TSpeedButton(MRPanel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGlyph(drawnGlyph(Glyph::Window));
    BitBtn1->setToolTip(QStringLiteral("Captures  (or recaptures) "));
    connect(BitBtn1, &QAbstractButton::clicked, this, &TCWnd::MinBtnClick);

    bitbtn2 = new TSpeedButton(MRPanel3);
    bitbtn2->setObjectName(QStringLiteral("bitbtn2"));
    bitbtn2->setGlyph(drawnGlyph(Glyph::ClientArea));
    bitbtn2->setToolTip(QStringLiteral("Captures or recaptures ( inside the windows frame)"));
    connect(bitbtn2, &QAbstractButton::clicked, this, &TCWnd::bitbtn2Click);

    BitBtn3 = new TASpeedButton(MRPanel3);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGlyph(drawnGlyph(Glyph::Screen));
    BitBtn3->setToolTip(QStringLiteral("Capture the screen"));
    connect(BitBtn3, &QAbstractButton::clicked, this, &TCWnd::BitBtn3Click);

    BitBtn4 = new TSpeedButton(MRPanel3);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setGlyph(styleGlyph(BitBtn4, QStyle::SP_BrowserReload));
    BitBtn4->setToolTip(QStringLiteral("Repaints last captured area."));
    connect(BitBtn4, &QAbstractButton::clicked, this, &TCWnd::ABitbtn2Click);

    BitBtn5 = new TASpeedButton(MRPanel3);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn5->setGlyph(styleGlyph(BitBtn5, QStyle::SP_FileDialogDetailedView));
    BitBtn5->setToolTip(QStringLiteral("capture options"));
    connect(BitBtn5, &QAbstractButton::clicked, this, &TCWnd::Bitbtn5Click);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Raised);
    Bevel1->resize(kDesignWidth, 2);
    AlignLayout::setAlign(Bevel1, alTop);

    // The rolling list fills what the row and the bevel leave; its items follow
    // kCaptureDestinationTexts in order, and deliver maps its index through CaptureDestinationAt,
    // so the two lists must keep the same order.
    Roll1 = new TRoll(this);
    Roll1->setObjectName(QStringLiteral("Roll1"));
    Roll1->setColor(Qt::black);
    Roll1->setFontColor(Qt::white);
    QFont rollFont = Roll1->font();
    rollFont.setFamily(QStringLiteral("Times New Roman"));
    rollFont.setStyleHint(QFont::Serif);
    rollFont.setPixelSize(13);
    rollFont.setBold(true);
    Roll1->setFont(rollFont);
    Roll1->setText3d(true);
    Roll1->setText3dColor(palette().color(QPalette::Dark));
    QStringList destinations;
    for (const std::string_view text : kCaptureDestinationTexts)
        destinations << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    Roll1->setItems(destinations);
    Roll1->setItemIndex(0);
    // FormCreate replaces this hint with kRollHint.
    Roll1->setToolTip(QStringLiteral("The Capture Destination (Rolling List : Click to roll.)"));
    Roll1->setAlign(alClient);

    // The timer runs only between TrackWindowUnderCursor and endTracking.
    m_trackTimer = new QTimer(this);
    m_trackTimer->setInterval(kTrackIntervalMs);
    connect(m_trackTimer, &QTimer::timeout, this, &TCWnd::trackStep);
}

void TCWnd::FormCreate()
{
    // Any exception while reading leaves m_options as they were constructed.
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        m_options = CaptureOptions::fromSettings(CaptureSettings::read(profile));
    } catch (const std::exception& error) {
        // An unreadable settings file leaves the first-run options.
        prompter().showMessage(error.what());
    }
    // Presses on the pictures are ignored while m_ready is false, so no drag starts before the
    // options are in place.
    m_ready = true;
    Roll1->setToolTip(QString::fromLatin1(kRollHint));
    // Centred on the screen.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void TCWnd::showTool()
{
    // The minimised flag is cleared before showing, so a minimised tool comes back in full, and
    // the row is laid out again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    MRPanel3Resize();
}

void TCWnd::closeEvent(QCloseEvent* event)
{
    FormClose();
    // Closing hides: the window stays with its target and destination for the next use.
    event->accept();
}

void TCWnd::closeWithProgram()
{
    // closeWithProgram closes without writing the settings, then restores the flag so that later
    // closes write them again.
    m_writeOnClose = false;
    close();
    m_writeOnClose = true;
}

void TCWnd::FormClose()
{
    // The outline is taken off the screen before anything else.
    endTracking();
    try {
        if (m_writeOnClose) {
            Profile profile{std::string(kFramesteadProfileName)};
            m_options.toSettings().write(profile);
        }
    } catch (const ProfileWriteError& error) {
        // The window closes all the same.
        prompter().showMessage(error.what());
    }
    // The options window is kept between uses and closes with the tool.
    if (m_optionsWindow != nullptr)
        m_optionsWindow->close();
}

void TCWnd::hideEvent(QHideEvent* event)
{
    // A drag cannot outlive the window it started from: its outline would stay on the screen.
    // (Hiding for a capture happens after the drag has ended.)
    endTracking();
    QWidget::hideEvent(event);
}

void TCWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button row takes the upper half, the rolling list the rest.
    const int rowHeight = height() / 2;
    if (MRPanel3->height() != rowHeight)
        MRPanel3->resize(MRPanel3->width(), rowHeight);
}

void TCWnd::MRPanel3Resize()
{
    // Seven equal columns by integer division: a row 250 wide gives 35 each, ending at 245 and
    // leaving 5 pixels bare at the right.
    const int w = MRPanel3->width() / 7;
    const int h = MRPanel3->height();
    QWidget* const row[] = {SelectPanel, CapturePanel, BitBtn1, bitbtn2, BitBtn3, BitBtn4, BitBtn5};
    int x = 0;
    for (QWidget* control : row) {
        control->setGeometry(x, 0, w, h);
        x += w;
    }
}

void TCWnd::mousePressEvent(QMouseEvent* event)
{
    // Any free area of the window drags it, as its caption does.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TCWnd::ensureDisplay()
{
    // An open connection is reused; a lost one is dropped and made again.
    if (m_display != nullptr && m_display->connected())
        return true;
    m_display.reset();
    std::string reason = waylandReason();
    // On Wayland no connection is tried; otherwise connect fills `reason` when it fails, and the
    // message joins it to kCaptureNeedsX11.
    if (reason.empty()) {
        m_display = X11Windows::connect(nullptr, &reason);
        if (m_display != nullptr)
            return true;
    }
    prompter().showMessage(std::string(kCaptureNeedsX11) + "\n" + reason);
    return false;
}

bool TCWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Only the two pictures are filtered; every other object goes to the base class.
    if (watched != Image1 && watched != Image2)
        return QWidget::eventFilter(watched, event);
    auto* image = static_cast<QLabel*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Only the left button drags; a second press while one drag runs changes nothing.
        if (press->button() != Qt::LeftButton || m_busy || !m_ready)
            return true;
        m_dragSource = image;
        TrackWindowUnderCursor();
        return true;
    }
    case QEvent::MouseMove:
        // Moves are followed only during a drag and only from the picture it began on; the label
        // that was pressed keeps receiving moves even outside its bounds.
        if (!m_ready && image == m_dragSource)
            trackStep();
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* release = static_cast<QMouseEvent*>(event);
        // A release ends the drag only for the left button, during a drag, over the picture it
        // began on.
        if (release->button() != Qt::LeftButton || m_busy || m_ready || image != m_dragSource)
            return true;
        if (image == Image1)
            ABitbtn1MouseUp();
        else
            Image2MouseUp();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TCWnd::TrackWindowUnderCursor()
{
    if (!ensureDisplay())
        return;
    // The rectangle is cleared and the previous window reset to 0, so the first step outlines the
    // window under the pointer unless that window is 0 too; the first step runs at once rather
    // than after one interval.
    m_frameRect = {};
    m_previous = 0;
    m_ready = false;
    trackStep();
    m_trackTimer->start();
}

void TCWnd::trackStep()
{
    // Nothing happens outside a drag or without a connection.
    if (m_ready || m_display == nullptr)
        return;
    const X11Window current = m_display->windowUnderPointer();
    // An unchanged window is not drawn again, so each outline is drawn exactly twice: once to show
    // it and once to remove it.
    if (current == m_previous)
        return;
    // The outline drawn last is drawn again, which takes it off the screen; it is the rectangle
    // on the screen, even when that window has moved since.
    m_display->drawOutline(m_frameRect);
    // A window with no frame rectangle gives an empty one.
    m_frameRect = m_display->frameRect(current).value_or(ScreenRect{});
    m_display->drawOutline(m_frameRect);
    setWindowTitle(fromStd(TrackingCaption(current)));
    m_previous = current;
}

void TCWnd::endTracking()
{
    // endTracking runs from hideEvent, FormClose and the destructor as well as at the end of a
    // drag.
    if (m_trackTimer != nullptr)
        m_trackTimer->stop();
    if (m_display != nullptr)
        m_display->drawOutline(m_frameRect);
    m_frameRect = {};
    // With m_ready true again, trackStep and the timer do nothing and a new press can start a
    // drag.
    m_ready = true;
}

void TCWnd::ABitbtn1MouseUp()
{
    // The window is read at the pointer before endTracking; without a connection the target
    // becomes 0.
    m_busy = true;
    const X11Window window = m_display != nullptr ? m_display->windowUnderPointer() : 0;
    endTracking();
    setWindowTitle(fromStd(SelectedCaption(window)));
    m_target = window;
    m_busy = false;
}

void TCWnd::Image2MouseUp()
{
    // The window released over becomes the target, as with the other picture, and is grabbed.
    ABitbtn1MouseUp();
    // ABitbtn1MouseUp clears m_busy before RunCapture sets it again; the main window is raised
    // afterwards.
    RunCapture(m_target, CaptureKind::Window, true);
}

void TCWnd::MinBtnClick()
{
    captureTargetAgain(CaptureKind::Window, false);
}

void TCWnd::bitbtn2Click()
{
    captureTargetAgain(CaptureKind::ClientArea, true);
}

void TCWnd::captureTargetAgain(CaptureKind kind, bool raiseMain)
{
    if (m_busy || !ensureDisplay())
        return;
    // A target that isWindow does not accept, one closed since it was chosen or never chosen, only
    // beeps.
    if (!m_display->isWindow(m_target)) {
        prompter().beep();
        return;
    }
    RunCapture(m_target, kind, raiseMain);
}

void TCWnd::BitBtn3Click()
{
    if (m_busy || !ensureDisplay())
        return;
    // The screen becomes the target, so that BitBtn1 afterwards grabs the screen again.
    m_target = m_display->rootWindow();
    RunCapture(m_target, CaptureKind::Screen, true);
}

void TCWnd::ABitbtn2Click()
{
    if (m_busy || !ensureDisplay())
        return;
    // Nothing is repainted while the target is 0.
    if (m_target != 0)
        m_display->repaint(m_target);
}

void TCWnd::Bitbtn5Click()
{
    // Made once, on first use, and kept; FormClose closes it with the tool.
    if (m_optionsWindow == nullptr)
        m_optionsWindow = new TCwndOpts(*this);
    m_optionsWindow->show();
    m_optionsWindow->raise();
    m_optionsWindow->activateWindow();
}

void TCWnd::About1Click()
{
    prompter().showMessage("Snapwell\nFramestead's capture tool: grabs a window, its inside or the whole screen.");
}

void TCWnd::PrepareCapture(X11Window target)
{
    // The delay counts only when the options ask for a wait, and hiding makes it at least 150 ms:
    // no delay with hiding gives 150, a delay of 2000 stays 2000.
    int waitMs = m_options.waits() ? m_options.delayMs : 0;
    if (m_options.hide) {
        // The program's windows and this one are hidden before the target is activated, so none of
        // them covers it.
        m_host.hideProgramWindows();
        hide();
        waitMs = std::max(waitMs, kRepaintAfterHideMs);
    }
    if (m_options.activate)
        m_display->activate(target);
    if (waitMs > 0)
        PumpDelay(waitMs, [] { QCoreApplication::processEvents(); });
}

void TCWnd::RunCapture(X11Window target, CaptureKind kind, bool raiseMain)
{
    // m_busy stays true throughout, so presses and buttons are ignored until both paths below
    // clear it.
    m_busy = true;
    try {
        PrepareCapture(target);
        DisplayBitmap bitmap;
        // The last argument is false only for ClientArea, the grab inside the window's frame.
        if (CaptureWindowBitmap(*m_display, target, bitmap, kind != CaptureKind::ClientArea))
            deliver(bitmap);
        else
            setWindowTitle(QString::fromLatin1(kNothingCapturedCaption.data()));
    } catch (const std::exception& error) {
        // A file, printer or clipboard error: the windows come back first, then the message.
        m_host.showProgramWindows(raiseMain);
        showTool();
        m_busy = false;
        prompter().showMessage(error.what());
        return;
    }
    m_host.showProgramWindows(raiseMain);
    showTool();
    m_busy = false;
}

void TCWnd::deliver(DisplayBitmap& bitmap)
{
    std::string caption;
    // The destination is Roll1's current item; the printer cases set no caption, so the title
    // stays as it was.
    switch (CaptureDestinationAt(Roll1->ItemIndex())) {
    case CaptureDestination::TempFileAndList:
        caption = CaptureToTempFile(bitmap, m_host);
        break;
    case CaptureDestination::FileAndList:
        caption = CaptureToFileAndList(bitmap, m_host);
        break;
    case CaptureDestination::File:
        caption = CaptureToFile(bitmap);
        break;
    case CaptureDestination::Clipboard:
        CaptureToClipboard(bitmap);
        caption = "Captured to Clipboard.";
        break;
    case CaptureDestination::Printer:
        CaptureToPrinter(bitmap, false);
        break;
    case CaptureDestination::PrinterFit:
        CaptureToPrinter(bitmap, true);
        break;
    }
    if (!caption.empty())
        setWindowTitle(fromStd(caption));
}

void TCWnd::CaptureToClipboard(DisplayBitmap& bitmap)
{
    // The QImage reads the bitmap's rows in place as 24-bit RGB; copy() gives the clipboard pixels
    // of its own, as the bitmap is a local of RunCapture.
    const QImage image(bitmap.row(0), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_RGB888);
    QGuiApplication::clipboard()->setImage(image.copy());
}

void TCWnd::CaptureToPrinter(DisplayBitmap& bitmap, bool fitToPage)
{
    // The grab is true colour, and so is the image printed.
    TDIB dib;
    dib.AssignFromBitmap(bitmap, 0);
    // The shared printer prints the image fitted to the page or at its screen size, with this
    // window as the parent of its dialogs.
    if (fitToPage)
        sharedImagePrinter().PrintImageFitToPage(dib, this);
    else
        sharedImagePrinter().PrintImageScreenSize(dib, this);
}
