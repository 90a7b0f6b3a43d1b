/*
 * Builds the three fixed colour tables at compile time and hands out references to them.
 * makeHalftone copies from the VGA table, so kVga must be defined before it.
 */
#include "platform/halftonepalette.h"

#include <cstdint>

namespace platform {
namespace {

// RGBQUAD stores blue, green, red and then a reserved byte, so the arguments are reordered here.
constexpr RGBQUAD rgb(int red, int green, int blue)
{
    return RGBQUAD{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
                   0};
}

constexpr std::array<RGBQUAD, 16> kVga = {
    rgb(0, 0, 0),     rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),   rgb(0, 0, 128), rgb(128, 0, 128),
    rgb(0, 128, 128), rgb(192, 192, 192), rgb(128, 128, 128), rgb(255, 0, 0),     rgb(0, 255, 0), rgb(255, 255, 0),
    rgb(0, 0, 255),   rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255),
};

constexpr std::array<RGBQUAD, 256> makeHalftone()
{
    std::array<RGBQUAD, 256> table{};
    std::size_t next = 0;
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                table[next++] = rgb(red * 51, green * 51, blue * 51);
    // Only the seven colours with a 128 component and silver (192) fail the multiple-of-51 test,
    // so eight are appended and next goes from 216 to 224.
    for (const RGBQUAD& vga : kVga) {
        const bool onCube = vga.rgbRed % 51 == 0 && vga.rgbGreen % 51 == 0 && vga.rgbBlue % 51 == 0;
        if (!onCube)
            table[next++] = vga;
    }
    // Greys 5, 13, ..., 253 are 32 values, which fill entries 224..255 exactly.
    for (int grey = 5; grey < 256; grey += 8)
        table[next++] = rgb(grey, grey, grey);
    return table;
}

constexpr std::array<RGBQUAD, 256> kHalftone = makeHalftone();

} // namespace

const std::array<RGBQUAD, 256>& halftonePalette()
{
    return kHalftone;
}

const std::array<RGBQUAD, 16>& vgaPalette()
{
    return kVga;
}

const std::array<RGBQUAD, 2>& monochromePalette()
{
    static constexpr std::array<RGBQUAD, 2> kMonochrome = {rgb(0, 0, 0), rgb(255, 255, 255)};
    return kMonochrome;
}

} // namespace platform
