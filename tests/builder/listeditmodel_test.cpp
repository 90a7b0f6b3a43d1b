/*
 * Tests a list model of text items that keeps a selection flag on each item, a current item and a
 * copy buffer, driven by the copy, cut, paste, reverse and delete commands. The helpers fill a
 * model with one item per letter, then set the selection and the current item, and read the whole
 * state back as a string of letters and the list of selected indices. Pasted items come out
 * selected; PasteAtCurrent clears the older marks, PasteAt keeps them. The buffer outlives the
 * selection that filled it, and the current item follows its item across inserts and deletions.
 */
#include "builder/listeditmodel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Items are one letter each, so a whole list reads as one string ("abcdef").
ListEditModel modelOf(const std::string& letters, const std::vector<int>& selected, int current)
{
    ListEditModel model;
    for (char letter : letters)
        model.add(std::string(1, letter));
    for (int index : selected)
        model.setSelected(index, true);
    // A current item of -1 means there is none, which makes PasteAtCurrent append.
    model.setCurrentItem(current);
    return model;
}

std::string lettersOf(const ListEditModel& model)
{
    std::string letters;
    for (int i = 0; i < model.count(); ++i)
        letters += model.text(i);
    return letters;
}

std::vector<int> selectionOf(const ListEditModel& model)
{
    std::vector<int> selected;
    for (int i = 0; i < model.count(); ++i)
        if (model.isSelected(i))
            selected.push_back(i);
    return selected;
}

// Replaces the whole selection rather than adding to it.
void select(ListEditModel& model, const std::vector<int>& indices)
{
    model.SelectNone();
    for (int index : indices)
        model.setSelected(index, true);
}

// Framestead's "Paste at beginning" and "Paste at end" clear the selection first; Splicery's do not.
void framesteadPasteAtBeginning(ListEditModel& model)
{
    // Clearing first leaves the pasted items as the only ones selected.
    model.SelectNone();
    model.PasteAt(0);
}

} // namespace

