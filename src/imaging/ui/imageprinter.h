#pragma once
// ImagePrinter: prints one image at screen size or fitted to the page, and every image of a
// project in six layouts (rows, columns, one row per page, one column per page, one image per
// page at screen size or fitted), each image stretched into the rectangle printlayout.h gives and
// drawn at its own colour depth, without any colour conversion or effect.
//
// There is one printer for the whole program (sharedImagePrinter): the main window and the
// capture tool print through it, so a single-image print asked for while a print of every image
// runs is refused, and the dialog's choices (printer, orientation, paper) carry over from one
// print to the next. The printer stays owned by whoever created it (a null one at construction
// makes the ImagePrinter own a printer of its own).

#include "imaging/printlayout.h"

#include <QImage>

#include <functional>
#include <memory>

class PrintHost;
class QPrinter;
class QWidget;
class TDIB;

// The page as the layouts see it: the printable area in device pixels, the printer's resolution
// and the screen's. A page wider or taller than 16 bits allow is described in units of `scale`
// device pixels (and the resolution divided to match), so that nothing wraps.
struct PrinterPage {
    PrintPage page;
    int scale = 1;
};
PrinterPage ReadPrinterPage(QPrinter& printer);

// The DIB as an image of its own depth: 1, 4 and 8 bits become 8-bit indexed images with the
// DIB's colour table, 16 bits RGB555, 24 bits BGR888, 32 bits RGB32. A null image when the DIB is
// empty or its blocks do not hold what its header describes.
QImage DibToImage(const TDIB& dib);

class ImagePrinter {
public:
    // Shows the print dialog for `printer` over `parent`: true when the user chose to print.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;

    explicit ImagePrinter(QPrinter* printer = nullptr);
    ~ImagePrinter();
    ImagePrinter(const ImagePrinter&) = delete;
    ImagePrinter& operator=(const ImagePrinter&) = delete;

    // The dialog shown at the start of each print (QPrintDialog unless replaced).
    void setPrintDialog(PrintDialog dialog) { m_dialog = std::move(dialog); }
    QPrinter& printer() { return *m_printer; }
    // A print command is running.
    bool printing() const { return m_printing; }

    // One image, centred on its own page. `parent` is the dialog's owner.
    void PrintImageScreenSize(const TDIB& dib, QWidget* parent);
    void PrintImageFitToPage(const TDIB& dib, QWidget* parent);

    // Every name of the host's list, one job for the whole list, in cells of the first image's
    // screen size. A cancelled job prints nothing.
    void PrintAllInRows(PrintHost& host) { printGrid(host, GridLayout::Rows); }
    void PrintAllInColumns(PrintHost& host) { printGrid(host, GridLayout::Columns); }
    void PrintAllOneRowPerPage(PrintHost& host) { printGrid(host, GridLayout::OneRowPerPage); }
    void PrintAllOneColumnPerPage(PrintHost& host) { printGrid(host, GridLayout::OneColumnPerPage); }
    // Every name of the host's list, one job per image, each at its own size. A cancel keeps the
    // jobs already ended. When the printer writes to a file, job i writes "<name>-<i>.<ext>".
    void PrintAllOnePerPageFit(PrintHost& host) { printOnePerPage(host, true); }
    void PrintAllOnePerPageScreenSize(PrintHost& host) { printOnePerPage(host, false); }

private:
    void printSingle(const TDIB& dib, QWidget* parent, bool fitToPage);
    void printGrid(PrintHost& host, GridLayout layout);
    void printOnePerPage(PrintHost& host, bool fitToPage);
    bool askToPrint(QWidget* parent);
    // Begins a job, draws `dib` centred at its size, ends the job; false when the job could not
    // begin (the message is shown).
    bool printCentred(const TDIB& dib, bool fitToPage);
    bool refuseWhilePrinting();

    std::unique_ptr<QPrinter> m_ownPrinter;
    QPrinter* m_printer;
    PrintDialog m_dialog;
    bool m_printing = false;
};

// The program's one ImagePrinter, made on first use after the application object exists and
// deleted with it.
ImagePrinter& sharedImagePrinter();
