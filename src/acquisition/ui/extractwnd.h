#pragma once
// Framestead's import window and the command that uses it: "&Get images from an AVI ..." asks for
// a movie, and while every frame of it is saved as a temporary image, the small borderless window
// TExtractWnd shows the file, the image being imported, the frame count, a pie gauge and the large
// "X" button that cancels. The work itself is FrameImport's; the window owns it for one import.

#include "acquisition/importframes.h"
#include "components/labeltext.h"

#include <QProgressBar>
#include <QWidget>

#include <memory>
#include <string>

class FrameList;
class ImportFramesHost;
class QLabel;
class TABitbtn;
class TMRPanel;

// A percentage gauge drawn as a pie: the part done filled from twelve o'clock clockwise, the
// percentage written in the middle.
class TPieGauge : public QProgressBar {
    Q_OBJECT

public:
    explicit TPieGauge(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TExtractWnd : public QWidget {
    Q_OBJECT

public:
    // A borderless top-level window owned by `owner` (it stays above it and goes with it), centred
    // on the screen, not yet shown; deleted when closed. While it is shown it is modal to the
    // whole program, so that the project cannot change under the import.
    explicit TExtractWnd(QWidget* owner);
    ~TExtractWnd() override;

    // The import of `name` on this window's labels, the names appended to `frames` at the end.
    FrameImport::Outcome ImportFrames(const std::string& name, FrameList& frames);
    // The "X" button (also Escape): the import stops after the image being saved.
    void CancelBtnClick();
    FrameImport& import() { return *m_import; }

    TMRPanel* MRPanel1;
    QLabel* Label3; // the file
    QLabel* Label4; // frames that could not be decompressed
    TPieGauge* Gauge1;
    QLabel* Label1; // the image being imported
    QLabel* Label2; // the frame count
    TABitbtn* CancelBtn;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<FrameImport> m_import;
    std::unique_ptr<TextLabel> m_caption;
    std::unique_ptr<LabelText> m_label1, m_label2, m_label3, m_label4;
    std::unique_ptr<ProgressGauge> m_gauge;
    bool m_running = false;
};

// The main window's "&Project|&Get images from an AVI ..." command: the open dialog, started on
// the remembered name; then, unless cancelled, the whole import in a TExtractWnd owned by `owner`,
// the imported names appended at the end of the FrameList with repeat count 1. The host is busy
// meanwhile, remembers the chosen name, and is told when names were appended.
void ExtractImagesFromAVI1Click(ImportFramesHost& host, QWidget* owner);
