#pragma once
// The menu bar of Splicery's main window as a table: every caption and shortcut written once. The
// build items of "&Make " come from the merge command table, so a menu item and its build can
// never disagree.

#include "components/menutable.h"

#include <string_view>
#include <vector>

// In menu order.
std::vector<MenuItem> mainWndMenuBar();

// Paths the window binds by name.
namespace mainwndmenu {
constexpr std::string_view kProject = "&Project";
constexpr std::string_view kStartNewProject = "&Project|Start new project";
constexpr std::string_view kOpenFileList = "&Project|Read in files from a text file ...";
constexpr std::string_view kSaveFileList = "&Project|Save the list of files to a text file ...";
constexpr std::string_view kExit = "&Project|E&xit ";

constexpr std::string_view kMake = "&Make ";
constexpr std::string_view kBuildingOptions = "&Make |AVI Building Options";
constexpr std::string_view kWritePaletteChanges = "&Make |AVI Building Options|Write Palette Changes ";

constexpr std::string_view kList = "&List";
constexpr std::string_view kCut = "&List|Cut";
constexpr std::string_view kCopy = "&List|Copy";
constexpr std::string_view kPaste = "&List|Paste";
constexpr std::string_view kPasteAtBeginning = "&List|Paste at beginning";
constexpr std::string_view kPasteAtEnd = "&List|Paste at end";
constexpr std::string_view kDelete = "&List|Delete";
constexpr std::string_view kSelectAll = "&List|Select All";
constexpr std::string_view kSelectNone = "&List|Select none";
constexpr std::string_view kReverseSelection = "&List|Reverse selection";
constexpr std::string_view kReverseList = "&List|Reverse list";
constexpr std::string_view kSortList = "&List|Sort list";
constexpr std::string_view kClear = "&List|Clear";

constexpr std::string_view kOptions = "&Options";
constexpr std::string_view kAutoPlay = "&Options|Start default player with AVI after building";
constexpr std::string_view kOverwriteWarnings = "&Options|Overwrite file warnings";
constexpr std::string_view kHints = "&Options|Hints";

constexpr std::string_view kAbout = "About|About ...";

// The three submenus of transformed builds.
constexpr std::string_view kMiscSubmenus[] = {"&Make |Misc. 2 Color AVI", "&Make |Misc. 16 color AVIs",
                                              "&Make |Misc. 256 color AVIs"};
} // namespace mainwndmenu
