#pragma once
// FrameList: the ordered image names of a Framestead project and, beside them, the repeat counts
// ("flips") by position, with the edit commands of the frame list menu and the flips spin edit.
//
// Repeat counts belong to positions, not to names: every edit of the names leaves the counts where
// they are, so the image that lands on position i takes the count position i already had. The
// flips list is never shorter than the names; every way of adding names tops it up with 1s at the
// end, and only NewProjectMenuClick shortens it. Entries beyond the last name are spares that
// builds ignore.

#include "builder/integerlist.h"
#include "builder/listeditmodel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class FrameList {
public:
    // A repeat count is 16-bit signed and at least 1; the spin edit offers more, so larger
    // values are cut to this rather than stored wrapped or negative.
    static constexpr int kMaxFlips = 32767;

    // The names with their selection, current item and copy buffer. The window mirrors clicks
    // into it (selection, current item); names must be added only through this class, which
    // keeps the flips in step.
    ListEditModel& names() { return m_names; }
    const ListEditModel& names() const { return m_names; }
    const TIntegerList& flips() const { return m_flips; }
    int count() const { return m_names.count(); }
    std::int16_t flipsOf(int position) const { return m_flips.Get(position); }

    // Appends `name` with repeat count 1; `select` marks it selected (the capture tool and the
    // Add Images browser want that, import from an AVI does not).
    void AppendFrame(const std::string& name, bool select);
    // Adds 1s until the flips outnumber the names; even when they already do not fall short
    // it adds one more, and then beeps. Routes that add names in bulk call it once afterwards.
    void TopUpFlips();

    // The frame list menu. None of these moves a repeat count; the pastes top up the flips (also
    // with an empty copy buffer).
    void Cut() { m_names.CutSelection(); }
    void Copy() { m_names.CopySelection(); }
    void Paste();
    void PasteAtBeginning();
    void PasteAtEnd();
    void Delete() { m_names.DeleteSelection(); }
    void SelectAll() { m_names.SelectAll(); }
    void SelectNone() { m_names.SelectNone(); }
    void ReverseSelection() { m_names.ReverseSelection(); }
    // With two or more names: the names in reverse order. Selection and current item stay by
    // position, like the counts.
    void ReverseList();
    // Ascending, ignoring ASCII case; equal names keep their order. Selection stays by position.
    void SortList();

    // The frame times of a movie of every position: each image lasts its count, except the last,
    // whose one written frame ends the movie. 0 for an empty list.
    long long movieFrameTimes() const;

    // Every count, spares included, becomes 1. Returns the value for the flips spin edit.
    int SetAllFrameRatesto11Click();

    // What the window shows for the current item: FrameLabel's text and FlipSpin's value.
    struct CurrentFlips {
        std::string frameLabel;
        int spinValue = 1;
    };
    // For the current item (none when there is no current item). `assignSpin` is where the window
    // sets FlipSpin; it runs with the guard up, so the change event it raises writes nothing back.
    std::optional<CurrentFlips> ShowCurrentFlips(const std::function<void(int)>& assignSpin = {});
    bool flipsGuard() const { return m_flipsGuard; }

    // The flips spin edit changed to `spinText`. With the guard down and a current item: one
    // selected sets the current item's count, several set every selected position, none sets
    // nothing. Returns the value FlipSpin must be set to when its text is not what was stored:
    // 1 for a text that is no number (nothing is stored; the window's assignment raises the
    // change again and stores 1), the clamped value for one outside 1..kMaxFlips.
    std::optional<int> FlipSpinChange(const std::string& spinText);

    // Clears flips and names and deletes the temporary images made so far.
    void NewProjectMenuClick();

private:
    void storeSelectedFlips(std::int16_t value);

    ListEditModel m_names;
    TIntegerList m_flips;
    bool m_flipsGuard = false;
};
