// AVISaveOptions (through the installed chooser), AVISaveOptionsFree and AVISaveV.
//
// AVISaveV writes only through the public AVI calls: it opens a new file for writing, creates one
// stream per source stream, and writes the video frame by frame with the audio interleaved
// between the frames. Streams that are copied are read packet by packet with libavformat from
// the file the source stream came from, so nothing is decoded or re-encoded on the way;
// re-encoded video comes from the source's frame decompressor through a compressing stream.

#include "platform/avi/aviobjects.h"
#include "platform/avi/avisavepacketsource.h"
#include "platform/avi/formats.h"
#include "platform/avi/videoencoder.h"
#include "platform/avihandles.h"
#include "platform/compressionchooser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace {

CompressionChooser* g_chooser = nullptr;

} // namespace

CompressionChooser* setCompressionChooser(CompressionChooser* chooser)
{
    return std::exchange(g_chooser, chooser);
}

bool ScriptedCompressionChooser::choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                                        std::span<AVICOMPRESSOPTIONS*> options)
{
    (void)owner;
    (void)flags;
    ++m_timesAsked;
    if (!m_answer.confirm)
        return false;
    for (std::size_t i = 0; i < options.size() && i < streams.size(); ++i) {
        AVICOMPRESSOPTIONS* record = options[i];
        if (record == nullptr)
            continue;
        AVISTREAMINFO info{};
        const bool known = AVIStreamInfo(streams[i], &info, sizeof info) == AVIERR_OK;
        if (known && info.fccType == streamtypeAUDIO) {
            // The audio format stays as the caller prepared it.
            record->fccType = streamtypeAUDIO;
            record->dwFlags |= AVICOMPRESSF_VALID;
            continue;
        }
        record->fccType = streamtypeVIDEO;
        record->fccHandler = m_answer.fccHandler;
        record->dwQuality = m_answer.quality;
        record->dwKeyFrameEvery = m_answer.keyFrameEvery;
        record->dwBytesPerSecond = m_answer.bytesPerSecond;
        record->dwFlags |= AVICOMPRESSF_VALID;
        if (m_answer.keyFrameEvery > 0)
            record->dwFlags |= AVICOMPRESSF_KEYFRAMES;
        if (m_answer.bytesPerSecond > 0)
            record->dwFlags |= AVICOMPRESSF_DATARATE;
    }
    return true;
}

