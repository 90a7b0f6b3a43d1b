#include "imaging/bitmapfile.h"

#include "imaging/jpeg.h"
#include "imaging/targa.h"
#include "platform/fileptr.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace {

constexpr std::uint64_t kFileHeaderBytes = sizeof(BITMAPFILEHEADER);
constexpr DWORD kCoreHeaderBytes = 12; // the OS/2 header: 16-bit sides, 3-byte colour entries
constexpr DWORD kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr DWORD kLargestHeaderBytes = 124; // BITMAPV5HEADER; V2, V3 and V4 lie in between
// A 40-byte header with BI_BITFIELDS is followed by the three colour masks; the longer headers
// hold them at the same file offsets.
constexpr std::uint64_t kMaskOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr std::uint64_t kMaskBytes = 12;
constexpr DWORD kMaxColors = 256;
// Every header, mask and colour-table byte lies within this many bytes of the start of a file.
constexpr std::uint64_t kPrefixBytes = kFileHeaderBytes + kLargestHeaderBytes + kMaskBytes + kMaxColors * 4;

// An RLE stream can describe far more pixels than it has bytes (a delta skips any distance), so
// its header alone cannot be trusted with the size of the decoded block. Real encoders need at
// least two bytes per 255 pixels or per row, far below this ratio; the floor keeps small
// sparse images loadable.
constexpr std::int64_t kRleMaxExpansion = 1024;
constexpr std::int64_t kRleFloorBytes = std::int64_t{1} << 20;

