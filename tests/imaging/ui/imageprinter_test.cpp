// Printing through a real PDF printer: every print is rendered back with pdftoppm at the
// printer's resolution, and each image (a solid colour of its own) must fill the rectangle the
// layout arithmetic gives, on the page it gives, and nothing else of the page may carry it.

#include "imaging/dib.h"
#include "imaging/printlayout.h"
#include "imaging/ui/imageprinter.h"
#include "imaging/ui/printhost.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"
#include "support/dibfixtures.h"
#include "support/scratchfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::FolderOverride;
using testsupport::ScratchFolder;
using testsupport::TestDib;

// Printing and rendering both use this resolution, so at scale 1 each device pixel of the print is
// one pixel of the rendered page.
constexpr int kDpi = 100;

// Components run from 0 to 255 and are compared against rendered pixels.
struct Rgb {
    int red;
    int green;
    int blue;
};

// One solid test image: its depth, size and colour, the colour at a table index of its own
// below 16 bits so that a table read wrongly shows.
struct Solid {
    const char* file;
    int bitCount;
    int width;
    int height;
    Rgb color;
};

// Six depths, six sizes, six colours (16-bit colours use full 5-bit components only).
const Solid kSolids[] = {
    {"red24.bmp", 24, 320, 240, {220, 30, 30}},     {"green8.bmp", 8, 100, 50, {30, 180, 60}},
    {"blue4.bmp", 4, 200, 300, {40, 60, 200}},      {"orange1.bmp", 1, 90, 90, {250, 150, 0}},
    {"magenta16.bmp", 16, 400, 120, {255, 0, 255}}, {"teal32.bmp", 32, 64, 200, {0, 160, 160}},
};

// Builds an uncompressed DIB filled with one colour at the solid's depth. Every row is identical,
// so row order does not affect the result.
TestDib solidDib(const Solid& solid)
{
    TestDib dib;
    BITMAPINFOHEADER& header = dib.header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = solid.width;
    header.biHeight = solid.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(solid.bitCount);
    // Rows are padded to 32 bits: 200 pixels at 4 bits give 100 bytes, 90 at 1 bit give 12, and
    // 400 at 16 bits give 800.
    const int rowBytes = ((solid.width * solid.bitCount + 31) / 32) * 4;
    dib.bits.assign(static_cast<std::size_t>(rowBytes) * solid.height, 0);
    header.biSizeImage = static_cast<DWORD>(dib.bits.size());
    const auto red = static_cast<std::uint8_t>(solid.color.red);
    const auto green = static_cast<std::uint8_t>(solid.color.green);
    const auto blue = static_cast<std::uint8_t>(solid.color.blue);
    if (solid.bitCount <= 8) {
        // Indexed depths get a full table of 2^bitCount entries.
        const int entries = 1 << solid.bitCount;
        // A grey ramp, with the image's colour at the last index but one (1 at one bit).
        const int index = solid.bitCount == 1 ? 1 : entries - 2;
        for (int i = 0; i < entries; ++i) {
            // Every entry but the chosen index carries its grey level.
            const auto grey = static_cast<std::uint8_t>(i * 255 / (entries - 1));
            dib.colors.push_back(i == index ? RGBQUAD{blue, green, red, 0} : RGBQUAD{grey, grey, grey, 0});
        }
        header.biClrUsed = static_cast<DWORD>(entries);
        for (int y = 0; y < solid.height; ++y)
            for (int x = 0; x < solid.width; ++x) {
                // A byte holds 8 / bitCount pixels, leftmost in the high bits. At 4 bits, x = 0
                // uses shift 4 and x = 1 uses shift 0 in the same byte. At 1 bit, x = 0 takes
                // shift 7 and x = 8 moves to the next byte.
                std::uint8_t& byte = dib.bits[static_cast<std::size_t>(y) * rowBytes + x * solid.bitCount / 8];
                const int shift = 8 - solid.bitCount - (x * solid.bitCount) % 8;
                // The bits start at zero, so OR-ing in the index sets exactly that value.
                byte = static_cast<std::uint8_t>(byte | (index << shift));
            }
        return dib;
    }
    for (int y = 0; y < solid.height; ++y)
        for (int x = 0; x < solid.width; ++x) {
            std::uint8_t* pixel = dib.bits.data() + static_cast<std::size_t>(y) * rowBytes + x * solid.bitCount / 8;
            if (solid.bitCount == 16) {
                // Packs 5-5-5 with red in bits 10 to 14. Magenta 255, 0, 255 gives 31 << 10 | 31 =
                // 0x7C1F, stored low byte first as 1F 7C.
                const int value = ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
                pixel[0] = static_cast<std::uint8_t>(value & 0xFF);
                pixel[1] = static_cast<std::uint8_t>(value >> 8);
            } else {
                // 24-bit and 32-bit pixels are stored as blue, green, red. At 32 bits the fourth
                // byte stays zero.
                pixel[0] = blue;
                pixel[1] = green;
                pixel[2] = red;
            }
        }
    return dib;
}