int AVISaveOptions(void* owner, DWORD flags, int streamCount, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options)
{
    if (g_chooser == nullptr || streamCount <= 0 || streams == nullptr || options == nullptr)
        return 0;
    try {
        const auto count = static_cast<std::size_t>(streamCount);
        return g_chooser->choose(owner, flags, std::span<PAVISTREAM>(streams, count),
                                 std::span<AVICOMPRESSOPTIONS*>(options, count))
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options)
{
    if (streamCount < 0 || (options == nullptr && streamCount > 0))
        return AVIERR_BADPARAM;
    for (int i = 0; i < streamCount; ++i) {
        AVICOMPRESSOPTIONS* record = options[i];
        if (record == nullptr)
            continue;
        std::free(record->lpFormat);
        record->lpFormat = nullptr;
        record->cbFormat = 0;
        std::free(record->lpParms);
        record->lpParms = nullptr;
        record->cbParms = 0;
    }
    return AVIERR_OK;
}

namespace platform::avi {
namespace {

std::vector<std::uint8_t> readFormatBlock(PAVISTREAM stream, LONG position)
{
    LONG size = 0;
    if (AVIStreamReadFormat(stream, position, nullptr, &size) != AVIERR_OK || size <= 0)
        return {};
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream, position, block.data(), &size) != AVIERR_OK || size <= 0)
        return {};
    block.resize(static_cast<std::size_t>(size));
    return block;
}

bool readHeader(std::span<const std::uint8_t> block, BITMAPINFOHEADER& header)
{
    if (block.size() < sizeof header)
        return false;
    std::memcpy(&header, block.data(), sizeof header);
    return header.biSize >= sizeof header && header.biSize <= block.size();
}

// Bytes of header plus colour table at the front of a packed DIB.
std::size_t headerAndTableBytes(const BITMAPINFOHEADER& header)
{
    const std::size_t colours = header.biBitCount <= 8 ? static_cast<std::size_t>(colorTableEntries(header)) : 0;
    return header.biSize + 4 * colours;
}

// One time on the video's clock: `frames` frames of `scale`/`rate` seconds each.
struct VideoClock {
    DWORD scale = 1;
    DWORD rate = 15;
    // Samples of a stream with `samplesPerSecond` that fit in the first `frames` frames.
    std::int64_t samplesIn(std::int64_t frames, std::int64_t samplesPerSecond) const
    {
        return av_rescale(frames * scale, samplesPerSecond, rate);
    }
};

// The video stream being saved: copied packet by packet, or decoded and written again through a
// compressing stream.
class VideoTrack {
public:
    HRESULT prepare(PAVIFILE file, PAVISTREAM source, const AVICOMPRESSOPTIONS* options)
    {
        m_source = source;
        HRESULT result = AVIStreamInfo(source, &m_info, sizeof m_info);
        if (result != AVIERR_OK)
            return result;
        m_start = AVIStreamStart(source);
        const LONG length = AVIStreamLength(source);
        if (m_start < 0 || length < 0)
            return AVIERR_FILEREAD;
        m_frameCount = length;
        if (m_info.dwScale > 0 && m_info.dwRate > 0)
            m_clock = VideoClock{m_info.dwScale, m_info.dwRate};
        m_format = readFormatBlock(source, m_start);
        BITMAPINFOHEADER header{};
        if (!readHeader(m_format, header))
            return AVIERR_BADFORMAT;
        const bool sourceIsFullFrames = isFullFramesFourcc(header.biCompression);
        const bool valid = options != nullptr && (options->dwFlags & AVICOMPRESSF_VALID) != 0;
        // Full frames chosen for a compressed source means decoding it; anything else unchosen is copied.
        m_recompress = valid && (!isFullFramesFourcc(options->fccHandler) || !sourceIsFullFrames);

        AVISTREAMINFO outInfo = m_info;
        outInfo.dwStart = 0;
        outInfo.dwLength = 0;
        outInfo.dwSuggestedBufferSize = 0;
        outInfo.dwFormatChangeCount = 0;
        if (m_recompress)
            return prepareRecompressed(file, *options, outInfo);
        return prepareCopy(file, outInfo, header);
    }

    LONG frameCount() const { return m_frameCount; }
    const VideoClock& clock() const { return m_clock; }

    HRESULT writeFrame(LONG index) { return m_recompress ? writeRecompressed(index) : writeCopied(index); }

    // Drains the compressor into the output and drops the handles (the file stays open).
    HRESULT finish(bool complete)
    {
        HRESULT result = AVIERR_OK;
        // Empty samples at the end have no packets: one empty sample keeps the length.
        if (complete && !m_recompress && m_lastWritten + 1 < m_frameCount && m_output)
            result = AVIStreamWrite(m_output.get(), m_frameCount - 1, 1, nullptr, 0, 0, nullptr, nullptr);
        m_frames.reset();
        m_compressed.reset();
        m_output.reset();
        return result;
    }

private:
    HRESULT prepareRecompressed(PAVIFILE file, const AVICOMPRESSOPTIONS& options, AVISTREAMINFO& outInfo)
    {
        m_frames.reset(AVIStreamGetFrameOpen(m_source, nullptr));
        if (!m_frames)
            return AVIERR_NOCOMPRESSOR; // no decompressor for the source
        if (m_frameCount == 0)
            return AVIERR_NODATA;
        const auto* first = static_cast<const std::uint8_t*>(AVIStreamGetFrame(m_frames.get(), m_start));
        if (first == nullptr)
            return AVIERR_FILEREAD;
        BITMAPINFOHEADER header;
        std::memcpy(&header, first, sizeof header);
        m_table.assign(first, first + headerAndTableBytes(header));
        const bool fullFrames = isFullFramesFourcc(options.fccHandler);
        outInfo.fccHandler = fullFrames ? comptypeDIB : options.fccHandler;
        if (header.biBitCount <= 8 && (fullFrames || framesKeepColorTable(options.fccHandler)))
            outInfo.dwFlags |= AVISTREAMINFO_FORMATCHANGES;
        else
            outInfo.dwFlags &= ~AVISTREAMINFO_FORMATCHANGES;
        PAVISTREAM output = nullptr;
        HRESULT result = AVIFileCreateStream(file, &output, &outInfo);
        m_output.reset(output);
        if (result != AVIERR_OK)
            return result;
        PAVISTREAM compressed = nullptr;
        result = AVIMakeCompressedStream(&compressed, output, &options, nullptr);
        m_compressed.reset(compressed);
        if (result != AVIERR_OK)
            return result;
        return AVIStreamSetFormat(compressed, 0, m_table.data(), static_cast<LONG>(m_table.size()));
    }

    HRESULT writeRecompressed(LONG index)
    {
        const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(m_frames.get(), m_start + index));
        if (dib == nullptr)
            return AVIERR_FILEREAD;
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib, sizeof header);
        const std::size_t front = headerAndTableBytes(header);
        if (header.biBitCount <= 8 &&
            (front != m_table.size() ||
             std::memcmp(dib + sizeof header, m_table.data() + sizeof header, front - sizeof header) != 0)) {
            m_table.assign(dib, dib + front);
            const HRESULT changed =
                AVIStreamSetFormat(m_compressed.get(), index, m_table.data(), static_cast<LONG>(m_table.size()));
            if (changed != AVIERR_OK)
                return changed;
        }
        const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
        const std::int64_t bytes = dibRowBytes(header.biWidth, header.biBitCount) * height;
        return AVIStreamWrite(m_compressed.get(), index, 1, dib + front, static_cast<LONG>(bytes), 0, nullptr, nullptr);
    }

    HRESULT prepareCopy(PAVIFILE file, AVISTREAMINFO& outInfo, const BITMAPINFOHEADER& header)
    {
        const auto where = m_source->source();
        if (!where || !m_packets.open(where->path, where->streamIndex))
            return AVIERR_FILEREAD;
        if (isFullFramesFourcc(header.biCompression)) {
            // Written files are bottom-up; FFmpeg marks the rows of a bottom-up source with
            // "BottomUp" behind its codec data, so an unmarked source has its rows turned over.
            const AVCodecParameters& parameters = *m_packets.stream().codecpar;
            const bool markedBottomUp =
                parameters.extradata_size >= 9 &&
                std::memcmp(parameters.extradata + parameters.extradata_size - 9, "BottomUp", 9) == 0;
            if (parameters.codec_id == AV_CODEC_ID_RAWVIDEO && !markedBottomUp) {
                m_flipRowBytes = static_cast<std::size_t>(dibRowBytes(header.biWidth, header.biBitCount));
                m_flipped.resize(m_flipRowBytes * static_cast<std::size_t>(std::abs(header.biHeight)));
            }
            BITMAPINFOHEADER bottomUp = header;
            bottomUp.biHeight = std::abs(header.biHeight);
            std::memcpy(m_format.data(), &bottomUp, sizeof bottomUp);
        }
        if (header.biBitCount <= 8 && isFullFramesFourcc(header.biCompression)) {
            // Palette changes of the source come as packet side data; the copy may need them too.
            outInfo.dwFlags |= AVISTREAMINFO_FORMATCHANGES;
            const std::size_t entries = std::min<std::size_t>(static_cast<std::size_t>(colorTableEntries(header)),
                                                              (m_format.size() - header.biSize) / 4);
            for (std::size_t i = 0; i < entries; ++i) {
                RGBQUAD quad;
                std::memcpy(&quad, m_format.data() + header.biSize + 4 * i, sizeof quad);
                m_palette.push_back(argbFromQuad(quad) & 0xFFFFFFu);
            }
            m_paletted = true;
        }
        PAVISTREAM output = nullptr;
        HRESULT result = AVIFileCreateStream(file, &output, &outInfo);
        m_output.reset(output);
        if (result != AVIERR_OK)
            return result;
        m_pending = m_packets.next();
        return AVIStreamSetFormat(output, 0, m_format.data(), static_cast<LONG>(m_format.size()));
    }

    // Position of a source packet on the output's frame numbering.
    LONG packetPosition(const AVPacket& packet)
    {
        const std::int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (stamp == AV_NOPTS_VALUE)
            return m_lastWritten + 1;
        const AVRational frame{static_cast<int>(m_clock.scale), static_cast<int>(m_clock.rate)};
        return static_cast<LONG>(av_rescale_q(stamp, m_packets.stream().time_base, frame)) - m_start;
    }

    HRESULT applyPaletteChange(const AVPacket& packet, LONG position)
    {
        std::size_t size = 0;
        const std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_PALETTE, &size);
        if (data == nullptr || size < m_palette.size() * 4)
            return AVIERR_OK;
        std::vector<std::uint32_t> palette(m_palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i) {
            std::uint32_t entry;
            std::memcpy(&entry, data + 4 * i, 4);
            palette[i] = entry & 0xFFFFFFu;
        }
        if (palette == m_palette)
            return AVIERR_OK;
        m_palette = palette;
        BITMAPINFOHEADER header;
        std::memcpy(&header, m_format.data(), sizeof header);
        std::vector<std::uint8_t> block(m_format.begin(), m_format.begin() + header.biSize);
        for (const std::uint32_t entry : palette) {
            const RGBQUAD quad = quadFromArgb(entry);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&quad);
            block.insert(block.end(), bytes, bytes + sizeof quad);
        }
        return AVIStreamSetFormat(m_output.get(), position, block.data(), static_cast<LONG>(block.size()));
    }

    // Writes every source packet up to frame `index`; frames without a packet stay empty.
    HRESULT writeCopied(LONG index)
    {
        while (m_pending != nullptr) {
            const LONG position = packetPosition(*m_pending);
            if (position > index)
                break;
            if (position > m_lastWritten && position >= 0 && position < m_frameCount) {
                if (m_paletted) {
                    const HRESULT changed = applyPaletteChange(*m_pending, position);
                    if (changed != AVIERR_OK)
                        return changed;
                }
                const DWORD flags = (m_pending->flags & AV_PKT_FLAG_KEY) != 0 ? AVIIF_KEYFRAME : 0;
                const std::uint8_t* data = m_pending->data;
                if (m_flipRowBytes > 0 && static_cast<std::size_t>(m_pending->size) == m_flipped.size()) {
                    const std::size_t rows = m_flipped.size() / m_flipRowBytes;
                    for (std::size_t row = 0; row < rows; ++row)
                        std::memcpy(m_flipped.data() + row * m_flipRowBytes,
                                    m_pending->data + (rows - 1 - row) * m_flipRowBytes, m_flipRowBytes);
                    data = m_flipped.data();
                }
                const HRESULT result =
                    AVIStreamWrite(m_output.get(), position, 1, data, m_pending->size, flags, nullptr, nullptr);
                if (result != AVIERR_OK)
                    return result;
                m_lastWritten = position;
            }
            m_pending = m_packets.next();
        }
        return AVIERR_OK;
    }

    PAVISTREAM m_source = nullptr;
    AVISTREAMINFO m_info{};
    VideoClock m_clock;
    LONG m_start = 0;
    LONG m_frameCount = 0;
    bool m_recompress = false;
    AviStreamPtr m_output;
    std::vector<std::uint8_t> m_format; // the source's format at its start
    // Re-encoding: the source's decompressor, the compressing stream over m_output and the
    // header + colour table last given to it.
    GetFramePtr m_frames;
    AviStreamPtr m_compressed;
    std::vector<std::uint8_t> m_table;
    // Copying: the source's packets and the colour table in force (0x00RRGGBB).
    SavePacketSource m_packets;
    const AVPacket* m_pending = nullptr;
    bool m_paletted = false;
    std::vector<std::uint32_t> m_palette;
    LONG m_lastWritten = -1;
    std::size_t m_flipRowBytes = 0; // nonzero: the source stores rows top-down
    std::vector<std::uint8_t> m_flipped;
};

