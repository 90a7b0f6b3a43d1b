#include "acquisition/ui/addwnd.h"

#include "acquisition/ui/addimageshost.h"
#include "builder/framesteadsettings.h"
#include "components/abitbtn.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrfilelistbox.h"
#include "components/mrfiltercombobox.h"
#include "components/mrpanel.h"
#include "components/spinbutton.h"
#include "platform/profile.h"
#include "platform/prompter.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

// Palette messages: the programs run on true-colour displays here, where no window realises a
// palette, so the browser has nothing to do when it gains the focus or another window changes
// the palette; the main window draws its preview in full colour whichever window is active.

namespace {

// The browser that exists, if any. The main window's command asks for it; it is cleared when the
// browser closes (and when it is destroyed with its owner without closing).
QPointer<TAddWnd> g_existing;

constexpr int kDesignWidth = 255;
constexpr int kDesignHeight = 520;
constexpr int kItemHeight = 16;
constexpr int kPanelBorderWidth = 4;
// Pixels at the bottom of DirPanel that drag its lower edge.
constexpr int kPanelGrip = 4;
constexpr int kSpinButtonHeight = 30;
constexpr int kButtonHeight = 28;
constexpr int kCheckBoxHeight = 22;
// Below this a window cannot be grabbed again after a damaged settings file shrank it.
constexpr int kSmallestWindowSide = 100;

// The masks of the four filter entries, in entry order.
constexpr const char* kFilterMasks[] = {"*.BMP", "*.JPG", "*.TGA", "*.*"};

QFont listFont(const QFont& base)
{
    QFont font = base;
    font.setFamily(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

// Two images side by side, up and disabled: the style's "apply" picture, as "select all" ticks
// every file.
QPixmap selectAllGlyph(const QWidget* button)
{
    constexpr int kSide = 16;
    const QIcon icon = button->style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, button);
    QPixmap strip(2 * kSide, kSide);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, icon.pixmap(kSide, kSide, QIcon::Normal));
    painter.drawPixmap(kSide, 0, icon.pixmap(kSide, kSide, QIcon::Disabled));
    painter.end();
    return strip;
}

} // namespace

