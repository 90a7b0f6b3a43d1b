#pragma once
// An AVI file being written (AVIFileOpen with OF_CREATE | OF_WRITE), over libavformat's AVI muxer.
//
// Ownership: the caller's handle and every stream handed out hold a reference to the file. The
// file owns the muxer context; its streams only point into it. The header goes out with the first
// sample of any stream (so every stream must be created and given its format before that), the
// packets go out in the order the caller writes them, and the index/trailer when the last
// reference is released (or AVIFileEndWriting ends it). Uncompressed pictures are then renamed to
// DIB chunks ("00db") and the stream headers get the callers' own values.
//
// The movie is written to a fresh file that takes the name only once it is complete (see
// OutputFile). When a write fails (a full disk), nothing more is added; at the end the name keeps
// the file it had, or, when it had none, gets what was written before the failure, repaired into
// a playable movie.

#include "platform/avi/aviobjects.h"
#include "platform/avi/aviwritefinish.h"
#include "platform/avi/ffmpegptr.h"
#include "platform/avi/outputfile.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::avi {

class AviWriteStream;

class AviWriteFile : public AviFileObject {
public:
    // Creates (or truncates) the file at `path`. On success *file holds the only reference.
    static HRESULT create(const std::string& path, PAVIFILE* file);
    ~AviWriteFile() override;

    HRESULT info(AVIFILEINFO& info) override;
    HRESULT getStream(PAVISTREAM* stream, FOURCC fccType, LONG index) override;
    HRESULT createStream(PAVISTREAM* stream, const AVISTREAMINFO& info) override;
    HRESULT endWriting(bool lastReference, DWORD flags, AviWriteOutcome& outcome) override;

    // Called by the streams. Writes the header on first use; fails (and keeps failing after a
    // header the muxer refused) when some stream still lacks a format.
    HRESULT startWriting();
    bool writingStarted() const { return m_headerWritten; }
    // Writes one packet (timestamps already in the stream's time base). With `flush` it pushes
    // what is buffered to disk, so that a full disk is reported by the write that hit it; the
    // empty chunks of a gap skip that (a syscall each) and go out with the write's last chunk.
    // AVIERR_FILEWRITE on failure.
    HRESULT writePacket(AVPacket& packet, bool flush);
    // A stream going away forgets itself here before dropping its reference on the file. One
    // that leaves before the header without a format is taken out of the file, so that it does
    // not keep the other streams from writing.
    void detachStream(const AviWriteStream* stream);

private:
    AviWriteFile(std::unique_ptr<OutputFile> output, OutputContextPtr context, std::string path);
    // Completes the file once: index and trailer, the passes over the headers, and the fresh file
    // put in the name's place; or, after a failure or with `discard`, what the class comment says.
    HRESULT finish(bool discard);
    // The streams whose pictures are DIBs, by index.
    std::vector<int> dibStreamIndices() const;
    // The fresh file takes the name; AVIERR_FILEWRITE when that failed.
    HRESULT commit(AviWriteOutcome done);
    // A muxer context for `path` with the options every written file needs, not yet opened.
    static OutputContextPtr newMuxer(const std::string& path);
    // Takes `unwanted` out of the muxer before its header is written. FFmpeg cannot remove a
    // stream from a context, so the others move into a fresh one; live streams are rebound.
    void dropStream(const AVStream& unwanted);

    std::unique_ptr<OutputFile> m_output; // outlives the muxer, whose writes go through it
    OutputContextPtr m_context;
    std::string m_path;
    std::vector<WrittenStream> m_written;   // by muxer stream index, from the header on
    std::vector<AviWriteStream*> m_streams; // not owned: each stream owns a reference to this file
    bool m_headerWritten = false;
    HRESULT m_brokenResult = AVIERR_OK; // set once the muxer has failed; every later write reports it
    bool m_finished = false;
    HRESULT m_finishResult = AVIERR_OK;
    AviWriteOutcome m_outcome = AviWriteOutcome::Unchanged;
};

} // namespace platform::avi
