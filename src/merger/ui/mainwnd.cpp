/*
 * Runs the main window of a movie joiner. The constructor builds the controls and menus, binds the
 * menu items, then reads the settings file. Every change to the list of movies goes through
 * listChanged, which redraws the box, enables or disables the build items and recomputes the total
 * line. Each listed name's facts are read once and cached in m_facts. Builds run in m_maker, which
 * calls back through the MergeHost methods to switch build mode, pump events and create, show and
 * close the progress window. closeEvent defers a close asked for during a build until MakeMovie
 * returns.
 */
#include "merger/ui/mainwnd.h"

#include "builder/listeditmodel.h"
#include "components/abitbtn.h"
#include "components/applicationhints.h"
#include "components/aspinedit.h"
#include "components/lbedit.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrfilelistbox.h"
#include "components/mrpanel.h"
#include "merger/mergecommands.h"
#include "merger/mergelistfile.h"
#include "merger/ui/buildwnd.h"
#include "merger/ui/mainwndmenus.h"
#include "platform/avifile.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>

namespace {

using namespace mainwndmenu;

// Starting window size, replaced in FormCreate by the size the settings file holds.
constexpr int kDesignWidth = 383;
constexpr int kDesignHeight = 382;
// Initial height of the folder list; its lower edge can be dragged to change it.
constexpr int kDirectoryListHeight = 97;
// Each spin row is 28 pixels high, with a 56-pixel caption column before the spin box.
constexpr int kRowHeight = 28;
constexpr int kRowCaptionWidth = 56;
constexpr int kEdgeGrip = 8; // pixels from an edge that drag it
// The browser panel keeps at least this much of the window for the list beside it.
constexpr int kListRoom = 60;

// Dialog filters are "description|pattern" pairs, all joined by "|".
const char* const kListFilter = "File List (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*";
const char* const kSaveListFilter = "File List (*.LST) |*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*";

// Tooltip texts for the browser, the add button, the list and the three spins.
const char* const kDirectoryHint = "The directory where an AVI file is located";
const char* const kFileListHint =
    "The list of avi file in the directory.\nHere you can select an AVI\nto add to the merge list.";
const char* const kAddHint = "This button adds the AVI to merge list\nonce you select an AVI above.";
const char* const kListHint = "This is the list of AVI files you wish make a new one from (video only).\n"
                              "To make the new AVI goto the \"Make\" menu.";
const char* const kFpsHint = "This sets the FPS (frames per second) for the AVI";
const char* const kWidthHint =
    "\"Width\" sets the width for the AVI\nIf you choose 0, then the first AVI's width\nwill be used when making "
    "the new AVI.";
const char* const kHeightHint =
    "\"Height\" sets the height for the AVI\nIf you select 0, then the first AVI's height\nwill be used when "
    "making the new AVI.";

// The menus a build switches off.
constexpr std::string_view kBusyMenus[] = {kProject, kList};

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The window caption as the label a list file is read onto.
class CaptionText : public TextLabel {
public:
    // Holds only a reference, so the window must outlive this object; the list-file reader writes
    // its progress into the window title through it.
    explicit CaptionText(QWidget& window) : m_window(window) {}
    void setText(const std::string& text) override { m_window.setWindowTitle(fromStd(text)); }
    std::string text() const override { return m_window.windowTitle().toStdString(); }

private:
    QWidget& m_window;
};

// Paints each list item as the frame list box does, with a second line below the name that says
// what the movie is (or why it cannot be joined), inside the same raised button.
class SourceFactsDelegate : public QStyledItemDelegate {
public:
    // Parented to the box so that Qt deletes it with the box. It stores the box's current
    // delegate, so it must be constructed before setItemDelegate replaces that delegate.
    SourceFactsDelegate(TLBEdit& box, std::function<QString(int row)> factsOf)
        : QStyledItemDelegate(&box), m_box(box), m_inner(box.itemDelegate()), m_factsOf(std::move(factsOf))
    {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Full viewport width and one name row plus the facts line; for example, itemHeight 30 and
        // a facts font 12 pixels high give 30 + 14 = 44.
        return {m_box.viewport()->width(), m_box.itemHeight() + factsHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The box's own delegate paints the name in the upper part only, capped at itemHeight.
        QStyleOptionViewItem upper(option);
        upper.rect.setHeight(std::min(m_box.itemHeight(), option.rect.height()));
        m_inner->paint(painter, upper, index);

        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = m_box.palette();
        const QColor fill = palette.color(selected ? QPalette::Highlight : QPalette::Button);
        const int left = option.rect.left();
        const int right = option.rect.left() + option.rect.width();
        const int bottom = option.rect.top() + option.rect.height();
        const int joint = upper.rect.top() + upper.rect.height(); // first row of the second line
        // At least 1, so the fill below still overlaps the name's lower edge when the border width
        // is 0.
        const int pen = std::max<int>(1, m_box.BTNBorderWidth);

        painter->save();
        painter->setClipRect(option.rect);
        // Over the name's lower edge too, so that name and second line make one button.
        painter->fillRect(QRect(left, joint - pen, right - left, bottom - joint + pen), fill);
        // Unselected items get raised edges (white on the left, black on the right and bottom)
        // that continue the name's button; a selected item is a flat highlight.
        if (!selected) {
            QPen line(Qt::white);
            line.setWidth(m_box.BTNBorderWidth);
            painter->setPen(line);
            painter->drawLine(QPoint(left, joint - pen), QPoint(left, bottom));
            line.setColor(Qt::black);
            painter->setPen(line);
            painter->drawPolyline(
                QPolygon({QPoint(right - 1, joint - pen), QPoint(right - 1, bottom - 1), QPoint(left, bottom - 1)}));
        }
        const QFont font = factsFont();
        painter->setFont(font);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        // Inset 16 pixels on the left and 6 on the right, starting 2 pixels above the overlap so
        // the two lines sit close together.
        const QRect textRect(left + 16, joint - pen - 2, right - left - 22, QFontMetrics(font).height());
        // Too long a summary is cut with an ellipsis to fit the rectangle's width.
        const QString text = QFontMetrics(font).elidedText(m_factsOf(index.row()), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        painter->restore();
    }

private:
    QFont factsFont() const
    {
        QFont font = m_box.font();
        font.setBold(false);
        // One pixel smaller than the box font when that font is sized in pixels. Otherwise
        // pixelSize() is not positive and 10 is used. Never below 8: 11 gives 10, and 8 stays 8.
        font.setPixelSize(std::max(8, font.pixelSize() > 0 ? font.pixelSize() - 1 : 10));
        return font;
    }
    // Two pixels of padding below the facts text.
    int factsHeight() const { return QFontMetrics(factsFont()).height() + 2; }

    TLBEdit& m_box;
    QAbstractItemDelegate* m_inner; // the box's own delegate, still its child
    std::function<QString(int row)> m_factsOf;
};

// Case-insensitive ordering, so "abc" sorts before "ABD". Each char is cast to unsigned char
// because std::tolower is undefined for negative values other than EOF.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// `name` in `folder`, with one "/" between them.
std::string inFolder(const QString& folder, const QString& name)
{
    // Adds the slash only when it is missing: "/m" + "a.avi" and "/m/" + "a.avi" both give
    // "/m/a.avi".
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')).toStdString() + name.toStdString();
}

} // namespace

// The order matters. The AVI library is initialised before anything reads a movie, bindMenus needs
// the actions buildMenus created, and FormCreate needs both the spins and the menu actions.
TMainWnd::TMainWnd(QWidget* parent) : QMainWindow(parent)
{
    AVIFileInit();
    setObjectName(QStringLiteral("MainWnd"));
    buildControls();
    buildMenus();
    bindMenus();
    resize(kDesignWidth, kDesignHeight);
    FormCreate();
}

TMainWnd::~TMainWnd()
{
    // m_buildWnd is a QPointer, so it is null if the window is already gone; deleting null does
    // nothing. The window is deleted before the AVI library shuts down.
    delete m_buildWnd;
    AVIFileExit();
}

// ---- Building the window ------------------------------------------------------------------------

void TMainWnd::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);
    // Docked children keep the sizes they are given, so the panels start at the design size.
    client->resize(kDesignWidth, kDesignHeight);

