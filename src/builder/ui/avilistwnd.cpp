/*
 * The main window of an AVI builder. It holds a list panel of image file names, each with a flip
 * count, a black preview panel that shows the current image, and a strip of FPS controls and build
 * buttons. The constructor builds the controls, then the menus, then binds the menu actions, and
 * only after that applies the stored settings; closing reads the settings back and writes them to
 * the profile. Every change to the frames in m_frames goes through framesChanged, which refreshes
 * the list view, the item enabling and the movie-length total. Builds run through runBuild, while
 * setBuildMode and m_busy hold off the preview, the menus and any second build until the run ends.
 */
#include "builder/ui/avilistwnd.h"

#include "acquisition/ui/addwnd.h"
#include "acquisition/ui/cwnd.h"
#include "acquisition/ui/cwndopts.h"
#include "acquisition/ui/extractwnd.h"
#include "builder/listfile.h"
#include "builder/ui/avilistmenus.h"
#include "builder/ui/buildpanel.h"
#include "components/abitbtn.h"
#include "components/applicationhints.h"
#include "components/aspinedit.h"
#include "components/labeltext.h"
#include "components/lbedit.h"
#include "components/mrpanel.h"
#include "components/spinbutton.h"
#include "imaging/bitmapfile.h"
#include "imaging/scratchnames.h"
#include "imaging/ui/imageprinter.h"
#include "imaging/ui/jcoptwnd.h"
#include "imaging/ui/joptwnd.h"
#include "platform/avifile.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

using namespace avilistmenu;

// The list panel's design width. DPanel and MRPanel1 start at 574 minus this, so the panels
// together fill the 574-pixel design width.
constexpr int kListPanelWidth = 129;
// Design height of the FPS and build-button strip docked at the bottom of the preview panel.
constexpr int kMRPanelHeight = 45;
// The list panel's hit-test handler uses this on whichever edge faces the preview panel.
constexpr int kEdgeGrip = 8; // pixels from the list panel's edge that drag it

// Tooltip of the frame list LBEdit1.
const char* const kListHint =
    "To add an image go to the \"Project\" menu\n\nButtons will represent the images files used to create the AVI\n"
    "The top button will represent the first frame\nTo mult-select: Hold down the shift or ctrl key \n"
    "To move your selection: press the right mouse button";
// Tooltip of the preview panel DPanel.
const char* const kPreviewHint = "This displays the images used to create the AVI.\nTo copy the image use the "
                                 "\"Image\" menu.\nor press the right mouse button";
// Shown by the Support menu item through showHelp.
const char* const kSupportText = " All questions, comments, or suggestions can be sent via email to: \n"
                                 "framestead-support@lists.example.org";
// Shown by the How To Compress menu item through showHelp.
const char* const kHowToCompressText =
    "To build a compressed an AVI\n   1) Select the \"Make AVI\" menu\n   2) Then select \"AVI Options\" \n"
    "   3) Click on  \"Always ask for compression\"\n\nWhen checked, Framstead will ask for compression\n"
    "each time you create an AVI.";
// Pairs of description and pattern separated by '|', handed to the prompter's open request in
// OpenFileList1Click.
const char* const kListFilter = "File List (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*";
// The same form, for the save request in SaveFileListMenuClick.
const char* const kSaveListFilter = "Text File (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*";

// The menus that a build switches off.
constexpr std::string_view kBusyMenus[] = {"&Project", "File-Frame List", "&Image", "&Make AVI",
                                           "&Options", "&Tools",          "About"};

// Keeps only the last path component for menu captions, so "frames/a.bmp" gives "a.bmp". A name
// that ends in a separator gives an empty string.
std::string withoutFolder(const std::string& name)
{
    return std::filesystem::path(name).filename().string();
}

// QString::fromStdString reads the bytes as UTF-8.
QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The preview's status line, where the decoder says "Decoding JPEG file.". A picture that decodes
// in a few milliseconds would only flash the text by, at the cost of two extra paints per click:
// its texts wait for the window's next paint. A file large enough to take a while shows them at
// once.
class PreviewStatusText : public TextLabel {
public:
    // Keeps a reference to the label, so the label must outlive this object. The window builds one
    // from NumberLabel, which DPanel owns.
    explicit PreviewStatusText(QLabel& label) : m_label(label) {}
    // The decoder writes its status through this. repaint paints at once; otherwise the text only
    // appears on the window's next ordinary paint.
    void setText(const std::string& text) override
    {
        m_label.setText(QString::fromStdString(text));
        if (m_paintAtOnce)
            m_label.repaint();
    }
    // Reads back whatever text the label shows now, including text set by others.
    std::string text() const override { return m_label.text().toStdString(); }
    // Before each load: whether `name` is large enough for its decoding to be seen.
    void prepareFor(const std::string& name)
    {
        // 512 KiB. A 600,000-byte file gets its texts painted at once; a 100,000-byte file has
        // them wait.
        constexpr std::uintmax_t kQuickDecodeBytes = 512 * 1024;
        std::error_code unknown;
        // With an error_code argument, file_size doesn't throw. A missing or non-regular file sets
        // `unknown`, and that case also counts as slow, so its texts show.
        const std::uintmax_t bytes = std::filesystem::file_size(name, unknown);
        m_paintAtOnce = unknown || bytes > kQuickDecodeBytes;
    }

private:
    QLabel& m_label;
    // True until the first prepareFor call, so texts set before any load are painted at once.
    bool m_paintAtOnce = true;
};

namespace {

// The DIB as the screen shows it, for the depths the decoders give (8 bits with a colour table,
// 24 bits, rows bottom-up); a null image for the others, which DrawDib draws. `reuse` lends its
// pixels when it has the size and nobody else holds them: a list of same-sized images then
// costs no new memory per click.
QImage screenImageOf(const TDIB& dib, QImage&& reuse)
{
    // Without a full BITMAPINFOHEADER there is nothing to read the size or depth from.
    if (dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return {};
    const BITMAPINFOHEADER& header = *dib.header();
    const int bitCount = header.biBitCount;
    // Only uncompressed 8-bit and 24-bit bottom-up DIBs are converted here. Top-down images
    // (height zero or less), other depths and compressed data give a null image, and showInPreview
    // then falls back to DrawToBitmap.
    if (header.biCompression != BI_RGB || (bitCount != 8 && bitCount != 24) || header.biHeight <= 0)
        return {};
    // The low halves are the sides, as DrawToBitmap takes them.
    const int width = header.biWidth & 0xFFFF;
    // Same low-half masking for the height. Masking can yield 0, and the check below rejects that.
    const int height = header.biHeight & 0xFFFF;
    // Rows are padded to whole 32-bit words. At width 101 and 24 bits: 101*24 = 2424 bits, plus 31
    // is 2455, divided by 32 is 76, times 4 is 304 bytes, one more than the 303 the pixels need.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    // The bits must cover every padded row, or the row loop below would read past the end.
    if (width <= 0 || height <= 0 || dib.Bits.size() < stride * static_cast<std::size_t>(height))
        return {};
    // Takes over `reuse`'s buffer only when size and format match. If that buffer is still shared,
    // scanLine detaches, so other holders never see the new pixels.
    QImage image = reuse.size() == QSize(width, height) && reuse.format() == QImage::Format_RGB32
                       ? std::move(reuse)
                       : QImage(width, height, QImage::Format_RGB32);
    // A failed allocation gives a null QImage, which the caller treats like an unsupported depth.
    if (image.isNull())
        return {};
    // The 8-bit palette, resolved once into QRgb so each pixel is a single table lookup.
    QRgb table[256];
    if (bitCount == 8) {
        // Counts the palette entries that actually follow the header, capped at 256. An index past
        // them maps to black.
        const std::size_t entries =
            std::min<std::size_t>(256, (dib.BitmapInfo.size() - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD));
        for (std::size_t i = 0; i < 256; ++i) {
            // Zero-initialised so entries missing from the file stay black.
            RGBQUAD quad{};
            if (i < entries)
                std::memcpy(&quad, dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER) + i * sizeof quad, sizeof quad);
            // RGBQUAD stores blue, green, red, reserved; qRgb takes red, green, blue.
            table[i] = qRgb(quad.rgbRed, quad.rgbGreen, quad.rgbBlue);
        }
    }
    for (int y = 0; y < height; ++y) {
        // DIB rows run bottom-up. For height 3, image row 0 reads DIB row 2 and image row 2 reads
        // DIB row 0.
        const std::uint8_t* in = dib.Bits.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        // Format_RGB32 has 32 bits per pixel, so each scan line is an array of QRgb.
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bitCount == 8) {
            for (int x = 0; x < width; ++x)
                out[x] = table[in[x]];
        } else {
            // 24-bit DIB pixels are stored blue, green, red, so `in` moves three bytes per pixel
            // and the bytes are swapped into qRgb order.
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[2], in[1], in[0]);
        }
    }
    return image;
}

