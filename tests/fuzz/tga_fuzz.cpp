// Feeds arbitrary bytes, as a Targa file, to the Targa to BMP converter. Nothing may crash, hang,
// overrun a buffer or write a BMP out of proportion to the input.

#include "fuzzfile.h"
#include "imaging/targa.h"
#include "platform/prompter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The converter reports a damaged run-length file in a message box; during fuzzing those are
    // dropped rather than printed once per input.
    static SilentPrompter silent;
    static const ScopedPrompter installed(silent);
    static const std::string source = fuzzScratchName("tga", ".tga");
    static const std::string destination = fuzzScratchName("tga", ".bmp");
    if (!writeFuzzInput(source, data, size))
        return 0;
    TargaToBitmapFile(source, destination);
    std::remove(source.c_str());
    std::remove(destination.c_str());
    return 0;
}
