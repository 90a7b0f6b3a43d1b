#pragma once
// A small RIFF reader for checking written AVI files without FFmpeg: it lists the chunk tree
// (RIFF forms and LIST lists with their children, plain chunks with offset and size) and reads a
// chunk's bytes on request, so files of several GiB are walked without loading them.

#include "platform/wintypes.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RiffChunk {
    FOURCC id = 0;                // 'RIFF', 'LIST' or the chunk's own id
    FOURCC listType = 0;          // form or list type ('AVI ', 'AVIX', 'movi', 'hdrl', ...); 0 for plain chunks
    std::uint64_t dataOffset = 0; // file offset of the data (after the list type for lists)
    std::uint32_t size = 0;       // bytes of data, as the chunk header says (list type excluded)
    std::vector<RiffChunk> children;

    bool isList() const { return listType != 0; }
    // The first descendant (depth first) with this id, or for lists with this list type.
    const RiffChunk* find(FOURCC idOrListType) const;
    // Every descendant with this id (or list type), in file order.
    std::vector<const RiffChunk*> findAll(FOURCC idOrListType) const;
};

#pragma pack(push, 1)
// The stream header chunk 'strh' of an AVI file.
struct AviStreamHeaderChunk {
    FOURCC fccType;
    FOURCC fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    std::int16_t rcFrame[4];
};
static_assert(sizeof(AviStreamHeaderChunk) == 56);

// One entry of the legacy index 'idx1'.
struct AviIndexEntry {
    FOURCC ckid;
    DWORD dwFlags;
    DWORD dwChunkOffset;
    DWORD dwChunkLength;
};
static_assert(sizeof(AviIndexEntry) == 16);
#pragma pack(pop)

class RiffWalker {
public:
    // Walks the whole file; null when it cannot be opened or does not start with a RIFF form.
    // Chunks that run past the end of their parent end the walk of that parent.
    static std::optional<RiffWalker> open(const std::string& path);

    // The top-level forms: 'RIFF' 'AVI ' first, then any 'RIFF' 'AVIX' that extend it.
    const std::vector<RiffChunk>& forms() const { return m_forms; }
    // The first chunk with this id (or list type) anywhere in the file, or null.
    const RiffChunk* find(FOURCC idOrListType) const;
    std::vector<const RiffChunk*> findAll(FOURCC idOrListType) const;

    std::vector<std::uint8_t> read(const RiffChunk& chunk);
    // The chunk's leading bytes as a record (zero-filled when the chunk is shorter).
    template <typename Record> Record readAs(const RiffChunk& chunk)
    {
        Record record{};
        const auto bytes = read(chunk);
        std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof record), reinterpret_cast<std::uint8_t*>(&record));
        return record;
    }

private:
    explicit RiffWalker(const std::string& path) : m_file(path, std::ios::binary) {}
    void walk(std::uint64_t begin, std::uint64_t end, std::vector<RiffChunk>& into, int depth);

    std::ifstream m_file;
    std::uint64_t m_fileSize = 0;
    std::vector<RiffChunk> m_forms;
};

// "00db" style text of a FourCC, for messages.
std::string fourccText(FOURCC code);

} // namespace testsupport
