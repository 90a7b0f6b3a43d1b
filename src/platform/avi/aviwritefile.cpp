#include "platform/avi/aviwritefile.h"

#include "platform/avi/aviwritechunknames.h"
#include "platform/avi/aviwritestream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <utility>

namespace platform::avi {

HRESULT createFileForWriting(const std::string& path, PAVIFILE* file)
{
    return AviWriteFile::create(path, file);
}

OutputContextPtr AviWriteFile::newMuxer(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()) < 0 || raw == nullptr)
        return nullptr;
    OutputContextPtr context(raw);
    // Packets arrive bottom-up exactly as DIB rows are stored; this keeps biHeight positive and
    // the rows untouched.
    if (av_opt_set(context->priv_data, "flipped_raw_rgb", "1", 0) < 0)
        return nullptr;
    // Sample positions are the timestamps; shifting them would move every frame.
    context->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    return context;
}

HRESULT AviWriteFile::create(const std::string& path, PAVIFILE* file)
{
    *file = nullptr;
    // A folder that does not exist or cannot be written, a read-only file, a name that is a
    // folder: each fails here, before any handle exists and before anything under the name changes.
    int error = 0;
    std::unique_ptr<OutputFile> output = OutputFile::create(path, error);
    if (output == nullptr)
        return error == ENOMEM ? AVIERR_MEMORY : AVIERR_FILEOPEN;
    OutputContextPtr context = newMuxer(path);
    if (context == nullptr)
        return AVIERR_MEMORY;
    context->pb = output->io();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    std::unique_ptr<AviWriteFile> made(new AviWriteFile(std::move(output), std::move(context), path));
    *file = made.release();
    return AVIERR_OK;
}

AviWriteFile::AviWriteFile(std::unique_ptr<OutputFile> output, OutputContextPtr context, std::string path)
    : m_output(std::move(output)), m_context(std::move(context)), m_path(std::move(path))
{}

AviWriteFile::~AviWriteFile()
{
    try {
        (void)finish(false);
    } catch (...) {
        // Out of memory while finishing: the fresh file is removed by its owner, the name keeps
        // what it had.
    }
}

HRESULT AviWriteFile::endWriting(bool lastReference, DWORD flags, AviWriteOutcome& outcome)
{
    if (!lastReference) {
        outcome = AviWriteOutcome::Unchanged;
        return m_brokenResult;
    }
    const HRESULT result = finish((flags & AVIFILEEND_DISCARD) != 0);
    outcome = m_outcome;
    return result;
}

HRESULT AviWriteFile::finish(bool discard)
{
    if (m_finished)
        return m_finishResult;
    m_finished = true;
    m_finishResult = AVIERR_FILEWRITE;
    m_outcome = AviWriteOutcome::Unchanged;

    // A file released before any sample still becomes a valid, empty movie when every stream has
    // its format.
    if (!discard && !m_headerWritten && m_brokenResult == AVIERR_OK && m_context->nb_streams > 0) {
        bool allFormatted = true;
        for (unsigned i = 0; i < m_context->nb_streams; ++i)
            allFormatted = allFormatted && m_context->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
        if (allFormatted)
            (void)startWriting();
    }
    const bool started = m_headerWritten;
    // After a failed write the muxer's idea of the file no longer matches the disk: its trailer
    // would describe chunks that are not there, so the repair below does that work instead.
    if (started && m_brokenResult == AVIERR_OK && (av_write_trailer(m_context.get()) < 0 || !m_output->flush()))
        m_brokenResult = AVIERR_FILEWRITE;
    m_output->flush();
    // The muxer goes first; its writes went through m_output, which stays for the passes below.
    m_context->pb = nullptr;
    m_context.reset();

    if (!started) {
        // Nothing was written: the name keeps what it had.
        m_output->discard();
        m_finishResult = m_brokenResult == AVIERR_OK ? AVIERR_OK : m_brokenResult;
        return m_finishResult;
    }
    if (discard && m_output->writesFreshFile()) {
        m_output->discard();
        m_finishResult = AVIERR_OK;
        return m_finishResult;
    }
    const int fd = m_output->descriptor();
    if (m_brokenResult == AVIERR_OK) {
        const std::vector<int> dibStreams = dibStreamIndices();
        // A pass that cannot write means the disk is failing: the movie is not trusted then.
        if (m_output->isRegularFile() &&
            (!renameDibChunks(fd, dibStreams) || !patchStreamHeaders(fd, m_written) || !m_output->flush()))
            m_brokenResult = AVIERR_FILEWRITE;
        if (m_brokenResult == AVIERR_OK) {
            m_finishResult = commit(AviWriteOutcome::Complete);
            return m_finishResult;
        }
    }
    // A failed movie never replaces a file that has the name; with none there, what reached the
    // disk is made playable and kept.
    struct stat existing {};
    if (m_output->writesFreshFile() && stat(m_path.c_str(), &existing) == 0) {
        m_output->discard();
        return m_finishResult;
    }
    if (m_output->isRegularFile() && repairUnfinishedMovie(fd, m_written)) {
        (void)renameDibChunks(fd, dibStreamIndices());
        (void)patchStreamHeaders(fd, m_written);
        if (commit(AviWriteOutcome::Partial) == AVIERR_OK)
            return m_finishResult;
    }
    m_output->discard();
    m_outcome = m_output->writesFreshFile() ? AviWriteOutcome::Unchanged : AviWriteOutcome::Partial;
    return m_finishResult;
}

