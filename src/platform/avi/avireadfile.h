#pragma once
// A file opened for reading (AVIFileOpen with OF_READ): an AVI or a wave file, demultiplexed by
// FFmpeg. Only FFmpeg's "avi" and "wav" demuxers are accepted, so a file of another kind (or
// damaged beyond recognition) fails to open instead of being guessed at.
//
// Ownership: the file owns the demuxer whose streams its stream objects describe; each stream
// holds a reference to the file, so the file lives until its own handle and its last stream are
// released. Frame decoding opens the file again (one demuxer per decoder), so that several
// decompressors and the stream records never disturb each other's read position.

#include "platform/avi/aviobjects.h"
#include "platform/avi/avireadheaders.h"
#include "platform/avi/ffmpegptr.h"

#include <string>
#include <vector>

namespace platform::avi {

class AviReadFile : public AviFileObject {
public:
    // On success *file holds the only reference.
    static HRESULT open(const std::string& path, PAVIFILE* file);

    HRESULT info(AVIFILEINFO& info) override;
    HRESULT getStream(PAVISTREAM* stream, FOURCC fccType, LONG index) override;

    const std::string& path() const { return m_path; }
    const AVStream* stream(int index) const { return m_input->streams[index]; }
    // The fccType that the stream record of stream `index` shows.
    FOURCC streamType(int index) const;
    // Samples in stream `index`, empty ones included.
    std::int64_t streamLength(int index) const;

private:
    AviReadFile(std::string path, InputContextPtr input, std::vector<AviStreamHeader> headers);

    std::string m_path;
    InputContextPtr m_input;
    std::vector<AviStreamHeader> m_headers; // one per stream, or empty
};

} // namespace platform::avi