// The caption as a label the list-file reader writes its progress on.
class CaptionText : public TextLabel {
public:
    // Lets the list-file reader show its progress in the window title.
    explicit CaptionText(QWidget& window) : m_window(window) {}
    void setText(const std::string& text) override
    {
        m_window.setWindowTitle(fromStd(text));
        // processEvents lets the new caption appear during a long synchronous read. It also lets
        // other queued events run before the read goes on.
        QCoreApplication::processEvents();
    }
    // Returns the current title, so the reader can read back what it wrote.
    std::string text() const override { return m_window.windowTitle().toStdString(); }

private:
    QWidget& m_window;
};

// The parent owns the new label. Plain text keeps file names from being read as markup. Text is
// white to stand out on the black preview panel. A null family keeps the default font.
QLabel* boldLabel(QWidget* parent, const char* name, const char* family)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    if (family != nullptr)
        font.setFamily(QString::fromLatin1(family));
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

// The colour text of a preview of `bitCount` bits per pixel.
QString colorText(int bitCount)
{
    // Maps bits per pixel to the colour caption. Depths not listed, including the 0 passed when
    // there is no header, give an empty text and leave ColorLabel blank.
    switch (bitCount) {
    case 1:
        return QStringLiteral("2 Colors");
    case 4:
        return QStringLiteral("16 Colors");
    case 8:
        return QStringLiteral("256 Colors");
    case 16:
        return QStringLiteral("High Color 16 Bit");
    case 24:
        return QStringLiteral("True Color 24 bit");
    case 32:
        return QStringLiteral("True Col0r 32 bit");
    default:
        return {};
    }
}

} // namespace

TAVIListWnd::TAVIListWnd(QWidget* parent) : QMainWindow(parent)
{
    // Paired with AVIFileExit in closeEvent.
    AVIFileInit();
    setObjectName(QStringLiteral("AVIListWnd"));
    // Order matters: buildMenus connects context menus to LBEdit1 and DPanel, which buildControls
    // creates, and bindMenus needs the actions that buildMenus made.
    buildControls();
    buildMenus();
    bindMenus();

    // Parented to the window, so Qt deletes it along with the window.
    m_clipboard = new ClipboardImages(*this, this);
    // NumberLabel exists only after buildControls. Wrapping it lets the preview's decoder report
    // status there, with the large-file repaint rule of PreviewStatusText.
    m_numberLabel = std::make_unique<PreviewStatusText>(*NumberLabel);
    m_preview.StatusLabel = m_numberLabel.get();
    InitScratchNames();
    DefaultImageExt() = ".BMP";
    jpegEncodeOptions().Quality = 100;
    setWindowTitle(QStringLiteral("Framestead"));
    // The pipeline writes its progress into the build panel's labels and gauge.
    m_pipeline.Labels = BuildPanel_->labels();
    m_pipeline.Options.OwnerWindow = static_cast<QWidget*>(this);
    // Design size. applySettings next moves and resizes the window from the stored place.
    resize(574, 444);
    // Runs last among the set-up steps because it sets the states of controls and menu actions
    // that must already exist.
    applySettings();
    setAcceptDrops(true);
    // Created after everything else; it takes the window as its host.
    m_capture = std::make_unique<TCWnd>(*this);
}

// Adds the dropped image files to the end of the list and selects them, leaving the earlier
// selection as it was. Names of 2000 characters or more, folders and files without an image
// extension are skipped.
void TAVIListWnd::DropFiles(const QStringList& files)
{
    // Extensions compare upper-cased; other files, and names too long for the platform's drop
    // record, are passed over without a word. One beep for the whole drop.
    constexpr qsizetype kLongestDroppedName = 2000;
    for (const QString& file : files) {
        if (file.size() >= kLongestDroppedName)
            continue;
        const std::string name = file.toStdString();
        // A folder named like an image is no image.
        std::error_code error;
        if (std::filesystem::is_directory(name, error))
            continue;
        if (hasImageExtension(name)) {
            // TopUpFlips below gives the new positions their counts in one go.
            m_frames.names().add(name);
            // The new name is the last position, count - 1, so each added file ends up selected.
            m_frames.names().setSelected(m_frames.count() - 1, true);
        }
    }
    // One call after the loop gives every new position its flip count in a single pass.
    m_frames.TopUpFlips();
    // The list view, the item enabling and the total are refreshed once for the whole drop.
    framesChanged();
}

void TAVIListWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts any drag that carries URLs. Non-file URLs are sorted out when the drop arrives.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAVIListWnd::dropEvent(QDropEvent* event)
{
    // Only local files are gathered; other URLs are dropped without notice. The drop is accepted
    // even when no file remains.
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    DropFiles(files);
}

TAVIListWnd::~TAVIListWnd()
{
    // The body runs before any member is destroyed, so the capture tool goes first, while the rest
    // of the window is still whole.
    m_capture.reset();
}

