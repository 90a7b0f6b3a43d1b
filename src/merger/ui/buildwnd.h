#pragma once
// Splicery's progress window: while a join runs it shows, top to bottom, the source being read,
// its frame and frame count, what is happening, the movie being written, its frame number, its
// size so far and its palette changes, with the "X" button (also Escape) that cancels the build.
// The engine writes the labels through MergeBuild::Labels; the window owns the labels and the
// texts objects the build writes through, so it must outlive the build's use of them.

#include "components/labeltext.h"
#include "merger/mergebuild.h"

#include <QWidget>

#include <memory>

class QLabel;
class TBitBtn;
class TMRPanel;

class TBuildWnd : public QWidget {
    Q_OBJECT

public:
    // A top-level window owned by `owner` (it stays above it and goes with it), not yet shown,
    // centred on the screen.
    explicit TBuildWnd(QWidget* owner);
    ~TBuildWnd() override;

    // The labels as a build writes them.
    MergeLabels labels();

    TMRPanel* Panel1;
    QLabel* SourceAVIlabel;
    QLabel* SourceFrameLabel;
    QLabel* SourceTotalLabel;
    QLabel* Label1; // stays empty
    QLabel* Comment;
    QLabel* Label2; // stays empty
    QLabel* DestFileLabel;
    QLabel* FrameLabel;
    QLabel* Bytes;
    QLabel* PalLabel;
    TBitBtn* CancelBtn;

signals:
    // The "X" button or Escape; also closing the window from its frame.
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<LabelText> m_sourceAVI, m_sourceFrame, m_sourceTotal, m_comment, m_destFile, m_frame, m_bytes,
        m_palette;
};