// An audio stream being copied. PCM is cut into chunks at exact sample counts; other codecs go
// packet by packet.
class AudioTrack {
public:
    HRESULT prepare(PAVIFILE file, PAVISTREAM source)
    {
        AVISTREAMINFO info{};
        HRESULT result = AVIStreamInfo(source, &info, sizeof info);
        if (result != AVIERR_OK)
            return result;
        const auto format = readFormatBlock(source, AVIStreamStart(source));
        if (format.size() < 16)
            return AVIERR_BADFORMAT;
        WAVEFORMATEX wave{};
        std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
        m_pcm = (wave.wFormatTag == WAVE_FORMAT_PCM || wave.wFormatTag == 3 || wave.wFormatTag == 0xFFFE) &&
                wave.nBlockAlign > 0 && wave.nSamplesPerSec > 0;
        m_blockAlign = wave.nBlockAlign;
        m_samplesPerSecond = wave.nSamplesPerSec;
        m_sampleSize = info.dwSampleSize;
        const auto where = source->source();
        if (!where || !m_packets.open(where->path, where->streamIndex))
            return AVIERR_FILEREAD;

        AVISTREAMINFO outInfo = info;
        outInfo.fccType = streamtypeAUDIO;
        outInfo.dwStart = 0;
        outInfo.dwLength = 0;
        outInfo.dwSuggestedBufferSize = 0;
        if (m_pcm) {
            outInfo.dwScale = m_blockAlign;
            outInfo.dwRate = wave.nSamplesPerSec * m_blockAlign;
            outInfo.dwSampleSize = m_blockAlign;
            m_sampleSize = m_blockAlign;
        }
        PAVISTREAM output = nullptr;
        result = AVIFileCreateStream(file, &output, &outInfo);
        m_output.reset(output);
        if (result != AVIERR_OK)
            return result;
        m_pending = m_packets.next();
        return AVIStreamSetFormat(output, 0, format.data(), static_cast<LONG>(format.size()));
    }

