#include "platform/avi/aviwritefinish.h"

#include "platform/avi/fileblocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::avi {
namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC kJunk = mmioFOURCC('J', 'U', 'N', 'K');
constexpr FOURCC kAviForm = mmioFOURCC('A', 'V', 'I', ' ');
constexpr FOURCC kAviExtension = mmioFOURCC('A', 'V', 'I', 'X');
constexpr FOURCC kHeaderList = mmioFOURCC('h', 'd', 'r', 'l');
constexpr FOURCC kStreamList = mmioFOURCC('s', 't', 'r', 'l');
constexpr FOURCC kMainHeader = mmioFOURCC('a', 'v', 'i', 'h');
constexpr FOURCC kStreamHeader = mmioFOURCC('s', 't', 'r', 'h');
constexpr FOURCC kMovieList = mmioFOURCC('m', 'o', 'v', 'i');
constexpr FOURCC kOpenDmlList = mmioFOURCC('o', 'd', 'm', 'l');
constexpr FOURCC kOpenDmlHeader = mmioFOURCC('d', 'm', 'l', 'h');
constexpr FOURCC kLegacyIndex = mmioFOURCC('i', 'd', 'x', '1');

// Offsets of the fields in the data of 'avih' and 'strh'.
constexpr std::uint64_t kMicroSecPerFrame = 0;
constexpr std::uint64_t kMainFlags = 12;
constexpr std::uint64_t kTotalFrames = 16;
constexpr std::uint64_t kStreamFlags = 8;
constexpr std::uint64_t kStreamScale = 20;
constexpr std::uint64_t kStreamRate = 24;
constexpr std::uint64_t kStreamLength = 32;
constexpr std::uint64_t kStreamQuality = 40;
constexpr std::uint64_t kStreamSampleSize = 44;

constexpr DWORD kHasIndex = 0x10;
constexpr DWORD kMustUseIndex = 0x20;
constexpr DWORD kIndexKeyFrame = 0x10;
constexpr DWORD kIndexNoTime = 0x100;
constexpr DWORD kKeptStreamFlags = AVISTREAMINFO_DISABLED | AVISTREAMINFO_FORMATCHANGES;
constexpr int kMaxDepth = 4;

// Where the header values live in a file the muxer wrote.
struct HeaderLayout {
    std::uint64_t fileSize = 0;
    std::uint32_t formSize = 0; // as the first 'RIFF' says; 0 while the muxer never closed it
    bool formClosed = false;
    std::uint64_t mainHeader = 0;             // data of 'avih'
    std::vector<std::uint64_t> streamHeaders; // data of each stream's 'strh', in file order
    std::uint64_t openDmlTag = 0;             // the 'JUNK' (or 'LIST') tag around 'odml'
    std::uint64_t openDmlHeader = 0;          // data of 'dmlh'
    std::uint64_t movieTag = 0;               // the first part's 'LIST' tag of 'movi'
};

class HeaderReader {
public:
    HeaderReader(int fd, HeaderLayout& layout) : m_fd(fd), m_layout(layout) {}

    bool read()
    {
        struct stat status {};
        if (fstat(m_fd, &status) != 0)
            return false;
        m_layout.fileSize = static_cast<std::uint64_t>(status.st_size);
        std::uint32_t form[3] = {};
        if (!readBlockAt(m_fd, 0, form, sizeof form) || form[0] != kRiff || form[2] != kAviForm)
            return false;
        m_layout.formSize = form[1];
        m_layout.formClosed = form[1] >= 4 && 8 + std::uint64_t{form[1]} <= m_layout.fileSize;
        const std::uint64_t end = m_layout.formClosed ? 8 + std::uint64_t{form[1]} : m_layout.fileSize;
        walk(12, end, 0);
        return m_layout.mainHeader != 0 && m_layout.movieTag != 0;
    }

private:
    void walk(std::uint64_t begin, std::uint64_t end, int depth)
    {
        std::uint64_t at = begin;
        while (at + 8 <= end) {
            std::uint32_t header[2] = {};
            if (!readBlockAt(m_fd, at, header, sizeof header))
                return;
            const FOURCC id = header[0];
            const std::uint64_t data = at + 8;
            const std::uint64_t dataEnd = data + header[1];
            FOURCC type = 0;
            if ((id == kList || id == kJunk) && header[1] >= 4 && !readU32At(m_fd, data, type))
                return;
            if (id == kList && type == kMovieList && depth == 0) {
                // Its size may not be written yet: nothing after it belongs to the header.
                m_layout.movieTag = at;
                return;
            }
            if (dataEnd > end)
                return;
            if (type == kOpenDmlList) {
                m_layout.openDmlTag = at;
                FOURCC inner = 0;
                if (header[1] >= 12 && readU32At(m_fd, data + 4, inner) && inner == kOpenDmlHeader)
                    m_layout.openDmlHeader = data + 12;
            } else if (id == kList && (type == kHeaderList || type == kStreamList) && depth < kMaxDepth) {
                const std::size_t streamsBefore = m_layout.streamHeaders.size();
                walk(data + 4, dataEnd, depth + 1);
                // One header a stream, however many a damaged list holds.
                if (type == kStreamList && m_layout.streamHeaders.size() > streamsBefore + 1)
                    m_layout.streamHeaders.resize(streamsBefore + 1);
            } else if (id == kMainHeader && m_layout.mainHeader == 0 && header[1] >= 40) {
                m_layout.mainHeader = data;
            } else if (id == kStreamHeader && header[1] >= 48) {
                m_layout.streamHeaders.push_back(data);
            }
            at = dataEnd + (header[1] & 1);
        }
    }

