#pragma once
// One owner for a C stdio file: closed when the owner goes, also on every early return. Where the
// result of closing matters (the last buffered bytes of a written file), close it with closeFile.

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Closes now; false when the last buffered bytes could not be written.
inline bool closeFile(FilePtr& file)
{
    return file == nullptr || std::fclose(file.release()) == 0;
}
