// Feeds arbitrary bytes, as a Targa file, to the Targa to BMP converter. Nothing may crash, hang,
// overrun a buffer or write a BMP out of proportion to the input.

#include "fuzzfile.h"
#include "imaging/targa.h"
#include "platform/prompter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The converter reports a damaged run-length file in a message box; during fuzzing those are
// dropped rather than printed once per input.
class SilentPrompter : public Prompter {
public:
    void showMessage(const std::string&) override {}
    void showWarning(const std::string&) override {}
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
