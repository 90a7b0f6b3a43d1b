/*
 * Writes one AVI movie through the AVIFile calls held in TAVIWrite. OpenMovie creates the file and
 * stream, optionally asks for a compressor and wraps the stream in it, then sets the format.
 * WriteFrame sends each image to target() at Position and AdvancePosition moves Position on.
 * CloseMovie or DiscardMovie ends the file through Release. LastResult holds the latest call's
 * result, which FileBroken reads, and m_writeFailed stays set once any frame or palette write has
 * failed.
 */
#include "builder/writevideo.h"

#include "platform/avi/compressorprobe.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

HRESULT TAVIWrite::Release(DWORD endFlags, AviWriteOutcome* outcome)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        // The compressing stream goes first because it wraps the plain stream. std::exchange nulls
        // each member, so a later Release, as in the destructor after CloseMovie, finds nothing to
        // free.
        if (CompressedStreams[slot] != nullptr)
            AVIStreamRelease(std::exchange(CompressedStreams[slot], nullptr));
        if (Streams[slot] != nullptr)
            AVIStreamRelease(std::exchange(Streams[slot], nullptr));
        if (Options[slot] != nullptr) {
            // The dialog may have hung a format or parameter block on the record.
            AVISaveOptionsFree(1, &Options[slot]);
            delete std::exchange(Options[slot], nullptr);
        }
    }
    // Set before the early return, so a caller never reads an unset outcome when no file is open.
    if (outcome != nullptr)
        *outcome = AviWriteOutcome::Unchanged;
    if (File == nullptr)
        return AVIERR_OK;
    return AVIFileEndWriting(std::exchange(File, nullptr), endFlags, outcome);
}

PAVISTREAM TWriteVideo::target() const
{
    return m_movie.CompressedStreams[0] != nullptr ? m_movie.CompressedStreams[0] : m_movie.Streams[0];
}

bool TWriteVideo::OpenMovie(const std::string& fileName, std::int16_t rate, const void* format, std::int16_t formatSize,
                            bool& cancelFlag)
{
    m_movie.LastResult = AVIFileOpen(&m_movie.File, fileName.c_str(), OF_CREATE | OF_WRITE, nullptr);
    if (m_movie.LastResult != AVIERR_OK) {
        prompter().showMessage("Unable To Open " + fileName);
        return false;
    }

    BITMAPINFOHEADER header{};
    // A block shorter than the header leaves the frame size zero rather than reading past the
    // block.
    if (formatSize >= static_cast<std::int16_t>(sizeof header))
        std::memcpy(&header, format, sizeof header);
    AVISTREAMINFO& info = m_movie.StreamInfo;
    info = AVISTREAMINFO{};
    info.fccType = streamtypeVIDEO;
    info.dwFlags = AVISTREAMINFO_FORMATCHANGES;
    info.dwScale = 1;
    info.dwRate = static_cast<DWORD>(static_cast<std::int32_t>(rate));
    info.rcFrame.right = static_cast<std::int16_t>(header.biWidth);
    info.rcFrame.bottom = static_cast<std::int16_t>(header.biHeight);
    m_movie.LastResult = AVIFileCreateStream(m_movie.File, &m_movie.Streams[0], &info);
    if (m_movie.LastResult != AVIERR_OK) {
        prompter().showMessage("Unable to Create Video Stream.");
        return false;
    }

    if (Compress) {
        if (m_movie.Options[0] == nullptr)
            m_movie.Options[0] = new AVICOMPRESSOPTIONS{};
        AVICOMPRESSOPTIONS& options = *m_movie.Options[0];
        // Whatever an earlier dialog hung on the block is freed before the block is cleared, or it
        // would be lost.
        AVISaveOptionsFree(1, &m_movie.Options[0]);
        options = AVICOMPRESSOPTIONS{};
        options.fccType = streamtypeVIDEO;
        options.dwQuality = 7500;
        options.dwFlags = 0x00010000;

        // Only slot 0 is ever created, so this is 0 or 1, and the dialog gets that many entries of
        // both arrays.
        std::int16_t streams = 0;
        for (PAVISTREAM stream : m_movie.Streams)
            streams += stream != nullptr ? 1 : 0;
        if (streams == 0) {
            prompter().showMessage("Unable to get compression dialog.");
            return false;
        }
        const int confirmed = AVISaveOptions(OwnerWindow, 0, streams, m_movie.Streams.data(), m_movie.Options.data());
        m_movie.OptionsChosen = true;
        m_movie.DialogStreams = streams;
        // A cancel is not an error: no message, and the options block is left for Release to free.
        if (confirmed == 0) {
            cancelFlag = true;
            return false;
        }
        m_movie.LastResult =
            AVIMakeCompressedStream(&m_movie.CompressedStreams[0], m_movie.Streams[0], m_movie.Options[0], nullptr);
        if (m_movie.LastResult != AVIERR_OK) {
            prompter().showMessage("Unable to make stream compressed.");
            return false;
        }
    }
    if (!setFormat(format, formatSize)) {
        // With a compressor the reason is usually that it cannot take these frames: said too.
        std::string reason;
        if (Compress && m_movie.Options[0] != nullptr && formatSize >= static_cast<std::int16_t>(sizeof header))
            reason = platform::avi::refusalText(
                m_movie.Options[0]->fccHandler,
                {header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight, header.biBitCount});
        prompter().showMessage("Unable to Set the Video Stream Format" + (reason.empty() ? "" : "\n" + reason));
        return false;
    }
    return true;
}

