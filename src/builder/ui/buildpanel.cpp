/*
 * Builds the progress panel shown during long jobs: a column of bold centred labels, a 0–100
 * progress bar and a cancel button, held between two stretches so the group stays vertically
 * centred. Each label and the bar is wrapped in a LabelText or ProgressGauge owned by the panel.
 * labels() hands out those wrappers as raw pointers, so callers update the panel through them. The
 * panel starts hidden.
 */
#include "builder/ui/buildpanel.h"

#include "components/bitbtn.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Gives the label an object name so it can be looked up by name, and makes its text bold and
// centred.
QLabel* centredLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    // Names of files are shown as they are, never read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

BuildPanel::BuildPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BuildPanel"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    FileNameLabel = centredLabel(this, "FileNameLabel");
    BuildGauge = new QProgressBar(this);
    BuildGauge->setObjectName(QStringLiteral("BuildGauge"));
    // The bar works in percent, so whatever drives it must scale progress into 0–100.
    BuildGauge->setRange(0, 100);
    FileSizeLabel = centredLabel(this, "FileSizeLabel");
    m_cancel = new TBitBtn(this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    m_cancel->setKind(bkCancel);
    DecodeLabel = centredLabel(this, "DecodeLabel");
    BuildNumberLabel = centredLabel(this, "BuildNumberLabel");
    CommentLabel = centredLabel(this, "CommentLabel");
    PaletteLabel = centredLabel(this, "PaletteLabel");
    layout->addWidget(FileNameLabel);
    layout->addWidget(BuildGauge);
    layout->addWidget(FileSizeLabel);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    layout->addWidget(DecodeLabel);
    layout->addWidget(BuildNumberLabel);
    layout->addWidget(CommentLabel);
    layout->addWidget(PaletteLabel);
    layout->addStretch(1);

    // The wrappers keep references to labels created above, so they must be built after them.
    m_fileName = std::make_unique<LabelText>(*FileNameLabel);
    m_fileSize = std::make_unique<LabelText>(*FileSizeLabel);
    m_decode = std::make_unique<LabelText>(*DecodeLabel);
    m_buildNumber = std::make_unique<LabelText>(*BuildNumberLabel);
    m_comment = std::make_unique<LabelText>(*CommentLabel);
    m_palette = std::make_unique<LabelText>(*PaletteLabel);
    m_gauge = std::make_unique<ProgressGauge>(*BuildGauge);
    hide();
}

BuildPanel::~BuildPanel() = default;

// Returns the same panel-owned wrappers on every call; the pointers are valid only while the panel
// exists.
BuildLabels BuildPanel::labels()
{
    BuildLabels labels;
    labels.FileNameLabel = m_fileName.get();
    labels.BuildNumberLabel = m_buildNumber.get();
    labels.DecodeLabel = m_decode.get();
    labels.CommentLabel = m_comment.get();
    labels.FileSizeLabel = m_fileSize.get();
    labels.PaletteLabel = m_palette.get();
    labels.BuildGauge = m_gauge.get();
    return labels;
}
