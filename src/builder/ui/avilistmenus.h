/*
 * Holds the menu paths that the window looks up, as string constants grouped by menu, next to the
 * two functions that return the full tables. A path is its captions joined by "|", each spelled
 * exactly as shown, "&" and trailing or doubled spaces included. A lookup therefore matches only
 * the same spelling the tables use, so code should use these constants rather than retyping a
 * caption. Constants that stop at a menu or submenu name whole menus; the others name items. The
 * paths of build items come from the build command table instead.
 */
#pragma once
// The menus of Framestead's main window as tables: the menu bar and the two pop-up menus (the
// frame list's and the preview's), every caption, shortcut and hint written once. The build items
// come from the build command table, so a menu and its build can never disagree.

#include "components/menutable.h"

#include <string_view>
#include <vector>

// The menu bar, in menu order.
std::vector<MenuItem> avilistMenuBar();
// "PopupMenu1|..." (the frame list) and "PopupMenu2|..." (the preview).
std::vector<MenuItem> avilistPopupMenus();

// Paths the window binds by name.
namespace avilistmenu {
// Names the whole Project menu; no table entry carries this bare path.
constexpr std::string_view kProject = "&Project";
constexpr std::string_view kStartNewProject = "&Project|Start New Project";
constexpr std::string_view kAddImages = "&Project|Add Images ...";
constexpr std::string_view kGetImagesFromAvi = "&Project|&Get images from an AVI ...";
// An "&" may also sit inside an item caption, and it is then part of the path as well.
constexpr std::string_view kOpenFileList = "&Project|&Open file list ...";
constexpr std::string_view kSaveFileList = "&Project|&Save file list ...";
constexpr std::string_view kSaveAllImages = "&Project|&Save or Save a Copy all images ...";
constexpr std::string_view kExit = "&Project|E&xit Framestead";

// This menu's caption has no "&", so its items start with exactly "File-Frame List|".
constexpr std::string_view kFrameList = "File-Frame List";
// Several of these paths end in a space, and that space is part of the key.
constexpr std::string_view kCut = "File-Frame List|Cut ";
constexpr std::string_view kCopy = "File-Frame List|Copy ";
constexpr std::string_view kPaste = "File-Frame List|Paste ";
constexpr std::string_view kPasteAtBeginning = "File-Frame List|Paste at beginning";
constexpr std::string_view kPasteAtEnd = "File-Frame List|Paste at end ";
constexpr std::string_view kDelete = "File-Frame List|Delete";
constexpr std::string_view kSelectAll = "File-Frame List|Select all";
constexpr std::string_view kSelectNone = "File-Frame List|Select none";
constexpr std::string_view kReverseSelection = "File-Frame List|Reverse selection";
constexpr std::string_view kReverseList = "File-Frame List|Reverse list";
constexpr std::string_view kSortList = "File-Frame List|Sort list";
constexpr std::string_view kSetAllFlipsToOne = "File-Frame List|Set All Frame Rates to 1";
// A submenu, not a command: avilistMenuBar fills it with the build commands whose path starts with
// this path followed by "|".
constexpr std::string_view kMakeFromSelection = "File-Frame List|Make AVI from selection";

constexpr std::string_view kMakeAvi = "&Make AVI";
// Both AVI Options items sit one level deeper, in a submenu of Make AVI, and the menu bar table
// makes them check items.
constexpr std::string_view kAskForCompression =
    "&Make AVI|AVI Options|Always Ask For Compression ( 256 Colors and above only )";
constexpr std::string_view kWritePaletteChanges = "&Make AVI|AVI Options|Write Palette Changes ";

constexpr std::string_view kImage = "&Image";
constexpr std::string_view kCopyImage = "&Image|Copy image";
constexpr std::string_view kPasteImageAtBeginning = "&Image|Paste at Beginning";
constexpr std::string_view kPasteImageAtEnd = "&Image|Paste at End";
// These three captions differ only in wording, spacing and punctuation ("Save  as" has two
// spaces).
constexpr std::string_view kPasteImageAtCurrent = "&Image|Get Image, Save as Temp. File, and Add Link";
constexpr std::string_view kSaveAndAddClipboardImage = "&Image|Get Image, Save  as ... , Add Link";
constexpr std::string_view kSaveClipboardImageInto = "&Image|Get Image, Save INTO ...,  Add Link ";
constexpr std::string_view kSaveImageCopy = "&Image|Save a copy of current Image";
constexpr std::string_view kSaveImageAndUpdateLink = "&Image|Save current Image + Update link ";
constexpr std::string_view kPrintScreenSize = "&Image|Print image - screen size";
constexpr std::string_view kPrintFitToPage = "&Image|Print image - fit to page ";
// Names the Print All submenu; its entries are written out in the menu bar table.
constexpr std::string_view kPrintAll = "&Image|Print All";
constexpr std::string_view kStartViewer = "&Image|Start my default viewer with this image";

constexpr std::string_view kOptions = "&Options";
constexpr std::string_view kAutoPaste = "&Options|AutoPaste new images from clipboard";
constexpr std::string_view kJpegEncoding = "&Options|JPEG Encoding ...";
constexpr std::string_view kJpegDecoding = "&Options|JPEG Decoding ...";
constexpr std::string_view kFormatBitmap = "&Options|Default Image Format|Bitmap";
constexpr std::string_view kFormatJpeg = "&Options|Default Image Format|JPEG";
constexpr std::string_view kShowFiles = "&Options|Display|File names in image list";
constexpr std::string_view kShowFrames = "&Options|Display|Frame numbers";
constexpr std::string_view kShowColorDisplay = "&Options|Display|# of colors in display image  ";
constexpr std::string_view kFramesLeft = "&Options|Display|Put frame list to the left";
constexpr std::string_view kShowAviOptions = "&Options|Display|AVI Options ";
constexpr std::string_view kShowHints = "&Options|Show Hints";
constexpr std::string_view kSpawn = "&Options|Spawn to default player after building AVI";
constexpr std::string_view kWarnings = "&Options|Overwrite file warnings";
constexpr std::string_view kSounds = "&Options|Sounds";
constexpr std::string_view kFullScreen = "&Options|Full Screen Mode";

// Tools and About have no menu-level constant; only their items are bound.
constexpr std::string_view kCapture = "&Tools|Capture an image from another window";
constexpr std::string_view kAbout = "About|About ...";
constexpr std::string_view kSupport = "About|Product support ...";
constexpr std::string_view kHowToCompress = "About|How do I compress an AVI?";

// The frame list's pop-up repeats editing commands under its own menu name, without the trailing
// spaces some menu bar paths carry, so each needs its own binding.
constexpr std::string_view kPopupCut = "PopupMenu1|Cut";
constexpr std::string_view kPopupCopy = "PopupMenu1|Copy";
constexpr std::string_view kPopupPaste = "PopupMenu1|Paste";
constexpr std::string_view kPopupPasteAtBeginning = "PopupMenu1|Paste at Beginning";
constexpr std::string_view kPopupPasteAtEnd = "PopupMenu1|Paste at End";
constexpr std::string_view kPopupDelete = "PopupMenu1|Delete";
constexpr std::string_view kPopupReverseSelection = "PopupMenu1|Reverse selection";
constexpr std::string_view kPopupCopyImage = "PopupMenu2|Copy This Image";
constexpr std::string_view kPopupPasteImage = "PopupMenu2|Past Clipboard Image at Selected Position";
constexpr std::string_view kPopupSaveAndAddImage =
    "PopupMenu2|Paste Clipboard Image at Selected Position (But save it first)";
} // namespace avilistmenu
