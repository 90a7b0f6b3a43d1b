#include "imaging/ui/imageprinter.h"

#include "imaging/bitmapfile.h"
#include "imaging/dib.h"
#include "imaging/ui/printhost.h"
#include "platform/folders.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace {

constexpr const char* kStillDrawing = "I'm still drawing other images on the printer page\nPlease wait until I'm done.";
constexpr const char* kNothingToPrint = "There is no image to print.";

void SetStatusText(TextLabel* label, const std::string& text)
{
    if (label != nullptr)
        label->setText(text);
}

std::string withoutFolder(const std::string& name)
{
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A bitmap file that is not there or cannot be read: the loader has said so ("Cannot open ..."),
// and the print ends with what it has drawn, as after any failure of the printer or the files.
// A bitmap that is there but invalid leaves its cell empty instead, and a JPEG or Targa file that
// cannot be decoded leaves the image before it to be drawn again.
bool unreadableBitmap(const std::string& name)
{
    if (upperCaseExtension(name) != ".BMP")
        return false;
    QFile file(QString::fromStdString(name));
    return !file.open(QIODevice::ReadOnly);
}

void DrawOnPage(QPainter& painter, const QImage& image, const PrintRect& rect)
{
    painter.drawImage(QRect(rect.x, rect.y, rect.width, rect.height), image, image.rect());
}

// Drawing state every print begins with: images go out losslessly (a PDF printer would otherwise
// write them as JPEG and shift their colours) and a page described in units of several device
// pixels is scaled back to device pixels.
void prepareForImages(QPainter& painter, int scale)
{
    painter.setRenderHint(QPainter::LosslessImageRendering);
    if (scale > 1)
        painter.scale(scale, scale);
}

std::string cannotPrintMessage(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return "Unable to write " + printer.outputFileName().toStdString();
    return "Unable to print on " + printer.printerName().toStdString();
}

// Sets a flag for the life of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// The host's busy state for the life of a scope, left also after an error.
class BuildModeScope {
public:
    explicit BuildModeScope(PrintHost& host) : m_host(host) { m_host.setBuildMode(true); }
    ~BuildModeScope() { m_host.setBuildMode(false); }
    BuildModeScope(const BuildModeScope&) = delete;
    BuildModeScope& operator=(const BuildModeScope&) = delete;

private:
    PrintHost& m_host;
};

// The pages of one grid print, kept in the program's scratch folder until the job ends and only
// then handed to the printer. The printers of this platform cannot withdraw a job once pages have
// gone to them, yet a cancelled print must print nothing: a discarded spool never reaches the
// printer. Each drawn image waits on disk (lossless), so a long list costs no memory.
class PageSpool {
public:
    PageSpool() : m_folder(QString::fromStdString(scratchRoot()) + QStringLiteral("printXXXXXX")) {}

    bool isValid() const { return m_folder.isValid(); }
    std::string failureMessage() const { return "Unable to write " + m_folder.path().toStdString(); }
    void newPage() { ++m_pageCount; }
    // Keeps `image` for the current page; false when it cannot be stored.
    bool draw(const QImage& image, const PrintRect& rect)
    {
        const QString file = m_folder.filePath(QStringLiteral("image%1.png").arg(m_placed.size()));
        if (!image.save(file, "PNG"))
            return false;
        m_placed.push_back({m_pageCount, rect, file});
        return true;
    }

    // Sends every page to `printer` as one job; false (nothing sent, or the job cut short) when
    // the printer cannot begin or an image cannot be read back.
    bool deliver(QPrinter& printer, int scale, PrintHost& host)
    {
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        prepareForImages(painter, scale);
        std::size_t next = 0;
        for (int page = 1; page <= m_pageCount; ++page) {
            if (page > 1)
                printer.newPage();
            for (; next < m_placed.size() && m_placed[next].pageNumber == page; ++next) {
                const QImage image(m_placed[next].file);
                if (image.isNull()) {
                    painter.end();
                    return false;
                }
                DrawOnPage(painter, image, m_placed[next].rect);
            }
            host.processMessages();
        }
        return painter.end();
    }

private:
    struct Placed {
        int pageNumber;
        PrintRect rect;
        QString file;
    };

    QTemporaryDir m_folder;
    std::vector<Placed> m_placed;
    int m_pageCount = 1;
};

// While the one-image-per-page layouts print to a file, each job writes its own numbered file
// rather than every job overwriting the last; the chosen name comes back afterwards.
class NumberedOutput {
public:
    explicit NumberedOutput(QPrinter& printer) : m_printer(printer), m_fileName(printer.outputFileName()) {}
    ~NumberedOutput()
    {
        if (!m_fileName.isEmpty())
            m_printer.setOutputFileName(m_fileName);
    }
    NumberedOutput(const NumberedOutput&) = delete;
    NumberedOutput& operator=(const NumberedOutput&) = delete;

    void select(int jobNumber)
    {
        if (m_fileName.isEmpty())
            return;
        const QFileInfo info(m_fileName);
        QString name = info.completeBaseName() + QLatin1Char('-') + QString::number(jobNumber);
        if (!info.suffix().isEmpty())
            name += QLatin1Char('.') + info.suffix();
        m_printer.setOutputFileName(info.dir().filePath(name));
    }

private:
    QPrinter& m_printer;
    QString m_fileName;
};

bool showPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    // Every page of a print is one whole layout: no page ranges, selection or current page.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

ImagePrinter* g_sharedPrinter = nullptr;

void deleteSharedPrinter()
{
    delete g_sharedPrinter;
    g_sharedPrinter = nullptr;
}

} // namespace

