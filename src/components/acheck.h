#pragma once
// A check box that can be docked in its parent with Align.

#include "components/alignable.h"

#include <QCheckBox>

class TACheck : public TAlignable<QCheckBox> {
    Q_OBJECT

public:
    explicit TACheck(QWidget* parent);
};
