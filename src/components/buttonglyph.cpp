/*
 * Cuts a button's glyph strip into one image per state, and lays out glyph and caption on a button
 * face. setGlyph masks out the transparent colour once. imageSize divides the strip's width by the
 * image count, and image picks or derives the picture for a state. contentSize and paint use the
 * same size arithmetic, so the room a button asks for matches what it draws.
 */
#include "components/buttonglyph.h"

#include <QBitmap>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

void ButtonGlyph::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    // A pixmap with its own alpha keeps it. Otherwise a mask is built from the colour of the
    // bottom-left pixel; in a 64x16 strip that is pixel (0, 15).
    if (!m_glyph.isNull() && !m_glyph.hasAlphaChannel()) {
        const QImage image = m_glyph.toImage();
        m_glyph.setMask(m_glyph.createMaskFromColor(image.pixelColor(0, image.height() - 1), Qt::MaskInColor));
    }
}

void ButtonGlyph::setNumGlyphs(int count)
{
    // Clamped to 1..4 because image() reads at most the fourth slot and imageSize divides by the
    // count.
    m_numGlyphs = std::clamp(count, 1, 4);
}

QSize ButtonGlyph::imageSize() const
{
    if (m_glyph.isNull()) {
        return {0, 0};
    }
    // Uses integer division: a 50-pixel strip with 4 images gives 12-pixel images, and the 2
    // leftover columns are never shown.
    return {m_glyph.width() / m_numGlyphs, m_glyph.height()};
}

QPixmap ButtonGlyph::image(State state, const QWidget* widget) const
{
    if (m_glyph.isNull()) {
        return {};
    }
    const QSize size = imageSize();
    // Copies slot `index` of the strip; with 16-pixel images, slot 2 starts at x = 32.
    const auto image = [&](int index) { return m_glyph.copy(index * size.width(), 0, size.width(), size.height()); };
    switch (state) {
    case Disabled:
        if (m_numGlyphs >= 2) {
            return image(1);
        } else {
            QStyleOption option;
            option.initFrom(widget);
            // Without a disabled image, the style greys the up image, which needs a non-null
            // widget.
            return widget->style()->generatedIconPixmap(QIcon::Disabled, image(0), &option);
        }
    case Down:
        if (m_numGlyphs >= 4) {
            return image(3);
        }
        // The fallthrough makes Down use the clicked image, then the up image, when the strip is
        // shorter than four; Clicked falls back to the up image the same way.
        [[fallthrough]];
    case Clicked:
        if (m_numGlyphs >= 3) {
            return image(2);
        }
        [[fallthrough]];
    case Up:
        break;
    }
    return image(0);
}

QSize ButtonGlyph::contentSize(const QWidget* widget, const QString& caption, TButtonLayout layout, int spacing) const
{
    const QSize glyph = imageSize();
    const QSize text = caption.isEmpty() ? QSize(0, 0) : widget->fontMetrics().size(Qt::TextShowMnemonic, caption);
    // Spacing is added only when both glyph and caption have width, so a glyph-only button has no
    // gap.
    const int gap = (glyph.width() > 0 && text.width() > 0) ? spacing : 0;
    if (layout == blGlyphLeft || layout == blGlyphRight) {
        // Side by side, the widths add and the taller part sets the height: an 18x18 glyph, a
        // 4-pixel gap and 40x15 text need 62x18.
        return {glyph.width() + gap + text.width(), std::max(glyph.height(), text.height())};
    }
    return {std::max(glyph.width(), text.width()), glyph.height() + gap + text.height()};
}

void ButtonGlyph::paint(QPainter& painter, const QRect& face, const QString& caption, TButtonLayout layout, int margin,
                        int spacing, State state, const QWidget* widget) const
{
    const QSize glyph = imageSize();
    const QSize text = caption.isEmpty() ? QSize(0, 0) : widget->fontMetrics().size(Qt::TextShowMnemonic, caption);
    const QSize total = contentSize(widget, caption, layout, spacing);
    const int gap = (glyph.width() > 0 && text.width() > 0) ? spacing : 0;

    QRect glyphRect(QPoint(0, 0), glyph);
    QRect textRect(QPoint(0, 0), text);
    if (layout == blGlyphLeft || layout == blGlyphRight) {
        // Centred start when the margin is -1: a face 100 wide starting at x 0, with 62-pixel
        // content, starts at 19.
        int start = face.left() + (face.width() - total.width()) / 2;
        if (margin >= 0) {
            // With a margin, the block sits that many pixels from the glyph's side. For
            // blGlyphRight it ends that far before the right edge: face 0..99, margin 5 and
            // content 62 give a start of 33.
            start = layout == blGlyphLeft ? face.left() + margin : face.right() + 1 - margin - total.width();
        }
        // Glyph and text are each centred on the face's middle, so parts of different heights
        // share one axis.
        const int middle = face.top() + face.height() / 2;
        glyphRect.moveTop(middle - glyph.height() / 2);
        textRect.moveTop(middle - text.height() / 2);
        if (layout == blGlyphLeft) {
            glyphRect.moveLeft(start);
            textRect.moveLeft(start + glyph.width() + gap);
        } else {
            textRect.moveLeft(start);
            glyphRect.moveLeft(start + text.width() + gap);
        }
    } else {
        int start = face.top() + (face.height() - total.height()) / 2;
        if (margin >= 0) {
            start = layout == blGlyphTop ? face.top() + margin : face.bottom() + 1 - margin - total.height();
        }
        const int centre = face.left() + face.width() / 2;
        glyphRect.moveLeft(centre - glyph.width() / 2);
        textRect.moveLeft(centre - text.width() / 2);
        if (layout == blGlyphTop) {
            glyphRect.moveTop(start);
            textRect.moveTop(start + glyph.height() + gap);
        } else {
            textRect.moveTop(start);
            glyphRect.moveTop(start + text.height() + gap);
        }
    }
    if (!m_glyph.isNull()) {
        painter.drawPixmap(glyphRect.topLeft(), image(state, widget));
    }
    if (!caption.isEmpty()) {
        // Drawn through the style so the mnemonic is underlined; a disabled state draws the text
        // with the palette's disabled colour.
        widget->style()->drawItemText(&painter, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, widget->palette(),
                                      state != Disabled, caption, QPalette::ButtonText);
    }
}
