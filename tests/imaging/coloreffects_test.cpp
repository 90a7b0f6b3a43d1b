/*
 * These tests check the colour effects in layers: 40-bit rounding through roundToReal48, the
 * shared program random generator, each per-pixel ColorTransform returned by colorTransformFor,
 * and finally TDIB::ApplyColorEffect on whole DIBs. Every test that can reach RandomColor resets
 * the program generator first, because its expected values depend on the order of draws from a
 * known start. The whole-DIB tests build their expected colours by calling the same transforms
 * directly. So they check where a transform is applied (table entries, pixels, row padding), not
 * its arithmetic. The fixture points the folders at a scratch folder and clears them again in
 * TearDown.
 */
#include "imaging/coloreffects.h"
#include "imaging/dib.h"
#include "imaging/randomgenerator.h"
#include "imaging/real48.h"
#include "platform/folders.h"
#include "support/dibfixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Channels are int so that failure messages print numbers, where std::uint8_t would be printed as
// characters.
struct Rgb {
    int red;
    int green;
    int blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

// RGBQUAD stores blue, green, red, reserved in that order. The casts keep only the low byte of
// each channel. The fourth byte lets a test check that the reserved byte travels through a
// transform.
RGBQUAD quad(Rgb c, std::uint8_t fourth = 0)
{
    return RGBQUAD{static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                   static_cast<std::uint8_t>(c.red), fourth};
}

// The reserved byte is dropped, so Rgb comparisons ignore it.
Rgb rgb(RGBQUAD q)
{
    return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}

TEST(Real48, RoundsToFortyBitSignificandWithHalvesAwayFromZero)
{
    const double ulpAtOne = std::ldexp(1.0, -39); // the spacing of 40-bit values in [1, 2)
    struct Case {
        const char* what;
        // A long double can carry bits beyond a double's 53, so an input can sit a fraction of a
        // 40-bit step away from a half.
        long double in;
        double out;
    };
    // In [1, 2) the 40-bit step is 2^-39, so 1 + 2^-40 is exactly a half step and 1 + 2^-41 a
    // quarter. At 2^60 the step is 2^21. The added 2^20 + 1 is just over half of that, so the
    // value rounds up to 2^60 + 2^21.
    const Case cases[] = {
        {"zero", 0.0L, 0.0},
        {"already 40 bits", 127.5L, 127.5},
        {"just below the half goes down", 1.0L + std::ldexp(1.0L, -41), 1.0},
        // Halfway between 1 (even) and 1 + ulp (odd): half-even would give 1.
        {"exact half goes up", 1.0L + std::ldexp(1.0L, -40), 1.0 + ulpAtOne},
        {"exact half, negative, goes down", -(1.0L + std::ldexp(1.0L, -40)), -(1.0 + ulpAtOne)},
        {"just above the half goes up", 1.0L + std::ldexp(1.0L, -40) + std::ldexp(1.0L, -60), 1.0 + ulpAtOne},
        // 1/3 lies in [1/4, 1/2): 2^41 / 3 = 733007751850.67 rounds to ...851.
        {"a third", 1.0L / 3.0L, 733007751851.0 / std::ldexp(1.0, 41)},
        {"large value keeps 40 bits", std::ldexp(1.0L, 60) + std::ldexp(1.0L, 20) + 1.0L,
         std::ldexp(1.0, 60) + std::ldexp(1.0, 21)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToReal48(c.in), c.out) << c.what;
    // A NaN input must come back as NaN rather than as a rounded number.
    EXPECT_TRUE(std::isnan(roundToReal48(std::nanl(""))));
}

TEST(RandomGenerator, ProgramGeneratorFollowsTheCongruenceFromZero)
{
    // The reset makes the sequence independent of any draws made by earlier tests in the same
    // process.
    resetProgramRandomGenerator();
    RandomGenerator& generator = programRandomGenerator();
    // State 1, 134775814, ...: the first draw is always 0, whatever the range.
    const std::uint32_t ranges[] = {200, 100, 50, 200, 100, 50, 0, 1, 255};
    // Ranges 0 and 1 both yield 0 here, so a draw with an empty or one-value range still advances
    // the state.
    const std::uint32_t expected[] = {0, 3, 43, 40, 27, 33, 0, 0, 94};
    for (std::size_t i = 0; i < std::size(ranges); ++i)
        EXPECT_EQ(generator.random(ranges[i]), expected[i]) << "draw " << i;

    // Full 32-bit wrap of the step: from 0xFFFFFFFF the next state is 0xFFFFFFFF * 134775813 + 1.
    RandomGenerator wrapping(0xFFFFFFFFu);
    // The drawn value is discarded; only the state step is under test.
    wrapping.random(10);
    // The product is formed in 64 bits and then cast, so the expected state is the step taken
    // modulo 2^32.
    EXPECT_EQ(wrapping.state(), static_cast<std::uint32_t>(0xFFFFFFFFull * 134775813ull + 1ull));
}

TEST(ColorTransforms, TableOfCases)
{
    struct Case {
        const char* what;
        std::uint8_t effectCode;
        Rgb effect;
        Rgb source;
        Rgb expected;
    };
    // For the scale cases, the mean covers only non-zero source channels. For example, {200, 0,
    // 100} gives (200 + 100) / 2 = 150, and {1, 1, 2} gives 4 / 3, which rounds down to 1. An
    // effect channel of 129 switches its output off, while 130 switches it on. For the maximum
    // cases, the effect channels are ordered, the matching rule's channel takes the source value,
    // and the other two keep the effect value.
    const Case cases[] = {
        {"negative", kColorEffectNegative, {1, 2, 3}, {0, 128, 255}, {255, 127, 0}},

        {"scale: zero channels do not count", kColorEffectColorScale, {255, 255, 255}, {200, 0, 100}, {150, 150, 150}},
        {"scale: mean rounds down", kColorEffectColorScale, {255, 255, 255}, {1, 1, 2}, {1, 1, 1}},
        {"scale: black stays black", kColorEffectColorScale, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}},
        {"scale: 129 is off", kColorEffectColorScale, {129, 255, 255}, {90, 60, 30}, {0, 60, 60}},
        {"scale: 130 is on", kColorEffectColorScale, {130, 0, 0}, {90, 60, 30}, {60, 0, 0}},

        {"maximum: R>=G>=B clears blue", kColorEffectMaximumColor, {200, 100, 50}, {1, 2, 3}, {200, 100, 3}},
        {"maximum: ties count as the first rule", kColorEffectMaximumColor, {90, 90, 90}, {1, 2, 3}, {90, 90, 3}},
        {"maximum: G>=B>=R clears red", kColorEffectMaximumColor, {50, 200, 100}, {1, 2, 3}, {1, 200, 100}},
        {"maximum: B>=R>=G clears green", kColorEffectMaximumColor, {100, 50, 200}, {1, 2, 3}, {100, 2, 200}},
        {"maximum: R<G<B unchanged", kColorEffectMaximumColor, {50, 100, 200}, {1, 2, 3}, {50, 100, 200}},
        {"maximum: R>B>G unchanged", kColorEffectMaximumColor, {200, 50, 100}, {1, 2, 3}, {200, 50, 100}},
        {"maximum: B<R<G unchanged", kColorEffectMaximumColor, {100, 200, 50}, {1, 2, 3}, {100, 200, 50}},
        {"maximum: a zero effect channel comes from the source",
         kColorEffectMaximumColor,
         {0, 200, 100},
         {7, 8, 9},
         {7, 200, 100}},

        {"adjust: white on black stays black", kColorEffectAdjustToColor, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}},
        // L = 127.5 and E.X / 255 = 1/255, 3/255, 5/255: products 0.5, 1.5, 2.5 go to the even side.
        {"adjust: halves to even", kColorEffectAdjustToColor, {1, 3, 5}, {252, 252, 252}, {0, 2, 2}},
        {"adjust: zero source channel stays 0", kColorEffectAdjustToColor, {1, 255, 255}, {200, 54, 0}, {0, 128, 0}},
        {"adjust: L = 128.5 to even", kColorEffectAdjustToColor, {255, 255, 255}, {2, 2, 2}, {128, 128, 128}},
        {"adjust: L = 129.5 to even", kColorEffectAdjustToColor, {255, 255, 255}, {4, 4, 4}, {130, 130, 130}},
        // These land a few units of the 64th bit beside a half; only the 40-bit rounding of L and
        // of the product brings them back onto it (exact arithmetic gives 73, 23, 137, 59).
        {"adjust: six-byte rounding, green", kColorEffectAdjustToColor, {41, 153, 118}, {192, 152, 69}, {19, 72, 56}},
        {"adjust: six-byte rounding, blue", kColorEffectAdjustToColor, {96, 13, 81}, {101, 93, 41}, {27, 4, 22}},
        {"adjust: six-byte rounding, blue up",
         kColorEffectAdjustToColor,
         {103, 90, 225},
         {186, 219, 112},
         {63, 55, 138}},
        {"adjust: six-byte rounding, blue down",
         kColorEffectAdjustToColor,
         {249, 243, 81},
         {215, 248, 69},
         {180, 176, 58}},
        {"adjust: ordinary", kColorEffectAdjustToColor, {128, 64, 32}, {16, 8, 4}, {21, 11, 5}},
    };
    for (const Case& c : cases) {
        const ColorTransform transform = colorTransformFor(c.effectCode);
        ASSERT_NE(transform, nullptr) << c.what;
        // Only the source gets 0xA5 in its fourth byte, so a 0xA5 in the output can only have come
        // from the source.
        const RGBQUAD out = transform(quad(c.effect), quad(c.source, 0xA5));
        EXPECT_EQ(rgb(out), c.expected) << c.what;
        EXPECT_EQ(out.rgbReserved, 0xA5) << c.what << ": the fourth byte is copied through";
    }
}

