#pragma once
// Bringing each image of a build to the movie's picture format: the same width, height and colour
// depth for every frame, then the chosen colour effect.

#include <cstdint>
#include <string>

class TDIB;

// The picture format of a movie while it is built. Width and height are 0 until the first frame
// fixes them; the colour count is a ColorDepth (2, 16, 256, or 0 for true colour).
struct MovieFormat {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int32_t colorCount = 0;
};

// Loads `name` into `dib` and brings it to `format`: a frame that already has the movie's size,
// colour count and matching bit depth is taken as it is; otherwise it is drawn stretched to the
// movie's size into the dib's work bitmap and read back at the colour count (256 colours with
// DrawDib's palette). The first frame (width or height still 0) fixes the size. The colour effect
// follows when dib.ApplyEffect is on.
//
// False when the image cannot be loaded (the loader has shown why), when its width or height is
// not 1 .. 32767 pixels (the movie's 16-bit sides cannot hold it; nothing is shown), or when the
// colour count is not a ColorDepth or a side of the format is negative, or when the frame at the
// movie's size cannot be made (no memory for it, or more pixel bytes than a LONG holds).
bool LoadMovieFrame(TDIB& dib, const std::string& name, MovieFormat& format);
