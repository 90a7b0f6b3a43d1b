#pragma once
// The plain records and codes that the programs exchange with the platform layer: bitmap and
// wave formats, the AVI file, stream and compression records, and the result codes of the AVI
// calls. Layouts follow the published file formats byte for byte where a record reaches a file
// (BITMAPFILEHEADER, BITMAPINFOHEADER, RGBQUAD, WAVEFORMATEX) and the 16-bit record sizes that
// callers pass (AVIFILEINFO 108 bytes, AVISTREAMINFO 132 bytes).

#include <cstdint>

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using FOURCC = std::uint32_t;
// Result of an AVI call: 0 is success, the AVIERR_ codes below are failures.
using HRESULT = std::int32_t;

// Packs four characters into a FourCC the way RIFF files store them (first character lowest).
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<std::uint8_t>(a)) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<std::uint8_t>(d)) << 24);
}

#pragma pack(push, 1)

struct BITMAPFILEHEADER {
    WORD bfType; // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows stored bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct RGBTRIPLE {
    std::uint8_t rgbtBlue;
    std::uint8_t rgbtGreen;
    std::uint8_t rgbtRed;
};
static_assert(sizeof(RGBTRIPLE) == 3);

// A header followed by its colour table; bmiColors really has biClrUsed entries (or the
// default count for the bit depth), laid out straight behind the header.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize; // bytes of codec data that follow the record
};
static_assert(sizeof(WAVEFORMATEX) == 18);

// The 16-bit rectangle of the stream record: frame sizes above 32767 cannot be described.
struct RECT {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};
static_assert(sizeof(RECT) == 8);

struct AVIFILEINFO {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    char szFileType[64];
};
static_assert(sizeof(AVIFILEINFO) == 108);

struct AVISTREAMINFO {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate; // samples per second = dwRate / dwScale
    DWORD dwStart;
    DWORD dwLength; // samples, empty ones included
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize; // 0: one sample per chunk (video); else bytes per sample (audio)
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFO) == 132);

#pragma pack(pop)

// The compression options record. It holds pointers, so it is larger here than the 44 bytes of
// the 16-bit platform; callers never depend on its size. lpFormat and lpParms, when set, point to
// blocks from std::malloc: whoever replaces one frees the old, and AVISaveOptionsFree frees both.
struct AVICOMPRESSOPTIONS {
    DWORD fccType;
    DWORD fccHandler; // compressor FourCC; 0 or "DIB " means full frames
    DWORD dwKeyFrameEvery;
    DWORD dwQuality; // 0..10000
    DWORD dwBytesPerSecond;
    DWORD dwFlags; // AVICOMPRESSF_*
    void* lpFormat;
    DWORD cbFormat;
    void* lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

// The 16-bit BITMAP record that GetObject gives for a device bitmap.
#pragma pack(push, 1)
struct BITMAP {
    std::int16_t bmType;
    std::int16_t bmWidth;
    std::int16_t bmHeight;
    std::int16_t bmWidthBytes;
    std::uint8_t bmPlanes;
    std::uint8_t bmBitsPixel;
    std::uint32_t bmBits; // always 0: a device bitmap exposes no pixel pointer
};
#pragma pack(pop)
static_assert(sizeof(BITMAP) == 14);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD OF_READ = 0x0000;
constexpr DWORD OF_WRITE = 0x0001;
constexpr DWORD OF_CREATE = 0x1000;

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr FOURCC comptypeDIB = mmioFOURCC('D', 'I', 'B', ' ');

constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
constexpr DWORD AVISTREAMINFO_DISABLED = 0x00000001;
constexpr DWORD AVISTREAMINFO_FORMATCHANGES = 0x00010000;
constexpr DWORD AVIFILEINFO_HASINDEX = 0x00000010;
constexpr DWORD AVIFILEINFO_ISINTERLEAVED = 0x00000100;

constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x00000001;
constexpr DWORD AVICOMPRESSF_DATARATE = 0x00000002;
constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x00000004;
constexpr DWORD AVICOMPRESSF_VALID = 0x00000008;

constexpr DWORD ICMF_CHOOSE_KEYFRAME = 0x0001;
constexpr DWORD ICMF_CHOOSE_DATARATE = 0x0002;
constexpr DWORD ICMF_CHOOSE_PREVIEW = 0x0004;

constexpr unsigned DIB_RGB_COLORS = 0;
constexpr unsigned MMIO_TOUPPER = 0x0010;

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT makeAviError(int code)
{
    return static_cast<HRESULT>(0x80044000u + static_cast<unsigned>(code));
}
constexpr HRESULT AVIERR_UNSUPPORTED = makeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT = makeAviError(102);
constexpr HRESULT AVIERR_MEMORY = makeAviError(103);
constexpr HRESULT AVIERR_INTERNAL = makeAviError(104);
constexpr HRESULT AVIERR_BADFLAGS = makeAviError(105);
constexpr HRESULT AVIERR_BADPARAM = makeAviError(106);
constexpr HRESULT AVIERR_BADSIZE = makeAviError(107);
constexpr HRESULT AVIERR_BADHANDLE = makeAviError(108);
constexpr HRESULT AVIERR_FILEREAD = makeAviError(109);
constexpr HRESULT AVIERR_FILEWRITE = makeAviError(110);
constexpr HRESULT AVIERR_FILEOPEN = makeAviError(111);
constexpr HRESULT AVIERR_COMPRESSOR = makeAviError(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = makeAviError(113);
constexpr HRESULT AVIERR_READONLY = makeAviError(114);
constexpr HRESULT AVIERR_NODATA = makeAviError(115);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = makeAviError(116);
constexpr HRESULT AVIERR_CANTCOMPRESS = makeAviError(117);
constexpr HRESULT AVIERR_USERABORT = makeAviError(198);
constexpr HRESULT AVIERR_ERROR = makeAviError(199);