TAddWnd::TAddWnd(AddImagesHost& host, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_host(host)
{
    setObjectName(QStringLiteral("AddWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Add Images ..."));
    buildControls();
    FormCreate();
}

TAddWnd::~TAddWnd()
{
    if (g_existing == this) {
        g_existing = nullptr;
    }
}

TAddWnd* TAddWnd::existing()
{
    return g_existing;
}

TAddWnd* TAddWnd::showBrowser(AddImagesHost& host, QWidget* owner)
{
    if (TAddWnd* browser = existing()) {
        browser->show();
        browser->raise();
        browser->setWindowState(browser->windowState() & ~Qt::WindowMinimized);
        browser->activateWindow();
        return browser;
    }
    auto* browser = new TAddWnd(host, owner);
    browser->show();
    return browser;
}

std::string TAddWnd::fullFileName(const QString& directory, const QString& fileName)
{
    QString name = directory;
    if (!name.endsWith(u'/')) {
        name += u'/';
    }
    name += fileName;
    return name.toStdString();
}

void TAddWnd::buildControls()
{
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // Docked controls keep the sizes they are given, so the window has its design size before
    // they dock.
    resize(kDesignWidth, kDesignHeight);

    DirPanel = new TMRPanel(this);
    DirPanel->setObjectName(QStringLiteral("DirPanel"));
    DirPanel->setBorderWidth(kPanelBorderWidth);
    DirPanel->setBorderSides(sdTop);
    DirPanel->resize(kDesignWidth, kDesignHeight / 3);
    DirPanel->setAlign(alTop);
    // The lowest pixels of the panel drag its lower edge, sharing the height between the folder
    // tree and the file list. The panel's bevel and border keep that strip clear of the tree.
    // MRPanel1 fills what is left below, so the align layout moves its top to the panel's height
    // whenever that changes.
    DirPanel->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        if (message.y > DirPanel->height() - kPanelGrip) {
            message.result = HTBOTTOM;
        }
        return message;
    });

    DriveCombobox = new TMRDriveCombobox(DirPanel);
    DriveCombobox->setObjectName(QStringLiteral("DriveCombobox"));
    // Folder names on Linux differ by case, so the entries are shown as they are, not upper-cased.
    DriveCombobox->setFont(listFont(DriveCombobox->font()));
    DriveCombobox->resize(kDesignWidth, DriveCombobox->sizeHint().height());
    DriveCombobox->setAlign(alTop);

    DirectoryListbox = new TMRDirectoryListbox(DirPanel);
    DirectoryListbox->setObjectName(QStringLiteral("DirectoryListbox"));
    DirectoryListbox->setFont(listFont(DirectoryListbox->font()));
    DirectoryListbox->setItemHeight(kItemHeight);
    DirectoryListbox->setAlign(alClient);

    MRPanel1 = new TMRPanel(this);
    MRPanel1->setObjectName(QStringLiteral("MRPanel1"));
    MRPanel1->setBorderWidth(kPanelBorderWidth);
    MRPanel1->setBorderSides(sdTop);
    MRPanel1->setAlign(alClient);

    SelAllBtn = new TABitbtn(MRPanel1);
    SelAllBtn->setObjectName(QStringLiteral("SelAllBtn"));
    SelAllBtn->setText(QStringLiteral("Select All"));
    SelAllBtn->setGlyph(selectAllGlyph(SelAllBtn));
    SelAllBtn->setNumGlyphs(2);
    SelAllBtn->resize(kDesignWidth, kButtonHeight);
    SelAllBtn->setAlign(alTop);
    connect(SelAllBtn, &QPushButton::clicked, this, &TAddWnd::SelAllBtnClick);

    // Bottom controls dock from the bottom up: the last of them in the window comes first.
    ABitbtn1 = new TABitbtn(MRPanel1);
    ABitbtn1->setObjectName(QStringLiteral("ABitbtn1"));
    ABitbtn1->setText(QStringLiteral("Add"));
    ABitbtn1->resize(kDesignWidth, kButtonHeight);
    ABitbtn1->setAlign(alBottom);
    connect(ABitbtn1, &QPushButton::clicked, this, &TAddWnd::BitBtn1Click);

    Preview = new TMRCheckBox(MRPanel1);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setText(QStringLiteral("Autoview"));
    QFont autoviewFont = Preview->font();
    autoviewFont.setFamily(QStringLiteral("Times New Roman"));
    autoviewFont.setStyleHint(QFont::Serif);
    autoviewFont.setPixelSize(15);
    autoviewFont.setBold(true);
    Preview->setFont(autoviewFont);
    Preview->setChecked(true);
    Preview->resize(kDesignWidth, kCheckBoxHeight);
    Preview->setAlign(alBottom);

    SpinButton1 = new TSpinButton(MRPanel1);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->resize(kDesignWidth, kSpinButtonHeight);
    SpinUpButton = SpinButton1->upButton();
    SpinDownButton = SpinButton1->downButton();
    connect(SpinButton1, &TSpinButton::downClick, this, &TAddWnd::SpinButton1DownClick);
    connect(SpinButton1, &TSpinButton::upClick, this, &TAddWnd::SpinButton1UpClick);
    AlignLayout::setAlign(SpinButton1, alBottom);

    FilterCombobox = new TMRFilterCombobox(MRPanel1);
    FilterCombobox->setObjectName(QStringLiteral("FilterCombobox"));
    FilterCombobox->setFont(listFont(FilterCombobox->font()));
    FilterCombobox->resize(kDesignWidth, FilterCombobox->sizeHint().height());
    FilterCombobox->setAlign(alBottom);

    FileListBox = new TMRFileListBox(MRPanel1);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setFont(listFont(FileListBox->font()));
    FileListBox->setMultiSelect(true);
    FileListBox->setFileType(TFileType{ftNormal, ftArchive, ftHidden, ftSystem});
    FileListBox->setItemHeight(kItemHeight);
    FileListBox->setMask(QStringLiteral("*.BMP"));
    FileListBox->setAlign(alClient);
    // A click on a file, and a key that moves or changes the selection, preview the file.
    connect(FileListBox, &QAbstractItemView::clicked, this, &TAddWnd::FileListboxClick);
    FileListBox->installEventFilter(this);

    DriveCombobox->setDirList(DirectoryListbox);
    DirectoryListbox->setFileList(FileListBox);
    FilterCombobox->setFileList(FileListBox);
}

void TAddWnd::FormCreate()
{
    g_existing = this;
    FilterCombobox->setFilter(QString::fromLatin1(kFilter));

    const QScreen* display = screen();
    const int screenHeight = display != nullptr ? display->geometry().height() : kDesignHeight + 80;
    Profile profile{std::string(kFramesteadProfileName)};
    const AddWndSettings settings = AddWndSettings::read(
        profile, screenHeight, DirectoryListbox->Directory().toStdString(), FilterCombobox->Mask().toStdString());

    move(settings.Place.Left, settings.Place.Top);
    resize(std::max(settings.Place.Width, kSmallestWindowSide), std::max(settings.Place.Height, kSmallestWindowSide));
    if (settings.Minimized) {
        setWindowState(windowState() | Qt::WindowMinimized);
    }
    // A widget resized before its window is first shown hears of it only when shown, after the
    // align layout has placed it at its old height again; docked anew, the panel keeps the height
    // it has.
    AlignLayout::setAlign(DirPanel, alNone);
    DirPanel->resize(DirPanel->width(), std::max(settings.DirPHeight, 0));
    DirPanel->setAlign(alTop);
    Preview->setChecked(settings.Preview);
    if (!settings.Drive.empty()) {
        DriveCombobox->setDrive(QChar::fromLatin1(settings.Drive.front()));
    }
    // A folder that has gone since (an unplugged stick, a deleted project) leaves the tree where
    // it starts.
    const QString directory = QString::fromStdString(settings.Directory);
    if (QFileInfo(directory).isDir()) {
        DirectoryListbox->setDirectory(directory);
    }
    // The entry follows the mask (compared without regard to case, as the file list matches);
    // a mask of no entry keeps the entry but still filters the list.
    const QString mask = QString::fromStdString(settings.Mask);
    for (int entry = 0; entry < static_cast<int>(std::size(kFilterMasks)); ++entry) {
        if (mask.compare(QLatin1String(kFilterMasks[entry]), Qt::CaseInsensitive) == 0) {
            FilterCombobox->setCurrentIndex(entry);
            break;
        }
    }
    FileListBox->setMask(mask);
}