std::uint16_t read16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t read32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int64_t rowBytes(std::int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// One colour channel of a BI_BITFIELDS pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maximum = 0;

    explicit Channel(std::uint32_t channelMask = 0) : mask(channelMask)
    {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    // Contiguous masks only: a mask with holes has no sensible channel value.
    bool valid() const { return mask == 0 || (maximum & (maximum + 1)) == 0; }
    // Scaled to 0..255, so that the channel's full value is 255 whatever its width.
    std::uint8_t value(std::uint32_t pixel) const
    {
        if (mask == 0)
            return 0;
        const std::uint64_t raw = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((raw * 255 + maximum / 2) / maximum);
    }
};

// What the headers of a file describe, checked against the file's size.
struct FileLayout {
    BITMAPINFOHEADER header{}; // the plain 40-byte header the blocks will carry
    std::vector<RGBQUAD> colors;
    // The sides as the file gives them (rows positive), also when they pass what the program
    // draws; width and height below are set only for sides it takes.
    std::int64_t fileWidth = 0;
    std::int64_t fileHeight = 0;
    int width = 0;
    int height = 0; // rows, positive
    bool topDown = false;
    int bitCount = 0; // as stored in the file
    DWORD compression = BI_RGB;
    Channel red, green, blue;
    bool convertBitfields = false; // masks other than the plain ones: convert to 24 bits
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
    std::int64_t outBytes = 0;
};

bool bitCountFits(int bitCount, DWORD compression, bool coreHeader, bool topDown)
{
    switch (compression) {
    case BI_RGB:
        if (coreHeader)
            return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    case BI_RLE8:
        return bitCount == 8 && !topDown && !coreHeader;
    case BI_RLE4:
        return bitCount == 4 && !topDown && !coreHeader;
    case BI_BITFIELDS:
        return (bitCount == 16 || bitCount == 32) && !coreHeader;
    default:
        return false; // embedded JPEG or PNG, alpha bit fields: not read here
    }
}

bool plainMasks(const FileLayout& layout)
{
    if (layout.bitCount == 16)
        return layout.red.mask == 0x7C00 && layout.green.mask == 0x03E0 && layout.blue.mask == 0x001F;
    return layout.red.mask == 0xFF0000 && layout.green.mask == 0x00FF00 && layout.blue.mask == 0x0000FF;
}

// What the headers say about a file.
enum class HeaderCheck { Valid, Invalid, SidesTooLarge };

// Whether `rows` rows of `bytesPerRow` bytes fit in `limit` bytes, without forming a product
// that sides of up to 2^31 pixels would overflow.
bool rowsFit(std::int64_t bytesPerRow, std::int64_t rows, std::uint64_t limit)
{
    return static_cast<std::uint64_t>(bytesPerRow) <= limit / static_cast<std::uint64_t>(rows);
}

// Reads and checks the headers from the first bytes of the file (`prefix`, all of it when the
// file is shorter than kPrefixBytes). Invalid for anything this reader does not take. A file
// that would be taken but for a side beyond what the program draws is SidesTooLarge: every other
// check, the file's length for its pixels included, is made first, so that a damaged header is
// still called invalid.
HeaderCheck parseHeaders(const std::vector<std::uint8_t>& prefix, std::uint64_t fileSize, FileLayout& layout)
{
    constexpr HeaderCheck kInvalid = HeaderCheck::Invalid;
    const std::uint8_t* file = prefix.data();
    const std::uint64_t have = prefix.size();
    if (have < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M')
        return kInvalid;
    const DWORD offBits = read32(file + 10);
    const DWORD headerBytes = read32(file + kFileHeaderBytes);
    const std::uint8_t* info = file + kFileHeaderBytes;
    const bool core = headerBytes == kCoreHeaderBytes;
    if (!core && (headerBytes < kInfoHeaderBytes || headerBytes > kLargestHeaderBytes))
        return kInvalid;
    if (have < kFileHeaderBytes + headerBytes)
        return kInvalid;

    std::int64_t width = 0;
    std::int64_t height = 0;
    WORD planes = 0;
    DWORD clrUsed = 0;
    BITMAPINFOHEADER& out = layout.header;
    if (core) {
        width = read16(info + 4);
        height = read16(info + 6);
        planes = read16(info + 8);
        layout.bitCount = read16(info + 10);
    } else {
        width = static_cast<LONG>(read32(info + 4));
        height = static_cast<LONG>(read32(info + 8));
        planes = read16(info + 12);
        layout.bitCount = read16(info + 14);
        layout.compression = read32(info + 16);
        out.biXPelsPerMeter = static_cast<LONG>(read32(info + 24));
        out.biYPelsPerMeter = static_cast<LONG>(read32(info + 28));
        clrUsed = read32(info + 32);
        out.biClrImportant = read32(info + 36);
    }
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (planes != 1 || width <= 0 || height == 0)
        return kInvalid;
    if (!bitCountFits(layout.bitCount, layout.compression, core, layout.topDown) || clrUsed > kMaxColors)
        return kInvalid;
    layout.fileWidth = width;
    layout.fileHeight = height;
    const bool sidesFit = width <= DisplayBitmap::kMaxSide && height <= DisplayBitmap::kMaxSide;
    const bool paletted = layout.bitCount <= 8;
    const DWORD fullTable = paletted ? DWORD{1} << layout.bitCount : 0;

    std::uint64_t tableStart = kFileHeaderBytes + headerBytes;
    if (layout.compression == BI_BITFIELDS) {
        if (have < kMaskOffset + kMaskBytes)
            return kInvalid;
        layout.red = Channel(read32(file + kMaskOffset));
        layout.green = Channel(read32(file + kMaskOffset + 4));
        layout.blue = Channel(read32(file + kMaskOffset + 8));
        const std::uint64_t limit = layout.bitCount == 16 ? 0xFFFF : 0xFFFFFFFF;
        for (const Channel* channel : {&layout.red, &layout.green, &layout.blue})
            if (!channel->valid() || channel->mask > limit)
                return kInvalid;
        if (headerBytes == kInfoHeaderBytes)
            tableStart += kMaskBytes;
        layout.convertBitfields = !plainMasks(layout);
    }

    // The entries the file holds, and those kept: a table longer than the depth can index is
    // cut to what the pixels can reach. Without a count (always so under the OS/2 header) the
    // table fills the space up to the pixels, at most the full table: writers that leave the
    // count 0 but store a short table say where the pixels start.
    const std::uint64_t entryBytes = core ? 3 : 4;
    DWORD entries = clrUsed != 0 ? clrUsed : fullTable;
    if (clrUsed == 0 && offBits > tableStart) {
        const std::uint64_t room = (offBits - tableStart) / entryBytes;
        if (room > 0 && room < entries)
            entries = static_cast<DWORD>(room);
    }
    const std::uint64_t tableEnd = tableStart + entries * entryBytes;
    if (tableEnd > have)
        return kInvalid;
    const DWORD kept = paletted ? std::min(entries, fullTable) : entries;
    layout.colors.resize(kept);
    for (DWORD i = 0; i < kept; ++i) {
        const std::uint8_t* entry = file + tableStart + i * entryBytes;
        layout.colors[i] = RGBQUAD{entry[0], entry[1], entry[2], core ? std::uint8_t{0} : entry[3]};
    }

    // Pixels start where the file header says, unless that points into the headers or past the
    // end (writers that leave bfOffBits 0): then straight after the colour table.
    layout.dataOffset = offBits >= tableEnd && offBits < fileSize ? offBits : tableEnd;
    if (layout.dataOffset >= fileSize)
        return kInvalid;
    const std::uint64_t available = fileSize - layout.dataOffset;

    int outBitCount = layout.bitCount;
    if (layout.convertBitfields)
        outBitCount = 24;
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    // Sides up to 2^31 and 32 bits a pixel: a row's bytes fit 64 bits, the whole image may not.
    if (rle) {
        // Streams beyond 2^40 bytes count as that long, which keeps the bound within 64 bits.
        const auto streamBytes = static_cast<std::int64_t>(std::min(available, std::uint64_t{1} << 40));
        const auto decodedLimit = static_cast<std::uint64_t>(std::max(kRleFloorBytes, streamBytes * kRleMaxExpansion));
        if (!rowsFit(rowBytes(width, outBitCount), height, decodedLimit))
            return kInvalid;
    } else if (!rowsFit(rowBytes(width, layout.bitCount), height, available)) {
        return kInvalid;
    }
    if (!sidesFit)
        return HeaderCheck::SidesTooLarge;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.outBytes = rowBytes(layout.width, outBitCount) * layout.height;
    if (layout.outBytes > std::numeric_limits<LONG>::max())
        return kInvalid;
    layout.dataBytes =
        rle ? available : static_cast<std::uint64_t>(rowBytes(layout.width, layout.bitCount) * layout.height);

    out.biSize = kInfoHeaderBytes;
    out.biWidth = layout.width;
    out.biHeight = layout.height;
    out.biPlanes = 1;
    out.biBitCount = static_cast<WORD>(outBitCount);
    out.biCompression = BI_RGB;
    out.biSizeImage = static_cast<DWORD>(layout.outBytes);
    out.biClrUsed = kept;
    if (out.biClrImportant > kept)
        out.biClrImportant = 0;
    return HeaderCheck::Valid;
}

void flipRows(std::vector<std::uint8_t>& bits, std::int64_t rowSize, int height)
{
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bits.begin() + top * rowSize, bits.begin() + (top + 1) * rowSize,
                         bits.begin() + bottom * rowSize);
}

void convertBitfieldRows(const std::vector<std::uint8_t>& source, const FileLayout& layout,
                         std::vector<std::uint8_t>& bits)
{
    const std::int64_t sourceRow = rowBytes(layout.width, layout.bitCount);
    const std::int64_t outRow = rowBytes(layout.width, 24);
    const int pixelBytes = layout.bitCount / 8;
    for (int stored = 0; stored < layout.height; ++stored) {
        const std::uint8_t* in = source.data() + stored * sourceRow;
        const int row = layout.topDown ? layout.height - 1 - stored : stored;
        std::uint8_t* out = bits.data() + row * outRow;
        for (int x = 0; x < layout.width; ++x, in += pixelBytes, out += 3) {
            const std::uint32_t pixel = pixelBytes == 2 ? read16(in) : read32(in);
            out[0] = layout.blue.value(pixel);
            out[1] = layout.green.value(pixel);
            out[2] = layout.red.value(pixel);
        }
    }
}

// Decodes RLE8 or RLE4 into zeroed bottom-up rows of 8 or 4 bits. Pixels the stream never
// reaches keep index 0; anything that would land outside the image is dropped, and the stream
// may end early (a missing end-of-bitmap code is not an error).
void decodeRle(const std::vector<std::uint8_t>& stream, const FileLayout& layout, std::vector<std::uint8_t>& bits)
{
    const bool fourBits = layout.compression == BI_RLE4;
    const std::int64_t rowSize = rowBytes(layout.width, layout.bitCount);
    // 64-bit positions: runs and deltas may push them far past the image before a row ends.
    std::int64_t x = 0;
    std::int64_t y = 0;
    const auto put = [&](std::uint8_t index) {
        if (x < layout.width && y < layout.height) {
            std::uint8_t& byte = bits[static_cast<std::size_t>(y * rowSize + (fourBits ? x / 2 : x))];
            if (!fourBits)
                byte = index;
            else if (x % 2 == 0)
                byte = static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
            else
                byte = static_cast<std::uint8_t>((byte & 0xF0) | (index & 0x0F));
        }
        ++x;
    };
    // In RLE4 a byte holds two pixels, the first in its high nibble.
    const auto pixelOf = [&](std::uint8_t value, int i) {
        if (!fourBits)
            return value;
        return static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F);
    };

    std::size_t at = 0;
    const std::size_t size = stream.size();
    while (at + 2 <= size && y < layout.height) {
        const int count = stream[at];
        const std::uint8_t value = stream[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(pixelOf(value, i));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta: right and up (up is the next stored row)
            if (at + 2 > size)
                break;
            x += stream[at];
            y += stream[at + 1];
            at += 2;
        } else { // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t runBytes = fourBits ? (value + 1u) / 2 : value;
            for (int i = 0; i < value && at + static_cast<std::size_t>(fourBits ? i / 2 : i) < size; ++i)
                put(pixelOf(stream[at + static_cast<std::size_t>(fourBits ? i / 2 : i)], i));
            at += runBytes + (runBytes % 2);
        }
    }
}

