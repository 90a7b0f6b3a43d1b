#pragma once
// What "&Get images from an AVI ..." needs of Framestead's main window: the project it appends
// to, the file name the open dialogs remember, its busy state, and showing the list again.

#include <string>

class FrameList;

class ImportFramesHost {
public:
    virtual ~ImportFramesHost() = default;
    // The project's FrameList; the imported names are appended to it.
    virtual FrameList& importFrameList() = 0;
    // The name the program's open and save dialogs start with, and remembering the one chosen
    // (the "SaveDialog" "LastFileName" setting).
    virtual std::string lastFileName() const = 0;
    virtual void setLastFileName(const std::string& name) = 0;
    // While busy, the main window neither paints its preview nor realises palettes nor reacts to
    // clicks in the frame list.
    virtual void setImportBusy(bool busy) = 0;
    // Names were appended: show the frame list, its counts and the preview again.
    virtual void importedFramesChanged() = 0;
};
