/*
 * Walks the RIFF tree of an open file and rewrites, in place, each compressed-picture chunk name
 * of the listed streams into its DIB form. The constructor builds the stream names once. Run takes
 * the file size from fstat, and walk descends RIFF and LIST chunks up to kMaxDepth levels. On the
 * way it renames plain chunks, the entries of idx1 in blocks, and the chunk id held by indx and
 * ix## indexes. A failed read quietly ends a pass, but a failed write clears m_written, which is
 * the result.
 */
#include "platform/avi/aviwritechunknames.h"

#include "platform/avi/fileblocks.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace platform::avi {
namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC kLegacyIndex = mmioFOURCC('i', 'd', 'x', '1');
constexpr FOURCC kSuperIndex = mmioFOURCC('i', 'n', 'd', 'x');
constexpr int kMaxDepth = 8;
// Offset of dwChunkId in the data of 'indx' and 'ix##': wLongsPerEntry, bIndexSubType,
// bIndexType, nEntriesInUse come first.
constexpr std::uint64_t kIndexChunkIdOffset = 8;

class ChunkRenamer {
public:
    ChunkRenamer(int fd, std::span<const int> streamIndices) : m_fd(fd)
    {
        // Indices outside 0..99 have no two-digit name and are skipped; index 7 gives the name
        // '0','7','d','c'.
        for (int index : streamIndices)
            if (index >= 0 && index < 100)
                m_compressedNames.push_back(
                    mmioFOURCC(static_cast<char>('0' + index / 10), static_cast<char>('0' + index % 10), 'd', 'c'));
    }

    bool run()
    {
        struct stat status {};
        if (fstat(m_fd, &status) != 0)
            return false;
        // The whole file is the top level; walk stops once fewer than 8 bytes are left for a
        // header.
        walk(0, static_cast<std::uint64_t>(status.st_size), 0);
        return m_written;
    }

private:
    // The DIB name for a chunk name of one of our streams, or 0 when the name is someone else's.
    FOURCC renamed(FOURCC id) const
    {
        if (std::find(m_compressedNames.begin(), m_compressedNames.end(), id) == m_compressedNames.end())
            return 0;
        // The two digit bytes sit in the low 16 bits and are kept, while the upper two bytes
        // become 'd' and 'b', so '07dc' becomes '07db'.
        return (id & 0x0000FFFFu) | (static_cast<FOURCC>('d') << 16) | (static_cast<FOURCC>('b') << 24);
    }

    bool readAt(std::uint64_t offset, void* out, std::size_t bytes) { return readBlockAt(m_fd, offset, out, bytes); }

    void writeAt(std::uint64_t offset, const void* data, std::size_t bytes)
    {
        // The write is always attempted, but the && keeps an earlier failure: once false,
        // m_written stays false.
        m_written = writeBlockAt(m_fd, offset, data, bytes) && m_written;
    }

    void renameAt(std::uint64_t offset)
    {
        FOURCC id = 0;
        if (readAt(offset, &id, sizeof id))
            if (const FOURCC name = renamed(id); name != 0)
                writeAt(offset, &name, sizeof name);
    }

    void renameLegacyIndex(std::uint64_t begin, std::uint32_t size)
    {
        constexpr std::size_t kEntryBytes = 16; // ckid, dwFlags, dwChunkOffset, dwChunkLength
        constexpr std::size_t kEntriesPerBlock = 4096;
        std::vector<std::uint32_t> block(kEntriesPerBlock * kEntryBytes / 4);
        // Trailing bytes short of a whole 16-byte entry are ignored.
        const std::uint64_t entries = size / kEntryBytes;
        for (std::uint64_t first = 0; first < entries; first += kEntriesPerBlock) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerBlock, entries - first));
            const std::uint64_t offset = begin + first * kEntryBytes;
            // A failed read ends the idx1 pass and leaves the result as it was.
            if (!readAt(offset, block.data(), count * kEntryBytes))
                return;
            bool changed = false;
            for (std::size_t i = 0; i < count; ++i) {
                // Each entry is four 32-bit words, so block[4 * i] is the ckid of entry i.
                if (const FOURCC name = renamed(block[4 * i]); name != 0) {
                    block[4 * i] = name;
                    changed = true;
                }
            }
            // A block with no matching entry is not written back.
            if (changed)
                writeAt(offset, block.data(), count * kEntryBytes);
        }
    }

    void walk(std::uint64_t begin, std::uint64_t end, int depth)
    {
        std::uint64_t at = begin;
        while (at + 8 <= end) {
            std::uint32_t header[2] = {};
            if (!readAt(at, header, sizeof header))
                return;
            const FOURCC id = header[0];
            const std::uint64_t data = at + 8;
            const std::uint32_t size = header[1];
            // A chunk that claims more bytes than its parent holds ends the walk of this level.
            if (data + size > end)
                return;
            // The first four data bytes of RIFF and LIST hold the form or list type, so children
            // start at data + 4; deeper levels are left unvisited.
            if ((id == kRiff || id == kList) && size >= 4) {
                if (depth < kMaxDepth)
                    walk(data + 4, data + size, depth + 1);
            } else if (id == kLegacyIndex) {
                renameLegacyIndex(data, size);
            } else if (id == kSuperIndex || (id & 0xFFFFu) == mmioFOURCC('i', 'x', 0, 0)) {
                if (size >= kIndexChunkIdOffset + 4)
                    renameAt(data + kIndexChunkIdOffset);
            } else if (const FOURCC name = renamed(id); name != 0) {
                writeAt(at, &name, sizeof name);
            }
            // Chunk data is padded to an even length: a chunk of size 5 at offset 100 puts the
            // next header at 100 + 8 + 5 + 1 = 114.
            at = data + size + (size & 1);
        }
    }

    int m_fd;
    bool m_written = true; // every rename reached the file
    std::vector<FOURCC> m_compressedNames;
};

} // namespace

bool renameDibChunks(int fd, std::span<const int> streamIndices)
{
    // With no streams to rename, the file is neither checked nor walked.
    if (streamIndices.empty())
        return true;
    return ChunkRenamer(fd, streamIndices).run();
}

} // namespace platform::avi