    DOSPanel = new TMRPanel(client);
    DOSPanel->setObjectName(QStringLiteral("DOSPanel"));
    // Borders are 5 pixels wide. At this point m_options still holds its defaults, because
    // FormCreate reads the file later.
    DOSPanel->setBorderWidth(5); // the strip beside the browser that drags its width
    DOSPanel->resize(m_options.DOSPanel, kDesignHeight);
    DOSPanel->setAlign(alLeft);
    // A press within 8 pixels of the right edge is reported as the right border, so dragging it
    // resizes the browser; at width 150 that means x > 142.
    DOSPanel->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        if (message.x > DOSPanel->width() - kEdgeGrip)
            message.result = HTRIGHT;
        return message;
    });

    // The drive combo feeds the folder list, which feeds the file list (wired at 293–294). Docking
    // stacks them: combo and folders at the top, the Add button at the bottom, and the file list
    // filling the rest.
    MRDriveCombobox1 = new TMRDriveCombobox(DOSPanel);
    MRDriveCombobox1->setObjectName(QStringLiteral("MRDriveCombobox1"));
    MRDriveCombobox1->resize(m_options.DOSPanel, MRDriveCombobox1->sizeHint().height());
    MRDriveCombobox1->setAlign(alTop);

    DirectoryListbox = new TMRDirectoryListbox(DOSPanel);
    DirectoryListbox->setObjectName(QStringLiteral("DirectoryListbox"));
    DirectoryListbox->setToolTip(QString::fromLatin1(kDirectoryHint));
    DirectoryListbox->resize(m_options.DOSPanel, kDirectoryListHeight);
    DirectoryListbox->setAlign(alTop);
    // Its lower edge drags like a splitter; the file list below follows through the docking.
    DirectoryListbox->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        if (message.y > DirectoryListbox->height() - kEdgeGrip)
            message.result = HTBOTTOM;
        return message;
    });

    ABitbtn1 = new TABitbtn(DOSPanel);
    ABitbtn1->setObjectName(QStringLiteral("ABitbtn1"));
    ABitbtn1->setText(QStringLiteral("&Add"));
    ABitbtn1->setToolTip(QString::fromLatin1(kAddHint));
    ABitbtn1->resize(m_options.DOSPanel, ABitbtn1->sizeHint().height());
    ABitbtn1->setAlign(alBottom);
    connect(ABitbtn1, &QPushButton::clicked, this, &TMainWnd::ABitbtn1Click);

    FileListBox = new TMRFileListBox(DOSPanel);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setToolTip(QString::fromLatin1(kFileListHint));
    FileListBox->setMask(QStringLiteral("*.AVI"));
    // Several files can be selected; ABitbtn1Click adds every selected row, and so does a double
    // click.
    FileListBox->setMultiSelect(true);
    FileListBox->setAlign(alClient);
    connect(FileListBox, &QAbstractItemView::doubleClicked, this, &TMainWnd::ABitbtn1Click);

    MRDriveCombobox1->setDirList(DirectoryListbox);
    DirectoryListbox->setFileList(FileListBox);

    MRPanel2 = new TMRPanel(client);
    MRPanel2->setObjectName(QStringLiteral("MRPanel2"));
    MRPanel2->resize(kDesignWidth - m_options.DOSPanel, kDesignHeight);
    MRPanel2->setAlign(alClient);
    // The total line's wrapped height depends on its width, so it is refitted on each resize. The
    // null check covers resizes that arrive before TotalLabel exists.
    MRPanel2->setOnResize([this](QWidget*) {
        if (TotalLabel != nullptr)
            fitTotalLabel();
    });

    AVIFPSPanel = spinRow("AVIFPSPanel", "FPS     :", FPSSpin, SplicerySettings::kLowestFps,
                          SplicerySettings::kHighestFps);
    FPSSpin->setObjectName(QStringLiteral("FPSSpin"));
    AVIFPSPanel->setToolTip(QString::fromLatin1(kFpsHint));
    // A width or height of 0 is allowed; the hints say the first movie's size is then used.
    AVIWidthPanel = spinRow("AVIWidthPanel", "Width  :", WidthSpin, 0, SplicerySettings::kHighestMovieWidth);
    WidthSpin->setObjectName(QStringLiteral("WidthSpin"));
    AVIWidthPanel->setToolTip(QString::fromLatin1(kWidthHint));
    AVIHeightPanel = spinRow("AVIHeightPanel", "Height :", HeightSpin, 0, SplicerySettings::kHighestMovieHeight);
    HeightSpin->setObjectName(QStringLiteral("HeightSpin"));
    AVIHeightPanel->setToolTip(QString::fromLatin1(kHeightHint));
    FPSSpin->setValue(m_options.FPS);
    // Connected after the initial value is set, and the total is recomputed at each later change
    // of rate.
    connect(FPSSpin, &QSpinBox::valueChanged, this, &TMainWnd::showMovieLength);

    TotalLabel = new QLabel(MRPanel2);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    TotalLabel->setTextFormat(Qt::PlainText);
    TotalLabel->setAlignment(Qt::AlignCenter);
    TotalLabel->setWordWrap(true);
    TotalLabel->setToolTip(QStringLiteral("The new movie: its frames and its length at the chosen rate"));
    TotalLabel->resize(kDesignWidth, TotalLabel->sizeHint().height() + 4);
    AlignLayout::setAlign(TotalLabel, alTop);

    LBEdit1 = new TLBEdit(MRPanel2);
    LBEdit1->setObjectName(QStringLiteral("LBEdit1"));
    LBEdit1->BTNBorderWidth = 1;
    LBEdit1->ExtraHeight = 16;
    QPalette face = LBEdit1->palette();
    // The list background takes the button colour, so the items read as buttons on a plain face.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    LBEdit1->setPalette(face);
    QFont listFont = LBEdit1->font();
    listFont.setPixelSize(11);
    listFont.setBold(true);
    LBEdit1->setFont(listFont);
    LBEdit1->setToolTip(QString::fromLatin1(kListHint));
    // The facts line of each row comes from factsText, which reads that row's name's facts lazily.
    LBEdit1->setItemDelegate(new SourceFactsDelegate(*LBEdit1, [this](int row) { return factsText(row); }));
    AlignLayout::setAlign(LBEdit1, alClient);
}