    // Writes the audio that plays before the end of video frame `frames`, as one chunk for PCM.
    HRESULT writeUntil(const VideoClock& clock, std::int64_t frames)
    {
        if (m_pcm)
            return writePcmUntil(clock.samplesIn(frames, m_samplesPerSecond));
        const double seconds = double(frames) * clock.scale / clock.rate;
        while (m_pending != nullptr) {
            const AVRational base = m_packets.stream().time_base;
            if (m_pending->pts != AV_NOPTS_VALUE && double(m_pending->pts) * av_q2d(base) >= seconds)
                break;
            const HRESULT result = writePacket(*m_pending);
            if (result != AVIERR_OK)
                return result;
            m_pending = m_packets.next();
        }
        return AVIERR_OK;
    }

    // Writes what is left, in chunks of `framesPerChunk` frames of the video clock.
    HRESULT writeRest(const VideoClock& clock, std::int64_t fromFrame, std::int64_t framesPerChunk)
    {
        for (std::int64_t frames = fromFrame + framesPerChunk; !atEnd(); frames += framesPerChunk) {
            const HRESULT result = writeUntil(clock, frames);
            if (result != AVIERR_OK)
                return result;
        }
        return AVIERR_OK;
    }

    void close() { m_output.reset(); }

private:
    bool atEnd() const { return m_pending == nullptr && m_buffer.empty(); }

