#pragma once
// Framestead's Add Images browser: a tall narrow tool window of the main window with a drive box, a
// folder tree and a multiple-selection file list filtered by image type. It appends the chosen
// files to the FrameList, steps through the files, and with "Autoview" on shows the file clicked
// in the main window's preview. It talks to the main window only through AddImagesHost.
//
// At most one browser exists (existing()). It reads its place, panel height and browsing state from
// the settings file when it is made, writes them back when it closes, and is deleted on close.

#include <QString>
#include <QWidget>

#include <string>

class AddImagesHost;
class QCloseEvent;
class QToolButton;
class TSpinButton;
class TABitbtn;
class TMRCheckBox;
class TMRDirectoryListbox;
class TMRDriveCombobox;
class TMRFileListBox;
class TMRFilterCombobox;
class TMRPanel;

class TAddWnd : public QWidget {
    Q_OBJECT

public:
    // The four entries of the file-type box, index 0 to 3.
    static constexpr const char* kFilter =
        "Bitmap files (*.BMP)|*.BMP|JPEG files (*.JPG)|*.JPG|Targa Files (*.TGA)|*.TGA|All files (*.*)|*.*";

    // A top-level window owned by `owner` (the main window: it stays above it and goes with it),
    // not yet shown, with the settings applied. `host` must outlive the browser.
    TAddWnd(AddImagesHost& host, QWidget* owner);
    ~TAddWnd() override;

    // The browser that exists now, or null: set when one is made, cleared when it closes.
    static TAddWnd* existing();
    // The main window's "Add Images ..." command: shows the existing browser, brings it to the
    // front and restores it from minimised; otherwise makes one owned by `owner` and shows it.
    static TAddWnd* showBrowser(AddImagesHost& host, QWidget* owner);

    // `fileName` in `directory`, one "/" between them (none added after the root "/").
    static std::string fullFileName(const QString& directory, const QString& fileName);

    // "Add": appends the selected files in list order, each selected in the frame list.
    void BitBtn1Click();
    // "Select All": selects every file of the list.
    void SelAllBtnClick();
    // With "Autoview" checked, shows the current file in the main window's preview (its full name
    // when it is selected, else an empty name, which clears the preview); nothing while the main
    // window is busy.
    void FileListboxClick();
    // The spin button: the next file (after the last, the first) and the previous one (before the
    // first, the last); the files selected besides the current one stay selected.
    void SpinButton1DownClick();
    void SpinButton1UpClick();

    TMRPanel* DirPanel;
    TMRDriveCombobox* DriveCombobox;
    TMRDirectoryListbox* DirectoryListbox;
    TMRPanel* MRPanel1;
    TABitbtn* SelAllBtn;
    TMRFileListBox* FileListBox;
    TMRFilterCombobox* FilterCombobox;
    TSpinButton* SpinButton1;
    QToolButton* SpinUpButton;
    QToolButton* SpinDownButton;
    TMRCheckBox* Preview;
    TABitbtn* ABitbtn1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    // Makes `row` the current file and selects it, leaving the other selections as they are.
    void selectAndFocus(int row);

    AddImagesHost& m_host;
};
