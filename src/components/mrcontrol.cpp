/*
 * Holds the border rules shared by MR controls: each style's width, which area a point falls in,
 * and how the border is painted. The hit test and the painting both shrink the control's rectangle
 * by the same width, so clicks and paint agree on where the border ends.
 */
#include "components/mrcontrol.h"

#include <QPainter>

namespace mrcontrol {

int borderWidth(TMyBorderStyle style)
{
    switch (style) {
    case cbsSingle:
        return 1;
    case cbsSizeable:
    case cbsDialog:
        return 4;
    case cbsNone:
        break;
    }
    return 0;
}

int defaultHitTest(const QWidget* control, QPoint point, TMyBorderStyle style)
{
    if (!control->rect().contains(point)) {
        return HTNOWHERE;
    }
    const int border = borderWidth(style);
    const QRect client = control->rect().adjusted(border, border, -border, -border);
    if (!client.contains(point)) {
        if (style != cbsSizeable) {
            return HTBORDER;
        }
        // With cbsSizeable on a 100x50 control the client spans x 4..95 and y 4..45; a press at
        // (2, 47) is left of and below it, giving HTBOTTOMLEFT.
        const bool left = point.x() < client.left();
        const bool right = point.x() > client.right();
        const bool top = point.y() < client.top();
        if (point.y() > client.bottom()) {
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        }
        if (top) {
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        }
        // Only a side strip remains here, since a point outside the client but neither above nor
        // below it must be beside it.
        return left ? HTLEFT : HTRIGHT;
    }
    // Scroll bars are tested after the border, so a bar answers as a scroll bar only where it lies
    // inside the client area.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(control)) {
        const auto onBar = [&](const QScrollBar* bar) {
            return bar->isVisible() && QRect(bar->mapTo(control, QPoint(0, 0)), bar->size()).contains(point);
        };
        if (onBar(area->verticalScrollBar())) {
            return HTVSCROLL;
        }
        if (onBar(area->horizontalScrollBar())) {
            return HTHSCROLL;
        }
    }
    return HTCLIENT;
}

void paintBorder(QWidget* control, TMyBorderStyle style)
{
    const int width = borderWidth(style);
    if (width == 0) {
        return;
    }
    QPainter painter(control);
    const QPalette& palette = control->palette();
    QRect frame = control->rect();
    // Each ring paints one-pixel lines on the four sides of `frame` and shrinks it by one, so
    // calls stack inward; cbsSizeable and cbsDialog paint four rings, matching their width of 4.
    const auto ring = [&](const QColor& topLeft, const QColor& bottomRight) {
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), topLeft);
        painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), topLeft);
        painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), bottomRight);
        painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), bottomRight);
        frame.adjust(1, 1, -1, -1);
    };
    const QColor line = palette.color(QPalette::Shadow);
    const QColor face = palette.color(QPalette::Button);
    ring(line, line);
    switch (style) {
    case cbsSizeable: // a line, two rows of frame face, a line
        ring(face, face);
        ring(face, face);
        ring(line, line);
        break;
    case cbsDialog: // a line, two rows of frame face, a raised edge
        ring(face, face);
        ring(face, face);
        ring(palette.color(QPalette::Light), palette.color(QPalette::Dark));
        break;
    case cbsSingle:
    case cbsNone:
        break;
    }
}

} // namespace mrcontrol