bool readExactly(std::ifstream& file, std::uint64_t offset, std::uint8_t* into, std::uint64_t count)
{
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return file.good() || (file.eof() && static_cast<std::uint64_t>(file.gcount()) == count);
}

bool readPixels(std::ifstream& file, const FileLayout& layout, std::vector<std::uint8_t>& bits)
{
    const auto outBytes = static_cast<std::size_t>(layout.outBytes);
    if (layout.compression == BI_RGB || (layout.compression == BI_BITFIELDS && !layout.convertBitfields)) {
        // Plain rows go straight into the pixel block: the load needs the file size once.
        bits.resize(outBytes);
        if (!readExactly(file, layout.dataOffset, bits.data(), outBytes))
            return false;
        if (layout.topDown)
            flipRows(bits, rowBytes(layout.width, layout.bitCount), layout.height);
        return true;
    }
    std::vector<std::uint8_t> source(static_cast<std::size_t>(layout.dataBytes));
    if (!readExactly(file, layout.dataOffset, source.data(), source.size()))
        return false;
    bits.assign(outBytes, 0);
    if (layout.compression == BI_BITFIELDS)
        convertBitfieldRows(source, layout, bits);
    else
        decodeRle(source, layout, bits);
    return true;
}

enum class ReadOutcome { Loaded, CannotOpen, Invalid, SidesTooLarge };

