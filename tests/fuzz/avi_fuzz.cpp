// Feeds arbitrary bytes, as a file, to the AVI and wave reader: open, describe every stream, read
// its formats and decompress a few frames. Nothing may crash, hang or leak.

#include "fuzzfile.h"
#include "platform/avihandles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void exerciseStream(PAVISTREAM stream)
{
    AVISTREAMINFO info{};
    AVIStreamInfo(stream, &info, sizeof info);
    const LONG length = AVIStreamLength(stream);
    for (LONG position : {LONG{0}, length / 2, length - 1}) {
        LONG size = 0;
        if (AVIStreamReadFormat(stream, position, nullptr, &size) == AVIERR_OK && size > 0 && size < (1 << 20)) {
            std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
            AVIStreamReadFormat(stream, position, format.data(), &size);
        }
    }
    if (info.fccType != streamtypeVIDEO)
        return;
    GetFramePtr frames(AVIStreamGetFrameOpen(stream, nullptr));
    if (frames == nullptr)
        return;
    // A handful of positions: in order, then back to the start, then far ahead.
    for (LONG position : {LONG{0}, LONG{1}, LONG{2}, LONG{0}, length / 2, length - 1})
        AVIStreamGetFrame(frames.get(), position);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = fuzzScratchName("avi", ".avi");
    if (!writeFuzzInput(path, data, size))
        return 0;
    PAVIFILE opened = nullptr;
    if (AVIFileOpen(&opened, path.c_str(), OF_READ, nullptr) == AVIERR_OK) {
        AviFilePtr file(opened);
        AVIFILEINFO info{};
        AVIFileInfo(file.get(), &info, sizeof info);
        for (LONG index = 0; index < 4; ++index) {
            PAVISTREAM stream = nullptr;
            if (AVIFileGetStream(file.get(), &stream, 0, index) != AVIERR_OK)
                break;
            AviStreamPtr owned(stream);
            exerciseStream(owned.get());
        }
    }
    std::remove(path.c_str());
    return 0;
}
