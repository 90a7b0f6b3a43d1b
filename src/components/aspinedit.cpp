#include "components/aspinedit.h"

#include <limits>

TASpinEdit::TASpinEdit(QWidget* parent) : TAlignable<QSpinBox>(parent)
{
    applyLimits();
}

void TASpinEdit::setMinValue(int value)
{
    m_minValue = value;
    applyLimits();
}

void TASpinEdit::setMaxValue(int value)
{
    m_maxValue = value;
    applyLimits();
}

void TASpinEdit::applyLimits()
{
    if (m_minValue == 0 && m_maxValue == 0) {
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    } else {
        // A maximum below the minimum (typically the 0 not yet replaced) sets no upper limit, so
        // the order in which the two are set does not matter.
        setRange(m_minValue, m_maxValue < m_minValue ? std::numeric_limits<int>::max() : m_maxValue);
    }
}
