#pragma once
// A bitmap button with the MR additions (see TMRControl), and OnDrawItem, told each time the
// button has been drawn (before OnPaint), so that a window can draw over its face.

#include "components/bitbtn.h"
#include "components/mrcontrol.h"

class TMRBitBtn : public TMRControl<TBitBtn> {
    Q_OBJECT

public:
    explicit TMRBitBtn(QWidget* parent);

    void setOnDrawItem(TNotifyEvent handler) { m_onDrawItem = std::move(handler); }
    const TNotifyEvent& OnDrawItem() const { return m_onDrawItem; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TNotifyEvent m_onDrawItem;
};
