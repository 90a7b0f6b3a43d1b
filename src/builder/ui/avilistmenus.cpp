/*
 * Builds the two menu tables as flat vectors of entries in display order. Fixed entries come from
 * the path constants. Between them, addBuilds splices in the build commands whose path lies under
 * a given submenu, taking each one's path and shortcut straight from makeCommands. Separators are
 * plain entries whose path ends in "-". As the entries show, the second field holds a shortcut,
 * the third a hint, and the fourth marks check items.
 */
#include "builder/ui/avilistmenus.h"

#include "builder/buildpipeline.h"

namespace {

using namespace avilistmenu;
constexpr MenuItemKind kCheck = MenuItemKind::Check;

// A separator line in `menu`; its own caption is never shown.
constexpr MenuItem separator(std::string_view menuAndDash)
{
    // The part of the path before "-" names the menu the line divides; shortcut and hint stay
    // empty.
    return {menuAndDash, {}, {}, MenuItemKind::Separator};
}

// The build commands whose menu path starts with `prefix`, in table order.
void addBuilds(std::vector<MenuItem>& items, std::string_view prefix)
{
    for (const MakeCommand& command : makeCommands())
        if (command.menu.substr(0, prefix.size()) == prefix)
            items.push_back({command.menu, command.shortcut});
}

} // namespace

std::vector<MenuItem> avilistMenuBar()
{
    std::vector<MenuItem> items = {
        {kStartNewProject}, separator("&Project|-"), {kAddImages},     {kGetImagesFromAvi},     separator("&Project|-"),
        {kOpenFileList},    {kSaveFileList},         {kSaveAllImages}, separator("&Project|-"),
    };
    // The file-list build items go after the save commands and before the separator that precedes
    // Exit.
    addBuilds(items, "&Project|Make AVI from a file list (text file)|");
    items.insert(items.end(), {
                                  separator("&Project|-"),
                                  {kExit},
                                  {kCut, "Ctrl+X"},
                                  {kCopy, "Ctrl+C"},
                                  {kPaste, "Ctrl+V"},
                                  {kPasteAtBeginning, "Ctrl+B"},
                                  {kPasteAtEnd, "Ctrl+E"},
                                  {kDelete, "Ctrl+Del"},
                                  separator("File-Frame List|-"),
                                  {kSelectAll},
                                  {kSelectNone},
                                  {kReverseSelection},
                                  separator("File-Frame List|-"),
                                  {kReverseList},
                                  {kSortList, "Ctrl+S"},
                                  {kSetAllFlipsToOne},
                                  separator("File-Frame List|-"),
                              });
    // Fills the submenu that kMakeFromSelection names, after the frame list's own editing
    // commands.
    addBuilds(items, "File-Frame List|Make AVI from selection|");
    // Every build command of the Make AVI menu, followed by its separator and the two checkable
    // AVI Options.
    addBuilds(items, "&Make AVI|");
    // An entry with a hint leaves its shortcut empty, as with Copy image and AutoPaste. The Print
    // All items are written out in full because none of them has a constant in avilistmenu.
    items.insert(items.end(),
                 {
                     separator("&Make AVI|-"),
                     {kAskForCompression, {}, {}, kCheck},
                     {kWritePaletteChanges, {}, {}, kCheck},
                     {kCopyImage, {}, "This places the image in the clipboard"},
                     {kPasteImageAtBeginning},
                     {kPasteImageAtEnd},
                     separator("&Image|-"),
                     {kPasteImageAtCurrent, "Ctrl+T"},
                     {kSaveAndAddClipboardImage, "Ctrl+G"},
                     {kSaveClipboardImageInto, "Ctrl+R"},
                     separator("&Image|-"),
                     {kSaveImageCopy},
                     {kSaveImageAndUpdateLink},
                     separator("&Image|-"),
                     {kPrintScreenSize},
                     {kPrintFitToPage},
                     {"&Image|Print All|=    in Rows      "},
                     {"&Image|Print All||    in Columns "},
                     {"&Image|Print All|-     one row per page"},
                     {"&Image|Print All||     one Column per page"},
                     separator("&Image|Print All|-"),
                     {"&Image|Print All|1 Image per page - Fit to page"},
                     {"&Image|Print All|1 Image per page - Screen Size"},
                     separator("&Image|-"),
                     {kStartViewer, "F4"},
                     {kAutoPaste, {}, "If checked: When a new image enters clipboard, Framestead will get it.", kCheck},
                     separator("&Options|-"),
                     {kJpegEncoding},
                     {kJpegDecoding},
                     {kFormatBitmap, {}, {}, kCheck},
                     {kFormatJpeg, {}, {}, kCheck},
                     {kShowFiles, {}, {}, kCheck},
                     {kShowFrames, {}, {}, kCheck},
                     {kShowColorDisplay, {}, {}, kCheck},
                     {kFramesLeft, {}, {}, kCheck},
                     {kShowAviOptions, {}, {}, kCheck},
                     separator("&Options|-"),
                     {kShowHints, {}, {}, kCheck},
                     {kSpawn, {}, {}, kCheck},
                     {kWarnings, {}, {}, kCheck},
                     {kSounds, {}, {}, kCheck},
                     separator("&Options|-"),
                     {kFullScreen},
                     {kCapture},
                     {kAbout},
                     {kSupport},
                     {kHowToCompress},
                 });
    return items;
}

std::vector<MenuItem> avilistPopupMenus()
{
    std::vector<MenuItem> items = {
        {kPopupCut},
        {kPopupCopy},
        {kPopupPaste},
        {kPopupPasteAtBeginning},
        {kPopupPasteAtEnd},
        {kPopupDelete},
        separator("PopupMenu1|-"),
        {kPopupReverseSelection},
        separator("PopupMenu1|-"),
    };
    // Build commands filed under PopupMenu1 follow the frame list's editing items; the three
    // PopupMenu2 items for the preview close the list.
    addBuilds(items, "PopupMenu1|");
    items.insert(items.end(), {{kPopupCopyImage}, {kPopupPasteImage}, {kPopupSaveAndAddImage}});
    return items;
}
