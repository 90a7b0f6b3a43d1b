/*
 * Shows a frame import from a video file in a small frameless, application-modal window: a
 * caption, four labels and a pie-shaped progress gauge. The window hands small adapters for these
 * to a FrameImport, which writes progress to them and calls back to process pending events while
 * it works. ExtractImagesFromAVI1Click is the whole command: it asks for a file, keeps the host
 * marked busy, shows the window, runs the import into the host's frame list, closes the window and
 * tells the host only if the frame count changed.
 */
#include "acquisition/ui/extractwnd.h"

#include "acquisition/ui/importframeshost.h"
#include "builder/framelist.h"
#include "components/abitbtn.h"
#include "components/mrpanel.h"
#include "platform/prompter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace {

constexpr int kWidth = 260;
constexpr int kLabelHeight = 20;
constexpr int kGaugeHeight = 130;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 45;
constexpr int kBelowButton = 8; // the window ends this far below the button

QFont labelFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

// The window caption as a label the import writes.
class CaptionText : public TextLabel {
public:
    explicit CaptionText(QWidget& window) : m_window(window) {}
    void setText(const std::string& text) override { m_window.setWindowTitle(QString::fromStdString(text)); }
    std::string text() const override { return m_window.windowTitle().toStdString(); }

private:
    QWidget& m_window;
};

} // namespace

TPieGauge::TPieGauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

void TPieGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves a 2-pixel margin on each side. For example, a 252×130 gauge gets a 126-pixel circle
    // at (63, 2).
    const int side = std::min(width(), height()) - 4;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawEllipse(circle);
    // Converts progress to degrees of the range, e.g. a value of 25 in 0..100 gives 90. The check
    // on the range avoids dividing by zero. A value below the minimum gives a negative span and no
    // slice.
    const int span = maximum() > minimum() ? (value() - minimum()) * 360 / (maximum() - minimum()) : 0;
    if (span > 0) {
        painter.setBrush(palette().color(QPalette::Highlight));
        // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
        painter.drawPie(circle, 90 * 16, -span * 16);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // A value below the minimum, as QProgressBar holds after reset, is shown as 0%.
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(value() < minimum() ? 0 : value()));
}

TExtractWnd::TExtractWnd(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ExtractWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Importing"));
    setFont(labelFont());

    MRPanel1 = new TMRPanel(this);
    MRPanel1->setObjectName(QStringLiteral("MRPanel1"));
    MRPanel1->setBevelWidth(4);
    // Rows are placed by hand from the top. With a bevel of 4, rows are 252 pixels wide and the
    // first starts at 8. Two labels, the gauge and two more labels end at 218, so the button sits
    // at 222.
    const int edge = MRPanel1->BevelWidth();
    const int inner = kWidth - 2 * edge;
    int top = edge + 4;
    auto addLabel = [&](const char* name, const char* caption) {
        auto* label = new QLabel(QString::fromLatin1(caption), MRPanel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        // File names are shown as they are, never read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont());
        label->setGeometry(edge, top, inner, kLabelHeight);
        top += kLabelHeight;
        return label;
    };
    Label3 = addLabel("Label3", "File: Opening ...");
    Label4 = addLabel("Label4", "");
    Gauge1 = new TPieGauge(MRPanel1);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(edge, top, inner, kGaugeHeight);
    top += kGaugeHeight;
    Label1 = addLabel("Label1", "Importing Frame:");
    Label2 = addLabel("Label2", "Total Frames:");

    CancelBtn = new TABitbtn(MRPanel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("X"));
    QFont big = labelFont();
    big.setPixelSize(30);
    CancelBtn->setFont(big);
    CancelBtn->setModalResult(mrCancel);
    CancelBtn->setCancel(true); // Escape anywhere in the window
    CancelBtn->setGeometry((kWidth - kButtonWidth) / 2, top + 4, kButtonWidth, kButtonHeight);
    connect(CancelBtn, &QPushButton::clicked, this, &TExtractWnd::CancelBtnClick);

    // The window ends 8 pixels below the button, e.g. 222 + 45 + 8 = 275 tall.
    const int height = CancelBtn->y() + CancelBtn->height() + kBelowButton;
    setFixedSize(kWidth, height);
    MRPanel1->setGeometry(0, 0, kWidth, height);
    // Centred on the primary screen's free area. Without a screen, the window keeps its default
    // place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - height) / 2);
    }

    // The adapters are members so that the raw pointers given to the import stay valid for as long
    // as the window lives.
    m_import = std::make_unique<FrameImport>();
    m_caption = std::make_unique<CaptionText>(*this);
    m_label1 = std::make_unique<LabelText>(*Label1);
    m_label2 = std::make_unique<LabelText>(*Label2);
    m_label3 = std::make_unique<LabelText>(*Label3);
    m_label4 = std::make_unique<LabelText>(*Label4);
    m_gauge = std::make_unique<ProgressGauge>(*Gauge1);
    m_import->Labels.Caption = m_caption.get();
    m_import->Labels.Label1 = m_label1.get();
    m_import->Labels.Label2 = m_label2.get();
    m_import->Labels.Label3 = m_label3.get();
    m_import->Labels.Label4 = m_label4.get();
    m_import->Labels.Gauge1 = m_gauge.get();
    // The import runs on this thread, so this callback is the only way paints, the cancel button
    // and Escape get handled during it.
    m_import->ProcessMessages = [] { QCoreApplication::processEvents(); };
}

