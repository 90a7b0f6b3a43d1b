// Feeds arbitrary bytes, as a settings file, to the profile reader and writer. Nothing may crash,
// hang or leak; integers read stay 16-bit and strings within their length; and a write changes
// only its own key: every other key probed reads the same afterwards, and the written key reads
// back as written (up to a line break or NUL, which cannot stay on its line).

#include "builder/framesteadsettings.h"
#include "fuzzfile.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

struct Probe {
    const char* section;
    const char* key;
};

// Keys a damaged file may or may not hold, in the case the programs ask for and in others.
constexpr Probe kProbes[] = {
    {"Application", "FPS"},     {"application", "showhints"}, {"SaveDialog", "LastFileName"}, {"S", "K"},
    {"JPEGDecoding", "Colors"}, {"AVIListWnd", "Left"},
};

constexpr std::string_view kMissing = "\x01missing";

// The folder of this process's settings file, removed when the fuzzer exits.
struct FuzzFolder {
    FuzzFolder() : path(fuzzScratchName("profile", ".d"))
    {
        std::filesystem::create_directory(path);
        overrideFolders(path, "");
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder;
    if (!writeFuzzInput(folder.path + "/" + std::string(kFramesteadProfileName), data, size))
        return 0;

    Profile profile(std::string{kFramesteadProfileName});
    std::vector<std::string> before;
    for (const Probe& probe : kProbes) {
        const int number = profile.readInteger(probe.section, probe.key, 99999);
        if (number != 99999 && (number < -32768 || number > 32767))
            std::abort();
        std::string text = profile.readString(probe.section, probe.key, kMissing);
        if (text.size() > 4 * Profile::kLongestString)
            std::abort();
        before.push_back(std::move(text));
    }
    FramesteadSettings::read(profile);

    // The value written: the input's last bytes, quotes, spaces and line breaks included.
    const std::size_t length = size < 24 ? size : 24;
    const std::string value(reinterpret_cast<const char*>(data) + size - length, length);
    try {
        profile.writeString("Fuzz", "Key", value);
    } catch (const ProfileWriteError&) {
        std::abort(); // the folder is writable: a failure here is the writer's
    }
    const std::string expected = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    if (profile.readString("Fuzz", "Key", kMissing) != expected)
        std::abort();
    for (std::size_t i = 0; i < std::size(kProbes); ++i)
        if (profile.readString(kProbes[i].section, kProbes[i].key, kMissing) != before[i])
            std::abort();
    return 0;
}