// The window's side of a print of every image, recorded.
class RecordingHost : public PrintHost {
public:
    // A print reads its image list, labels, gauge and cancel flag through these overrides. The
    // fields below keep a record of what it did.
    int printNameCount() override { return static_cast<int>(names.size()); }
    std::string printName(int index) override { return names.at(static_cast<std::size_t>(index)); }
    TextLabel* printPageLabel() override { return &pageLabel; }
    TextLabel* printImageLabel() override { return &imageLabel; }
    Gauge* printGauge() override { return &gauge; }
    bool& printCancelled() override { return cancelled; }
    // Each call is kept in order, so tests can compare the exact on/off sequence.
    void setBuildMode(bool on) override { buildModes.push_back(on); }
    // Counts the round, lets Qt handle pending events, then passes the round number to onMessages.
    // Tests use that hook to cancel or to start another print partway through.
    void processMessages() override
    {
        ++messageRounds;
        QCoreApplication::processEvents();
        if (onMessages)
            onMessages(messageRounds);
    }
    void* ownerWindow() override { return nullptr; }

    // Full paths, filled in kSolids order by SetUp, so print index i refers to kSolids[i].
    std::vector<std::string> names;
    RecordingLabel pageLabel;
    RecordingLabel imageLabel;
    RecordingGauge gauge;
    bool cancelled = true; // each print must clear it
    std::vector<bool> buildModes;
    int messageRounds = 0;
    std::function<void(int)> onMessages;
};

