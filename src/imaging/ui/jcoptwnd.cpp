/*
 * Builds the JPEG encoding options window: five check boxes, a smoothing bar, a quality bar and a
 * panel of DCT method buttons, each bound to a field of the process-wide encode options so that a
 * change is written as it happens. The window lives in g_window, a guarded slot that the base
 * constructor fills and closeEvent empties; existing and showWindow both go through it. The place
 * is read last, once the layout holds every control.
 */
#include "imaging/ui/jcoptwnd.h"

#include "components/mrpanel.h"
#include "components/mrscrollbar.h"
#include "imaging/jpegoptions.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The class's one slot, handed to the base class; being a QPointer it also turns null once the
// window is deleted.
QPointer<JpegOptionWindow> g_window;

// A 0..100 bar that writes its option and shows it in a caption as `prefix` and the value, from
// the start, so that the caption always tells what the bar holds.
template <class Caption> void bindPercentBar(TMRScrollBar* bar, Caption* caption, const QString& prefix, int& option)
{
    bar->setRange(0, 100);
    bar->setPageStep(10);
    // The value is set before the connect, so building the bar does not write the option back;
    // setValue clamps to 0..100, so an option of 150 shows as 100 while the option stays 150 until
    // the bar moves.
    bar->setValue(option);
    const auto show = [caption, prefix](int value) { caption->setText(prefix + QString::number(value)); };
    show(bar->value());
    // `option` is captured by reference, so the int must outlive the bar; here it is a field of
    // the process-wide options.
    QObject::connect(bar, &QScrollBar::valueChanged, caption, [show, &option](int value) {
        option = value;
        show(value);
    });
}

} // namespace

TJCOptWnd* TJCOptWnd::existing()
{
    return static_cast<TJCOptWnd*>(g_window.data());
}

TJCOptWnd* TJCOptWnd::showWindow(QWidget* owner)
{
    return showInstance<TJCOptWnd>(g_window, owner);
}

TJCOptWnd::TJCOptWnd(QWidget* owner)
    : JpegOptionWindow(owner, g_window, kJpegEncodingWindowSection, kJpegEncodingWindowDefaultPlace,
                       QStringLiteral("JPEG Encoding"))
{
    JpegEncodeOptions& options = jpegEncodeOptions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    BaseLineCheck =
        addCheckBox(layout, "Baseline (8-bit quantizer values.)", &JpegEncodeOptions::BaseLine, jpegEncodeOptions);
    GrayScaleCheck = addCheckBox(layout, "Grayscale image.", &JpegEncodeOptions::GrayScale, jpegEncodeOptions);
    OptimizeCheck = addCheckBox(layout, "Optimize", &JpegEncodeOptions::Optimize, jpegEncodeOptions);
    ProgressiveCheck = addCheckBox(layout, "Progressive", &JpegEncodeOptions::Progressive, jpegEncodeOptions);
    SmoothCheck = addCheckBox(layout, "Smooth", &JpegEncodeOptions::Smooth, jpegEncodeOptions);

    SmoothBar = new TMRScrollBar(this, Qt::Horizontal);
    // SmoothCheck itself is the caption: its text becomes "Smooth %" and the factor, e.g. "Smooth
    // %25".
    bindPercentBar(SmoothBar, SmoothCheck, QStringLiteral("Smooth %"), options.SmoothFactor);
    // The starting state is copied by hand because toggled only fires on a change.
    SmoothBar->setEnabled(SmoothCheck->isChecked());
    connect(SmoothCheck, &QAbstractButton::toggled, SmoothBar, &QWidget::setEnabled);
    layout->addWidget(SmoothBar);

    QualityLabel = new QLabel(this);
    layout->addSpacing(4);
    layout->addWidget(QualityLabel);
    QualityBar = new TMRScrollBar(this, Qt::Horizontal);
    bindPercentBar(QualityBar, QualityLabel, QStringLiteral("Quality %"), options.Quality);
    layout->addWidget(QualityBar);

    QVBoxLayout* methods = nullptr;
    DCTPanel = addGroupPanel(layout, methods);
    addDctButtons(DCTPanel, methods, "Integer DCT method (default)", DCTSlowBtn, DCTFastBtn, DCTFloatBtn,
                  jpegEncodeOptions);
    layout->addStretch(1);

    // Last, after the controls exist: readPlace lifts the size constraint of the finished layout.
    readPlace();
}