PrinterPage ReadPrinterPage(QPrinter& printer)
{
    constexpr int kLargest = std::numeric_limits<std::int16_t>::max();
    const int width = std::max(0, printer.width());
    const int height = std::max(0, printer.height());
    const int dpiX = std::max(0, printer.logicalDpiX());
    const int dpiY = std::max(0, printer.logicalDpiY());
    const int largest = std::max({width, height, dpiX, dpiY});
    PrinterPage result;
    result.scale = largest > kLargest ? (largest + kLargest - 1) / kLargest : 1;
    result.page.width = static_cast<std::int16_t>(width / result.scale);
    result.page.height = static_cast<std::int16_t>(height / result.scale);
    result.page.dpiX = static_cast<std::int16_t>(dpiX / result.scale);
    result.page.dpiY = static_cast<std::int16_t>(dpiY / result.scale);
    // The screen in its own pixels, as the display reports its resolution.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        result.page.screenWidth = static_cast<std::int16_t>(std::clamp(size.width(), 0, kLargest));
        result.page.screenHeight = static_cast<std::int16_t>(std::clamp(size.height(), 0, kLargest));
    }
    return result;
}

QImage DibToImage(const TDIB& dib)
{
    if (dib.empty() || dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)) ||
        dib.BitmapInfo.size() < static_cast<std::size_t>(dib.InfoSize))
        return {};
    const BITMAPINFOHEADER& header = *dib.header();
    // The platform's coordinates are 16-bit: the sides are the low halves.
    const int width = header.biWidth & 0xFFFF;
    const int height = header.biHeight & 0xFFFF;
    const int bitCount = header.biBitCount;
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return {};
    const auto rowBytes = static_cast<std::size_t>(BytesPerRow(static_cast<LONG>(width) * bitCount));
    if (rowBytes == 0 || dib.Bits.size() < rowBytes * static_cast<std::size_t>(height))
        return {};

    QImage::Format format = QImage::Format_Invalid;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 16:
        format = QImage::Format_RGB555;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    case 32:
        format = QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    QImage image(width, height, format);
    if (image.isNull())
        return {};

    if (format == QImage::Format_Indexed8) {
        // The DIB's own table; indices past its end (which the file does not define) are black.
        QList<QRgb> table(1 << bitCount, qRgb(0, 0, 0));
        const int entries = std::min<int>((dib.InfoSize - static_cast<int>(sizeof(BITMAPINFOHEADER))) / 4,
                                          static_cast<int>(table.size()));
        const auto* quads = reinterpret_cast<const RGBQUAD*>(dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < entries; ++i)
            table[i] = qRgb(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue);
        image.setColorTable(table);
    }

    for (int y = 0; y < height; ++y) {
        // DIB rows run bottom-up.
        const std::uint8_t* source = dib.Bits.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        std::uint8_t* target = image.scanLine(y);
        switch (bitCount) {
        case 1:
            for (int x = 0; x < width; ++x)
                target[x] = static_cast<std::uint8_t>((source[x / 8] >> (7 - x % 8)) & 1);
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                target[x] = static_cast<std::uint8_t>(x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F);
            break;
        case 32:
            // The fourth byte of a DIB pixel is unused; the image wants it opaque.
            for (int x = 0; x < width; ++x) {
                std::memcpy(target + 4 * x, source + 4 * x, 3);
                target[4 * x + 3] = 0xFF;
            }
            break;
        default:
            std::memcpy(target, source, static_cast<std::size_t>(width) * (bitCount / 8));
            break;
        }
    }
    return image;
}

