/*
 * Builds the fixed-size progress window of a build: ten centred plain-text labels stacked on a
 * bevelled panel above a cancel button, all centred on the primary screen. Eight of the labels are
 * wrapped in LabelText objects the window owns, and labels() hands these to the build as
 * MergeLabels. The cancel button, Escape and the frame's close request all emit cancelled instead
 * of closing, which leaves the window's end to the build.
 */
#include "merger/ui/buildwnd.h"

#include "components/bitbtn.h"
#include "components/mrpanel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

constexpr int kWidth = 420;
constexpr int kLabelHeight = 20;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 41;
constexpr int kBelowButton = 8; // the window ends this far below the button

QFont labelFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

// With CustomizeWindowHint only the listed hints apply, so the frame shows a title and a minimise
// button but no close or maximise button.
TBuildWnd::TBuildWnd(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("BuildWnd"));
    setWindowTitle(QStringLiteral("Building"));
    setFont(labelFont());

    Panel1 = new TMRPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QLabel** const stacked[] = {&SourceAVIlabel, &SourceFrameLabel, &SourceTotalLabel, &Label1, &Comment,
                                &Label2,         &DestFileLabel,    &FrameLabel,       &Bytes,  &PalLabel};
    const char* const names[] = {"SourceAVIlabel", "SourceFrameLabel", "SourceTotalLabel", "Label1", "Comment",
                                 "Label2",         "DestFileLabel",    "FrameLabel",       "Bytes",  "PalLabel"};
    // Labels sit inside the panel's bevel, starting 2 px below it. At 20 px each, the ten labels
    // take 200 px.
    const int edge = Panel1->BevelWidth();
    int top = edge + 2;
    for (std::size_t i = 0; i < std::size(stacked); ++i) {
        auto* label = new QLabel(Panel1);
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setAlignment(Qt::AlignCenter);
        // File names are shown as they are, never read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont());
        // Each label spans the panel's width minus both bevels.
        label->setGeometry(edge, top, kWidth - 2 * edge, kLabelHeight);
        top += kLabelHeight;
        *stacked[i] = label;
    }

    CancelBtn = new TBitBtn(Panel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("X"));
    QFont big = CancelBtn->font();
    big.setPixelSize(29);
    CancelBtn->setFont(big);
    CancelBtn->setModalResult(mrCancel);
    CancelBtn->setCancel(true); // Escape anywhere in the window
    // The button is centred, (420 - 64) / 2 = 178, and placed 4 px below the last label.
    CancelBtn->setGeometry((kWidth - kButtonWidth) / 2, top + 4, kButtonWidth, kButtonHeight);
    connect(CancelBtn, &QPushButton::clicked, this, &TBuildWnd::cancelled);

    // Only the client area is ours: the window manager adds the caption and frame around it.
    const int height = CancelBtn->y() + CancelBtn->height() + kBelowButton;
    // For a bevel of 2, the labels end at 204 and the button runs from 208 to 249, so the window
    // is 249 + 8 = 257 px high.
    setFixedSize(kWidth, height);
    Panel1->setGeometry(0, 0, kWidth, height);
    // With no primary screen the window is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - height) / 2);
    }

    // Label1 and Label2 get no LabelText, so labels() does not hand them out.
    m_sourceAVI = std::make_unique<LabelText>(*SourceAVIlabel);
    m_sourceFrame = std::make_unique<LabelText>(*SourceFrameLabel);
    m_sourceTotal = std::make_unique<LabelText>(*SourceTotalLabel);
    m_comment = std::make_unique<LabelText>(*Comment);
    m_destFile = std::make_unique<LabelText>(*DestFileLabel);
    m_frame = std::make_unique<LabelText>(*FrameLabel);
    m_bytes = std::make_unique<LabelText>(*Bytes);
    m_palette = std::make_unique<LabelText>(*PalLabel);
}

TBuildWnd::~TBuildWnd() = default;

// The pointers refer to this window's members and stay valid only while the window lives.
MergeLabels TBuildWnd::labels()
{
    MergeLabels labels;
    labels.SourceAVIlabel = m_sourceAVI.get();
    labels.SourceFrameLabel = m_sourceFrame.get();
    labels.SourceTotalLabel = m_sourceTotal.get();
    labels.Comment = m_comment.get();
    labels.DestFileLabel = m_destFile.get();
    labels.FrameLabel = m_frame.get();
    labels.Bytes = m_bytes.get();
    labels.PalLabel = m_palette.get();
    return labels;
}

void TBuildWnd::closeEvent(QCloseEvent* event)
{
    // The build owns the window's life: closing it from the frame stops the build, which then
    // closes the window itself.
    event->ignore();
    // Ignoring the event keeps the window open; this is the same signal the cancel button emits.
    emit cancelled();
}
