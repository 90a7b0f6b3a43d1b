#pragma once
// A radio button with the MR additions (see TMRControl).

#include "components/mrcontrol.h"

#include <QRadioButton>

class TMRRadioButton : public TMRControl<QRadioButton> {
    Q_OBJECT

public:
    explicit TMRRadioButton(QWidget* parent);
};
