/*
 * Builds the main window: a file browser (drive box, folder list, file list, filter box) selects
 * the source movie, a label shows what readSourceFacts finds in it, and three buttons start the
 * job's Compress, MergeSound and MergeSoundAndCompress operations through runOperation. While
 * PackJob::Run saves, the window's showProgress, setGauge, processMessages and spawnChecked serve
 * the job: the button panel is swapped for the gauge and cancel button, and events keep flowing.
 * m_running blocks drops, double clicks and button mnemonics from starting a second operation. A
 * close during a save is put off until the operation finishes.
 */
#include "compressor/ui/form1.h"

#include "components/abitbtn.h"
#include "components/acheck.h"
#include "components/alignlayout.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrfilelistbox.h"
#include "components/mrfiltercombobox.h"
#include "components/mrpanel.h"
#include "merger/sourcefacts.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <sys/utsname.h>

namespace {

// The size the panels are created at and the window starts at; docking then fits them to the real
// window.
constexpr int kDesignWidth = 278;
constexpr int kDesignHeight = 400;
constexpr int kButtonPanelHeight = 41;
constexpr int kProgressPanelHeight = 37;
constexpr int kDirectoryListHeight = 70;
constexpr int kCancelWidth = 84;
constexpr int kEdgeGrip = 8;           // pixels from an edge that drag it
constexpr int kNarrowestBrowser = 160; // the browser's right edge cannot be dragged closer than this
constexpr int kGlyphSide = 20;

// The same "submenu|item" string both builds the menu item and later finds its action, so the two
// cannot drift apart.
constexpr std::string_view kAboutPackreel = "PopupMenu1|About Packreel";
// The pop-up menu of the panels and buttons.
constexpr MenuItem kPopupMenu[] = {{kAboutPackreel}};

const char* const kCompressHint = "Compress + Save";
const char* const kMergeHint = "Merge with wave file + Save (Full Frames Uncompressed)";
const char* const kMergeCompressHint = "Merge with wave file + compress + save";
const char* const kDriveHint = "The drive where the AVI is located.";
const char* const kDirectoryHint = "The directory where the AVI is located.";
const char* const kFileListHint = "Where to select the source AVI.";
const char* const kSpawnHint = "Start the multimedia player with the new AVI after compressing?";
const char* const kFilter = "AVI (*.AVI)|*.AVI|All files (*.*)|*.*";

enum class GlyphKind { Compress, Merge, MergeCompress };

// A strip of film: a dark frame with sprocket holes down both sides.
void paintFilm(QPainter& painter, const QRectF& area)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 48));
    painter.drawRect(area);
    painter.setBrush(QColor(250, 250, 240));
    // Sets 2×2 holes every 4 px, 1 px in from each side. For a 20 px high strip the holes sit at y
    // 1.5, 5.5, 9.5, 13.5 and 17.5, five per side.
    for (qreal y = area.top() + 1.5; y + 2 <= area.bottom(); y += 4) {
        painter.drawRect(QRectF(area.left() + 1, y, 2, 2));
        painter.drawRect(QRectF(area.right() - 3, y, 2, 2));
    }
    painter.setBrush(QColor(90, 160, 230));
    // The picture area is inset 5 px on each side, which keeps it clear of both hole columns.
    painter.drawRect(area.adjusted(5, 3, -5, -3));
}

// Two arrowheads pointing at each other: the frames squeezed.
void paintSqueeze(QPainter& painter, qreal y, qreal left, qreal right)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    // The two tips stop 1 px short of the middle on each side; with left 0 and right 20 they point
    // at x 9 and x 11.
    const qreal middle = (left + right) / 2;
    painter.drawPolygon(QPolygonF({QPointF(left, y - 4), QPointF(middle - 1, y), QPointF(left, y + 4)}));
    painter.drawPolygon(QPolygonF({QPointF(right, y - 4), QPointF(middle + 1, y), QPointF(right, y + 4)}));
}

// A sound wave across the bottom of the glyph.
void paintWave(QPainter& painter, qreal top, qreal height)
{
    QPainterPath wave;
    const qreal middle = top + height / 2;
    wave.moveTo(0, middle);
    for (int x = 1; x <= kGlyphSide; ++x)
        wave.lineTo(x, middle - height / 2 * std::sin(x * 3.14159265 / 4.0));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(20, 130, 40), 2));
    painter.drawPath(wave);
}

