/*
 * Moves images between Qt's clipboard and the main window's FrameList and preview, through
 * ClipboardHost. A clipboard image is converted to 24-bit pixels in a DisplayBitmap and saved to a
 * file, either a scratch name from NextTempName or one chosen in SaveAsDialog. Its name enters the
 * list only when that file then exists, followed by TopUpFlips where it was inserted, then the
 * host's refresh and display of the current image. The preview commands go the other way, from the
 * preview bitmap. AutoPaste follows the clipboard's dataChanged signal and appends each new image.
 */
#include "builder/ui/clipboardimages.h"

#include "builder/framelist.h"
#include "builder/listfile.h"
#include "imaging/dib.h"
#include "imaging/scratchnames.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <memory>

namespace {

// The clipboard image as a display bitmap; null when there is none or it cannot be held.
std::unique_ptr<DisplayBitmap> clipboardBitmap()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage())
        return nullptr;
    // Converting first makes every source format arrive as three bytes a pixel, the layout that
    // CopyImage also assumes for the bitmap.
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return nullptr;
    auto bitmap = std::make_unique<DisplayBitmap>();
    // Too large for the program's bitmaps, or no memory for it: the command does nothing.
    if (!bitmap->setSize(image.width(), image.height()))
        return nullptr;
    const auto rowBytes = static_cast<std::size_t>(bitmap->stride());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->row(y), image.constScanLine(y), rowBytes);
    return bitmap;
}

// The current item when one is selected and current, else -1.
int chosenItem(const ListEditModel& names)
{
    // A current index alone is not enough: with nothing selected, the commands using this leave
    // the list untouched.
    return names.selectedCount() > 0 ? names.currentItem() : -1;
}

} // namespace

ClipboardImages::ClipboardImages(ClipboardHost& host, QObject* parent) : QObject(parent), m_host(host)
{
    // Every clipboard change reaches clipboardChanged, which pastes only while AutoPaste is on.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &ClipboardImages::clipboardChanged);
}

bool ClipboardImages::hasImage()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data != nullptr && data->hasImage();
}

void ClipboardImages::PasteImage(int position)
{
    const std::unique_ptr<DisplayBitmap> bitmap = clipboardBitmap();
    if (bitmap == nullptr)
        return;
    const std::string name = NextTempName();
    SaveByExtension(*bitmap, name);
    // A failed save leaves no file, and a name without a file must not enter the list.
    if (!imageFileExists(name))
        return;
    FrameList& frames = m_host.clipboardFrames();
    ListEditModel& names = frames.names();
    // Example: with 5 items, positions 0 to 4 insert before that item; -1 or 5 append, and the new
    // index, 5, becomes the position selected below.
    if (position >= 0 && position <= names.count() - 1) {
        names.insert(position, name);
    } else {
        names.add(name);
        position = names.count() - 1;
    }
    frames.TopUpFlips();
    names.setSelected(position, true);
    names.setCurrentItem(position);
    m_host.clipboardFramesChanged();
    m_host.clipboardShowCurrentImage();
}

void ClipboardImages::PasteImageAtCurrent()
{
    const ListEditModel& names = m_host.clipboardFrames().names();
    if (names.selectedCount() == 0)
        return;
    // Only reached with a selection; a current index of -1 is passed on and appends.
    PasteImage(names.currentItem() >= 0 ? names.currentItem() : -1);
}

void ClipboardImages::SaveAndAddClipboardImage()
{
    const std::unique_ptr<DisplayBitmap> bitmap = clipboardBitmap();
    if (bitmap == nullptr)
        return;
    const std::string name = SaveAsDialog("Save and Add Clipboard Image ...", *bitmap);
    if (name.empty() || !imageFileExists(name))
        return;
    FrameList& frames = m_host.clipboardFrames();
    ListEditModel& names = frames.names();
    // With nothing selected the image is appended; otherwise it goes before the current item, or
    // first when there is none (-1 becomes 0).
    if (names.selectedCount() == 0) {
        names.add(name);
        names.setCurrentItem(names.count() - 1);
    } else {
        const int at = std::max(names.currentItem(), 0);
        names.insert(at, name);
        names.setCurrentItem(at);
        names.setSelected(at, true);
    }
    frames.TopUpFlips();
    m_host.clipboardFramesChanged();
    m_host.clipboardShowCurrentImage();
}

void ClipboardImages::SaveClipboardImageInto()
{
    const ListEditModel& names = m_host.clipboardFrames().names();
    const int current = chosenItem(names);
    if (current < 0)
        return;
    const std::unique_ptr<DisplayBitmap> bitmap = clipboardBitmap();
    if (bitmap == nullptr)
        return;
    // The item's own file takes the image: as JPEG for a ".JPG" name, otherwise as a Windows
    // bitmap whatever the name says (a ".TGA" item then holds bitmap data).
    const std::string target = names.text(current);
    SaveByExtension(*bitmap, target);
    if (imageFileExists(target))
        m_host.clipboardShowCurrentImage();
}

void ClipboardImages::CopyImage()
{
    TDIB& preview = m_host.clipboardPreview();
    DisplayBitmap& bitmap = *preview.Bitmap;
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    // This QImage only wraps the bitmap's rows; copy() gives the clipboard pixels of its own that
    // stay valid after the preview changes.
    const QImage image(bitmap.row(0), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_RGB888);
    QApplication::clipboard()->setImage(image.copy());
}

void ClipboardImages::SaveImageAndUpdateLink()
{
    FrameList& frames = m_host.clipboardFrames();
    ListEditModel& names = frames.names();
    if (names.selectedCount() == 0)
        return;
    DisplayBitmap& bitmap = *m_host.clipboardPreview().Bitmap;
    const std::string name = SaveAsDialog("Save Image and Update Link ...", bitmap);
    if (name.empty() || !imageFileExists(name) || names.currentItem() < 0)
        return;
    // The link is changed only after a file was actually written under the new name.
    names.setText(names.currentItem(), name);
    m_host.clipboardFramesChanged();
    m_host.clipboardShowCurrentImage();
}

void ClipboardImages::SaveImageCopy()
{
    DisplayBitmap& bitmap = *m_host.clipboardPreview().Bitmap;
    if (bitmap.width() > 0 && bitmap.height() > 0)
        SaveAsDialog("Save Image ...", bitmap);
}

void ClipboardImages::setAutoPaste(bool on)
{
    m_autoPaste = on;
    // Joining the clipboard's followers takes the image that is there now too.
    if (on)
        clipboardChanged();
}

QString ClipboardImages::autoPasteCaption() const
{
    return m_autoPaste ? QStringLiteral("AutoPaste new images from clipboard is on.")
                       : QStringLiteral("AutoPaste new images from clipboard is off.");
}

void ClipboardImages::clipboardChanged()
{
    // dataChanged also fires for text and other data, so the image is checked again here.
    if (m_autoPaste && hasImage())
        PasteImage(-1);
}
