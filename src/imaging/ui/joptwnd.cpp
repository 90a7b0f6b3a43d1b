/*
 * Builds the JPEG decoding options window: four check boxes, a colour panel whose buttons and spin
 * box set the quantizing count, the DCT method panel and a dithering panel, each writing the
 * process-wide decode options as it changes. Captions and effects of the colour and dither buttons
 * come from the two tables below, walked in step with arrays of the field pointers they fill.
 * chooseColors is the one path that writes Colors together with Quantize and Dither.
 */
#include "imaging/ui/joptwnd.h"

#include "components/aspinedit.h"
#include "components/mrpanel.h"
#include "imaging/jpegoptions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QPointer<JpegOptionWindow> g_window;

// "Other ..." takes its count from ColorsSpin.
constexpr int kOtherColors = -1;

struct ColorChoice {
    const char* caption;
    int colors; // 0: true colour, not quantized
};
constexpr ColorChoice kColorChoices[] = {
    {"Default (True Color)", 0}, {"16 Colors", 16}, {"256 Colors", 256}, {"Other ...", kOtherColors}};

struct DitherChoice {
    const char* caption;
    // The decode option this button sets; choosing it clears the other two.
    bool JpegDecodeOptions::*field;
};
constexpr DitherChoice kDitherChoices[] = {
    {"Floyd-Steinberg error diffusion dithering.", &JpegDecodeOptions::DitherFS},
    {"No dithering.", &JpegDecodeOptions::DitherNone},
    {"simple ordered dithering.", &JpegDecodeOptions::DitherOrdered},
};

} // namespace

TJoptWnd* TJoptWnd::existing()
{
    return static_cast<TJoptWnd*>(g_window.data());
}

TJoptWnd* TJoptWnd::showWindow(QWidget* owner)
{
    return showInstance<TJoptWnd>(g_window, owner);
}

TJoptWnd::TJoptWnd(QWidget* owner)
    : JpegOptionWindow(owner, g_window, kJpegDecodingWindowSection, kJpegDecodingWindowDefaultPlace,
                       QStringLiteral("JPEG Decoding"))
{
    const JpegDecodeOptions& options = jpegDecodeOptions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    FastCheck = addCheckBox(layout, "Decode as fast as possible.", &JpegDecodeOptions::Fast, jpegDecodeOptions);
    GrayScaleCheck = addCheckBox(layout, "Grayscale image.", &JpegDecodeOptions::GrayScale, jpegDecodeOptions);
    NoSmoothCheck = addCheckBox(layout, "No Smoothing.", &JpegDecodeOptions::NoSmooth, jpegDecodeOptions);
    OnePassCheck =
        addCheckBox(layout, "One-pass quantization (not two).", &JpegDecodeOptions::OnePass, jpegDecodeOptions);

    // The colour button is chosen from Colors alone; any count but 0, 16 and 256 is "Other ...".
    QVBoxLayout* colorLayout = nullptr;
    ColorPanel = addGroupPanel(layout, colorLayout);
    ColorsSpin = new TASpinEdit(ColorPanel);
    ColorsSpin->setMinValue(8);
    ColorsSpin->setMaxValue(60000);
    ColorsSpin->setIncrement(10);
    // True colour stores 0, which is below the spin's minimum of 8, so the spin then starts at
    // 256.
    ColorsSpin->setValue(options.Colors == 0 ? 256 : options.Colors);
    TMRRadioButton** const colorButtons[] = {&TrueColorBtn, &Colors16Btn, &Colors256Btn, &OtherColorsBtn};
    bool fixedCount = false;
    for (std::size_t i = 0; i < std::size(kColorChoices); ++i) {
        const ColorChoice& choice = kColorChoices[i];
        auto* button = new TMRRadioButton(ColorPanel);
        button->setText(QString::fromLatin1(choice.caption));
        // Example: Colors 16 checks only "16 Colors" and sets fixedCount, so "Other ..." stays
        // off; Colors 100 matches no fixed row and "Other ..." is checked; Colors 0 checks
        // "Default (True Color)".
        const bool current = choice.colors == kOtherColors ? !fixedCount : choice.colors == options.Colors;
        fixedCount = fixedCount || current;
        button->setChecked(current);
        // Connected after setChecked, so building writes nothing; toggled also fires for the
        // button being unchecked, hence the test of `on`.
        connect(button, &QAbstractButton::toggled, this, [this, choice](bool on) {
            if (on)
                chooseColors(choice.colors == kOtherColors ? ColorsSpin->value() : choice.colors);
        });
        if (choice.colors == kOtherColors) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(button);
            row->addWidget(ColorsSpin, 1);
            colorLayout->addLayout(row);
        } else {
            colorLayout->addWidget(button);
        }
        *colorButtons[i] = button;
    }
    // Editing the spin writes nothing while a fixed count is chosen; its value is taken when
    // "Other ..." is picked.
    connect(ColorsSpin, &QSpinBox::valueChanged, this, [this](int value) {
        if (OtherColorsBtn->isChecked())
            chooseColors(value);
    });

    QVBoxLayout* methods = nullptr;
    DCTPanel = addGroupPanel(layout, methods);
    addDctButtons(DCTPanel, methods, "Integer DCT method  (accurate)", DCTSlowBtn, DCTFastBtn, DCTFloatBtn,
                  jpegDecodeOptions);

    // At most one dithering button is checked: none when the options choose none.
    QVBoxLayout* ditherLayout = nullptr;
    DitherPanel = addGroupPanel(layout, ditherLayout);
    TMRRadioButton** const ditherButtons[] = {&DitherFSBtn, &DitherNoneBtn, &DitherOrderedBtn};
    for (std::size_t i = 0; i < std::size(kDitherChoices); ++i) {
        const DitherChoice& choice = kDitherChoices[i];
        auto* button = new TMRRadioButton(DitherPanel);
        button->setText(QString::fromLatin1(choice.caption));
        // Each button starts from its own flag, so when no flag is set none is checked.
        button->setChecked(options.*choice.field);
        // Writes all three flags, so after any choice exactly one is true.
        connect(button, &QAbstractButton::toggled, this, [field = choice.field](bool on) {
            if (!on)
                return;
            JpegDecodeOptions& written = jpegDecodeOptions();
            for (const DitherChoice& other : kDitherChoices)
                written.*other.field = other.field == field;
        });
        ditherLayout->addWidget(button);
        *ditherButtons[i] = button;
    }
    layout->addStretch(1);

    readPlace();
}

void TJoptWnd::chooseColors(int colors)
{
    // True colour needs no quantizing and so no dithering.
    JpegDecodeOptions& options = jpegDecodeOptions();
    // Example: chooseColors(0) gives Quantize false, Colors 0, Dither false; chooseColors(16)
    // gives true, 16, true.
    options.Quantize = colors != 0;
    options.Colors = colors;
    options.Dither = colors != 0;
}