struct PageKind {
    const char* name;
    QPageSize::PageSizeId id;
};
// Both sheet sizes are used by the layout tests.
const PageKind kPageKinds[] = {{"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}};

class ImagePrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body.
        ASSERT_EQ(std::system("which pdftoppm > /dev/null 2>&1"), 0) << "pdftoppm (poppler-utils) is needed";
        // Each solid is written as a BMP file in the scratch folder before its path is added to
        // the host's list.
        for (const Solid& solid : kSolids)
            testsupport::writeBmpFile(m_folder.file(solid.file), solidDib(solid));
        for (const Solid& solid : kSolids)
            m_host.names.push_back(m_folder.file(solid.file));
    }

    // A PDF printer at kDpi with uneven margins, so that the printable area is not the sheet.
    void usePage(QPageSize::PageSizeId id, const std::string& outputName = "out.pdf")
    {
        // PDF output puts the print into a file that pdftoppm can render.
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(QString::fromStdString(m_folder.file(outputName)));
        m_printer.setResolution(kDpi);
        m_printer.setPageSize(QPageSize(id));
        m_printer.setPageOrientation(QPageLayout::Portrait);
        // The margins are left 10, top 15, right 12 and bottom 8 mm. Unequal sides catch a layout
        // that mixes up sides or measures from the sheet edge.
        m_printer.setPageMargins(QMarginsF(10, 15, 12, 8), QPageLayout::Millimeter);
    }

    // The printable area's corner on the rendered sheet.
    QPoint printableOffset()
    {
        // Layout rectangles are in printable-area pixels, while pdftoppm renders the whole sheet.
        // This difference, about 39 by 59 pixels with these margins at 100 dpi, moves them onto
        // the rendered page.
        return m_printer.pageRect(QPrinter::DevicePixel).topLeft().toPoint() -
               m_printer.paperRect(QPrinter::DevicePixel).topLeft().toPoint();
    }

    // The pages of `pdf`, rendered at the printer's resolution.
    std::vector<QImage> render(const std::string& pdf)
    {
        // A fresh prefix for each render keeps an earlier render's pages out of this list.
        const std::string prefix = m_folder.file("render" + std::to_string(m_renders++));
        QProcess process;
        process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                                                   QString::fromStdString(pdf), QString::fromStdString(prefix)});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::vector<std::string> files;
        // The trailing dash ends the stem, so prefix render1 does not also match render10's pages.
        const std::string stem = std::filesystem::path(prefix).filename().string() + "-";
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
            if (entry.path().filename().string().rfind(stem, 0) == 0)
                files.push_back(entry.path().string());
        // pdftoppm pads the page numbers to one width, so the names sort in page order.
        std::sort(files.begin(), files.end());
        std::vector<QImage> pages;
        for (const std::string& file : files)
            pages.emplace_back(QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32));
        return pages;
    }

    // Runs pdfinfo and returns the text after "Title:", trimmed. It returns an empty string if no
    // such line is printed.
    static std::string pdfTitle(const std::string& pdf)
    {
        QProcess process;
        process.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
        process.waitForFinished(60000);
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Title:")))
                return line.mid(6).trimmed().toStdString();
        return {};
    }

    // True when every channel is within the tolerance: 8 by default for rendered pages, and 0 when
    // decoded images are checked exactly.
    static bool near(QRgb pixel, Rgb color, int tolerance = 8)
    {
        return std::abs(qRed(pixel) - color.red) <= tolerance && std::abs(qGreen(pixel) - color.green) <= tolerance &&
               std::abs(qBlue(pixel) - color.blue) <= tolerance;
    }

    // Every pixel of `rect` (printable-area device pixels) but a 3-pixel edge has `color`, and a
    // band 3 to 5 pixels outside it is the paper's white.
    void expectImageAt(const QImage& page, const PrintRect& rect, Rgb color, const std::string& what)
    {
        const QPoint offset = printableOffset();
        // Shrinking by 3 on each side leaves the edge of the rectangle unchecked. Because a pixel
        // off the page counts as wrong, a rectangle that lies partly off the page fails.
        const QRect inside = QRect(rect.x, rect.y, rect.width, rect.height).translated(offset).adjusted(3, 3, -3, -3);
        int wrong = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (!page.valid(x, y) || !near(page.pixel(x, y), color))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << what << ": pixels of another colour inside (" << rect.x << ", " << rect.y << ", "
                            << rect.width << " x " << rect.height << ")";
        const QRect outside = QRect(rect.x, rect.y, rect.width, rect.height).translated(offset);
        int notWhite = 0;
        // Three rings at 3, 4 and 5 pixels outside the rectangle are checked along their four
        // sides. Pixels off the page are skipped, so an image near the sheet's edge is not blamed
        // for them.
        for (int band = 3; band <= 5; ++band) {
            const QRect ring = outside.adjusted(-band, -band, band, band);
            for (int x = ring.left(); x <= ring.right(); ++x)
                for (int y : {ring.top(), ring.bottom()})
                    if (page.valid(x, y) && !near(page.pixel(x, y), {255, 255, 255}))
                        ++notWhite;
            for (int y = ring.top(); y <= ring.bottom(); ++y)
                for (int x : {ring.left(), ring.right()})
                    if (page.valid(x, y) && !near(page.pixel(x, y), {255, 255, 255}))
                        ++notWhite;
        }
        EXPECT_EQ(notWhite, 0) << what << ": the image runs past its rectangle";
    }

    // How many pixels of the page have `color`.
    static int countColor(const QImage& page, Rgb color)
    {
        // Counts over the whole page using near's default tolerance.
        int count = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                count += near(page.pixel(x, y), color) ? 1 : 0;
        return count;
    }

    ScratchFolder m_folder;
    // Members are built in declaration order and destroyed in reverse: the scratch folder before
    // the override given it, the prompter before its scope, and the printer before the
    // ImagePrinter that holds its address.
    FolderOverride m_folders{m_folder};
    ScriptedPrompter m_prompter;
    ScopedPrompter m_prompterScope{m_prompter};
    QPrinter m_printer{QPrinter::HighResolution};
    ImagePrinter m_imagePrinter{&m_printer};
    RecordingHost m_host;
    // Counts the dialogs answered so far in the current test.
    int m_dialogs = 0;
    // Numbers the render prefixes so each one is unique.
    int m_renders = 0;

    void answerDialog(bool print)
    {
        // Stands in for the print dialog. It checks that it was given this fixture's printer,
        // counts the call and answers print or cancel without showing anything.
        m_imagePrinter.setPrintDialog([this, print](QPrinter& printer, QWidget*) {
            EXPECT_EQ(&printer, &m_printer);
            ++m_dialogs;
            return print;
        });
    }
};

