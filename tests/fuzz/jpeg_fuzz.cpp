// Feeds arbitrary bytes, as a file, to both JPEG conversions: to DecodeJpeg as a JPEG file (with
// the default options, and with true colour and two-pass quantizing chosen by the first byte) and
// to EncodeJpeg as a bitmap file. Nothing may crash, hang or leak.

#include "fuzzfile.h"
#include "imaging/jpeg.h"
#include "imaging/jpegoptions.h"
#include "platform/prompter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ScriptedPrompter quiet;
    setPrompter(&quiet);
    static const std::string input = fuzzScratchName("jpeg", ".in");
    static const std::string output = fuzzScratchName("jpeg", ".out");
    if (!writeFuzzInput(input, data, size))
        return 0;
    JpegDecodeOptions& options = jpegDecodeOptions();
    options = JpegDecodeOptions{};
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    if (choice & 1) {
        options.Quantize = false;
        options.Colors = 0;
    }
    if (choice & 2) {
        options.Fast = false;
        options.DitherFS = true;
    }
    if (choice & 4)
        options.GrayScale = true;
    DecodeJpeg(input, output);
    EncodeJpeg(input, output);
    quiet.messages.clear();
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
