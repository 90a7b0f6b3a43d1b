/*
 * Draws the button, then tells OnDrawItem, then OnPaint, in that order.
 */
#include "components/mrbitbtn.h"

TMRBitBtn::TMRBitBtn(QWidget* parent) : TMRControl<TBitBtn>(parent) {}

void TMRBitBtn::paintEvent(QPaintEvent* event)
{
    TBitBtn::paintEvent(event);
    fire(m_onDrawItem);
    firePaint();
}
