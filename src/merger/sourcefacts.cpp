/*
 * Gathers a movie's facts without decoding it and turns them into display text. readSourceFacts
 * first checks the name and the file on disk. It then opens the file through the AVI file
 * interface inside an OpenFile guard and reads the first sound stream's format block and the first
 * video stream's header and format. It stops at the first failure and records that failure's
 * problem text. The text methods work only on the filled SourceFacts. soundText names the sound
 * from a fixed table, then from the FFmpeg codec the tag maps to, then in hexadecimal. codecText
 * and summary describe the video.
 */
#include "merger/sourcefacts.h"

#include "platform/avi/formats.h"
#include "platform/avifile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The interface's handles, released on every way out.
struct OpenFile {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM sound = nullptr;
    // Each object initialises the interface, and its destructor exits it again, so the pair stays
    // balanced however readSourceFacts returns.
    OpenFile() { AVIFileInit(); }
    ~OpenFile()
    {
        // Streams are released before the file they were taken from.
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

// The common sound formats by their wave format tag; others are named after FFmpeg's decoder.
const char* soundFormatName(WORD tag)
{
    switch (tag) {
    case WAVE_FORMAT_PCM:
    case 0xFFFE: // WAVE_FORMAT_EXTENSIBLE, as PCM files of more than two channels are stored
        return "PCM";
    case 3:
        return "floating-point PCM";
    case 2:
        return "MS ADPCM";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x50:
        return "MPEG audio";
    case 0x55:
        return "MP3";
    case 0x2000:
        return "AC-3";
    default:
        return nullptr;
    }
}

// What the stream's format block says of the sound.
void readSoundFormat(PAVISTREAM sound, SourceFacts& facts)
{
    const LONG start = AVIStreamStart(sound);
    LONG size = 0;
    // The first call, with no buffer, only asks for the block's size. A block under 16 bytes holds
    // no full wave format.
    if (AVIStreamReadFormat(sound, start, nullptr, &size) != AVIERR_OK || size < 16)
        return;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(sound, start, block.data(), &size) != AVIERR_OK || size < 16)
        return;
    // A plain 16-byte PCMWAVEFORMAT has no cbSize: only its first 16 bytes are read.
    WAVEFORMATEX wave{};
    // The zero-initialised struct keeps cbSize at 0 when the block holds only 16 bytes. A longer
    // block is cut at the struct's size.
    std::memcpy(&wave, block.data(), std::min(block.size(), sizeof wave));
    facts.soundFormatTag = wave.wFormatTag;
    facts.soundSamplesPerSecond = static_cast<int>(wave.nSamplesPerSec);
    facts.soundChannels = wave.nChannels;
    facts.soundBitsPerSample = wave.wBitsPerSample;
}

std::string decoderName(WORD tag, int bitsPerSample)
{
    // Only the movie's tag and sample size go into this mono 8000 Hz block. An unmapped tag leaves
    // the returned name empty.
    WAVEFORMATEX wave{};
    wave.wFormatTag = tag;
    wave.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    wave.nChannels = 1;
    wave.nSamplesPerSec = 8000;
    std::uint8_t block[sizeof wave];
    std::memcpy(block, &wave, sizeof wave);
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    std::string name;
    if (parameters != nullptr && platform::avi::codecFromAudioFormat(block, *parameters) &&
        parameters->codec_id != AV_CODEC_ID_NONE) {
        name = avcodec_get_name(parameters->codec_id);
        // FFmpeg's short codec name, upper-cased: "vorbis" reads "VORBIS".
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    avcodec_parameters_free(&parameters);
    return name;
}

} // namespace

std::string SourceFacts::soundText() const
{
    if (!hasSound)
        return "no sound";
    std::string text;
    // The fallbacks run in order: the fixed table, the codec name, then the bare tag, as in "sound
    // format 0x1234".
    if (const char* name = soundFormatName(soundFormatTag)) {
        text = name;
    } else {
        text = decoderName(soundFormatTag, soundBitsPerSample);
        if (text.empty()) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "sound format 0x%04X", static_cast<unsigned>(soundFormatTag));
            text = hex;
        }
    }
    // The sample size says something only where the samples are stored as they are.
    const bool plain = soundFormatTag == WAVE_FORMAT_PCM || soundFormatTag == 0xFFFE || soundFormatTag == 3;
    if (plain && soundBitsPerSample > 0)
        text += " " + std::to_string(soundBitsPerSample) + "-bit";
    if (soundSamplesPerSecond > 0)
        text += ", " + std::to_string(soundSamplesPerSecond) + " Hz";
    // A channel count of 0 adds nothing; six channels read ", 6 channels".
    if (soundChannels == 1)
        text += ", mono";
    else if (soundChannels == 2)
        text += ", stereo";
    else if (soundChannels > 2)
        text += ", " + std::to_string(soundChannels) + " channels";
    return text;
}

