#pragma once
// The palettes of a paletted video stream by position: the one of the stream format and every
// change the file carries ('xxpc' chunks, which FFmpeg's AVI demuxer hands out as palette side
// data on the next packet). FFmpeg forgets those changes across a seek, so a decoder that seeks
// looks up the palette in force here instead.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::avi {

// Entries are 0xAARRGGBB, as FFmpeg's palette side data holds them; always 256 of them.
using Palette = std::vector<std::uint32_t>;

class PaletteIndex {
public:
    // `initial` applies from position 0 on.
    explicit PaletteIndex(Palette initial);

    // One pass over the packets of the stream (payloads are read, never decoded). A read error
    // ends the pass; the changes seen up to there are kept.
    static PaletteIndex scan(const std::string& path, int streamIndex, Palette initial);

    void addChange(std::int64_t position, Palette palette);
    // The palette in force at `position`.
    const Palette& at(std::int64_t position) const;
    // Number of changes after the initial palette.
    std::size_t changeCount() const { return m_palettes.size() - 1; }

private:
    std::map<std::int64_t, Palette> m_palettes;
};

// A palette of 256 entries from side data bytes (native-endian 32-bit entries); short data keeps
// the entries of `previous` it does not cover.
Palette paletteFromSideData(const std::uint8_t* data, std::size_t size, const Palette& previous);

} // namespace platform::avi