// `layout` keeps what the headers said, for the message about sides too large.
ReadOutcome readFile(const std::string& name, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits,
                     FileLayout& layout)
{
    std::error_code error;
    // The system would open the name only up to a NUL byte: another file than the one named.
    if (name.find('\0') != std::string::npos || !std::filesystem::is_regular_file(name, error))
        return ReadOutcome::CannotOpen;
    const std::uint64_t fileSize = std::filesystem::file_size(name, error);
    if (error)
        return ReadOutcome::CannotOpen;
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return ReadOutcome::CannotOpen;

    std::vector<std::uint8_t> prefix(static_cast<std::size_t>(std::min(fileSize, kPrefixBytes)));
    if (!readExactly(file, 0, prefix.data(), prefix.size()))
        return ReadOutcome::Invalid;
    const HeaderCheck check = parseHeaders(prefix, fileSize, layout);
    if (check == HeaderCheck::SidesTooLarge)
        return ReadOutcome::SidesTooLarge;
    if (check != HeaderCheck::Valid)
        return ReadOutcome::Invalid;
    if (!readPixels(file, layout, bits))
        return ReadOutcome::Invalid;

    info.resize(kInfoHeaderBytes + layout.colors.size() * sizeof(RGBQUAD));
    std::memcpy(info.data(), &layout.header, kInfoHeaderBytes);
    if (!layout.colors.empty())
        std::memcpy(info.data() + kInfoHeaderBytes, layout.colors.data(), layout.colors.size() * sizeof(RGBQUAD));
    return ReadOutcome::Loaded;
}

