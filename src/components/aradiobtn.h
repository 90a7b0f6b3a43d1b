#pragma once
// A radio button that can be docked in its parent with Align.

#include "components/alignable.h"

#include <QRadioButton>

class TARadioBtn : public TAlignable<QRadioButton> {
    Q_OBJECT

public:
    explicit TARadioBtn(QWidget* parent);
};