std::string SourceFacts::codecText() const
{
    // No code, the DIB type, and the RGB and RAW codes all mean full frames. The bit depth is
    // added only when the format gave one.
    if (codec == 0 || codec == comptypeDIB || codec == mmioFOURCC('R', 'G', 'B', ' ') ||
        codec == mmioFOURCC('R', 'A', 'W', ' ')) {
        return bitsPerPixel > 0 ? "uncompressed " + std::to_string(bitsPerPixel) + "-bit" : "uncompressed";
    }
    std::string text;
    // The low byte holds the first character, so the bytes are read from shift 0 upwards to
    // rebuild the code in order.
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>((codec >> shift) & 0xFF);
        // Any unprintable byte makes the whole code show as eight hex digits, e.g. "0x00000001"
        // for the value 1.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(codec));
            return hex;
        }
        text.push_back(static_cast<char>(c));
    }
    // Trailing padding spaces are dropped, so a code "ab  " reads "ab".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string SourceFacts::summary() const
{
    // Without video the summary is the problem text alone.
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
    // Empty names, names with a NUL byte and anything that is not a regular file, folders
    // included, all read as not found. The error_code overload keeps the check from throwing.
    if (fileName.empty() || fileName.find('\0') != std::string::npos ||
        !std::filesystem::is_regular_file(std::filesystem::path(fileName), error)) {
        facts.problem = "file not found";
        return facts;
    }
    // The guard is made only after the name check, so the interface is initialised only for
    // existing regular files.
    OpenFile open;
    AVIFILEINFO fileInfo{};
    if (AVIFileOpen(&open.file, fileName.c_str(), OF_READ, nullptr) != AVIERR_OK || open.file == nullptr ||
        AVIFileInfo(open.file, &fileInfo, sizeof fileInfo) != AVIERR_OK) {
        facts.problem = "not an AVI file";
        return facts;
    }
    // Sound is looked up before video, so a file with sound but no video keeps hasSound and its
    // format along with "no video".
    facts.hasSound = AVIFileGetStream(open.file, &open.sound, streamtypeAUDIO, 0) == AVIERR_OK;
    if (facts.hasSound)
        readSoundFormat(open.sound, facts);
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
    // A zero scale leaves the rate at 0, and summary then omits it. Rate 30000 over scale 1001
    // gives 29.97.
    if (streamInfo.dwScale != 0)
        facts.framesPerSecond = static_cast<double>(streamInfo.dwRate) / streamInfo.dwScale;
    facts.codec = streamInfo.fccHandler;
    BITMAPINFOHEADER format{};
    LONG formatSize = sizeof format;
    // The format is read at sample 0 into room for one bitmap header. If the reported size is
    // smaller, bitsPerPixel stays 0 and the codec is not taken from it.
    if (AVIStreamReadFormat(open.video, 0, &format, &formatSize) == AVIERR_OK &&
        formatSize >= static_cast<LONG>(sizeof format)) {
        facts.bitsPerPixel = format.biBitCount;
        // Codes 0 to 3 are the bitmap's own layouts (plain, run lengths, bit fields), no compressor.
        if (facts.codec == 0 && format.biCompression > 3)
            facts.codec = format.biCompression;
    }
    return facts;
}