int bitCountForColors(int colors)
{
    switch (colors) {
    case 2:
        return 1;
    case 16:
        return 4;
    case 256:
        return 8;
    default:
        return 24;
    }
}

} // namespace

LONG BytesPerRow(LONG bits)
{
    return ((bits + 31) / 32) * 4;
}

int ColorsForBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

void InitBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, int colors)
{
    BITMAP record{};
    header = BITMAPINFOHEADER{};
    header.biSize = kInfoHeaderBytes;
    if (GetObject(bitmap, sizeof record, &record) != 0) {
        header.biWidth = record.bmWidth;
        header.biHeight = record.bmHeight;
    } else if (bitmap != nullptr) {
        // The 16-bit record cannot hold the row bytes of a bitmap wider than 10922 pixels; such a
        // bitmap is still read back whole.
        header.biWidth = bitmap->width();
        header.biHeight = bitmap->height();
    }
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCountForColors(colors));
    header.biCompression = BI_RGB;
    // 64-bit: a 32767-pixel-wide 24-bit row is 98304 bytes, and enough of them pass a LONG (the
    // count still fits the DWORD; GetDIBSizes refuses what a LONG cannot carry).
    header.biSizeImage =
        static_cast<DWORD>(rowBytes(header.biWidth, header.biBitCount) * std::int64_t{header.biHeight});
}

void GetDIBSizes(HBITMAP bitmap, int colors, int& infoSize, LONG& imageSize)
{
    BITMAPINFOHEADER header{};
    InitBitmapInfoHeader(bitmap, header, colors);
    infoSize = static_cast<int>(kInfoHeaderBytes);
    if (header.biBitCount != 24)
        infoSize += static_cast<int>(sizeof(RGBQUAD)) << header.biBitCount;
    imageSize = header.biSizeImage <= static_cast<DWORD>(std::numeric_limits<LONG>::max())
                    ? static_cast<LONG>(header.biSizeImage)
                    : 0;
}

bool GetDIB(HBITMAP bitmap, HPALETTE palette, void* info, void* bits, int colors)
{
    auto* bitmapInfo = static_cast<BITMAPINFO*>(info);
    InitBitmapInfoHeader(bitmap, bitmapInfo->bmiHeader, colors);
    const unsigned lines = static_cast<unsigned>(bitmapInfo->bmiHeader.biHeight) & 0xFFFF;
    return GetDIBits(bitmap, palette, 0, lines, bits, bitmapInfo, DIB_RGB_COLORS) != 0;
}

bool ReadBitmapFile(const std::string& name, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits,
                    int& infoSize, LONG& imageSize)
{
    std::vector<std::uint8_t>().swap(info);
    std::vector<std::uint8_t>().swap(bits);
    infoSize = 0;
    imageSize = 0;
    ReadOutcome outcome = ReadOutcome::Invalid;
    FileLayout layout;
    try {
        outcome = readFile(name, info, bits, layout);
    } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(info);
        std::vector<std::uint8_t>().swap(bits);
        prompter().showMessage("Not enough memory to load " + name);
        return false;
    }
    if (outcome != ReadOutcome::Loaded) {
        std::vector<std::uint8_t>().swap(info);
        std::vector<std::uint8_t>().swap(bits);
        switch (outcome) {
        case ReadOutcome::CannotOpen:
            prompter().showMessage("Cannot open " + name);
            break;
        case ReadOutcome::SidesTooLarge: {
            const std::string largest = std::to_string(DisplayBitmap::kMaxSide);
            prompter().showMessage(name + " is " + std::to_string(layout.fileWidth) + " x " +
                                   std::to_string(layout.fileHeight) + " pixels; images up to " + largest + " x " +
                                   largest + " pixels can be used.");
            break;
        }
        default:
            prompter().showMessage(name + " is an Invalid Windows Bitmap");
        }
        return false;
    }
    infoSize = static_cast<int>(info.size());
    imageSize = static_cast<LONG>(bits.size());
    return true;
}

std::string upperCaseExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = fileName.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

bool hasImageExtension(const std::string& fileName)
{
    const std::string extension = upperCaseExtension(fileName);
    return extension == ".BMP" || extension == ".JPG" || extension == ".TGA";
}

