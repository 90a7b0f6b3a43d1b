#pragma once
// What printing every image of a project needs of Framestead's main window: the FrameList's
// names, the build panel's labels, gauge and cancel flag, the busy state, and pending events.
// setBuildMode, processMessages and ownerWindow mean what they mean to a build, so that the main
// window's BuildHost overrides serve here too.

#include <string>

class Gauge;
class TextLabel;

class PrintHost {
public:
    virtual ~PrintHost() = default;

    // The FrameList's names, all of them, in list order. Asked again after each image: the list
    // can grow while a print runs (the capture tool appends to it).
    virtual int printNameCount() = 0;
    virtual std::string printName(int index) = 0;

    // The page label and the image label (FileNameLabel and FileSizeLabel); null shows nothing.
    virtual TextLabel* printPageLabel() = 0;
    virtual TextLabel* printImageLabel() = 0;
    // The build panel's gauge, moved as images are drawn; null shows nothing.
    virtual Gauge* printGauge() = 0;
    // The flag CancelBtn sets. Each print of every image clears it at its start and looks at it
    // after processing pending events.
    virtual bool& printCancelled() = 0;

    // on: menus off, build panel shown, busy set; off: the reverse (also after an error).
    virtual void setBuildMode(bool on) = 0;
    // Handles pending window events (repaints, the cancel button).
    virtual void processMessages() = 0;
    // The window the print dialog belongs to, as a QWidget*.
    virtual void* ownerWindow() = 0;
};
