/*
 * Turns a control's hit-test codes into moving and sizing with the mouse. An event filter on the
 * control and on each watched surface hands presses to press, which records the code, the global
 * press point and the starting geometry. Later moves go to drag, which applies the whole offset to
 * that starting geometry, and a left release ends the drag. m_dragCode being nonzero is the entire
 * drag state. While no drag runs, hovering puts an edge cursor on the surface under the mouse, and
 * restoreCursor gives back the surface's former cursor.
 */
#include "components/hittestdragger.h"

#include "components/componenttypes.h"

#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Corner codes count for both of their edges, so a corner drag runs two of the four edge steps in
// drag.
bool dragsLeftEdge(int code)
{
    return code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
}

bool dragsRightEdge(int code)
{
    return code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT;
}

bool dragsTopEdge(int code)
{
    return code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
}

bool dragsBottomEdge(int code)
{
    return code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
}

Qt::CursorShape cursorShapeFor(int code)
{
    switch (code) {
    case HTLEFT:
    case HTRIGHT:
        return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM:
        return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

HitTestDragger::HitTestDragger(QWidget* control, HitTest hitTest)
    : QObject(control), m_control(control), m_hitTest(std::move(hitTest))
{
    watch(control);
}

void HitTestDragger::watch(QWidget* surface)
{
    surface->installEventFilter(this);
    // Without tracking, hovering sends no moves and the edge cursor could not be shown.
    surface->setMouseTracking(true);
}

bool HitTestDragger::eventFilter(QObject* watched, QEvent* event)
{
    auto* surface = qobject_cast<QWidget*>(watched);
    if (surface == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A double click starts a drag just as a press does, so a quick second click on an edge
        // does not reach the control.
        return press(surface, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (isDragging()) {
            drag(mouse->globalPosition().toPoint());
            return true;
        }
        // A move with a button held but no drag running, such as a selection drag in a list,
        // leaves the cursor alone.
        if (mouse->buttons() == Qt::NoButton) {
            // The point is mapped into the control's coordinates, because the hit test answers for
            // the control, not for the surface the event arrived on.
            showCursorFor(surface, m_hitTest(surface->mapTo(m_control, mouse->position().toPoint())));
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Only the left button's release ends a drag. While a drag runs, every release is
        // swallowed, so the control never sees a release without the press that belongs to it.
        if (isDragging() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_dragCode = 0;
            return true;
        }
        return isDragging();
    case QEvent::Leave:
        // During a drag the mouse may leave the surface; the edge cursor then stays until hovering
        // decides again.
        if (!isDragging()) {
            restoreCursor();
        }
        return false;
    default:
        return false;
    }
}

bool HitTestDragger::press(QWidget* surface, QMouseEvent* event)
{
    if (isDragging()) {
        return true; // a second button during a drag changes nothing
    }
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const int code = m_hitTest(surface->mapTo(m_control, event->position().toPoint()));
    // Any other code, such as the client area, lets the press go on to the control unchanged.
    if (!isSizingHitCode(code) && code != HTCAPTION) {
        return false;
    }
    m_dragCode = code;
    m_pressGlobal = event->globalPosition().toPoint();
    m_startGeometry = m_control->geometry();
    return true;
}

void HitTestDragger::drag(QPoint globalPoint)
{
    // Each move is measured from the press, not from the previous move, so clamped steps never add
    // up to drift.
    const QPoint delta = globalPoint - m_pressGlobal;
    // The dragged edge stays inside the parent, so that it can always be grabbed again.
    QRect bounds = m_startGeometry;
    if (const QWidget* parent = m_control->parentWidget()) {
        // The starting geometry and parent->rect() are both in the parent's coordinates. Uniting
        // them keeps a control that already reaches outside its parent from being snapped back in.
        bounds = bounds.united(parent->rect());
    }
    // A minimum of at least 1x1 keeps a dragged edge from crossing the opposite one.
    const QSize minimum = m_control->minimumSize().expandedTo(QSize(1, 1));
    const QSize maximum = m_control->maximumSize();

    QRect geometry = m_startGeometry;
    if (m_dragCode == HTCAPTION) {
        geometry.translate(delta);
        geometry.moveLeft(
            std::clamp(geometry.left(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - geometry.width())));
        geometry.moveTop(
            std::clamp(geometry.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - geometry.height())));
        m_control->move(geometry.topLeft());
        return;
    }
    const QRect start = m_startGeometry;
    if (dragsLeftEdge(m_dragCode)) {
        // Example: start left 100, right 199, maximum width 150, minimum width 20, parent starting
        // at 0. Left may range from max(0, 200 - 150) = 50 to 200 - 20 = 180, so a drag of 80 px
        // to the left asks for 20 and gets 50.
        const int lowest = std::max(bounds.left(), start.right() + 1 - maximum.width());
        geometry.setLeft(
            std::clamp(start.left() + delta.x(), lowest, std::max(lowest, start.right() + 1 - minimum.width())));
    }
    if (dragsRightEdge(m_dragCode)) {
        const int highest = std::min(bounds.right(), start.left() - 1 + maximum.width());
        // std::min keeps the lower limit at or below the upper one, as std::clamp requires; the
        // same holds in the other three edge steps.
        geometry.setRight(
            std::clamp(start.right() + delta.x(), std::min(highest, start.left() - 1 + minimum.width()), highest));
    }
    if (dragsTopEdge(m_dragCode)) {
        const int lowest = std::max(bounds.top(), start.bottom() + 1 - maximum.height());
        geometry.setTop(
            std::clamp(start.top() + delta.y(), lowest, std::max(lowest, start.bottom() + 1 - minimum.height())));
    }
    if (dragsBottomEdge(m_dragCode)) {
        const int highest = std::min(bounds.bottom(), start.top() - 1 + maximum.height());
        geometry.setBottom(
            std::clamp(start.bottom() + delta.y(), std::min(highest, start.top() - 1 + minimum.height()), highest));
    }
    m_control->setGeometry(geometry);
}

void HitTestDragger::showCursorFor(QWidget* surface, int code)
{
    if (!isSizingHitCode(code)) {
        restoreCursor();
        return;
    }
    // The surface's own cursor is saved only when an edge cursor first goes onto it; saving on
    // every move would store the edge cursor as the surface's own.
    if (m_cursorWidget != surface) {
        restoreCursor();
        m_cursorWidget = surface;
        // WA_SetCursor tells a cursor set on this widget apart from one it inherits, so restoring
        // can unset the cursor instead of pinning the inherited one.
        m_cursorWasSet = surface->testAttribute(Qt::WA_SetCursor);
        m_savedCursor = surface->cursor();
    }
    surface->setCursor(cursorShapeFor(code));
}

void HitTestDragger::restoreCursor()
{
    // m_cursorWidget is a QPointer, so a surface destroyed in the meantime reads as null here.
    if (m_cursorWidget == nullptr) {
        return;
    }
    if (m_cursorWasSet) {
        m_cursorWidget->setCursor(m_savedCursor);
    } else {
        m_cursorWidget->unsetCursor();
    }
    m_cursorWidget = nullptr;
}