// Creates the spin through the out parameter. The caption sits at x 6; the spin at x 64, centred
// vertically: (28 − 22) / 2 = 3 for a 22-pixel spin.
TMRPanel* TMainWnd::spinRow(const char* name, const char* caption, TASpinEdit*& spin, int lowest, int highest)
{
    auto* row = new TMRPanel(MRPanel2);
    row->setObjectName(QString::fromLatin1(name));
    row->resize(kDesignWidth, kRowHeight);
    row->setAlign(alTop);
    auto* label = new QLabel(QString::fromLatin1(caption), row);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(6, 0, kRowCaptionWidth, kRowHeight);
    spin = new TASpinEdit(row);
    spin->setMinValue(lowest);
    spin->setMaxValue(highest);
    spin->setGeometry(kRowCaptionWidth + 8, (kRowHeight - spin->sizeHint().height()) / 2, 90,
                      spin->sizeHint().height());
    return row;
}

void TMainWnd::buildMenus()
{
    m_menus = MenuBuilder::build(*menuBar(), mainWndMenuBar());
    // The Make menu re-evaluates which build items are enabled each time it opens.
    connect(m_menus.submenu(kMake), &QMenu::aboutToShow, this, &TMainWnd::Make1Click);
}

void TMainWnd::bindMenus()
{
    // The handler is connected to the action's triggered signal, so it may take the checked flag
    // or ignore it.
    const auto bind = [this](std::string_view path, auto handler) {
        connect(m_menus.action(path), &QAction::triggered, this, handler);
    };
    for (const MergeCommand& command : mergeCommands()) {
        // Stores a pointer into the table that mergeCommands returns; each build item therefore
        // depends on that table staying where it is for as long as the window exists.
        const MergeCommand* row = &command;
        bind(command.menu, [this, row] { MakeMovie(*row); });
    }

    bind(kStartNewProject, [this] { Clear1Click(); });
    bind(kOpenFileList, [this] { Openfilelist1Click(); });
    bind(kSaveFileList, [this] { Savefilelist1Click(); });
    bind(kExit, [this] { close(); });

    // The list commands as the list box offers them; the pastes at either end keep the earlier
    // selection, and the pasted items join it.
    struct Edit {
        std::string_view path;
        void (TLBEdit::*edit)();
    };
    // Member-function pointers; each edit is followed by listChanged so the facts, build items and
    // total follow the new list.
    const Edit edits[] = {
        {kCut, &TLBEdit::CutSelection},       {kCopy, &TLBEdit::CopySelection},
        {kPaste, &TLBEdit::PasteAtCurrent},   {kDelete, &TLBEdit::DeleteSelection},
        {kSelectAll, &TLBEdit::SelectAll},    {kSelectNone, &TLBEdit::SelectNone},
        {kReverseSelection, &TLBEdit::ReverseSelection},
    };
    for (const Edit& edit : edits)
        bind(edit.path, [this, edit] {
            (LBEdit1->*edit.edit)();
            listChanged();
        });
    bind(kPasteAtBeginning, [this] {
        LBEdit1->PasteAt(0);
        listChanged();
    });
    bind(kPasteAtEnd, [this] {
        // Pasting at the current count appends after the last item.
        LBEdit1->PasteAt(items().count());
        listChanged();
    });
    bind(kReverseList, [this] { Reverselist1Click(); });
    bind(kSortList, [this] { Sortlist1Click(); });
    bind(kClear, [this] { Clear1Click(); });

    // Each option item flips its option with its check mark.
    bind(kWritePaletteChanges, [this](bool checked) { m_options.ColorPalettes = m_maker.WritePalettes = checked; });
    bind(kAutoPlay, [this](bool checked) { m_options.Spawn = m_maker.AutoPlay = checked; });
    // Checked: the save dialog asks before replacing a file; the file keeps "overwrite silently".
    bind(kOverwriteWarnings, [this](bool checked) {
        m_maker.OverwriteWarnings = checked;
        m_options.Overwrite = !checked;
    });
    bind(kHints, [this](bool checked) { setHints(checked); });

    bind(kAbout, [] {
        prompter().showMessage("Splicery\nVersion " + QCoreApplication::applicationVersion().toStdString());
    });
}

