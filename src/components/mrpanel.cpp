/*
 * Paints a panel from the outside in: black lines on chosen sides, an outer bevel, a solid border,
 * an inner bevel, a filled face and a word-wrapped caption; it also hands local files dropped on
 * it to a handler. Setters that change the room the frame takes recompute the contents margins
 * through updateClientArea, so children sit inside the frame; the other appearance setters only
 * repaint, and all of them return early on an unchanged value. paintEvent shrinks one rectangle as
 * it paints, so the order of the frames there is their order on screen.
 */
#include "components/mrpanel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {

// A rectangle as four edges, right and bottom exclusive, shrunk side by side while painting.
struct Edges {
    int left;
    int top;
    int right;
    int bottom;
    void shrink()
    {
        ++left;
        ++top;
        --right;
        --bottom;
    }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// One one-pixel frame on the chosen sides: left and top in `topLeft`, right and bottom (drawn
// last, so they own the corners they share) in `bottomRight`.
void paintFrame(QPainter& painter, const Edges& r, TSides sides, const QColor& topLeft, const QColor& bottomRight)
{
    // Once earlier frames have shrunk the rectangle to nothing, further frames draw nothing.
    if (r.width() <= 0 || r.height() <= 0) {
        return;
    }
    if (sides & sdLeft) {
        painter.fillRect(QRect(r.left, r.top, 1, r.height()), topLeft);
    }
    if (sides & sdTop) {
        painter.fillRect(QRect(r.left, r.top, r.width(), 1), topLeft);
    }
    if (sides & sdRight) {
        // Right and bottom are exclusive, so the last column and row sit at right - 1 and bottom -
        // 1.
        painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), bottomRight);
    }
    if (sides & sdBottom) {
        painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), bottomRight);
    }
}

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls()) {
        // Only URLs naming local files are kept, so a drop of web links alone gives an empty list.
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

} // namespace

TMRPanel::TMRPanel(QWidget* parent) : TMRControl<QWidget>(parent)
{
    // Border and face both start in the palette's button color, and the margins are set at once so
    // children start inside the frame the defaults take.
    m_borderColor = palette().color(QPalette::Button);
    m_color = palette().color(QPalette::Button);
    updateClientArea();
}

void TMRPanel::setBevelSides(TSides sides)
{
    if (sides != m_bevelSides) {
        m_bevelSides = sides;
        update();
    }
}

void TMRPanel::setBorderColor(const QColor& color)
{
    if (color != m_borderColor) {
        m_borderColor = color;
        update();
    }
}

void TMRPanel::setBorderSides(TSides sides)
{
    if (sides != m_borderSides) {
        m_borderSides = sides;
        updateClientArea();
        update();
    }
}

void TMRPanel::setVerticalAlignment(TVerticalAlignment alignment)
{
    if (alignment != m_verticalAlignment) {
        m_verticalAlignment = alignment;
        update();
    }
}

void TMRPanel::setBevelInner(TPanelBevel bevel)
{
    if (bevel != m_bevelInner) {
        m_bevelInner = bevel;
        updateClientArea();
        update();
    }
}

void TMRPanel::setBevelOuter(TPanelBevel bevel)
{
    if (bevel != m_bevelOuter) {
        m_bevelOuter = bevel;
        updateClientArea();
        update();
    }
}

void TMRPanel::setBevelWidth(int pixels)
{
    // A bevel is at least one pixel wide, so a bevel that is on always takes room; the border may
    // be zero.
    pixels = std::max(pixels, 1);
    if (pixels != m_bevelWidth) {
        m_bevelWidth = pixels;
        updateClientArea();
        update();
    }
}

void TMRPanel::setBorderWidth(int pixels)
{
    pixels = std::max(pixels, 0);
    if (pixels != m_borderWidth) {
        m_borderWidth = pixels;
        updateClientArea();
        update();
    }
}

void TMRPanel::setAlignment(TAlignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        update();
    }
}

void TMRPanel::setCaption(const QString& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        update();
    }
}

void TMRPanel::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void TMRPanel::setOnDroped(TWMNDropFilesEvent handler)
{
    m_onDroped = std::move(handler);
    // Drops are accepted only while a handler is set; clearing the handler turns them off again.
    setAcceptDrops(static_cast<bool>(m_onDroped));
}

void TMRPanel::borderStyleChanged()
{
    updateClientArea();
}