    int m_fd;
    HeaderLayout& m_layout;
};

// Reads the chunk headers of a 'movi' list in order, through a window of the file, so that a list
// of millions of empty chunks costs a few large reads rather than one each.
class ChunkCursor {
public:
    struct Chunk {
        std::uint64_t offset = 0; // of the chunk's id
        FOURCC id = 0;
        std::uint32_t size = 0;
        std::uint64_t end() const { return offset + 8 + size + (size & 1); }
    };

    ChunkCursor(int fd, std::uint64_t begin, std::uint64_t end) : m_fd(fd), m_at(begin), m_end(end) {}

    std::uint64_t position() const { return m_at; }

    // The next chunk that lies whole before the end; false at the end or at a broken chunk.
    bool next(Chunk& chunk)
    {
        std::uint32_t header[2] = {};
        if (m_at + 8 > m_end || !headerAt(m_at, header))
            return false;
        chunk.offset = m_at;
        chunk.id = header[0];
        chunk.size = header[1];
        if (chunk.end() > m_end)
            return false;
        m_at = chunk.end();
        return true;
    }

private:
    static constexpr std::size_t kWindowBytes = 1 << 20;

    bool headerAt(std::uint64_t offset, std::uint32_t (&header)[2])
    {
        if (offset < m_windowStart || offset + 8 > m_windowStart + m_window.size()) {
            m_windowStart = offset;
            const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, m_end - offset));
            m_window.resize(bytes);
            if (!readBlockAt(m_fd, offset, m_window.data(), bytes)) {
                m_window.clear();
                return false;
            }
        }
        std::memcpy(header, m_window.data() + (offset - m_windowStart), sizeof header);
        return true;
    }

    int m_fd;
    std::uint64_t m_at;
    std::uint64_t m_end;
    std::uint64_t m_windowStart = 0;
    std::vector<std::uint8_t> m_window;
};

enum class ChunkKind { Picture, Sound, Palette, Other, Foreign };

// What a 'movi' chunk is: a sample of one of the streams, a palette change, an index or filler
// that the muxer also puts there, or something it never writes (a broken file: stop there).
ChunkKind kindOf(FOURCC id, std::size_t streamCount, std::size_t& stream)
{
    const char c[4] = {static_cast<char>(id & 0xFF), static_cast<char>((id >> 8) & 0xFF),
                       static_cast<char>((id >> 16) & 0xFF), static_cast<char>((id >> 24) & 0xFF)};
    if (id == kJunk || (c[0] == 'i' && c[1] == 'x'))
        return ChunkKind::Other;
    if (c[0] < '0' || c[0] > '9' || c[1] < '0' || c[1] > '9')
        return ChunkKind::Foreign;
    stream = static_cast<std::size_t>((c[0] - '0') * 10 + (c[1] - '0'));
    if (stream >= streamCount)
        return ChunkKind::Foreign;
    if (c[2] == 'd' && (c[3] == 'b' || c[3] == 'c'))
        return ChunkKind::Picture;
    if (c[2] == 'w' && (c[3] == 'b' || c[3] == 'c'))
        return ChunkKind::Sound;
    if (c[2] == 'p' && c[3] == 'c')
        return ChunkKind::Palette;
    return ChunkKind::Foreign;
}

// Samples counted per stream while walking what is kept.
struct StreamTally {
    std::uint64_t chunks = 0; // pictures, or sound chunks
    std::uint64_t bytes = 0;
};

class MovieRepair {
public:
    MovieRepair(int fd, std::span<const WrittenStream> streams, const HeaderLayout& layout)
        : m_fd(fd), m_streams(streams), m_layout(layout), m_tallies(streams.size())
    {}

