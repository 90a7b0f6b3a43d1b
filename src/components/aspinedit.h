#pragma once
// The spin edit of the programs' windows, dockable with Align: a whole number with up and down
// arrows. MinValue and MaxValue both 0 (the default) mean no limits; otherwise Value is kept
// between them (a MaxValue below MinValue means no upper limit). Increment is the step of one
// arrow click.

#include "components/alignable.h"

#include <QSpinBox>

class TASpinEdit : public TAlignable<QSpinBox> {
    Q_OBJECT

public:
    explicit TASpinEdit(QWidget* parent);

    int MinValue() const { return m_minValue; }
    void setMinValue(int value);
    int MaxValue() const { return m_maxValue; }
    void setMaxValue(int value);
    int Increment() const { return singleStep(); }
    void setIncrement(int step) { setSingleStep(step); }
    int Value() const { return value(); }

private:
    void applyLimits();

    int m_minValue = 0;
    int m_maxValue = 0;
};
