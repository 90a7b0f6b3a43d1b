// The colour transforms on a small colour table: each one's arithmetic, the grey switch of the
// custom colour scale, the random draws in their order, and what no transform touches.

#include "imaging/randomgenerator.h"
#include "merger/avidib.h"
#include "merger/mergeeffects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Red, green, blue order for readable rows; the table itself stores blue, green, red, reserved.
struct Rgb {
    int red;
    int green;
    int blue;
    bool operator==(const Rgb&) const = default;
};

// A DIB header with `entries` as its table (biClrUsed = their count) and a marker in every
// fourth byte.
void setTable(TAVIDIB& dib, const std::vector<Rgb>& entries)
{
    // The header is followed by one RGBQUAD per entry, so two entries give 40 + 8 = 48 bytes.
    dib.InfoSize = static_cast<int>(sizeof(BITMAPINFOHEADER) + entries.size() * sizeof(RGBQUAD));
    dib.BitmapInfo.assign(static_cast<std::size_t>(dib.InfoSize), 0);
    dib.header()->biSize = sizeof(BITMAPINFOHEADER);
    // The bit count follows the entry count: 1 bit for 2 entries, 4 for 16, and 8 for anything
    // else.
    dib.header()->biBitCount = entries.size() == 2 ? 1 : entries.size() == 16 ? 4 : 8;
    dib.header()->biClrUsed = static_cast<DWORD>(entries.size());
    // Each entry is written in RGBQUAD order, with 0x5A in the reserved byte so table() can tell
    // whether a transform wrote there.
    for (std::size_t i = 0; i < entries.size(); ++i)
        dib.colorTable()[i] = {static_cast<std::uint8_t>(entries[i].blue), static_cast<std::uint8_t>(entries[i].green),
                               static_cast<std::uint8_t>(entries[i].red), 0x5A};
}

// Reads back the first `count` entries, failing the test for any entry whose marker byte changed.
std::vector<Rgb> table(TAVIDIB& dib, std::size_t count)
{
    std::vector<Rgb> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const RGBQUAD& entry = dib.colorTable()[i];
        EXPECT_EQ(entry.rgbReserved, 0x5A) << "entry " << i << ": the fourth byte is not the transform's";
        entries.push_back({entry.rgbRed, entry.rgbGreen, entry.rgbBlue});
    }
    return entries;
}

struct EffectCase {
    const char* what;
    MergeEffect effect;
    // The effect colour only matters for the grey and custom scales; other rows leave it zero.
    Rgb effectColor; // EffectRed, EffectGreen, EffectBlue
    Rgb before;
    Rgb after;
};

// The rows fit these rules: grey is the truncated channel average, (200 + 100 + 50) / 3 = 116;
// negative is 255 minus each channel; the custom scale gives each channel times the effect channel
// / 255, truncated, for example 100 × 128 / 255 = 50.
const EffectCase kCases[] = {
    {"grey scale of white", MergeEffect::GrayScale, {255, 255, 255}, {200, 100, 50}, {116, 116, 116}},
    {"red scale", MergeEffect::RedScale, {}, {200, 100, 50}, {116, 0, 0}},
    {"green scale", MergeEffect::GreenScale, {}, {200, 100, 50}, {0, 116, 0}},
    {"blue scale", MergeEffect::BlueScale, {}, {200, 100, 50}, {0, 0, 116}},
    {"yellow scale", MergeEffect::YellowScale, {}, {200, 100, 50}, {116, 116, 0}},
    {"fuchsia scale", MergeEffect::FuchsiaScale, {}, {200, 100, 50}, {116, 0, 116}},
    {"aqua scale", MergeEffect::AquaScale, {}, {200, 100, 50}, {0, 116, 116}},
    {"maximum red", MergeEffect::MaximumRed, {}, {200, 100, 50}, {255, 116, 116}},
    {"maximum green", MergeEffect::MaximumGreen, {}, {200, 100, 50}, {116, 255, 116}},
    {"maximum blue", MergeEffect::MaximumBlue, {}, {200, 100, 50}, {116, 116, 255}},
    {"maximum yellow", MergeEffect::MaximumYellow, {}, {200, 100, 50}, {255, 255, 116}},
    {"maximum fuchsia", MergeEffect::MaximumFuchsia, {}, {200, 100, 50}, {255, 116, 255}},
    {"negative", MergeEffect::Negative, {}, {200, 100, 50}, {55, 155, 205}},
    {"scale of pure red keeps red only", MergeEffect::CustomColorScale, {255, 0, 0}, {200, 100, 50}, {200, 0, 0}},
    {"scale of a colour tints white", MergeEffect::CustomColorScale, {128, 64, 0}, {255, 255, 255}, {128, 64, 0}},
    {"scale truncates toward zero", MergeEffect::CustomColorScale, {128, 64, 0}, {100, 200, 50}, {50, 50, 0}},
    {"scale of a grey is a grey scale", MergeEffect::CustomColorScale, {128, 128, 128}, {255, 0, 0}, {42, 42, 42}},
    {"grey scale of a colour", MergeEffect::GrayScale, {128, 64, 0}, {255, 255, 255}, {64, 64, 64}},
};

