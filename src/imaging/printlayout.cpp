#include "imaging/printlayout.h"

#include "imaging/real48.h"

#include <algorithm>
#include <cmath>

namespace {

// The shrinking step: one eighth of an inch, but at least one device pixel, so that the shrinking
// ends on a printer of under 8 dots per inch too.
long long shrinkStep(int dpi)
{
    return std::max(1, dpi / 8);
}

bool pageHasRoom(const PrintPage& page)
{
    return page.width > 0 && page.height > 0;
}

// The largest size of the image's own proportions that fits the page, each side at least 1.
PrintSize proportionalFit(const PrintPage& page, long long imageWidth, long long imageHeight)
{
    const long long pageWidth = page.width;
    const long long pageHeight = page.height;
    if (imageWidth * pageHeight >= imageHeight * pageWidth) {
        const long long height = (pageWidth * imageHeight + imageWidth / 2) / imageWidth;
        return {static_cast<int>(pageWidth), static_cast<int>(std::clamp(height, 1LL, pageHeight))};
    }
    const long long width = (pageHeight * imageWidth + imageHeight / 2) / imageHeight;
    return {static_cast<int>(std::clamp(width, 1LL, pageWidth)), static_cast<int>(pageHeight)};
}

// Takes one step off both sides while the size is wider than the page, then while it is taller:
// the same result as stepping one at a time, computed at once. Steps that would leave a side
// below one pixel (a long thin image taller than the page) would turn the image inside out; such
// an image is fitted in its own proportions instead.
PrintSize shrinkOntoPage(const PrintPage& page, long long width, long long height, int imageWidth, int imageHeight)
{
    width = std::max(width, 1LL);
    height = std::max(height, 1LL);
    const long long stepX = shrinkStep(page.dpiX);
    const long long stepY = shrinkStep(page.dpiY);
    if (width > page.width) {
        const long long steps = (width - page.width + stepX - 1) / stepX;
        width -= steps * stepX;
        height -= steps * stepY;
    }
    if (height > page.height) {
        const long long steps = (height - page.height + stepY - 1) / stepY;
        width -= steps * stepX;
        height -= steps * stepY;
    }
    if (width < 1 || height < 1)
        return proportionalFit(page, imageWidth, imageHeight);
    return {static_cast<int>(width), static_cast<int>(height)};
}

} // namespace

Margins PageMargins(const PrintPage& page)
{
    return {page.dpiX / 8, page.dpiY / 8};
}

PrintSize FitToPageSize(const PrintPage& page, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || !pageHasRoom(page))
        return {};
    long long width = 0;
    long long height = 0;
    // The quotient is held to a 40-bit significand before the multiplication; the product of it
    // and a 15-bit side is exact in long double, and llrintl rounds an exact half to even.
    if (imageWidth > imageHeight) {
        const double quotient = roundToReal48(static_cast<long double>(page.width) / imageWidth);
        width = page.width;
        height = std::llrintl(static_cast<long double>(quotient) * imageHeight);
    } else {
        const double quotient = roundToReal48(static_cast<long double>(page.height) / imageHeight);
        height = page.height;
        width = std::llrintl(static_cast<long double>(quotient) * imageWidth);
    }
    return shrinkOntoPage(page, width, height, imageWidth, imageHeight);
}

PrintSize ScreenSizeOnPage(const PrintPage& page, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || !pageHasRoom(page))
        return {};
    const int pageSide = page.height > page.width ? page.height : page.width;
    const int screenSide = page.screenWidth > page.screenHeight ? page.screenWidth : page.screenHeight;
    // Without a known screen the image keeps one device pixel per image pixel.
    const double ratio = screenSide > 0 ? roundToReal48(static_cast<long double>(pageSide) / screenSide) : 1.0;
    // Exact products again (40 + 15 bits), so truncation sees the held ratio's true multiple.
    const auto width = static_cast<long long>(std::truncl(static_cast<long double>(ratio) * imageWidth));
    const auto height = static_cast<long long>(std::truncl(static_cast<long double>(ratio) * imageHeight));
    return shrinkOntoPage(page, width, height, imageWidth, imageHeight);
}

PrintPoint CentreOnPage(const PrintPage& page, PrintSize size)
{
    return {std::max(0, (page.width - size.width) / 2), std::max(0, (page.height - size.height) / 2)};
}