TEST(ColorTransforms, RandomColorDrawsRedGreenBlueFromTheProgramGenerator)
{
    // The effect colour is ignored. Each source channel is the range of one draw, taken red,
    // green, blue in turn. So ranges 200, 100, 50 reproduce the generator test's first three
    // values, and 0, 1, 255 reproduce its last three.
    resetProgramRandomGenerator();
    // Same draws as the generator test: a zero channel still takes its draw.
    EXPECT_EQ(rgb(RandomColor(quad({9, 9, 9}), quad({200, 100, 50}))), (Rgb{0, 3, 43}));
    EXPECT_EQ(rgb(RandomColor(quad({9, 9, 9}), quad({200, 100, 50}))), (Rgb{40, 27, 33}));
    EXPECT_EQ(rgb(RandomColor(quad({9, 9, 9}), quad({0, 1, 255}))), (Rgb{0, 0, 94}));
    EXPECT_EQ(RandomColor(quad({0, 0, 0}), quad({1, 1, 1}, 0x7E)).rgbReserved, 0x7E);
}

TEST(ColorTransforms, OnlyTheFiveCodesHaveATransform)
{
    EXPECT_EQ(colorTransformFor(kColorEffectNegative), &NegativeColor);
    EXPECT_EQ(colorTransformFor(kColorEffectRandomColor), &RandomColor);
    EXPECT_EQ(colorTransformFor(kColorEffectColorScale), &ColorScale);
    EXPECT_EQ(colorTransformFor(kColorEffectMaximumColor), &MaximumColor);
    EXPECT_EQ(colorTransformFor(kColorEffectAdjustToColor), &AdjustToColor);
    // This is a sample of other codes, including 0, that must map to no transform.
    for (const int code : {0, 1, 3, 6, 10, 64, 128, 255})
        EXPECT_EQ(colorTransformFor(static_cast<std::uint8_t>(code)), nullptr) << code;
}

} // namespace