// Without an ApplicationHints object under the application, only the option and the check mark
// change.
void TMainWnd::setHints(bool on)
{
    m_options.Hints = on;
    m_menus.action(kHints)->setChecked(on);
    if (auto* hints = qApp->findChild<ApplicationHints*>())
        hints->setShowHint(on);
}

// Loads the settings into the spins, the menu check marks and the maker's flags, then sizes and
// places the window.
void TMainWnd::FormCreate()
{
    try {
        Profile profile{std::string(kSpliceryProfileName)};
        m_options = SplicerySettings::read(profile);
    } catch (const std::exception&) {
        // A file that cannot be read gives the defaults, as a missing one does.
        m_options = SplicerySettings{};
    }
    setHints(m_options.Hints);
    FPSSpin->setValue(m_options.FPS);
    WidthSpin->setValue(m_options.AVIWidth);
    HeightSpin->setValue(m_options.AVIHeight);
    m_menus.action(kOverwriteWarnings)->setChecked(!m_options.Overwrite);
    m_maker.OverwriteWarnings = !m_options.Overwrite;
    m_menus.action(kAutoPlay)->setChecked(m_options.Spawn);
    m_maker.AutoPlay = m_options.Spawn;
    m_menus.action(kWritePaletteChanges)->setChecked(m_options.ColorPalettes);
    m_maker.WritePalettes = m_options.ColorPalettes;

    // The browser width is clamped between kSmallestPanel and Width − 60; with Width 400, a stored
    // 500 becomes 340. The max keeps the upper bound at or above the lower one, which std::clamp
    // requires.
    resize(m_options.Width, m_options.Height);
    // The list keeps some room beside the browser, whatever the file says.
    DOSPanel->resize(std::clamp(m_options.DOSPanel, SplicerySettings::kSmallestPanel,
                                std::max(SplicerySettings::kSmallestPanel, m_options.Width - kListRoom)),
                     DOSPanel->height());
    // Centred in the primary screen's free area: for 1920 wide and 400 wide, x = 760. The max(0,
    // …) keeps the top-left corner on screen when the window is larger than the area.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + std::max(0, (area.width() - width()) / 2), area.y() + std::max(0, (area.height() - height()) / 2));
    }
    setWindowTitle(QStringLiteral("Splicery"));
    // Sets the starting state: with an empty list the build items are disabled and the total reads
    // 0 frames.
    listChanged();
}