TEST(MergeEffects, EachTransformRewritesTheTableByItsFormula)
{
    for (const EffectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TAVIDIB dib;
        // A black second entry gives a two-entry, 1-bit table; only the first entry is checked.
        setTable(dib, {c.before, {0, 0, 0}});
        dib.Effect = c.effect;
        // The effect channels are 16-bit fields, set from the row's colour.
        dib.EffectRed = static_cast<std::uint16_t>(c.effectColor.red);
        dib.EffectGreen = static_cast<std::uint16_t>(c.effectColor.green);
        dib.EffectBlue = static_cast<std::uint16_t>(c.effectColor.blue);
        ApplyMergeEffect(dib);
        EXPECT_EQ(table(dib, 1)[0], c.after);
    }
}

TEST(MergeEffects, AGreyScaleColourTurnsTheBuildIntoAGreyScale)
{
    TAVIDIB dib;
    setTable(dib, {{255, 0, 0}, {0, 0, 0}});
    dib.Effect = MergeEffect::CustomColorScale;
    dib.EffectRed = dib.EffectGreen = dib.EffectBlue = 128;
    ApplyMergeEffect(dib);
    // A grey effect colour is expected to rewrite the effect itself to GrayScale, not just its
    // result.
    EXPECT_EQ(dib.Effect, MergeEffect::GrayScale);
}

TEST(MergeEffects, NegativeOfAMonochromeTableInvertsBothEntries)
{
    TAVIDIB dib;
    setTable(dib, {{0, 0, 0}, {255, 255, 255}});
    dib.Effect = MergeEffect::Negative;
    ApplyMergeEffect(dib);
    EXPECT_EQ(table(dib, 2), (std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}}));
}

TEST(MergeEffects, CustomColorsGiveEntriesZeroAndOne)
{
    TAVIDIB dib;
    setTable(dib, {{0, 0, 0}, {255, 255, 255}});
    dib.Effect = MergeEffect::CustomColors;
    // CustomPalette entries are stored as blue, green, red, so table() reads them back reversed.
    dib.CustomPalette[0] = {0x30, 0x20, 0x10}; // blue, green, red
    dib.CustomPalette[1] = {0x03, 0x02, 0x01};
    ApplyMergeEffect(dib);
    EXPECT_EQ(table(dib, 2), (std::vector<Rgb>{{0x10, 0x20, 0x30}, {0x01, 0x02, 0x03}}));
}