ImagePrinter::ImagePrinter(QPrinter* printer) : m_printer(printer)
{
    if (m_printer == nullptr) {
        m_ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer = m_ownPrinter.get();
    }
}

ImagePrinter::~ImagePrinter() = default;

bool ImagePrinter::refuseWhilePrinting()
{
    if (!m_printing)
        return false;
    prompter().showMessage(kStillDrawing);
    return true;
}

bool ImagePrinter::askToPrint(QWidget* parent)
{
    return m_dialog ? m_dialog(*m_printer, parent) : showPrintDialog(*m_printer, parent);
}

void ImagePrinter::PrintImageScreenSize(const TDIB& dib, QWidget* parent)
{
    printSingle(dib, parent, false);
}

void ImagePrinter::PrintImageFitToPage(const TDIB& dib, QWidget* parent)
{
    printSingle(dib, parent, true);
}

void ImagePrinter::printSingle(const TDIB& dib, QWidget* parent, bool fitToPage)
{
    if (refuseWhilePrinting())
        return;
    // A capture of a window without pixels arrives here empty.
    if (DibToImage(dib).isNull()) {
        prompter().showMessage(kNothingToPrint);
        return;
    }
    FlagScope printing(m_printing);
    try {
        if (askToPrint(parent))
            printCentred(dib, fitToPage);
    } catch (const std::exception& error) {
        prompter().showMessage(error.what());
    }
}

bool ImagePrinter::printCentred(const TDIB& dib, bool fitToPage)
{
    const QImage image = DibToImage(dib);
    if (image.isNull())
        return true;
    const PrinterPage page = ReadPrinterPage(*m_printer);
    const PrintSize size = fitToPage ? FitToPageSize(page.page, image.width(), image.height())
                                     : ScreenSizeOnPage(page.page, image.width(), image.height());
    QPainter painter;
    if (!painter.begin(m_printer)) {
        prompter().showMessage(cannotPrintMessage(*m_printer));
        return false;
    }
    prepareForImages(painter, page.scale);
    if (!size.empty()) {
        const PrintPoint corner = CentreOnPage(page.page, size);
        DrawOnPage(painter, image, {corner.x, corner.y, size.width, size.height});
    }
    painter.end();
    return true;
}

