#include "imaging/coloreffects.h"

#include "imaging/bitmapfile.h"
#include "imaging/dib.h"
#include "imaging/filterstream.h"
#include "imaging/randomgenerator.h"
#include "imaging/real48.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

// E.X / 255 must be carried with the 64-bit significand of the x87 extended format, or
// AdjustToColor lands on the other side of some halves.
static_assert(std::numeric_limits<long double>::digits == 64, "AdjustToColor needs the x87 extended format");

namespace {

std::uint8_t toByte(int value)
{
    return static_cast<std::uint8_t>(value);
}

RGBQUAD makeColor(int red, int green, int blue, std::uint8_t fourth)
{
    return RGBQUAD{toByte(blue), toByte(green), toByte(red), fourth};
}

// The effect colour's channel switches a ColorScale channel on from this value up.
constexpr int kColorScaleThreshold = 130;

} // namespace

RGBQUAD NegativeColor(RGBQUAD, RGBQUAD source)
{
    return makeColor(255 - source.rgbRed, 255 - source.rgbGreen, 255 - source.rgbBlue, source.rgbReserved);
}

RGBQUAD RandomColor(RGBQUAD, RGBQUAD source)
{
    RandomGenerator& generator = programRandomGenerator();
    // Three statements, not one expression: the draws must happen red, green, blue.
    const auto red = static_cast<int>(generator.random(source.rgbRed));
    const auto green = static_cast<int>(generator.random(source.rgbGreen));
    const auto blue = static_cast<int>(generator.random(source.rgbBlue));
    return makeColor(red, green, blue, source.rgbReserved);
}

RGBQUAD ColorScale(RGBQUAD effect, RGBQUAD source)
{
    int sum = 0;
    int count = 0;
    for (const int channel : {source.rgbRed, source.rgbGreen, source.rgbBlue}) {
        if (channel > 0) {
            sum += channel;
            ++count;
        }
    }
    const int grey = count == 0 ? 0 : sum / count;
    const auto on = [&](int effectChannel) { return effectChannel >= kColorScaleThreshold ? grey : 0; };
    return makeColor(on(effect.rgbRed), on(effect.rgbGreen), on(effect.rgbBlue), source.rgbReserved);
}

RGBQUAD MaximumColor(RGBQUAD effect, RGBQUAD source)
{
    const int r = effect.rgbRed;
    const int g = effect.rgbGreen;
    const int b = effect.rgbBlue;
    int red = r;
    int green = g;
    int blue = b;
    if (r > 0 && g > 0 && b > 0) {
        // Only these three orderings clear a channel; the other three leave E as it is.
        if (r >= g && g >= b)
            blue = 0;
        else if (g >= b && b >= r)
            red = 0;
        else if (b >= r && r >= g)
            green = 0;
    }
    return makeColor(red > 0 ? red : source.rgbRed, green > 0 ? green : source.rgbGreen,
                     blue > 0 ? blue : source.rgbBlue, source.rgbReserved);
}

RGBQUAD AdjustToColor(RGBQUAD effect, RGBQUAD source)
{
    const double meanRed = roundToReal48((effect.rgbRed + source.rgbRed) / 2.0L);
    const double meanGreen = roundToReal48((effect.rgbGreen + source.rgbGreen) / 2.0L);
    const double meanBlue = roundToReal48((effect.rgbBlue + source.rgbBlue) / 2.0L);
    // The order of the additions is part of the result: red + blue first, then green.
    const double lightness =
        roundToReal48((static_cast<long double>(meanRed) + meanBlue + static_cast<long double>(meanGreen)) / 3.0L);
    const auto channel = [lightness](int effectChannel, int sourceChannel) {
        if (sourceChannel == 0)
            return 0;
        const long double share = static_cast<long double>(effectChannel) / 255.0L;
        const double product = roundToReal48(static_cast<long double>(lightness) * share);
        // nearbyint rounds halves to the even neighbour in the default rounding mode, which the
        // program never changes. The product lies in 0 .. 255.
        return static_cast<int>(std::nearbyint(product));
    };
    return makeColor(channel(effect.rgbRed, source.rgbRed), channel(effect.rgbGreen, source.rgbGreen),
                     channel(effect.rgbBlue, source.rgbBlue), source.rgbReserved);
}

ColorTransform colorTransformFor(std::uint8_t effectCode)
{
    switch (effectCode) {
    case kColorEffectNegative:
        return NegativeColor;
    case kColorEffectRandomColor:
        return RandomColor;
    case kColorEffectColorScale:
        return ColorScale;
    case kColorEffectMaximumColor:
        return MaximumColor;
    case kColorEffectAdjustToColor:
        return AdjustToColor;
    default:
        return nullptr;
    }
}

void ApplyColorEffect(TDIB& dib)
{
    const ColorTransform transform = colorTransformFor(dib.ColorEffect);
    if (transform == nullptr || dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)) ||
        dib.BitmapInfo.size() < sizeof(BITMAPINFOHEADER))
        return;
    // The effect fields are 16-bit but hold a channel; a value beyond 255 means full strength.
    const auto channel = [](std::uint16_t value) { return static_cast<std::uint8_t>(std::min<int>(value, 255)); };
    const RGBQUAD effect{channel(dib.EffectBlue), channel(dib.EffectGreen), channel(dib.EffectRed), 0};
    const BITMAPINFOHEADER& header = *dib.header();

    if (header.biBitCount <= 8) {
        // The full table of the depth, but no further than the table the header block holds
        // (a file may bring fewer entries than its depth allows).
        const std::size_t held =
            (std::min(static_cast<std::size_t>(dib.InfoSize), dib.BitmapInfo.size()) - sizeof(BITMAPINFOHEADER)) /
            sizeof(RGBQUAD);
        const std::size_t entries = std::min(static_cast<std::size_t>(ColorsForBitCount(header.biBitCount)), held);
        std::uint8_t* table = dib.BitmapInfo.data() + sizeof(BITMAPINFOHEADER);
        for (std::size_t i = 0; i < entries; ++i) {
            RGBQUAD entry;
            std::memcpy(&entry, table + i * sizeof(RGBQUAD), sizeof entry);
            entry = transform(effect, entry);
            std::memcpy(table + i * sizeof(RGBQUAD), &entry, sizeof entry);
        }
        return;
    }
    // 16- and 32-bit DIBs have no pass of their own and stay as they are.
    if (header.biBitCount != 24 || dib.Bits.empty() || dib.ImageSize <= 0)
        return;
    TFilterStream stream(std::move(dib.Bits), header.biWidth, header.biHeight);
    dib.Bits = stream.filter(transform, effect);
}
