/*
 * Rewrites a frame's colour table in place according to the effect stored on the frame, and maps
 * each effect to and from its script word. ApplyMergeEffect limits the table to the smallest of
 * three values: the header's used-colour count, the room in the info block, and 256. It may turn a
 * grey custom scale into GrayScale. It then passes each entry, in ascending order, through
 * transformed. That function computes each new colour from the old one, the frame's chosen values
 * and the program-wide random generator. Both word lookups scan one table, so a word and its
 * effect share a row.
 */
#include "merger/mergeeffects.h"

#include "imaging/randomgenerator.h"
#include "merger/avidib.h"

#include <algorithm>
#include <cstddef>

namespace {

// The channels are plain ints, so sums such as R + G + B and differences such as 255 - X are
// worked out without 8-bit wrap before being stored back.
struct Channels {
    int red;
    int green;
    int blue;
};

// One channel scaled by an effect value: (X * E) div 255, so 0 for E = 0 and never above E.
int scaled(int channel, int effect)
{
    // Integer division truncates: channel 200 with effect 128 gives 25600 / 255 = 100.
    return channel * effect / 255;
}

// Returns the new colour of table entry `index`, whose old channels are `c`. Only CustomColors
// uses the index.
Channels transformed(TAVIDIB& dib, MergeEffect effect, std::size_t index, Channels c)
{
    // The truncated mean A, worked out for every effect: (10, 20, 31) gives 61 / 3 = 20.
    const int mean = (c.red + c.green + c.blue) / 3;
    // There is one generator for the whole program, so each draw moves it on for later entries and
    // later frames.
    RandomGenerator& random = programRandomGenerator();
    switch (effect) {
    case MergeEffect::CustomColors: {
        // Entry i takes entry i of the frame's custom palette, whatever its old colour was.
        const RGBTRIPLE& custom = dib.CustomPalette[index];
        return {custom.rgbtRed, custom.rgbtGreen, custom.rgbtBlue};
    }
    case MergeEffect::Negative:
        return {255 - c.red, 255 - c.green, 255 - c.blue};
    case MergeEffect::CustomColorScale:
        return {scaled(c.red, dib.EffectRed), scaled(c.green, dib.EffectGreen), scaled(c.blue, dib.EffectBlue)};
    case MergeEffect::GrayScale: {
        // The channels are scaled first and then averaged. With all three values at 128, (255, 0,
        // 0) gives (128 + 0 + 0) / 3 = 42 in each channel.
        const int white =
            (scaled(c.red, dib.EffectRed) + scaled(c.green, dib.EffectGreen) + scaled(c.blue, dib.EffectBlue)) / 3;
        return {white, white, white};
    }
    case MergeEffect::RedScale:
        return {mean, 0, 0};
    case MergeEffect::GreenScale:
        return {0, mean, 0};
    case MergeEffect::BlueScale:
        return {0, 0, mean};
    case MergeEffect::YellowScale:
        return {mean, mean, 0};
    case MergeEffect::FuchsiaScale:
        return {mean, 0, mean};
    case MergeEffect::AquaScale:
        return {0, mean, mean};
    case MergeEffect::MaximumRed:
        return {255, mean, mean};
    case MergeEffect::MaximumGreen:
        return {mean, 255, mean};
    case MergeEffect::MaximumBlue:
        return {mean, mean, 255};
    case MergeEffect::MaximumYellow:
        return {255, 255, mean};
    case MergeEffect::MaximumFuchsia:
        return {255, mean, 255};
    case MergeEffect::RandomClean: {
        // Drawn red, green, blue in that order: the order is part of the colours a run gives.
        const int red = static_cast<int>(random.random(static_cast<std::uint32_t>(c.red)));
        const int green = static_cast<int>(random.random(static_cast<std::uint32_t>(c.green)));
        const int blue = static_cast<int>(random.random(static_cast<std::uint32_t>(c.blue)));
        return {red, green, blue};
    }
    case MergeEffect::RandomDirty: {
        const int red = static_cast<int>(random.random(255));
        const int green = static_cast<int>(random.random(255));
        const int blue = static_cast<int>(random.random(255));
        return {red, green, blue};
    }
    }
    // Reached only for a value outside the enumerators; the entry then keeps its colour.
    return c;
}

struct EffectWord {
    MergeEffect effect;
    std::string_view word;
};

// One row per effect. Both lookups scan it in order, so the first matching row wins in each
// direction.
constexpr EffectWord kEffectWords[] = {
    {MergeEffect::CustomColors, "custom-colors"},
    {MergeEffect::Negative, "negative"},
    {MergeEffect::CustomColorScale, "custom-scale"},
    {MergeEffect::GrayScale, "gray-scale"},
    {MergeEffect::RedScale, "red-scale"},
    {MergeEffect::GreenScale, "green-scale"},
    {MergeEffect::BlueScale, "blue-scale"},
    {MergeEffect::YellowScale, "yellow-scale"},
    {MergeEffect::FuchsiaScale, "fuchsia-scale"},
    {MergeEffect::AquaScale, "aqua-scale"},
    {MergeEffect::MaximumRed, "maximum-red"},
    {MergeEffect::MaximumGreen, "maximum-green"},
    {MergeEffect::MaximumBlue, "maximum-blue"},
    {MergeEffect::MaximumYellow, "maximum-yellow"},
    {MergeEffect::MaximumFuchsia, "maximum-fuchsia"},
    {MergeEffect::RandomClean, "random-clean"},
    {MergeEffect::RandomDirty, "random-dirty"},
};

} // namespace

void ApplyMergeEffect(TAVIDIB& dib)
{
    // No effect, or an info block too short for a bitmap header, leaves the frame untouched. The
    // header is read only after this check.
    if (!dib.Effect || dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return;
    // The table holds as many entries as the block has room for; a header claiming more is not
    // followed past the block.
    const std::size_t room = (static_cast<std::size_t>(dib.InfoSize) - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD);
    const std::size_t count = std::min<std::size_t>({dib.header()->biClrUsed, room, 256});
    if (count == 0)
        return;
    // A "scale" of a grey colour is a grey scale: it stays one for the rest of the build.
    if (*dib.Effect == MergeEffect::CustomColorScale && dib.EffectRed == dib.EffectGreen &&
        dib.EffectGreen == dib.EffectBlue)
        dib.Effect = MergeEffect::GrayScale;
    RGBQUAD* table = dib.colorTable();
    // The ascending order fixes which random draws each entry gets.
    for (std::size_t i = 0; i < count; ++i) {
        const Channels result =
            transformed(dib, *dib.Effect, i, {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
        // Only the three colour bytes are written; the fourth byte of each entry is left alone.
        table[i].rgbRed = static_cast<std::uint8_t>(result.red);
        table[i].rgbGreen = static_cast<std::uint8_t>(result.green);
        table[i].rgbBlue = static_cast<std::uint8_t>(result.blue);
    }
}

std::string_view mergeEffectWord(MergeEffect effect)
{
    for (const EffectWord& entry : kEffectWords) {
        if (entry.effect == effect)
            return entry.word;
    }
    // Empty for a value without a row.
    return {};
}

std::optional<MergeEffect> mergeEffectFromWord(std::string_view word)
{
    for (const EffectWord& entry : kEffectWords) {
        // The comparison is exact and case-sensitive: "Negative" finds nothing.
        if (entry.word == word)
            return entry.effect;
    }
    // An unknown word gives no effect rather than a default one.
    return std::nullopt;
}
