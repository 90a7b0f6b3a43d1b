#pragma once
// The AVI file interface of the programs: open, inspect, read, write, compress and save AVI and
// wave files. Built over FFmpeg's libraries; files from outside are untrusted, and every call
// reports failure through its result (an AVIERR_ code, 0 or null) without throwing.
//
// Handles are reference counted. Each call that hands out a handle (AVIFileOpen,
// AVIFileGetStream, AVIFileCreateStream, AVIMakeCompressedStream) gives the caller one reference,
// which the matching Release drops. A stream keeps its file alive, and a compressing stream the
// stream it writes to, so a written file is complete on disk once the last of its handles is
// released.

#include "platform/wintypes.h"

#include <functional>

class AviFileObject;
class AviStreamObject;
class GetFrameObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using PGETFRAME = GetFrameObject*;

// Brackets the use of the interface; nesting is allowed (counted).
void AVIFileInit();
void AVIFileExit();

// mode OF_READ opens an existing AVI or wave file; OF_CREATE | OF_WRITE (0x1001) creates a new,
// empty AVI file, replacing a file of that name. `handler` must be null. On failure *file is null.
HRESULT AVIFileOpen(PAVIFILE* file, const char* fileName, DWORD mode, const void* handler);
HRESULT AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size);
// The stream number `index` (0 = first) among the streams of type fccType ('vids', 'auds'), or
// among all streams when fccType is 0. AVIERR_NODATA when there is none.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, FOURCC fccType, LONG index);
HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info);
// Returns the references left.
DWORD AVIFileAddRef(PAVIFILE file);
DWORD AVIFileRelease(PAVIFILE file);

// How a file created with OF_CREATE ended.
enum class AviWriteOutcome {
    Complete,  // the movie is under its name, whole
    Partial,   // a write failed (a full disk): the name holds a playable movie of what came before
    Unchanged, // nothing was put under the name: it keeps the file it had, or still has none
};
// AVIFileEndWriting: give the movie up; the name keeps what it had. (A name written in place, such
// as a device, has no earlier file to keep: what was written is completed as far as it got.)
constexpr DWORD AVIFILEEND_DISCARD = 0x0001;

// Drops the caller's reference like AVIFileRelease and, when it was the last one of a file
// created with OF_CREATE, ends the file and says how: AVIERR_OK when the movie is complete under
// its name (or, with AVIFILEEND_DISCARD, was given up); AVIERR_FILEWRITE when something could not
// be written, `outcome` then telling what the name holds. Releasing the last reference with
// AVIFileRelease ends the file the same way, without a report. With other references left
// (streams not yet released) nothing ends: the result says whether every write so far went
// through, and the outcome is Unchanged. `outcome` may be null.
HRESULT AVIFileEndWriting(PAVIFILE file, DWORD flags, AviWriteOutcome* outcome);

HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size);
LONG AVIStreamStart(PAVISTREAM stream);
LONG AVIStreamLength(PAVISTREAM stream);
// With format null, *formatSize receives the size needed; otherwise up to *formatSize bytes of
// the format in force at `position` are copied and *formatSize receives the bytes copied.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* formatSize);
// At position 0 (before any sample is written) the stream format; later, in a stream created with
// AVISTREAMINFO_FORMATCHANGES, a new colour table that applies from `position` on.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize);
// Writes samples at `start`; positions may skip samples, which stay empty (players hold the last
// frame through them). bytesWritten and samplesWritten may be null.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
DWORD AVIStreamAddRef(PAVISTREAM stream);
DWORD AVIStreamRelease(PAVISTREAM stream);

// A frame decompressor. `wanted` null (or pointing to a header with biBitCount 0) asks for the
// default format: paletted movies stay paletted at their own bit count, everything else comes as
// 24-bit. AVIStreamGetFrame returns a packed DIB (BITMAPINFOHEADER, colour table, bottom-up
// pixels) owned by the decompressor and valid until its next call, or null on failure.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
void* AVIStreamGetFrame(PGETFRAME frames, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME frames);

// A stream that compresses every frame written to it (as DIBs) with the compressor named in
// options->fccHandler and writes the result to `source`. handler must be null.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler);

// Shows the compression dialog for the streams through the installed CompressionChooser and fills
// the option records; nonzero when the user confirmed. `owner` is the dialog's parent window (a
// QWidget* in the programs, ignored by scripted choosers).
int AVISaveOptions(void* owner, DWORD flags, int streamCount, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options);
HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options);

// Called with the percentage done; returning true cancels the save, which still leaves a playable
// file of what was written.
using AVISAVECALLBACK = std::function<bool(int percent)>;
// Writes a new file from the streams. A record marked AVICOMPRESSF_VALID that names a compressor
// re-encodes that video stream; otherwise the stream is copied as it is. Audio is interleaved with
// the video every dwInterleaveEvery frames (when AVICOMPRESSF_INTERLEAVE is set).
HRESULT AVISaveV(const char* fileName, const void* handler, AVISAVECALLBACK progress, int streamCount,
                 PAVISTREAM* streams, AVICOMPRESSOPTIONS** options);

// The FourCC of up to four characters, padded with spaces; MMIO_TOUPPER upper-cases it first.
FOURCC mmioStringToFOURCC(const char* text, unsigned flags);