// FPS is not taken from the spin here, so the options keep the rate they already hold.
void TMainWnd::collectSettings()
{
    m_options.Width = width();
    m_options.Height = height();
    m_options.DOSPanel = DOSPanel->width();
    m_options.AVIWidth = WidthSpin->value();
    m_options.AVIHeight = HeightSpin->value();
}

void TMainWnd::closeEvent(QCloseEvent* event)
{
    // m_building is set through setBuildMode. The close is refused now, and MakeMovie calls
    // close() again after the maker returns.
    if (m_building) {
        // Leaving in the middle of a build: the build stops at its next frame and finishes a
        // playable movie, then the window closes.
        m_closeAfterBuild = true;
        if (m_build != nullptr)
            m_build->Cancelled = true;
        event->ignore();
        return;
    }
    // The settings are written only on an accepted close, never during a build.
    collectSettings();
    try {
        Profile profile{std::string(kSpliceryProfileName)};
        m_options.write(profile);
    } catch (const std::exception& error) {
        // The window closes all the same.
        prompter().showMessage(error.what());
    }
    event->accept();
}

// ---- The list -----------------------------------------------------------------------------------

ListEditModel& TMainWnd::items()
{
    return LBEdit1->items();
}

// A copy of the list texts in their current order, as builds and list files take them.
std::vector<std::string> TMainWnd::itemNames() const
{
    std::vector<std::string> names;
    const ListEditModel& list = LBEdit1->items();
    names.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i)
        names.push_back(list.text(i));
    return names;
}

