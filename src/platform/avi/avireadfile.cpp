#include "platform/avi/avireadfile.h"

#include "platform/avi/avireadstream.h"
#include "platform/avi/inputfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::avi {

HRESULT openFileForReading(const std::string& path, PAVIFILE* file)
{
    return AviReadFile::open(path, file);
}

AviReadFile::AviReadFile(std::string path, InputContextPtr input, std::vector<AviStreamHeader> headers)
    : m_path(std::move(path)), m_input(std::move(input)), m_headers(std::move(headers))
{}

HRESULT AviReadFile::open(const std::string& path, PAVIFILE* file)
{
    *file = nullptr;
    // A file that cannot be read at all is a different failure from one FFmpeg does not recognise.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb"))
        std::fclose(probe);
    else
        return AVIERR_FILEOPEN;

    InputContextPtr input = openInputFile(path, "avi,wav");
    if (input == nullptr)
        return AVIERR_BADFORMAT;
    const bool avi = std::strcmp(input->iformat->name, "avi") == 0;
    if ((!avi && std::strcmp(input->iformat->name, "wav") != 0) || input->nb_streams == 0)
        return AVIERR_BADFORMAT;
    std::vector<AviStreamHeader> headers;
    if (avi) {
        headers = readAviStreamHeaders(path);
        if (headers.size() != input->nb_streams)
            headers.clear();
    }
    *file = new AviReadFile(path, std::move(input), std::move(headers));
    return AVIERR_OK;
}

FOURCC AviReadFile::streamType(int index) const
{
    switch (m_input->streams[index]->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return streamtypeVIDEO;
    case AVMEDIA_TYPE_AUDIO:
        return streamtypeAUDIO;
    default:
        if (!m_headers.empty() && m_headers[static_cast<std::size_t>(index)].fccType != 0)
            return m_headers[static_cast<std::size_t>(index)].fccType;
        return mmioFOURCC('t', 'x', 't', 's');
    }
}

std::int64_t AviReadFile::streamLength(int index) const
{
    const AVStream* stream = m_input->streams[index];
    // The AVI demuxer counts every sample of the stream header, empty ones included, in
    // nb_frames (audio: sample blocks); the wave demuxer gives the duration in samples instead.
    std::int64_t length = stream->nb_frames;
    if (length <= 0 && !m_headers.empty())
        length = m_headers[static_cast<std::size_t>(index)].length;
    if (length <= 0 && stream->duration != AV_NOPTS_VALUE)
        length = stream->duration;
    // Every frame, even an empty one, takes a chunk header or an index entry of at least 8 bytes:
    // a damaged header claiming more frames than the file can hold would have every reader repeat
    // the last picture for ever.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && m_input->pb != nullptr) {
        const std::int64_t bytes = avio_size(m_input->pb);
        if (bytes > 0)
            length = std::min(length, bytes / 8);
    }
    return std::clamp<std::int64_t>(length, 0, 0x7FFFFFFF);
}

HRESULT AviReadFile::info(AVIFILEINFO& info)
{
    info = AVIFILEINFO{};
    info.dwStreams = m_input->nb_streams;
    if (m_input->bit_rate > 0)
        info.dwMaxBytesPerSec = static_cast<DWORD>(std::min<std::int64_t>(m_input->bit_rate / 8, 0xFFFFFFFF));
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        const AVStream* stream = m_input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        info.dwWidth = static_cast<DWORD>(std::max(stream->codecpar->width, 0));
        info.dwHeight = static_cast<DWORD>(std::abs(std::int64_t{stream->codecpar->height}));
        info.dwScale = static_cast<DWORD>(stream->time_base.num);
        info.dwRate = static_cast<DWORD>(stream->time_base.den);
        info.dwLength = static_cast<DWORD>(streamLength(static_cast<int>(i)));
        break;
    }
    return AVIERR_OK;
}

HRESULT AviReadFile::getStream(PAVISTREAM* stream, FOURCC fccType, LONG index)
{
    *stream = nullptr;
    LONG seen = 0;
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        if (fccType != 0 && streamType(static_cast<int>(i)) != fccType)
            continue;
        if (seen++ != index)
            continue;
        const AviStreamHeader* header = m_headers.empty() ? nullptr : &m_headers[i];
        *stream = new AviReadStream(*this, static_cast<int>(i), header);
        return AVIERR_OK;
    }
    return AVIERR_NODATA;
}

} // namespace platform::avi
