#include "platform/profile.h"

#include "platform/fileptr.h"
#include "platform/folders.h"
#include "platform/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The UTF-8 byte-order mark an editor may put before the first line; kept, never parsed.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
enum class LoadResult {
    Read,
    Missing,
    TakenAsEmpty, // too large, or not a regular file: defaults, and a write replaces it
    Unreadable,   // there but unreadable: defaults, and a write must not replace what we never saw
};

struct LoadedFile {
    LoadResult result = LoadResult::Missing;
    std::string text;
};

LoadedFile loadFile(const std::string& fileName)
{
    LoadedFile loaded;
    // Non-blocking, so that a FIFO under the name cannot hold the program.
    UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        loaded.result = errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Unreadable;
        return loaded;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        loaded.result = LoadResult::Unreadable;
        return loaded;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > Profile::kLargestFile) {
        loaded.result = LoadResult::TakenAsEmpty;
        return loaded;
    }
    // One byte more than the size, to notice a file that grew since fstat; grown as needed, up to
    // one byte past the limit.
    loaded.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == loaded.text.size()) {
            if (filled > Profile::kLargestFile) {
                loaded.result = LoadResult::TakenAsEmpty;
                loaded.text.clear();
                return loaded;
            }
            loaded.text.resize(std::min(2 * filled, Profile::kLargestFile + 1));
        }
        const ssize_t count = ::read(fd.get(), loaded.text.data() + filled, loaded.text.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            loaded.result = LoadResult::Unreadable;
            loaded.text.clear();
            return loaded;
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    loaded.text.resize(filled);
    loaded.result = LoadResult::Read;
    return loaded;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Where one line of the text lies: its content [begin, end) and the start of the next line.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

// The lines of a profile text after any byte-order mark, each ended by LF, CR LF or a lone CR.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : m_text(text)
    {
        if (m_text.starts_with(kByteOrderMark))
            m_at = kByteOrderMark.size();
    }

    bool next(TextLine& line)
    {
        if (m_at >= m_text.size())
            return false;
        line.begin = m_at;
        std::size_t end = m_text.find_first_of("\r\n", m_at);
        if (end == std::string_view::npos)
            end = m_text.size();
        line.end = end;
        line.next = end;
        if (line.next < m_text.size()) {
            if (m_text[line.next] == '\r' && line.next + 1 < m_text.size() && m_text[line.next + 1] == '\n')
                ++line.next;
            ++line.next;
        }
        m_at = line.next;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

enum class LineKind { Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    // The section or key name; for an over-long section line, empty and never matched.
    std::string_view name;
    bool nameUsable = false;
    std::size_t valueBegin = 0; // offset in the whole text of a key line's value
};

ParsedLine parseLine(std::string_view text, const TextLine& line)
{
    ParsedLine parsed;
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::size_t lead = 0;
    while (lead < content.size() && isBlank(content[lead]))
        ++lead;
    if (lead == content.size())
        return parsed;
    if (content[lead] == '[') {
        parsed.kind = LineKind::Section;
        if (content.size() <= Profile::kLongestLine) {
            const std::string_view rest = content.substr(lead + 1);
            parsed.name = trimmed(rest.substr(0, rest.find(']')));
            parsed.nameUsable = true;
        }
        return parsed;
    }
    if (content.size() > Profile::kLongestLine || content[lead] == ';' || content[lead] == '#')
        return parsed;
    const std::size_t equals = content.find('=', lead);
    if (equals == std::string_view::npos)
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = trimmed(content.substr(lead, equals - lead));
    parsed.nameUsable = true;
    std::size_t value = equals + 1;
    while (value < content.size() && isBlank(content[value]))
        ++value;
    parsed.valueBegin = line.begin + value;
    return parsed;
}

struct KeySearch {
    bool keyFound = false;
    std::size_t valueBegin = 0; // the key's value, to its line end
    std::size_t valueEnd = 0;
    bool sectionFound = false;
    // Where a new key of the section goes: after the last key line of the first section of that
    // name (after its header when it has none), before any comment that leads into the next.
    std::size_t insertAt = 0;
};

KeySearch findKey(std::string_view text, std::string_view section, std::string_view key)
{
    KeySearch search;
    bool inMatchingSection = false;
    bool inFirstMatchingSection = false;
    LineScanner scanner(text);
    TextLine line;
    while (scanner.next(line)) {
        const ParsedLine parsed = parseLine(text, line);
        if (parsed.kind == LineKind::Section) {
            inMatchingSection = parsed.nameUsable && sameName(parsed.name, section);
            inFirstMatchingSection = inMatchingSection && !search.sectionFound;
            if (inFirstMatchingSection) {
                search.sectionFound = true;
                search.insertAt = line.next;
            }
        } else if (parsed.kind == LineKind::Key && inMatchingSection) {
            if (sameName(parsed.name, key)) {
                search.keyFound = true;
                search.valueBegin = parsed.valueBegin;
                search.valueEnd = line.end;
                return search;
            }
            if (inFirstMatchingSection)
                search.insertAt = line.next;
        }
    }
    return search;
}

// The first `limit` characters of `text`: a UTF-8 lead byte with the continuation bytes it
// announces is one character, any other byte one on its own, so a valid sequence is never split
// and a run of stray continuation bytes still counts.
std::string_view cutToCharacters(std::string_view text, std::size_t limit)
{
    std::size_t characters = 0;
    int continuationsLeft = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80 && continuationsLeft > 0) {
            --continuationsLeft;
            continue;
        }
        if (characters == limit)
            return text.substr(0, i);
        ++characters;
        continuationsLeft = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 0;
    }
    return text;
}

