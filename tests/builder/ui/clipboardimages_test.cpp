// The clipboard commands of Framestead's main window with Qt's real clipboard: images pasted as
// temporary images where the captions say, AutoPaste following the clipboard, the preview copied
// out, and an item's own file overwritten.

#include "builder/ui/avilistmenus.h"
#include "builder/ui/avilistwnd.h"
#include "builder/ui/clipboardimages.h"
#include "components/lbedit.h"
#include "platform/prompter.h"
#include "support/dibfixtures.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace avilistmenu;

namespace {

// A solid-colour RGB32 image of the given size, for putting on the clipboard.
QImage coloured(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ClipboardTest : public ::testing::Test {
protected:
    ClipboardTest()
    {
        // The clipboard is cleared before the window is made, so no image left by an earlier test
        // is on it when the window starts.
        QApplication::clipboard()->clear();
        m_window = std::make_unique<TAVIListWnd>();
        m_window->show();
    }
    ~ClipboardTest() override
    {
        // The window is destroyed before the clipboard is cleared, so it does not react to that
        // last clipboard change.
        m_window.reset();
        QApplication::clipboard()->clear();
    }

    std::string image(const std::string& name, std::uint32_t seed)
    {
        const std::string path = m_folder.file(name);
        testsupport::writeBmpFile(path, testsupport::makeTestDib(8, 6, 24, 0, seed));
        return path;
    }
    ListEditModel& names() { return m_window->frames().names(); }

    testsupport::ScratchFolder m_folder;
    testsupport::FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scopedPrompter{m_prompter};
    std::unique_ptr<TAVIListWnd> m_window;
};

TEST_F(ClipboardTest, PasteAtPositionOneGoesBeforeTheFirstItemAsTheCaptionSays)
{
    const std::string first = image("first.bmp", 1);
    m_window->DropFiles({QString::fromStdString(first)});
    names().SelectNone();
    names().setSelected(0, true);
    names().setCurrentItem(0);
    QApplication::clipboard()->setImage(coloured(10, 7, Qt::red));

    m_window->menus().submenu(kImage)->aboutToShow();
    // The caption is 1-based: with item 0 current it says Position 1, and the paste goes before
    // that item.
    EXPECT_EQ(m_window->menus().action(kPasteImageAtCurrent)->text(), QStringLiteral("Paste at Position 1"));
    EXPECT_TRUE(m_window->menus().action(kPasteImageAtCurrent)->isEnabled());
    m_window->menus().action(kPasteImageAtCurrent)->trigger();

    ASSERT_EQ(names().count(), 2);
    EXPECT_EQ(names().text(1), first);
    const std::string pasted = names().text(0);
    // The pasted image is written as a temporary file under the scratch folder's Temp directory.
    EXPECT_EQ(std::filesystem::path(pasted).parent_path(), std::filesystem::path(m_folder.file("scratch")) / "Temp");
    EXPECT_EQ(names().currentItem(), 0);
    EXPECT_TRUE(names().isSelected(0));
    EXPECT_GT(m_window->frames().flips().Count(), 2);
    EXPECT_EQ(m_window->NumberLabel->text(), QStringLiteral("Frame #1 of 2"));
    // The temporary image holds the clipboard's pixels.
    const auto picture = testsupport::decodeWithFfmpeg(m_folder, pasted, 10, 7);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ(picture[0].pixels[0], 0);   // blue
    EXPECT_EQ(picture[0].pixels[2], 255); // red
}

TEST_F(ClipboardTest, AutoPasteTakesTheImageThereAndEveryNewOneUntilSwitchedOff)
{
    QApplication::clipboard()->setImage(coloured(4, 4, Qt::green));
    QAction* autoPaste = m_window->menus().action(kAutoPaste);
    // Turning AutoPaste on takes the image already on the clipboard at once, before any change is
    // signalled.
    autoPaste->trigger();
    EXPECT_EQ(autoPaste->text(), QStringLiteral("AutoPaste new images from clipboard is on."));
    EXPECT_EQ(names().count(), 1) << "the image already on the clipboard";

    QApplication::clipboard()->setImage(coloured(4, 4, Qt::blue));
    // Processing events delivers the clipboard's change, which appends the blue image and makes it
    // current.
    QApplication::processEvents();
    EXPECT_EQ(names().count(), 2);
    EXPECT_EQ(names().currentItem(), 1);

    autoPaste->trigger();
    EXPECT_EQ(autoPaste->text(), QStringLiteral("AutoPaste new images from clipboard is off."));
    QApplication::clipboard()->setImage(coloured(4, 4, Qt::white));
    QApplication::processEvents();
    EXPECT_EQ(names().count(), 2);
}

TEST_F(ClipboardTest, SaveIntoATargaItemWritesBitmapDataAndCopyImageFillsTheClipboard)
{
    const std::string targa = m_folder.file("frame.tga");
    // A bitmap copied under a .tga name, so the item is a Targa by its extension.
    std::filesystem::copy_file(image("seed.bmp", 3), targa);
    m_window->DropFiles({QString::fromStdString(targa)});
    names().setCurrentItem(0);
    QApplication::clipboard()->setImage(coloured(12, 9, Qt::yellow));
    m_window->menus().action(kSaveClipboardImageInto)->trigger();
    const auto bytes = testsupport::readFileBytes(targa);
    ASSERT_GE(bytes.size(), 2u);
    // Whatever the extension, the saved clipboard image is written as Windows bitmap data,
    // starting with "BM".
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(names().count(), 1);
    EXPECT_EQ(m_window->NumberLabel->text(), QString::fromStdString("Unable to load " + targa));

    // Bitmap data under a Targa name no longer loads as one (what the user asked for); a bitmap
    // item takes the image too, and the preview of it goes to the clipboard at its own size.
    const std::string bitmap = image("frame.bmp", 4);
    m_window->DropFiles({QString::fromStdString(bitmap)});
    names().SelectNone();
    names().setSelected(1, true);
    names().setCurrentItem(1);
    m_window->menus().action(kSaveClipboardImageInto)->trigger();
    EXPECT_EQ(m_window->NumberLabel->text(), QStringLiteral("Frame #2 of 2"));
    QApplication::clipboard()->clear();
    m_window->menus().action(kCopyImage)->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(12, 9));
    // The copy takes the preview at the clipboard image's own 12 by 9 size, and the pixel at 5, 5
    // keeps its yellow.
    EXPECT_EQ(copied.pixelColor(5, 5), QColor(Qt::yellow));
}

TEST_F(ClipboardTest, WithoutAClipboardImageNothingHappensAndThePreviewMenuSaysSo)
{
    m_window->DropFiles({QString::fromStdString(image("a.bmp", 1))});
    names().setCurrentItem(0);
    // PopupMenu2 is the preview's popup; emitting aboutToShow updates its captions for the empty
    // clipboard.
    QMenu* previewMenu = m_window->popupMenus().submenu("PopupMenu2");
    previewMenu->aboutToShow();
    EXPECT_EQ(m_window->popupMenus().action(kPopupPasteImage)->text(), QStringLiteral("No Image In Clipboard"));
    EXPECT_EQ(m_window->popupMenus().action(kPopupSaveAndAddImage)->text(), QStringLiteral("No Image In Clipboard"));
    // With no image on the clipboard, none of the three commands adds an item or asks for a file
    // name.
    m_window->clipboard().PasteImage(0);
    m_window->clipboard().SaveAndAddClipboardImage();
    m_window->clipboard().SaveClipboardImageInto();
    EXPECT_EQ(names().count(), 1);
    EXPECT_TRUE(m_prompter.saveRequests.empty());
}

TEST_F(ClipboardTest, AHugeClipboardImageIsAddedOrQuietlyLeftWithoutACrash)
{
    QApplication::clipboard()->setImage(coloured(8000, 8000, Qt::gray));
    // An 8000 by 8000 image may fail to be stored; either outcome is accepted as long as there is
    // no crash.
    m_window->clipboard().PasteImage(-1);
    ASSERT_LE(names().count(), 1);
    if (names().count() == 1) {
        // A 24-bit row of 8000 pixels is 24000 bytes, already a multiple of four, so the file is a
        // 54-byte header plus 8000 × 8000 × 3 bytes: 192,000,054 in all.
        EXPECT_EQ(std::filesystem::file_size(names().text(0)), 54u + 8000u * 8000u * 3u);
        // The roughly 192 MB temporary file is removed at once rather than left in the scratch
        // folder.
        std::filesystem::remove(names().text(0));
    }
}

} // namespace
