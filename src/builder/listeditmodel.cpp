/*
 * Keeps the items, a caret index and a copy buffer, and builds every editing command on the
 * checked primitives item, insert and remove, so each command inherits their bounds checks and
 * caret tracking. Copy stores the selection last item first. Paste and reverse undo that order by
 * inserting each entry at one fixed index. Deletions walk from the end so the indices not yet
 * visited stay valid.
 */
#include "builder/listeditmodel.h"

#include <algorithm>
#include <stdexcept>

ListEditModel::Item& ListEditModel::item(int index)
{
    if (index < 0 || index >= count())
        throw std::out_of_range("ListEditModel: item index " + std::to_string(index) + " out of range");
    return m_items[static_cast<std::size_t>(index)];
}

const ListEditModel::Item& ListEditModel::item(int index) const
{
    return const_cast<ListEditModel*>(this)->item(index);
}

const std::string& ListEditModel::text(int index) const
{
    return item(index).text;
}

void ListEditModel::setText(int index, std::string text)
{
    item(index).text = std::move(text);
}

bool ListEditModel::isSelected(int index) const
{
    return item(index).selected;
}

void ListEditModel::setSelected(int index, bool selected)
{
    item(index).selected = selected;
}

int ListEditModel::selectedCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
}

void ListEditModel::setCurrentItem(int index)
{
    if (index >= -1 && index < count())
        m_current = index;
}

void ListEditModel::insert(int index, std::string text)
{
    if (index < 0 || index > count())
        throw std::out_of_range("ListEditModel: insert index " + std::to_string(index) + " out of range");
    m_items.insert(m_items.begin() + index, Item{std::move(text), false});
    // The caret's item has moved down one, so the caret follows it; a caret of -1 is below every
    // index and stays where it is.
    if (m_current >= index)
        ++m_current;
}

void ListEditModel::remove(int index)
{
    // Called only for its bounds check, so a bad index throws before erase is reached.
    item(index);
    m_items.erase(m_items.begin() + index);
    // A caret on the removed last row falls to the new last row: count 3, caret 2, remove 2 gives
    // caret 1, and emptying the list gives -1.
    if (m_current > index || m_current >= count())
        --m_current;
}

void ListEditModel::clear()
{
    m_items.clear();
    m_current = -1;
}

void ListEditModel::CopySelection()
{
    if (count() == 0 || selectedCount() == 0)
        return;
    m_copyBuffer.clear();
    for (int i = count() - 1; i >= 0; --i)
        if (isSelected(i))
            m_copyBuffer.push_back(text(i));
}

void ListEditModel::DeleteSelection()
{
    if (count() == 0 || selectedCount() == 0)
        return;
    // Backward, so each removal shifts only indices the loop has already passed.
    for (int i = count() - 1; i >= 0; --i)
        if (isSelected(i))
            remove(i);
}

void ListEditModel::CutSelection()
{
    if (count() == 0 || selectedCount() == 0)
        return;
    CopySelection();
    DeleteSelection();
}

void ListEditModel::SelectNone()
{
    for (Item& each : m_items)
        each.selected = false;
}

void ListEditModel::SelectAll()
{
    for (Item& each : m_items)
        each.selected = true;
}

void ListEditModel::PasteAt(int position)
{
    if (m_copyBuffer.empty())
        return;
    const std::vector<std::string>& buffer = m_copyBuffer;
    // Positions at or below 0 paste at the beginning; an empty list takes the append branch,
    // which gives the same order.
    if (position < count()) {
        // The buffer holds the last copied item first; inserting each at the same index pushes
        // the earlier ones down, so the block ends in its copied order.
        const int at = std::max(position, 0);
        // Copied A B C gives the buffer C B A; inserting each at 2 yields C, then B C, then A B C.
        for (const std::string& each : buffer) {
            insert(at, each);
            setSelected(at, true);
        }
    } else {
        for (auto each = buffer.rbegin(); each != buffer.rend(); ++each) {
            add(*each);
            setSelected(count() - 1, true);
        }
    }
}

void ListEditModel::PasteAtCurrent()
{
    if (m_copyBuffer.empty())
        return;
    // Chosen before SelectNone, which would make selectedCount zero.
    const int position = selectedCount() > 0 && m_current >= 0 ? m_current : count();
    SelectNone();
    PasteAt(position);
}

void ListEditModel::ReverseSelection()
{
    if (selectedCount() < 2)
        return;
    std::vector<std::string> lastFirst;
    int first = 0;
    for (int i = count() - 1; i >= 0; --i) {
        if (isSelected(i)) {
            lastFirst.push_back(text(i));
            first = i;
        }
    }
    DeleteSelection();
    // Every row from first on was selected, so first now lies past the end and the block is
    // appended last item first: A B C with B and C selected gives A C B.
    if (first > count() - 1) {
        for (const std::string& each : lastFirst) {
            add(each);
            setSelected(count() - 1, true);
        }
    } else {
        // Inserting first-to-last at one index reverses them: A B C D with B and D selected leaves
        // A C, then B and D inserted at 1 give A D B C.
        for (auto each = lastFirst.rbegin(); each != lastFirst.rend(); ++each) {
            insert(first, *each);
            setSelected(first, true);
        }
    }
}