// The operation's picture, drawn here so that the buttons need no image files.
QPixmap operationGlyph(GlyphKind kind)
{
    QPixmap glyph(kGlyphSide, kGlyphSide);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case GlyphKind::Compress:
        paintFilm(painter, QRectF(3, 0, 14, 20));
        paintSqueeze(painter, 10, 0, 20);
        break;
    case GlyphKind::Merge:
        paintFilm(painter, QRectF(3, 0, 14, 12));
        paintWave(painter, 13, 6);
        break;
    case GlyphKind::MergeCompress:
        paintFilm(painter, QRectF(3, 0, 14, 12));
        paintSqueeze(painter, 6, 0, 20);
        paintWave(painter, 13, 6);
        break;
    }
    // Ends the painting before the pixmap is returned, so the copy holds the finished picture.
    painter.end();
    return glyph;
}

// "6.1" from the running kernel's release ("6.1.0-18-amd64"): major and minor number.
QString kernelVersion()
{
    utsname names{};
    if (uname(&names) != 0)
        return QStringLiteral("unknown");
    const QString release = QString::fromLocal8Bit(names.release);
    const QStringList parts = release.split(QLatin1Char('.'));
    // A release without a dot is returned whole.
    if (parts.size() < 2)
        return release;
    QString minor;
    // Keeps only the leading digits of the second part, so "15-rc2" gives "15". A part that starts
    // with a non-digit gives "0".
    for (const QChar c : parts[1]) {
        if (!c.isDigit())
            break;
        minor += c;
    }
    return parts[0] + QLatin1Char('.') + (minor.isEmpty() ? QStringLiteral("0") : minor);
}

QString lengthText(double seconds)
{
    if (seconds < 60)
        return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
    const auto minutes = static_cast<long long>(seconds / 60);
    // 75.5 seconds gives 1 whole minute and 15.5 left over, shown as "1 min 15.5 s".
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds - 60.0 * static_cast<double>(minutes), 0, 'f', 1);
}

QString rateText(double framesPerSecond)
{
    // Whole rates without decimals, others with at most two ("29.97").
    if (std::fabs(framesPerSecond - std::round(framesPerSecond)) < 0.005)
        return QString::number(std::lround(framesPerSecond));
    return QString::number(framesPerSecond, 'f', 2);
}

