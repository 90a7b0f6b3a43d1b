// Feeds arbitrary bytes, as a Targa file, to the Targa to BMP converter. Nothing may crash, hang,
// overrun a buffer or write a BMP out of proportion to the input.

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
};

std::string scratchName(const char* extension)
{
    return "/tmp/tga-fuzz-" + std::to_string(static_cast<long>(getpid())) + extension;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentPrompter silent;
    static const ScopedPrompter installed(silent);
    static const std::string source = scratchName(".tga");
    static const std::string destination = scratchName(".bmp");
    if (std::FILE* out = std::fopen(source.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    TargaToBitmapFile(source, destination);
    std::remove(source.c_str());
    std::remove(destination.c_str());
    return 0;
}
