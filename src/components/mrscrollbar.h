#pragma once
// A scroll bar with the MR additions (see TMRControl).

#include "components/mrcontrol.h"

#include <QScrollBar>

class TMRScrollBar : public TMRControl<QScrollBar> {
    Q_OBJECT

public:
    explicit TMRScrollBar(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);
};
