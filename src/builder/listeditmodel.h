#pragma once
// The list-editing half of the frame list box, without any widget: the item strings, each item's
// selection state, the current (caret) item and the private copy buffer, with the cut, copy,
// paste, delete and selection commands that Framestead's frame list and Splicery's join list
// share. A widget mirrors this model; the model moves strings only, so whatever an owner keeps
// per position (Framestead's repeat counts) stays where it is.
//
// Index arguments of the item primitives must be valid; a bad one throws std::out_of_range, a
// programming error. The editing commands check their own preconditions and quietly do nothing.

#include <string>
#include <vector>

class ListEditModel {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    const std::string& text(int index) const;
    void setText(int index, std::string text);
    bool isSelected(int index) const;
    void setSelected(int index, bool selected);
    int selectedCount() const;

    // The caret item, -1 when there is none. It follows its item across inserts and deletes;
    // when the current item itself is deleted the caret stays at that row (or the new last row).
    int currentItem() const { return m_current; }
    // -1 clears it; any other value outside the list is ignored.
    void setCurrentItem(int index);

    // New items come unselected.
    void add(std::string text) { insert(count(), std::move(text)); }
    void insert(int index, std::string text);
    void remove(int index);
    void clear();

    // The items last cut or copied, last item first, as they were in the list reversed. The
    // buffer lives as long as the model, so it can be pasted any number of times.
    const std::vector<std::string>& copyBuffer() const { return m_copyBuffer; }

    // With a selection, replaces the copy buffer by the selected texts; otherwise keeps the
    // older content, so a following paste repeats the earlier one.
    void CopySelection();
    void DeleteSelection();
    void CutSelection();
    void SelectNone();
    void SelectAll();
    // Inserts the copy buffer at `position`, in the order the items had when copied, all
    // selected; other items keep their state. Positions below 0 paste at the beginning, those
    // at or past the end append.
    void PasteAt(int position);
    // Clears the selection and pastes at the current item, or at the end when nothing was
    // selected (or there is no current item).
    void PasteAtCurrent();
    // With two or more selected: the selected items become one selected block, in reverse
    // order, starting where the first of them stood; the others keep their relative order.
    void ReverseSelection();

private:
    struct Item {
        std::string text;
        bool selected = false;
    };

    Item& item(int index);
    const Item& item(int index) const;

    std::vector<Item> m_items;
    std::vector<std::string> m_copyBuffer;
    int m_current = -1;
};