TEST_F(ImagePrinterTest, TheLayoutsSeeThePrintableAreaAtThePrintersResolution)
{
    usePage(QPageSize::A4);
    const PrinterPage page = ReadPrinterPage(m_printer);
    // At 100 dpi the page is described in device pixels, one per unit.
    EXPECT_EQ(page.scale, 1);
    EXPECT_EQ(page.page.dpiX, kDpi);
    EXPECT_EQ(page.page.dpiY, kDpi);
    const QRect printable = m_printer.pageRect(QPrinter::DevicePixel).toRect();
    // The described page is the printable area, not the whole sheet.
    EXPECT_EQ(page.page.width, printable.width());
    EXPECT_EQ(page.page.height, printable.height());
    // 210 - 22 mm and 297 - 23 mm at 100 dpi, give or take the rounding of the margins.
    EXPECT_NEAR(page.page.width, 740, 3);
    EXPECT_NEAR(page.page.height, 1079, 3);
    EXPECT_GT(page.page.screenWidth, 0);

    // At 4800 dpi the A4 page is about 39000 pixels tall: described in units of two pixels.
    m_printer.setResolution(4800);
    const PrinterPage fine = ReadPrinterPage(m_printer);
    // At scale 2 each unit is two device pixels, so the dpi halves to 2400 and the height is the
    // device height divided by 2.
    EXPECT_EQ(fine.scale, 2);
    EXPECT_EQ(fine.page.dpiY, 2400);
    EXPECT_EQ(fine.page.height, m_printer.height() / 2);
}

TEST_F(ImagePrinterTest, ImagesKeepTheirDepthAndColours)
{
    // One format per kSolids entry, in the same order: the 24-bit image maps to BGR888, the 8, 4
    // and 1-bit images to Indexed8, the 16-bit one to RGB555 and the 32-bit one to RGB32.
    const QImage::Format formats[] = {QImage::Format_BGR888,   QImage::Format_Indexed8, QImage::Format_Indexed8,
                                      QImage::Format_Indexed8, QImage::Format_RGB555,   QImage::Format_RGB32};
    for (std::size_t i = 0; i < std::size(kSolids); ++i) {
        TDIB dib;
        ASSERT_TRUE(dib.LoadFromFile(m_folder.file(kSolids[i].file))) << kSolids[i].file;
        const QImage image = DibToImage(dib);
        EXPECT_EQ(image.format(), formats[i]) << kSolids[i].file;
        EXPECT_EQ(image.size(), QSize(kSolids[i].width, kSolids[i].height)) << kSolids[i].file;
        const Rgb expected = kSolids[i].color;
        // Checks the first pixel, the last pixel and one near the top middle, all with zero
        // tolerance, so the chosen table entry and its colour must come through exactly.
        for (QPoint p : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(image.width() / 2, 1)})
            EXPECT_TRUE(near(image.pixel(p), expected, 0)) << kSolids[i].file;
    }
    TDIB empty;
    // An empty TDIB gives a null image.
    EXPECT_TRUE(DibToImage(empty).isNull());
}

