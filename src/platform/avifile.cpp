/*
 * The C-style AVI entry points: each checks its pointer and range arguments, clears its
 * out-parameters, then forwards to the file, stream or frame object, or to the platform::avi
 * helpers for opening, compressing and saving. Calls that return an HRESULT run inside guarded, so
 * a bad_alloc becomes AVIERR_MEMORY and any other exception AVIERR_INTERNAL. Calls that return a
 * position or a pointer catch everything and return -1 or null instead. Init and Exit only keep a
 * count, and Init also silences FFmpeg's log.
 */
#include "platform/avifile.h"

#include "platform/avi/aviobjects.h"
#include "platform/avi/inputfile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <new>

namespace {

std::atomic<int> g_initCount{0};

// Runs one call of the interface; no exception crosses it.
template <typename Call> HRESULT guarded(Call&& call) noexcept
{
    try {
        // The lambda's result is returned as the HRESULT, so every call passed here must return
        // one.
        return call();
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (...) {
        return AVIERR_INTERNAL;
    }
}

} // namespace

void AVIFileInit()
{
    // This runs on every Init call, nested ones included, not only the first.
    platform::avi::silenceFfmpegLog();
    ++g_initCount;
}

void AVIFileExit()
{
    // An Exit without a matching Init leaves the count at zero rather than letting it go negative.
    if (g_initCount > 0)
        --g_initCount;
}

HRESULT AVIFileOpen(PAVIFILE* file, const char* fileName, DWORD mode, const void* handler)
{
    if (file == nullptr)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // *file is already null here, so every failure below leaves the caller holding no handle.
    if (fileName == nullptr || handler != nullptr)
        return AVIERR_BADPARAM;
    return guarded([&] {
        // OF_CREATE alone is refused, because creating also needs OF_WRITE; the header's 0x1001
        // passes this check.
        if ((mode & OF_CREATE) != 0) {
            if ((mode & OF_WRITE) == 0)
                return AVIERR_BADFLAGS;
            return platform::avi::createFileForWriting(fileName, file);
        }
        // Reading accepts only the exact mode OF_READ, so OF_READ with any extra bit gives
        // AVIERR_BADFLAGS.
        if (mode != OF_READ)
            return AVIERR_BADFLAGS;
        return platform::avi::openFileForReading(fileName, file);
    });
}

HRESULT AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size)
{
    if (file == nullptr || info == nullptr || size < 0)
        return AVIERR_BADPARAM;
    return guarded([&] {
        // A full local record is filled and only its first `size` bytes are copied out, so a
        // caller with a shorter struct gets a prefix of it. For example, size 8 copies 8 bytes,
        // and a size above sizeof full copies sizeof full. On failure *info is left untouched.
        AVIFILEINFO full{};
        const HRESULT result = file->info(full);
        if (result == AVIERR_OK)
            std::memcpy(info, &full, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof full));
        return result;
    });
}

HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, FOURCC fccType, LONG index)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || index < 0)
        return AVIERR_BADPARAM;
    return guarded([&] { return file->getStream(stream, fccType, index); });
}

HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || info == nullptr)
        return AVIERR_BADPARAM;
    return guarded([&] { return file->createStream(stream, *info); });
}

DWORD AVIFileAddRef(PAVIFILE file)
{
    return file == nullptr ? 0 : file->addRef();
}

DWORD AVIFileRelease(PAVIFILE file)
{
    return file == nullptr ? 0 : file->release();
}

HRESULT AVIFileEndWriting(PAVIFILE file, DWORD flags, AviWriteOutcome* outcome)
{
    AviWriteOutcome ended = AviWriteOutcome::Unchanged;
    HRESULT result = AVIERR_BADHANDLE;
    if (file != nullptr) {
        // The file is ended only when this is its last reference (a count of 1). If guarded
        // catches an exception, `ended` stays Unchanged.
        result = guarded([&] { return file->endWriting(file->references() == 1, flags, ended); });
        // The reference goes whatever happened above; a file not yet ended ends in its destructor.
        file->release();
    }
    // The outcome is written on every path; a null file reports Unchanged with AVIERR_BADHANDLE.
    if (outcome != nullptr)
        *outcome = ended;
    return result;
}

HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size)
{
    if (stream == nullptr || info == nullptr || size < 0)
        return AVIERR_BADPARAM;
    return guarded([&] {
        AVISTREAMINFO full{};
        const HRESULT result = stream->info(full);
        if (result == AVIERR_OK)
            std::memcpy(info, &full, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof full));
        return result;
    });
}

LONG AVIStreamStart(PAVISTREAM stream)
{
    if (stream == nullptr)
        return -1;
    // A LONG result has no room for an error code, so any exception maps to -1, the same value as
    // a null stream.
    try {
        return stream->start();
    } catch (...) {
        return -1;
    }
}

LONG AVIStreamLength(PAVISTREAM stream)
{
    if (stream == nullptr)
        return -1;
    try {
        return stream->length();
    } catch (...) {
        return -1;
    }
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* formatSize)
{
    // *formatSize is read as a size even when format is null, which is the call that asks for the
    // size needed.
    if (stream == nullptr || formatSize == nullptr || *formatSize < 0)
        return AVIERR_BADPARAM;
    return guarded([&] { return stream->readFormat(position, format, formatSize); });
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize)
{
    if (stream == nullptr || format == nullptr || formatSize <= 0 || position < 0)
        return AVIERR_BADPARAM;
    return guarded([&] { return stream->setFormat(position, format, formatSize); });
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten)
{
    // Both counts are zeroed first, so every failure reports nothing written.
    if (samplesWritten != nullptr)
        *samplesWritten = 0;
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    // A null buffer is accepted only with bufferSize 0, for example a write that just moves past
    // samples.
    if (stream == nullptr || start < 0 || samples < 0 || bufferSize < 0 || (buffer == nullptr && bufferSize > 0))
        return AVIERR_BADPARAM;
    return guarded(
        [&] { return stream->write(start, samples, buffer, bufferSize, flags, samplesWritten, bytesWritten); });
}

DWORD AVIStreamAddRef(PAVISTREAM stream)
{
    return stream == nullptr ? 0 : stream->addRef();
}

DWORD AVIStreamRelease(PAVISTREAM stream)
{
    return stream == nullptr ? 0 : stream->release();
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted)
{
    if (stream == nullptr)
        return nullptr;
    try {
        return stream->getFrameOpen(wanted);
    } catch (...) {
        return nullptr;
    }
}

void* AVIStreamGetFrame(PGETFRAME frames, LONG position)
{
    if (frames == nullptr || position < 0)
        return nullptr;
    try {
        // The decompressor keeps ownership of this DIB; the const_cast only fits it to the void*
        // result.
        return const_cast<BITMAPINFOHEADER*>(frames->getFrame(position));
    } catch (...) {
        return nullptr;
    }
}

HRESULT AVIStreamGetFrameClose(PGETFRAME frames)
{
    // Decompressors are not reference counted: closing deletes the object at once, and a null
    // handle is a no-op.
    delete frames;
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler)
{
    if (compressed == nullptr)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (source == nullptr || options == nullptr || handler != nullptr)
        return AVIERR_BADPARAM;
    return guarded([&] { return platform::avi::makeCompressedStream(compressed, source, *options); });
}

HRESULT AVISaveV(const char* fileName, const void* handler, AVISAVECALLBACK progress, int streamCount,
                 PAVISTREAM* streams, AVICOMPRESSOPTIONS** options)
{
    if (fileName == nullptr || handler != nullptr || streamCount <= 0 || streams == nullptr || options == nullptr)
        return AVIERR_BADPARAM;
    // Every stream is checked before saveStreams starts, so a null entry creates no file.
    for (int i = 0; i < streamCount; ++i)
        if (streams[i] == nullptr)
            return AVIERR_BADPARAM;
    return guarded([&] { return platform::avi::saveStreams(fileName, progress, streamCount, streams, options); });
}

FOURCC mmioStringToFOURCC(const char* text, unsigned flags)
{
    // Short text is padded with spaces: "ab" gives 'a','b',' ',' ', and null text gives four
    // spaces.
    char code[4] = {' ', ' ', ' ', ' '};
    if (text != nullptr) {
        for (int i = 0; i < 4 && text[i] != '\0'; ++i) {
            // The cast to unsigned char keeps std::toupper defined for bytes above 127.
            const auto c = static_cast<unsigned char>(text[i]);
            code[i] = (flags & MMIO_TOUPPER) != 0 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
        }
    }
    return mmioFOURCC(code[0], code[1], code[2], code[3]);
}