// What the movie is, in three lines: the video's kind, its length, the sound. A number and its
// unit stay together when a narrow window wraps the lines.
QString factsText(const SourceFacts& facts)
{
    // For a file without video, the label shows the reader's explanation instead.
    if (!facts.hasVideo())
        return QString::fromStdString(facts.problem);
    // A no-break space: it goes between each number and its unit, and replaces the spaces inside
    // the length text.
    const QChar joint(0x00A0);
    QString kind =
        QStringLiteral("%1, %2x%3").arg(QString::fromStdString(facts.codecText())).arg(facts.width).arg(facts.height);
    QString length = QString::number(facts.frames) + joint +
                     (facts.frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"));
    // Without a frame rate, the rate and the time length are left out, and only the frame count is
    // shown.
    if (facts.framesPerSecond > 0) {
        kind += QStringLiteral(", ") + rateText(facts.framesPerSecond) + joint + QStringLiteral("fps");
        length += QStringLiteral(", ") + lengthText(facts.seconds()).replace(QLatin1Char(' '), joint);
    }
    return kind + QLatin1Char('\n') + length + QStringLiteral("\nSound: ") + QString::fromStdString(facts.soundText());
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    QFont systemFont = font();
    // The font is set before the controls are built, so the heights that come from size hints and
    // font metrics use it.
    systemFont.setPixelSize(13);
    setFont(systemFont);
    buildControls();
    buildPopupMenu();
    resize(kDesignWidth, kDesignHeight);
    // Runs after the resize, so the window is centred at its real size.
    FormCreate();
}

TForm1::~TForm1() = default;

// ---- Building the window ------------------------------------------------------------------------

void TForm1::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(m_client);
    // Docked children keep the sizes they are given, so the panels start at the design size.
    m_client->resize(kDesignWidth, kDesignHeight);

    ButtonPanel = new TMRPanel(m_client);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->resize(kDesignWidth, kButtonPanelHeight);
    ButtonPanel->setAlign(alTop);
    const struct {
        // A reference to the member, so that assigning row.button fills ABitbtn1, ABitbtn2 or
        // ABitbtn3.
        TABitbtn*& button;
        const char* name;
        const char* caption;
        const char* hint;
        GlyphKind glyph;
        void (TForm1::*click)();
    } buttons[] = {
        {ABitbtn1, "ABitbtn1", "&Compress", kCompressHint, GlyphKind::Compress, &TForm1::ABitbtn1Click},
        {ABitbtn2, "ABitbtn2", "&Merge", kMergeHint, GlyphKind::Merge, &TForm1::ABitbtn2Click},
        {ABitbtn3, "ABitbtn3", "&Both", kMergeCompressHint, GlyphKind::MergeCompress, &TForm1::ABitbtn3Click},
    };
    for (const auto& row : buttons) {
        row.button = new TABitbtn(ButtonPanel);
        row.button->setObjectName(QString::fromLatin1(row.name));
        row.button->setText(QString::fromLatin1(row.caption));
        row.button->setToolTip(QString::fromLatin1(row.hint));
        row.button->setGlyph(operationGlyph(row.glyph));
        // The buttons stay disabled until MRFileListBox1Change finds a selected file.
        row.button->setEnabled(false);
        connect(row.button, &QPushButton::clicked, this, row.click);
    }
    ButtonPanel->setOnResize([this](QWidget*) { ButtonPanelResize(); });

    MRPanel1 = new TMRPanel(m_client);
    MRPanel1->setObjectName(QStringLiteral("MRPanel1"));
    MRPanel1->resize(kDesignWidth, kProgressPanelHeight);
    // Hidden until showProgress(true); docked at the top, it takes the button panel's place when
    // the panel is hidden.
    MRPanel1->hide();
    MRPanel1->setAlign(alTop);
    CancelBtn = new TABitbtn(MRPanel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setKind(bkCancel);
    CancelBtn->setToolTip(QStringLiteral("Stop saving the new AVI."));
    CancelBtn->resize(kCancelWidth, kProgressPanelHeight);
    CancelBtn->setAlign(alRight);
    connect(CancelBtn, &QPushButton::clicked, this, &TForm1::CancelBtnClick);
    Gauge1 = new QProgressBar(MRPanel1);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    // Red on black whatever the desktop's style draws bars with.
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { background: black; color: white; border: none; }"
                                         "QProgressBar::chunk { background: red; }"));
    AlignLayout::setAlign(Gauge1, alClient);

    Spawn = new TACheck(m_client);
    Spawn->setObjectName(QStringLiteral("Spawn"));
    Spawn->setText(QStringLiteral("Spawn"));
    Spawn->setToolTip(QString::fromLatin1(kSpawnHint));
    Spawn->setChecked(true);
    Spawn->resize(kDesignWidth, Spawn->sizeHint().height() + 4);
    // Created before the browser, so the bottom dock is taken before alClient hands MRPanel2 the
    // rest.
    Spawn->setAlign(alBottom);

    MRPanel2 = new TMRPanel(m_client);
    MRPanel2->setObjectName(QStringLiteral("MRPanel2"));
    MRPanel2->resize(kDesignWidth, kDesignHeight);
    MRPanel2->setMinimumWidth(kNarrowestBrowser);
    MRPanel2->setAlign(alClient);
    MRPanel2->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        // Within 8 px of the right edge (x > 270 at width 278), the pointer reports the right
        // border, so the edge can be dragged; eventFilter turns that drag into a wider or narrower
        // window.
        if (message.x > MRPanel2->width() - kEdgeGrip)
            message.result = HTRIGHT;
        return message;
    });
    // After the layout's own watcher, so that this one sees a dragged width first.
    MRPanel2->installEventFilter(this);

    Label2 = new QLabel(QStringLiteral("Source AVI:"), MRPanel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->resize(kDesignWidth, Label2->sizeHint().height() + 2);
    AlignLayout::setAlign(Label2, alTop);

    MRDriveCombobox1 = new TMRDriveCombobox(MRPanel2);
    MRDriveCombobox1->setObjectName(QStringLiteral("MRDriveCombobox1"));
    MRDriveCombobox1->setToolTip(QString::fromLatin1(kDriveHint));
    MRDriveCombobox1->resize(kDesignWidth, MRDriveCombobox1->sizeHint().height());
    MRDriveCombobox1->setAlign(alTop);

    MRDirectoryListbox1 = new TMRDirectoryListbox(MRPanel2);
    MRDirectoryListbox1->setObjectName(QStringLiteral("MRDirectoryListbox1"));
    MRDirectoryListbox1->setToolTip(QString::fromLatin1(kDirectoryHint));
    MRDirectoryListbox1->resize(kDesignWidth, kDirectoryListHeight);
    MRDirectoryListbox1->setAlign(alTop);
    // Its lower edge drags like a splitter; the file list below follows through the docking.
    MRDirectoryListbox1->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        // Within 8 px of the list's lower edge, the pointer reports the bottom border, so the
        // list's height can be dragged.
        if (message.y > MRDirectoryListbox1->height() - kEdgeGrip)
            message.result = HTBOTTOM;
        return message;
    });

    // Bottom controls dock from the bottom up: the filter box below the facts of the movie.
    MRFilterCombobox1 = new TMRFilterCombobox(MRPanel2);
    MRFilterCombobox1->setObjectName(QStringLiteral("MRFilterCombobox1"));
    MRFilterCombobox1->resize(kDesignWidth, MRFilterCombobox1->sizeHint().height());
    MRFilterCombobox1->setAlign(alBottom);

    FactsLabel = new QLabel(MRPanel2);
    FactsLabel->setObjectName(QStringLiteral("FactsLabel"));
    FactsLabel->setTextFormat(Qt::PlainText);
    FactsLabel->setWordWrap(true);
    FactsLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FactsLabel->setContentsMargins(4, 2, 4, 2);
    FactsLabel->setToolTip(QStringLiteral("What the selected AVI holds."));
    // Starts with room for three lines plus its margins; fitFactsLabel adjusts it to the wrapped
    // text.
    FactsLabel->resize(kDesignWidth, 3 * FactsLabel->fontMetrics().lineSpacing() + 6);
    AlignLayout::setAlign(FactsLabel, alBottom);
    // A new panel width changes how the lines wrap, so the label's height is computed again.
    MRPanel2->setOnResize([this](QWidget*) { fitFactsLabel(); });

    MRFileListBox1 = new TMRFileListBox(MRPanel2);
    MRFileListBox1->setObjectName(QStringLiteral("MRFileListBox1"));
    MRFileListBox1->setToolTip(QString::fromLatin1(kFileListHint));
    MRFileListBox1->setMask(QStringLiteral("*.AVI"));
    MRFileListBox1->setAlign(alClient);
    connect(MRFileListBox1, &TFileListBox::changed, this, &TForm1::MRFileListBox1Change);
    // A new folder or mask empties the selection without a selection signal.
    connect(MRFileListBox1->model(), &QAbstractItemModel::modelReset, this, &TForm1::MRFileListBox1Change);
    connect(MRFileListBox1, &QAbstractItemView::doubleClicked, this, [this] {
        // A double click only runs Compress when the buttons can be used: not without a selection,
        // and not while the button panel is hidden by a save.
        if (ABitbtn1->isEnabled() && ABitbtn1->isVisible())
            ABitbtn1Click();
    });

    MRDriveCombobox1->setDirList(MRDirectoryListbox1);
    MRDirectoryListbox1->setFileList(MRFileListBox1);
    MRFilterCombobox1->setFilter(QString::fromLatin1(kFilter));
    MRFilterCombobox1->setFileList(MRFileListBox1);
}

