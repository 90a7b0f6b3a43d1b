#include "builder/listfile.h"

#include "builder/framelist.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

std::vector<std::string> SplitListLines(const std::string& contents)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        const bool lastWithoutEnd = end == std::string::npos;
        if (lastWithoutEnd)
            end = contents.size();
        std::size_t length = end - start;
        if (length > 0 && contents[end - 1] == '\r')
            --length;
        lines.push_back(contents.substr(start, length));
        start = lastWithoutEnd ? end : end + 1;
    }
    return lines;
}

bool ReadListLines(const std::string& fileName, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        return false;
    lines = SplitListLines(contents.str());
    return true;
}

bool imageFileExists(const std::string& name)
{
    if (name.empty())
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
    std::vector<std::string> lines;
    if (!ReadListLines(fileName, lines)) {
        prompter().showMessage("Cannot open file \"" + fileName + "\".");
        return false;
    }
    for (const std::string& line : lines) {
        if (imageFileExists(line)) {
            show(caption, "Adding " + line);
            // TopUpFlips below gives the new positions their counts in one go.
            frames.names().add(line);
        } else {
            show(caption, "File Not Found: " + line);
        }
    }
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
        out.flush();
    }
    if (!out) {
        prompter().showMessage("Cannot create file \"" + fileName + "\".");
        return false;
    }
    return true;
}