PrintGrid ComputeGrid(const PrintPage& page, int imageWidth, int imageHeight)
{
    PrintGrid grid;
    grid.cell = ScreenSizeOnPage(page, imageWidth, imageHeight);
    if (grid.cell.empty())
        return grid;
    const Margins margins = PageMargins(page);
    const int cellWidth = grid.cell.width + margins.x;
    const int cellHeight = grid.cell.height + margins.y;
    // A cell wider than the page still makes one column: with none, the offset would be half the
    // page and the image would run off its edge. The same holds for the rows.
    const int columns = std::max(1, page.width / cellWidth);
    grid.x0 = std::max(0, (page.width - columns * cellWidth) / 2);
    // Rows are counted with two margins per image, while the offset uses one.
    const int rows = std::max(1, page.height / (grid.cell.height + 2 * margins.y));
    grid.y0 = std::max(0, (page.height - rows * cellHeight) / 2);
    return grid;
}

std::string GridJobTitle(GridLayout layout, int nameCount)
{
    const char* suffix = "";
    switch (layout) {
    case GridLayout::Rows:
        suffix = " (Rows)";
        break;
    case GridLayout::Columns:
        suffix = " (Columns)";
        break;
    case GridLayout::OneRowPerPage:
        suffix = " (Row/Page)";
        break;
    case GridLayout::OneColumnPerPage:
        suffix = " ( Column/Page )";
        break;
    }
    return "#1-" + std::to_string(nameCount) + suffix;
}

std::string GridPageLabel(GridLayout layout, int pageNumber)
{
    return (layout == GridLayout::Rows ? "Creating page #" : "Creating page ") + std::to_string(pageNumber);
}

GridCursor::GridCursor(GridLayout layout, const PrintPage& page, const PrintGrid& grid)
    : m_layout(layout), m_page(page), m_margins(PageMargins(page)), m_grid(grid)
{
    const int width = grid.cell.width;
    const int height = grid.cell.height;
    switch (layout) {
    case GridLayout::Rows:
    case GridLayout::Columns:
        m_x = grid.x0;
        m_y = grid.y0;
        break;
    case GridLayout::OneRowPerPage:
        m_x = grid.x0;
        m_y = page.height / 2 - grid.y0 / 2;
        // A cell taller than three fifths of the page would hang off the bottom from there.
        if (m_y + height > page.height)
            m_y = std::max(0, page.height - height);
        break;
    case GridLayout::OneColumnPerPage:
        m_x = std::max(0, (page.width - width) / 2);
        m_y = grid.y0;
        break;
    }
}

bool GridCursor::advance()
{
    // int is wide enough: every coordinate is on a 16-bit page and a step adds at most two sides.
    const int width = m_grid.cell.width;
    const int height = m_grid.cell.height;
    bool newPage = false;
    switch (m_layout) {
    case GridLayout::Rows:
        m_x += width + m_margins.x;
        if (m_x + width >= m_page.width) {
            m_x = m_grid.x0;
            m_y += height + m_margins.y;
            if (m_y + height >= m_page.height) {
                newPage = true;
                m_y = m_grid.y0;
            }
        }
        break;
    case GridLayout::Columns:
        m_y += height + m_margins.y;
        if (m_y + height >= m_page.height) {
            m_y = m_grid.y0;
            m_x += width + m_margins.x;
            if (m_x + width >= m_page.width) {
                newPage = true;
                m_x = m_grid.x0;
            }
        }
        break;
    case GridLayout::OneRowPerPage:
        m_x += width + m_margins.x;
        if (m_x + width >= m_page.width) {
            newPage = true;
            m_x = m_grid.x0;
        }
        break;
    case GridLayout::OneColumnPerPage:
        m_y += height + m_margins.y;
        if (m_y + height >= m_page.height) {
            newPage = true;
            m_y = m_grid.y0;
        }
        break;
    }
    if (newPage)
        ++m_pageNumber;
    return newPage;
}

std::vector<PlacedImage> PlanGrid(GridLayout layout, const PrintPage& page, const PrintGrid& grid, int count)
{
    std::vector<PlacedImage> places;
    if (count < 1 || grid.cell.empty())
        return places;
    places.reserve(static_cast<std::size_t>(count));
    GridCursor cursor(layout, page, grid);
    places.push_back({cursor.pageNumber(), cursor.rect()});
    for (int i = 1; i < count; ++i) {
        cursor.advance();
        places.push_back({cursor.pageNumber(), cursor.rect()});
    }
    return places;
}