void TForm1::buildPopupMenu()
{
    m_popups = MenuBuilder::buildPopups(*this, kPopupMenu);
    PopupMenu1 = m_popups.submenu("PopupMenu1");
    connect(m_popups.action(kAboutPackreel), &QAction::triggered, this, &TForm1::AboutPackreel1Click);
    for (QWidget* owner :
         std::initializer_list<QWidget*>{ButtonPanel, ABitbtn1, ABitbtn2, ABitbtn3, MRPanel1, CancelBtn, MRPanel2}) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this, owner](const QPoint& at) { PopupMenu1->popup(owner->mapToGlobal(at)); });
    }
}

void TForm1::FormCreate()
{
    setWindowTitle(QStringLiteral("Packreel"));
    setAcceptDrops(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The offset is kept at zero or more, so a window larger than the screen starts at the
        // top-left of the usable area and never off it.
        move(area.x() + std::max(0, (area.width() - width()) / 2),
             area.y() + std::max(0, (area.height() - height()) / 2));
    }
    ButtonPanelResize();
    // Sets the buttons' state and the facts label's text for a list that may start with no
    // selection.
    MRFileListBox1Change();
}

// ---- The browser --------------------------------------------------------------------------------

QString TForm1::selectedFile() const
{
    // Returns the first selected row joined to the list's folder, or empty when nothing is
    // selected.
    for (int row = 0; row < MRFileListBox1->count(); ++row) {
        if (MRFileListBox1->Selected(row))
            return QDir(MRFileListBox1->Directory()).filePath(MRFileListBox1->item(row));
    }
    return {};
}

