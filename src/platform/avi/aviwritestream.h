#pragma once
// One stream of an AVI file being written: keeps the caller's stream record, the formats set on
// it (the first, and the colour tables that replace it from later samples on), and turns each
// write into muxer packets, empty ones for the samples it skips.
//
// Positions are samples: frames for video, blocks of dwSampleSize bytes for audio. A stream holds
// a reference to its file for its whole life.

#include "platform/avi/aviobjects.h"
#include "platform/avi/aviwritefinish.h"
#include "platform/avi/ffmpegptr.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::avi {

class AviWriteFile;

class AviWriteStream : public AviStreamObject {
public:
    // Takes a reference on `file`; `stream` belongs to the file's muxer context.
    AviWriteStream(AviWriteFile& file, AVStream& stream, const AVISTREAMINFO& info);

    // Skipped samples are written out one by one (a video gap as empty chunks, ~40 bytes each on
    // disk and in the muxer's index; a sound gap as silence), so one write may add only so many:
    // 2^20 empty frames (9.7 hours at 30 frames a second) or 256 MiB of silence. A position
    // further ahead is refused (AVIERR_BADPARAM) instead of filling the disk.
    static constexpr LONG kMaxSkippedFrames = 1 << 20;
    static constexpr std::int64_t kMaxSilenceBytes = std::int64_t{1} << 28;
    ~AviWriteStream() override;

    HRESULT info(AVISTREAMINFO& info) override;
    LONG length() override { return m_nextPosition; }
    HRESULT readFormat(LONG position, void* format, LONG* formatSize) override;
    HRESULT setFormat(LONG position, const void* format, LONG formatSize) override;
    HRESULT write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override;

    FOURCC type() const { return m_info.fccType; }
    const AVISTREAMINFO& record() const { return m_info; }
    // The format block in force at `position` (empty before a format is set). Colour tables
    // that only samples already written used are not kept (a movie whose every frame brings its
    // own colours would grow without end): earlier positions answer with the table in force at
    // the last written sample.
    std::span<const std::uint8_t> formatAt(LONG position) const;
    bool hasFormat() const { return !m_formats.empty(); }
    AVStream& muxerStream() const { return *m_stream; }
    // The file moved this stream into a new muxer context (see AviWriteFile::dropStream).
    void rebind(AVStream& stream) { m_stream = &stream; }
    // What the passes after the muxer need to know of this stream (its key frames excepted).
    WrittenStream writtenStream() const;

private:
    struct FormatEntry {
        LONG position = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> palette; // paletted uncompressed video only, 0xAARRGGBB
    };

    bool isVideo() const { return m_info.fccType == streamtypeVIDEO; }
    bool isPaletted() const { return !m_formats.empty() && !m_formats.front().palette.empty(); }
    HRESULT setFirstFormat(std::span<const std::uint8_t> format);
    HRESULT addPaletteChange(LONG position, std::span<const std::uint8_t> format);
    HRESULT writeVideo(LONG start, const std::uint8_t* data, LONG size, DWORD flags, LONG* bytesWritten);
    HRESULT writeAudio(LONG start, LONG samples, const std::uint8_t* data, LONG size, LONG* bytesWritten);
    HRESULT writeAudioSilence(LONG start, LONG samples);
    // Sends one chunk of `samples` samples at `position`, with the colour table in force there
    // when it differs from the last one sent. `last`: the final chunk of a write (see
    // AviWriteFile::writePacket).
    HRESULT writeChunk(LONG position, LONG samples, const std::uint8_t* data, std::size_t size, bool keyFrame,
                       bool last);
    const FormatEntry* entryAt(LONG position) const;

    AviWriteFile& m_file;
    AVStream* m_stream; // owned by the file's muxer context
    AVISTREAMINFO m_info;
    std::vector<FormatEntry> m_formats; // ascending positions, from the one in force at the last written sample
    std::vector<std::uint32_t> m_paletteSent;
    LONG m_nextPosition = 0;         // one past the last sample written (the stream's length)
    std::size_t m_rawFrameBytes = 0; // bytes of one uncompressed DIB frame; 0 for compressed video
    // Seconds per sample as the muxer is told: the caller's scale / rate. FFmpeg's AVI muxer replaces any video rate
    // above 1000 a second by 600, which would merge samples; such a stream runs on one tick a sample instead, and its
    // own rate and scale go into the header afterwards.
    AVRational m_muxerUnit{1, 1};
    bool m_clockStandIn = false;
    PacketPtr m_packet;
};

} // namespace platform::avi