    HRESULT writePcmUntil(std::int64_t targetSamples)
    {
        const std::int64_t wanted = targetSamples - m_samplesWritten;
        if (wanted <= 0)
            return AVIERR_OK;
        const std::size_t wantedBytes = static_cast<std::size_t>(wanted) * m_blockAlign;
        while (m_buffer.size() < wantedBytes && m_pending != nullptr) {
            m_buffer.insert(m_buffer.end(), m_pending->data, m_pending->data + m_pending->size);
            m_pending = m_packets.next();
        }
        const std::size_t samples = std::min(wantedBytes, m_buffer.size()) / m_blockAlign;
        if (samples == 0) {
            m_buffer.clear(); // a torn last block cannot be written
            return AVIERR_OK;
        }
        const std::size_t bytes = samples * m_blockAlign;
        const HRESULT result =
            AVIStreamWrite(m_output.get(), static_cast<LONG>(m_samplesWritten), static_cast<LONG>(samples),
                           m_buffer.data(), static_cast<LONG>(bytes), AVIIF_KEYFRAME, nullptr, nullptr);
        if (result != AVIERR_OK)
            return result;
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
        m_samplesWritten += static_cast<std::int64_t>(samples);
        return AVIERR_OK;
    }

    HRESULT writePacket(const AVPacket& packet)
    {
        // Fixed-size samples count bytes; otherwise (variable bit rate) each chunk is one sample.
        LONG start = static_cast<LONG>(m_samplesWritten);
        LONG samples = 1;
        if (m_sampleSize > 0) {
            start = static_cast<LONG>(m_bytesWritten / m_sampleSize);
            samples = std::max<LONG>(1, packet.size / static_cast<LONG>(m_sampleSize));
        }
        const HRESULT result =
            AVIStreamWrite(m_output.get(), start, samples, packet.data, packet.size, AVIIF_KEYFRAME, nullptr, nullptr);
        if (result != AVIERR_OK)
            return result;
        m_bytesWritten += packet.size;
        m_samplesWritten += samples;
        return AVIERR_OK;
    }

