#pragma once
// Where printed images land on a page, in printer device pixels: the sizes of the single-image
// prints (screen size, fit to page), the cells of the grid layouts of printing every image of a
// project, and the walk from cell to cell that decides where new pages start. Pure arithmetic;
// the printing side reads the page from its printer and draws where these say.
//
// The printer's coordinates are 16-bit, so the page quantities are too; sums and products are
// taken in wider integers so that nothing wraps, and every rectangle given back lies on the page.

#include <cstdint>
#include <string>
#include <vector>

// What a layout knows of the page, read afresh at each print: the printable area and the
// printer's resolution (dots per inch) in device pixels, and the display's resolution in screen
// pixels, which "screen size" imitates.
struct PrintPage {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t dpiX = 0;
    std::int16_t dpiY = 0;
    std::int16_t screenWidth = 0;
    std::int16_t screenHeight = 0;
};

// The space between cells: one eighth of an inch each way (mx = dpiX div 8, my = dpiY div 8).
struct Margins {
    int x = 0;
    int y = 0;
};
Margins PageMargins(const PrintPage& page);

struct PrintSize {
    int width = 0;
    int height = 0;
    // Nothing to draw: an image without pixels, or a page without room.
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PrintSize&) const = default;
};

struct PrintPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PrintPoint&) const = default;
};

struct PrintRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PrintRect&) const = default;
};

// The image fills the page's width (a landscape image) or height; then, while it is wider or
// taller than the page, one eighth of an inch comes off both sides at each step, so a shrunk
// image does not keep its exact aspect ratio. Empty for an image with a side of 0 or less.
PrintSize FitToPageSize(const PrintPage& page, int imageWidth, int imageHeight);

// The image takes the share of the page's longer side that it takes of the screen's longer side,
// then shrinks onto the page as FitToPageSize does. Empty for an image with a side of 0 or less.
PrintSize ScreenSizeOnPage(const PrintPage& page, int imageWidth, int imageHeight);

// The top left corner that centres `size` on the page, never left of or above the page.
PrintPoint CentreOnPage(const PrintPage& page, PrintSize size);

// The cells of the grid layouts: every image of one print is stretched into `cell`, the first
// image's screen size; the first cell's corner is (x0, y0).
struct PrintGrid {
    PrintSize cell;
    int x0 = 0;
    int y0 = 0;
};
PrintGrid ComputeGrid(const PrintPage& page, int imageWidth, int imageHeight);

enum class GridLayout { Rows, Columns, OneRowPerPage, OneColumnPerPage };

// The job title of a grid print of `nameCount` images: "#1-" + count + " (Rows)" and so on.
std::string GridJobTitle(GridLayout layout, int nameCount);
// The page label when page `pageNumber` begins ("Creating page #2" in rows, "Creating page 2" in
// the others).
std::string GridPageLabel(GridLayout layout, int pageNumber);

// Walks the cells of one grid print: the first image's place, then one step per further image.
class GridCursor {
public:
    // `grid` must come from ComputeGrid on the same page, with a cell that is not empty.
    GridCursor(GridLayout layout, const PrintPage& page, const PrintGrid& grid);

    // Where the current image goes.
    PrintRect rect() const { return {m_x, m_y, m_grid.cell.width, m_grid.cell.height}; }
    // The page it goes on, from 1.
    int pageNumber() const { return m_pageNumber; }
    // Moves to the next image's place; true when that place is on a new page.
    bool advance();

private:
    GridLayout m_layout;
    PrintPage m_page;
    Margins m_margins;
    PrintGrid m_grid;
    int m_x = 0;
    int m_y = 0;
    int m_pageNumber = 1;
};

// Every place of a grid print of `count` images, in order (what a GridCursor walks through).
struct PlacedImage {
    int pageNumber = 1;
    PrintRect rect;
    bool operator==(const PlacedImage&) const = default;
};
std::vector<PlacedImage> PlanGrid(GridLayout layout, const PrintPage& page, const PrintGrid& grid, int count);