TEST(ListEditModel, EditingCommands)
{
    struct Case {
        const char* name;
        std::string letters;
        std::vector<int> selected;
        int current;
        std::function<void(ListEditModel&)> commands;
        std::string expectedLetters;
        std::vector<int> expectedSelection;
    };
    // ReverseSelection gathers the selected items, reverses them and places them as one block at
    // the first selected index, with the unselected items after it in their order: b d e of abcdef
    // become e d b at 1..3, giving aedbcf.
    const Case cases[] = {
        {"copy scattered items, paste at the current item",
         "abcdefghij",
         {2, 5, 7},
         3,
         [](ListEditModel& m) {
             m.CopySelection();
             // c, f and h go in before d at the current index 3 in list order, and only they stay
             // selected, at 3..5.
             m.PasteAtCurrent();
         },
         "abccfhdefghij",
         {3, 4, 5}},
        {"paste with nothing selected appends",
         "abcd",
         {1, 2},
         1,
         [](ListEditModel& m) {
             m.CopySelection();
             m.SelectNone();
             // With nothing selected, PasteAtCurrent appends even though item 1 is current.
             m.PasteAtCurrent();
         },
         "abcdbc",
         {4, 5}},
        {"paste at current item 0 inserts at the beginning",
         "abcd",
         {2, 3},
         0,
         [](ListEditModel& m) {
             m.CopySelection();
             m.PasteAtCurrent();
         },
         "cdabcd",
         {0, 1}},
        {"paste at the last item inserts before it",
         "abcd",
         {0},
         3,
         [](ListEditModel& m) {
             m.CopySelection();
             // The current item is d at 3, so the a is inserted before it rather than after the
             // end.
             m.PasteAtCurrent();
         },
         "abcad",
         {3}},
        {"a selection without a current item appends",
         "abcd",
         {0, 1},
         -1,
         [](ListEditModel& m) {
             m.CopySelection();
             m.PasteAtCurrent();
         },
         "abcdab",
         {4, 5}},
        {"copy without a selection keeps the older buffer",
         "abcd",
         {0},
         0,
         [](ListEditModel& m) {
             m.CopySelection();
             m.SelectNone();
             // Nothing is selected at this second copy, so the buffer still holds a.
             m.CopySelection();
             m.PasteAt(m.count());
         },
         "abcda",
         {4}},
        {"cut everything, then paste into the empty list",
         "abc",
         {0, 1, 2},
         1,
         [](ListEditModel& m) {
             // Removing every item also drops the current item to -1.
             m.CutSelection();
             EXPECT_EQ(m.count(), 0);
             EXPECT_EQ(m.currentItem(), -1);
             framesteadPasteAtBeginning(m);
         },
         "abc",
         {0, 1, 2}},
        {"cut keeps the unselected items in order",
         "abcdef",
         {0, 2, 5},
         0,
         [](ListEditModel& m) { m.CutSelection(); },
         "bde",
         {}},
        {"Splicery's paste at beginning keeps the earlier selection",
         "abcd",
         {3},
         0,
         [](ListEditModel& m) {
             m.CopySelection();
             select(m, {1});
             // PasteAt keeps b selected, shifted from 1 to 2, next to the pasted d at 0.
             m.PasteAt(0);
         },
         "dabcd",
         {0, 2}},
        {"a position below 0 pastes at the beginning, one past the end appends",
         "abc",
         {1},
         0,
         [](ListEditModel& m) {
             m.CopySelection();
             // -5 is treated as 0 and count plus 3 as the end; the earlier marks stay and shift
             // with each insert.
             m.PasteAt(-5);
             m.PasteAt(m.count() + 3);
         },
         "babcb",
         {0, 2, 4}},
        {"the buffer pastes again and again",
         "ab",
         {0},
         0,
         [](ListEditModel& m) {
             m.CopySelection();
             m.PasteAt(m.count());
             m.PasteAt(m.count());
         },
         "abaa",
         {0, 2, 3}},
        {"paste with an empty buffer changes nothing, selection included",
         "abc",
         {1},
         1,
         [](ListEditModel& m) {
             // Nothing was ever copied, so neither call touches the items or the selected b.
             m.PasteAtCurrent();
             m.PasteAt(0);
         },
         "abc",
         {1}},
        {"reverse a scattered selection",
         "abcdef",
         {1, 3, 4},
         0,
         [](ListEditModel& m) { m.ReverseSelection(); },
         "aedbcf",
         {1, 2, 3}},
        {"reverse the last three in place",
         "abcdef",
         {3, 4, 5},
         0,
         [](ListEditModel& m) { m.ReverseSelection(); },
         "abcfed",
         {3, 4, 5}},
        {"reverse a selection that ends at the last item",
         "abcdef",
         {0, 5},
         0,
         [](ListEditModel& m) { m.ReverseSelection(); },
         "fabcde",
         {0, 1}},
        {"reverse one selected item does nothing",
         "abc",
         {1},
         0,
         [](ListEditModel& m) { m.ReverseSelection(); },
         "abc",
         {1}},
        {"delete, select all, select none",
         "abcde",
         {1, 3},
         0,
         [](ListEditModel& m) {
             // Deleting b and d leaves ace; SelectAll marks all three, and after a and e are
             // deleted only c remains.
             m.DeleteSelection();
             m.SelectAll();
             EXPECT_EQ(m.selectedCount(), 3);
             m.setSelected(1, false);
             m.DeleteSelection();
         },
         "c",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListEditModel model = modelOf(c.letters, c.selected, c.current);
        c.commands(model);
        EXPECT_EQ(lettersOf(model), c.expectedLetters);
        EXPECT_EQ(selectionOf(model), c.expectedSelection);
    }
}

TEST(ListEditModel, CopyBufferHoldsTheLastItemFirst)
{
    // The buffer holds e, c, a, last item first, yet pastes still come out in list order, as the c
    // f h paste in the editing cases shows.
    ListEditModel model = modelOf("abcde", {0, 2, 4}, 0);
    model.CopySelection();
    EXPECT_EQ(model.copyBuffer(), (std::vector<std::string>{"e", "c", "a"}));
    EXPECT_EQ(lettersOf(model), "abcde"); // copying leaves the list alone
    EXPECT_EQ(selectionOf(model), (std::vector<int>{0, 2, 4}));
}

TEST(ListEditModel, CurrentItemFollowsItsItem)
{
    struct Case {
        std::vector<int> selected;
        int current;
        int expectedCurrent;
    };
    // A deletion above the current item moves it up by the number of rows removed, for example d
    // from 3 to 1. When the current item itself goes, the index stays unless it now lies past the
    // end, in which case it moves to the new last row.
    const Case cases[] = {
        {{0, 1}, 3, 1}, // two rows above it go
        {{3}, 3, 3},    // it goes itself: the caret stays on the row, now the next item
        {{4, 5}, 5, 3}, // the last rows go with it: the caret moves to the new last row
        {{5}, 2, 2},    // rows below it go
    };
    for (const Case& c : cases) {
        ListEditModel model = modelOf("abcdef", c.selected, c.current);
        model.DeleteSelection();
        EXPECT_EQ(model.currentItem(), c.expectedCurrent);
    }
    ListEditModel model = modelOf("abc", {}, 1);
    // Inserting above the current item moves it from 1 to 2, so it still names b.
    model.insert(0, "z");
    EXPECT_EQ(model.text(model.currentItem()), "b");
    model.setCurrentItem(9); // not an item: ignored
    EXPECT_EQ(model.currentItem(), 2);
}