void TAVIListWnd::buildControls()
{
    // A black client area, so any part of it that the panels don't cover shows black.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    QPalette black = client->palette();
    black.setColor(QPalette::Window, Qt::black);
    client->setPalette(black);
    setCentralWidget(client);

    ListPanel = new TMRPanel(client);
    ListPanel->setObjectName(QStringLiteral("ListPanel"));
    ListPanel->setBevelOuter(bvNone);
    ListPanel->setBevelInner(bvLowered);
    ListPanel->setBevelWidth(2);
    ListPanel->setBorderWidth(1);
    // Docked children keep the sizes they are given, so the panels start at the design size
    // before their children dock in them.
    client->resize(574, 444);
    ListPanel->resize(kListPanelWidth, 444);
    ListPanel->setAlign(alLeft);
    // Within a few pixels of its inner edge the mouse drags the panel's width, like a splitter.
    ListPanel->setOnNCHitTest([this](QWidget*, TWMNCHitTest message) {
        if (message.result != HTCLIENT)
            return message;
        if (m_options.FramesLeft && message.x >= ListPanel->width() - kEdgeGrip)
            message.result = HTRIGHT;
        else if (!m_options.FramesLeft && message.x < kEdgeGrip)
            message.result = HTLEFT;
        return message;
    });
    // Each width change of the list panel also refits the build panel and repaints the preview.
    ListPanel->setOnResize([this](QWidget*) {
        // A paint fault stops the preview until the panel is resized.
        if (m_busy && !BuildPanel_->isVisible())
            m_busy = false;
        // The build panel spans the client area beside the list panel, so it must follow that
        // panel's new width.
        layoutBuildPanel();
        DPanel->update();
    });

    // Flip count for the selected frames, from 1 to 1,000,000, docked at the list panel's bottom.
    FlipSpin = new TASpinEdit(ListPanel);
    FlipSpin->setObjectName(QStringLiteral("FlipSpin"));
    FlipSpin->setMinValue(1);
    FlipSpin->setMaxValue(1000000);
    FlipSpin->setValue(1);
    FlipSpin->setToolTip(QStringLiteral("This sets the number of flips for the selected image(s)."));
    FlipSpin->resize(kListPanelWidth, FlipSpin->sizeHint().height());
    FlipSpin->setAlign(alBottom);
    // Later shows "#n Flips: " for the current frame, or "N/A" for a browser image.
    FrameLabel = new QLabel(QStringLiteral("Frame Duration:"), ListPanel);
    FrameLabel->setObjectName(QStringLiteral("FrameLabel"));
    FrameLabel->setTextFormat(Qt::PlainText);
    FrameLabel->resize(kListPanelWidth, FrameLabel->sizeHint().height());
    AlignLayout::setAlign(FrameLabel, alBottom);

    // Cycles through the list: the down arrow steps to the next position and the up arrow to the
    // previous one, wrapping at both ends.
    SpinButton1 = new TSpinButton(ListPanel);
    SpinButton1->setObjectName(QStringLiteral("SpinButton1"));
    SpinButton1->setToolTip(QStringLiteral("This Cycles Though the Images ( in the list above)"));
    SpinButton1->resize(kListPanelWidth, 38);
    connect(SpinButton1, &TSpinButton::downClick, this, [this] { SpinButtonClick(true); });
    connect(SpinButton1, &TSpinButton::upClick, this, [this] { SpinButtonClick(false); });
    AlignLayout::setAlign(SpinButton1, alBottom);
    // A thin raised line docked at the bottom, between the spin button and the list.
    Bevel1 = new QFrame(ListPanel);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Raised);
    Bevel1->resize(kListPanelWidth, 4);
    AlignLayout::setAlign(Bevel1, alBottom);

    // The list view shows m_frames.names() by pointer, so that model must live as long as the
    // view.
    LBEdit1 = new TLBEdit(ListPanel);
    LBEdit1->setObjectName(QStringLiteral("LBEdit1"));
    LBEdit1->setItems(&m_frames.names());
    LBEdit1->BTNBorderWidth = 0;
    LBEdit1->ExtraHeight = 10;
    LBEdit1->setFrameShape(QFrame::NoFrame);
    QPalette face = LBEdit1->palette();
    // The list's base colour is the button face colour, so it reads as a panel instead of a white
    // edit box.
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    LBEdit1->setPalette(face);
    QFont listFont = LBEdit1->font();
    listFont.setPixelSize(15);
    listFont.setBold(true);
    LBEdit1->setFont(listFont);
    LBEdit1->setToolTip(QString::fromLatin1(kListHint));
    LBEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    AlignLayout::setAlign(LBEdit1, alClient);
    // A click shows the clicked image; a selection edit refreshes the enabling that depends on how
    // many items are selected.
    connect(LBEdit1, &TLBEdit::itemClicked, this, &TAVIListWnd::ShowCurrentImage);
    connect(LBEdit1, &TLBEdit::selectionEdited, this, &TAVIListWnd::refreshItemStates);

    // The preview panel. Its paint handler draws the cached QImage, and its resize handler places
    // the two labels again.
    DPanel = new TMRPanel(client);
    DPanel->setObjectName(QStringLiteral("DPanel"));
    DPanel->setColor(Qt::black);
    DPanel->setBevelOuter(bvNone);
    DPanel->setToolTip(QString::fromLatin1(kPreviewHint));
    DPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    DPanel->resize(574 - kListPanelWidth, 444);
    DPanel->setAlign(alClient);
    DPanel->setOnPaint([this](QWidget*) { paintPreview(); });
    DPanel->setOnResize([this](QWidget*) { layoutPreviewLabels(); });

    // The control strip inside the preview panel. It has no layout, so layoutButtons places its
    // children on every resize.
    MRPanel1 = new TMRPanel(DPanel);
    MRPanel1->setObjectName(QStringLiteral("MRPanel1"));
    MRPanel1->setBorderWidth(2);
    MRPanel1->setBevelSides(sdTop);
    MRPanel1->resize(574 - kListPanelWidth, kMRPanelHeight);
    MRPanel1->setAlign(alBottom);
    MRPanel1->setOnResize([this](QWidget*) { layoutButtons(); });
    FPSLabel = new QLabel(QStringLiteral("AVI FPS"), MRPanel1);
    FPSLabel->setObjectName(QStringLiteral("FPSLabel"));
    FPSLabel->setToolTip(QStringLiteral("Flips Per Second for the AVI"));
    FPSSpin = new TASpinEdit(MRPanel1);
    FPSSpin->setObjectName(QStringLiteral("FPSSpin"));
    FPSSpin->setMinValue(1);
    FPSSpin->setMaxValue(10000);
    FPSSpin->setValue(8);
    FPSSpin->setToolTip(QStringLiteral("Flips Per Second for the AVI"));
    // FPSSpin is the one source of the FPS option. Each change updates m_options and the
    // frames-and-seconds total.
    connect(FPSSpin, &QSpinBox::valueChanged, this, [this](int value) {
        m_options.FPS = value;
        showMovieLength();
    });
    TotalLabel = new QLabel(MRPanel1);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    TotalLabel->setTextFormat(Qt::PlainText);
    TotalLabel->setAlignment(Qt::AlignCenter);
    QFont small = TotalLabel->font();
    small.setPixelSize(10);
    TotalLabel->setFont(small);

    // button is a reference to the member pointer, so the loop below fills BtnUnknown, BtnMono,
    // btn16, btn256 and btntc.
    struct ButtonRow {
        TABitbtn*& button;
        const char* name;
        const char* caption;
        const char* hint;
    };
    const ButtonRow buttons[] = {
        {BtnUnknown, "BtnUnknown", "?", "Make an AVI by the format of the first image."},
        {BtnMono, "BtnMono", "2", "Make Monochrome AVI"},
        {btn16, "btn16", "16", "Make 16 Color AVI"},
        {btn256, "btn256", "256", "Make 256 Color AVI"},
        {btntc, "btntc", "TC", "Make True Color AVI"},
    };
    for (const ButtonRow& row : buttons) {
        row.button = new TABitbtn(MRPanel1);
        row.button->setObjectName(QString::fromLatin1(row.name));
        row.button->setText(QString::fromLatin1(row.caption));
        row.button->setToolTip(QString::fromLatin1(row.hint));
        row.button->setFocusPolicy(Qt::NoFocus);
        // The make command is looked up by the button's object name. If no command has that name,
        // the button is created but its click does nothing.
        const MakeCommand* command = findMakeCommand(row.name);
        connect(row.button, &QPushButton::clicked, this, [this, command] {
            if (command != nullptr)
                MakeMovie(*command);
        });
    }

    // The frame-number and status label, drawn in white on the black panel.
    NumberLabel = boldLabel(DPanel, "NumberLabel", "Times New Roman");
    ColorLabel = boldLabel(DPanel, "ColorLabel", nullptr);
    // Stays hidden until applySettings, or the Show Color Display option, shows it.
    ColorLabel->hide();

    BuildPanel_ = new BuildPanel(client);
    // One cancel button serves both builds and printing, so a click sets both the pipeline's flag
    // and the print flag.
    connect(BuildPanel_->cancelButton(), &QPushButton::clicked, this, [this] {
        m_pipeline.CancelFlag = true;
        m_printCancelled = true;
    });

    // Fires on setValue as well as on typing. That is why ShowCurrentImage and FullScreenClick
    // block this spin's signals while they write to it.
    connect(FlipSpin, &QSpinBox::valueChanged, this, [this] { FlipSpinChange(); });

    // Escape anywhere in the window switches full-screen mode; while a build runs the key belongs
    // to the cancel button instead.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WindowShortcut makes Escape work from any child of this window. setBuildMode disables the
    // shortcut while a build runs.
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, [this] { FullScreenClick(); });
}

void TAVIListWnd::buildMenus()
{
    // Menu bar and pop-ups are built from their tables. Later lookups by path must match the table
    // text exactly.
    m_menus = MenuBuilder::build(*menuBar(), avilistMenuBar());
    m_popups = MenuBuilder::buildPopups(*this, avilistPopupMenus());

    // Each aboutToShow refresh brings captions, check marks and enabling up to date just as the
    // menu opens.
    connect(m_menus.submenu(kProject), &QMenu::aboutToShow, this, &TAVIListWnd::refreshProjectMenu);
    connect(m_menus.submenu(kFrameList), &QMenu::aboutToShow, this, &TAVIListWnd::refreshFrameListMenu);
    connect(m_menus.submenu(kMakeAvi), &QMenu::aboutToShow, this, &TAVIListWnd::refreshMakeMenu);
    connect(m_menus.submenu(kOptions), &QMenu::aboutToShow, this, &TAVIListWnd::refreshOptionsMenu);
    connect(m_menus.submenu(kImage), &QMenu::aboutToShow, this, &TAVIListWnd::refreshImageMenu);
    QMenu* listPopup = m_popups.submenu("PopupMenu1");
    connect(listPopup, &QMenu::aboutToShow, this, &TAVIListWnd::refreshPopupMenu1);
    // The list's context-menu position is in viewport coordinates, so it is mapped from the
    // viewport, not from the list widget.
    connect(LBEdit1, &QWidget::customContextMenuRequested, this,
            [this, listPopup](const QPoint& at) { listPopup->popup(LBEdit1->viewport()->mapToGlobal(at)); });
    QMenu* previewPopup = m_popups.submenu("PopupMenu2");
    connect(previewPopup, &QMenu::aboutToShow, this, &TAVIListWnd::refreshPopupMenu2);
    // DPanel has no viewport, so its position is mapped from the panel itself.
    connect(DPanel, &QWidget::customContextMenuRequested, this,
            [this, previewPopup](const QPoint& at) { previewPopup->popup(DPanel->mapToGlobal(at)); });
}

