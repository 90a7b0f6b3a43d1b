#pragma once
// The readers take file names, so each fuzz input is first written to a scratch file of this
// process (one name per target and extension, reused for every input).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline std::string fuzzScratchName(const char* target, const char* extension)
{
    return std::string("/tmp/") + target + "-fuzz-" + std::to_string(static_cast<long>(getpid())) + extension;
}

// False when the scratch file cannot be written (the input is then skipped).
inline bool writeFuzzInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}
