#pragma once
// What the Add Images browser needs of Framestead's main window: its busy state, its preview
// (shown for the browser's current file), and the FrameList that the browser appends to.

#include <string>

class AddImagesHost {
public:
    virtual ~AddImagesHost() = default;
    // While a build, print or import runs the browser neither previews nor realises palettes.
    virtual bool busy() const = 0;
    // Shows `name` in the main window's preview as the browser's file ("FILE: " + name).
    virtual void showBrowserImage(const std::string& name) = 0;
    // Appends `name` with repeat count 1, selected when `select`; the frame list is shown again
    // at once (the browser's "Add" appends several in a row).
    virtual void appendFrame(const std::string& name, bool select) = 0;
};
