/*
 * Reads list files byte by byte through get, which takes from a put-back stack first and then from
 * the open file or the in-memory text, so the one-byte look-ahead for CR LF and the byte-order
 * mark works on input that cannot rewind. readLine and atEnd each skip the mark once, before the
 * first byte. OpenFileList resolves lines the current folder does not find against the list's own
 * folder, and adds the names to the frame list only after the whole file has been read without
 * error.
 */
#include "builder/listfile.h"

#include "builder/framelist.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <fstream>
#include <system_error>

namespace {

// The UTF-8 byte-order mark that some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

ListFile::OpenResult ListFile::open(const std::string& fileName)
{
    // Every field is reset, in-memory text included, so a reused reader reads only the new file
    // and starts again at its byte-order mark.
    m_file.reset();
    m_text = {};
    m_textAt = 0;
    m_putBack.clear();
    m_ended = false;
    m_atStart = true;
    m_folder.clear();
    // c_str would end the name at the NUL and open a different file.
    if (fileName.find('\0') != std::string::npos)
        return OpenResult::Missing;

    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(fileName, error).type();
    // The error_code form of status does not throw; a type not listed here goes on to fopen, and a
    // failure there gives CannotOpen.
    switch (type) {
    case std::filesystem::file_type::not_found:
        return OpenResult::Missing;
    case std::filesystem::file_type::directory:
        return OpenResult::Folder;
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::socket:
        return OpenResult::NotAList;
    default:
        break;
    }
    // Binary, so CR bytes reach readLine unchanged.
    m_file.reset(std::fopen(fileName.c_str(), "rb"));
    if (!m_file)
        return OpenResult::CannotOpen;
    if (type == std::filesystem::file_type::regular) {
        // Through every link, so that /dev/stdin redirected from a file, or a link to a list,
        // looks beside the file itself.
        const std::filesystem::path real = std::filesystem::canonical(fileName, error);
        if (!error)
            m_folder = real.parent_path();
    }
    return OpenResult::Opened;
}

int ListFile::get()
{
    if (!m_putBack.empty()) {
        const auto byte = static_cast<unsigned char>(m_putBack.back());
        m_putBack.pop_back();
        return byte;
    }
    if (m_ended)
        return EOF;
    int byte = EOF;
    if (m_file)
        byte = std::getc(m_file.get());
    else if (m_textAt < m_text.size())
        byte = static_cast<unsigned char>(m_text[m_textAt++]);
    m_ended = byte == EOF;
    return byte;
}

void ListFile::putBack(int byte)
{
    // Giving back EOF does nothing, so get followed by putBack also works at the end.
    if (byte != EOF)
        m_putBack.push_back(static_cast<char>(byte));
}

void ListFile::skipByteOrderMark()
{
    std::string seen;
    for (const char expected : kByteOrderMark) {
        const int byte = get();
        // The bad byte goes back first and the seen ones after it, newest first, so they are read
        // again in file order: EF then 41 leaves the stack 41 EF, which reads EF, then 41.
        if (byte == EOF || static_cast<char>(byte) != expected) {
            putBack(byte);
            for (auto it = seen.rbegin(); it != seen.rend(); ++it)
                putBack(static_cast<unsigned char>(*it));
            return;
        }
        seen.push_back(static_cast<char>(byte));
    }
}

bool ListFile::readLine(std::string& line)
{
    line.clear();
    if (m_atStart) {
        m_atStart = false;
        skipByteOrderMark();
    }
    // No byte left means no line starts, so a line end at the very end adds no empty line.
    int byte = get();
    if (byte == EOF)
        return false;
    for (; byte != EOF && byte != '\n'; byte = get()) {
        if (byte == '\r') {
            const int next = get();
            // A lone CR ends the line by itself; the peeked byte goes back to start the next line.
            if (next != '\n')
                putBack(next);
            break;
        }
        // Storing stops at 4097 bytes, kLongestName + 1.
        if (line.size() <= kLongestName)
            line.push_back(static_cast<char>(byte));
    }
    return true;
}

bool ListFile::atEnd()
{
    if (m_atStart) {
        m_atStart = false;
        skipByteOrderMark();
    }
    const int byte = get();
    putBack(byte);
    return byte == EOF;
}

std::string ListFile::nameToUse(const std::string& line) const
{
    if (m_folder.empty() || line.empty() || imageFileExists(line))
        return line;
    const std::filesystem::path written(line);
    if (written.is_absolute())
        return line;
    // For a list at /p/list.txt whose line a.bmp is not found here, /p/a.bmp is returned when it
    // exists.
    std::string joined = (m_folder / written).string();
    return imageFileExists(joined) ? joined : line;
}

std::vector<std::string> SplitListLines(const std::string& contents)
{
    ListFile list(contents);
    std::vector<std::string> lines;
    std::string line;
    while (list.readLine(line))
        lines.push_back(line);
    return lines;
}

bool imageFileExists(const std::string& name)
{
    if (name.empty() || name.size() > ListFile::kLongestName || name.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(name), error);
}

namespace {

void show(TextLabel* caption, const std::string& text)
{
    if (caption)
        caption->setText(text);
}

} // namespace

bool OpenFileList(FrameList& frames, const std::string& fileName, TextLabel* caption)
{
    ListFile list;
    const auto cannotOpen = [&] {
        prompter().showMessage("Cannot open file \"" + fileName + "\".");
        return false;
    };
    // Any result other than Opened gets the same message.
    if (list.open(fileName) != ListFile::OpenResult::Opened)
        return cannotOpen();
    // Collected first, so that a list that fails part way leaves the frame list as it was.
    std::vector<std::string> found;
    std::string line;
    while (list.readLine(line)) {
        std::string name = list.nameToUse(line);
        if (imageFileExists(name)) {
            show(caption, "Adding " + name);
            found.push_back(std::move(name));
        } else {
            show(caption, "File Not Found: " + line);
        }
    }
    // readLine ends the same way on an error as at the end of the file, so only this check tells
    // the two apart.
    if (list.readFailed()) {
        show(caption, "Framestead");
        return cannotOpen();
    }
    // TopUpFlips below gives the new positions their counts in one go.
    for (std::string& name : found)
        frames.names().add(std::move(name));
    frames.TopUpFlips();
    show(caption, "Framestead");
    return true;
}

bool SaveFileList(const FrameList& frames, const std::string& fileName)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (out) {
        for (int i = 0; i < frames.count(); ++i)
            out << frames.names().text(i) << "\r\n";
        // Flushed before the check, so a failed write of buffered text also reaches the message.
        out.flush();
    }
    if (!out) {
        prompter().showMessage("Cannot create file \"" + fileName + "\".");
        return false;
    }
    return true;
}
