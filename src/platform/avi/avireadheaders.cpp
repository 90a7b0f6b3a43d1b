#include "platform/avi/avireadheaders.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>

namespace platform::avi {
namespace {

// A header list larger than this is not something any writer produces; refusing it keeps a
// hostile size field from turning into a large allocation.
constexpr std::uint32_t kMaxHeaderListBytes = 16u << 20;
// strf blocks hold a header and at most a 256-entry colour table or some codec data.
constexpr std::size_t kMaxFormatBytes = 1u << 20;

std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Calls visit(id, listType, body) for each chunk of `area`; listType is 0 for plain chunks and
// body excludes the list type. Stops at the first chunk that overruns the area.
template <typename Visit> void forEachChunk(std::span<const std::uint8_t> area, Visit&& visit)
{
    std::size_t offset = 0;
    while (area.size() - offset >= 8) {
        const FOURCC id = readLe32(area, offset);
        const std::uint32_t size = readLe32(area, offset + 4);
        if (size > area.size() - offset - 8)
            return;
        auto body = area.subspan(offset + 8, size);
        FOURCC listType = 0;
        if (id == mmioFOURCC('L', 'I', 'S', 'T') && body.size() >= 4) {
            listType = readLe32(body, 0);
            body = body.subspan(4);
        }
        visit(id, listType, body);
        // Chunks are padded to even sizes, but the pad byte of the last chunk may be missing: the
        // offset must not step past the end, where the unsigned distance left would wrap.
        offset = std::min<std::size_t>(offset + 8 + size + (size & 1), area.size());
    }
}

AviStreamHeader parseStreamList(std::span<const std::uint8_t> list)
{
    AviStreamHeader header;
    forEachChunk(list, [&](FOURCC id, FOURCC, std::span<const std::uint8_t> body) {
        if (id == mmioFOURCC('s', 't', 'r', 'h') && body.size() >= 48) {
            header.fccType = readLe32(body, 0);
            header.fccHandler = readLe32(body, 4);
            header.flags = readLe32(body, 8);
            header.start = readLe32(body, 28);
            header.length = readLe32(body, 32);
            header.suggestedBufferSize = readLe32(body, 36);
            header.quality = readLe32(body, 40);
            header.sampleSize = readLe32(body, 44);
        } else if (id == mmioFOURCC('s', 't', 'r', 'f') && body.size() <= kMaxFormatBytes) {
            header.format.assign(body.begin(), body.end());
        }
    });
    return header;
}

} // namespace

std::optional<BITMAPINFOHEADER> AviStreamHeader::bitmapHeader() const
{
    if (format.size() < sizeof(BITMAPINFOHEADER))
        return std::nullopt;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format.data(), sizeof header);
    if (header.biSize < sizeof header || header.biSize > format.size())
        return std::nullopt;
    return header;
}

std::vector<AviStreamHeader> readAviStreamHeaders(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::uint8_t riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff))
        return {};
    if (readLe32(riff, 0) != mmioFOURCC('R', 'I', 'F', 'F') || readLe32(riff, 8) != mmioFOURCC('A', 'V', 'I', ' '))
        return {};
    // The header list is the first list of the form; a few leading chunks (JUNK) are tolerated.
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < 8 && offset + 12 <= fileSize; ++chunk) {
        std::uint8_t head[12];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return {};
        const std::uint32_t size = readLe32(head, 4);
        if (readLe32(head, 0) == mmioFOURCC('L', 'I', 'S', 'T') &&
            readLe32(head, 8) == mmioFOURCC('h', 'd', 'r', 'l')) {
            if (size < 4 || size > kMaxHeaderListBytes || offset + 8 + size > fileSize)
                return {};
            std::vector<std::uint8_t> list(size - 4);
            if (!in.read(reinterpret_cast<char*>(list.data()), static_cast<std::streamsize>(list.size())))
                return {};
            std::vector<AviStreamHeader> streams;
            forEachChunk(list, [&](FOURCC id, FOURCC listType, std::span<const std::uint8_t> body) {
                if (id == mmioFOURCC('L', 'I', 'S', 'T') && listType == mmioFOURCC('s', 't', 'r', 'l'))
                    streams.push_back(parseStreamList(body));
            });
            return streams;
        }
        offset += 8 + std::uint64_t{size} + (size & 1);
    }
    return {};
}

} // namespace platform::avi