void TForm1::MRFileListBox1Change()
{
    const QString file = selectedFile();
    const bool any = !file.isEmpty();
    ABitbtn1->setEnabled(any);
    ABitbtn2->setEnabled(any);
    ABitbtn3->setEnabled(any);
    showFacts(file);
}

void TForm1::showFacts(const QString& fileName)
{
    // A click tells of the new selection and of the new current row: the file is read once.
    if (!fileName.isEmpty() && fileName == m_factsShownFor)
        return;
    // An empty name always resets the text, so clearing the selection then picking the same file
    // reads it again.
    m_factsShownFor = fileName;
    if (fileName.isEmpty())
        FactsLabel->setText(QStringLiteral("Choose the AVI to compress."));
    else
        FactsLabel->setText(factsText(readSourceFacts(fileName.toStdString())));
    fitFactsLabel();
}

void TForm1::fitFactsLabel()
{
    // As high as its wrapped lines at its width; the docking gives the file list what is left.
    if (FactsLabel == nullptr || FactsLabel->width() <= 0)
        return;
    // heightForWidth applies only because word wrap is on; a result of 0 or less leaves the
    // label's height alone.
    const int height = FactsLabel->heightForWidth(FactsLabel->width());
    if (height > 0 && height != FactsLabel->height())
        FactsLabel->resize(FactsLabel->width(), height);
}

bool TForm1::selectSource(const QString& fileName)
{
    const QFileInfo info(fileName);
    // The file is checked before the browser moves, so a bad drop leaves the folder and selection
    // as they were.
    if (!info.isFile()) {
        prompter().showMessage("File Not Found: " + fileName.toStdString());
        return false;
    }
    const SourceFacts facts = readSourceFacts(info.absoluteFilePath().toStdString());
    if (!facts.hasVideo()) {
        prompter().showMessage(fileName.toStdString() + " cannot be compressed: " + facts.problem + ".");
        return false;
    }
    MRDirectoryListbox1->setDirectory(info.absolutePath());
    const auto rowOf = [this, &info] { return MRFileListBox1->Items().indexOf(info.fileName()); };
    int row = rowOf();
    if (row < 0) {
        // A movie whose name the mask hides ("clip.avi.bak"): all files are shown instead.
        for (int entry = 0; entry < MRFilterCombobox1->count() && row < 0; ++entry) {
            MRFilterCombobox1->setCurrentIndex(entry);
            row = rowOf();
        }
    }
    if (row < 0) {
        prompter().showMessage(fileName.toStdString() + " cannot be shown in the file list.");
        return false;
    }
    // Selecting the row sends the list's change signal, which enables the buttons and shows the
    // facts.
    MRFileListBox1->setItemIndex(row);
    MRFileListBox1->scrollTo(MRFileListBox1->model()->index(row, 0));
    return true;
}

void TForm1::DropFiles(const QStringList& files)
{
    // One movie at a time: the first dropped file is the one to work on.
    if (m_running || files.isEmpty())
        return;
    selectSource(files.front());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Only URL drops are accepted, and none during a save, so the pointer shows a refusal.
    if (event->mimeData()->hasUrls() && !m_running)
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList files;
    // Files that are not local are dropped here, so DropFiles only sees paths on disk.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    DropFiles(files);
}

// ---- Layout -------------------------------------------------------------------------------------

