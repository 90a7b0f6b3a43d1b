#pragma once
// TIntegerList: the ordered list of 16-bit repeat counts ("flips") that sits beside the frame list.
// Repeat counts belong to positions, so the owner edits this list only by index; the list itself
// knows nothing of the names.
//
// Errors are exceptions here, by design of the callers that catch them: a bad index throws
// EListError, a value outside an active Min..Max range throws EOutOfRange.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// An index outside 0..Count-1 (0..Count for Insert).
class EListError : public std::out_of_range {
public:
    explicit EListError(int index);
};

// A stored value outside Min..Max while the range check is on (Min differs from Max).
class EOutOfRange : public std::range_error {
public:
    EOutOfRange(int minimum, int maximum);
};

class TIntegerList {
public:
    // Find mode that keeps bisecting after a match, so Find reports the first of equal values;
    // any other mode stops at the first match met.
    static constexpr std::uint8_t kFindFirstOfEqual = 1;

    int Count() const { return static_cast<int>(m_items.size()); }
    std::int16_t Get(int index) const;
    void Put(int index, std::int16_t value);
    void Add(std::int16_t value) { Insert(Count(), value); }
    void Insert(int index, std::int16_t value);
    void Delete(int index);
    void Exchange(int index1, int index2);
    // Takes the value out of `from` and puts it back so that it ends at index `to`.
    void Move(int from, int to);
    void Clear() { m_items.clear(); }
    void AddIntegers(const TIntegerList& list);
    // Clear, then append every value of `source`.
    void Assign(const TIntegerList& source);

    // Bisection over a list taken to be ascending. True when `value` is present; `index` is the
    // match, or else the position where `value` would be inserted to keep the order.
    bool Find(std::int16_t value, int& index) const;
    // -1 when absent. Sorted: by Find. Otherwise the last matching index.
    int IndexOf(std::int16_t value) const;
    // Ascending; does nothing when Sorted is set (the list is then taken to be in order already).
    void Sort();

    // Min == Max (the default, 0 and 0) switches the range check off.
    std::int16_t Min() const { return m_min; }
    std::int16_t Max() const { return m_max; }
    void SetMin(std::int16_t value) { m_min = value; }
    void SetMax(std::int16_t value) { m_max = value; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value) { m_sorted = value; }
    std::uint8_t FindMode() const { return m_findMode; }
    void SetFindMode(std::uint8_t value) { m_findMode = value; }

private:
    void checkIndex(int index, int last) const;
    void checkRange(std::int16_t value) const;

    std::vector<std::int16_t> m_items;
    std::int16_t m_min = 0;
    std::int16_t m_max = 0;
    bool m_sorted = false;
    std::uint8_t m_findMode = 0;
};