void ImagePrinter::printGrid(PrintHost& host, GridLayout layout)
{
    bool& cancelled = host.printCancelled();
    cancelled = false;
    const int count = host.printNameCount();
    if (count < 1 || refuseWhilePrinting())
        return;
    FlagScope printing(m_printing);
    BuildModeScope buildMode(host);
    try {
        // The first image sets the cell size of the whole print: without it there is nothing to
        // lay out, and no job begins.
        TDIB dib;
        if (!dib.LoadFromFile(host.printName(0)))
            return;
        QImage image = DibToImage(dib);
        if (image.isNull())
            return;
        if (!askToPrint(static_cast<QWidget*>(host.ownerWindow())))
            return;

        m_printer->setDocName(QString::fromStdString(GridJobTitle(layout, count)));
        const PrinterPage page = ReadPrinterPage(*m_printer);
        const PrintGrid grid = ComputeGrid(page.page, image.width(), image.height());
        if (grid.cell.empty())
            return;
        PageSpool spool;
        if (!spool.isValid()) {
            prompter().showMessage(spool.failureMessage());
            return;
        }
        SetStatusText(host.printPageLabel(), "Creating page 1");
        Gauge* gauge = host.printGauge();
        if (gauge != nullptr)
            gauge->setValue(100 / count);
        GridCursor cursor(layout, page.page, grid);
        if (!spool.draw(image, cursor.rect())) {
            prompter().showMessage(spool.failureMessage());
            return;
        }

        for (int i = 1; i < host.printNameCount(); ++i) {
            host.processMessages();
            if (cancelled)
                return; // the spool is discarded: nothing reaches the printer
            SetStatusText(host.printImageLabel(), "Drawing " + std::to_string(i + 1));
            const std::string name = host.printName(i);
            if (!dib.LoadFromFile(name) && unreadableBitmap(name))
                break;
            if (cursor.advance()) {
                spool.newPage();
                SetStatusText(host.printPageLabel(), GridPageLabel(layout, cursor.pageNumber()));
            }
            image = DibToImage(dib);
            if (!image.isNull() && !spool.draw(image, cursor.rect())) {
                prompter().showMessage(spool.failureMessage());
                break;
            }
            if (gauge != nullptr)
                gauge->setValue(static_cast<int>((i + 1LL) * 100 / std::max(host.printNameCount(), i + 1)));
            host.processMessages();
        }
        // Also after a failure part-way: the pages drawn so far are printed.
        if (!spool.deliver(*m_printer, page.scale, host))
            prompter().showMessage(cannotPrintMessage(*m_printer));
    } catch (const std::exception& error) {
        prompter().showMessage(error.what());
    }
}

void ImagePrinter::printOnePerPage(PrintHost& host, bool fitToPage)
{
    bool& cancelled = host.printCancelled();
    cancelled = false;
    if (host.printNameCount() < 1 || refuseWhilePrinting())
        return;
    FlagScope printing(m_printing);
    BuildModeScope buildMode(host);
    try {
        TDIB dib;
        if (!askToPrint(static_cast<QWidget*>(host.ownerWindow())))
            return;
        NumberedOutput output(*m_printer);
        for (int i = 0; i < host.printNameCount(); ++i) {
            const std::string number = std::to_string(i + 1);
            if (fitToPage) {
                SetStatusText(host.printPageLabel(), "Drawing " + number);
                SetStatusText(host.printImageLabel(), "Drawing Image #" + number);
            } else {
                SetStatusText(host.printPageLabel(), "Create Page #" + number);
                SetStatusText(host.printImageLabel(), "Drawing " + number);
            }
            host.processMessages();
            if (cancelled)
                break;
            const std::string name = host.printName(i);
            if (!dib.LoadFromFile(name) && unreadableBitmap(name))
                break;
            // A name that left nothing to draw (an invalid bitmap first in the list) gets no job.
            if (!DibToImage(dib).isNull()) {
                m_printer->setDocName(QString::fromStdString("#" + number + " " + withoutFolder(name) +
                                                             (fitToPage ? " (Page size)" : " (Scr. size)")));
                output.select(i + 1);
                if (!printCentred(dib, fitToPage))
                    break;
            }
            if (Gauge* gauge = host.printGauge())
                gauge->setValue(static_cast<int>((i + 1LL) * 100 / std::max(host.printNameCount(), i + 1)));
        }
    } catch (const std::exception& error) {
        prompter().showMessage(error.what());
    }
}

ImagePrinter& sharedImagePrinter()
{
    if (g_sharedPrinter == nullptr) {
        g_sharedPrinter = new ImagePrinter();
        qAddPostRoutine(deleteSharedPrinter);
    }
    return *g_sharedPrinter;
}
