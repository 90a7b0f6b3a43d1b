#pragma once
// The AVI writer of a build: one new file with one video stream, optionally behind a compressor
// the user picks, every image one key frame at a chosen sample number.
//
// Repeat counts are sample numbers, not copies: each image is written once at the current
// position and the caller then advances the position by the image's repeat count. The samples in
// between stay empty, and players keep showing the previous image through them. The stream ends
// with the last written sample, so the last image's repeat count adds nothing after it.
//
// Ownership: TWriteVideo owns its TAVIWrite, which holds the file, the stream, the compressing
// stream and the options block. The file is complete on disk only once CloseMovie has run or the
// writer is destroyed; until then a file of that name keeps what it had. The labels are not owned
// and must outlive the writer.

#include "platform/avifile.h"

#include <array>
#include <cstdint>
#include <string>

class TextLabel;

// The message box for a movie that could not be completed (AVIFileEndWriting failed): what the
// name now holds, as `outcome` says.
void reportUnfinishedMovie(const std::string& fileName, AviWriteOutcome outcome);

// The platform objects of one movie. Only slot 0 of each array is used; the arrays keep the
// layout the compression dialog expects (a list of streams and a list of their option blocks).
class TAVIWrite {
public:
    static constexpr int kSlots = 16;

    TAVIWrite() = default;
    // Releases, for each slot, the compressing stream, then the stream, then frees the options
    // block; then the file, which completes it.
    ~TAVIWrite() { Release(0, nullptr); }
    // The same, now, once: `endFlags` and `outcome` as AVIFileEndWriting takes them. The result
    // is that of ending the file (AVIERR_OK with no file open).
    HRESULT Release(DWORD endFlags, AviWriteOutcome* outcome);
    TAVIWrite(const TAVIWrite&) = delete;
    TAVIWrite& operator=(const TAVIWrite&) = delete;

    AVISTREAMINFO StreamInfo{};
    HRESULT LastResult = 0;
    std::int16_t DialogStreams = 0;
    std::int32_t LastBytes = 0;
    // 64-bit: a movie may pass 2 GiB, and the running size must not wrap to a negative number.
    std::int64_t TotalBytes = 0;
    std::int32_t Position = 0;
    PAVIFILE File = nullptr;
    std::array<PAVISTREAM, kSlots> Streams{};
    std::array<PAVISTREAM, kSlots> CompressedStreams{};
    std::array<AVICOMPRESSOPTIONS*, kSlots> Options{};
    bool OptionsChosen = false;
};

class TWriteVideo {
public:
    TWriteVideo() = default;

    // Creates `fileName` (replacing a file of that name) with one video stream at `rate` frames
    // per second, puts the chosen compressor in front of it when Compress is set, and sets the
    // stream format from the first image (`format`: BITMAPINFOHEADER and colour table,
    // `formatSize` bytes). Each failure is shown in a message box and gives false; a cancelled
    // compression dialog gives false without a message and sets `cancelFlag`.
    bool OpenMovie(const std::string& fileName, std::int16_t rate, const void* format, std::int16_t formatSize,
                   bool& cancelFlag);
    void ResetPosition() { m_movie.Position = 0; }
    // Writes the image as one key frame at the current position, first sending its format (its
    // new colour table) there when `paletteChanged`. Problems go to the labels; the position is
    // not changed. True when the frame was written.
    bool WriteFrame(const void* format, const void* bits, std::int16_t formatSize, std::int32_t imageSize,
                    bool paletteChanged);
    // The next image goes `repeatCount` samples further on.
    // The position stops at the largest sample number rather than wrapping; writing there fails.
    void AdvancePosition(std::int16_t repeatCount);
    // Ends the movie: everything is released and the file completed under `fileName`. False,
    // after a message box that says what the name now holds, when the movie could not be
    // completed (a full disk); false without a message when a frame or palette write had already
    // failed. The writer takes nothing more afterwards.
    bool CloseMovie(const std::string& fileName);
    // Gives the movie up: the name keeps the file it had.
    void DiscardMovie() { m_movie.Release(AVIFILEEND_DISCARD, nullptr); }
    // A frame or palette write failed.
    bool WriteFailed() const { return m_writeFailed; }
    // The file takes nothing more (the disk is full): the build cannot go on.
    bool FileBroken() const { return m_movie.LastResult == AVIERR_FILEWRITE; }

    const TAVIWrite& movie() const { return m_movie; }

    TextLabel* PaletteLabel = nullptr;
    TextLabel* CommentLabel = nullptr;
    TextLabel* FileSizeLabel = nullptr;
    bool Compress = false;
    void* OwnerWindow = nullptr;

private:
    // The stream images go to: the compressing one when there is one.
    PAVISTREAM target() const;
    // Sets `format` at the current position; when the stream refuses `formatSize`, tries once
    // more with the size the header itself gives (biSize + 4 x biClrUsed).
    bool setFormat(const void* format, std::int16_t formatSize);

    TAVIWrite m_movie;
    bool m_writeFailed = false;
};
