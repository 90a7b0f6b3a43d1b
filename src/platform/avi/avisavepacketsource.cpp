/*
 * Opens a file, keeps one stream's index and hands out that stream's packets one by one through a
 * single reused packet. Open must succeed first: next returns null while no packet has been
 * allocated.
 */
#include "platform/avi/avisavepacketsource.h"

#include "platform/avi/inputfile.h"

namespace platform::avi {

bool SavePacketSource::open(const std::string& path, int streamIndex)
{
    m_input = openInputFile(path, "avi,wav");
    if (m_input == nullptr)
        return false;
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= m_input->nb_streams)
        return false;
    m_streamIndex = streamIndex;
    // Packets of the other streams are not wanted: the demuxer can skip reading them.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_packet.reset(av_packet_alloc());
    return m_packet != nullptr;
}

const AVPacket* SavePacketSource::next()
{
    if (!m_packet)
        return nullptr;
    // Releases the data of the previous packet, so the pointer the last call returned is no longer
    // valid.
    av_packet_unref(m_packet.get());
    while (av_read_frame(m_input.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_streamIndex)
            return m_packet.get();
        // Any packet of another stream is released here before the next read.
        av_packet_unref(m_packet.get());
    }
    return nullptr;
}

} // namespace platform::avi
