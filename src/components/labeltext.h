#pragma once
// The engine's text labels and gauges on real widgets: a QLabel or a QProgressBar that repaints at
// once when the engine sets it, so the text is seen while a long operation keeps the event loop
// busy.

#include "platform/gauge.h"
#include "platform/textlabel.h"

class QLabel;
class QProgressBar;

class LabelText : public TextLabel {
public:
    // `label` is not owned and must outlive this object.
    explicit LabelText(QLabel& label) : m_label(label) {}
    void setText(const std::string& text) override;
    std::string text() const override;

private:
    QLabel& m_label;
};

class ProgressGauge : public Gauge {
public:
    // `bar` is not owned and must outlive this object.
    explicit ProgressGauge(QProgressBar& bar) : m_bar(bar) {}
    void setValue(int percent) override;
    void setVisible(bool visible) override;

private:
    QProgressBar& m_bar;
};
