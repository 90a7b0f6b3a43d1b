#include "imaging/targa.h"

#include "platform/fileptr.h"
#include "platform/prompter.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// The BMP records are written straight from the packed structures, which hold their fields in
// file order only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t kTargaHeaderBytes = 18;
constexpr std::uint64_t kBitmapHeadersBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
// Pixel values per run-length packet: the count is 7 bits, stored minus one.
constexpr std::uint64_t kMaxPixelsPerPacket = 128;
// Bitmap readers size the pixel block with signed 32-bit arithmetic; a larger BMP is refused
// before anything is written, so a small Targa cannot make a file of gigabytes.
constexpr std::uint64_t kMaxBitmapFileBytes = 0x7FFFFFFF;

// What an accepted header means for the conversion; every size is in bytes.
struct TargaLayout {
    std::uint32_t sourceRowBytes = 0;
    std::uint32_t bitmapRowBytes = 0; // source row rounded up to 32 bits
    std::uint32_t pixelBytes = 0;     // one pixel of a run-length packet
    std::uint32_t tableEntries = 0;   // colour table entries: 2 or 256 up to 8 bits, else none
    std::uint32_t mapEntryBytes = 0;
    bool greyScale = false;
    bool usesColorMap = false; // the table comes from the file's map rather than a grey ramp
    bool runLength = false;
    bool topOrigin = false;
    std::uint64_t pixelDataOffset = 0;
    std::uint64_t minimumPixelBytes = 0; // the least the pixel data can take for these dimensions
    std::uint64_t bitmapFileBytes = 0;

    std::uint64_t bitmapHeaderBytes() const { return kBitmapHeadersBytes + 4ull * tableEntries; }
};

std::optional<TargaLayout> layoutOf(const TargaHeader& header)
{
    const unsigned type = header.imageType;
    const unsigned depth = header.pixelDepth;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return std::nullopt;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return std::nullopt;
    if (header.width == 0 || header.height == 0)
        return std::nullopt;

    TargaLayout layout;
    layout.runLength = type >= 9;
    layout.greyScale = type == 3 || type == 11;
    layout.topOrigin = (header.descriptor & 0x20) != 0;
    const bool colorMapped = type == 1 || type == 9;
    // Grey levels and map indices only become BMP pixels at 1 or 8 bits: a 16-bit index or a grey
    // level with alpha has no BMP form that copying the bytes would give.
    if ((colorMapped || layout.greyScale) && depth > 8)
        return std::nullopt;
    // Run-length packets count whole pixels of at least one byte.
    if (layout.runLength && depth == 1)
        return std::nullopt;

    const std::uint32_t width = header.width;
    layout.sourceRowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
    layout.bitmapRowBytes = (layout.sourceRowBytes + 3) / 4 * 4;
    layout.pixelBytes = depth / 8;
    layout.tableEntries = depth <= 8 ? (1u << depth) : 0;

    // 15-bit entries take two bytes like 16-bit ones, so the size is rounded up to whole bytes.
    layout.mapEntryBytes = (header.colorMapEntryBits + 7u) / 8u;
    layout.usesColorMap = header.colorMapType != 0 && depth <= 8 && !layout.greyScale;
    if (layout.usesColorMap) {
        const unsigned bits = header.colorMapEntryBits;
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32)
            return std::nullopt;
    }
    const std::uint64_t mapBytes =
        header.colorMapType != 0 ? std::uint64_t{header.colorMapLength} * layout.mapEntryBytes : 0;
    layout.pixelDataOffset = kTargaHeaderBytes + header.identificationLength + mapBytes;

    const std::uint64_t pixels = std::uint64_t{width} * header.height;
    layout.minimumPixelBytes = layout.runLength
                                   ? (pixels + kMaxPixelsPerPacket - 1) / kMaxPixelsPerPacket * (1 + layout.pixelBytes)
                                   : std::uint64_t{layout.sourceRowBytes} * header.height;
    layout.bitmapFileBytes = layout.bitmapHeaderBytes() + std::uint64_t{layout.bitmapRowBytes} * header.height;
    if (layout.bitmapFileBytes > kMaxBitmapFileBytes)
        return std::nullopt;
    return layout;
}

std::uint16_t littleEndian16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// round(v * 255 / 31) for a 5-bit channel of a 16-bit map entry.
constexpr std::uint8_t expandFiveBits(unsigned value)
{
    return static_cast<std::uint8_t>((value * 255 + 15) / 31);
}

