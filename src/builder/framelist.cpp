/*
 * Implements the FrameList edits on top of ListEditModel and TIntegerList. Name edits go straight
 * to the model; each paste then calls TopUpFlips so the counts cover any new rows. Reverse and
 * sort rewrite only the row texts through setText, so flags and counts stay on their rows. The
 * spin edit works in two steps: ShowCurrentFlips raises m_flipsGuard while the window sets
 * FlipSpin, and FlipSpinChange ignores changes while the guard is up, otherwise parsing, clamping
 * and storing through storeSelectedFlips.
 */
#include "builder/framelist.h"

#include "imaging/scratchnames.h"
#include "platform/prompter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

void FrameList::AppendFrame(const std::string& name, bool select)
{
    m_names.add(name);
    if (select)
        m_names.setSelected(m_names.count() - 1, true);
    // Appended at the end, not at the new name's position: with names 3 and flips 5, the new name
    // takes the spare flips[3], and a 1 goes to position 5.
    m_flips.Add(1);
}

void FrameList::TopUpFlips()
{
    // "<= 0", not "< 0": the flips always end one longer than the names, even when they were
    // already in step.
    while (m_flips.Count() - m_names.count() <= 0)
        m_flips.Add(1);
    // Beeps on every call, even when the flips were already longer and nothing was added.
    prompter().beep();
}

void FrameList::Paste()
{
    m_names.PasteAtCurrent();
    TopUpFlips();
}

void FrameList::PasteAtBeginning()
{
    // With an empty buffer the selection is left alone, yet the paste and the top-up still run.
    if (!m_names.copyBuffer().empty())
        m_names.SelectNone();
    m_names.PasteAt(0);
    TopUpFlips();
}

void FrameList::PasteAtEnd()
{
    if (!m_names.copyBuffer().empty())
        m_names.SelectNone();
    m_names.PasteAt(m_names.count());
    TopUpFlips();
}

void FrameList::ReverseList()
{
    const int n = m_names.count();
    if (n < 2)
        return;
    // Texts only: the selection flags, the current item and the counts stay with their rows.
    for (int low = 0, high = n - 1; low < high; ++low, --high) {
        // Copied out first because the next line overwrites the low row.
        std::string lowText = m_names.text(low);
        m_names.setText(low, m_names.text(high));
        m_names.setText(high, std::move(lowText));
    }
}

void FrameList::SortList()
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(m_names.count()));
    for (int i = 0; i < m_names.count(); ++i)
        texts.push_back(m_names.text(i));
    const auto lessIgnoringCase = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    };
    // Stable, so names equal apart from case, like "A.bmp" and "a.bmp", keep their current order.
    std::stable_sort(texts.begin(), texts.end(), lessIgnoringCase);
    for (int i = 0; i < m_names.count(); ++i)
        m_names.setText(i, std::move(texts[static_cast<std::size_t>(i)]));
}

int FrameList::SetAllFrameRatesto11Click()
{
    for (int i = 0; i < m_flips.Count(); ++i)
        m_flips.Put(i, 1);
    return 1;
}

std::optional<FrameList::CurrentFlips> FrameList::ShowCurrentFlips(const std::function<void(int)>& assignSpin)
{
    const int current = m_names.currentItem();
    // A current item with no count yet gets nothing shown.
    if (current < 0 || current >= m_flips.Count())
        return std::nullopt;
    CurrentFlips shown;
    // Built by appending: GCC 12 at -O3 misreads "#" + std::string as an overlapping copy.
    shown.frameLabel = "#";
    shown.frameLabel += std::to_string(current + 1);
    shown.frameLabel += " Flips: ";
    shown.spinValue = m_flips.Get(current);
    if (assignSpin) {
        m_flipsGuard = true;
        // Restore the guard even when the window's assignment throws.
        struct GuardDown {
            bool& guard;
            ~GuardDown() { guard = false; }
        } guardDown{m_flipsGuard};
        assignSpin(shown.spinValue);
    }
    return shown;
}

std::optional<int> FrameList::FlipSpinChange(const std::string& spinText)
{
    if (m_flipsGuard || m_names.currentItem() < 0)
        return std::nullopt;

    long long parsed = 0;
    const char* first = spinText.data();
    const char* last = first + spinText.size();
    const auto [end, error] = std::from_chars(first, last, parsed);
    // from_chars takes no leading '+' or space, so "+5" stops short of the end and returns 1 with
    // nothing stored.
    if (spinText.empty() || end != last || (error != std::errc() && error != std::errc::result_out_of_range))
        return 1;
    // A number too long for 64 bits is still far above the limit (or below 1 when negative).
    if (error == std::errc::result_out_of_range)
        parsed = spinText.front() == '-' ? 0 : kMaxFlips + 1LL;
    // "40000" stores and returns 32767, "0" stores and returns 1, and "12" stores 12 and returns
    // nothing.
    const long long clamped = std::clamp(parsed, 1LL, static_cast<long long>(kMaxFlips));
    storeSelectedFlips(static_cast<std::int16_t>(clamped));
    if (clamped != parsed)
        return static_cast<int>(clamped);
    return std::nullopt;
}

void FrameList::storeSelectedFlips(std::int16_t value)
{
    // With no selection nothing is stored, even though a current item exists.
    const int selected = m_names.selectedCount();
    if (selected == 1) {
        // The current item, not the selected one: with a single selection they normally agree.
        m_flips.Put(m_names.currentItem(), value);
    } else if (selected > 1) {
        for (int i = 0; i < m_names.count(); ++i)
            if (m_names.isSelected(i))
                m_flips.Put(i, value);
    }
}

void FrameList::NewProjectMenuClick()
{
    m_flips.Clear();
    m_names.clear();
    DeleteTempNames();
}

long long FrameList::movieFrameTimes() const
{
    const int count = m_names.count();
    if (count == 0)
        return 0;
    // Starts at 1 for the last image's single frame; counts 3, 2, 5 give 1+3+2 = 6.
    long long total = 1;
    for (int i = 0; i + 1 < count; ++i)
        total += flipsOf(i);
    return total;
}
