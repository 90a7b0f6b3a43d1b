/*
 * Builds the main window's menu bar as one flat list of items in display order, each addressed by
 * a path whose parts are joined with "|". The Project items come first, then the build commands of
 * the merge command table in three groups with dashes between them, then the fixed Make, List,
 * Options and About items. Each group is filled by a full pass over the command table, so each
 * group keeps the table's order.
 */
#include "merger/ui/mainwndmenus.h"

#include "merger/mergecommands.h"

namespace {

using namespace mainwndmenu;
constexpr MenuItemKind kCheck = MenuItemKind::Check;

// A separator is an item whose path ends in "-" under its menu, with both of the following fields
// left empty.
constexpr MenuItem separator(std::string_view menuAndDash)
{
    return {menuAndDash, {}, {}, MenuItemKind::Separator};
}

// The build commands of one group of the "&Make " menu, in table order.
enum class BuildGroup { Plain, Transformed, Compressed };

// The search for a second "|" starts one character past kMake, which skips the "|" that follows
// "&Make ". For example, "&Make |Monochrome AVI" has no "|" from index 7 on, so it is Plain.
BuildGroup groupOf(const MergeCommand& command)
{
    // This is tested first, so a compressed command is never Plain or Transformed, however deep
    // its path.
    if (command.compressed)
        return BuildGroup::Compressed;
    // "&Make |Monochrome AVI" stands on the menu itself, "&Make |Misc. ...|..." in a submenu.
    return command.menu.find('|', kMake.size() + 1) == std::string_view::npos ? BuildGroup::Plain
                                                                               : BuildGroup::Transformed;
}

// Appends the path and shortcut of every command in the group. The three calls below each walk the
// whole table.
void addBuilds(std::vector<MenuItem>& items, BuildGroup group)
{
    for (const MergeCommand& command : mergeCommands())
        if (groupOf(command) == group)
            items.push_back({command.menu, command.shortcut});
}

} // namespace

std::vector<MenuItem> mainWndMenuBar()
{
    std::vector<MenuItem> items = {
        {kStartNewProject}, separator("&Project|-"), {kOpenFileList}, {kSaveFileList}, separator("&Project|-"),
        {kExit},
    };
    // The order of the three calls and their separators sets the order in which the groups appear
    // under "&Make ".
    addBuilds(items, BuildGroup::Plain);
    items.push_back(separator("&Make |-"));
    addBuilds(items, BuildGroup::Transformed);
    items.push_back(separator("&Make |-"));
    addBuilds(items, BuildGroup::Compressed);
    items.insert(items.end(), {
                                  separator("&Make |-"),
                                  {kWritePaletteChanges, {}, {}, kCheck},
                                  {kCut, "Ctrl+X"},
                                  {kCopy, "Ctrl+C"},
                                  {kPaste, "Ctrl+V"},
                                  {kPasteAtBeginning, "Ctrl+B"},
                                  {kPasteAtEnd, "Ctrl+E"},
                                  {kDelete, "Ctrl+D"},
                                  separator("&List|-"),
                                  {kSelectAll},
                                  {kSelectNone},
                                  separator("&List|-"),
                                  {kReverseSelection},
                                  separator("&List|-"),
                                  {kReverseList},
                                  {kSortList, "Ctrl+S"},
                                  separator("&List|-"),
                                  {kClear},
                                  {kAutoPlay, {}, {}, kCheck},
                                  {kOverwriteWarnings, {}, {}, kCheck},
                                  {kHints, {}, {}, kCheck},
                                  {kAbout},
                              });
    return items;
}