RGBQUAD quadFromMapEntry(const std::uint8_t* entry, std::uint32_t entryBytes)
{
    if (entryBytes >= 3)
        return RGBQUAD{entry[0], entry[1], entry[2], 0};
    // Blue in bits 0-4, green 5-9, red 10-14; bit 15 (attribute) is ignored.
    const unsigned value = littleEndian16(entry);
    return RGBQUAD{expandFiveBits(value & 0x1F), expandFiveBits((value >> 5) & 0x1F),
                   expandFiveBits((value >> 10) & 0x1F), 0};
}

bool seekTo(std::FILE* file, std::uint64_t offset)
{
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(file);
    if (size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

// Fills the colour table: the file's map, entry k standing for pixel value first + k, with the
// values the map does not reach left black; or a grey ramp from black to white when the file has
// no map for its indices (grey-scale images, colour-mapped ones whose map is missing).
bool readColorTable(const TargaHeader& header, const TargaLayout& layout, std::FILE* source,
                    std::array<RGBQUAD, 256>& table)
{
    if (!layout.usesColorMap) {
        for (std::uint32_t index = 0; index < layout.tableEntries; ++index) {
            const auto level = static_cast<std::uint8_t>(index * 255 / (layout.tableEntries - 1));
            table[index] = RGBQUAD{level, level, level, 0};
        }
        return true;
    }
    if (!seekTo(source, kTargaHeaderBytes + header.identificationLength))
        return false;
    for (std::uint32_t entry = 0; entry < header.colorMapLength; ++entry) {
        const std::uint32_t index = header.firstColorMapEntry + entry;
        if (index >= layout.tableEntries)
            break; // entries no pixel value can name
        std::array<std::uint8_t, 4> bytes{};
        if (std::fread(bytes.data(), 1, layout.mapEntryBytes, source) != layout.mapEntryBytes)
            return false;
        table[index] = quadFromMapEntry(bytes.data(), layout.mapEntryBytes);
    }
    return true;
}

// Reads run-length packets as one stream of pixels. A packet may run on into the next row (some
// writers do this), so its remainder is kept between calls; nothing is ever written past the
// pixels asked for.
class RunLengthReader {
public:
    RunLengthReader(std::FILE* source, std::uint32_t pixelBytes) : m_source(source), m_pixelBytes(pixelBytes) {}

    // Decodes `pixels` pixels into `out`; returns the bytes filled, short when the file ends.
    std::size_t fill(std::uint8_t* out, std::uint32_t pixels)
    {
        std::size_t filled = 0;
        while (pixels > 0) {
            if (m_remaining == 0 && !startPacket())
                return filled;
            const std::uint32_t count = std::min(m_remaining, pixels);
            const std::size_t bytes = std::size_t{count} * m_pixelBytes;
            if (m_run) {
                for (std::uint32_t pixel = 0; pixel < count; ++pixel)
                    std::memcpy(out + filled + std::size_t{pixel} * m_pixelBytes, m_value.data(), m_pixelBytes);
            } else {
                const std::size_t got = std::fread(out + filled, 1, bytes, m_source);
                if (got != bytes) {
                    // Keep only whole pixels; the caller zeroes the rest of the row.
                    return filled + got / m_pixelBytes * m_pixelBytes;
                }
            }
            filled += bytes;
            m_remaining -= count;
            pixels -= count;
        }
        return filled;
    }

private:
    bool startPacket()
    {
        const int packet = std::fgetc(m_source);
        if (packet == EOF)
            return false;
        m_run = (packet & 0x80) != 0;
        m_remaining = static_cast<std::uint32_t>(packet & 0x7F) + 1;
        if (m_run && std::fread(m_value.data(), 1, m_pixelBytes, m_source) != m_pixelBytes) {
            m_remaining = 0;
            return false;
        }
        return true;
    }

    std::FILE* m_source;
    std::uint32_t m_pixelBytes;
    std::uint32_t m_remaining = 0; // pixels left in the current packet
    bool m_run = false;
    std::array<std::uint8_t, 4> m_value{};
};

} // namespace

bool WriteBitmapHeaders(TargaHeader& header, std::FILE* source, std::FILE* destination)
{
    std::array<std::uint8_t, kTargaHeaderBytes> raw{};
    if (!seekTo(source, 0) || std::fread(raw.data(), 1, raw.size(), source) != raw.size())
        return false;
    header.identificationLength = raw[0];
    header.colorMapType = raw[1];
    header.imageType = raw[2];
    header.firstColorMapEntry = littleEndian16(&raw[3]);
    header.colorMapLength = littleEndian16(&raw[5]);
    header.colorMapEntryBits = raw[7];
    header.xOrigin = littleEndian16(&raw[8]);
    header.yOrigin = littleEndian16(&raw[10]);
    header.width = littleEndian16(&raw[12]);
    header.height = littleEndian16(&raw[14]);
    header.pixelDepth = raw[16];
    header.descriptor = raw[17];

    const std::optional<TargaLayout> layout = layoutOf(header);
    if (!layout)
        return false;
    // The header's dimensions are only believed when the file can hold their pixels: a short file
    // claiming a huge image is refused here, before its BMP is written.
    const std::optional<std::uint64_t> size = fileSize(source);
    if (!size || *size < layout->pixelDataOffset || *size - layout->pixelDataOffset < layout->minimumPixelBytes)
        return false;

    std::array<RGBQUAD, 256> table{};
    if (!readColorTable(header, *layout, source, table))
        return false;

    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42; // "BM"
    fileHeader.bfSize = static_cast<DWORD>(layout->bitmapFileBytes);
    fileHeader.bfOffBits = static_cast<DWORD>(layout->bitmapHeaderBytes());
    BITMAPINFOHEADER infoHeader{};
    infoHeader.biSize = sizeof(BITMAPINFOHEADER);
    infoHeader.biWidth = header.width;
    infoHeader.biHeight = header.height; // positive: bottom-up rows
    infoHeader.biPlanes = 1;
    infoHeader.biBitCount = header.pixelDepth;
    infoHeader.biCompression = BI_RGB;
    if (std::fwrite(&fileHeader, sizeof fileHeader, 1, destination) != 1 ||
        std::fwrite(&infoHeader, sizeof infoHeader, 1, destination) != 1 ||
        (layout->tableEntries > 0 &&
         std::fwrite(table.data(), sizeof(RGBQUAD), layout->tableEntries, destination) != layout->tableEntries))
        return false;
    return seekTo(source, layout->pixelDataOffset);
}

bool ConvertTargaRows(const TargaHeader& header, std::FILE* source, std::FILE* destination)
{
    const std::optional<TargaLayout> layout = layoutOf(header);
    if (!layout)
        return false;
    std::vector<std::uint8_t> row(layout->bitmapRowBytes);
    RunLengthReader packets(source, layout->pixelBytes);
    // Rows are decoded in file order whatever the origin; a top-first file has its rows placed
    // from the end of the bottom-up BMP backwards by seeking in the destination.
    for (std::uint32_t fileRow = 0; fileRow < header.height; ++fileRow) {
        const std::size_t filled = layout->runLength ? packets.fill(row.data(), header.width)
                                                     : std::fread(row.data(), 1, layout->sourceRowBytes, source);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(filled), row.end(), std::uint8_t{0});
        if (layout->topOrigin) {
            const std::uint64_t bitmapRow = header.height - 1u - fileRow;
            if (!seekTo(destination, layout->bitmapHeaderBytes() + bitmapRow * layout->bitmapRowBytes))
                return false;
        }
        if (std::fwrite(row.data(), 1, row.size(), destination) != row.size())
            return false;
        if (filled < layout->sourceRowBytes) {
            if (layout->runLength)
                prompter().showMessage(layout->topOrigin ? "Error decoding Targa File" : "Error");
            return false;
        }
    }
    return true;
}

int TargaToBitmapFile(const std::string& sourceName, const std::string& destinationName)
{
    FilePtr source(std::fopen(sourceName.c_str(), "rb"));
    if (source == nullptr)
        return 1;
    FilePtr destination(std::fopen(destinationName.c_str(), "wb"));
    if (destination == nullptr)
        return 2;
    TargaHeader header;
    if (!WriteBitmapHeaders(header, source.get(), destination.get()))
        return 3;
    if (!ConvertTargaRows(header, source.get(), destination.get()))
        return 4;
    // Buffered rows reach the disk only here: a full disk shows up as a failed close.
    if (!closeFile(destination))
        return 4;
    return 0;
}