bool TWriteVideo::setFormat(const void* format, std::int16_t formatSize)
{
    m_movie.LastResult = AVIStreamSetFormat(target(), m_movie.Position, format, formatSize);
    if (m_movie.LastResult == AVIERR_OK)
        return true;
    if (formatSize < static_cast<std::int16_t>(sizeof(BITMAPINFOHEADER)))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format, sizeof header);
    // The size the header itself gives, but never beyond the block we were handed: a header that
    // claims more colours than follow it must not make the stream read past the block.
    const std::int64_t ownSize = std::int64_t{header.biSize} + 4 * std::int64_t{header.biClrUsed};
    // Example: biSize 40 and biClrUsed 256 give 40 + 1024 = 1064. A 1100-byte block is retried
    // with 1064, while a 1000-byte one is refused. The 64-bit sum keeps a huge biClrUsed from
    // wrapping.
    if (ownSize > formatSize)
        return false;
    m_movie.LastResult = AVIStreamSetFormat(target(), m_movie.Position, format, static_cast<LONG>(ownSize));
    return m_movie.LastResult == AVIERR_OK;
}

bool TWriteVideo::WriteFrame(const void* format, const void* bits, std::int16_t formatSize, std::int32_t imageSize,
                             bool paletteChanged)
{
    // Taken before the write, so both label texts name the sample this image goes to.
    const std::string position = std::to_string(m_movie.Position);
    if (paletteChanged) {
        const bool changed = setFormat(format, formatSize);
        m_writeFailed = m_writeFailed || !changed;
        if (PaletteLabel != nullptr)
            PaletteLabel->setText(changed ? "New palette at #" + position : "Unable to add new palette at " + position);
    }
    // Reset so a failed write adds no stale count to TotalBytes.
    m_movie.LastBytes = 0;
    // No stream, because the open failed or the movie was released, counts as a bad handle, which
    // also keeps FileBroken false.
    if (target() == nullptr) {
        m_movie.LastResult = AVIERR_BADHANDLE;
        m_writeFailed = true;
        return false;
    }
    m_movie.LastResult =
        AVIStreamWrite(target(), m_movie.Position, 1, bits, imageSize, AVIIF_KEYFRAME, nullptr, &m_movie.LastBytes);
    m_movie.TotalBytes += m_movie.LastBytes;
    const bool written = m_movie.LastResult == AVIERR_OK;
    m_writeFailed = m_writeFailed || !written;
    if (!written && CommentLabel != nullptr)
        CommentLabel->setText("Error writing image #" + position);
    if (FileSizeLabel != nullptr)
        FileSizeLabel->setText("File Size: " + std::to_string(m_movie.TotalBytes / 1000) + "KB");
    return written;
}

bool TWriteVideo::CloseMovie(const std::string& fileName)
{
    // Already released or never opened: only the frame writes decide the result.
    if (m_movie.File == nullptr)
        return !m_writeFailed;
    AviWriteOutcome outcome = AviWriteOutcome::Unchanged;
    // Ending the file completes it on disk; outcome then tells whether the name holds a partial
    // movie or its old file.
    m_movie.LastResult = m_movie.Release(0, &outcome);
    if (m_movie.LastResult == AVIERR_OK)
        return !m_writeFailed;
    reportUnfinishedMovie(fileName, outcome);
    return false;
}

void reportUnfinishedMovie(const std::string& fileName, AviWriteOutcome outcome)
{
    if (outcome == AviWriteOutcome::Partial)
        prompter().showMessage("Unable to write all of " + fileName +
                               ".\nThe disk may be full; the movie holds the images written before the error.");
    else
        prompter().showMessage("Unable to write " + fileName +
                               ".\nThe disk may be full; a file of that name was left as it was.");
}

void TWriteVideo::AdvancePosition(std::int16_t repeatCount)
{
    // Summed in 64 bits so the clamp sees the true value: Position 2147483640 plus 20 stops at
    // 2147483647, and Position 3 with -5 stops at 0.
    const std::int64_t next = std::int64_t{m_movie.Position} + repeatCount;
    m_movie.Position =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, std::numeric_limits<std::int32_t>::max()));
}