TEST_F(ImagePrinterTest, GridLayoutsPutEachImageInItsCellOnItsPage)
{
    // Holds a member-function pointer, so one loop can drive all four print calls, each paired
    // with its expected PDF title.
    struct Layout {
        GridLayout layout;
        void (ImagePrinter::*print)(PrintHost&);
        const char* title;
    };
    const Layout layouts[] = {
        {GridLayout::Rows, &ImagePrinter::PrintAllInRows, "#1-6 (Rows)"},
        {GridLayout::Columns, &ImagePrinter::PrintAllInColumns, "#1-6 (Columns)"},
        {GridLayout::OneRowPerPage, &ImagePrinter::PrintAllOneRowPerPage, "#1-6 (Row/Page)"},
        {GridLayout::OneColumnPerPage, &ImagePrinter::PrintAllOneColumnPerPage, "#1-6 ( Column/Page )"},
    };
    // Every dialog answers print.
    answerDialog(true);
    int run = 0;
    for (const PageKind& kind : kPageKinds) {
        for (const Layout& layout : layouts) {
            const std::string what = std::string(kind.name) + " " + layout.title;
            // Each run writes its own PDF, so renders never pick up another run's pages.
            const std::string pdf = "grid" + std::to_string(run++) + ".pdf";
            usePage(kind.id, pdf);
            // Clears the history so that only this print's page labels are compared.
            m_host.pageLabel.history.clear();
            (m_imagePrinter.*layout.print)(m_host);
            EXPECT_FALSE(m_imagePrinter.printing());

            // Every image in the first image's cell.
            const PrinterPage page = ReadPrinterPage(m_printer);
            // The expected places come from the same layout functions the print is compared
            // against: a grid sized from the first image, 320 x 240, holding six images.
            const std::vector<PlacedImage> places =
                PlanGrid(layout.layout, page.page, ComputeGrid(page.page, 320, 240), 6);
            const std::vector<QImage> pages = render(m_folder.file(pdf));
            // There must be as many rendered pages as the last image's page number.
            ASSERT_EQ(static_cast<int>(pages.size()), places.back().pageNumber) << what;
            for (std::size_t i = 0; i < places.size(); ++i)
                expectImageAt(pages[static_cast<std::size_t>(places[i].pageNumber - 1)], places[i].rect,
                              kSolids[i].color, what + ", image " + std::to_string(i + 1));
            EXPECT_EQ(pdfTitle(m_folder.file(pdf)), layout.title) << what;

            // Pages announced as they begin.
            std::vector<std::string> expectedLabels = {"Creating page 1"};
            // Every page after the first carries the layout's own label from GridPageLabel.
            for (int number = 2; number <= places.back().pageNumber; ++number)
                expectedLabels.push_back(GridPageLabel(layout.layout, number));
            EXPECT_EQ(m_host.pageLabel.history, expectedLabels) << what;
        }
    }
    // On A4 at 100 dpi two cells fit down a page: rows use three pages, one row per page six.
    EXPECT_FALSE(m_host.cancelled);
    // After the eighth print, the label and gauge show its end: image 6 drawn and the gauge at
    // 100.
    EXPECT_EQ(m_host.imageLabel.text(), "Drawing 6");
    EXPECT_EQ(m_host.gauge.values.back(), 100);
    // There are eight prints, two sheet kinds times four layouts, with one dialog each. Build mode
    // goes on and off once per print, giving 16 calls.
    EXPECT_EQ(m_dialogs, 8);
    EXPECT_EQ(m_host.buildModes.size(), 16u);
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(ImagePrinterTest, OneImagePerPageGivesEachImageAJobAtItsOwnSize)
{
    answerDialog(true);
    for (const PageKind& kind : kPageKinds) {
        for (bool fit : {true, false}) {
            // For each sheet kind and mode, the printer's output name is stem.pdf. The jobs are
            // written to stem-1.pdf through stem-6.pdf, and stem.pdf itself is never created.
            const std::string stem = std::string(kind.name) + (fit ? "fit" : "screen");
            const std::string what = stem;
            usePage(kind.id, stem + ".pdf");
            if (fit)
                m_imagePrinter.PrintAllOnePerPageFit(m_host);
            else
                m_imagePrinter.PrintAllOnePerPageScreenSize(m_host);
            // The chosen name comes back for the next print.
            EXPECT_EQ(m_printer.outputFileName().toStdString(), m_folder.file(stem + ".pdf"));
            EXPECT_FALSE(std::filesystem::exists(m_folder.file(stem + ".pdf"))) << what;

            const PrintPage page = ReadPrinterPage(m_printer).page;
            for (std::size_t i = 0; i < std::size(kSolids); ++i) {
                const std::string pdf = m_folder.file(stem + "-" + std::to_string(i + 1) + ".pdf");
                const Solid& solid = kSolids[i];
                // Each job is sized from its own image, either fitted to the page or at screen
                // size, and centred.
                const PrintSize size = fit ? FitToPageSize(page, solid.width, solid.height)
                                           : ScreenSizeOnPage(page, solid.width, solid.height);
                const PrintPoint corner = CentreOnPage(page, size);
                const std::vector<QImage> pages = render(pdf);
                ASSERT_EQ(pages.size(), 1u) << what << " job " << i + 1;
                expectImageAt(pages[0], {corner.x, corner.y, size.width, size.height}, solid.color,
                              what + ", job " + std::to_string(i + 1));
                // The job title is the image's number, its bare file name and the mode.
                EXPECT_EQ(pdfTitle(pdf),
                          "#" + std::to_string(i + 1) + " " + solid.file + (fit ? " (Page size)" : " (Scr. size)"));
            }
            // The two modes leave different texts in the labels after the sixth job.
            if (fit) {
                EXPECT_EQ(m_host.pageLabel.text(), "Drawing 6");
                EXPECT_EQ(m_host.imageLabel.text(), "Drawing Image #6");
            } else {
                EXPECT_EQ(m_host.pageLabel.text(), "Create Page #6");
                EXPECT_EQ(m_host.imageLabel.text(), "Drawing 6");
            }
        }
    }
    // There is one dialog per print, not per job: four prints of six jobs each.
    EXPECT_EQ(m_dialogs, 4);
}

TEST_F(ImagePrinterTest, SingleImagePrintsCentreTheImage)
{
    answerDialog(true);
    for (const PageKind& kind : kPageKinds) {
        for (bool fit : {true, false}) {
            const std::string pdf = std::string(kind.name) + (fit ? "-fit.pdf" : "-screen.pdf");
            usePage(kind.id, pdf);
            // A document name set before printing stays as the job's title.
            m_printer.setDocName(QStringLiteral("#1-6 (Rows)"));
            TDIB dib;
            ASSERT_TRUE(dib.LoadFromFile(m_folder.file("green8.bmp")));
            if (fit)
                m_imagePrinter.PrintImageFitToPage(dib, nullptr);
            else
                m_imagePrinter.PrintImageScreenSize(dib, nullptr);
            const PrintPage page = ReadPrinterPage(m_printer).page;
            // The expected size comes from the image's own 100 x 50 pixels, centred on the
            // printable area.
            const PrintSize size = fit ? FitToPageSize(page, 100, 50) : ScreenSizeOnPage(page, 100, 50);
            const PrintPoint corner = CentreOnPage(page, size);
            const std::vector<QImage> pages = render(m_folder.file(pdf));
            ASSERT_EQ(pages.size(), 1u) << pdf;
            expectImageAt(pages[0], {corner.x, corner.y, size.width, size.height}, kSolids[1].color, pdf);
            // The job keeps the title the last print of every image gave.
            EXPECT_EQ(pdfTitle(m_folder.file(pdf)), "#1-6 (Rows)");
        }
    }
    EXPECT_EQ(m_dialogs, 4);

    // A capture of a window without pixels: said so, and no dialog.
    TDIB empty;
    m_imagePrinter.PrintImageScreenSize(empty, nullptr);
    // An empty TDIB raises a message and no dialog, so the count stays at four.
    EXPECT_EQ(m_prompter.messages, std::vector<std::string>{"There is no image to print."});
    EXPECT_EQ(m_dialogs, 4);
}

TEST_F(ImagePrinterTest, APageBeyondSixteenBitsIsDrawnInUnitsOfSeveralPixels)
{
    answerDialog(true);
    usePage(QPageSize::A4, "fine.pdf");
    m_printer.setResolution(4800); // about 35500 x 51700 device pixels
    TDIB dib;
    ASSERT_TRUE(dib.LoadFromFile(m_folder.file("green8.bmp")));
    m_imagePrinter.PrintImageFitToPage(dib, nullptr);
    const PrinterPage fine = ReadPrinterPage(m_printer);
    // 4800 dpi exceeds what a scale of 1 allows, so the page is described in units of two pixels.
    ASSERT_EQ(fine.scale, 2);
    const PrintSize size = FitToPageSize(fine.page, 100, 50);
    const PrintPoint corner = CentreOnPage(fine.page, size);
    // Back at the rendering resolution: units of 2 pixels at 4800 dpi are 1/24 pixel at 100.
    m_printer.setResolution(kDpi);
    // Units times scale give device pixels at 4800 dpi, and multiplying by 100 / 4800 turns them
    // into rendered pixels. For example, 24 units give 24 * 2 * 100 / 4800 = 1.
    auto rendered = [&](int units) { return static_cast<int>(std::lround(units * fine.scale * kDpi / 4800.0)); };
    const std::vector<QImage> pages = render(m_folder.file("fine.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(size.width, 16000); // a 16-bit coordinate would have wrapped in the device's pixels
    // expectImageAt adds printableOffset, read from the printer now back at 100 dpi, so the offset
    // is also in rendered pixels.
    expectImageAt(pages[0], {rendered(corner.x), rendered(corner.y), rendered(size.width), rendered(size.height)},
                  kSolids[1].color, "4800 dpi");
}

TEST_F(ImagePrinterTest, ADialogClosedWithCancelPrintsNothing)
{
    // Every dialog answers cancel.
    answerDialog(false);
    usePage(QPageSize::A4);
    TDIB dib;
    ASSERT_TRUE(dib.LoadFromFile(m_folder.file("red24.bmp")));
    m_imagePrinter.PrintImageFitToPage(dib, nullptr);
    m_imagePrinter.PrintAllInRows(m_host);
    m_imagePrinter.PrintAllOnePerPageFit(m_host);
    // Each of the three prints asks exactly once.
    EXPECT_EQ(m_dialogs, 3);
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("out.pdf")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("out-1.pdf")));
    // Only the two host prints set build mode, each turning it on and then off even when
    // cancelled. The single-image print has no host to tell.
    EXPECT_EQ(m_host.buildModes, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ImagePrinterTest, CancellingAGridPrintDiscardsItsJob)
{
    answerDialog(true);
    usePage(QPageSize::A4);
    // An earlier print to the same file stays as it was.
    {
        // The earlier text must survive, which shows that a cancelled grid print leaves out.pdf
        // untouched.
        std::ofstream(m_folder.file("out.pdf")) << "earlier";
    }
    // The fifth round of message handling raises the cancel flag.
    m_host.onMessages = [this](int round) {
        if (round == 5)
            m_host.cancelled = true;
    };
    m_imagePrinter.PrintAllInRows(m_host);
    std::ifstream earlier(m_folder.file("out.pdf"));
    std::string text;
    earlier >> text;
    EXPECT_EQ(text, "earlier");
    // Cancelled on the third look, before the fourth image.
    EXPECT_EQ(m_host.imageLabel.history, (std::vector<std::string>{"Drawing 2", "Drawing 3"}));
    // Build mode still ends up off after the cancel.
    EXPECT_EQ(m_host.buildModes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_prompter.messages.empty());
    // The pages waiting for the printer are gone too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.path() / "scratch")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("image", 0) == std::string::npos && name.rfind("print", 0) == std::string::npos)
            << entry.path();
    }
}

TEST_F(ImagePrinterTest, CancellingOneImagePerPageKeepsTheJobsAlreadyEnded)
{
    answerDialog(true);
    usePage(QPageSize::Letter);
    // Cancelling in the third round leaves jobs 1 and 2 as finished files, while job 3 is never
    // written.
    m_host.onMessages = [this](int round) {
        if (round == 3)
            m_host.cancelled = true;
    };
    m_imagePrinter.PrintAllOnePerPageScreenSize(m_host);
    EXPECT_TRUE(std::filesystem::exists(m_folder.file("out-1.pdf")));
    EXPECT_TRUE(std::filesystem::exists(m_folder.file("out-2.pdf")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("out-3.pdf")));
    EXPECT_TRUE(m_prompter.messages.empty());
}

TEST_F(ImagePrinterTest, ASingleImagePrintWaitsForAGridPrint)
{
    answerDialog(true);
    usePage(QPageSize::A4);
    TDIB captured;
    ASSERT_TRUE(captured.LoadFromFile(m_folder.file("teal32.bmp")));
    // During the second round of the grid print, a single-image print is attempted. It must be
    // turned away with a message and without a dialog.
    m_host.onMessages = [&](int round) {
        if (round == 2)
            m_imagePrinter.PrintImageScreenSize(captured, nullptr);
    };
    m_imagePrinter.PrintAllInColumns(m_host);
    EXPECT_EQ(
        m_prompter.messages,
        std::vector<std::string>{"I'm still drawing other images on the printer page\nPlease wait until I'm done."});
    EXPECT_EQ(m_dialogs, 1);
    // The grid print went on to its end.
    const std::vector<QImage> pages = render(m_folder.file("out.pdf"));
    ASSERT_FALSE(pages.empty());
    // The grid print still reached its sixth image, teal, on the last page.
    EXPECT_GT(countColor(pages.back(), kSolids[5].color), 0);
}

TEST_F(ImagePrinterTest, NamesThatCannotBeLoaded)
{
    answerDialog(true);
    usePage(QPageSize::A4);
    {
        std::ofstream(m_folder.file("broken.jpg")) << "not a JPEG file";
    }
    {
        std::ofstream(m_folder.file("broken.bmp")) << "BM not a bitmap";
    }
    // A JPEG that cannot be decoded draws the image before it again; a bitmap that is not one
    // leaves its cell empty; a bitmap that is not there ends the print with what it has drawn.
    m_host.names = {m_folder.file("red24.bmp"),  m_folder.file("broken.jpg"),  m_folder.file("broken.bmp"),
                    m_folder.file("green8.bmp"), m_folder.file("missing.bmp"), m_folder.file("teal32.bmp")};
    m_imagePrinter.PrintAllInRows(m_host);

    const PrinterPage page = ReadPrinterPage(m_printer);
    // Only four cells are planned because printing stops at missing.bmp, the fifth name, so teal
    // never appears.
    const std::vector<PlacedImage> places = PlanGrid(GridLayout::Rows, page.page, ComputeGrid(page.page, 320, 240), 4);
    const std::vector<QImage> pages = render(m_folder.file("out.pdf"));
    ASSERT_EQ(static_cast<int>(pages.size()), places.back().pageNumber);
    auto pageOf = [&](int i) -> const QImage& { return pages[static_cast<std::size_t>(places[i].pageNumber - 1)]; };
    expectImageAt(pageOf(0), places[0].rect, kSolids[0].color, "first");
    // The cell of the undecodable JPEG shows red, the image before it.
    expectImageAt(pageOf(1), places[1].rect, kSolids[0].color, "undecodable JPEG");
    // White means the invalid bitmap's cell stays empty.
    expectImageAt(pageOf(2), places[2].rect, {255, 255, 255}, "invalid bitmap");
    expectImageAt(pageOf(3), places[3].rect, kSolids[1].color, "after the invalid one");
    int teal = 0;
    for (const QImage& image : pages)
        teal += countColor(image, kSolids[5].color);
    EXPECT_EQ(teal, 0);
    // Exactly two messages: one naming broken.bmp and one for the missing file. The broken JPEG
    // raises none.
    ASSERT_EQ(m_prompter.messages.size(), 2u);
    EXPECT_NE(m_prompter.messages[0].find("broken.bmp"), std::string::npos);
    EXPECT_EQ(m_prompter.messages[1], "Cannot open " + m_folder.file("missing.bmp"));

    // Without a first image there is no cell size: no dialog, no job.
    m_host.names = {m_folder.file("missing.bmp"), m_folder.file("red24.bmp")};
    std::filesystem::remove(m_folder.file("out.pdf"));
    m_imagePrinter.PrintAllInRows(m_host);
    // The dialog count stays at the single dialog from the first print.
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("out.pdf")));
}

TEST_F(ImagePrinterTest, AnEmptyListPrintsNothing)
{
    answerDialog(true);
    usePage(QPageSize::A4);
    m_host.names.clear();
    m_imagePrinter.PrintAllInRows(m_host);
    m_imagePrinter.PrintAllOnePerPageFit(m_host);
    // Neither print opens a dialog, the cancel flag is cleared, and build mode is never touched.
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_FALSE(m_host.cancelled);
    EXPECT_TRUE(m_host.buildModes.empty());
}

} // namespace
