#pragma once
// What an AVI movie is, learnt before it is used: its frame count, frame size, frame rate,
// compressor and sound format, or why it holds no usable video. Splicery shows it beside each list
// item and adds the frames up into the new movie's length; Packreel shows it for the movie chosen
// in its browser. Read through the AVI file interface, the way the build itself will open the
// file; nothing is decoded.

#include "platform/wintypes.h"

#include <string>

struct SourceFacts {
    // Empty when the file holds video; otherwise why it cannot be joined: "file not found",
    // "not an AVI file", "no video".
    std::string problem;
    long long frames = 0; // the video stream's length in samples (empty ones included)
    int width = 0;        // the frame size the build takes from the first source
    int height = 0;
    double framesPerSecond = 0.0; // the source's own rate; the new movie has its own
    FOURCC codec = 0;             // the stream's compressor, 0 for none
    int bitsPerPixel = 0;         // of the stored frames, when the format says
    bool hasSound = false;
    // The first sound stream's format, when hasSound (0 where its format block does not say).
    WORD soundFormatTag = 0; // WAVE_FORMAT_PCM, 3 for floating point, 0x55 for MP3, ...
    int soundSamplesPerSecond = 0;
    int soundChannels = 0;
    int soundBitsPerSample = 0;

    bool hasVideo() const { return problem.empty(); }
    // The video's playing time at its own rate; 0 when the rate is unknown.
    double seconds() const { return framesPerSecond > 0 ? static_cast<double>(frames) / framesPerSecond : 0.0; }
    // "PCM 16-bit, 22050 Hz, mono", "MP3, 44100 Hz, stereo", or "no sound".
    std::string soundText() const;
    // "12 frames, 64x48, 25 fps, MJPG" or "12 frames, 64x48, 29.97 fps, uncompressed 8-bit", or
    // the problem.
    std::string summary() const;
    // "MJPG"; "uncompressed 24-bit" for full frames; an unprintable code in hexadecimal.
    std::string codecText() const;
};

// Opens `fileName` for reading and looks at its file and first video stream. Never throws; a
// damaged or foreign file gives its problem.
SourceFacts readSourceFacts(const std::string& fileName);