// ApplyColorEffect on whole DIBs -------------------------------------------------------------

namespace {

class ApplyColorEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own profile and scratch paths, so nothing leaks between tests.
        overrideFolders(m_folder.file("profile"), m_folder.file("scratch"));
        // Every test starts the random effect from the same generator state.
        resetProgramRandomGenerator();
    }
    void TearDown() override { overrideFolders("", ""); }

    // Puts a test DIB into `dib` as a loaded file would be.
    static void fill(TDIB& dib, const testsupport::TestDib& source)
    {
        // The format block holds the header followed by the colour table. InfoSize and ImageSize
        // are taken from the byte sizes, as after a load.
        dib.BitmapInfo = source.format();
        dib.InfoSize = static_cast<int>(dib.BitmapInfo.size());
        dib.Bits = source.bits;
        dib.ImageSize = static_cast<LONG>(dib.Bits.size());
    }

    static std::vector<RGBQUAD> table(const TDIB& dib)
    {
        // The entry count is whatever follows the 40-byte header. For example, a 1064-byte block
        // gives (1064 - 40) / 4 = 256 entries, and a bare header gives none.
        std::vector<RGBQUAD> entries((dib.BitmapInfo.size() - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD));
        std::memcpy(entries.data(), dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER), entries.size() * sizeof(RGBQUAD));
        return entries;
    }

    testsupport::ScratchFolder m_folder;
};

