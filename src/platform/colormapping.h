#pragma once
// Maps 24-bit colours to the entries of a colour table, for reading a display bitmap back at 8, 4
// or 1 bits. Three ways are offered because the read-back picks one per depth by measurement
// (bench/readback_psnr_bench): the nearest entry, ordered dithering (8x8 Bayer threshold) and
// Floyd-Steinberg error diffusion.
//
// Whatever the way, a pixel whose colour is in the table exactly gets the first entry holding
// that colour, so an image drawn from a paletted source and read back with the same table gives
// back its own indices. (Error diffusion keeps that because exact pixels carry no error; an image
// that mixes exact and inexact pixels passes the inexact pixels' error on to its neighbours.)

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

enum class ColorMapping { Nearest, Ordered, ErrorDiffusion };

class ColorMapper {
public:
    // `palette` is copied; 1 to 256 entries (more are ignored). Distances are plain squared
    // differences of red, green and blue, the measure PSNR uses.
    ColorMapper(std::span<const RGBQUAD> palette, ColorMapping mapping);

    // Maps `rowCount` rows of `width` pixels. `rgb` points to the first row (red, green, blue
    // bytes per pixel), `rgbStride` is the distance from one row to the next, which may be
    // negative; the rows are processed in the order given, which is the order the error of
    // error diffusion travels. One index byte per pixel goes to `indices` with `indexStride`.
    // `firstRow` is the row number of the first row in the whole image, so that the ordered
    // pattern stays anchored to the image when it is mapped in bands.
    void mapRows(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                 std::uint8_t* indices, std::ptrdiff_t indexStride);

    // The first entry at the least distance from the colour.
    std::uint8_t nearest(int red, int green, int blue);

    std::size_t paletteSize() const { return m_red.size(); }

    // True when this mapper was made for the same colours (the reserved bytes do not count) and
    // mapping. A mapper is worth keeping from one frame to the next: the cells it has filled serve
    // every later frame read back with the same table.
    bool madeFor(std::span<const RGBQUAD> palette, ColorMapping mapping) const;

private:
    // The colour space is cut into cubes of 8 levels a side. A cube's candidates are the entries
    // that can be the nearest for some colour inside it (an entry whose least distance to the cube
    // is no more than the least, over all entries, of the greatest distance to it), in table
    // order, so that a search among them keeps the first of equally near entries. A cube is
    // filled the first time a colour falls in it.
    static constexpr int kCellShift = 3;
    static constexpr int kCellsPerSide = 256 >> kCellShift;

    std::uint8_t search(int red, int green, int blue);
    std::uint32_t fillCell(std::size_t cell, int red, int green, int blue);
    void mapNearest(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, std::uint8_t* indices,
                    std::ptrdiff_t indexStride);
    void mapOrdered(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, int firstRow,
                    std::uint8_t* indices, std::ptrdiff_t indexStride);
    void mapDiffused(const std::uint8_t* rgb, std::ptrdiff_t rgbStride, int width, int rowCount, std::uint8_t* indices,
                     std::ptrdiff_t indexStride);

    ColorMapping m_mapping;
    std::vector<RGBQUAD> m_palette; // as given (at most 256 entries), for madeFor
    std::vector<int> m_red;
    std::vector<int> m_green;
    std::vector<int> m_blue;
    // Indices of the first entry of each distinct colour: a later repeat can never be chosen.
    std::vector<std::uint8_t> m_distinct;
    // Amplitude of the ordered pattern in colour levels: the typical spacing between entries.
    int m_orderedSpread = 0;
    // Per cube: where its candidates start in m_candidates (high 23 bits) and how many there are
    // (low 9 bits); 0 while not filled, since a filled cube has at least one.
    std::vector<std::uint32_t> m_cells;
    std::vector<std::uint8_t> m_candidates;
    // Direct-mapped cache of nearest() results: a photograph repeats colours a lot. A tag is the
    // colour plus a valid bit.
    std::vector<std::uint32_t> m_cacheTags;
    std::vector<std::uint8_t> m_cacheIndices;
};

} // namespace platform
