/*
 * Tests FrameList, which keeps a list of one-letter frame names beside a separate list of repeat
 * counts ("flips") indexed by position. The helpers build a list the way a user would. fill
 * appends the names. setFlips then selects each position alone, makes it current and types its
 * count into the spin edit through FlipSpinChange, and finally clears the selection so each case's
 * own selection applies cleanly. The cases show edits moving names while counts stay at their
 * positions, and each paste or TopUpFlips leaving one spare count past the names with a beep
 * through the installed prompter. The last tests cover the spin guard, resets and the sample total
 * derived from the counts.
 */
#include "builder/framelist.h"

#include "imaging/scratchnames.h"
#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Names are one letter each, so a whole list reads as one string ("ABC").
std::string lettersOf(const FrameList& frames)
{
    // The index runs over count(), the names, so spare counts past the last name never appear in
    // this string.
    std::string letters;
    for (int i = 0; i < frames.count(); ++i)
        letters += frames.names().text(i);
    return letters;
}

std::vector<int> flipsOf(const FrameList& frames)
{
    std::vector<int> values;
    // Walks flips() up to its own Count(), which can exceed the name count, so spares are
    // included: four names after a top-up give five values.
    for (int i = 0; i < frames.flips().Count(); ++i)
        values.push_back(frames.flips().Get(i));
    return values;
}

// Sets the counts the way a user does, one selected item at a time through the spin edit.
void setFlips(FrameList& frames, const std::vector<int>& values)
{
    // Each pass leaves exactly position i selected and current, the single-selection case in which
    // FlipSpinChange writes to the current item.
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        frames.SelectNone();
        frames.names().setSelected(i, true);
        frames.names().setCurrentItem(i);
        frames.FlipSpinChange(std::to_string(values[static_cast<std::size_t>(i)]));
    }
    // Clearing both afterwards matters because fill applies its selection with setSelected only,
    // so a position left selected here would join the case's selection.
    frames.SelectNone();
    frames.names().setCurrentItem(-1);
}

// `letters` appended unselected, counts set, then `selected` and `current` applied.
void fill(FrameList& frames, const std::string& letters, const std::vector<int>& flips,
          const std::vector<int>& selected = {}, int current = -1)
{
    // Each letter becomes one name, appended unselected; appending also gives that position a
    // count of 1, as the first test shows.
    for (char letter : letters)
        frames.AppendFrame(std::string(1, letter), false);
    setFlips(frames, flips);
    for (int index : selected)
        frames.names().setSelected(index, true);
    frames.names().setCurrentItem(current);
}