// Reads each name at most once. References into an unordered_map stay valid when other names are
// inserted; only erasing that name (see appendItem) invalidates them.
const SourceFacts& TMainWnd::factsOf(const std::string& name)
{
    auto found = m_facts.find(name);
    if (found == m_facts.end())
        found = m_facts.emplace(name, readSourceFacts(name)).first;
    return found->second;
}

QString TMainWnd::factsText(int row)
{
    // Rows outside the list get an empty facts line.
    if (row < 0 || row >= items().count())
        return {};
    return fromStd(factsOf(items().text(row)).summary());
}

// New items are never selected while a list file is being read (select is false there); the add
// button and command-line files select them.
void TMainWnd::appendItem(const std::string& name, bool select)
{
    // Added again, a name is looked at again: the file may have changed since.
    m_facts.erase(name);
    factsOf(name);
    ListEditModel& list = items();
    list.add(name);
    if (select)
        list.setSelected(list.count() - 1, true);
}

// The box is refreshed first, then the build items' enabled state, then the total.
void TMainWnd::listChanged()
{
    LBEdit1->itemsChanged();
    Make1Click();
    showMovieLength();
}

// Sums frames only from entries that have video and counts the rest as unusable; a rate below 1 is
// treated as 1, so there is no division by zero. For example, 250 frames at 25 fps gives "10.0 s",
// and 120 frames gives "4.80 s" because short lengths get two decimals.
void TMainWnd::showMovieLength()
{
    long long frames = 0;
    int unusable = 0;
    for (int i = 0; i < items().count(); ++i) {
        const SourceFacts& facts = factsOf(items().text(i));
        if (facts.hasVideo())
            frames += facts.frames;
        else
            ++unusable;
    }
    const int fps = std::max(FPSSpin->value(), 1);
    const double seconds = static_cast<double>(frames) / fps;
    QString text = QStringLiteral("%1 frames, %2 s at %3 fps")
                       .arg(frames)
                       .arg(seconds, 0, 'f', seconds < 10 ? 2 : 1)
                       .arg(fps);
    if (unusable > 0)
        text += unusable == 1 ? QStringLiteral("\n1 file cannot be joined")
                              : QStringLiteral("\n%1 files cannot be joined").arg(unusable);
    TotalLabel->setText(text);
    fitTotalLabel();
}

