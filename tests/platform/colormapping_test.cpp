#include "platform/colormapping.h"
#include "platform/displaybitmap.h"
#include "platform/halftonepalette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The definition nearest() must meet, by plain search: the first entry at the least squared
// distance.
int firstNearest(const std::vector<RGBQUAD>& table, int red, int green, int blue)
{
    int best = std::numeric_limits<int>::max();
    int bestIndex = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = red - table[i].rgbRed;
        const int dg = green - table[i].rgbGreen;
        const int db = blue - table[i].rgbBlue;
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            bestIndex = static_cast<int>(i);
        }
    }
    return bestIndex;
}

TEST(ColorMapper, NearestIsTheFirstNearestEntryForEveryKindOfTable)
{
    // The mapper searches only the entries that can win inside the cube a colour falls in, so the
    // tables are chosen to stress that pruning: a dense table, a sparse one, one with repeats and
    // exact ties (entries equally far from the cube corners and edges), one entry, and a random one.
    std::vector<RGBQUAD> vgaWithRepeats(platform::vgaPalette().begin(), platform::vgaPalette().end());
    vgaWithRepeats.insert(vgaWithRepeats.begin() + 3, vgaWithRepeats[9]);
    vgaWithRepeats.push_back(vgaWithRepeats[0]);
    std::vector<RGBQUAD> ties;
    for (const int level : {0, 4, 8, 12, 16, 7, 15, 255, 3, 11})
        ties.push_back(RGBQUAD{static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level ^ 8),
                               static_cast<std::uint8_t>(level), 0});
    ties.push_back(RGBQUAD{8, 0, 8, 0});
    ties.push_back(RGBQUAD{8, 0, 8, 0});
    std::vector<RGBQUAD> random(256);
    std::mt19937 generator(7);
    for (RGBQUAD& entry : random)
        entry = RGBQUAD{static_cast<std::uint8_t>(generator() % 6 * 51), static_cast<std::uint8_t>(generator()),
                        static_cast<std::uint8_t>(generator() % 4 * 85), 0};
    const std::vector<std::vector<RGBQUAD>> tables = {
        {platform::halftonePalette().begin(), platform::halftonePalette().end()},
        vgaWithRepeats,
        ties,
        {RGBQUAD{200, 100, 50, 0}},
        random,
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        platform::ColorMapper mapper(tables[t], platform::ColorMapping::Nearest);
        int mismatches = 0;
        // Every colour of a lattice with step 3 (the cube corners, edges and insides all come up),
        // twice, so that the second pass answers from what the first one filled in.
        for (int pass = 0; pass < 2; ++pass)
            for (int red = 0; red < 256; red += 3)
                for (int green = 0; green < 256; green += 3)
                    for (int blue = 0; blue < 256; blue += 3)
                        mismatches += mapper.nearest(red, green, blue) != firstNearest(tables[t], red, green, blue);
        EXPECT_EQ(mismatches, 0) << "table " << t;
    }
}

TEST(GetDIBits, ReadsBackWithTheTableOfEachCallWhenItChangesBetweenCalls)
{
    // Mappers are kept from call to call; one made for another table must never answer.
    DisplayBitmap bitmap;
    ASSERT_TRUE(bitmap.setSize(3, 1));
    const std::uint8_t pixels[] = {250, 0, 0, 0, 250, 0, 0, 0, 250};
    std::copy(std::begin(pixels), std::end(pixels), bitmap.row(0));
    const DisplayPalette first{{RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{255, 0, 0, 0}}};
    const DisplayPalette second{{RGBQUAD{255, 0, 0, 0}, RGBQUAD{0, 255, 0, 0}, RGBQUAD{0, 0, 255, 0}}};
    const struct {
        const DisplayPalette* palette;
        std::array<int, 3> indices;
    } calls[] = {{&first, {0, 1, 2}}, {&second, {2, 1, 0}}, {&first, {0, 1, 2}}};
    for (const auto& call : calls) {
        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
        header->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 0, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        std::array<std::uint8_t, 4> bits{};
        ASSERT_EQ(GetDIBits(&bitmap, call.palette, 0, 1, bits.data(), header, DIB_RGB_COLORS), 1);
        EXPECT_EQ((std::array<int, 3>{bits[0], bits[1], bits[2]}), call.indices);
        EXPECT_EQ(bits[3], 0); // row padding
    }
}

} // namespace
