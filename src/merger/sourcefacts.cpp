#include "merger/sourcefacts.h"

#include "platform/avifile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The interface's handles, released on every way out.
struct OpenFile {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM sound = nullptr;
    OpenFile() { AVIFileInit(); }
    ~OpenFile()
    {
        if (sound != nullptr)
            AVIStreamRelease(sound);
        if (video != nullptr)
            AVIStreamRelease(video);
        if (file != nullptr)
            AVIFileRelease(file);
        AVIFileExit();
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

std::string rateText(double framesPerSecond)
{
    char text[32];
    // Whole rates without decimals, others with at most two ("29.97").
    if (std::fabs(framesPerSecond - std::round(framesPerSecond)) < 0.005)
        std::snprintf(text, sizeof text, "%.0f", framesPerSecond);
    else
        std::snprintf(text, sizeof text, "%.2f", framesPerSecond);
    return text;
}

} // namespace

std::string SourceFacts::codecText() const
{
    if (codec == 0 || codec == comptypeDIB || codec == mmioFOURCC('R', 'G', 'B', ' ') ||
        codec == mmioFOURCC('R', 'A', 'W', ' ')) {
        return bitsPerPixel > 0 ? "uncompressed " + std::to_string(bitsPerPixel) + "-bit" : "uncompressed";
    }
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>((codec >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(codec));
            return hex;
        }
        text.push_back(static_cast<char>(c));
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string SourceFacts::summary() const
{
    if (!hasVideo())
        return problem;
    std::string text = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ");
    text += std::to_string(width) + "x" + std::to_string(height);
    if (framesPerSecond > 0)
        text += ", " + rateText(framesPerSecond) + " fps";
    text += ", " + codecText();
    return text;
}

SourceFacts readSourceFacts(const std::string& fileName)
{
    SourceFacts facts;
    std::error_code error;
    if (fileName.empty() || fileName.find('\0') != std::string::npos ||
        !std::filesystem::is_regular_file(std::filesystem::path(fileName), error)) {
        facts.problem = "file not found";
        return facts;
    }
    OpenFile open;
    AVIFILEINFO fileInfo{};
    if (AVIFileOpen(&open.file, fileName.c_str(), OF_READ, nullptr) != AVIERR_OK || open.file == nullptr ||
        AVIFileInfo(open.file, &fileInfo, sizeof fileInfo) != AVIERR_OK) {
        facts.problem = "not an AVI file";
        return facts;
    }
    facts.hasSound = AVIFileGetStream(open.file, &open.sound, streamtypeAUDIO, 0) == AVIERR_OK;
    AVISTREAMINFO streamInfo{};
    if (AVIFileGetStream(open.file, &open.video, streamtypeVIDEO, 0) != AVIERR_OK || open.video == nullptr ||
        AVIStreamInfo(open.video, &streamInfo, sizeof streamInfo) != AVIERR_OK) {
        facts.problem = "no video";
        return facts;
    }
    facts.frames = streamInfo.dwLength;
    // The build sizes the movie by the low words of the file's frame size.
    facts.width = static_cast<int>(fileInfo.dwWidth & 0xFFFF);
    facts.height = static_cast<int>(fileInfo.dwHeight & 0xFFFF);
    if (streamInfo.dwScale != 0)
        facts.framesPerSecond = static_cast<double>(streamInfo.dwRate) / streamInfo.dwScale;
    facts.codec = streamInfo.fccHandler;
    BITMAPINFOHEADER format{};
    LONG formatSize = sizeof format;
    if (AVIStreamReadFormat(open.video, 0, &format, &formatSize) == AVIERR_OK &&
        formatSize >= static_cast<LONG>(sizeof format)) {
        facts.bitsPerPixel = format.biBitCount;
        // Codes 0 to 3 are the bitmap's own layouts (plain, run lengths, bit fields), no compressor.
        if (facts.codec == 0 && format.biCompression > 3)
            facts.codec = format.biCompression;
    }
    return facts;
}
