#pragma once
// The objects behind the AVI handles. The free functions of avifile.h check their arguments, catch
// every exception and dispatch to these virtuals; an implementation may throw (std::bad_alloc, ...)
// and the caller sees AVIERR_MEMORY or AVIERR_INTERNAL, never the exception.
//
// Implementations: files opened for reading (avireadfile.h), files being written
// (aviwritefile.h), compressing streams (avicompressedstream.h).

#include "platform/avifile.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::avi {

// Counted references as the platform's handles have them: created with one reference, destroyed
// when the last is released.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    DWORD addRef() noexcept { return ++m_references; }
    DWORD references() const noexcept { return m_references; }
    DWORD release() noexcept
    {
        const DWORD left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<DWORD> m_references{1};
};

// Where a stream read from a file comes from, for savers that demultiplex the file themselves.
struct StreamSource {
    std::string path;
    int streamIndex = 0; // index among all streams of the container, as FFmpeg numbers them
};

} // namespace platform::avi

class AviFileObject : public platform::avi::RefCounted {
public:
    virtual HRESULT info(AVIFILEINFO& info) = 0;
    // On success *stream holds a new reference.
    virtual HRESULT getStream(PAVISTREAM* stream, FOURCC fccType, LONG index) = 0;
    virtual HRESULT createStream(PAVISTREAM* stream, const AVISTREAMINFO& info)
    {
        (void)stream;
        (void)info;
        return AVIERR_READONLY;
    }
    // See AVIFileEndWriting; `lastReference`: the caller's reference is the only one left (it is
    // dropped after this returns). A file opened for reading has nothing to end.
    virtual HRESULT endWriting(bool lastReference, DWORD flags, AviWriteOutcome& outcome)
    {
        (void)lastReference;
        (void)flags;
        outcome = AviWriteOutcome::Unchanged;
        return AVIERR_OK;
    }
};

class AviStreamObject : public platform::avi::RefCounted {
public:
    virtual HRESULT info(AVISTREAMINFO& info) = 0;
    virtual LONG start() { return 0; }
    virtual LONG length() = 0;
    // See AVIStreamReadFormat.
    virtual HRESULT readFormat(LONG position, void* format, LONG* formatSize) = 0;
    virtual HRESULT setFormat(LONG position, const void* format, LONG formatSize)
    {
        (void)position;
        (void)format;
        (void)formatSize;
        return AVIERR_READONLY;
    }
    virtual HRESULT write(LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                          LONG* samplesWritten, LONG* bytesWritten)
    {
        (void)start;
        (void)samples;
        (void)buffer;
        (void)bufferSize;
        (void)flags;
        (void)samplesWritten;
        (void)bytesWritten;
        return AVIERR_READONLY;
    }
    // A new frame decompressor (owned by the caller through AVIStreamGetFrameClose), or null.
    virtual PGETFRAME getFrameOpen(const BITMAPINFOHEADER* wanted)
    {
        (void)wanted;
        return nullptr;
    }
    // Set for streams read from a file.
    virtual std::optional<platform::avi::StreamSource> source() const { return std::nullopt; }
};

class GetFrameObject {
public:
    GetFrameObject() = default;
    GetFrameObject(const GetFrameObject&) = delete;
    GetFrameObject& operator=(const GetFrameObject&) = delete;
    virtual ~GetFrameObject() = default;
    // The packed DIB of the frame shown at `position`, owned by this object; null on failure.
    virtual const BITMAPINFOHEADER* getFrame(LONG position) = 0;
};

namespace platform::avi {

// The constructors behind AVIFileOpen, AVIMakeCompressedStream and AVISaveV. Each returns 0 and a
// new reference, or an AVIERR_ code and null; they may throw (the caller converts).
HRESULT openFileForReading(const std::string& path, PAVIFILE* file);
HRESULT createFileForWriting(const std::string& path, PAVIFILE* file);
HRESULT makeCompressedStream(PAVISTREAM* compressed, PAVISTREAM target, const AVICOMPRESSOPTIONS& options);
HRESULT saveStreams(const std::string& path, const AVISAVECALLBACK& progress, int streamCount, PAVISTREAM* streams,
                    AVICOMPRESSOPTIONS** options);

} // namespace platform::avi
