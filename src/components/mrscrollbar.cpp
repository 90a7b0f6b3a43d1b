/*
 * Builds the scroll bar, passing orientation before parent as QScrollBar's constructor takes them.
 */
#include "components/mrscrollbar.h"

TMRScrollBar::TMRScrollBar(QWidget* parent, Qt::Orientation orientation) : TMRControl<QScrollBar>(orientation, parent)
{}
