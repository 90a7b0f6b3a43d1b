/*
 * Shows tool-tip text in the program's own hint window by filtering every event of the
 * application. An Enter event finds the control whose hint applies and starts the single-shot show
 * timer. When that timer fires, the hint window is placed and shown and the hide timer starts;
 * when the hide timer fires, cancel runs. Leaving the tracked control, a click, a key, the wheel
 * or deactivating the window stops both timers and hides the window. The tracked control and the
 * hint window are guarded pointers, so either may be destroyed elsewhere, and the window is
 * recreated when the hint control sits in another top-level window.
 */
#include "components/applicationhints.h"

#include "components/thehintwindow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// Below the tip of a standard arrow cursor.
constexpr int kCursorHeight = 20;
constexpr int kDefaultPauseMs = 500;
constexpr int kDefaultHidePauseMs = 2500;

// The control whose hint shows for `widget`: itself, or its nearest parent with a hint, within
// one window.
QWidget* hintControlFor(QWidget* widget)
{
    // Walks up the parent chain and stops at the top-level widget, so a hint never comes from
    // another window. Returns null when no widget up to there has a non-empty tool tip.
    for (QWidget* control = widget; control != nullptr; control = control->parentWidget()) {
        if (!control->toolTip().isEmpty()) {
            return control;
        }
        if (control->isWindow()) {
            break;
        }
    }
    return nullptr;
}

} // namespace

ApplicationHints::ApplicationHints(QObject* parent) : QObject(parent)
{
    m_showTimer.setSingleShot(true);
    m_showTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire a pause early
    m_showTimer.setInterval(kDefaultPauseMs);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kDefaultHidePauseMs);
    connect(&m_showTimer, &QTimer::timeout, this, &ApplicationHints::showHint);
    connect(&m_hideTimer, &QTimer::timeout, this, &ApplicationHints::cancel);
    // A filter on qApp sees the events of every object, which is why eventFilter checks the
    // watched object's type before acting on it.
    qApp->installEventFilter(this);
}

ApplicationHints::~ApplicationHints()
{
    qApp->removeEventFilter(this);
    delete m_hintWindow;
}

void ApplicationHints::setShowHint(bool show)
{
    m_showHint = show;
    if (!show) {
        cancel();
    }
}

TTheHintWindow* ApplicationHints::shownHint() const
{
    return m_hintWindow != nullptr && m_hintWindow->isVisible() ? m_hintWindow.data() : nullptr;
}

bool ApplicationHints::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // the hint window stands in for Qt's tool tips
    case QEvent::Enter:
        // The hint window is skipped, because entering it would resolve a different hint control
        // and cancel the hint being shown.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget != m_hintWindow) {
            enter(widget);
        }
        break;
    case QEvent::Leave:
        if (watched == m_hintControl) {
            cancel();
            // Clearing the control lets re-entering the same control start a new pause, since
            // enter returns early for the control already tracked.
            m_hintControl = nullptr;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (watched->isWidgetType()) {
            cancel();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationHints::enter(QWidget* widget)
{
    QWidget* control = hintControlFor(widget);
    // Moving between children that share one hint control keeps the pending or shown hint. A move
    // to another control, or to none, cancels it and restarts the pause.
    if (control == m_hintControl) {
        return;
    }
    cancel();
    m_hintControl = control;
    if (control != nullptr && m_showHint) {
        m_showTimer.start();
    }
}

void ApplicationHints::cancel()
{
    m_showTimer.stop();
    m_hideTimer.stop();
    if (m_hintWindow != nullptr) {
        m_hintWindow->hide();
    }
}

void ApplicationHints::showHint()
{
    // During the pause the control may have been hidden or destroyed, or hints turned off; in any
    // of these cases nothing is shown.
    if (m_hintControl == nullptr || !m_hintControl->isVisible() || !m_showHint) {
        return;
    }
    QWidget* window = m_hintControl->window();
    if (m_hintWindow == nullptr || m_hintWindow->parentWidget() != window) {
        delete m_hintWindow;
        m_hintWindow = new TTheHintWindow(window);
    }
    const QString hint = m_hintControl->toolTip();
    const QPoint cursor = QCursor::pos();
    // The rectangle from calcHintRect is shifted by the cursor position plus kCursorHeight
    // downward. For example, a cursor at (100, 200) shifts it by (100, 220).
    QRect place = m_hintWindow->calcHintRect(300, hint).translated(cursor + QPoint(0, kCursorHeight));
    if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
        const QRect screenArea = screen->availableGeometry();
        // Clamps the right edge to the screen first and the left edge last, so a hint wider than
        // the screen keeps its left part visible.
        place.moveRight(std::min(place.right(), screenArea.right()));
        if (place.bottom() > screenArea.bottom()) {
            place.moveBottom(cursor.y() - 1); // no room below: above the cursor
        }
        place.moveLeft(std::max(place.left(), screenArea.left()));
    }
    m_hintWindow->setColor(m_hintColor);
    m_hintWindow->setFontColor(m_hintFontColor);
    m_hintWindow->activateHint(place, hint);
    // The hide pause counts from when the hint appears, not from the last mouse movement.
    m_hideTimer.start();
}