    bool run() { return m_layout.formClosed ? keepClosedParts() : closeFirstPart(); }

private:
    // The muxer closes the first part (and each later one) when the movie passes 1 GiB; every
    // closed part carries its own index, so the broken last part is simply cut off.
    bool keepClosedParts()
    {
        std::uint64_t keptEnd = 8 + std::uint64_t{m_layout.formSize};
        std::vector<std::uint64_t> movieTags = {m_layout.movieTag};
        while (keptEnd + 24 <= m_layout.fileSize) {
            std::uint32_t part[5] = {}; // 'RIFF' size 'AVIX' 'LIST' size, then 'movi'
            if (!readBlockAt(m_fd, keptEnd, part, sizeof part) || part[0] != kRiff || part[2] != kAviExtension)
                break;
            const std::uint64_t partEnd = keptEnd + 8 + std::uint64_t{part[1]};
            if (part[1] < 4 || partEnd > m_layout.fileSize)
                break;
            movieTags.push_back(keptEnd + 12);
            keptEnd = partEnd;
        }
        if (ftruncate(m_fd, static_cast<off_t>(keptEnd)) != 0)
            return false;
        std::uint64_t firstPartFrames = 0;
        for (std::size_t part = 0; part < movieTags.size(); ++part) {
            std::uint32_t list[3] = {};
            if (!readBlockAt(m_fd, movieTags[part], list, sizeof list) || list[0] != kList || list[2] != kMovieList)
                return false;
            const std::uint64_t begin = movieTags[part] + 12;
            ChunkCursor cursor(m_fd, begin, std::min(movieTags[part] + 8 + list[1], keptEnd));
            tally(cursor);
            if (part == 0)
                firstPartFrames = mostPictures();
        }
        bool written = writeLengths(firstPartFrames);
        if (movieTags.size() > 1 && m_layout.openDmlTag != 0) {
            written = writeU32At(m_fd, m_layout.openDmlTag, kList) && written;
            if (m_layout.openDmlHeader != 0)
                written = writeU32At(m_fd, m_layout.openDmlHeader, clampToDword(mostPictures())) && written;
        }
        return written;
    }

    // The usual case: the first part never got its sizes and index. Whole chunks stay, the list
    // and the form are closed after them, and the index is added when the disk has room for it.
    bool closeFirstPart()
    {
        const std::uint64_t begin = m_layout.movieTag + 12;
        if (begin > m_layout.fileSize)
            return false;
        ChunkCursor cursor(m_fd, begin, m_layout.fileSize);
        const std::uint64_t end = tally(cursor);
        if (ftruncate(m_fd, static_cast<off_t>(end)) != 0)
            return false;
        bool written = writeU32At(m_fd, m_layout.movieTag + 4, clampToDword(end - (m_layout.movieTag + 8)));

        const bool indexed = writeIndex(end);
        if (!indexed && ftruncate(m_fd, static_cast<off_t>(end)) != 0)
            return false;
        struct stat status {};
        if (fstat(m_fd, &status) != 0)
            return false;
        written = writeU32At(m_fd, 4, clampToDword(static_cast<std::uint64_t>(status.st_size) - 8)) && written;
        DWORD flags = 0;
        if (readU32At(m_fd, m_layout.mainHeader + kMainFlags, flags)) {
            flags = indexed ? (flags | kHasIndex) : (flags & ~(kHasIndex | kMustUseIndex));
            written = writeU32At(m_fd, m_layout.mainHeader + kMainFlags, flags) && written;
        }
        return writeLengths(mostPictures()) && written;
    }

    using ChunkVisitor =
        std::function<void(const ChunkCursor::Chunk& chunk, ChunkKind kind, std::size_t stream, std::uint64_t picture)>;

    // Walks the chunks under `cursor` up to the first one that is broken or not the muxer's,
    // handing each sample and palette change to `visit` with its stream and, for pictures, the
    // stream's picture number; returns where the walk ended.
    std::uint64_t walk(ChunkCursor& cursor, const ChunkVisitor& visit) const
    {
        std::vector<std::uint64_t> pictures(m_streams.size(), 0);
        ChunkCursor::Chunk chunk;
        std::uint64_t end = cursor.position();
        while (cursor.next(chunk)) {
            std::size_t stream = 0;
            const ChunkKind kind = kindOf(chunk.id, m_streams.size(), stream);
            if (kind == ChunkKind::Foreign)
                break;
            if (kind != ChunkKind::Other)
                visit(chunk, kind, stream, pictures[stream]);
            if (kind == ChunkKind::Picture)
                ++pictures[stream];
            end = chunk.end();
        }
        return end;
    }

    // Counts the samples under `cursor` into the tallies; returns where the whole chunks end.
    std::uint64_t tally(ChunkCursor& cursor)
    {
        return walk(cursor, [this](const ChunkCursor::Chunk& chunk, ChunkKind kind, std::size_t stream, std::uint64_t) {
            if (kind == ChunkKind::Picture || kind == ChunkKind::Sound) {
                ++m_tallies[stream].chunks;
                m_tallies[stream].bytes += chunk.size;
            }
        });
    }

