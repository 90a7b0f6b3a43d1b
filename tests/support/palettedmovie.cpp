/*
 * Writes the paletted test movie through the project's AVIFile interface: open, create one stream,
 * then set formats and write samples, and release. Each refused call is reported to the running
 * gtest test and ends the writing. The gaps at 3, 6 and 8 are the positions the loop skips, and a
 * zero-byte sample at 9 closes the stream.
 */
#include "support/palettedmovie.h"

#include "platform/avifile.h"

#include <gtest/gtest.h>

namespace testsupport {

bool writePalettedMovieWithGaps(const std::string& path, const std::function<PalettedFrame(int position)>& frameAt)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
        ADD_FAILURE() << "AVIFileOpen refused to make " << path;
        return false;
    }
    AVISTREAMINFO info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = comptypeDIB;
    info.dwScale = 1;
    // dwRate / dwScale = 10 / 1 gives 10 frames a second.
    info.dwRate = 10;
    // The format is set a second time at position 2, which this flag announces.
    info.dwFlags = AVISTREAMINFO_FORMATCHANGES;
    PAVISTREAM stream = nullptr;
    bool written = AVIFileCreateStream(file, &stream, &info) == AVIERR_OK;
    EXPECT_TRUE(written) << "AVIFileCreateStream";
    for (const LONG position : {0, 1, 2, 4, 5, 7}) {
        if (!written)
            break;
        const PalettedFrame frame = frameAt(position);
        // Frames 4, 5 and 7 are written under the format set at position 2.
        if (position == 0 || position == 2) {
            written = AVIStreamSetFormat(stream, position, frame.format.data(),
                                         static_cast<LONG>(frame.format.size())) == AVIERR_OK;
            EXPECT_TRUE(written) << "AVIStreamSetFormat at " << position;
        }
        if (written) {
            written = AVIStreamWrite(stream, position, 1, frame.bits.data(), static_cast<LONG>(frame.bits.size()),
                                     AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
            EXPECT_TRUE(written) << "AVIStreamWrite at " << position;
        }
    }
    if (written) {
        written = AVIStreamWrite(stream, 9, 1, nullptr, 0, 0, nullptr, nullptr) == AVIERR_OK;
        EXPECT_TRUE(written) << "AVIStreamWrite of the empty sample at 9";
    }
    // The stream is released before the file; the file is released even when stream creation
    // failed.
    if (stream != nullptr)
        AVIStreamRelease(stream);
    AVIFileRelease(file);
    return written;
}

} // namespace testsupport
