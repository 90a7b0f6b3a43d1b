#pragma once
// Lets the user move or resize a control with the mouse according to its hit-test answer, as a
// window manager does for a window's frame: a left-button press where the control answers with an
// edge or corner code drags that edge (so a panel's edge works like a splitter), HTCAPTION drags
// the whole control within its parent, and hovering over an edge shows the matching cursor.
// Presses elsewhere go to the control as usual.

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QMouseEvent;
class QWidget;

class HitTestDragger : public QObject {
    Q_OBJECT

public:
    // The hit-test answer for a point in the control's own coordinates.
    using HitTest = std::function<int(QPoint controlPoint)>;

    // Watches `control`, which owns the dragger.
    HitTestDragger(QWidget* control, HitTest hitTest);

    // Mouse events on `surface` (a list's viewport, its scroll bars) count as events on the control.
    void watch(QWidget* surface);

    bool isDragging() const { return m_dragCode != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QWidget* surface, QMouseEvent* event);
    void drag(QPoint globalPoint);
    void showCursorFor(QWidget* surface, int code);
    void restoreCursor();

    QWidget* m_control;
    HitTest m_hitTest;
    int m_dragCode = 0;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
    QPointer<QWidget> m_cursorWidget; // the surface whose cursor shows an edge, if any
    bool m_cursorWasSet = false;      // the surface had a cursor of its own before
    QCursor m_savedCursor;
};