void TAVIListWnd::bindMenus()
{
    // Connects an action's triggered signal to the handler. Handlers that take a bool receive the
    // checked state, which is how the check-mark items below store their options.
    const auto bind = [](const MenuActions& actions, std::string_view path, auto handler) {
        QObject::connect(actions.action(path), &QAction::triggered, handler);
    };
    // Every build item of both menus runs its command.
    for (const MakeCommand& command : makeCommands()) {
        // A command path is looked up in the menu bar first, then in the pop-ups. A path found in
        // neither is skipped.
        const MenuActions& actions = m_menus.has(command.menu) ? m_menus : m_popups;
        if (!actions.has(command.menu))
            continue;
        // The lambdas keep a pointer into makeCommands()'s entries, so those entries must stay in
        // place as long as the window lives.
        const MakeCommand* row = &command;
        // Commands that build from a list file go through MakeMovieFromFileList; all others build
        // from the current frames.
        if (command.source == BuildSource::ListFile)
            bind(actions, command.menu, [this, row] { MakeMovieFromFileList(*row); });
        else
            bind(actions, command.menu, [this, row] { MakeMovie(*row); });
    }

    bind(m_menus, kStartNewProject, [this] { NewProjectMenuClick(); });
    bind(m_menus, kOpenFileList, [this] { OpenFileList1Click(); });
    bind(m_menus, kAddImages, [this] { TAddWnd::showBrowser(*this, this); });
    bind(m_menus, kJpegEncoding, [this] { TJCOptWnd::showWindow(this); });
    bind(m_menus, kJpegDecoding, [this] { TJoptWnd::showWindow(this); });
    bind(m_menus, kSaveFileList, [this] { SaveFileListMenuClick(); });
    bind(m_menus, kExit, [this] { close(); });
    bind(m_menus, kSaveAllImages, [this] { TSaveAllWnd::showWindow(*this, this); });
    bind(m_menus, kCapture, [this] { m_capture->showTool(); });
    // Refused while a build or close is in progress.
    bind(m_menus, kGetImagesFromAvi, [this] {
        if (!m_busy)
            ExtractImagesFromAVI1Click(*this, this);
    });

    // Printing: the preview's image, or every image of the list in one of six layouts.
    bind(m_menus, kPrintScreenSize, [this] { sharedImagePrinter().PrintImageScreenSize(m_preview, this); });
    bind(m_menus, kPrintFitToPage, [this] { sharedImagePrinter().PrintImageFitToPage(m_preview, this); });
    // Pairs each Print All item path with an ImagePrinter member. The window itself is passed as
    // the PrintHost, which supplies names and progress labels.
    const struct {
        std::string_view path;
        void (ImagePrinter::*print)(PrintHost&);
    } printAll[] = {
        {"&Image|Print All|=    in Rows      ", &ImagePrinter::PrintAllInRows},
        {"&Image|Print All||    in Columns ", &ImagePrinter::PrintAllInColumns},
        {"&Image|Print All|-     one row per page", &ImagePrinter::PrintAllOneRowPerPage},
        {"&Image|Print All||     one Column per page", &ImagePrinter::PrintAllOneColumnPerPage},
        {"&Image|Print All|1 Image per page - Fit to page", &ImagePrinter::PrintAllOnePerPageFit},
        {"&Image|Print All|1 Image per page - Screen Size", &ImagePrinter::PrintAllOnePerPageScreenSize},
    };
    // The member pointer is captured by value, so each item keeps its own layout.
    for (const auto& item : printAll)
        bind(m_menus, item.path, [this, print = item.print] { (sharedImagePrinter().*print)(*this); });

    // The list edits of the menu bar and of the list's pop-up menu.
    struct Edit {
        std::string_view menuPath;
        std::string_view popupPath;
        void (FrameList::*edit)();
        bool clearPreview;
        bool showAgain;
    };
    const Edit edits[] = {
        {kCut, kPopupCut, &FrameList::Cut, true, false},
        {kCopy, kPopupCopy, &FrameList::Copy, false, false},
        {kPaste, kPopupPaste, &FrameList::Paste, false, true},
        {kPasteAtBeginning, kPopupPasteAtBeginning, &FrameList::PasteAtBeginning, false, true},
        {kPasteAtEnd, kPopupPasteAtEnd, &FrameList::PasteAtEnd, false, true},
        {kDelete, kPopupDelete, &FrameList::Delete, true, false},
        {kSelectAll, {}, &FrameList::SelectAll, false, false},
        {kSelectNone, {}, &FrameList::SelectNone, false, false},
        {kReverseSelection, kPopupReverseSelection, &FrameList::ReverseSelection, false, false},
        {kReverseList, {}, &FrameList::ReverseList, false, false},
        {kSortList, {}, &FrameList::SortList, false, false},
    };
    for (const Edit& edit : edits) {
        const auto run = [this, edit] { editList(edit.edit, edit.clearPreview, edit.showAgain); };
        bind(m_menus, edit.menuPath, run);
        // An empty pop-up path means the edit exists only in the menu bar.
        if (!edit.popupPath.empty())
            bind(m_popups, edit.popupPath, run);
    }
    bind(m_menus, kSetAllFlipsToOne, [this] { SetAllFrameRatesto11Click(); });

    // Stored in m_options only; runBuild copies it into the pipeline at the start of each build.
    bind(m_menus, kAskForCompression, [this](bool on) { m_options.Compress = on; });
    bind(m_menus, kWritePaletteChanges, [this](bool on) { m_options.WriteColorPalettes = on; });
    bind(m_menus, kStartViewer, [this] { StartViewerClick(); });

    // The clipboard commands, from the image menu and the preview's pop-up menu.
    bind(m_menus, kCopyImage, [this] { m_clipboard->CopyImage(); });
    bind(m_popups, kPopupCopyImage, [this] { m_clipboard->CopyImage(); });
    // 0 pastes at the first position and -1 at the end.
    bind(m_menus, kPasteImageAtBeginning, [this] { m_clipboard->PasteImage(0); });
    bind(m_menus, kPasteImageAtEnd, [this] { m_clipboard->PasteImage(-1); });
    bind(m_menus, kPasteImageAtCurrent, [this] { m_clipboard->PasteImageAtCurrent(); });
    bind(m_popups, kPopupPasteImage, [this] { m_clipboard->PasteImageAtCurrent(); });
    bind(m_menus, kSaveAndAddClipboardImage, [this] { m_clipboard->SaveAndAddClipboardImage(); });
    bind(m_popups, kPopupSaveAndAddImage, [this] { m_clipboard->SaveAndAddClipboardImage(); });
    bind(m_menus, kSaveClipboardImageInto, [this] { m_clipboard->SaveClipboardImageInto(); });
    bind(m_menus, kSaveImageCopy, [this] { m_clipboard->SaveImageCopy(); });
    bind(m_menus, kSaveImageAndUpdateLink, [this] { m_clipboard->SaveImageAndUpdateLink(); });
    // The item's caption is taken from the clipboard helper after each toggle, so it names the new
    // state.
    bind(m_menus, kAutoPaste, [this](bool on) {
        m_clipboard->setAutoPaste(on);
        m_menus.action(kAutoPaste)->setText(m_clipboard->autoPasteCaption());
    });

    // One chained assignment sets both the global default extension and the option that is saved.
    bind(m_menus, kFormatBitmap, [this] { m_options.TempFileExt = DefaultImageExt() = ".BMP"; });
    bind(m_menus, kFormatJpeg, [this] { m_options.TempFileExt = DefaultImageExt() = ".JPG"; });
    bind(m_menus, kShowFiles, [this](bool on) {
        m_options.ShowFiles = on;
        // The list view shows or hides the file names and the index numbers directly from these
        // options.
        LBEdit1->setShowItems(on);
    });
    bind(m_menus, kShowFrames, [this](bool on) {
        m_options.ShowFrames = on;
        LBEdit1->setShowIndex(on);
    });
    bind(m_menus, kShowColorDisplay, [this](bool on) {
        m_options.ShowColorDisplay = on;
        ColorLabel->setVisible(on);
    });
    bind(m_menus, kFramesLeft, [this](bool on) { setFramesLeft(on); });
    bind(m_menus, kShowAviOptions, [this](bool on) { setShowAVIOptions(on); });
    bind(m_menus, kShowHints, [this](bool on) {
        m_options.ShowHints = on;
        // The hint controller is looked up as a child of the application; if there is none, only
        // the option is stored.
        if (auto* hints = qApp->findChild<ApplicationHints*>())
            hints->setShowHint(on);
    });
    bind(m_menus, kSpawn, [this](bool on) { m_options.Spawn = on; });
    bind(m_menus, kWarnings, [this](bool on) {
        m_options.Warnings = on;
        // The save dialog's overwrite prompt follows the Warnings option.
        SaveDialogOptions().overwritePrompt = on;
    });
    bind(m_menus, kSounds, [this](bool on) { m_options.Sounds = on; });
    bind(m_menus, kFullScreen, [this] { FullScreenClick(); });

    bind(m_menus, kAbout, [this] {
        // The about text takes its version from the application object.
        showHelp("Framestead\nVersion " + std::string(QCoreApplication::applicationVersion().toStdString()));
    });
    bind(m_menus, kSupport, [this] { showHelp(kSupportText); });
    bind(m_menus, kHowToCompress, [this] { showHelp(kHowToCompressText); });
}

