#pragma once
// What every MR control adds to the Qt control it is built on: it can be made movable by its body
// (Moveable), given a window border (CBorderStyle), docked in its parent (Align), and it tells its
// window about size changes, moves, paints and hit tests (OnResize, OnMove, OnPaint, OnNCHitTest).
//
// A hit test asks what the point under the mouse is: the control's own answer (client area, its
// border, a scroll bar), then the window's OnNCHitTest handler, which may change it, then
// Moveable, which turns "client area" into "caption". An edge or corner answer lets the user drag
// that edge with the mouse, a caption answer drags the whole control (see HitTestDragger).

#include "components/alignlayout.h"
#include "components/componenttypes.h"
#include "components/hittestdragger.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QScrollBar>
#include <QWidget>

#include <type_traits>
#include <utility>

namespace mrcontrol {

// Pixels of each side that a border style takes from the control.
int borderWidth(TMyBorderStyle style);

// The control's own answer for a point in its coordinates, before any handler sees it: nothing
// outside, the border (the sizing frame's edges and corners when sizeable), a list's scroll bars,
// else the client area.
int defaultHitTest(const QWidget* control, QPoint point, TMyBorderStyle style);

// Paints the border of `style` around the edge of `control` (over whatever is there).
void paintBorder(QWidget* control, TMyBorderStyle style);

} // namespace mrcontrol

template <class Base> class TMRControl : public Base {
public:
    // Constrained so that it never stands in for a copy or move (widgets have neither).
    template <class... Args>
    requires std::is_constructible_v<Base, Args&&...>
    explicit TMRControl(Args&&... args) : Base(std::forward<Args>(args)...)
    {
        if constexpr (std::is_base_of_v<QFrame, Base>) {
            m_ownFrameStyle = Base::frameStyle();
            m_ownLineWidth = Base::lineWidth();
        }
    }

    // Stored only; it takes effect at the next press on the control's body.
    bool Moveable() const { return m_moveable; }
    void setMoveable(bool moveable)
    {
        m_moveable = moveable;
        if (moveable) {
            ensureDragger();
        }
    }

    // cbsSingle: a one-pixel line round the control; cbsSizeable: a four-pixel frame whose edges
    // and corners resize the control when dragged; cbsDialog: a four-pixel frame with a raised
    // inner edge. Lists keep their rows and scroll bars inside the border and a panel its client
    // area; other controls are painted over at their edges.
    TMyBorderStyle CBorderStyle() const { return m_borderStyle; }
    void setCBorderStyle(TMyBorderStyle style)
    {
        if (style == m_borderStyle) {
            return;
        }
        m_borderStyle = style;
        if constexpr (std::is_base_of_v<QFrame, Base>) {
            // Lists keep their scroll bars and items inside the frame: the border takes the
            // frame's place, and is painted over it.
            if (style == cbsNone) {
                Base::setFrameStyle(m_ownFrameStyle);
                Base::setLineWidth(m_ownLineWidth);
            } else {
                Base::setFrameStyle(QFrame::Panel | QFrame::Plain);
                Base::setLineWidth(mrcontrol::borderWidth(style));
            }
        }
        if (style == cbsSizeable) {
            ensureDragger();
        }
        borderStyleChanged();
        Base::updateGeometry();
        Base::update();
    }

    TAlign Align() const { return AlignLayout::align(this); }
    void setAlign(TAlign align) { AlignLayout::setAlign(this, align); }

    void setOnResize(TNotifyEvent handler) { m_onResize = std::move(handler); }
    void setOnMove(TNotifyEvent handler) { m_onMove = std::move(handler); }
    void setOnPaint(TNotifyEvent handler) { m_onPaint = std::move(handler); }
    void setOnNCHitTest(TWMNCHITTESTEvent handler)
    {
        m_onNCHitTest = std::move(handler);
        if (m_onNCHitTest) {
            ensureDragger();
        }
    }
    const TNotifyEvent& OnResize() const { return m_onResize; }
    const TNotifyEvent& OnMove() const { return m_onMove; }
    const TNotifyEvent& OnPaint() const { return m_onPaint; }
    const TWMNCHITTESTEvent& OnNCHitTest() const { return m_onNCHitTest; }

    // The full hit test for a point in the control's own coordinates (see the top of this file).
    int hitTest(QPoint point)
    {
        TWMNCHitTest message;
        message.result = mrcontrol::defaultHitTest(this, point, m_borderStyle);
        const int border = mrcontrol::borderWidth(m_borderStyle);
        message.x = point.x() - border;
        message.y = point.y() - border;
        if (m_onNCHitTest) {
            message = m_onNCHitTest(this, message);
        }
        if (m_moveable && message.result == HTCLIENT) {
            message.result = HTCAPTION;
        }
        return message.result;
    }

    // The area inside the CBorderStyle border, in the control's coordinates.
    QRect clientRect() const
    {
        const int border = mrcontrol::borderWidth(m_borderStyle);
        return Base::rect().adjusted(border, border, -border, -border);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = Base::event(event);
        switch (event->type()) {
        case QEvent::Resize:
            fire(m_onResize);
            break;
        case QEvent::Move:
            fire(m_onMove);
            break;
        case QEvent::Paint:
            if (m_borderStyle != cbsNone) {
                mrcontrol::paintBorder(this, m_borderStyle);
            }
            break;
        default:
            break;
        }
        return handled;
    }

    void paintEvent(QPaintEvent* event) override
    {
        Base::paintEvent(event);
        firePaint();
    }

    void firePaint() { fire(m_onPaint); }

    // Called after CBorderStyle changed, for controls that lay out their own client area.
    virtual void borderStyleChanged() {}

    void fire(const TNotifyEvent& handler)
    {
        if (handler) {
            handler(this);
        }
    }

private:
    // The mouse machinery is only attached once something can answer other than "client area",
    // so plain controls keep their own mouse handling untouched.
    void ensureDragger()
    {
        if (m_dragger != nullptr) {
            return;
        }
        m_dragger = new HitTestDragger(this, [this](QPoint point) { return hitTest(point); });
        if constexpr (std::is_base_of_v<QAbstractScrollArea, Base>) {
            m_dragger->watch(Base::viewport());
            m_dragger->watch(Base::verticalScrollBar());
            m_dragger->watch(Base::horizontalScrollBar());
        }
    }

    bool m_moveable = false;
    TMyBorderStyle m_borderStyle = cbsNone;
    int m_ownFrameStyle = 0;
    int m_ownLineWidth = 0;
    TNotifyEvent m_onResize;
    TNotifyEvent m_onMove;
    TNotifyEvent m_onPaint;
    TWMNCHITTESTEvent m_onNCHitTest;
    HitTestDragger* m_dragger = nullptr; // owned by this control as its QObject child
};
