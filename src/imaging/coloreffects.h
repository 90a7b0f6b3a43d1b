#pragma once
// The colour depths a movie can be built at and the colour effects applied to its frames.
//
// A colour here is an RGBQUAD (blue, green, red, fourth byte): a colour-table entry or a pixel.
// Each transform takes the effect colour E chosen by the user and a source colour S and gives
// the output colour; the fourth byte of S is copied through unchanged. Effects on paletted DIBs
// change the colour table only, so the pixel indices (and with them the compressibility of the
// frame) stay as they were.

#include "platform/wintypes.h"

#include <cstdint>

class TDIB;

// ColorDepth: the colour count of a movie, as RefreshFromBitmap takes it and as biClrUsed says it.
constexpr int kColorDepthTwoColors = 2;      // 1 bit per pixel
constexpr int kColorDepthSixteenColors = 16; // 4 bits per pixel
constexpr int kColorDepth256Colors = 256;    // 8 bits per pixel
constexpr int kColorDepthTrueColor = 0;      // 24 bits per pixel, no colour table

// ColorEffect: the byte code kept in TDIB::ColorEffect. Any other value means no effect.
constexpr std::uint8_t kColorEffectNone = 0;
constexpr std::uint8_t kColorEffectNegative = 2;
constexpr std::uint8_t kColorEffectRandomColor = 4;
constexpr std::uint8_t kColorEffectColorScale = 8;     // uses the effect colour
constexpr std::uint8_t kColorEffectMaximumColor = 16;  // uses the effect colour
constexpr std::uint8_t kColorEffectAdjustToColor = 32; // uses the effect colour

// 255 - S for each channel.
RGBQUAD NegativeColor(RGBQUAD effect, RGBQUAD source);
// Each channel X becomes a draw of 0 .. S.X - 1 (0 for S.X = 0) from the program-wide generator,
// red first, then green, then blue.
RGBQUAD RandomColor(RGBQUAD effect, RGBQUAD source);
// The mean of the source channels above 0 (rounded down; 0 for black) in every channel whose
// effect channel is 130 or more, 0 in the others.
RGBQUAD ColorScale(RGBQUAD effect, RGBQUAD source);
// The effect colour with its middle channel cleared for three of the six orderings of its
// channels (when none is 0); each channel that is then 0 comes from the source.
RGBQUAD MaximumColor(RGBQUAD effect, RGBQUAD source);
// The source pulled towards the effect colour: the lightness of their mean, tinted by the effect
// colour; source channels of 0 stay 0. Intermediate values are rounded as six-byte reals.
RGBQUAD AdjustToColor(RGBQUAD effect, RGBQUAD source);

using ColorTransform = RGBQUAD (*)(RGBQUAD effect, RGBQUAD source);

// The transform of an effect code, or null for kColorEffectNone and unknown codes.
ColorTransform colorTransformFor(std::uint8_t effectCode);

// Applies dib.ColorEffect with the colour (EffectRed, EffectGreen, EffectBlue): to the colour
// table of a 1-, 4- or 8-bit DIB (as many entries as the depth has and the table holds), to every
// pixel of a 24-bit DIB (through TFilterStream), to nothing at any other depth. A code of 0 or an
// unknown code changes nothing.
void ApplyColorEffect(TDIB& dib);
