#pragma once
// The stream behind AVIMakeCompressedStream: DIB frames written to it are converted, compressed
// and written to a target stream (normally one of a file being written). With "full frames"
// (FourCC 0 or "DIB ") it passes formats and frames to the target unchanged.
//
// Ownership: it holds one reference to the target, dropped when this stream goes, after the
// frames an encoder still held (x264's look-ahead) have been drained into the target. Releasing
// the compressed stream before the target's file is therefore enough to complete the file.

#include "platform/avi/aviobjects.h"
#include "platform/avi/videoencoder.h"

#include <memory>
#include <vector>

namespace platform::avi {

class AviCompressedStream final : public AviStreamObject {
public:
    AviCompressedStream(PAVISTREAM target, const AVICOMPRESSOPTIONS& options);
    ~AviCompressedStream() override;

    HRESULT info(AVISTREAMINFO& info) override;
    LONG length() override;
    HRESULT readFormat(LONG position, void* format, LONG* formatSize) override;
    HRESULT setFormat(LONG position, const void* format, LONG formatSize) override;
    HRESULT write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags, LONG* samplesWritten,
                  LONG* bytesWritten) override;

private:
    HRESULT writePackets(std::vector<EncodedPacket>& packets, LONG* bytesWritten);

    PAVISTREAM m_target;
    AVICOMPRESSOPTIONS m_options; // its lpFormat/lpParms are not used and not owned
    bool m_fullFrames;
    std::unique_ptr<VideoEncoder> m_encoder;
    LONG m_length = 0; // one past the last position accepted
};

} // namespace platform::avi
