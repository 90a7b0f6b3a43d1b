/*
 * Builds the "Capture Options" window as one panel of rows stacked top to bottom: two check boxes,
 * a delay spin box between two labels, and an OK button. Each control is wired so that any change
 * copies the capture window's current CaptureOptions, changes its one field and stores the whole
 * set back through setOptions at once. The starting values come from the capture window only after
 * all controls exist. OK only closes the window, and there is no cancel, because every change is
 * already stored.
 */
#include "acquisition/ui/cwndopts.h"

#include "acquisition/ui/cwnd.h"
#include "components/abitbtn.h"
#include "components/acheck.h"
#include "components/aspinedit.h"
#include "components/mrpanel.h"

#include <QLabel>

namespace {

constexpr int kDesignWidth = 290;
constexpr int kDesignHeight = 250;
constexpr int kRowHeight = 22;
constexpr int kGapHeight = 8;
constexpr int kButtonHeight = 30;

} // namespace

// A top-level window that stays above other windows, with the capture window as its Qt parent, so
// it is deleted with that window at the latest. WA_DeleteOnClose also deletes it each time it
// closes.
TCwndOpts::TCwndOpts(TCWnd& capture)
    : QWidget(&capture, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_capture(capture)
{
    setObjectName(QStringLiteral("CwndOpts"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Capture Options"));
    // FormCreate reads the options into the controls, so the controls must exist first.
    buildControls();
    FormCreate();
}

void TCwndOpts::buildControls()
{
    resize(kDesignWidth, kDesignHeight);
    MRPanel1 = new TMRPanel(this);
    MRPanel1->setObjectName(QStringLiteral("MRPanel1"));
    MRPanel1->setBevelWidth(3);
    MRPanel1->setBorderWidth(16);
    MRPanel1->setAlign(alClient);

    // Top to bottom; an empty label is a gap between two rows.
    const auto gap = [this](int height) {
        auto* label = new QLabel(MRPanel1);
        label->resize(kDesignWidth, height);
        AlignLayout::setAlign(label, alTop);
        return label;
    };
    // Rows are made in display order, so moving a block of statements moves its row in the window.
    SetFocus = new TACheck(MRPanel1);
    SetFocus->setObjectName(QStringLiteral("SetFocus"));
    SetFocus->setText(QStringLiteral("Activate Window  Before Capturing"));
    SetFocus->resize(kDesignWidth, kRowHeight);
    SetFocus->setAlign(alTop);
    gap(kGapHeight);
    Hide = new TACheck(MRPanel1);
    Hide->setObjectName(QStringLiteral("Hide"));
    Hide->setText(QStringLiteral("Hide Windows Before Capturing"));
    Hide->resize(kDesignWidth, kRowHeight);
    Hide->setAlign(alTop);
    gap(kGapHeight);
    DelayLabel = new QLabel(QStringLiteral("Delay: "), MRPanel1);
    DelayLabel->setObjectName(QStringLiteral("DelayLabel"));
    DelayLabel->resize(kDesignWidth, kRowHeight);
    AlignLayout::setAlign(DelayLabel, alTop);
    Delay = new TASpinEdit(MRPanel1);
    Delay->setObjectName(QStringLiteral("Delay"));
    // The delay is a 16-bit count of milliseconds, and a negative wait means nothing.
    Delay->setMinValue(0);
    Delay->setMaxValue(CaptureOptions::kLongestDelayMs);
    Delay->setIncrement(50);
    Delay->resize(kDesignWidth, Delay->sizeHint().height());
    Delay->setAlign(alTop);
    MillisecondsLabel = new QLabel(QStringLiteral("Milliseconds Before Capturing"), MRPanel1);
    MillisecondsLabel->setObjectName(QStringLiteral("MillisecondsLabel"));
    MillisecondsLabel->resize(kDesignWidth, kRowHeight);
    AlignLayout::setAlign(MillisecondsLabel, alTop);
    QLabel* spacer = gap(kGapHeight);
    spacer->setWordWrap(true);

    ABitbtn1 = new TABitbtn(MRPanel1);
    ABitbtn1->setObjectName(QStringLiteral("ABitbtn1"));
    ABitbtn1->setKind(bkOK);
    ABitbtn1->resize(kDesignWidth, kButtonHeight);
    ABitbtn1->setAlign(alTop);

    // These handlers are wired before FormCreate sets the values. Setting the delay there can
    // therefore emit valueChanged and run DelayChange, which stores the shown value back.
    // setChecked does not emit clicked, so the check boxes store nothing then.
    connect(SetFocus, &QCheckBox::clicked, this, &TCwndOpts::SetFocusClick);
    connect(Hide, &QCheckBox::clicked, this, &TCwndOpts::HideClick);
    connect(Delay, &QSpinBox::valueChanged, this, &TCwndOpts::DelayChange);
    connect(ABitbtn1, &QPushButton::clicked, this, &TCwndOpts::ABitbtn1Click);
}

void TCwndOpts::FormCreate()
{
    const CaptureOptions& options = m_capture.options();
    SetFocus->setChecked(options.activate);
    Hide->setChecked(options.hide);
    Delay->setValue(options.delayMs);
}

void TCwndOpts::SetFocusClick()
{
    // options() is read-only, so each handler copies the whole set, changes its one field and
    // writes the set back. This leaves the other two fields as they were, and the change applies
    // at once.
    CaptureOptions options = m_capture.options();
    options.activate = SetFocus->isChecked();
    m_capture.setOptions(options);
}

void TCwndOpts::HideClick()
{
    CaptureOptions options = m_capture.options();
    options.hide = Hide->isChecked();
    m_capture.setOptions(options);
}

void TCwndOpts::DelayChange()
{
    CaptureOptions options = m_capture.options();
    options.delayMs = Delay->value();
    m_capture.setOptions(options);
}
