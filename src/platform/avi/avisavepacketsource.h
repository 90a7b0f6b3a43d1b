#pragma once
// The packets of one stream of a file, read with libavformat, for savers that copy a stream
// without decoding it. Positions are in the stream's own samples (frames for video).

#include "platform/avi/ffmpegptr.h"

#include <cstdint>
#include <string>

namespace platform::avi {

class SavePacketSource {
public:
    // False when the file cannot be opened or has no stream `streamIndex`.
    bool open(const std::string& path, int streamIndex);
    // The next packet of the stream, or null at the end (or on a read error). Valid until the
    // next call.
    const AVPacket* next();
    const AVStream& stream() const { return *m_input->streams[m_streamIndex]; }

private:
    InputContextPtr m_input;
    PacketPtr m_packet;
    int m_streamIndex = -1;
};

} // namespace platform::avi