std::vector<int> AviWriteFile::dibStreamIndices() const
{
    std::vector<int> indices;
    for (std::size_t i = 0; i < m_written.size(); ++i)
        if (m_written[i].dib)
            indices.push_back(static_cast<int>(i));
    return indices;
}

HRESULT AviWriteFile::commit(AviWriteOutcome done)
{
    if (!m_output->commit()) {
        m_outcome = m_output->writesFreshFile() ? AviWriteOutcome::Unchanged : AviWriteOutcome::Partial;
        return AVIERR_FILEWRITE;
    }
    m_outcome = done;
    return done == AviWriteOutcome::Complete ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT AviWriteFile::info(AVIFILEINFO& info)
{
    info = AVIFILEINFO{};
    info.dwStreams = static_cast<DWORD>(m_context->nb_streams);
    info.dwFlags = AVIFILEINFO_HASINDEX | (m_streams.size() > 1 ? AVIFILEINFO_ISINTERLEAVED : 0);
    bool videoSeen = false;
    for (AviWriteStream* stream : m_streams) {
        const AVISTREAMINFO& record = stream->record();
        info.dwSuggestedBufferSize = std::max(info.dwSuggestedBufferSize, record.dwSuggestedBufferSize);
        if (stream->type() != streamtypeVIDEO)
            continue;
        info.dwLength = std::max(info.dwLength, static_cast<DWORD>(stream->length()));
        if (videoSeen)
            continue;
        videoSeen = true;
        info.dwRate = record.dwRate;
        info.dwScale = record.dwScale;
        const auto format = stream->formatAt(0);
        if (format.size() >= sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER header;
            std::memcpy(&header, format.data(), sizeof header);
            info.dwWidth = static_cast<DWORD>(header.biWidth);
            info.dwHeight = static_cast<DWORD>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
        } else {
            info.dwWidth = static_cast<DWORD>(std::max(0, record.rcFrame.right - record.rcFrame.left));
            info.dwHeight = static_cast<DWORD>(std::max(0, record.rcFrame.bottom - record.rcFrame.top));
        }
    }
    std::strncpy(info.szFileType, "AVI", sizeof info.szFileType - 1);
    return AVIERR_OK;
}

HRESULT AviWriteFile::getStream(PAVISTREAM* stream, FOURCC fccType, LONG index)
{
    *stream = nullptr;
    LONG seen = 0;
    for (AviWriteStream* candidate : m_streams) {
        if (fccType != 0 && candidate->type() != fccType)
            continue;
        if (seen++ == index) {
            candidate->addRef();
            *stream = candidate;
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

HRESULT AviWriteFile::createStream(PAVISTREAM* stream, const AVISTREAMINFO& info)
{
    *stream = nullptr;
    // The header lists every stream, and it is on disk once a sample is.
    if (m_headerWritten || m_brokenResult != AVIERR_OK)
        return AVIERR_UNSUPPORTED;
    if (info.fccType != streamtypeVIDEO && info.fccType != streamtypeAUDIO)
        return AVIERR_UNSUPPORTED;
    if (info.dwRate == 0 || info.dwScale == 0 || info.dwRate > 0x7FFFFFFF || info.dwScale > 0x7FFFFFFF)
        return AVIERR_BADPARAM;
    m_streams.reserve(m_streams.size() + 1); // no allocation can fail once the AVStream exists
    AVStream* created = avformat_new_stream(m_context.get(), nullptr);
    if (created == nullptr)
        return AVIERR_MEMORY;
    created->codecpar->codec_type = info.fccType == streamtypeVIDEO ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    AviWriteStream* made = nullptr;
    try {
        made = new AviWriteStream(*this, *created, info);
    } catch (...) {
        dropStream(*created);
        throw;
    }
    m_streams.push_back(made);
    *stream = made;
    return AVIERR_OK;
}

HRESULT AviWriteFile::startWriting()
{
    if (m_brokenResult != AVIERR_OK)
        return m_brokenResult;
    if (m_headerWritten)
        return AVIERR_OK;
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        if (m_context->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE)
            return AVIERR_BADFORMAT;
    // What the passes after the muxer need to know of each stream, kept here because streams may
    // be released before the file ends.
    std::vector<WrittenStream> written(m_context->nb_streams);
    for (const AviWriteStream* stream : m_streams)
        written[static_cast<std::size_t>(stream->muxerStream().index)] = stream->writtenStream();
    if (avformat_write_header(m_context.get(), nullptr) < 0 || m_context->pb->error != 0) {
        m_brokenResult = m_context->pb->error != 0 ? AVIERR_FILEWRITE : AVIERR_BADFORMAT;
        return m_brokenResult;
    }
    m_written = std::move(written);
    m_headerWritten = true;
    return AVIERR_OK;
}

HRESULT AviWriteFile::writePacket(AVPacket& packet, bool flush)
{
    if (m_brokenResult != AVIERR_OK)
        return m_brokenResult;
    const int result = av_write_frame(m_context.get(), &packet);
    if (flush)
        avio_flush(m_context->pb);
    if (m_context->pb->error != 0 || m_output->writeError() != 0) {
        // The muxer's bookkeeping no longer matches the disk: nothing more can be added.
        m_brokenResult = AVIERR_FILEWRITE;
        return m_brokenResult;
    }
    if (result < 0)
        return AVIERR_FILEWRITE;
    // The repair after a failed write needs to know which compressed pictures were key frames.
    WrittenStream& stream = m_written[static_cast<std::size_t>(packet.stream_index)];
    if (stream.video && !stream.dib)
        stream.keyFrames.push_back((packet.flags & AV_PKT_FLAG_KEY) != 0);
    return AVIERR_OK;
}

void AviWriteFile::detachStream(const AviWriteStream* stream)
{
    std::erase(m_streams, stream);
    if (m_headerWritten || stream->hasFormat())
        return;
    try {
        dropStream(stream->muxerStream());
    } catch (...) {
        // Out of memory: the stream stays, and writing fails as it would have with it alive.
    }
}

void AviWriteFile::dropStream(const AVStream& unwanted)
{
    OutputContextPtr fresh = newMuxer(m_path);
    if (fresh == nullptr)
        throw std::bad_alloc();
    std::vector<AVStream*> moved(m_context->nb_streams, nullptr);
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream& old = *m_context->streams[i];
        if (&old == &unwanted)
            continue;
        AVStream* copy = avformat_new_stream(fresh.get(), nullptr);
        if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, old.codecpar) < 0 ||
            av_dict_copy(&copy->metadata, old.metadata, 0) < 0)
            throw std::bad_alloc();
        copy->time_base = old.time_base;
        copy->avg_frame_rate = old.avg_frame_rate;
        moved[i] = copy;
    }
    // Nothing can fail from here on: the open file changes hands and the streams follow.
    for (AviWriteStream* stream : m_streams)
        if (AVStream* copy = moved[static_cast<std::size_t>(stream->muxerStream().index)])
            stream->rebind(*copy);
    fresh->pb = std::exchange(m_context->pb, nullptr);
    fresh->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_context = std::move(fresh);
}

} // namespace platform::avi