bool ReadBitmapImage(std::span<const std::uint8_t> head, std::vector<std::uint8_t>&& rows,
                     std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits, int& infoSize, LONG& imageSize)
{
    std::vector<std::uint8_t>().swap(info);
    std::vector<std::uint8_t>().swap(bits);
    infoSize = 0;
    imageSize = 0;
    FileLayout layout;
    const std::vector<std::uint8_t> prefix(head.begin(), head.end());
    // The same checks and the same blocks as the file reader: only plain rows are taken, which
    // is all that the decoders write.
    if (parseHeaders(prefix, head.size() + rows.size(), layout) != HeaderCheck::Valid || layout.compression != BI_RGB ||
        layout.topDown || layout.dataOffset != head.size() || static_cast<std::uint64_t>(layout.outBytes) > rows.size())
        return false;
    rows.resize(static_cast<std::size_t>(layout.outBytes));
    info.resize(kInfoHeaderBytes + layout.colors.size() * sizeof(RGBQUAD));
    std::memcpy(info.data(), &layout.header, kInfoHeaderBytes);
    if (!layout.colors.empty())
        std::memcpy(info.data() + kInfoHeaderBytes, layout.colors.data(), layout.colors.size() * sizeof(RGBQUAD));
    bits = std::move(rows);
    infoSize = static_cast<int>(info.size());
    imageSize = static_cast<LONG>(bits.size());
    return true;
}

namespace {

// A Targa file converted into memory as TargaToBitmapFile would write it.
bool convertTarga(const std::string& name, std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& rows)
{
    FilePtr source(std::fopen(name.c_str(), "rb"));
    if (source == nullptr)
        return false;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (memory == nullptr)
        return false;
    TargaHeader header;
    const bool converted =
        WriteBitmapHeaders(header, source.get(), memory) && ConvertTargaRows(header, source.get(), memory);
    const bool closed = std::fclose(memory) == 0;
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!converted || !closed || size < kFileHeaderBytes)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    const std::size_t offset = std::min<std::size_t>(read32(bytes + 10), size);
    head.assign(bytes, bytes + offset);
    rows.assign(bytes + offset, bytes + size);
    return true;
}

} // namespace

bool DecodeToBitmap(const std::string& source, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& bits,
                    int& infoSize, LONG& imageSize, TextLabel* label)
{
    // Decoded into blocks of their own: a failure leaves the caller's as they were.
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> newInfo;
    std::vector<std::uint8_t> newBits;
    int newInfoSize = 0;
    LONG newImageSize = 0;
    const std::string extension = upperCaseExtension(source);
    bool decoded = false;
    try {
        if (extension == ".JPG") {
            if (label != nullptr)
                label->setText("Decoding JPEG file.");
            decoded = DecodeJpegImage(source, head, rows) &&
                      ReadBitmapImage(head, std::move(rows), newInfo, newBits, newInfoSize, newImageSize);
            if (label != nullptr)
                label->setText(decoded ? std::string() : std::string("Unable to Decode JPEG."));
        } else if (extension == ".TGA") {
            decoded = convertTarga(source, head, rows) &&
                      ReadBitmapImage(head, std::move(rows), newInfo, newBits, newInfoSize, newImageSize);
            if (!decoded && label != nullptr)
                label->setText("Unable to Decode TGA.");
        }
    } catch (const std::bad_alloc&) {
        prompter().showMessage("Not enough memory to load " + source);
        return false;
    }
    if (!decoded)
        return false;
    info.swap(newInfo);
    bits.swap(newBits);
    infoSize = newInfoSize;
    imageSize = newImageSize;
    return true;
}

bool DecodeToBitmapFile(const std::string& source, const std::string& destination, TextLabel* label)
{
    const std::string extension = upperCaseExtension(source);
    if (extension == ".JPG") {
        if (label != nullptr)
            label->setText("Decoding JPEG file.");
        const bool decoded = DecodeJpeg(source, destination);
        if (label != nullptr)
            label->setText(decoded ? std::string() : std::string("Unable to Decode JPEG."));
        return decoded;
    }
    if (extension == ".TGA") {
        const bool converted = TargaToBitmapFile(source, destination) == 0;
        if (!converted && label != nullptr)
            label->setText("Unable to Decode TGA.");
        return converted;
    }
    return false;
}
