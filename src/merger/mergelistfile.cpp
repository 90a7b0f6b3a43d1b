/*
 * Reads a list file line by line and sorts each line into one of three cases: missing file, wrong
 * extension or accepted movie. Accepted names go to the caller's append callback. Writing joins
 * the names as CR LF text for one whole-file replacement. Failures in either direction end in a
 * message box.
 */
#include "merger/mergelistfile.h"

#include "builder/listfile.h"
#include "platform/prompter.h"
#include "platform/replacefile.h"
#include "platform/textlabel.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A null caption turns every status update into a no-op.
void show(TextLabel* caption, const std::string& text)
{
    if (caption != nullptr)
        caption->setText(text);
}

} // namespace

bool hasAviExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::size_t separator = name.find_last_of("/\\:");
    // A dot before the last separator belongs to a folder, so "dir.x/clip" has no extension.
    if (separator != std::string::npos && separator > dot)
        return false;
    std::string extension = name.substr(dot);
    // Only ASCII letters are upper-cased, so ".avi", ".Avi" and ".AVI" all match.
    for (char& c : extension)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return extension == ".AVI";
}

bool ReadMergeList(const std::string& fileName, const MergeListReading& reading)
{
    ListFile list;
    const auto cannotRead = [&] {
        show(reading.caption, "Splicery");
        prompter().showMessage("Cannot read the file list \"" + fileName + "\".");
        return false;
    };
    if (list.open(fileName) != ListFile::OpenResult::Opened)
        return cannotRead();
    std::string line;
    // The counter counts every line read, rejected ones included.
    for (long long i = 0; list.readLine(line); ++i) {
        if (reading.processMessages)
            reading.processMessages();
        // Existence is tested before the extension, so a missing file with any extension reports
        // File Not Found.
        if (!imageFileExists(line)) {
            show(reading.caption, "File Not Found: " + line);
        } else if (!hasAviExtension(line)) {
            show(reading.caption, "#" + std::to_string(i) + "does not end with .AVI.");
        } else {
            show(reading.caption, "Adding " + line);
            if (reading.append)
                reading.append(line);
        }
    }
    // readLine returns false both at the end and on an error, so an error is told apart only here.
    if (list.readFailed())
        return cannotRead();
    show(reading.caption, "Splicery");
    return true;
}

bool WriteMergeList(const std::vector<std::string>& names, const std::string& fileName)
{
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += "\r\n";
    }
    // An empty name, or one with a NUL byte, is refused before replaceFileContents is called.
    if (fileName.empty() || fileName.find('\0') != std::string::npos || !replaceFileContents(fileName, text, NewFileMode::Shared)) {
        prompter().showMessage("Cannot create file \"" + fileName + "\".");
        return false;
    }
    return true;
}
