/*
 * Paints a push button's caption and glyph through ButtonGlyph over the style's bare bevel, and
 * gives the button a standard look by kind. setKind fills the caption, glyph, modal result and
 * cancel and default roles from kKindLooks. finishClick is connected to clicked and then closes
 * the window for bkClose, or ends an enclosing QDialog with the modal result. Each setter that
 * changes the content's size calls updateGeometry before update, so layouts re-read sizeHint,
 * which measures glyph and caption with ButtonGlyph::contentSize.
 */
#include "components/bitbtn.h"

#include <QDialog>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <array>

namespace {

// One row of kKindLooks: the look that setKind gives a button of one kind.
struct KindLook {
    const char* caption;
    // The style's picture for the kind, and one that every style has when it lacks the first.
    QStyle::StandardPixmap pixmap;
    QStyle::StandardPixmap fallback;
    // Copied to m_modalResult; mrNone leaves the dialog open when the button is clicked.
    int modalResult;
};

// Indexed by TBitBtnKind; bkCustom has no look of its own.
constexpr std::array<KindLook, 11> kKindLooks{{
    {"", QStyle::SP_CustomBase, QStyle::SP_CustomBase, mrNone},
    {"OK", QStyle::SP_DialogOkButton, QStyle::SP_DialogApplyButton, mrOk},
    {"Cancel", QStyle::SP_DialogCancelButton, QStyle::SP_BrowserStop, mrCancel},
    {"&Help", QStyle::SP_DialogHelpButton, QStyle::SP_MessageBoxQuestion, mrNone},
    {"&Yes", QStyle::SP_DialogYesButton, QStyle::SP_DialogApplyButton, mrYes},
    {"&No", QStyle::SP_DialogNoButton, QStyle::SP_BrowserStop, mrNo},
    {"&Close", QStyle::SP_DialogCloseButton, QStyle::SP_TitleBarCloseButton, mrNone},
    {"Abort", QStyle::SP_DialogAbortButton, QStyle::SP_BrowserStop, mrAbort},
    {"&Retry", QStyle::SP_DialogRetryButton, QStyle::SP_BrowserReload, mrRetry},
    {"&Ignore", QStyle::SP_DialogIgnoreButton, QStyle::SP_MessageBoxInformation, mrIgnore},
    {"&All", QStyle::SP_DialogYesToAllButton, QStyle::SP_DialogApplyButton, mrAll},
}};

// Kind glyphs are rendered from the style's icons at this square size in pixels.
constexpr int kKindGlyphPixels = 18;

} // namespace

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TBitBtn::finishClick);
}

void TBitBtn::setKind(TBitBtnKind kind)
{
    m_kind = kind;
    if (kind == bkCustom) {
        return;
    }
    // The kind is used as an index, so kKindLooks must keep the enum's order, with bkCustom at 0.
    const KindLook& look = kKindLooks[static_cast<std::size_t>(kind)];
    setText(QString::fromLatin1(look.caption));
    QIcon icon = style()->standardIcon(look.pixmap, nullptr, this);
    // If the style gives a null icon for the first picture, the fallback picture is used instead.
    if (icon.isNull()) {
        icon = style()->standardIcon(look.fallback, nullptr, this);
    }
    m_glyph.setGlyph(icon.pixmap(kKindGlyphPixels, kKindGlyphPixels));
    m_glyph.setNumGlyphs(1);
    m_modalResult = look.modalResult;
    // Both roles follow the kind on every call, so changing Cancel to OK removes the Escape
    // shortcut and changing OK to Help drops the default role.
    setCancel(kind == bkCancel);
    setDefault(kind == bkOK || kind == bkYes);
    updateGeometry();
    update();
}

void TBitBtn::setGlyph(const QPixmap& glyph)
{
    m_glyph.setGlyph(glyph);
    updateGeometry();
    update();
}

void TBitBtn::setNumGlyphs(int count)
{
    m_glyph.setNumGlyphs(count);
    updateGeometry();
    update();
}

void TBitBtn::setGlyphLayout(TButtonLayout layout)
{
    m_layout = layout;
    updateGeometry();
    update();
}

void TBitBtn::setMargin(int pixels)
{
    // Any value below -1 becomes -1, which means centred. Only painting reads the margin, so the
    // geometry is not updated.
    m_margin = std::max(pixels, -1);
    update();
}

void TBitBtn::setSpacing(int pixels)
{
    m_spacing = std::max(pixels, 0);
    updateGeometry();
    update();
}

void TBitBtn::setCancel(bool cancel)
{
    // Returns early when the role is unchanged, so a second shortcut is never created over an
    // existing one.
    if (cancel == Cancel()) {
        return;
    }
    if (!cancel) {
        delete m_cancelShortcut;
        m_cancelShortcut = nullptr;
        return;
    }
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With window context, Escape pressed anywhere in the button's top-level window fires the
    // shortcut.
    m_cancelShortcut->setContext(Qt::WindowShortcut);
    connect(m_cancelShortcut, &QShortcut::activated, this, [this] {
        // A hidden or disabled cancel button ignores Escape.
        if (isVisible() && isEnabled()) {
            click();
        }
    });
}

void TBitBtn::finishClick()
{
    if (m_kind == bkClose) {
        window()->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(window()); dialog != nullptr && m_modalResult != mrNone) {
        dialog->done(m_modalResult);
    }
}

QSize TBitBtn::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize contents = m_glyph.contentSize(this, text(), m_layout, m_spacing);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void TBitBtn::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the bevel; ButtonGlyph then draws the
    // glyph and caption itself.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // While the button is pressed, the contents move by the style's shift offsets, as on a normal
    // push button.
    if (isDown()) {
        face.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    // Disabled wins over pressed, and pressed over checked. For example, a checked button held
    // down shows the Clicked image.
    const ButtonGlyph::State state = !isEnabled()  ? ButtonGlyph::Disabled
                                     : isDown()    ? ButtonGlyph::Clicked
                                     : isChecked() ? ButtonGlyph::Down
                                                   : ButtonGlyph::Up;
    m_glyph.paint(painter, face, text(), m_layout, m_margin, m_spacing, state, this);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