void TForm1::ButtonPanelResize()
{
    // The inner width is split three ways; for example, with a bevel of 1 and no border, (278 − 2)
    // / 3 = 92 each. Any remainder from the division is left blank at the right.
    const int width = (ButtonPanel->width() - 2 * ButtonPanel->BevelWidth() - 2 * ButtonPanel->BorderWidth()) / 3;
    const QRect inside = ButtonPanel->contentsRect();
    ABitbtn1->setGeometry(inside.left(), inside.top(), width, inside.height());
    // Each button starts where the one before ends.
    ABitbtn2->setGeometry(ABitbtn1->x() + width, inside.top(), width, inside.height());
    ABitbtn3->setGeometry(ABitbtn2->x() + width, inside.top(), width, inside.height());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The browser fills the window, so dragging its right edge drags the window's: a width the
    // docking did not give it (which is always the client's whole width) came from the drag.
    if (watched == MRPanel2 && event->type() == QEvent::Resize && isVisible()) {
        const int room = m_client->contentsRect().width();
        const int dragged = MRPanel2->width();
        // For example, a client 278 wide with the panel dragged to 300 widens the window by 22,
        // and the docking then gives the panel the 300 back; a drag to 250 narrows it by 28.
        // MRPanel2's minimum width stops it at 160.
        if (dragged != room && room > 0)
            resize(width() + dragged - room, height());
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Operations ---------------------------------------------------------------------------------

void TForm1::ABitbtn1Click()
{
    runOperation(PackOperation::Compress);
}

void TForm1::ABitbtn2Click()
{
    runOperation(PackOperation::MergeSound);
}

void TForm1::ABitbtn3Click()
{
    runOperation(PackOperation::MergeSoundAndCompress);
}

void TForm1::CancelBtnClick()
{
    m_job.SaveCancelled = true;
}

void TForm1::runOperation(PackOperation operation)
{
    // A button's mnemonic must not start a second operation from inside the first one's events.
    if (m_running)
        return;
    const QString source = selectedFile();
    if (source.isEmpty())
        return;
    m_running = true;
    m_job.Run(operation, source.toStdString());
    // Cleared only after Run has returned, so a close requested during the save is handled below.
    m_running = false;
    // The new movie may lie beside the source: the list is read again, the source kept selected.
    const QFileInfo info(source);
    // Rescanning only when the list shows the source's folder keeps the browser where the user
    // left it otherwise.
    if (QDir(MRFileListBox1->Directory()) == info.absoluteDir()) {
        MRFileListBox1->rescan();
        const int row = MRFileListBox1->Items().indexOf(info.fileName());
        if (row >= 0)
            MRFileListBox1->setItemIndex(row);
    }
    // Set by closeEvent during the save; the close now goes through, since m_running is false.
    if (m_closeAfterSave)
        close();
}

void TForm1::showProgress(bool on)
{
    ButtonPanel->setVisible(!on);
    MRPanel1->setVisible(on);
    // Starts at 0 whether the panel is being shown or hidden, so a new save never shows the last
    // one's figure.
    Gauge1->setValue(0);
}

void TForm1::setGauge(int percent)
{
    // Values outside 0..100 are clamped to the gauge's range. repaint draws at once, because the
    // save gives the event loop a turn only at its progress calls.
    Gauge1->setValue(std::clamp(percent, 0, 100));
    Gauge1->repaint();
}

void TForm1::processMessages()
{
    // The cancel button's click, repaints and a close all run inside this call, in the middle of
    // the save.
    QApplication::processEvents();
}

bool TForm1::spawnChecked()
{
    return Spawn->isChecked();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // m_running stays true for the whole Run, including its dialogs, so a close during them is
    // also put off until the operation finishes.
    if (m_running) {
        // Leaving in the middle of a save: it stops at its next progress call and the window
        // closes once the operation has cleaned up.
        m_closeAfterSave = true;
        m_job.SaveCancelled = true;
        // The window stays open for now; runOperation closes it once Run has released its files.
        event->ignore();
        return;
    }
    // No more drops are accepted once the window is closing.
    setAcceptDrops(false);
    event->accept();
}

// ---- About --------------------------------------------------------------------------------------

QString TForm1::aboutText() const
{
    // The version is the application's own, and the system line comes from the running kernel's
    // release as kernelVersion reads it.
    return QStringLiteral("Packreel\nVersion %1\nLinux %2")
        .arg(QCoreApplication::applicationVersion(), kernelVersion());
}

void TForm1::AboutPackreel1Click()
{
    prompter().showMessage(aboutText().toStdString());
}
