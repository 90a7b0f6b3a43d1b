#pragma once
// A paletted movie written by the project's own AVI writer, with a change of format and empty
// samples in the middle and at the end: the case that readers, copies and imports of movies must
// each get right.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// One frame of writePalettedMovieWithGaps: its format (header and colour table) and its bits.
struct PalettedFrame {
    std::vector<std::uint8_t> format;
    std::vector<std::uint8_t> bits;
};

// Writes with the project's AVI writer an uncompressed movie of 10 frames a second whose format
// changes: frames 0, 1, 2, 4, 5 and 7 are `frameAt(position)`, all key frames, with the format of
// frame 0 set at 0 and that of frame 2 at 2; 3 and 6 are empty samples, and so are 8 and 9 at the
// end, which have no packets. False, with the refused step reported to the test, when the writer
// refuses one.
bool writePalettedMovieWithGaps(const std::string& path, const std::function<PalettedFrame(int position)>& frameAt);

} // namespace testsupport
