#pragma once
// The colour transforms of Splicery's movies. Each works on a frame's colour table only: the frame
// is first converted to the movie's depth, then every entry of its table is rewritten while the
// pixels keep their indices. A true-colour frame has no table and no transform.
//
// In the formulas R, G and B are an entry's channels before the transform and A their integer
// mean (R + G + B) div 3. The fourth byte of an entry is never touched.

#include "platform/wintypes.h"

#include <cstdint>
#include <optional>
#include <string_view>

class TAVIDIB;

enum class MergeEffect : std::uint8_t {
    CustomColors,     // entries 0 and 1 from the two chosen colours
    Negative,         // (255 - R, 255 - G, 255 - B)
    CustomColorScale, // each channel scaled by the chosen colour: (X * E) div 255
    GrayScale,        // the scaled channels' mean in all three
    RedScale,         // (A, 0, 0)
    GreenScale,       // (0, A, 0)
    BlueScale,        // (0, 0, A)
    YellowScale,      // (A, A, 0)
    FuchsiaScale,     // (A, 0, A)
    AquaScale,        // (0, A, A)
    MaximumRed,       // (255, A, A)
    MaximumGreen,     // (A, 255, A)
    MaximumBlue,      // (A, A, 255)
    MaximumYellow,    // (255, 255, A)
    MaximumFuchsia,   // (255, A, 255)
    RandomClean,      // (Random(R), Random(G), Random(B))
    RandomDirty,      // (Random(255), Random(255), Random(255))
};

// Transforms the first biClrUsed entries of the frame's colour table (2, 16 or 256, as
// RefreshFromBitmap set it) by its Effect, in ascending order; nothing with no effect, no DIB or
// biClrUsed 0. A custom colour scale whose three colour values are equal turns the frame's
// Effect into GrayScale for the rest of the build. Random effects draw from the program-wide
// generator, red, green, blue, entry after entry.
void ApplyMergeEffect(TAVIDIB& dib);

// The word a script names the effect by ("negative", "gray-scale", "random-dirty", ...), and back.
std::string_view mergeEffectWord(MergeEffect effect);
std::optional<MergeEffect> mergeEffectFromWord(std::string_view word);
