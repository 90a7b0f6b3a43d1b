#pragma once
// Packreel's window: a drive, folder and file browser for the source movie, three buttons for the
// operations (compress; merge with a wave file; merge and compress), a progress gauge with a
// cancel button that takes the buttons' place while a new file is written, the "Spawn" check box,
// and below the file list what the chosen movie is (codec, size, frames, rate, length, sound).
//
// The window only gathers the choice of movie: every operation is a PackJob (this window is its
// PackHost), which asks for the sound file, the compressor and the new name through the installed
// prompter and compression chooser.

#include "components/menutable.h"
#include "compressor/packjob.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QLabel;
class QMenu;
class QProgressBar;
class TABitbtn;
class TACheck;
class TMRDirectoryListbox;
class TMRDriveCombobox;
class TMRFileListBox;
class TMRFilterCombobox;
class TMRPanel;

class TForm1 : public QMainWindow, public PackHost {
    Q_OBJECT

public:
    // Builds the window at its designed size, centred on the screen, browsing the current folder
    // (FormCreate).
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // PackHost.
    void showProgress(bool on) override;
    void setGauge(int percent) override;
    void processMessages() override;
    void* ownerWindow() override { return static_cast<QWidget*>(this); }
    bool spawnChecked() override;

    // The operations, under the names of their handlers.
    void ABitbtn1Click();
    void ABitbtn2Click();
    void ABitbtn3Click();
    void CancelBtnClick();
    // The buttons are enabled exactly when a file is selected; the facts line shows what it is.
    void MRFileListBox1Change();
    // The three buttons share the panel's width.
    void ButtonPanelResize();
    void AboutPackreel1Click();

    // Shows `fileName`'s folder in the browser and selects it there (the filter switches to all
    // files when its mask hides the name). A name that is no file, or a file that holds no
    // usable video, is named in a message box instead; false then.
    bool selectSource(const QString& fileName);
    // Files dropped on the window, or named on the command line: the first one is selected.
    void DropFiles(const QStringList& files);

    // The full name of the selected file, or "" when none is.
    QString selectedFile() const;
    // "Packreel\nVersion 0.1.0\nLinux 6.1": the About box's text.
    QString aboutText() const;
    const MenuActions& popupMenus() const { return m_popups; }
    PackJob& job() { return m_job; }
    // True while an operation runs (its dialogs, its save).
    bool running() const { return m_running; }

    TMRPanel* ButtonPanel;
    TABitbtn* ABitbtn1;
    TABitbtn* ABitbtn2;
    TABitbtn* ABitbtn3;
    TMRPanel* MRPanel1;
    QProgressBar* Gauge1;
    TABitbtn* CancelBtn;
    TMRPanel* MRPanel2;
    QLabel* Label2;
    TMRDriveCombobox* MRDriveCombobox1;
    TMRDirectoryListbox* MRDirectoryListbox1;
    TMRFileListBox* MRFileListBox1;
    QLabel* FactsLabel = nullptr; // what the selected movie is
    TMRFilterCombobox* MRFilterCombobox1;
    TACheck* Spawn;
    QMenu* PopupMenu1;

protected:
    // While a save runs, closing cancels it first; the window closes once it has stopped.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildPopupMenu();
    void FormCreate();
    void runOperation(PackOperation operation);
    void showFacts(const QString& fileName);
    void fitFactsLabel();

    PackJob m_job{*this};
    MenuActions m_popups;
    QWidget* m_client = nullptr;
    QString m_factsShownFor; // the file whose facts the label shows
    bool m_running = false;
    bool m_closeAfterSave = false;
};
