/*
 * Tests a list of 16-bit integers: range checks on Insert and Put, edits by index and their bounds
 * errors, bisection in Find and IndexOf, and Sort. The two helpers fill a list through Add and
 * read it back through Count and Get, so each expectation compares the whole contents. Several
 * tests set a property, such as Min and Max, the find mode or the Sorted flag, before the call it
 * changes.
 */
#include "builder/integerlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TIntegerList listOf(const std::vector<std::int16_t>& values)
{
    TIntegerList list;
    for (std::int16_t value : values)
        list.Add(value);
    return list;
}

std::vector<std::int16_t> valuesOf(const TIntegerList& list)
{
    std::vector<std::int16_t> values;
    for (int i = 0; i < list.Count(); ++i)
        values.push_back(list.Get(i));
    return values;
}

} // namespace

TEST(IntegerList, RangeCheckAppliesToPutAndInsertOnlyWhenMinDiffersFromMax)
{
    struct Case {
        std::int16_t min, max, value;
        bool rejected;
    };
    // A value passes when it lies inside the inclusive Min..Max range, so 1 and 1000 pass for
    // 1..1000 while 0 and 1001 are rejected; Min and Max both 0 turn the check off.
    const Case cases[] = {
        {0, 0, -32768, false}, {0, 0, 32767, false}, // the flips list: everything goes
        {1, 1000, 1, false},   {1, 1000, 1000, false}, {1, 1000, 0, true},
        {1, 1000, 1001, true}, {-5, -1, -6, true},     {5, 1, 3, true}, // an inverted range lets nothing in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " value " << c.value);
        TIntegerList list = listOf({});
        list.SetMin(c.min);
        list.SetMax(c.max);
        // The text gives the range as it was set, for example "Value must be within 5..1" for the
        // inverted range.
        const std::string message = "Value must be within " + std::to_string(c.min) + ".." + std::to_string(c.max);
        // Runs one storing call and expects EOutOfRange exactly when the case is marked rejected;
        // any other exception escapes and fails the test.
        auto store = [&](auto action) {
            try {
                action();
                EXPECT_FALSE(c.rejected);
            } catch (const EOutOfRange& error) {
                EXPECT_TRUE(c.rejected);
                EXPECT_EQ(error.what(), message);
            }
        };
        store([&] { list.Insert(0, c.value); });
        // A rejected Insert must leave the list empty, so the range is checked before the item
        // goes in.
        EXPECT_EQ(list.Count(), c.rejected ? 0 : 1);
        list.Clear();
        // The range is turned off here so that c.min can go in as the starting item even when the
        // range is inverted (5..1 would reject 5), giving Put an item at index 0.
        list.SetMin(0);
        list.SetMax(0);
        list.Add(c.min);
        list.SetMin(c.min);
        list.SetMax(c.max);
        store([&] { list.Put(0, c.value); });
        // A rejected Put keeps the old item, so for 1..1000 with value 0 the list still holds 1.
        EXPECT_EQ(list.Get(0), c.rejected ? c.min : c.value);
    }
}

TEST(IntegerList, EditsByIndexAndRejectsIndicesOutsideTheList)
{
    TIntegerList list = listOf({10, 20, 30, 40});
    list.Insert(4, 50);  // Count is a valid insertion point
    list.Delete(0);      // 20 30 40 50
    list.Exchange(0, 3); // 50 30 40 20
    list.Move(0, 2);     // 30 40 50 20
    list.Move(3, 1);     // 30 20 40 50
    list.Put(1, -7);
    EXPECT_EQ(valuesOf(list), (std::vector<std::int16_t>{30, -7, 40, 50}));

    // Each bad index throws EListError and leaves the contents as they were; Insert accepts Count
    // (4) but not 5.
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Get(4), EListError);
    EXPECT_THROW(list.Put(4, 1), EListError);
    EXPECT_THROW(list.Insert(5, 1), EListError);
    EXPECT_THROW(list.Delete(4), EListError);
    EXPECT_THROW(list.Exchange(0, 4), EListError);
    EXPECT_THROW(list.Move(4, 0), EListError);
    EXPECT_EQ(valuesOf(list), (std::vector<std::int16_t>{30, -7, 40, 50}));

    list.AddIntegers(list); // appending a list to itself doubles it once, never runs away
    EXPECT_EQ(valuesOf(list), (std::vector<std::int16_t>{30, -7, 40, 50, 30, -7, 40, 50}));
    TIntegerList copy = listOf({1, 2});
    // Assign replaces the contents rather than appending to them, so 1 2 becomes just 9.
    copy.Assign(listOf({9}));
    EXPECT_EQ(valuesOf(copy), (std::vector<std::int16_t>{9}));
}