void TAVIListWnd::applySettings()
{
    // Reads the named profile into m_options.
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        m_options = FramesteadSettings::read(profile);
    } catch (const std::exception&) {
        // A file that cannot be read gives the defaults, as a missing one does.
        m_options = FramesteadSettings{};
    }
    const WindowPlace& place = m_options.AVIListWnd;
    move(place.Left, place.Top);
    // Width and height are at least 100, so a stored width of 0 becomes 100.
    resize(std::max(place.Width, 100), std::max(place.Height, 100));
    if (auto* hints = qApp->findChild<ApplicationHints*>())
        hints->setShowHint(m_options.ShowHints);
    LBEdit1->setShowItems(m_options.ShowFiles);
    LBEdit1->setShowIndex(m_options.ShowFrames);
    ColorLabel->setVisible(m_options.ShowColorDisplay);
    setShowAVIOptions(m_options.ShowAVIOptions);
    FPSSpin->setValue(m_options.FPS);
    setFramesLeft(m_options.FramesLeft);
    // The pipeline proposes the last built file name as its next default.
    m_pipeline.LastFileName = m_options.LastFileName;
    SaveDialogOptions().overwritePrompt = m_options.Warnings;
    // The stored JPEG options replace the global ones, overriding the values the constructor set.
    jpegDecodeOptions() = m_options.JPEGDecoding;
    jpegEncodeOptions() = m_options.JPEGEncoding;
    DefaultImageExt() = m_options.TempFileExt;
    // Check marks follow the options from the start, so that the first click turns them over.
    refreshMakeMenu();
    refreshOptionsMenu();
    // Also sets the enabling of the Frame List menu to match the loaded list.
    refreshFrameListMenu();
}

void TAVIListWnd::collectSettings()
{
    // Read back as written: the frame's place (move) and the window's own size (resize).
    m_options.AVIListWnd = WindowPlace{pos().x(), pos().y(), width(), height()};
    // Only these values live outside m_options while the program runs; the check-mark options are
    // written to m_options as soon as they are toggled.
    m_options.FPS = FPSSpin->value();
    m_options.LastFileName = m_pipeline.LastFileName;
    m_options.JPEGDecoding = jpegDecodeOptions();
    m_options.JPEGEncoding = jpegEncodeOptions();
    m_options.TempFileExt = DefaultImageExt();
}

void TAVIListWnd::closeEvent(QCloseEvent* event)
{
    // Auto-paste is switched off first, so no clipboard paste can arrive while the window tears
    // down.
    m_clipboard->setAutoPaste(false);
    // Paired with AVIFileInit in the constructor.
    AVIFileExit();
    // The tool windows write their own sections as they close.
    if (auto* window = TJoptWnd::existing())
        window->close();
    if (auto* window = TJCOptWnd::existing())
        window->close();
    if (auto* window = TAddWnd::existing())
        window->close();
    if (auto* window = TSaveAllWnd::existing())
        window->close();
    // The capture settings are copied before the capture tool closes, so they can still be written
    // afterwards.
    const CaptureSettings capture = m_capture->options().toSettings();
    m_capture->closeWithProgram();
    // Set busy so that no preview paint, image load or build runs during the rest of the close.
    m_busy = true;
    DeleteTempNames();
    collectSettings();
    // The profile is written in one go: the window's own options first, then the capture section.
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        m_options.write(profile);
        capture.write(profile);
    } catch (const ProfileWriteError& error) {
        // The window closes all the same.
        prompter().showMessage(error.what());
    } catch (const std::exception& error) {
        prompter().showMessage(error.what());
    }
    // Accepted whatever the profile write did.
    event->accept();
}

// ---- BuildHost ----------------------------------------------------------------------------------

void TAVIListWnd::setBuildMode(bool on)
{
    // Each menu in kBusyMenus is switched off for the build and on again after it; each title must
    // match a submenu in the bar.
    for (std::string_view menu : kBusyMenus)
        m_menus.submenu(menu)->menuAction()->setEnabled(!on);
    // The build buttons and the list are locked too, so the frames can't change under a running
    // build.
    MRPanel1->setEnabled(!on);
    LBEdit1->setEnabled(!on);
    if (on) {
        // Whatever runs next writes the labels it uses; the others must not show the last run's.
        const BuildLabels labels = BuildPanel_->labels();
        // Null labels are passed over; every label the build panel provides starts the run blank.
        for (TextLabel* label : {labels.FileNameLabel, labels.BuildNumberLabel, labels.DecodeLabel, labels.CommentLabel,
                                 labels.FileSizeLabel, labels.PaletteLabel})
            if (label != nullptr)
                label->setText({});
        // The panel is sized to the area beside the list before it is raised over the preview.
        layoutBuildPanel();
        BuildPanel_->raise();
        BuildPanel_->show();
    } else {
        BuildPanel_->hide();
    }
    // m_busy blocks ShowCurrentImage, paintPreview and runBuild for the length of the build.
    m_busy = on;
    // While a build runs, Escape is left to the cancel button instead of switching full-screen
    // mode.
    m_escape->setEnabled(!on);
    // The preview wasn't painted while the panel covered it, so it is painted again once the panel
    // hides.
    if (!on)
        DPanel->update();
}

std::string TAVIListWnd::printName(int index)
{
    // The print host's names are the list's texts, by position.
    return m_frames.names().text(index);
}

// A capture that changed the frames refreshes the list and shows the current image.
void TAVIListWnd::captureFramesChanged()
{
    framesChanged();
    ShowCurrentImage();
}

void TAVIListWnd::setMainCaption(const std::string& caption)
{
    setWindowTitle(fromStd(caption));
}

void TAVIListWnd::hideProgramWindows()
{
    // Each visible program window is hidden and remembered. QPointer turns an entry to null if
    // that window is deleted in the meantime.
    m_hiddenForCapture.clear();
    for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(TAddWnd::existing()),
                            static_cast<QWidget*>(TJoptWnd::existing()), static_cast<QWidget*>(TJCOptWnd::existing()),
                            static_cast<QWidget*>(TSaveAllWnd::existing())}) {
        if (window != nullptr && window->isVisible()) {
            m_hiddenForCapture.emplace_back(window);
            window->hide();
        }
    }
}

void TAVIListWnd::showProgramWindows(bool bringToFront)
{
    // Only the windows that were visible before are shown again; deleted ones are passed over.
    for (const QPointer<QWidget>& window : m_hiddenForCapture)
        if (window != nullptr)
            window->show();
    m_hiddenForCapture.clear();
    // The main window is raised and activated only on request.
    if (bringToFront) {
        raise();
        activateWindow();
    }
}

// Keeps the pipeline's default and the saved option in step.
void TAVIListWnd::setLastFileName(const std::string& name)
{
    m_pipeline.LastFileName = name;
    m_options.LastFileName = name;
}

void TAVIListWnd::importedFramesChanged()
{
    framesChanged();
    ShowCurrentImage();
}

