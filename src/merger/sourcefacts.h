#pragma once
// What an AVI source of a join is, learnt before the build: its frame count, frame size, frame
// rate and compressor, or why it cannot be joined. The window shows it beside each list item and
// adds the frames up into the new movie's length. Read through the AVI file interface, the way the
// build itself will open the file; nothing is decoded.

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

    bool hasVideo() const { return problem.empty(); }
    // "12 frames, 64x48, 25 fps, MJPG" or "12 frames, 64x48, 29.97 fps, uncompressed 8-bit", or
    // the problem.
    std::string summary() const;
    // "MJPG"; "uncompressed 24-bit" for full frames; an unprintable code in hexadecimal.
    std::string codecText() const;
};

// Opens `fileName` for reading and looks at its file and first video stream. Never throws; a
// damaged or foreign file gives its problem.
SourceFacts readSourceFacts(const std::string& fileName);
