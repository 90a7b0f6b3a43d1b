/*
 * Runs the batch tool's console and command line. ConsoleProgress keeps a one-line progress bar on
 * `err` and fits whole text lines around it; PrintingLabel and BarGauge pass their calls on to it.
 * The parse functions and OptionScanner turn command-line words into checked values. eraseBar
 * clears m_barShown and drawBar sets it, so every write that could land on the bar's line erases
 * the bar first. A take call may use up the following word, and next() then steps past it.
 */
#include "platform/batchconsole.h"

#include <charconv>
#include <unistd.h>

// The bar is drawn only when `err` is a terminal; otherwise lines print plainly and setPercent
// shows nothing.
ConsoleProgress::ConsoleProgress(std::FILE* err) : m_err(err), m_drawsBar(isatty(fileno(err)) == 1) {}

void ConsoleProgress::printLine(const std::string& text)
{
    // Read before eraseBar clears m_barShown, so the bar is drawn again under the line only if it
    // was on screen.
    const bool barWasShown = m_barShown;
    eraseBar();
    std::fprintf(m_err, "%s\n", text.c_str());
    if (barWasShown)
        drawBar();
    std::fflush(m_err);
}

void ConsoleProgress::setPercent(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // After an erase m_barShown is false, so even an unchanged value redraws the bar.
    if (percent == m_percent && m_barShown)
        return;
    m_percent = percent;
    // A hidden bar still records the value and comes back at the next setPercent.
    if (m_visible)
        drawBar();
}

void ConsoleProgress::setVisible(bool visible)
{
    m_visible = visible;
    if (!visible)
        eraseBar();
}

void ConsoleProgress::finish()
{
    if (m_barShown)
        std::fputc('\n', m_err);
    m_barShown = false;
    std::fflush(m_err);
}

void ConsoleProgress::drawBar()
{
    // m_percent stays -1 until the first setPercent, so nothing is drawn before a value is known.
    if (!m_drawsBar || m_percent < 0)
        return;
    // Rounds down: 33 percent gives 33 * 30 / 100 = 9 filled cells and 21 dots.
    const int filled = m_percent * kCells / 100;
    std::fprintf(m_err, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kCells - filled), '.').c_str(), m_percent);
    std::fflush(m_err);
    m_barShown = true;
}

void ConsoleProgress::eraseBar()
{
    if (!m_barShown)
        return;
    // Blanks as many columns as the bar uses at 100 percent, then returns to the start of the line
    // so the next output begins there.
    std::fprintf(m_err, "\r%*s\r", kBarColumns, "");
    m_barShown = false;
}

void PrintingLabel::setText(const std::string& text)
{
    m_text = text;
    if (!text.empty())
        m_console.printLine(text);
}

std::optional<long long> parseWhole(std::string_view text, long long low, long long high)
{
    long long value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // from_chars takes no leading '+' or whitespace and reports overflow as out of range, and
    // `end` must reach the last character, so "12x", "+5" and "" all give nothing.
    if (text.empty() || error != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::vector<long long>> parseNumberList(std::string_view text, long long low, long long high)
{
    std::vector<long long> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view element =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // An empty element, as in "1,,2" or a trailing "1,", fails parseWhole and rejects the
        // whole list.
        const std::optional<long long> value = parseWhole(element, low, high);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos)
            return values;
        start = comma + 1;
    }
}

std::optional<std::uint32_t> parseColor(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rgb, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Swaps the outer bytes: "#FF8000" reads as 0xFF8000 and becomes 0x0080FF, with red in the low
    // byte.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::optional<FOURCC> parseFourcc(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    char code[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only printable ASCII, 0x20 through 0x7E, is accepted; unused positions keep their
        // spaces.
        if (text[i] < 0x20 || text[i] > 0x7E)
            return std::nullopt;
        code[i] = text[i];
    }
    return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

bool OptionScanner::next()
{
    while (true) {
        // The first call reads index 0 without advancing; later calls advance, which also steps
        // past a value a take call used up.
        if (m_started)
            ++m_index;
        m_started = true;
        if (m_index >= m_arguments.size())
            return false;
        const std::string& current = m_arguments[m_index];
        // Only the first "--" ends the options and is skipped; a later one comes back as an
        // operand.
        if (!m_optionsEnded && current == "--") {
            m_optionsEnded = true;
            continue;
        }
        m_attached.reset();
        m_operand = m_optionsEnded || current.size() < 2 || current.front() != '-';
        m_name = current;
        const std::size_t equals = current.find('=');
        // Only long options split at '=': "--fps=8" gives the name "--fps" and the value "8",
        // while "-f=8" stays whole, with no attached value.
        if (!m_operand && current.starts_with("--") && equals != std::string::npos) {
            m_name = current.substr(0, equals);
            m_attached = current.substr(equals + 1);
        }
        return true;
    }
}

bool OptionScanner::takeValue(std::string& value)
{
    if (m_attached) {
        value = *m_attached;
        return true;
    }
    if (m_index + 1 >= m_arguments.size()) {
        m_problem = m_name + " needs a value";
        return false;
    }
    // The next word is taken whatever it looks like, so "--out --fps" makes "--fps" the value;
    // moving m_index here keeps next() from returning that word again.
    value = m_arguments[++m_index];
    return true;
}

std::optional<long long> OptionScanner::takeNumber(long long low, long long high, const char* what)
{
    std::string value;
    if (!takeValue(value))
        return std::nullopt;
    std::optional<long long> number = parseWhole(value, low, high);
    if (!number)
        rejectValue(what, value);
    return number;
}

bool OptionScanner::takeList(long long low, long long high, std::vector<long long>& into, const char* what)
{
    std::string value;
    if (!takeValue(value))
        return false;
    std::optional<std::vector<long long>> list = parseNumberList(value, low, high);
    if (!list)
        return rejectValue(what, value);
    into = std::move(*list);
    return true;
}

bool OptionScanner::takeFileName(std::string& into)
{
    std::string value;
    if (!takeValue(value))
        return false;
    // An empty value, from "--out=" or from an empty next word, is refused.
    if (value.empty()) {
        m_problem = m_name + " needs a file name";
        return false;
    }
    into = value;
    return true;
}

bool OptionScanner::rejectValue(std::string_view what, const std::string& value)
{
    m_problem = m_name + " needs " + std::string(what) + ", not '" + value + "'";
    return false;
}

bool OptionScanner::rejectOption()
{
    // word() is the whole word, so "--foo=1" is quoted with its value.
    m_problem = "unknown option '" + word() + "'";
    return false;
}