TEST(IntegerList, FindBisectsAnAscendingList)
{
    const TIntegerList list = listOf({-32768, -3, 2, 2, 2, 7, 32767});
    struct Case {
        std::int16_t value;
        std::uint8_t findMode;
        bool found;
        int index;
    };
    // On a miss, Find reports where the value would go: -4 before -3 at 1, 3 before 7 at 5, 8
    // before 32767 at 6. kFindFirstOfEqual gives the lowest index of the run of 2s at 2..4.
    const Case cases[] = {
        {-32768, 0, true, 0},
        {32767, 0, true, 6}, // far apart from the low end: a 16-bit difference would wrap
        {2, TIntegerList::kFindFirstOfEqual, true, 2},
        {-4, 0, false, 1},
        {3, 0, false, 5},
        {8, 0, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TIntegerList probe;
        // Each case works on its own copy, so its find mode does not carry over to the shared
        // list.
        probe.Assign(list);
        probe.SetFindMode(c.findMode);
        int index = -99;
        EXPECT_EQ(probe.Find(c.value, index), c.found);
        EXPECT_EQ(index, c.index);
    }
    // Any other find mode stops at the first match it meets, which is one of the equal values.
    int index = -1;
    EXPECT_TRUE(list.Find(2, index));
    EXPECT_EQ(list.Get(index), 2);

    int emptyIndex = -1;
    // An empty list misses and reports 0 as the insertion point.
    EXPECT_FALSE(TIntegerList().Find(5, emptyIndex));
    EXPECT_EQ(emptyIndex, 0);
}

TEST(IntegerList, IndexOfScansForTheLastMatchUnlessSorted)
{
    TIntegerList list = listOf({4, 1, 4, 9});
    // Without the Sorted flag the search is a scan, and the later 4 at index 2 is returned rather
    // than the one at 0.
    EXPECT_EQ(list.IndexOf(4), 2);
    EXPECT_EQ(list.IndexOf(9), 3);
    EXPECT_EQ(list.IndexOf(5), -1);

    TIntegerList sorted = listOf({1, 4, 4, 4, 9});
    sorted.SetSorted(true);
    sorted.SetFindMode(TIntegerList::kFindFirstOfEqual);
    // With Sorted set, IndexOf goes through the bisection, and kFindFirstOfEqual picks the first
    // of the three 4s.
    EXPECT_EQ(sorted.IndexOf(4), 1);
    EXPECT_EQ(sorted.IndexOf(5), -1);
    // Sorted means "trust the order": an unordered list is searched by bisection all the same.
    TIntegerList trusted = listOf({9, 1, 5});
    trusted.SetSorted(true);
    // The bisection compares 9 with the smaller values after it, moves right and misses the 9 at
    // index 0.
    EXPECT_EQ(trusted.IndexOf(9), -1);
}

TEST(IntegerList, SortOrdersAscendingUnlessMarkedSorted)
{
    // Both int16 extremes are included, so the comparison must order them without wrapping.
    TIntegerList list = listOf({5, -32768, 32767, 5, 0, -1});
    list.Sort();
    EXPECT_EQ(valuesOf(list), (std::vector<std::int16_t>{-32768, -1, 0, 5, 5, 32767}));

    TIntegerList marked = listOf({3, 1, 2});
    marked.SetSorted(true);
    // Sort relies on the Sorted flag and leaves 3 1 2 untouched.
    marked.Sort();
    EXPECT_EQ(valuesOf(marked), (std::vector<std::int16_t>{3, 1, 2}));
}
