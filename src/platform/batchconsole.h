#pragma once
// What the commands of the batch tool share: the console they report on (label texts as whole
// lines, a text progress bar on a terminal), the parsing of option values, and the scanner that
// walks the words of a command line.

#include "platform/gauge.h"
#include "platform/textlabel.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shares `err` between label lines and the progress bar. The bar is drawn only on a terminal; a
// line printed while it shows first erases it and then draws it again below the line, so the
// lines stay whole in a scroll-back.
class ConsoleProgress {
public:
    explicit ConsoleProgress(std::FILE* err);

    void printLine(const std::string& text);
    // 0..100; redraws only when the value changed.
    void setPercent(int percent);
    void setVisible(bool visible);
    // Ends the bar's line, so whatever the shell prints next starts on a new one.
    void finish();

private:
    static constexpr int kCells = 30;
    // "\r[" + cells + "] " + "100%"
    static constexpr int kBarColumns = kCells + 7;

    void drawBar();
    void eraseBar();

    std::FILE* m_err;
    bool m_drawsBar;
    bool m_barShown = false;
    bool m_visible = true;
    int m_percent = -1;
};

// A label whose every non-empty text becomes a line on the console.
class PrintingLabel : public TextLabel {
public:
    explicit PrintingLabel(ConsoleProgress& console) : m_console(console) {}
    void setText(const std::string& text) override;
    std::string text() const override { return m_text; }

private:
    ConsoleProgress& m_console;
    std::string m_text;
};

// A gauge drawn as the console's progress bar.
class BarGauge : public Gauge {
public:
    explicit BarGauge(ConsoleProgress& console) : m_console(console) {}
    void setValue(int percent) override { m_console.setPercent(percent); }
    void setVisible(bool visible) override { m_console.setVisible(visible); }

private:
    ConsoleProgress& m_console;
};

// A whole decimal number in low..high, nothing else in the text (no sign for positives, no
// spaces); nothing when the text is not one.
std::optional<long long> parseWhole(std::string_view text, long long low, long long high);
// "3,1,2": every element a whole number in range, none empty.
std::optional<std::vector<long long>> parseNumberList(std::string_view text, long long low, long long high);
// "RRGGBB" (a leading '#' allowed) to a colour reference 0x00BBGGRR, whose bytes run the other way.
std::optional<std::uint32_t> parseColor(std::string_view text);
// One to four printable characters, padded with spaces ("DIB" is "DIB ").
std::optional<FOURCC> parseFourcc(std::string_view text);

// Walks the words of a command line. A word is an operand when it does not start with '-', is
// "-" alone, or comes after "--" (which ends the options and is itself skipped). An option's
// value is the next word, or attached with '=' to a long option ("--fps=8"). The take functions
// read the current option's value; when one fails, problem() says what is wrong in words a
// script writer can act on ("--fps needs a value", "--fps needs ..., not '0'").
class OptionScanner {
public:
    explicit OptionScanner(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

    // Moves to the next word; false when none is left.
    bool next();
    bool isOperand() const { return m_operand; }
    // The whole word, and for an option its name without an attached value.
    const std::string& word() const { return m_arguments[m_index]; }
    const std::string& name() const { return m_name; }
    bool hasAttachedValue() const { return m_attached.has_value(); }

    // The option's value, attached or the next word.
    bool takeValue(std::string& value);
    // The value as a whole number in low..high; `what` names what is needed ("a whole number ...").
    std::optional<long long> takeNumber(long long low, long long high, const char* what);
    // The value as a comma-separated list of whole numbers in low..high.
    bool takeList(long long low, long long high, std::vector<long long>& into, const char* what);
    // The value as a non-empty file name.
    bool takeFileName(std::string& into);
    // The value as one of the `word`s of a table of rows; `into` points at its row.
    template <typename Choices, typename Row>
    bool takeChoice(const Choices& choices, const Row*& into, const char* what)
    {
        std::string value;
        if (!takeValue(value))
            return false;
        const auto found = std::find_if(std::begin(choices), std::end(choices),
                                        [&](const Row& choice) { return choice.word == value; });
        if (found == std::end(choices))
            return rejectValue(what, value);
        into = &*found;
        return true;
    }

    // Sets the problem "<name> needs <what>, not '<value>'"; returns false.
    bool rejectValue(std::string_view what, const std::string& value);
    // Sets the problem "unknown option '<word>'"; returns false.
    bool rejectOption();
    const std::string& problem() const { return m_problem; }

private:
    const std::vector<std::string>& m_arguments;
    std::size_t m_index = 0;
    bool m_started = false;
    bool m_optionsEnded = false;
    bool m_operand = false;
    std::string m_name;
    std::optional<std::string> m_attached;
    std::string m_problem;
};