void TMainWnd::fitTotalLabel()
{
    // As high as its wrapped lines at its width; the docking moves the list below it.
    const int height = TotalLabel->heightForWidth(std::max(TotalLabel->width(), 1)) + 4;
    if (height != TotalLabel->height())
        TotalLabel->resize(TotalLabel->width(), height);
}

// Every selected row is appended in row order and selected. With several rows the folder comes
// from the folder list; with one row it comes from the file list's own directory.
void TMainWnd::ABitbtn1Click()
{
    const int selected = FileListBox->SelCount();
    if (selected == 0)
        return;
    const int count = FileListBox->count();
    if (selected > 1) {
        const QString folder = DirectoryListbox->Directory();
        for (int row = 0; row < count; ++row)
            if (FileListBox->Selected(row))
                appendItem(inFolder(folder, FileListBox->item(row)), true);
    } else {
        // The one selected file (which need not be the row with the focus frame).
        for (int row = 0; row < count; ++row)
            if (FileListBox->Selected(row))
                appendItem(inFolder(FileListBox->Directory(), FileListBox->item(row)), true);
    }
    listChanged();
}

// Missing files and non-AVI names are collected into one message. The list is updated before that
// message is shown, and pop_back drops the final newline. An empty file list only refreshes.
void TMainWnd::addFiles(const QStringList& files)
{
    std::string passedOver;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const std::string name = file.toStdString();
        if (!info.isFile())
            passedOver += "File Not Found: " + name + "\n";
        else if (!hasAviExtension(name))
            passedOver += name + " does not end with .AVI.\n";
        else
            appendItem(info.absoluteFilePath().toStdString(), true);
    }
    listChanged();
    if (!passedOver.empty()) {
        passedOver.pop_back();
        prompter().showMessage(passedOver);
    }
}

// Build items and the misc submenus are enabled only while the list is non-empty and no build
// runs.
void TMainWnd::Make1Click()
{
    const bool any = items().count() > 0 && !m_building;
    for (const MergeCommand& command : mergeCommands())
        m_menus.action(command.menu)->setEnabled(any);
    for (std::string_view submenu : kMiscSubmenus)
        m_menus.submenu(submenu)->menuAction()->setEnabled(any);
}

// Cancelling the dialog does nothing. Answering No to "New Project?" appends the file's names to
// the existing list.
void TMainWnd::Openfilelist1Click()
{
    Prompter::OpenRequest request;
    request.title = " Open File List ...";
    request.filter = kListFilter;
    const std::string name = prompter().askOpenFileName(request);
    if (name.empty())
        return;
    if (items().count() > 0 && prompter().askYesNo("New Project?"))
        items().clear();
    CaptionText caption(*this);
    // The box is shown the growing list now and then, not after every line, so that a long list
    // reads in time proportional to its length.
    QElapsedTimer sinceShown;
    // Redraws the box at most about every 100 ms while names arrive; listChanged does the final
    // refresh.
    sinceShown.start();
    MergeListReading reading;
    reading.caption = &caption;
    reading.processMessages = [] { QApplication::processEvents(); };
    // Captures locals by reference, which is valid because ReadMergeList uses the callback only
    // before it returns.
    reading.append = [&](const std::string& line) {
        appendItem(line, false);
        if (sinceShown.elapsed() > 100) {
            LBEdit1->itemsChanged();
            sinceShown.restart();
        }
    };
    ReadMergeList(name, reading);
    listChanged();
}

