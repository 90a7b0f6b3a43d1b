#pragma once
// A percentage gauge that an engine operation moves while it runs. Windows implement it with a
// progress bar that repaints at once; tests record the values, the batch tool draws a text bar.

#include <vector>

class Gauge {
public:
    virtual ~Gauge() = default;
    // 0..100.
    virtual void setValue(int percent) = 0;
    virtual void setVisible(bool visible) = 0;
};

// Keeps every value it was given, in order, and the last visibility.
class RecordingGauge : public Gauge {
public:
    void setValue(int percent) override { values.push_back(percent); }
    void setVisible(bool shown) override { visible = shown; }

    std::vector<int> values;
    bool visible = true;
};