    SavePacketSource m_packets;
    const AVPacket* m_pending = nullptr;
    AviStreamPtr m_output;
    bool m_pcm = false;
    DWORD m_blockAlign = 0;
    DWORD m_samplesPerSecond = 0;
    DWORD m_sampleSize = 0;
    std::vector<std::uint8_t> m_buffer; // PCM read but not yet written
    std::int64_t m_samplesWritten = 0;
    std::int64_t m_bytesWritten = 0;
};

} // namespace

HRESULT saveStreams(const std::string& path, const AVISAVECALLBACK& progress, int streamCount, PAVISTREAM* streams,
                    AVICOMPRESSOPTIONS** options)
{
    int videoIndex = -1;
    std::vector<int> audioIndices;
    for (int i = 0; i < streamCount; ++i) {
        AVISTREAMINFO info{};
        const HRESULT result = AVIStreamInfo(streams[i], &info, sizeof info);
        if (result != AVIERR_OK)
            return result;
        if (info.fccType == streamtypeVIDEO && videoIndex < 0)
            videoIndex = i;
        else if (info.fccType == streamtypeAUDIO)
            audioIndices.push_back(i);
        else
            return AVIERR_UNSUPPORTED; // a second video stream, or a stream type AVI files do not carry here
    }

    PAVIFILE rawFile = nullptr;
    HRESULT result = AVIFileOpen(&rawFile, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
    AviFilePtr file(rawFile);
    if (result != AVIERR_OK)
        return result;

    // Every stream gets its format before the first sample: the file's header goes out with it.
    // Tracks are declared after the file so that they release their streams first.
    VideoTrack video;
    std::vector<std::unique_ptr<AudioTrack>> audio;
    if (videoIndex >= 0) {
        result = video.prepare(file.get(), streams[videoIndex], options[videoIndex]);
        if (result != AVIERR_OK)
            return result;
    }
    std::int64_t framesPerChunk = 1;
    for (const int index : audioIndices) {
        audio.push_back(std::make_unique<AudioTrack>());
        result = audio.back()->prepare(file.get(), streams[index]);
        if (result != AVIERR_OK)
            return result;
        const AVICOMPRESSOPTIONS* record = options[index];
        if (record != nullptr && (record->dwFlags & AVICOMPRESSF_INTERLEAVE) != 0 && record->dwInterleaveEvery > 0)
            framesPerChunk = record->dwInterleaveEvery;
    }

    const auto report = [&](int percent) { return progress ? progress(percent) : false; };
    bool cancelled = report(0);
    const LONG frames = videoIndex >= 0 ? video.frameCount() : 0;
    int lastPercent = 0;
    LONG frame = 0;
    for (; frame < frames && !cancelled; ++frame) {
        if (frame % framesPerChunk == 0) {
            const std::int64_t chunkEnd = std::min<std::int64_t>(frame + framesPerChunk, frames);
            for (auto& track : audio)
                if ((result = track->writeUntil(video.clock(), chunkEnd)) != AVIERR_OK)
                    return result;
        }
        if ((result = video.writeFrame(frame)) != AVIERR_OK)
            return result;
        const int percent = static_cast<int>(std::int64_t{frame + 1} * 100 / frames);
        if (percent != lastPercent && percent < 100) {
            lastPercent = percent;
            cancelled = report(percent);
        }
    }
    if (!cancelled) {
        for (auto& track : audio)
            if ((result = track->writeRest(video.clock(), frame, framesPerChunk)) != AVIERR_OK)
                return result;
    }
    result = video.finish(!cancelled);
    for (auto& track : audio)
        track->close();
    // Every stream is released: ending the file now writes its index and gives it its name, and
    // says whether that worked (a full disk at the very end).
    // A save cancelled before its first frame has nothing worth keeping: the name keeps what it had.
    const DWORD endFlags = cancelled && frame == 0 ? AVIFILEEND_DISCARD : 0;
    const HRESULT ended = AVIFileEndWriting(file.release(), endFlags, nullptr);
    if (result != AVIERR_OK)
        return result;
    if (cancelled)
        return AVIERR_USERABORT;
    if (ended != AVIERR_OK)
        return ended;
    report(100);
    return AVIERR_OK;
}

} // namespace platform::avi