void TMainWnd::Savefilelist1Click()
{
    // An empty list is never saved.
    if (items().count() == 0)
        return;
    Prompter::SaveRequest request;
    request.title = "Save AVI File List ...";
    request.filter = kSaveListFilter;
    request.initialName = m_maker.SaveDialogName;
    request.defaultExtension = "LST";
    // Whether the dialog asks before replacing a file follows the overwrite-warnings option.
    request.promptOverwrite = m_maker.OverwriteWarnings;
    const std::string name = prompter().askSaveFileName(request);
    if (name.empty())
        return;
    WriteMergeList(itemNames(), name);
    // The dialog serves the builds too: the next one starts with an empty name.
    m_maker.SaveDialogName.clear();
}

void TMainWnd::Reverselist1Click()
{
    ListEditModel& list = items();
    if (list.count() < 2)
        return;
    // Swaps from both ends inward: five items swap (0,4) and (1,3), and the middle item stays. The
    // selection is cleared because the rows now hold other names.
    for (int low = 0, high = list.count() - 1; low < high; ++low, --high) {
        std::string lowText = list.text(low);
        list.setText(low, list.text(high));
        list.setText(high, std::move(lowText));
    }
    list.SelectNone();
    list.setCurrentItem(-1);
    listChanged();
}

void TMainWnd::Sortlist1Click()
{
    ListEditModel& list = items();
    std::vector<std::string> names = itemNames();
    // Once, ignoring case as a sorted list box does; later additions go to the end again.
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    for (int i = 0; i < list.count(); ++i)
        list.setText(i, std::move(names[static_cast<std::size_t>(i)]));
    list.SelectNone();
    list.setCurrentItem(-1);
    listChanged();
}

void TMainWnd::Clear1Click()
{
    // Clearing the list does not clear m_facts, so names added again are re-read by appendItem.
    items().clear();
    listChanged();
}

// ---- Building -----------------------------------------------------------------------------------

void TMainWnd::MakeMovie(const MergeCommand& command)
{
    // A build item's shortcut must not start a second build from inside the first one's events.
    if (m_building)
        return;
    // A close refused during the build is carried out once this returns.
    m_maker.MakeMovie(command, itemNames());
    if (m_closeAfterBuild)
        close();
}

// While on, the Project and List menus are disabled, and Make1Click sees m_building and disables
// the build items.
void TMainWnd::setBuildMode(bool on)
{
    m_building = on;
    for (std::string_view menu : kBusyMenus)
        m_menus.submenu(menu)->menuAction()->setEnabled(!on);
    Make1Click();
}

void TMainWnd::processMessages()
{
    // Lets the build keep the window responsive, so cancel, menu shortcuts and close events arrive
    // during it.
    QApplication::processEvents();
}

int TMainWnd::fpsSpinValue()
{
    return FPSSpin->value();
}

void TMainWnd::setFpsSpinValue(int value)
{
    FPSSpin->setValue(value);
}

int TMainWnd::widthSpinValue()
{
    return WidthSpin->value();
}

int TMainWnd::heightSpinValue()
{
    return HeightSpin->value();
}

// Any previous progress window is deleted first. The new one is owned by this window, and the
// build receives its labels. The cancel handler reads m_build when it fires, so once
// closeProgressWindow has cleared m_build, cancelling no longer touches the build.
void TMainWnd::createProgressWindow(MergeBuild& build)
{
    delete m_buildWnd;
    m_buildWnd = new TBuildWnd(this);
    m_build = &build;
    build.Labels = m_buildWnd->labels();
    connect(m_buildWnd, &TBuildWnd::cancelled, this, [this] {
        if (m_build != nullptr)
            m_build->Cancelled = true;
    });
}

void TMainWnd::showProgressWindow()
{
    // Does nothing if no progress window has been created.
    if (m_buildWnd == nullptr)
        return;
    m_buildWnd->show();
    m_buildWnd->raise();
    m_buildWnd->activateWindow();
}

void TMainWnd::closeProgressWindow()
{
    // The build may outlive its window: it must not write to the labels that go with it.
    if (m_build != nullptr)
        m_build->Labels = MergeLabels{};
    m_build = nullptr;
    // The QPointer becomes null, so progressWindow() and the destructor see no window.
    delete m_buildWnd;
}