void TMRPanel::updateClientArea()
{
    // Bevels and the border take their room on every side, whichever sides they are drawn on;
    // the black lines only on their own sides.
    const int frame = mrcontrol::borderWidth(CBorderStyle());
    // With both bevels on, a bevel width of 2 and a border width of 3, the bevels come to 2 + 3 +
    // 2 = 7; a cbsSingle frame (1) and a black line on the left make the left margin 9.
    const int bevels =
        (m_bevelOuter != bvNone ? m_bevelWidth : 0) + m_borderWidth + (m_bevelInner != bvNone ? m_bevelWidth : 0);
    const auto line = [this](TSide side) { return m_borderSides.testFlag(side) ? 1 : 0; };
    setContentsMargins(frame + bevels + line(sdLeft), frame + bevels + line(sdTop), frame + bevels + line(sdRight),
                       frame + bevels + line(sdBottom));
}

void TMRPanel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // Painting starts inside the CBorderStyle border, which the MR control paints afterwards in
    // its event handler.
    const QRect client = clientRect();
    Edges r{client.left(), client.top(), client.left() + client.width(), client.top() + client.height()};

    if (m_borderSides & sdLeft) {
        painter.fillRect(QRect(r.left, r.top, 1, r.height()), Qt::black);
    }
    if (m_borderSides & sdTop) {
        painter.fillRect(QRect(r.left, r.top, r.width(), 1), Qt::black);
    }
    if (m_borderSides & sdRight) {
        painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), Qt::black);
    }
    if (m_borderSides & sdBottom) {
        painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), Qt::black);
    }
    // After the black lines are painted, the rectangle steps past each side that has one, so the
    // bevels start inside them.
    r.left += m_borderSides.testFlag(sdLeft) ? 1 : 0;
    r.top += m_borderSides.testFlag(sdTop) ? 1 : 0;
    r.right -= m_borderSides.testFlag(sdRight) ? 1 : 0;
    r.bottom -= m_borderSides.testFlag(sdBottom) ? 1 : 0;

    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const auto bevel = [&](TPanelBevel kind, int frames, const QColor& lowered, const QColor& raised) {
        for (int i = 0; i < frames; ++i) {
            // A lowered bevel is dark on the top and left and light on the bottom and right, and a
            // raised one swaps these; each pass paints one ring on the bevel sides but shrinks all
            // four sides.
            if (kind == bvLowered) {
                paintFrame(painter, r, m_bevelSides, lowered, raised);
            } else {
                paintFrame(painter, r, m_bevelSides, raised, lowered);
            }
            r.shrink();
        }
    };
    if (m_bevelOuter != bvNone) {
        bevel(m_bevelOuter, m_bevelWidth, shadow, highlight);
    }
    // The border is a bvLowered bevel with both colors the same, so it is a solid band
    // m_borderWidth pixels thick; at width 0 it paints nothing and leaves the rectangle as it is.
    bevel(bvLowered, m_borderWidth, m_borderColor, m_borderColor);
    if (m_bevelInner != bvNone) {
        bevel(m_bevelInner, m_bevelWidth, shadow, highlight);
    }
    if (r.width() > 0 && r.height() > 0) {
        painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), m_color);
    }

    if (!m_caption.isEmpty() && r.width() > 0 && r.height() > 0) {
        int flags = Qt::TextExpandTabs | Qt::TextWordWrap | Qt::AlignTop;
        flags |= m_alignment == taLeftJustify    ? Qt::AlignLeft
                 : m_alignment == taRightJustify ? Qt::AlignRight
                                                 : Qt::AlignHCenter;
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area(r.left, r.top, r.width(), r.height());
        // The caption's wrapped height is measured against the face so it can be placed vertically
        // before it is drawn.
        const int height = painter.fontMetrics().boundingRect(area, flags, m_caption).height();
        switch (m_verticalAlignment) {
        case vaCenter:
            // For a face from 10 to 110 and text 20 high, centering gives top (110 + 10 - 20) >> 1
            // = 50 and bottom 70.
            r.top = (r.bottom + r.top - height) >> 1;
            r.bottom = r.top + height;
            break;
        case vaBottom:
            r.top = r.bottom - height - 1;
            break;
        case vaTop:
            break;
        }
        painter.drawText(QRect(r.left, r.top, r.width(), r.height()), flags, m_caption);
    }
    // The painter is ended before OnPaint runs, since a widget can have only one active painter at
    // a time.
    painter.end();
    firePaint();
}

void TMRPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted only if a handler is set and the drag carries at least one local file;
    // any other drag is refused.
    if (m_onDroped && !localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TMRPanel::dropEvent(QDropEvent* event)
{
    if (!m_onDroped) {
        event->ignore();
        return;
    }
    TWMDropFiles message;
    message.files = localFiles(event->mimeData());
    message.point = event->position().toPoint();
    m_onDroped(this, message);
    event->acceptProposedAction();
}
