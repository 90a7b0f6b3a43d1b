#pragma once
// A check box with the MR additions (see TMRControl).

#include "components/mrcontrol.h"

#include <QCheckBox>

class TMRCheckBox : public TMRControl<QCheckBox> {
    Q_OBJECT

public:
    explicit TMRCheckBox(QWidget* parent);
};