TExtractWnd::~TExtractWnd() = default;

FrameImport::Outcome TExtractWnd::ImportFrames(const std::string& name, FrameList& frames)
{
    // The running flag covers exactly this call. The guard clears it even if the import throws, so
    // closeEvent ignores a close only while frames are being read.
    m_import->Frames = &frames;
    m_running = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    return m_import->ImportFrames(name);
}

void TExtractWnd::CancelBtnClick()
{
    m_import->CancelBtnClick();
}

void TExtractWnd::closeEvent(QCloseEvent* event)
{
    // While frames are imported the import owns the window's life: a close asks it to stop, and
    // the command closes the window when it has.
    if (m_running) {
        event->ignore();
        CancelBtnClick();
        return;
    }
    event->accept();
}

void ExtractImagesFromAVI1Click(ImportFramesHost& host, QWidget* owner)
{
    Prompter::OpenRequest request;
    request.title = " Import Images ...";
    request.filter = "AVI (*.AVI)|*.AVI|All Files (*.*)|*.*";
    request.initialName = host.lastFileName();

    // Busy from the dialog to the end, also when something throws.
    struct Busy {
        ImportFramesHost& host;
        explicit Busy(ImportFramesHost& busyHost) : host(busyHost) { host.setImportBusy(true); }
        ~Busy() { host.setImportBusy(false); }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };
    // Optional so the busy mark can be dropped early, before the host is notified. On an early
    // return or a throw, the destructor still clears it.
    std::optional<Busy> busy(std::in_place, host);
    const std::string name = prompter().askOpenFileName(request);
    // An empty name means the dialog was cancelled. Nothing is imported, and the busy mark is
    // cleared on return.
    if (name.empty())
        return;
    host.setLastFileName(name);

    FrameList& frames = host.importFrameList();
    const int before = frames.count();
    {
        // Held in a QPointer because WA_DeleteOnClose deletes the window as soon as it closes. The
        // guard below closes it only if it still exists. By then ImportFrames has returned and
        // cleared its flag, so the close is accepted.
        QPointer<TExtractWnd> window = new TExtractWnd(owner);
        struct CloseWindow {
            QPointer<TExtractWnd>& window;
            ~CloseWindow()
            {
                if (window != nullptr)
                    window->close();
            }
        } closeWindow{window};
        window->show();
        window->raise();
        window->activateWindow(); // Escape reaches the cancel button
        // Painted at once so the window is complete before the import starts blocking this thread.
        window->repaint();
        window->ImportFrames(name, frames);
    }
    // Cleared before importedFramesChanged, so the host no longer sees an import as busy when it
    // reacts.
    busy.reset();
    if (frames.count() != before)
        host.importedFramesChanged();
}
