#include "imaging/printlayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// gtest prints these in failure messages.
std::ostream& operator<<(std::ostream& out, const PrintSize& size)
{
    return out << size.width << " x " << size.height;
}

std::ostream& operator<<(std::ostream& out, const PlacedImage& place)
{
    return out << "page " << place.pageNumber << " (" << place.rect.x << ", " << place.rect.y << ", "
               << place.rect.width << " x " << place.rect.height << ')';
}

namespace {

// A printable area of 2400 x 3150 at 300 dpi (margins 37) beside a 640 x 480 screen.
constexpr PrintPage kTallPage{2400, 3150, 300, 300, 640, 480};
// US Letter at 300 dpi, whole sheet, beside a 1920 x 1080 screen.
constexpr PrintPage kLetterPage{2550, 3300, 300, 300, 1920, 1080};

TEST(PrintLayout, SizesOfTheSingleImagePrints)
{
    struct Case {
        const char* what;
        PrintPage page;
        int imageWidth;
        int imageHeight;
        bool fitToPage;
        PrintSize expected;
    };
    const Case cases[] = {
        // ratio 3150 / 640 = 4.921875: 1575 x 984.375.
        {"screen size, tall page", kTallPage, 320, 200, false, {1575, 984}},
        // ratio 3300 / 1920 = 1.71875.
        {"screen size, letter page", kLetterPage, 400, 300, false, {687, 515}},
        {"fit, landscape image on a tall page", kTallPage, 320, 200, true, {2400, 1500}},
        {"fit, portrait image fills the height", kTallPage, 200, 320, true, {1969, 3150}},
        // A square image is not wider than tall: it fills the height, then shrinks 20 steps.
        {"fit, square image", kTallPage, 300, 300, true, {2373, 2373}},
        // 2400 x 1800 first, then nine steps of 37 off both sides.
        {"fit, shrunk nine times", {2400, 1500, 300, 300, 640, 480}, 400, 300, true, {2067, 1467}},
        // 2400 / 64 * 3 = 112.5 and * 5 = 187.5: exact halves go to the even neighbour.
        {"fit, a half rounds down to even", kTallPage, 64, 3, true, {2400, 112}},
        {"fit, a half rounds up to even", kTallPage, 64, 5, true, {2400, 188}},
        // 2000 / 1920 = 25 / 24 held to 40 bits lies just below 25 / 24, so 48 times it truncates
        // to 49, not 50, and 24 times it to 24, not 25.
        {"screen size, held ratio truncates below", {1500, 2000, 200, 200, 1920, 1080}, 24, 48, false, {24, 49}},
        // Steps of 75 across and 37 down, from 3300 x 3297: the image loses its proportions.
        {"fit, uneven resolutions", {3300, 2550, 600, 300, 1280, 1024}, 1000, 999, true, {1725, 2520}},
        // Without a known screen an image keeps one device pixel per image pixel.
        {"screen size, no screen", {2400, 3150, 300, 300, 0, 0}, 320, 200, false, {320, 200}},
        // Under 8 dpi the margin is 0; the shrinking goes one pixel at a time and still ends.
        {"screen size, 5 dpi", {50, 60, 5, 5, 640, 480}, 640, 400, false, {50, 27}},
        // 4921 x 49, and 69 steps to bring the width onto the page would take the height to
        // -2504: the image is fitted in its own proportions instead.
        {"screen size, thin image would turn over", kTallPage, 1000, 10, false, {2400, 24}},
        // 39375 x 29531 does not fit 16 bits and must not wrap.
        {"screen size, image larger than 16 bits allow", kTallPage, 8000, 6000, false, {2400, 1800}},
        // 2400 / 32767 rounds to 0: the image keeps one pixel of height.
        {"fit, one pixel high", kTallPage, 32767, 1, true, {2400, 1}},
        {"fit, no width", kTallPage, 0, 10, true, {0, 0}},
        {"screen size, no height", kTallPage, 10, 0, false, {0, 0}},
        {"fit, page without room", {0, 3150, 300, 300, 640, 480}, 320, 200, true, {0, 0}},
    };
    for (const Case& c : cases) {
        const PrintSize size = c.fitToPage ? FitToPageSize(c.page, c.imageWidth, c.imageHeight)
                                           : ScreenSizeOnPage(c.page, c.imageWidth, c.imageHeight);
        EXPECT_EQ(size, c.expected) << c.what;
        if (!size.empty()) {
            EXPECT_LE(size.width, c.page.width) << c.what;
            EXPECT_LE(size.height, c.page.height) << c.what;
        }
    }
}

TEST(PrintLayout, CentreOnPageNeverLeavesThePage)
{
    EXPECT_EQ(CentreOnPage(kTallPage, {2400, 1500}), (PrintPoint{0, 825}));
    EXPECT_EQ(CentreOnPage(kTallPage, {1575, 984}), (PrintPoint{412, 1083}));
    EXPECT_EQ(CentreOnPage(kTallPage, {2401, 3200}), (PrintPoint{0, 0}));
}

TEST(PrintLayout, GridCells)
{
    struct Case {
        const char* what;
        PrintPage page;
        int imageWidth;
        int imageHeight;
        PrintSize cell;
        int x0;
        int y0;
    };
    const Case cases[] = {
        // One cell of 1612 across (x0 = 394); rows counted by 984 + 74, two of them (y0 = 554).
        {"tall page", kTallPage, 320, 200, {1575, 984}, 394, 554},
        {"tall page, small image", kTallPage, 160, 100, {787, 492}, 376, 252},
        {"letter page", kLetterPage, 400, 300, {687, 515}, 189, 270},
        // A cell of 2387 + 37 > 2400 would give no column and an offset of half the page.
        {"cell wider than the page less a margin", kTallPage, 485, 100, {2387, 492}, 0, 252},
        {"cell taller than the page less two margins", kTallPage, 100, 640, {492, 3150}, 142, 0},
    };
    for (const Case& c : cases) {
        const PrintGrid grid = ComputeGrid(c.page, c.imageWidth, c.imageHeight);
        EXPECT_EQ(grid.cell, c.cell) << c.what;
        EXPECT_EQ(grid.x0, c.x0) << c.what;
        EXPECT_EQ(grid.y0, c.y0) << c.what;
    }
    EXPECT_TRUE(ComputeGrid(kTallPage, 0, 0).cell.empty());
}

TEST(PrintLayout, GridPlacesAndPages)
{
    struct Case {
        const char* what;
        GridLayout layout;
        PrintPage page;
        int imageWidth;
        int imageHeight;
        std::vector<PlacedImage> places; // the cell size is checked by GridCells
    };
    auto at = [](int pageNumber, int x, int y) { return PlacedImage{pageNumber, {x, y, 0, 0}}; };
    const Case cases[] = {
        {"rows, one cell per row",
         GridLayout::Rows,
         kTallPage,
         320,
         200,
         {at(1, 394, 554), at(1, 394, 1575), at(2, 394, 554), at(2, 394, 1575), at(3, 394, 554)}},
        {"rows, two across",
         GridLayout::Rows,
         kTallPage,
         160,
         100,
         {at(1, 376, 252), at(1, 1200, 252), at(1, 376, 781), at(1, 1200, 781), at(1, 376, 1310), at(1, 1200, 1310),
          at(1, 376, 1839), at(1, 1200, 1839), at(1, 376, 2368), at(1, 1200, 2368), at(2, 376, 252), at(2, 1200, 252)}},
        {"rows, letter",
         GridLayout::Rows,
         kLetterPage,
         400,
         300,
         {at(1, 189, 270), at(1, 913, 270), at(1, 1637, 270), at(1, 189, 822), at(1, 913, 822), at(1, 1637, 822),
          at(1, 189, 1374), at(1, 913, 1374), at(1, 1637, 1374), at(1, 189, 1926), at(1, 913, 1926)}},
        {"columns, two across",
         GridLayout::Columns,
         kTallPage,
         160,
         100,
         {at(1, 376, 252), at(1, 376, 781), at(1, 376, 1310), at(1, 376, 1839), at(1, 376, 2368), at(1, 1200, 252),
          at(1, 1200, 781), at(1, 1200, 1310), at(1, 1200, 1839), at(1, 1200, 2368), at(2, 376, 252), at(2, 376, 781)}},
        {"columns, letter",
         GridLayout::Columns,
         kLetterPage,
         400,
         300,
         {at(1, 189, 270), at(1, 189, 822), at(1, 189, 1374), at(1, 189, 1926), at(1, 189, 2478), at(1, 913, 270),
          at(1, 913, 822), at(1, 913, 1374), at(1, 913, 1926), at(1, 913, 2478), at(1, 1637, 270)}},
        // y = 3150 div 2 - 554 div 2 = 1298.
        {"one row per page, one across",
         GridLayout::OneRowPerPage,
         kTallPage,
         320,
         200,
         {at(1, 394, 1298), at(2, 394, 1298), at(3, 394, 1298)}},
        {"one row per page, letter",
         GridLayout::OneRowPerPage,
         kLetterPage,
         400,
         300,
         {at(1, 189, 1515), at(1, 913, 1515), at(1, 1637, 1515), at(2, 189, 1515), at(2, 913, 1515)}},
        // From 1575 - 40 the cell of 2953 would end at 4488, below the page: it ends at the bottom.
        {"one row per page, tall cell stays on the page",
         GridLayout::OneRowPerPage,
         kTallPage,
         100,
         600,
         {at(1, 142, 197), at(1, 671, 197), at(1, 1200, 197), at(1, 1729, 197), at(2, 142, 197)}},
        // x = (2400 - 787) div 2.
        {"one column per page",
         GridLayout::OneColumnPerPage,
         kTallPage,
         160,
         100,
         {at(1, 806, 252), at(1, 806, 781), at(1, 806, 1310), at(1, 806, 1839), at(1, 806, 2368), at(2, 806, 252),
          at(2, 806, 781)}},
        {"one column per page, letter",
         GridLayout::OneColumnPerPage,
         kLetterPage,
         400,
         300,
         {at(1, 931, 270), at(1, 931, 822), at(1, 931, 1374), at(1, 931, 1926), at(1, 931, 2478), at(2, 931, 270)}},
        {"one image", GridLayout::Rows, kLetterPage, 400, 300, {at(1, 189, 270)}},
    };
    for (const Case& c : cases) {
        const PrintGrid grid = ComputeGrid(c.page, c.imageWidth, c.imageHeight);
        std::vector<PlacedImage> expected = c.places;
        for (PlacedImage& place : expected) {
            place.rect.width = grid.cell.width;
            place.rect.height = grid.cell.height;
        }
        const std::vector<PlacedImage> places = PlanGrid(c.layout, c.page, grid, static_cast<int>(expected.size()));
        EXPECT_EQ(places, expected) << c.what;
        for (const PlacedImage& place : places) {
            EXPECT_GE(place.rect.x, 0) << c.what;
            EXPECT_GE(place.rect.y, 0) << c.what;
            EXPECT_LE(place.rect.x + place.rect.width, c.page.width) << c.what;
            EXPECT_LE(place.rect.y + place.rect.height, c.page.height) << c.what;
        }
    }
}

TEST(PrintLayout, CursorReportsEachNewPage)
{
    GridCursor cursor(GridLayout::Rows, kTallPage, ComputeGrid(kTallPage, 320, 200));
    std::vector<bool> newPages;
    for (int i = 0; i < 4; ++i)
        newPages.push_back(cursor.advance());
    EXPECT_EQ(newPages, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(cursor.pageNumber(), 3);
    EXPECT_TRUE(PlanGrid(GridLayout::Rows, kTallPage, ComputeGrid(kTallPage, 0, 0), 3).empty());
    EXPECT_TRUE(PlanGrid(GridLayout::Rows, kTallPage, ComputeGrid(kTallPage, 320, 200), 0).empty());
}

TEST(PrintLayout, JobTitlesAndPageLabels)
{
    EXPECT_EQ(GridJobTitle(GridLayout::Rows, 1), "#1-1 (Rows)");
    EXPECT_EQ(GridJobTitle(GridLayout::Columns, 12), "#1-12 (Columns)");
    EXPECT_EQ(GridJobTitle(GridLayout::OneRowPerPage, 3), "#1-3 (Row/Page)");
    EXPECT_EQ(GridJobTitle(GridLayout::OneColumnPerPage, 40), "#1-40 ( Column/Page )");
    EXPECT_EQ(GridPageLabel(GridLayout::Rows, 2), "Creating page #2");
    EXPECT_EQ(GridPageLabel(GridLayout::Columns, 2), "Creating page 2");
    EXPECT_EQ(GridPageLabel(GridLayout::OneRowPerPage, 10), "Creating page 10");
    EXPECT_EQ(GridPageLabel(GridLayout::OneColumnPerPage, 3), "Creating page 3");
}

} // namespace