// Save All reuses the build panel's labels and gauge; its status line is the preview's
// NumberLabel.
SaveAllLabels TAVIListWnd::saveAllLabels()
{
    const BuildLabels build = BuildPanel_->labels();
    SaveAllLabels labels;
    labels.TitleLabel = build.FileNameLabel;
    labels.CounterLabel = build.BuildNumberLabel;
    labels.FileLabel = build.CommentLabel;
    labels.StatusLabel = m_numberLabel.get();
    labels.ProgressGauge = build.BuildGauge;
    return labels;
}

// Printing reports pages in the file-name label, images in the file-size label and progress in the
// build gauge.
TextLabel* TAVIListWnd::printPageLabel()
{
    return BuildPanel_->labels().FileNameLabel;
}

TextLabel* TAVIListWnd::printImageLabel()
{
    return BuildPanel_->labels().FileSizeLabel;
}

Gauge* TAVIListWnd::printGauge()
{
    return BuildPanel_->labels().BuildGauge;
}

void TAVIListWnd::processMessages()
{
    // Lets a long synchronous job keep the window responsive.
    QCoreApplication::processEvents();
}

std::int16_t TAVIListWnd::fpsSpinValue()
{
    // Clamped to the spin's range of 1 to 10,000, which fits in int16; a stray 20,000 becomes
    // 10,000.
    return static_cast<std::int16_t>(std::clamp(FPSSpin->value(), 1, 10000));
}

// ---- Commands -----------------------------------------------------------------------------------

void TAVIListWnd::MakeMovie(const MakeCommand& command)
{
    // The command is captured by reference, which holds because runBuild calls the lambda before
    // it returns.
    runBuild([&] { m_pipeline.MakeMovie(command); });
}

void TAVIListWnd::MakeMovieFromFileList(const MakeCommand& command)
{
    runBuild([&] { m_pipeline.MakeMovieFromFileList(command); });
}

void TAVIListWnd::runBuild(const std::function<void()>& build)
{
    // A second build while one runs, or during the close, is dropped.
    if (m_busy)
        return;
    // The pipeline reads the options as the menus left them.
    m_pipeline.Options.AskForCompression = m_options.Compress;
    m_pipeline.Options.WritePaletteChanges = m_options.WriteColorPalettes;
    m_pipeline.OverwriteWarnings = m_options.Warnings;
    m_pipeline.SpawnPlayer = m_options.Spawn;
    build();
    // The pipeline may have chosen a new output name; m_options keeps it for the profile.
    m_options.LastFileName = m_pipeline.LastFileName;
}

void TAVIListWnd::NewProjectMenuClick()
{
    m_frames.NewProjectMenuClick();
    framesChanged();
    // The new project has no frames, so the preview is cleared with them.
    ClearPreview();
}

void TAVIListWnd::OpenFileList1Click()
{
    Prompter::OpenRequest request;
    request.title = " Open File List ...";
    request.filter = kListFilter;
    const std::string name = prompter().askOpenFileName(request);
    // An empty name means the dialog was cancelled.
    if (name.empty())
        return;
    // The reader writes its progress in the window title while the list loads.
    CaptionText caption(*this);
    OpenFileList(m_frames, name, &caption);
    framesChanged();
}

void TAVIListWnd::SaveFileListMenuClick()
{
    Prompter::SaveRequest request;
    request.title = "Save File Names ...";
    request.filter = kSaveListFilter;
    const std::string name = prompter().askSaveFileName(request);
    // An empty name means the dialog was cancelled; nothing is saved.
    if (!name.empty())
        SaveFileList(m_frames, name);
}

void TAVIListWnd::editList(void (FrameList::*edit)(), bool clearPreview, bool showAgain)
{
    (m_frames.*edit)();
    framesChanged();
    if (clearPreview)
        ClearPreview();
    if (showAgain)
        ShowCurrentImage();
}

void TAVIListWnd::framesChanged()
{
    // The order is view first, then enabling, then total; each step reads the list as the edit
    // left it.
    LBEdit1->itemsChanged();
    refreshItemStates();
    showMovieLength();
}

void TAVIListWnd::showMovieLength()
{
    // The frame count with flips counted; seconds = frames / FPS. At 8 FPS, 40 frames gives "40
    // frames, 5.00 s" and 200 frames gives "25.0 s": two decimals below 10 seconds, one from 10
    // up.
    const long long frames = m_frames.movieFrameTimes();
    const double seconds = static_cast<double>(frames) / std::max(FPSSpin->value(), 1);
    TotalLabel->setText(QStringLiteral("%1 frames, %2 s").arg(frames).arg(seconds, 0, 'f', seconds < 10 ? 2 : 1));
}

void TAVIListWnd::refreshItemStates()
{
    // A shortcut reaches an item without its menu opening: the enabling that depends on the
    // list is kept current as the list changes, not only when a menu opens.
    refreshMakeMenu();
    refreshFrameListMenu();
    refreshPopupMenu1();
}

void TAVIListWnd::SetAllFrameRatesto11Click()
{
    // Returns the value that the spin then shows.
    const int value = m_frames.SetAllFrameRatesto11Click();
    FlipSpin->setValue(value);
    showMovieLength();
}

void TAVIListWnd::FlipSpinChange()
{
    // The spin's text is handed to the frame list, which may answer with a corrected value.
    // Writing that value back fires valueChanged and runs this method once more; the second call
    // finds nothing to correct.
    const std::optional<int> corrected = m_frames.FlipSpinChange(FlipSpin->text().toStdString());
    if (corrected && *corrected != FlipSpin->value())
        FlipSpin->setValue(*corrected);
    showMovieLength();
}

void TAVIListWnd::SpinButtonClick(bool down)
{
    ListEditModel& names = m_frames.names();
    const int count = names.count();
    // With fewer than two frames there is nothing to cycle to.
    if (count < 2)
        return;
    const int current = names.currentItem();
    // With nothing selected or no current item, down starts at the first position and up at the
    // last.
    const bool none = names.selectedCount() == 0 || current < 0;
    int next = 0;
    // Wraps at both ends: with 5 frames, down from position 4 gives 0, and up from 0 gives 4.
    if (down)
        next = none ? 0 : (current + 1) % count;
    else
        next = none ? count - 1 : (current + count - 1) % count;
    // Only the old current item is deselected; any other selected items stay selected.
    if (current >= 0)
        names.setSelected(current, false);
    names.setSelected(next, true);
    names.setCurrentItem(next);
    framesChanged();
    // Scrolled after the refresh, so the row exists in the updated view.
    LBEdit1->scrollTo(LBEdit1->model()->index(next, 0));
    ShowCurrentImage();
}

void TAVIListWnd::StartViewerClick()
{
    const ListEditModel& names = m_frames.names();
    // Opens the current file with the platform's handler, and only when the list has a selection
    // and a current item.
    if (names.count() > 0 && names.selectedCount() > 0 && names.currentItem() >= 0)
        shellOpener().open(names.text(names.currentItem()));
}

void TAVIListWnd::FullScreenClick()
{
    // The spin values are read before the switch and written back after it.
    const int fps = FPSSpin->value();
    const int flips = FlipSpin->value();
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen)
        showFullScreen();
    else
        showNormal();
    // The values survive the change of window, and writing them back stores nothing new.
    FPSSpin->setValue(fps);
    // Signals are blocked so that writing back the flips doesn't pass through FlipSpinChange. The
    // FPS spin, unblocked, emits only if its value really changed.
    const QSignalBlocker guard(FlipSpin);
    FlipSpin->setValue(flips);
}

void TAVIListWnd::setFramesLeft(bool left)
{
    m_options.FramesLeft = left;
    // The list docks on the chosen side, and the bevels move to its inner edge.
    ListPanel->setAlign(left ? alLeft : alRight);
    ListPanel->setBevelSides(left ? TSides{sdTop, sdRight} : TSides{sdLeft, sdTop});
    // The build panel's left edge depends on the side the list is on.
    layoutBuildPanel();
}

void TAVIListWnd::setShowAVIOptions(bool show)
{
    m_options.ShowAVIOptions = show;
    // Hides or shows the flip controls, the frame label and the whole control strip together.
    for (QWidget* control : {static_cast<QWidget*>(FrameLabel), static_cast<QWidget*>(NumberLabel),
                             static_cast<QWidget*>(FlipSpin), static_cast<QWidget*>(MRPanel1)})
        control->setVisible(show);
    // The labels move down when the strip hides, since the space it took is freed.
    layoutPreviewLabels();
}

