#pragma once
// Every item of Splicery's "&Make " menu that starts a build, as one table: the window builds its
// menu from it, `avibatch join` picks its row by depth, compression and effect.

#include "merger/mergeeffects.h"

#include <optional>
#include <span>
#include <string_view>

// The colour dialogs an item asks before its save dialog.
enum class MergeColorDialogs {
    None,
    TwoColors, // the two custom colours: the first confirmed becomes entry 1, the second entry 0
    OneColor,  // the colour of the custom colour scale
};

struct MergeCommand {
    std::string_view name;     // "Make256ColorMenu"
    std::string_view menu;     // captions from the menu bar down: "&Make |Misc. 256 color AVIs|Random"
    std::string_view shortcut; // "F7", or empty
    int depth;                 // 2, 16, 256, or 0 for true colour
    bool compressed;           // written through the chosen compressor
    std::optional<MergeEffect> effect;
    MergeColorDialogs dialogs;
};

// In menu order: the four plain depths, the three "Misc." submenus item by item, the two
// compressed items.
std::span<const MergeCommand> mergeCommands();
// The item of this name or menu path; null for none.
const MergeCommand* findMergeCommand(std::string_view nameOrMenu);
