/*
 * Holds the fixed list of the "&Make " menu's build commands and the two ways to reach it. Each
 * entry gives an identifier, the menu path with its '|' separated levels, an optional short cut, a
 * colour count (2, 16 or 256, with 0 used by the true colour entries), whether the build is
 * compressed, an optional colour effect and which colour dialog, if any, is asked first. The table
 * keeps menu order: plain depths, then the two, 16 and 256 colour submenus, then the compressed
 * builds. mergeCommands hands out the whole list, for example to build the menu, and
 * findMergeCommand picks one entry by identifier or by menu path.
 */
#include "merger/mergecommands.h"

namespace {

using E = MergeEffect;
using D = MergeColorDialogs;

// Menu paths, captions and short cuts exactly as the menu shows them (trailing spaces included).
constexpr MergeCommand kCommands[] = {
    {"MakeMonochromeMenu", "&Make |Monochrome AVI", "F5", 2, false, std::nullopt, D::None},
    {"Make16ColorMenu", "&Make |16 color AVI", "F6", 16, false, std::nullopt, D::None},
    {"Make256ColorMenu", "&Make |256 color AVI", "F7", 256, false, std::nullopt, D::None},
    {"MakeTrueColorMovieMenu", "&Make |True color AVI", "F8", 0, false, std::nullopt, D::None},

    {"Make2CustomColorsMenu", "&Make |Misc. 2 Color AVI|Custom Colors ...", "", 2, false, E::CustomColors,
     D::TwoColors},
    {"make2InverseMenu", "&Make |Misc. 2 Color AVI|Negative Colors", "", 2, false, E::Negative, D::None},
    {"make2Random1Menu", "&Make |Misc. 2 Color AVI|Random 2 color", "", 2, false, E::RandomClean, D::None},
    {"make2Random2Menu", "&Make |Misc. 2 Color AVI|Random 2 Color", "", 2, false, E::RandomDirty, D::None},

    {"Make16ColorScaleMenu", "&Make |Misc. 16 color AVIs|Custom color scale ...", "", 16, false, E::CustomColorScale,
     D::OneColor},
    {"Make16GrayScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Gray Scale AVI", "", 16, false, E::GrayScale,
     D::None},
    {"Make16RedScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Red Scale AVI", "", 16, false, E::RedScale,
     D::None},
    {"Make16GreenScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Green Scale AVI", "", 16, false,
     E::GreenScale, D::None},
    {"Make16BlueScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Blue Scale AVI", "", 16, false, E::BlueScale,
     D::None},
    {"Make16YellowScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Yellow Scale AVI", "", 16, false,
     E::YellowScale, D::None},
    {"Make16FuchsiaScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Fuchsia Scale AVI", "", 16, false,
     E::FuchsiaScale, D::None},
    {"Make16AquaScaleMenu", "&Make |Misc. 16 color AVIs|16 Color Scale AVI|Aqua Scale AVI", "", 16, false, E::AquaScale,
     D::None},
    {"make16RedWhiteScaleMenu", "&Make |Misc. 16 color AVIs|16 Maximum Color AVI|Maximum Red AVI", "", 16, false,
     E::MaximumRed, D::None},
    {"make16GreenWhiteScaleMenu", "&Make |Misc. 16 color AVIs|16 Maximum Color AVI|Maximum Green AVI", "", 16, false,
     E::MaximumGreen, D::None},
    {"make16BlueWhiteScaleMenu", "&Make |Misc. 16 color AVIs|16 Maximum Color AVI|Maximum Blue", "", 16, false,
     E::MaximumBlue, D::None},
    {"make16YellowWhiteScaleMenu", "&Make |Misc. 16 color AVIs|16 Maximum Color AVI|Maximum Yellow", "", 16, false,
     E::MaximumYellow, D::None},
    {"make16FuchsiaWhiteScaleMenu", "&Make |Misc. 16 color AVIs|16 Maximum Color AVI|Maximum Fuchsia", "", 16, false,
     E::MaximumFuchsia, D::None},
    {"make16InverseMenu", "&Make |Misc. 16 color AVIs|Negative Color AVI", "", 16, false, E::Negative, D::None},
    {"make16Random1Menu", "&Make |Misc. 16 color AVIs|Random (clean) Color AVI", "", 16, false, E::RandomClean,
     D::None},
    {"make16Random2Menu", "&Make |Misc. 16 color AVIs|Random (dirty) color AVI", "", 16, false, E::RandomDirty,
     D::None},

    {"Make256ColorScaleMenu", "&Make |Misc. 256 color AVIs|Custom color scale ...", "", 256, false, E::CustomColorScale,
     D::OneColor},
    {"Make256GrayScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Gray Scale AVI", "", 256, false,
     E::GrayScale, D::None},
    {"Make256RedScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Red Scale AVI", "", 256, false,
     E::RedScale, D::None},
    {"Make256GreenScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Green Scale AVI", "", 256, false,
     E::GreenScale, D::None},
    {"Make256BlueScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Blue Scale AVI", "", 256, false,
     E::BlueScale, D::None},
    {"Make256YellowScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Yellow Scale AVI", "", 256, false,
     E::YellowScale, D::None},
    {"Make256FuchsiaScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Fuchsia Scale AVI", "", 256, false,
     E::FuchsiaScale, D::None},
    {"Make256AquaScaleMenu", "&Make |Misc. 256 color AVIs|256 Color Scale AVI|Aqua Scale AVI", "", 256, false,
     E::AquaScale, D::None},
    {"make256RedWhiteScaleMenu", "&Make |Misc. 256 color AVIs|256 Maximum Color AVI|Maximum Red AVI", "", 256, false,
     E::MaximumRed, D::None},
    {"make256GreenWhiteScaleMenu", "&Make |Misc. 256 color AVIs|256 Maximum Color AVI|Maximum Green AVI", "", 256,
     false, E::MaximumGreen, D::None},
    {"make256BlueWhiteScaleMenu", "&Make |Misc. 256 color AVIs|256 Maximum Color AVI|Maximum Blue AVI", "", 256, false,
     E::MaximumBlue, D::None},
    {"make256MaxYellowMenu", "&Make |Misc. 256 color AVIs|256 Maximum Color AVI|Maximum Yellow AVI", "", 256, false,
     E::MaximumYellow, D::None},
    {"make256MaxFuchsiaMenu", "&Make |Misc. 256 color AVIs|256 Maximum Color AVI|Maximum Fuchsia AVI", "", 256, false,
     E::MaximumFuchsia, D::None},
    {"make256InverseMenu", "&Make |Misc. 256 color AVIs|Negative Color AVI", "", 256, false, E::Negative, D::None},
    {"make256Random1Menu", "&Make |Misc. 256 color AVIs|Random Color AVI", "", 256, false, E::RandomClean, D::None},
    {"make256Random2Menu", "&Make |Misc. 256 color AVIs|Random", "", 256, false, E::RandomDirty, D::None},

    {"MakeCompressed256ColorMenu", "&Make |Compressed 256 color AVI", "F9", 256, true, std::nullopt, D::None},
    {"MakeCompressedTrueColorMenu", "&Make |Compressed true color AVI", "F10", 0, true, std::nullopt, D::None},
};

} // namespace

// Gives a view over the table in the order the entries are written. The table is a constexpr array
// at namespace scope, so it has static storage and the view stays valid for the whole run of the
// program.
std::span<const MergeCommand> mergeCommands()
{
    // The array converts to a span that covers every entry, so a new entry added to the table also
    // shows up here with no other change.
    return kCommands;
}

// Searches the table from its first entry to its last and returns the first entry whose identifier
// or menu path equals the argument. The returned pointer refers to the static table, so it stays
// valid for as long as the program runs.
const MergeCommand* findMergeCommand(std::string_view nameOrMenu)
{
    for (const MergeCommand& command : kCommands) {
        // The comparison is exact and case-sensitive. Trailing spaces and the '|' separators must
        // therefore match as well. For example, "&Make |True color AVI" finds the true colour
        // entry, but "&Make|True color AVI" finds nothing. Because case counts, "Random 2 color"
        // and "Random 2 Color" lead to different entries. An argument may be either kind of key,
        // since both the identifier and the menu path are checked for every entry.
        if (command.name == nameOrMenu || command.menu == nameOrMenu)
            return &command;
    }
    // Returned when no identifier or menu path matches. Callers must check for null before they
    // use the result.
    return nullptr;
}
