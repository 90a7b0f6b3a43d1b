#pragma once
// Framestead's main window: the FrameList in the frame list box on one side, a preview of the
// current image on the other, the frame-rate spin edit and the five one-click build buttons below
// the preview, and the menus that reach every command of the program.
//
// The window gathers choices and shows what the engine reports: the builds run in the
// BuildPipeline (this window is its BuildHost), the list edits in the FrameList, the settings in
// FramesteadSettings. Menus come from the tables of avilistmenus.h; their handlers are bound by
// path, and a menu opening refreshes its captions and enabling.

#include "acquisition/capture.h"
#include "acquisition/ui/addimageshost.h"
#include "acquisition/ui/importframeshost.h"
#include "builder/buildpipeline.h"
#include "builder/framelist.h"
#include "builder/framesteadsettings.h"
#include "builder/ui/clipboardimages.h"
#include "components/menutable.h"
#include "imaging/dib.h"
#include "imaging/imageprefetch.h"
#include "imaging/ui/printhost.h"
#include "imaging/ui/saveallwnd.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BuildPanel;
class TCWnd;
class PreviewStatusText;
class QLabel;
class QFrame;
class QShortcut;
class TABitbtn;
class TASpinEdit;
class TLBEdit;
class TMRPanel;
class TSpinButton;
class TextLabel;