TEST(FrameListTest, AppendFrameAndTopUpFlipsKeepCountsAhead)
{
    // The scripted prompter stays installed for the test's scope, so its beeps counter records
    // each beep from TopUpFlips.
    ScriptedPrompter prompts;
    ScopedPrompter scope(prompts);
    FrameList frames;
    frames.AppendFrame("A", true);
    frames.AppendFrame("B", false);
    EXPECT_TRUE(frames.names().isSelected(0));
    EXPECT_FALSE(frames.names().isSelected(1));
    EXPECT_EQ(flipsOf(frames), (std::vector<int>{1, 1}));
    EXPECT_EQ(prompts.beeps, 0);

    // Already in step: still one more.
    frames.TopUpFlips();
    // Two names had two counts, so one spare is added, giving three counts for two names.
    EXPECT_EQ(flipsOf(frames), (std::vector<int>{1, 1, 1}));
    // Already ahead: nothing added, but the beep sounds anyway.
    frames.TopUpFlips();
    EXPECT_EQ(flipsOf(frames), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(prompts.beeps, 2);
}

// One edit scenario: the list that fill builds from the first four fields, the edit to run, and
// the names, counts and beeps expected after it.
struct EditCase {
    const char* name;
    std::string letters;
    std::vector<int> flips;
    std::vector<int> selected;
    int current;
    std::function<void(FrameList&)> edit;
    std::string expectedLetters;
    std::vector<int> expectedFlips;
    int expectedBeeps;
};

TEST(FrameListTest, EditsMoveNamesButNeverRepeatCounts)
{
    // In "reverse selection", A and C are selected with item 0 current and come back as C then A
    // ahead of B and D, giving CABD. In "paste at current", A and C are copied and inserted before
    // current item 1, giving AACBC with counts topped up to six for five names.
    const EditCase cases[] = {
        {"delete first", "ABC", {5, 1, 1}, {0}, 0, [](FrameList& f) { f.Delete(); }, "BC", {5, 1, 1}, 0},
        {"cut middle", "ABC", {5, 6, 7}, {1}, 1, [](FrameList& f) { f.Cut(); }, "AC", {5, 6, 7}, 0},
        {"reverse list", "ABC", {3, 1, 2}, {}, -1, [](FrameList& f) { f.ReverseList(); }, "CBA", {3, 1, 2}, 0},
        {"reverse one name", "A", {4}, {0}, 0, [](FrameList& f) { f.ReverseList(); }, "A", {4}, 0},
        {"sort ignores case", "bCa", {1, 2, 3}, {}, -1, [](FrameList& f) { f.SortList(); }, "abC", {1, 2, 3}, 0},
        {"reverse selection",
         "ABCD",
         {1, 2, 3, 4},
         {0, 2},
         0,
         [](FrameList& f) { f.ReverseSelection(); },
         "CABD",
         {1, 2, 3, 4},
         0},
        // Names 3 and counts 3 in step: the paste adds one name, TopUpFlips two counts.
        {"paste at end",
         "ABC",
         {3, 1, 2},
         {0},
         0,
         [](FrameList& f) {
             // Copy puts the selected name A in the buffer and PasteAtEnd appends it; the single
             // expected beep matches the top-up that follows the paste.
             f.Copy();
             f.PasteAtEnd();
         },
         "ABCA",
         {3, 1, 2, 1, 1},
         1},
        {"paste at beginning",
         "ABC",
         {3, 1, 2},
         {2},
         2,
         [](FrameList& f) {
             f.Copy();
             // The copied C goes in front of position 0, so A, B and C shift right while the
             // counts 3, 1, 2 stay where they were.
             f.PasteAtBeginning();
         },
         "CABC",
         {3, 1, 2, 1, 1},
         1},
        {"paste at current",
         "ABC",
         {3, 1, 2},
         {0, 2},
         1,
         [](FrameList& f) {
             f.Copy();
             f.Paste();
         },
         "AACBC",
         {3, 1, 2, 1, 1, 1},
         1},
        {"paste with empty buffer still tops up",
         "AB",
         {3, 4},
         {},
         -1,
         [](FrameList& f) { f.Paste(); },
         "AB",
         {3, 4, 1},
         1},
    };
    for (const EditCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh prompter and list for each case keep beep counts and names from carrying over
        // between cases.
        ScriptedPrompter prompts;
        ScopedPrompter scope(prompts);
        FrameList frames;
        fill(frames, test.letters, test.flips, test.selected, test.current);
        test.edit(frames);
        EXPECT_EQ(lettersOf(frames), test.expectedLetters);
        EXPECT_EQ(flipsOf(frames), test.expectedFlips);
        EXPECT_EQ(prompts.beeps, test.expectedBeeps);
    }
}

// FlipSpinChange returns a value only when the spin edit's text is to be replaced. Unparseable,
// empty and zero text put back 1 and write nothing, while oversized text is written and shown as
// 32767.
struct SpinCase {
    const char* name;
    std::vector<int> selected;
    int current;
    std::string text;
    std::vector<int> expectedFlips;
    std::optional<int> expectedSpin;
};

TEST(FrameListTest, FlipSpinChangeWritesSelectedPositionsWithinRange)
{
    const SpinCase cases[] = {
        {"one selected", {1}, 1, "7", {1, 7, 1, 1, 1}, std::nullopt},
        // With one selected it is the current item that takes the value.
        {"one selected, caret elsewhere", {0}, 2, "7", {1, 1, 7, 1, 1}, std::nullopt},
        {"three selected", {0, 2, 3}, 2, "4", {4, 1, 4, 4, 1}, std::nullopt},
        {"none selected", {}, 2, "9", {1, 1, 1, 1, 1}, std::nullopt},
        {"no current item", {1}, -1, "9", {1, 1, 1, 1, 1}, std::nullopt},
        {"not a number", {1}, 1, "12x", {1, 1, 1, 1, 1}, 1},
        {"empty text", {1}, 1, "", {1, 1, 1, 1, 1}, 1},
        {"above 16 bits", {1}, 1, "40000", {1, 32767, 1, 1, 1}, 32767},
        {"beyond 64 bits", {1, 2}, 1, "99999999999999999999999", {1, 32767, 32767, 1, 1}, 32767},
        {"zero", {1}, 1, "0", {1, 1, 1, 1, 1}, 1},
    };
    for (const SpinCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedPrompter prompts;
        ScopedPrompter scope(prompts);
        FrameList frames;
        fill(frames, "ABCD", {}, test.selected, test.current);
        // Four appends leave four counts of 1 and the top-up adds a fifth, so every expectation
        // lists five positions.
        frames.TopUpFlips();
        EXPECT_EQ(frames.FlipSpinChange(test.text), test.expectedSpin);
        EXPECT_EQ(flipsOf(frames), test.expectedFlips);
    }
}

// ShowCurrentFlips hands the current count to the assign callback and holds flipsGuard up while it
// runs, so the change event that the assignment fires into FlipSpinChange is ignored.
TEST(FrameListTest, ShowingTheCurrentItemDoesNotWriteBack)
{
    FrameList frames;
    fill(frames, "ABC", {2, 5, 3}, {2}, 2);
    std::vector<int> assigned;
    const auto shown = frames.ShowCurrentFlips([&](int value) {
        assigned.push_back(value);
        // The change event the assignment raises, with a different text than the stored count.
        EXPECT_TRUE(frames.flipsGuard());
        // Stands in for the spin edit's change event; with the guard up, 99 must not reach
        // position 2.
        frames.FlipSpinChange("99");
    });
    ASSERT_TRUE(shown.has_value());
    // Current item 2 is labelled one-based as #3, and its stored count 3 becomes the spin value.
    EXPECT_EQ(shown->frameLabel, "#3 Flips: ");
    EXPECT_EQ(shown->spinValue, 3);
    EXPECT_EQ(assigned, std::vector<int>{3});
    EXPECT_FALSE(frames.flipsGuard());
    EXPECT_EQ(flipsOf(frames), (std::vector<int>{2, 5, 3}));

    // Guard down again: a user change is stored.
    frames.FlipSpinChange("8");
    EXPECT_EQ(frames.flipsOf(2), 8);

    frames.names().setCurrentItem(-1);
    // With no current item there is nothing to show; this call passes no callback.
    EXPECT_FALSE(frames.ShowCurrentFlips().has_value());
}

TEST(FrameListTest, SetAllToOneResetsSparesAndNewProjectClearsAll)
{
    FrameList frames;
    fill(frames, "ABC", {5, 6, 7}, {2}, 2);
    frames.Delete(); // position 2 keeps its 7 as a spare
    ASSERT_EQ(flipsOf(frames), (std::vector<int>{5, 6, 7}));
    // Every position is reset to 1, including the spare 7 left past the two remaining names, and
    // the call returns 1.
    EXPECT_EQ(frames.SetAllFrameRatesto11Click(), 1);
    EXPECT_EQ(flipsOf(frames), (std::vector<int>{1, 1, 1}));

    // Advances the temp-name counter first, so that NewProjectMenuClick bringing it back to 0 can
    // be observed.
    NextTempName();
    frames.NewProjectMenuClick();
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(frames.flips().Count(), 0);
    EXPECT_EQ(TempCounter(), 0);
}

} // namespace

TEST(FrameListTest, MovieFrameTimesCountEveryHoldButTheLastOnesAsTheWriterDoes)
{
    FrameList frames;
    EXPECT_EQ(frames.movieFrameTimes(), 0);
    // Repeat counts 3, 1, 2: images at samples 0, 3 and 4, a stream of 5 samples.
    fill(frames, "abc", {3, 1, 2});
    EXPECT_EQ(frames.movieFrameTimes(), 5);
    // Only positions 0 and 1 take the maximum, and position 2 keeps its 2. As the last image it
    // still adds a single sample, hence 2 * kMaxFlips + 1.
    setFlips(frames, {FrameList::kMaxFlips, FrameList::kMaxFlips});
    EXPECT_EQ(frames.movieFrameTimes(), 2LL * FrameList::kMaxFlips + 1);
}