void TAddWnd::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TAddWnd::FormClose()
{
    AddWndSettings settings;
    settings.Place = WindowPlace{pos().x(), pos().y(), width(), height()};
    settings.Minimized = isMinimized();
    settings.DirPHeight = DirPanel->height();
    settings.Preview = Preview->isChecked();
    settings.Drive = QString(DriveCombobox->Drive()).toStdString();
    settings.Directory = DirectoryListbox->Directory().toStdString();
    settings.Mask = FilterCombobox->Mask().toStdString();
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        settings.write(profile);
    } catch (const ProfileWriteError& error) {
        // The browser closes all the same.
        prompter().showMessage(error.what());
    }
    if (g_existing == this) {
        g_existing = nullptr;
    }
}

void TAddWnd::BitBtn1Click()
{
    const int count = FileListBox->count();
    if (count == 0) {
        return;
    }
    // The host shows its frame list again after each name, so there is no repainting of it to
    // suspend from here.
    const QString directory = FileListBox->Directory();
    if (FileListBox->SelCount() > 1) {
        for (int row = 0; row < count; ++row) {
            if (FileListBox->Selected(row)) {
                m_host.appendFrame(fullFileName(directory, FileListBox->item(row)), true);
            }
        }
        return;
    }
    for (int row = 0; row < count; ++row) {
        if (FileListBox->Selected(row)) {
            m_host.appendFrame(fullFileName(directory, FileListBox->item(row)), true);
            return;
        }
    }
}

void TAddWnd::SelAllBtnClick()
{
    // One repaint for the whole list, however many files it holds.
    FileListBox->setUpdatesEnabled(false);
    FileListBox->selectAll();
    FileListBox->setUpdatesEnabled(true);
}

void TAddWnd::FileListboxClick()
{
    if (!Preview->isChecked() || m_host.busy()) {
        return;
    }
    const int current = FileListBox->ItemIndex();
    const bool chosen = current >= 0 && FileListBox->Selected(current);
    m_host.showBrowserImage(chosen ? FileListBox->FileName().toStdString() : std::string());
}

void TAddWnd::selectAndFocus(int row)
{
    FileListBox->setItemIndex(row);
    FileListBox->setSelected(row, true);
}

void TAddWnd::SpinButton1DownClick()
{
    const int count = FileListBox->count();
    if (count <= 1) {
        return;
    }
    int next = 0;
    if (FileListBox->SelCount() > 0) {
        const int current = FileListBox->ItemIndex();
        next = current + 1 > count - 1 ? 0 : current + 1;
        FileListBox->setSelected(current, false);
    }
    selectAndFocus(next);
    FileListboxClick();
}

void TAddWnd::SpinButton1UpClick()
{
    const int count = FileListBox->count();
    if (count <= 1) {
        FileListBox->setItemIndex(0);
        return;
    }
    const int current = FileListBox->ItemIndex();
    int previous = current >= 0 ? current - 1 : 0;
    if (previous < 0) {
        previous = count - 1;
    }
    FileListBox->setSelected(current, false);
    selectAndFocus(previous);
    FileListboxClick();
}

bool TAddWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FileListBox && event->type() == QEvent::KeyPress) {
        // The list handles the key after this filter; once it has, a change of the current file
        // or of its selection previews the file, as a click would.
        const int before = FileListBox->ItemIndex();
        const bool selectedBefore = before >= 0 && FileListBox->Selected(before);
        const int selectionBefore = FileListBox->SelCount();
        QMetaObject::invokeMethod(
            this,
            [this, before, selectedBefore, selectionBefore] {
                const int after = FileListBox->ItemIndex();
                const bool selectedAfter = after >= 0 && FileListBox->Selected(after);
                if (after != before || selectedAfter != selectedBefore || FileListBox->SelCount() != selectionBefore) {
                    FileListboxClick();
                }
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