bool lookUp(std::string_view text, std::string_view section, std::string_view key, std::string& value)
{
    const KeySearch search = findKey(text, section, key);
    if (!search.keyFound)
        return false;
    std::string_view found = text.substr(search.valueBegin, search.valueEnd - search.valueBegin);
    found = trimmed(found.substr(0, found.find('\0')));
    if (found.size() >= 2 && found.front() == found.back() && (found.front() == '"' || found.front() == '\''))
        found = found.substr(1, found.size() - 2);
    value.assign(cutToCharacters(found, Profile::kLongestString));
    return true;
}

// The whole text as a 16-bit integer, or false.
bool parseInteger(std::string_view text, int& result)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at == text.size())
        return false;
    long magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f')
            digit = lowerAscii(c) - 'a' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Stopping here also keeps a long run of digits from overflowing.
        if (magnitude > 32768)
            return false;
    }
    const long value = negative ? -magnitude : magnitude;
    if (value > 32767)
        return false;
    result = static_cast<int>(value);
    return true;
}

// The line end new lines get: the file's first one, LF for a file without any.
std::string_view lineEndOf(std::string_view text)
{
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n')
        return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

// Whether text inserted at `at` must first end the line before it (a last line without a break).
bool needsLineBreakBefore(std::string_view text, std::size_t at)
{
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    return at > start && !isLineBreak(text[at - 1]);
}

// Sets the key's value in `text`; false when the text already held exactly that value.
bool applyWrite(std::string& text, std::string_view section, std::string_view key, std::string_view valueText)
{
    const KeySearch search = findKey(text, section, key);
    if (search.keyFound) {
        const std::size_t length = search.valueEnd - search.valueBegin;
        if (text.compare(search.valueBegin, length, valueText) == 0)
            return false;
        text.replace(search.valueBegin, length, valueText);
        return true;
    }
    const std::string_view lineEnd = lineEndOf(text);
    const std::size_t at = search.sectionFound ? search.insertAt : text.size();
    std::string insertion;
    if (needsLineBreakBefore(text, at))
        insertion += lineEnd;
    if (!search.sectionFound) {
        insertion += '[';
        insertion += section;
        insertion += ']';
        insertion += lineEnd;
    }
    insertion += key;
    insertion += '=';
    insertion += valueText;
    insertion += lineEnd;
    // A lone CR before a line that starts with LF would join them into one line end and swallow
    // that (empty) line.
    if (lineEnd == "\r" && at < text.size() && text[at] == '\n')
        insertion += '\n';
    text.insert(at, insertion);
    return true;
}

void checkNames(std::string_view section, std::string_view key)
{
    const auto holdsLineBreakOrNul = [](std::string_view name) {
        return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    const bool sectionBad =
        section.empty() || holdsLineBreakOrNul(section) || section.find(']') != std::string_view::npos;
    const bool keyBad = key.empty() || holdsLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
                        key.front() == '[' || key.front() == ';' || key.front() == '#' || trimmed(key) != key;
    if (sectionBad || keyBad)
        throw std::invalid_argument("not a profile section and key: [" + std::string(section) + "] " +
                                    std::string(key));
}

// What a string value becomes in the file so that reading gives it back.
std::string stringValueText(std::string_view value)
{
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()) || quoted))
        return '"' + std::string(value) + '"';
    return std::string(value);
}

} // namespace