void TAVIListWnd::showHelp(const std::string& text)
{
    prompter().showMessage(text);
}

// ---- The preview --------------------------------------------------------------------------------

void TAVIListWnd::ShowCurrentImage()
{
    // No loads while a build runs or the window closes.
    if (m_busy)
        return;
    const ListEditModel& names = m_frames.names();
    if (names.count() == 0)
        return;
    const int current = names.currentItem();
    if (current < 0)
        return;
    // Going down the list (or up it), the next image is loaded while this one is shown and
    // looked at.
    const int next = current < m_lastShownItem ? current - 1 : current + 1;
    m_lastShownItem = current;
    // A neighbour outside the list gives an empty name, and nothing is preloaded. The labels stay
    // unchanged if the image fails to show.
    if (!showInPreview(names.text(current), next >= 0 && next < names.count() ? names.text(next) : std::string()))
        return;
    // Positions are shown from 1.
    FrameLabel->setText(QStringLiteral("#%1 Flips: ").arg(current + 1));
    NumberLabel->setText(QStringLiteral("Frame #%1 of %2").arg(current + 1).arg(names.count()));
    // The spin is written with its signals blocked, so showing a frame never changes the flips of
    // the selection.
    m_frames.ShowCurrentFlips([this](int value) {
        const QSignalBlocker guard(FlipSpin);
        FlipSpin->setValue(value);
    });
}

void TAVIListWnd::showBrowserImage(const std::string& name)
{
    // Shows a file picked in the browser, which need not be in the list, so there is no frame
    // number or flips to show.
    if (m_busy || !showInPreview(name))
        return;
    FrameLabel->setText(QStringLiteral("N/A"));
    NumberLabel->setText(fromStd("FILE: " + name));
}

void TAVIListWnd::appendFrame(const std::string& name, bool select)
{
    // Adds one frame at the end, selecting it if asked, then refreshes.
    m_frames.AppendFrame(name, select);
    framesChanged();
}

bool TAVIListWnd::showInPreview(const std::string& name, const std::string& loadNext)
{
    // Recorded even when the load fails; the print captions name this file.
    m_currentImageName = name;
    // A missing file clears the preview and says so in the number label.
    if (!imageFileExists(name)) {
        ClearPreview();
        NumberLabel->setText(fromStd(name + " does not exist."));
        ColorLabel->clear();
        return false;
    }
    // Set before decoding, so the decoder's status text paints at once for large files.
    m_numberLabel->prepareFor(name);
    // The preloaded image is used when it matches the name; otherwise the file is decoded now.
    if (!m_nextImage.take(name, m_preview) && !m_preview.LoadFromFile(name)) {
        ClearPreview();
        NumberLabel->setText(fromStd("Unable to load " + name));
        ColorLabel->clear();
        return false;
    }
    // The neighbour is requested only after the current image is in place.
    if (!loadNext.empty())
        m_nextImage.request(loadNext);
    // Converted once to the screen's own format, so that every paint is a plain copy. The depths
    // the decoders give go there in one pass; the work bitmap, which only the copy and save
    // commands read, is drawn when they ask for it.
    QImage image = screenImageOf(m_preview, std::move(m_previewImage));
    if (image.isNull()) {
        // Unsupported depths are drawn through the work bitmap instead. That QImage constructor
        // wraps the bitmap's memory without copying it; convertToFormat makes the image's own
        // copy.
        m_preview.DrawToBitmap();
        const DisplayBitmap& bitmap = *m_preview.Bitmap;
        if (bitmap.width() > 0 && bitmap.height() > 0)
            image = QImage(bitmap.row(0), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_RGB32);
        // The work bitmap is now current, so clipboardPreview need not draw it again.
        m_previewBitmapDrawn = true;
    } else {
        // The work bitmap still holds an older image; clipboardPreview draws it on demand.
        m_previewBitmapDrawn = false;
    }
    // Same size means the same rectangle, so the new image fully covers the old one.
    const bool sameSize = image.width() == m_previewWidth && image.height() == m_previewHeight;
    m_previewWidth = image.width();
    m_previewHeight = image.height();
    m_previewImage = std::move(image);
    // An image of the same size covers the last one: only its rectangle is painted again.
    if (sameSize)
        DPanel->update(previewRect());
    else
        DPanel->update();
    // The bit count is read only when the preview has a header; otherwise 0 leaves the colour
    // label blank.
    ColorLabel->setText(colorText(m_preview.InfoSize > 0 ? m_preview.header()->biBitCount : 0));
    return true;
}

// Draws the work bitmap only when it is out of date, so copy and save commands get the image that
// is shown.
TDIB& TAVIListWnd::clipboardPreview()
{
    if (!m_previewBitmapDrawn) {
        m_preview.DrawToBitmap();
        m_previewBitmapDrawn = true;
    }
    return m_preview;
}

void TAVIListWnd::ClearPreview()
{
    // The work bitmap becomes 0x0 and is marked as drawn, so a later copy finds an empty image,
    // not the last one.
    m_preview.Bitmap->setSize(0, 0);
    m_previewBitmapDrawn = true;
    m_previewImage = QImage();
    // A zero size disables the copy, save and print items in refreshImageMenu.
    m_previewWidth = 0;
    m_previewHeight = 0;
    NumberLabel->clear();
    ColorLabel->clear();
    DPanel->update();
}

QRect TAVIListWnd::previewRect() const
{
    // The strip's height is left out only when it is hidden.
    const int controls = MRPanel1->isHidden() ? 0 : MRPanel1->height();
    // Centred above the controls; an image larger than the panel starts at its top left.
    const int x = std::max(0, DPanel->width() / 2 - m_previewWidth / 2);
    const int y = std::max(0, (DPanel->height() - controls) / 2 - m_previewHeight / 2);
    return {x, y, m_previewWidth, m_previewHeight};
}

void TAVIListWnd::paintPreview()
{
    // While busy, the build panel covers the preview. With no image, the black background stays.
    if (m_busy || m_previewImage.isNull())
        return;
    QPainter painter(DPanel);
    painter.drawImage(previewRect().topLeft(), m_previewImage);
}

// ---- Menu state ---------------------------------------------------------------------------------

void TAVIListWnd::refreshProjectMenu()
{
    // The caption carries the current number of frames.
    m_menus.action(kSaveAllImages)
        ->setText(QStringLiteral("Save or Save a copy of &All %1 Images ...").arg(m_frames.count()));
}

void TAVIListWnd::refreshFrameListMenu()
{
    // Making from a selection and reversing it need at least two selected items.
    const bool several = m_frames.names().selectedCount() >= 2;
    m_menus.submenu(kMakeFromSelection)->menuAction()->setEnabled(several);
    m_menus.action(kReverseSelection)->setEnabled(several);
}

void TAVIListWnd::refreshPopupMenu1()
{
    const bool several = m_frames.names().selectedCount() >= 2;
    m_popups.action(kPopupReverseSelection)->setEnabled(several);
    // These pop-up paths must match the pop-up table text exactly.
    m_popups.action("PopupMenu1|Make 256 color AVI from selection")->setEnabled(several);
    m_popups.action("PopupMenu1|Make true color AVI from selection")->setEnabled(several);
}

void TAVIListWnd::refreshPopupMenu2()
{
    const ListEditModel& names = m_frames.names();
    // The position named in the captions. With an empty list it is 1; otherwise it is the current
    // item plus one, so current item 1 reads "Position 2".
    const int n = names.count() == 0 ? 1 : names.currentItem() + 1;
    const bool clipboardImage = ClipboardImages::hasImage();
    m_popups.action(kPopupPasteImage)
        ->setText(clipboardImage ? QStringLiteral("Paste at Position %1").arg(n)
                                 : QStringLiteral("No Image In Clipboard"));
    m_popups.action(kPopupSaveAndAddImage)
        ->setText(clipboardImage ? QStringLiteral("Save clipboard image and add at position %1").arg(n)
                                 : QStringLiteral("No Image In Clipboard"));
    // Both paste items work only while the clipboard holds an image.
    m_popups.action(kPopupPasteImage)->setEnabled(clipboardImage);
    m_popups.action(kPopupSaveAndAddImage)->setEnabled(clipboardImage);
}

