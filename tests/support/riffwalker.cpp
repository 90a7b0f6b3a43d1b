/*
 * Builds an in-memory tree of a RIFF file's chunk headers by seeking through the file, and answers
 * lookups on that tree. open checks the file and walks from offset 0 to the file size. walk reads
 * each 8-byte header, descends into RIFF and LIST chunks up to kMaxDepth, and ends a level at the
 * first chunk that does not fit. find and findAll search depth first through collect, and read
 * fetches a chunk's data on demand from the same stream, which stays open for the walker's life.
 */
#include "support/riffwalker.h"

#include <algorithm>
#include <filesystem>

namespace testsupport {
namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr int kMaxDepth = 16; // AVI nests four deep; anything deeper is a damaged file

void collect(const std::vector<RiffChunk>& chunks, FOURCC code, std::vector<const RiffChunk*>& out)
{
    for (const RiffChunk& chunk : chunks) {
        // A list matches by its id or by its list type, so 'LIST' finds every list and 'movi'
        // finds the movi list.
        if (chunk.id == code || (chunk.isList() && chunk.listType == code))
            out.push_back(&chunk);
        // Each chunk is added before its children, so results come out depth first in file order.
        collect(chunk.children, code, out);
    }
}

} // namespace

const RiffChunk* RiffChunk::find(FOURCC idOrListType) const
{
    const auto all = findAll(idOrListType);
    return all.empty() ? nullptr : all.front();
}

std::vector<const RiffChunk*> RiffChunk::findAll(FOURCC idOrListType) const
{
    std::vector<const RiffChunk*> out;
    collect(children, idOrListType, out);
    return out;
}

std::optional<RiffWalker> RiffWalker::open(const std::string& path)
{
    RiffWalker walker(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!walker.m_file || error)
        return std::nullopt;
    walker.m_fileSize = size;
    walker.walk(0, size, walker.m_forms, 0);
    // The first top-level chunk must be a RIFF form; anything else is not accepted.
    if (walker.m_forms.empty() || walker.m_forms.front().id != kRiff)
        return std::nullopt;
    return walker;
}

void RiffWalker::walk(std::uint64_t begin, std::uint64_t end, std::vector<RiffChunk>& into, int depth)
{
    std::uint64_t at = begin;
    while (at + 8 <= end) {
        std::uint32_t header[2] = {};
        // A read that ran past the end sets failbit, which would make every later seekg fail, so
        // the state is cleared first.
        m_file.clear();
        m_file.seekg(static_cast<std::streamoff>(at));
        if (!m_file.read(reinterpret_cast<char*>(header), sizeof header))
            return;
        RiffChunk chunk;
        chunk.id = header[0];
        chunk.size = header[1];
        chunk.dataOffset = at + 8;
        // A chunk that overruns its parent ends this level; chunks already found stay in the tree.
        if (chunk.dataOffset + chunk.size > end)
            return;
        // RIFF or LIST chunks under 4 bytes cannot hold a list type and are kept as plain chunks.
        if ((chunk.id == kRiff || chunk.id == kList) && chunk.size >= 4) {
            FOURCC type = 0;
            if (!m_file.read(reinterpret_cast<char*>(&type), sizeof type))
                return;
            chunk.listType = type;
            chunk.dataOffset += 4;
            // A LIST whose header says 100 bytes gets 96 bytes of children starting 12 bytes after
            // its header.
            chunk.size -= 4;
            // Past the depth limit the list is still recorded, but its children are left empty.
            if (depth < kMaxDepth)
                walk(chunk.dataOffset, chunk.dataOffset + chunk.size, chunk.children, depth + 1);
        }
        // A chunk of 5 data bytes puts the next header 6 bytes after its data offset.
        at = chunk.dataOffset + chunk.size + (chunk.size & 1); // chunks are padded to even sizes
        into.push_back(std::move(chunk));
    }
}

const RiffChunk* RiffWalker::find(FOURCC idOrListType) const
{
    const auto all = findAll(idOrListType);
    return all.empty() ? nullptr : all.front();
}

std::vector<const RiffChunk*> RiffWalker::findAll(FOURCC idOrListType) const
{
    std::vector<const RiffChunk*> out;
    collect(m_forms, idOrListType, out);
    return out;
}

std::vector<std::uint8_t> RiffWalker::read(const RiffChunk& chunk)
{
    std::vector<std::uint8_t> bytes(chunk.size);
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(chunk.dataOffset));
    m_file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file ends early, the result is cut to the bytes actually read.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(m_file.gcount(), 0)));
    return bytes;
}

std::string fourccText(FOURCC code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        // The low byte is the first character, and unprintable bytes show as '?'.
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

} // namespace testsupport