ProfileWriteError::ProfileWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName), m_fileName(fileName)
{}

Profile::Profile(const std::string& name) : m_fileName(profileFolder() + name) {}

bool Profile::readValue(std::string_view section, std::string_view key, std::string& value) const
{
    if (m_batchDepth > 0)
        return lookUp(m_batchText, section, key, value);
    const LoadedFile file = loadFile(m_fileName);
    return lookUp(file.text, section, key, value);
}

int Profile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    std::string text;
    int value = 0;
    if (readValue(section, key, text) && parseInteger(text, value))
        return value;
    return defaultValue;
}

bool Profile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string Profile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string value;
    if (readValue(section, key, value))
        return value;
    return std::string(defaultValue);
}

void Profile::writeInteger(std::string_view section, std::string_view key, int value)
{
    writeValue(section, key, std::to_string(value));
}

void Profile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeValue(section, key, value ? "1" : "0");
}

void Profile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    writeValue(section, key, stringValueText(value));
}

void Profile::writeValue(std::string_view section, std::string_view key, std::string valueText)
{
    checkNames(section, key);
    if (m_batchDepth > 0) {
        applyWrite(m_batchText, section, key, valueText);
        m_pendingWrites.push_back({std::string(section), std::string(key), std::move(valueText)});
        return;
    }
    LoadedFile file = loadFile(m_fileName);
    if (file.result == LoadResult::Unreadable)
        throw ProfileWriteError(m_fileName);
    if (applyWrite(file.text, section, key, valueText))
        save(file.text);
}

void Profile::flushBatch()
{
    std::vector<PendingWrite> writes;
    writes.swap(m_pendingWrites);
    if (writes.empty())
        return;
    // Applied to the file as it is now, so that what another Profile wrote meanwhile stays.
    LoadedFile file = loadFile(m_fileName);
    if (file.result == LoadResult::Unreadable)
        throw ProfileWriteError(m_fileName);
    bool changed = false;
    for (const PendingWrite& write : writes)
        changed = applyWrite(file.text, write.section, write.key, write.valueText) || changed;
    if (changed)
        save(file.text);
    m_batchText = std::move(file.text);
}

void Profile::save(const std::string& text) const
{
    if (!replaceFileContents(m_fileName, text, NewFileMode::Private))
        throw ProfileWriteError(m_fileName);
}

Profile::Batch::Batch(Profile& profile) : m_profile(profile)
{
    if (m_profile.m_batchDepth++ > 0)
        return;
    LoadedFile file = loadFile(m_profile.m_fileName);
    m_profile.m_batchText = std::move(file.text);
    m_profile.m_pendingWrites.clear();
}

Profile::Batch::~Batch()
{
    if (m_profile.m_batchDepth == 1) {
        try {
            m_profile.flushBatch();
        } catch (...) {
            // A destructor cannot report; commit() is the way to hear of the failure.
        }
        m_profile.m_batchText = std::string();
    }
    --m_profile.m_batchDepth;
}

void Profile::Batch::commit()
{
    if (m_profile.m_batchDepth == 1)
        m_profile.flushBatch();
}