void TAVIListWnd::refreshMakeMenu()
{
    const bool any = m_frames.count() > 0;
    // Commands that build from all positions need at least one frame.
    for (const MakeCommand& command : makeCommands())
        if (command.source == BuildSource::AllPositions && m_menus.has(command.menu))
            m_menus.action(command.menu)->setEnabled(any);
    // The colour-effect submenus follow the same rule; each title must match the bar's table
    // exactly.
    for (std::string_view submenu : {"&Make AVI|Negative Color", "&Make AVI|Adjust To Color ", "&Make AVI|Color Scale ",
                                     "&Make AVI|Maximum Color", "&Make AVI|Random Color"})
        m_menus.submenu(submenu)->menuAction()->setEnabled(any);
    // Check marks follow the options, which the toggles may have changed elsewhere.
    m_menus.action(kAskForCompression)->setChecked(m_options.Compress);
    m_menus.action(kWritePaletteChanges)->setChecked(m_options.WriteColorPalettes);
}

void TAVIListWnd::refreshOptionsMenu()
{
    // The caption names the mode the item switches to.
    m_menus.action(kFullScreen)
        ->setText(m_fullScreen ? QStringLiteral("Normal Viewing Mode") : QStringLiteral("Full Screen Mode"));
    m_menus.action(kSpawn)->setChecked(m_options.Spawn);
    m_menus.action(kShowHints)->setChecked(m_options.ShowHints);
    m_menus.action(kWarnings)->setChecked(m_options.Warnings);
    m_menus.action(kSounds)->setChecked(m_options.Sounds);
    // The format radio items follow the global default extension.
    m_menus.action(kFormatBitmap)->setChecked(DefaultImageExt() == ".BMP");
    m_menus.action(kFormatJpeg)->setChecked(DefaultImageExt() == ".JPG");
    m_menus.action(kShowFiles)->setChecked(m_options.ShowFiles);
    m_menus.action(kShowFrames)->setChecked(m_options.ShowFrames);
    m_menus.action(kShowColorDisplay)->setChecked(m_options.ShowColorDisplay);
    m_menus.action(kFramesLeft)->setChecked(m_options.FramesLeft);
    m_menus.action(kShowAviOptions)->setChecked(m_options.ShowAVIOptions);
}

void TAVIListWnd::refreshImageMenu()
{
    const ListEditModel& names = m_frames.names();
    // Viewer and link update need a current item that is also part of a selection.
    const bool chosen = names.count() > 0 && names.selectedCount() > 0 && names.currentItem() >= 0;
    // The same position rule as in the pop-up: 1 for an empty list, else the current item plus
    // one.
    const int n = names.count() == 0 ? names.count() + 1 : names.currentItem() + 1;
    m_menus.action(kStartViewer)->setEnabled(chosen);
    m_menus.action(kSaveImageCopy)->setText(QStringLiteral("Save Image #%1").arg(n));
    m_menus.action(kSaveImageAndUpdateLink)->setText(QStringLiteral("Save Image #%1 + Update Link.").arg(n));
    m_menus.action(kPasteImageAtCurrent)->setText(QStringLiteral("Paste at Position %1").arg(n));
    m_menus.action(kSaveAndAddClipboardImage)
        ->setText(QStringLiteral("Save clipboard image and add at position %1").arg(n));
    // Names the current file without its folder when there is one.
    m_menus.action(kSaveClipboardImageInto)
        ->setText(chosen ? QStringLiteral("Save clipboard image into ") +
                               fromStd(withoutFolder(names.text(names.currentItem())))
                         : QStringLiteral("Save clipboard image into ..."));
    m_menus.action(kSaveImageAndUpdateLink)->setEnabled(chosen);
    const bool clipboardImage = ClipboardImages::hasImage();
    for (std::string_view path : {kPasteImageAtBeginning, kPasteImageAtEnd, kPasteImageAtCurrent,
                                  kSaveAndAddClipboardImage, kSaveClipboardImageInto})
        m_menus.action(path)->setEnabled(clipboardImage);
    // A preview counts as shown only with a non-zero size, which ClearPreview and failed loads
    // reset.
    const bool shown = m_previewWidth > 0 && m_previewHeight > 0;
    for (std::string_view path : {kCopyImage, kSaveImageCopy})
        m_menus.action(path)->setEnabled(shown);
    for (std::string_view path : {kPrintScreenSize, kPrintFitToPage})
        m_menus.action(path)->setEnabled(shown);
    // Print All needs frames in the list, not a shown preview.
    m_menus.submenu(kPrintAll)->menuAction()->setEnabled(names.count() > 0);
    const QString imageName = fromStd(withoutFolder(m_currentImageName));
    m_menus.action(kPrintScreenSize)
        ->setText(shown ? QStringLiteral("Print ") + imageName + QStringLiteral(" screen size ")
                        : QStringLiteral("Print screen size "));
    m_menus.action(kPrintFitToPage)
        ->setText(shown ? QStringLiteral("Print ") + imageName + QStringLiteral(" page size ")
                        : QStringLiteral("Print page size "));
}

// ---- Layout -------------------------------------------------------------------------------------

void TAVIListWnd::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The build panel has no docking of its own, so it is resized by hand with the window.
    layoutBuildPanel();
}

void TAVIListWnd::layoutBuildPanel()
{
    QWidget* client = centralWidget();
    // Resize events can arrive before buildControls has created the client area and the panel.
    if (client == nullptr || BuildPanel_ == nullptr)
        return;
    // For a 574-pixel client and a 129-pixel list, the panel is 445 wide, at x 129 with frames on
    // the left, or at 0 with frames on the right.
    const int width = std::max(0, client->width() - ListPanel->width());
    const int left = m_options.FramesLeft ? ListPanel->width() : 0;
    BuildPanel_->setGeometry(left, 0, width, client->height());
}

void TAVIListWnd::layoutButtons()
{
    // Buttons are inset by the strip's border and bevel.
    const int border = MRPanel1->BorderWidth();
    const int bevel = MRPanel1->BevelWidth();
    int x = border + bevel + 2;
    // For example, with border 2 and bevel 1 in a 45-pixel strip, buttons are 45 - 6 - 4 = 35
    // high, at y = 5.
    const int height = MRPanel1->height() - 2 * (border + bevel) - 4;
    const int y = (MRPanel1->height() - height) / 2;
    FPSLabel->adjustSize();
    FPSLabel->move(x, (MRPanel1->height() - FPSLabel->height()) / 2);
    x += FPSLabel->width() + 2;
    // The spin edit sits high enough to leave the total a line below it.
    const int totalHeight = TotalLabel->sizeHint().height();
    // The spin and the total below it are centred as a pair, but never start inside the border.
    const int spinTop = std::max(border + bevel, (MRPanel1->height() - FPSSpin->sizeHint().height() - totalHeight) / 2);
    FPSSpin->setGeometry(x, spinTop, FPSSpin->sizeHint().width(), FPSSpin->sizeHint().height());
    // The total spans from the inner left edge to the spin's right edge.
    TotalLabel->setGeometry(border + bevel, spinTop + FPSSpin->height(), x + FPSSpin->width() - border - bevel,
                            totalHeight);
    x += FPSSpin->width();
    // The five buttons share what the label and spin leave. For a 445-wide strip with a 60-wide
    // spin, a 40-wide label, border 2 and bevel 1: (445 - 60 - 40 - 4 - 2 - 4) / 5 = 67. Leftover
    // pixels stay at the right.
    const int each = (MRPanel1->width() - FPSSpin->width() - FPSLabel->width() - 2 * border - 2 * bevel - 4) / 5;
    for (TABitbtn* button : {BtnUnknown, BtnMono, btn16, btn256, btntc}) {
        // Sizes are clamped to 0 when the strip is too small.
        button->setGeometry(x, y, std::max(each, 0), std::max(height, 0));
        x += each;
    }
}

void TAVIListWnd::layoutPreviewLabels()
{
    const int controls = MRPanel1->isHidden() ? 0 : MRPanel1->height();
    const int labelHeight = NumberLabel->sizeHint().height();
    const int colorHeight = ColorLabel->sizeHint().height();
    // The labels sit above the strip, or above the panel's bottom edge when the strip is hidden.
    const int bottom = DPanel->height() - controls;
    // NumberLabel sits above ColorLabel with two pixels between them. For a 444-high panel and a
    // 45-high strip, the bottom is at 399.
    NumberLabel->setGeometry(0, bottom - labelHeight - colorHeight - 2, DPanel->width(), labelHeight);
    ColorLabel->setGeometry(0, bottom - colorHeight - 1, DPanel->width(), colorHeight);
}
