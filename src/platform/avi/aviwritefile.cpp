#include "platform/avi/aviwritefile.h"

#include "platform/avi/aviwritechunknames.h"
#include "platform/avi/aviwritestream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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
    OutputContextPtr context = newMuxer(path);
    if (context == nullptr)
        return AVIERR_MEMORY;
    // Opening for writing truncates a file of that name, which is the "replace" the callers ask
    // for; a folder that does not exist or cannot be written fails here, before any handle exists.
    if (avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return AVIERR_FILEOPEN;
    std::unique_ptr<AviWriteFile> made(new AviWriteFile(std::move(context), path));
    *file = made.release();
    return AVIERR_OK;
}

AviWriteFile::AviWriteFile(OutputContextPtr context, std::string path)
    : m_context(std::move(context)), m_path(std::move(path))
{}

AviWriteFile::~AviWriteFile()
{
    // A file released before any sample still becomes a valid, empty movie when every stream has
    // its format; otherwise what was created stays as it is (an empty file).
    if (!m_headerWritten && m_brokenResult == AVIERR_OK && m_context->nb_streams > 0) {
        bool allFormatted = true;
        for (unsigned i = 0; i < m_context->nb_streams; ++i)
            allFormatted = allFormatted && m_context->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
        if (allFormatted)
            (void)startWriting();
    }
    if (!m_headerWritten)
        return;
    av_write_trailer(m_context.get());
    std::vector<int> dibStreams;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVCodecParameters& parameters = *m_context->streams[i]->codecpar;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && parameters.codec_id == AV_CODEC_ID_RAWVIDEO)
            dibStreams.push_back(static_cast<int>(i));
    }
    const bool complete = m_brokenResult == AVIERR_OK;
    m_context.reset(); // closes the file, so that nothing buffered lands over the renamed chunks
    // A destructor cannot report failure, and a file left with the muxer's names still plays.
    if (complete)
        (void)renameDibChunks(m_path, dibStreams);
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
    if (avformat_write_header(m_context.get(), nullptr) < 0) {
        m_brokenResult = m_context->pb->error != 0 ? AVIERR_FILEWRITE : AVIERR_BADFORMAT;
        return m_brokenResult;
    }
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
    if (m_context->pb->error != 0) {
        // The muxer's bookkeeping no longer matches the disk: nothing more can be added.
        m_brokenResult = AVIERR_FILEWRITE;
        return m_brokenResult;
    }
    return result < 0 ? AVIERR_FILEWRITE : AVIERR_OK;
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
    m_context = std::move(fresh);
}

} // namespace platform::avi
