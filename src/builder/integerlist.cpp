/*
 * Implements a list of 16-bit integers held in a vector. Every indexed access checks the index
 * first, and every store checks the value against m_min..m_max, throwing EListError or EOutOfRange
 * with a formatted message. Find is a binary search that only holds on an ascending list; IndexOf
 * uses it when m_sorted is set and otherwise scans the list.
 */
#include "builder/integerlist.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

std::string formatted(const char* format, int a, int b = 0)
{
    // The 64-byte buffer holds any two ints; b is passed even when the format uses only one %d,
    // and it is then ignored.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

EListError::EListError(int index) : std::out_of_range(formatted("List index out of bounds (%d)", index)) {}

EOutOfRange::EOutOfRange(int minimum, int maximum)
    : std::range_error(formatted("Value must be within %d..%d", minimum, maximum))
{}

void TIntegerList::checkIndex(int index, int last) const
{
    // Valid indices run 0..last inclusive. Callers pass Count() - 1 for existing items and Count()
    // for Insert, which may also append; on an empty list Count() - 1 is -1, so every index of an
    // existing item fails.
    if (index < 0 || index > last)
        throw EListError(index);
}

void TIntegerList::checkRange(std::int16_t value) const
{
    // Equal bounds turn the check off, so a list whose m_min and m_max are both 0 accepts every
    // value.
    if (m_min != m_max && (value < m_min || value > m_max))
        throw EOutOfRange(m_min, m_max);
}

std::int16_t TIntegerList::Get(int index) const
{
    checkIndex(index, Count() - 1);
    return m_items[static_cast<std::size_t>(index)];
}

void TIntegerList::Put(int index, std::int16_t value)
{
    // The range is checked before the index, so a bad value with a bad index throws EOutOfRange.
    checkRange(value);
    checkIndex(index, Count() - 1);
    m_items[static_cast<std::size_t>(index)] = value;
}

void TIntegerList::Insert(int index, std::int16_t value)
{
    checkRange(value);
    checkIndex(index, Count());
    m_items.insert(m_items.begin() + index, value);
}

void TIntegerList::Delete(int index)
{
    checkIndex(index, Count() - 1);
    m_items.erase(m_items.begin() + index);
}

void TIntegerList::Exchange(int index1, int index2)
{
    checkIndex(index1, Count() - 1);
    checkIndex(index2, Count() - 1);
    std::swap(m_items[static_cast<std::size_t>(index1)], m_items[static_cast<std::size_t>(index2)]);
}

void TIntegerList::Move(int from, int to)
{
    // Returns before the checks, so Move(-1, -1) does nothing rather than throw.
    if (from == to)
        return;
    checkIndex(from, Count() - 1);
    checkIndex(to, Count() - 1);
    const auto first = m_items.begin();
    // Moving 1 to 3 in [a, b, c, d] rotates b past c and d, giving [a, c, d, b]; moving 3 to 1
    // gives [a, d, b, c].
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

void TIntegerList::AddIntegers(const TIntegerList& list)
{
    // Copy first: `list` may be this list, which grows while we append.
    const std::vector<std::int16_t> values = list.m_items;
    for (std::int16_t value : values)
        Add(value);
}

void TIntegerList::Assign(const TIntegerList& source)
{
    // Without this return, Clear would empty the source before it was copied.
    if (&source == this)
        return;
    Clear();
    AddIntegers(source);
}

bool TIntegerList::Find(std::int16_t value, int& index) const
{
    // Compared as ints, never by 16-bit subtraction, which would wrap for far-apart values.
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int item = m_items[static_cast<std::size_t>(middle)];
        if (item < value) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (item == value) {
                found = true;
                // In kFindFirstOfEqual mode the search keeps going left to the first equal item;
                // otherwise low = middle ends the loop on this hit. In [1, 3, 3, 3, 5], finding 3
                // gives 1 in the first mode and 2 otherwise.
                if (m_findMode != kFindFirstOfEqual)
                    low = middle;
            }
        }
    }
    // When the value is not found, low is where it would be inserted: finding 4 in [1, 3, 3, 3, 5]
    // gives 4.
    index = low;
    return found;
}

int TIntegerList::IndexOf(std::int16_t value) const
{
    // Which equal item's index comes back depends on the find mode, as in Find.
    if (m_sorted) {
        int index = 0;
        return Find(value, index) ? index : -1;
    }
    // Searching from the end returns the last match: in [7, 2, 7], the match for 7 is at distance
    // 3 from rend, which gives index 2.
    const auto match = std::find(m_items.rbegin(), m_items.rend(), value);
    return match == m_items.rend() ? -1 : static_cast<int>(std::distance(match, m_items.rend())) - 1;
}

void TIntegerList::Sort()
{
    // Equal values are indistinguishable, so any ascending sort gives the same list.
    if (!m_sorted && Count() > 1)
        std::sort(m_items.begin(), m_items.end());
}
