/*
 * Adapts a QLabel and a QProgressBar to the engine's TextLabel and Gauge interfaces, converting
 * std::string to QString and back.
 */
#include "components/labeltext.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

void LabelText::setText(const std::string& text)
{
    m_label.setText(QString::fromStdString(text));
    m_label.repaint();
}

std::string LabelText::text() const
{
    return m_label.text().toStdString();
}

void ProgressGauge::setValue(int percent)
{
    // Out-of-range values are clamped: 150 shows a full bar and -5 an empty one.
    m_bar.setValue(std::clamp(percent, 0, 100));
    m_bar.repaint();
}

void ProgressGauge::setVisible(bool visible)
{
    m_bar.setVisible(visible);
}