TEST_F(ApplyColorEffectTest, PalettedDibsChangeTheirTableOnly)
{
    for (const int bitCount : {1, 4, 8}) {
        SCOPED_TRACE(bitCount);
        const testsupport::TestDib source = testsupport::makeTestDib(7, 3, bitCount, 11, 12);
        TDIB dib;
        fill(dib, source);
        dib.ColorEffect = kColorEffectNegative;
        dib.ApplyColorEffect();

        const std::vector<RGBQUAD> after = table(dib);
        ASSERT_EQ(after.size(), source.colors.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(rgb(after[i]), rgb(NegativeColor({}, source.colors[i]))) << "entry " << i;
        // For a palette depth only the table may change; the pixel indices and the header must
        // stay byte for byte.
        EXPECT_EQ(dib.Bits, source.bits);
        EXPECT_EQ(std::memcmp(dib.header(), &source.header, sizeof source.header), 0);
    }
}

TEST_F(ApplyColorEffectTest, ShortTableIsTransformedAsFarAsItReaches)
{
    testsupport::TestDib source = testsupport::makeTestDib(4, 2, 8, 3, 4);
    // The table shrinks to 3 entries, fewer than an 8-bit depth allows, and biClrUsed says so. The
    // effect must then stop at the table's end.
    source.colors.resize(3);
    source.header.biClrUsed = 3;
    TDIB dib;
    fill(dib, source);
    dib.ColorEffect = kColorEffectColorScale;
    dib.EffectRed = 255;
    const std::vector<RGBQUAD> before = table(dib);
    dib.ApplyColorEffect(); // the sanitizer build shows any read or write past the 3 entries

    const std::vector<RGBQUAD> after = table(dib);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(rgb(after[i]), rgb(ColorScale(quad({255, 0, 0}), before[i]))) << "entry " << i;
}

TEST_F(ApplyColorEffectTest, TrueColourPassTransformsEveryPixelAndSkipsRowPadding)
{
    // 5 pixels = 15 bytes + 1 byte of padding per row: a pass that ran over the block as one long
    // run of pixels would shift every row after the first.
    const testsupport::TestDib source = testsupport::makeTestDib(5, 4, 24, 0, 77);
    for (const std::uint8_t code : {kColorEffectNegative, kColorEffectRandomColor, kColorEffectColorScale,
                                    kColorEffectMaximumColor, kColorEffectAdjustToColor}) {
        SCOPED_TRACE(static_cast<int>(code));
        const RGBQUAD effect = quad({140, 90, 30});
        // Expected colours in storage order: bottom row first, left to right (the random draws
        // must come in this order).
        resetProgramRandomGenerator();
        std::vector<Rgb> expected;
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 5; ++x) {
                const std::uint32_t value = testsupport::dibPixel(source.bits, 5, 24, x, row);
                // dibPixel packs blue into the low byte and red into bits 16 to 23, so the value
                // is split back into a blue, green, red quad.
                const RGBQUAD pixel{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value >> 16), 0};
                expected.push_back(rgb(colorTransformFor(code)(effect, pixel)));
            }
        }
        resetProgramRandomGenerator();
        TDIB dib;
        fill(dib, source);
        dib.ColorEffect = code;
        dib.EffectRed = 140;
        dib.EffectGreen = 90;
        dib.EffectBlue = 30;
        dib.ApplyColorEffect();

        // The pass works in place; it must not resize the block or change ImageSize.
        ASSERT_EQ(dib.Bits.size(), source.bits.size());
        EXPECT_EQ(dib.ImageSize, static_cast<LONG>(source.bits.size()));
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 5; ++x) {
                const std::uint32_t value = testsupport::dibPixel(dib.Bits, 5, 24, x, row);
                EXPECT_EQ((Rgb{static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
                               static_cast<int>(value & 0xFF)}),
                          expected[static_cast<std::size_t>(row * 5 + x)])
                    << "pixel " << x << ", row " << row;
            }
        }
    }
}

TEST_F(ApplyColorEffectTest, OtherDepthsAndCodesLeaveTheDibAlone)
{
    struct Case {
        const char* what;
        int bitCount;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"16 bits", 16, kColorEffectNegative}, {"32 bits", 32, kColorEffectNegative},
        {"code 0", 24, kColorEffectNone},      {"unknown code", 24, 3},
        {"unknown code, paletted", 8, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestDib source = testsupport::makeTestDib(6, 2, c.bitCount == 8 ? 8 : 24, 5, 6);
        if (c.bitCount == 16 || c.bitCount == 32) {
            // The same 2 rows of 20 bytes, read as 10 pixels of 16 bits or 5 of 32.
            source = testsupport::makeTestDib(6, 2, 24, 5, 6);
            // Only the header is relabelled, so the bits stay identical and any write by the pass
            // would show up. For example, 6 pixels of 24 bits make 18 bytes padded to 20 per row.
            // That equals 10 pixels of 16 bits or 5 pixels of 32 bits.
            source.header.biBitCount = static_cast<WORD>(c.bitCount);
            source.header.biWidth = c.bitCount == 16 ? 10 : 5;
        }
        TDIB dib;
        fill(dib, source);
        dib.ColorEffect = c.code;
        dib.EffectRed = dib.EffectGreen = dib.EffectBlue = 200;
        dib.ApplyColorEffect();
        // Both the pixels and the whole format block, table included, must come out unchanged.
        EXPECT_EQ(dib.Bits, source.bits);
        EXPECT_EQ(dib.BitmapInfo, source.format());
    }
}

} // namespace