TEST(MergeEffects, RandomDrawsComeRedGreenBlueEntryAfterEntryFromTheProgramGenerator)
{
    const std::vector<Rgb> before{{200, 100, 50}, {0, 0, 0}, {1, 255, 30}};
    // The program generator is reset so its draws can be matched by a fresh local generator, which
    // the test expects to start in the same state.
    resetProgramRandomGenerator();
    TAVIDIB clean;
    std::vector<Rgb> sixteen(16, Rgb{0, 0, 0});
    std::copy(before.begin(), before.end(), sixteen.begin());
    // Sixteen entries give a 4-bit table, and 13 of them are black.
    setTable(clean, sixteen);
    clean.Effect = MergeEffect::RandomClean;
    ApplyMergeEffect(clean);

    RandomGenerator expected;
    std::vector<Rgb> wanted;
    for (const Rgb& entry : sixteen) {
        // Each entry draws red, then green, then blue, each bounded by the entry's own channel; a
        // black channel gives a bound of 0, which the check below expects to stay 0.
        const int red = static_cast<int>(expected.random(static_cast<std::uint32_t>(entry.red)));
        const int green = static_cast<int>(expected.random(static_cast<std::uint32_t>(entry.green)));
        const int blue = static_cast<int>(expected.random(static_cast<std::uint32_t>(entry.blue)));
        wanted.push_back({red, green, blue});
    }
    EXPECT_EQ(table(clean, 16), wanted);
    EXPECT_EQ(table(clean, 16)[1], (Rgb{0, 0, 0})) << "a black entry stays black";

    // The dirty draws continue the same sequence, 0..254 whatever the entry was.
    TAVIDIB dirty;
    setTable(dirty, {{0, 0, 0}, {255, 255, 255}});
    dirty.Effect = MergeEffect::RandomDirty;
    ApplyMergeEffect(dirty);
    for (const Rgb& entry : table(dirty, 2)) {
        EXPECT_EQ(entry.red, static_cast<int>(expected.random(255)));
        EXPECT_EQ(entry.green, static_cast<int>(expected.random(255)));
        EXPECT_EQ(entry.blue, static_cast<int>(expected.random(255)));
    }
    // Reset again so later tests do not see the advanced generator.
    resetProgramRandomGenerator();
}

TEST(MergeEffects, NothingChangesWithoutATableOrAnEffect)
{
    TAVIDIB trueColour;
    setTable(trueColour, {{200, 100, 50}, {0, 0, 0}});
    // biClrUsed of 0 counts here as no table, so Negative must leave the entries alone.
    trueColour.header()->biClrUsed = 0;
    trueColour.Effect = MergeEffect::Negative;
    ApplyMergeEffect(trueColour);
    EXPECT_EQ(table(trueColour, 1)[0], (Rgb{200, 100, 50}));

    TAVIDIB none;
    setTable(none, {{200, 100, 50}, {0, 0, 0}});
    // Without an effect set, the table is expected to stay as written.
    ApplyMergeEffect(none);
    EXPECT_EQ(table(none, 1)[0], (Rgb{200, 100, 50}));

    // A header claiming more entries than its block holds is not followed past the block.
    TAVIDIB lying;
    setTable(lying, {{200, 100, 50}, {0, 0, 0}});
    // biClrUsed claims 256 entries while the block holds 2; the first entry must still be negated.
    lying.header()->biClrUsed = 256;
    lying.Effect = MergeEffect::Negative;
    ApplyMergeEffect(lying);
    EXPECT_EQ(table(lying, 2)[0], (Rgb{55, 155, 205}));

    TAVIDIB empty;
    // A default TAVIDIB has no header block at all; the transform must leave it empty.
    empty.Effect = MergeEffect::Negative;
    ApplyMergeEffect(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(MergeEffects, EveryEffectHasAWordThatNamesItBack)
{
    // This walks every code from 0 to RandomDirty, so each effect word must map back to the same
    // effect.
    for (int code = 0; code <= static_cast<int>(MergeEffect::RandomDirty); ++code) {
        const auto effect = static_cast<MergeEffect>(code);
        const std::string_view word = mergeEffectWord(effect);
        EXPECT_FALSE(word.empty()) << code;
        EXPECT_EQ(mergeEffectFromWord(word), effect) << word;
    }
    // An unknown word must give no effect.
    EXPECT_FALSE(mergeEffectFromWord("purple"));
}

} // namespace
