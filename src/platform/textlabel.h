#pragma once
// A text label that an engine operation writes its progress or problems on. Windows implement it
// with a QLabel that repaints at once; tests and the batch tool record or print the texts.

#include <string>
#include <vector>

class TextLabel {
public:
    virtual ~TextLabel() = default;
    // Shows `text` at once (the window repaints the label before returning).
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

// Keeps every text it was given, in order.
class RecordingLabel : public TextLabel {
public:
    void setText(const std::string& text) override { history.push_back(text); }
    std::string text() const override { return history.empty() ? std::string() : history.back(); }

    std::vector<std::string> history;
};