class TAVIListWnd : public QMainWindow,
                    public BuildHost,
                    public AddImagesHost,
                    public ClipboardHost,
                    public PrintHost,
                    public SaveAllWindowHost,
                    public ImportFramesHost,
                    public CaptureHost {
    Q_OBJECT

public:
    // Starts the AVI interface, the scratch names and the bitmaps, builds the window and reads the
    // settings file (which sets the place, the options and FPSSpin).
    explicit TAVIListWnd(QWidget* parent = nullptr);
    ~TAVIListWnd() override;

    // BuildHost (and PrintHost, which means the same by these three): the build panel over the
    // preview and the menus off while a build or a print runs.
    void setBuildMode(bool on) override;
    void processMessages() override;
    std::int16_t fpsSpinValue() override;
    // The compression dialog's parent, as a QWidget (the chooser casts it back).
    void* ownerWindow() override { return static_cast<QWidget*>(this); }

    // PrintHost: printing every image shows its progress on the build panel.
    int printNameCount() override { return m_frames.count(); }
    std::string printName(int index) override;
    TextLabel* printPageLabel() override;
    TextLabel* printImageLabel() override;
    Gauge* printGauge() override;
    bool& printCancelled() override { return m_printCancelled; }

    // SaveAllWindowHost: saving every image shows its progress on the build panel, and its cancel
    // button stops the loop as it stops a build.
    FrameList& saveAllFrames() override { return m_frames; }
    bool saveAllOverwriteWarnings() override { return m_options.Warnings; }
    void setSaveAllMode(bool on) override { setBuildMode(on); }
    SaveAllLabels saveAllLabels() override;
    void saveAllProcessMessages() override { processMessages(); }
    bool saveAllCancelled() override { return m_pipeline.CancelFlag; }
    void clearSaveAllCancel() override { m_pipeline.CancelFlag = false; }
    void saveAllFramesChanged() override { framesChanged(); }

    // ImportFramesHost: the frames of a movie appended to the FrameList, and the name the open
    // and save dialogs remember.
    FrameList& importFrameList() override { return m_frames; }
    std::string lastFileName() const override { return m_pipeline.LastFileName; }
    void setLastFileName(const std::string& name) override;
    void setImportBusy(bool busy) override { m_busy = busy; }
    void importedFramesChanged() override;

    // CaptureHost: captured images appended to the FrameList, and Framestead's windows out of
    // the picture while the screen is grabbed.
    FrameList& captureFrames() override { return m_frames; }
    void captureFramesChanged() override;
    void setMainCaption(const std::string& caption) override;
    void hideProgramWindows() override;
    void showProgramWindows(bool bringToFront) override;
    // The capture tool, made hidden with the window.
    TCWnd& captureTool() { return *m_capture; }

    // AddImagesHost: the browser's preview and its additions to the FrameList.
    bool busy() const override { return m_busy; }
    void showBrowserImage(const std::string& name) override;
    void appendFrame(const std::string& name, bool select) override;

    // ClipboardHost.
    FrameList& clipboardFrames() override { return m_frames; }
    // The preview with its work bitmap drawn.
    TDIB& clipboardPreview() override;
    void clipboardFramesChanged() override { framesChanged(); }
    void clipboardShowCurrentImage() override { ShowCurrentImage(); }
    ClipboardImages& clipboard() { return *m_clipboard; }

    // The frame list's click: shows the current item in the preview with its labels.
    void ShowCurrentImage();
    void ClearPreview();

    // What the window and tests reach.
    FrameList& frames() { return m_frames; }
    BuildPipeline& pipeline() { return m_pipeline; }
    const MenuActions& menus() const { return m_menus; }
    const MenuActions& popupMenus() const { return m_popups; }
    const FramesteadSettings& options() const { return m_options; }
    bool fullScreen() const { return m_fullScreen; }
    // The preview as painted, in the screen's format (null when none is shown).
    const QImage& previewImage() const { return m_previewImage; }
    // Files dropped on the window (or named on the command line): the images among them are
    // appended to the FrameList, selected.
    void DropFiles(const QStringList& files);
    // The names of the frame list changed from outside the list box (a paste, a list file ...).
    void framesChanged();

    TMRPanel* ListPanel;
    TLBEdit* LBEdit1;
    QFrame* Bevel1;
    TSpinButton* SpinButton1;
    QLabel* FrameLabel;
    TASpinEdit* FlipSpin;
    TMRPanel* DPanel;
    TMRPanel* MRPanel1;
    QLabel* FPSLabel;
    TASpinEdit* FPSSpin;
    QLabel* TotalLabel; // the movie's frames and length at the current rate
    TABitbtn* BtnUnknown;
    TABitbtn* BtnMono;
    TABitbtn* btn16;
    TABitbtn* btn256;
    TABitbtn* btntc;
    QLabel* NumberLabel;
    QLabel* ColorLabel;
    BuildPanel* BuildPanel_;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Loads `name` into the preview; false, with the labels saying why, when it cannot be shown.
    // Once it is loaded, `loadNext` (when not empty) starts loading in the background.
    bool showInPreview(const std::string& name, const std::string& loadNext = {});
    void buildControls();
    void buildMenus();
    void bindMenus();
    void applySettings();
    void collectSettings();

    // Commands.
    void MakeMovie(const MakeCommand& command);
    void MakeMovieFromFileList(const MakeCommand& command);
    // Hands the options to the pipeline, runs `build`, and keeps the name the user chose.
    void runBuild(const std::function<void()>& build);
    void NewProjectMenuClick();
    void OpenFileList1Click();
    void SaveFileListMenuClick();
    void editList(void (FrameList::*edit)(), bool clearPreview, bool showAgain);
    void SetAllFrameRatesto11Click();
    void FlipSpinChange();
    void SpinButtonClick(bool down);
    void StartViewerClick();
    void FullScreenClick();
    void setFramesLeft(bool left);
    void setShowAVIOptions(bool show);
    void showHelp(const std::string& text);

    // Menu state when a menu opens.
    void refreshProjectMenu();
    void refreshFrameListMenu();
    void refreshMakeMenu();
    void refreshOptionsMenu();
    void refreshImageMenu();
    void refreshPopupMenu1();
    void refreshPopupMenu2();
    void refreshItemStates();

    // Layout rules.
    void layoutBuildPanel();
    void layoutButtons();
    void layoutPreviewLabels();
    // The total under the frame-rate box, after a change of the list, a count or the rate.
    void showMovieLength();
    void paintPreview();
    // Where the preview image stands in DPanel.
    QRect previewRect() const;

    FrameList m_frames;
    TDIB m_preview;
    TDIB m_working;
    BuildPipeline m_pipeline{m_frames, m_working, *this};
    FramesteadSettings m_options;
    MenuActions m_menus;
    MenuActions m_popups;
    std::unique_ptr<PreviewStatusText> m_numberLabel;
    std::string m_currentImageName;
    QShortcut* m_escape = nullptr;
    ClipboardImages* m_clipboard = nullptr; // child of the window
    bool m_busy = false;
    bool m_printCancelled = false; // the build panel's cancel button during a print
    bool m_fullScreen = false;
    QImage m_previewImage;            // the preview bitmap in the screen's format, empty when none is shown
    bool m_previewBitmapDrawn = true; // m_preview.Bitmap shows the DIB (or is empty with the preview)
    // The image after the current one in the direction the user goes, loaded while they look.
    ImagePrefetch m_nextImage;
    int m_lastShownItem = -1;
    std::vector<QPointer<QWidget>> m_hiddenForCapture; // the windows a capture hid, to show again
    // Last, so that it goes first: it works on the FrameList and the windows above.
    std::unique_ptr<TCWnd> m_capture;
    int m_previewWidth = 0;
    int m_previewHeight = 0;
};