    // Appends 'idx1' at `end` for the chunks before it; false (the caller cuts it off again) when
    // the disk does not take it.
    bool writeIndex(std::uint64_t end)
    {
        constexpr std::size_t kEntriesPerWrite = 4096;
        std::vector<std::uint32_t> block;
        block.reserve(4 * kEntriesPerWrite);
        std::uint64_t at = end + 8;
        std::uint64_t entries = 0;
        bool written = true;
        const auto flush = [&] {
            written = written && writeBlockAt(m_fd, at, block.data(), block.size() * 4);
            at += block.size() * 4;
            block.clear();
        };
        const std::uint64_t base = m_layout.movieTag + 8; // offsets count from the 'movi' type
        ChunkCursor cursor(m_fd, m_layout.movieTag + 12, end);
        walk(cursor, [&](const ChunkCursor::Chunk& chunk, ChunkKind kind, std::size_t stream, std::uint64_t picture) {
            const WrittenStream& owner = m_streams[stream];
            DWORD flags = 0;
            if (kind == ChunkKind::Palette)
                flags = kIndexNoTime;
            else if (chunk.size > 0 && (kind == ChunkKind::Sound || owner.dib))
                flags = kIndexKeyFrame;
            else if (chunk.size > 0 && picture < owner.keyFrames.size() && owner.keyFrames[picture])
                flags = kIndexKeyFrame;
            block.insert(block.end(), {chunk.id, flags, clampToDword(chunk.offset - base), chunk.size});
            ++entries;
            if (block.size() >= 4 * kEntriesPerWrite)
                flush();
        });
        flush();
        const std::uint32_t header[2] = {kLegacyIndex, clampToDword(entries * 16)};
        return written && writeBlockAt(m_fd, end, header, sizeof header);
    }

    // Stream lengths and the main header's frame count from the tallies.
    bool writeLengths(std::uint64_t frames)
    {
        bool written = writeU32At(m_fd, m_layout.mainHeader + kTotalFrames, clampToDword(frames));
        const std::size_t count = std::min(m_streams.size(), m_layout.streamHeaders.size());
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t length = m_tallies[i].chunks;
            DWORD sampleSize = 0;
            if (!m_streams[i].video && readU32At(m_fd, m_layout.streamHeaders[i] + kStreamSampleSize, sampleSize) &&
                sampleSize > 0)
                length = m_tallies[i].bytes / sampleSize;
            written = writeU32At(m_fd, m_layout.streamHeaders[i] + kStreamLength, clampToDword(length)) && written;
        }
        return written;
    }

    std::uint64_t mostPictures() const
    {
        std::uint64_t most = 0;
        for (std::size_t i = 0; i < m_streams.size(); ++i)
            if (m_streams[i].video)
                most = std::max(most, m_tallies[i].chunks);
        return most;
    }

    static std::uint32_t clampToDword(std::uint64_t value)
    {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
    }

    int m_fd;
    std::span<const WrittenStream> m_streams;
    const HeaderLayout& m_layout;
    std::vector<StreamTally> m_tallies;
};

} // namespace

bool patchStreamHeaders(int fd, std::span<const WrittenStream> streams)
{
    HeaderLayout layout;
    if (!HeaderReader(fd, layout).read())
        return false;
    bool written = true;
    bool firstVideo = true;
    const std::size_t count = std::min(streams.size(), layout.streamHeaders.size());
    for (std::size_t i = 0; i < count; ++i) {
        const WrittenStream& stream = streams[i];
        if (!stream.video)
            continue;
        const std::uint64_t header = layout.streamHeaders[i];
        DWORD flags = 0;
        written = readU32At(fd, header + kStreamFlags, flags) &&
                  writeU32At(fd, header + kStreamFlags, flags | (stream.flags & kKeptStreamFlags)) && written;
        written = writeU32At(fd, header + kStreamQuality, stream.quality) && written;
        if (stream.clockStandIn) {
            written = writeU32At(fd, header + kStreamScale, stream.scale) && written;
            written = writeU32At(fd, header + kStreamRate, stream.rate) && written;
        }
        if (firstVideo && stream.clockStandIn && stream.rate > 0) {
            const double microseconds = std::round(1e6 * stream.scale / stream.rate);
            written = writeU32At(fd, layout.mainHeader + kMicroSecPerFrame,
                                 static_cast<DWORD>(std::min(microseconds, 4294967295.0))) &&
                      written;
        }
        firstVideo = false;
    }
    return written;
}

bool repairUnfinishedMovie(int fd, std::span<const WrittenStream> streams)
{
    HeaderLayout layout;
    if (!HeaderReader(fd, layout).read())
        return false;
    return MovieRepair(fd, streams, layout).run();
}

} // namespace platform::avi
