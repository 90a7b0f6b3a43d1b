#pragma once
// The build panel of Framestead's main window: what a build (or printing) shows while it runs,
// over the preview: the movie's name, the gauge, the file size, the cancel button, and the
// decoding, image, comment and palette labels, top to bottom, centred and bold.

#include "builder/buildpipeline.h"
#include "components/labeltext.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class TBitBtn;

class BuildPanel : public QWidget {
    Q_OBJECT

public:
    explicit BuildPanel(QWidget* parent);
    ~BuildPanel() override;

    // The labels and the gauge as a build takes them.
    BuildLabels labels();
    TBitBtn* cancelButton() const { return m_cancel; }

    QLabel* FileNameLabel;
    QProgressBar* BuildGauge;
    QLabel* FileSizeLabel;
    QLabel* DecodeLabel;
    QLabel* BuildNumberLabel;
    QLabel* CommentLabel;
    QLabel* PaletteLabel;

private:
    TBitBtn* m_cancel;
    std::unique_ptr<LabelText> m_fileName, m_fileSize, m_decode, m_buildNumber, m_comment, m_palette;
    std::unique_ptr<ProgressGauge> m_gauge;
};
