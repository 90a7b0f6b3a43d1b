#pragma once
// Framestead's save-all window: a small modeless tool window of the main window in which the user
// picks a folder and how every image of the project is saved there (copied unchanged, or
// converted to JPEG or bitmap files), whether the new files are numbered by position and whether
// the list's names are replaced by theirs. "Save " hides the window, runs the engine's loop with
// the main window's progress panel (through SaveAllWindowHost) and closes the window.
//
// At most one exists (existing()). It reads its place and choices from the settings file's
// "SaveAll" section when it is made, writes them back when it closes, and is deleted on close.

#include "imaging/saveall.h"

#include <QWidget>

#include <string>

class QCloseEvent;
class QGroupBox;
class TBitBtn;
class TMRCheckBox;
class TMRDirectoryListbox;
class TMRDriveCombobox;
class TMRRadioButton;

// What the save-all window needs of Framestead's main window: the loops' host (its FrameList, the
// "Overwrite file warnings" option, its progress panel and cancel flag), and its busy state, while
// which (a build, printing, an import) nothing may be saved.
class SaveAllWindowHost : public SaveAllHost {
public:
    virtual bool busy() const = 0;
};

class TSaveAllWnd : public QWidget {
    Q_OBJECT

public:
    // The place and size the window has before any were saved.
    static constexpr int kDesignLeft = 200;
    static constexpr int kDesignTop = 120;
    static constexpr int kDesignWidth = 380;
    static constexpr int kDesignHeight = 430;

    // A top-level window owned by `owner` (the main window), not yet shown, with the settings
    // applied. `host` must outlive the window.
    TSaveAllWnd(SaveAllWindowHost& host, QWidget* owner);
    ~TSaveAllWnd() override;

    // The window that exists now, or null.
    static TSaveAllWnd* existing();
    // The main window's "&Save or Save a Copy all images ..." command: nothing while the FrameList
    // is empty (null); otherwise shows the existing window, restored from minimised and raised, or
    // makes one owned by `owner` and shows it.
    static TSaveAllWnd* showWindow(SaveAllWindowHost& host, QWidget* owner);

    // "Save ": hides the window, runs the chosen loop into the folder shown, then closes the window
    // (also after a file error, which is then shown in a message box). Nothing but a beep while
    // the main window is busy.
    void SaveAllBtnClick();
    void SaveAllCancelClick();

    // The checked method button: 1 copy, 2 bitmaps, 3 JPEG; 0 when none is.
    int checkedMethod() const;

    QGroupBox* FolderGroup;
    TMRDriveCombobox* SaveAllDrive;
    TMRDirectoryListbox* SaveAllDirBox;
    TMRRadioButton* SaveAllCopyAll;
    TMRRadioButton* SaveAllUseJpegs;
    TMRRadioButton* SaveAllUseBitmaps;
    TMRCheckBox* SaveAllUseNumbers;
    TMRCheckBox* SaveAllUpdateLinks;
    TBitBtn* SaveAllBtn;
    TBitBtn* SaveAllCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    // Runs the loop the controls ask for; the text of a file error, or empty.
    std::string runChosenLoop();

    SaveAllWindowHost& m_host;
    bool m_running = false;
};
