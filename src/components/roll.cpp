/*
 * The control keeps three indices into the item list and three half-height strip images. It paints
 * the current strip in the middle and squeezes the previous and next strips into the top and
 * bottom quarters. setItemIndex keeps the three indices consistent and wrapping. rollUp and
 * rollDown redraw the strips at a shifting text line and force a synchronous repaint for each
 * step, then commit the new index through setItemIndex. paintEvent rebuilds the strips from the
 * indices unless a roll step has set m_rolling.
 */
#include "components/roll.h"

#include <QMouseEvent>
#include <QPainter>

TRoll::TRoll(QWidget* parent) : TAlignable<QWidget>(parent)
{
    // The control paints every pixel of its area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRoll::setItems(const QStringList& items)
{
    m_items = items;
    // Re-applies the old index to the new list, so an index beyond a shorter list wraps to 0 and
    // the neighbours are recomputed.
    setItemIndex(m_itemIndex);
    update();
}

void TRoll::setItemIndex(int index)
{
    const int count = static_cast<int>(m_items.size());
    // With no items every index is 0 and itemText returns an empty string for each, so blank
    // strips are drawn.
    if (count == 0) {
        m_itemIndex = 0;
        m_previousIndex = 0;
        m_nextIndex = 0;
        update();
        return;
    }
    const int last = count - 1;
    // Out-of-range indices wrap instead of being clamped: with 5 items, 5 becomes 0 and -1 becomes
    // 4. This is how rollUp and rollDown step past either end.
    if (index > last) {
        index = 0;
    } else if (index < 0) {
        index = last;
    }
    // With a single item, last is 0, so the next index is also 0 and all three strips show the
    // same text.
    m_nextIndex = static_cast<std::int16_t>(index == last ? 0 : index + 1);
    if (count < 2) {
        m_itemIndex = 0;
        m_previousIndex = 0;
    } else {
        m_itemIndex = static_cast<std::int16_t>(index);
        m_previousIndex = static_cast<std::int16_t>(index == 0 ? last : index - 1);
    }
    update();
}

void TRoll::setFontColor(const QColor& color)
{
    m_fontColor = color;
    update();
}

void TRoll::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TRoll::setText3d(bool text3d)
{
    m_text3d = text3d;
    update();
}

void TRoll::setText3dColor(const QColor& color)
{
    m_text3dColor = color;
    update();
}

void TRoll::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        update();
    }
    QWidget::changeEvent(event);
}

QString TRoll::itemText(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

void TRoll::drawStrip(QImage& strip, const QString& text, int line) const
{
    strip.fill(m_color);
    if (text.isEmpty()) {
        return;
    }
    QPainter painter(&strip);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The text's box is centred on the middle of the strip across and on `line` down.
    const int x = width() / 2 - metrics.horizontalAdvance(text) / 2;
    const int top = line - metrics.height() / 2;
    const int baseline = top + metrics.ascent();
    // The shadow copy is drawn one pixel right and down first, so the main text is painted over
    // it.
    if (m_text3d) {
        painter.setPen(m_text3dColor);
        painter.drawText(x + 1, baseline + 1, text);
    }
    painter.setPen(m_fontColor);
    painter.drawText(x, baseline, text);
}

void TRoll::drawStrips(int previous, int current, int next, int line)
{
    // Each strip is the control's width by half its height; the max keeps the image at least 1x1
    // when the control is collapsed.
    const QSize size(std::max(width(), 1), std::max(height() / 2, 1));
    for (QImage* strip : {&m_previousStrip, &m_currentStrip, &m_nextStrip}) {
        // Images are reallocated only when the size changes, so the many steps of a roll reuse the
        // same ones.
        if (strip->size() != size) {
            *strip = QImage(size, QImage::Format_RGB32);
        }
    }
    drawStrip(m_previousStrip, itemText(previous), line);
    drawStrip(m_currentStrip, itemText(current), line);
    drawStrip(m_nextStrip, itemText(next), line);
}

void TRoll::compose()
{
    // One step of a roll goes to the screen before the next is drawn.
    m_rolling = true;
    // repaint paints at once, unlike update, so each step reaches the screen inside the roll's
    // loop. m_rolling makes paintEvent show the strips as drawn instead of rebuilding them from
    // the indices.
    repaint();
    m_rolling = false;
}

void TRoll::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_rolling) {
        drawStrips(m_previousIndex, m_itemIndex, m_nextIndex, height() / 2 / 2);
    }
    QPainter painter(this);
    // For a height of 82: quarter is 20 and each strip 41 high. The previous strip is scaled into
    // rows 0..19, the next into the last 22 rows, and the current strip is drawn unscaled from row
    // 20.
    const int quarter = height() / 4;
    painter.fillRect(rect(), m_color);
    painter.drawImage(QRect(0, 0, width(), quarter), m_previousStrip);
    painter.drawImage(QRect(0, quarter * 3, width(), height() - quarter * 3), m_nextStrip);
    painter.drawImage(QPoint(0, quarter), m_currentStrip);
}

void TRoll::rollUp()
{
    const int strip = height() / 2;
    const int count = static_cast<int>(m_items.size());
    // This is the item after next, which becomes the next strip once the text has rolled half a
    // strip. It wraps to 0 at the list's end or when the list is empty.
    const int afterNext = count == 0 || m_nextIndex >= count - 1 ? 0 : m_nextIndex + 1;
    // First half of the roll: for a strip 40 high the line runs 19 down to 0, so every text rises
    // to the top of its strip.
    for (int i = 1; i <= strip / 2; ++i) {
        drawStrips(m_previousIndex, m_itemIndex, m_nextIndex, strip / 2 - i);
        compose();
    }
    // Second half: the strips shift by one item and the line runs 39 down to 20. The new current
    // text rises from the bottom into the centre, where setItemIndex will leave it.
    for (int i = 1; i <= strip / 2; ++i) {
        drawStrips(m_itemIndex, m_nextIndex, afterNext, strip - i);
        compose();
    }
    // setItemIndex wraps last + 1 to 0.
    setItemIndex(m_itemIndex + 1);
}

void TRoll::rollDown()
{
    const int strip = height() / 2;
    const int count = static_cast<int>(m_items.size());
    // With fewer than two items this index stays 0; otherwise it wraps below the first item to the
    // last.
    int beforePrevious = 0;
    if (count >= 2) {
        beforePrevious = m_previousIndex == 0 ? count - 1 : m_previousIndex - 1;
    }
    for (int i = 1; i <= strip / 2; ++i) {
        drawStrips(m_previousIndex, m_itemIndex, m_nextIndex, strip / 2 + i);
        compose();
    }
    for (int i = 1; i <= strip / 2; ++i) {
        drawStrips(beforePrevious, m_previousIndex, m_itemIndex, i);
        compose();
    }
    // setItemIndex wraps -1 to the last item.
    setItemIndex(m_itemIndex - 1);
}

void TRoll::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // The whole roll runs inside this handler before mouseDown is emitted. The press's
        // position picks the direction: the upper half rolls to the next item, the lower half to
        // the previous one.
        if (event->position().y() < height() / 2) {
            rollUp();
        } else {
            rollDown();
        }
    }
    emit mouseDown(event->button(), event->position().toPoint());
}

void TRoll::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseUp(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // clicked needs the left button to have gone down on the control and to be released inside
        // it.
        if (m_pressed && rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        m_pressed = false;
    }
}
