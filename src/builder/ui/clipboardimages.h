#pragma once
// Framestead's clipboard commands: a clipboard image saved as a temporary image (or under a name
// the user chooses) and added to the FrameList, the preview copied to the clipboard or saved
// again, and AutoPaste, which adds every new clipboard image at the end of the list.
//
// The commands work on the main window's FrameList and preview bitmap through ClipboardHost;
// the clipboard is Qt's. An image is taken from the clipboard as 24-bit pixels, whatever the
// application that put it there offered.

#include <QObject>
#include <QString>

#include <string>

class FrameList;
class TDIB;

// What the clipboard commands need of the main window.
class ClipboardHost {
public:
    virtual ~ClipboardHost() = default;
    virtual FrameList& clipboardFrames() = 0;
    virtual TDIB& clipboardPreview() = 0;
    // The frame list changed: show it again.
    virtual void clipboardFramesChanged() = 0;
    virtual void clipboardShowCurrentImage() = 0;
};

class ClipboardImages : public QObject {
    Q_OBJECT

public:
    explicit ClipboardImages(ClipboardHost& host, QObject* parent);

    // Whether the clipboard offers an image.
    static bool hasImage();

    // Saves the clipboard image as the next temporary image and inserts it at `position` (at the
    // end when it is not a position of the list); it becomes the selected current item.
    void PasteImage(int position);
    void PasteImageAtCurrent();
    void SaveAndAddClipboardImage();
    void SaveClipboardImageInto();
    void CopyImage();
    void SaveImageAndUpdateLink();
    void SaveImageCopy();

    bool autoPaste() const { return m_autoPaste; }
    // On: the image on the clipboard now is added at once, and every new one after it.
    void setAutoPaste(bool on);
    // The menu item's caption after a toggle.
    QString autoPasteCaption() const;

private:
    void clipboardChanged();

    ClipboardHost& m_host;
    bool m_autoPaste = false;
};
