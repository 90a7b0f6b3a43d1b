#include "imaging/saveall.h"

#include "builder/framelist.h"
#include "imaging/jpeg.h"
#include "imaging/scratchnames.h"
#include "imaging/targa.h"
#include "platform/fileidentity.h"
#include "platform/fileptr.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/replacefile.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times the window handles its pending events after each entry, so that the cancel button and
// the repainting keep up with a fast loop.
constexpr int kMessageRounds = 16;

std::string fileNamePart(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The extension with its dot, as written; empty when the file name part has no dot.
std::string extensionOf(const std::string& name)
{
    const std::string file = fileNamePart(name);
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

std::string withoutExtension(const std::string& file)
{
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string numberedName(int index)
{
    std::string digits = std::to_string(static_cast<long long>(index) + 1);
    if (digits.size() < 8)
        digits.insert(0, 8 - digits.size(), '0');
    return digits;
}

bool validName(const std::string& name)
{
    return !name.empty() && name.find('\0') == std::string::npos;
}

// A regular file is there (symbolic links followed). Folders, pipes and devices are not image
// files: reading a pipe could wait for ever.
bool isRegularFile(const std::string& name)
{
    struct stat status {};
    return validName(name) && ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool anythingAt(const std::string& name)
{
    struct stat status {};
    return validName(name) && ::stat(name.c_str(), &status) == 0;
}

// A new staged file for `target` (see StagedFile), with the permissions of a file the user saves.
StagedFile stage(const std::string& target)
{
    StagedFile staged;
    if (!validName(target) || !staged.create(target, NewFileMode::Shared))
        throw SaveAllError("Cannot create file " + target);
    return staged;
}

// The whole of `source` into a new staged file for `target`.
StagedFile stageCopy(const std::string& source, const std::string& target)
{
    std::vector<char> bytes;
    {
        UniqueFd fd(validName(source) ? ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : -1);
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            throw SaveAllError("Cannot open file " + source);
        bytes.reserve(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)));
        char block[65536];
        for (;;) {
            const ssize_t count = ::read(fd.get(), block, sizeof block);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw SaveAllError("Cannot read file " + source);
            if (count == 0)
                break;
            bytes.insert(bytes.end(), block, block + count);
        }
    }
    StagedFile staged = stage(target);
    UniqueFd out(::open(staged.temporary().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (out.get() < 0 || !writeAllBytes(out.get(), {bytes.data(), bytes.size()}) || !out.close())
        throw SaveAllError("Cannot write file " + target);
    return staged;
}

// `source` converted by the extensions into a new staged file for `target`; none when the pair
// is not one that converts or the conversion failed.
std::optional<StagedFile> stageConversion(const std::string& source, const std::string& target)
{
    const std::string from = upperCase(extensionOf(source));
    const std::string to = upperCase(extensionOf(target));
    if (from == to)
        return stageCopy(source, target);
    const bool supported =
        (to == ".JPG" && (from == ".BMP" || from == ".TGA")) || (to == ".BMP" && (from == ".TGA" || from == ".JPG"));
    if (!supported)
        return std::nullopt;
    StagedFile staged = stage(target);
    bool converted = false;
    try {
        if (to == ".JPG" && from == ".BMP") {
            converted = EncodeJpeg(source, staged.temporary());
        } else if (to == ".JPG") {
            // Through the scratch bitmap the image code shares.
            const std::string scratch = ScratchDirectory() + "temp.bmp";
            converted = TargaToBitmapFile(source, scratch) == 0 && EncodeJpeg(scratch, staged.temporary());
        } else if (from == ".TGA") {
            converted = TargaToBitmapFile(source, staged.temporary()) == 0;
        } else {
            converted = DecodeJpeg(source, staged.temporary());
        }
    } catch (const std::exception&) {
        converted = false;
    }
    if (!converted)
        return std::nullopt;
    return staged;
}

SaveAllAnswer ask(const std::string& text)
{
    return prompter().askYesNoAbortAll(text);
}

void show(TextLabel* label, const std::string& text)
{
    if (label != nullptr)
        label->setText(text);
}

// One run of either loop.
class SaveAllRun {
public:
    SaveAllRun(SaveAllHost& host, const std::string& directory, bool updateLinks, bool numbers)
        : m_host(host), m_frames(host.saveAllFrames()), m_labels(host.saveAllLabels()),
          m_directory(directory.empty() || directory.back() != '/' ? directory + "/" : directory),
          m_updateLinks(updateLinks), m_numbers(numbers), m_warnings(host.saveAllOverwriteWarnings())
    {}

    // `extension` empty: copy; ".JPG" or ".BMP": convert.
    SaveAllOutcome run(const std::string& extension)
    {
        m_extension = extension;
        if (m_frames.count() == 0) {
            prompter().showMessage("Nothing to Convert.");
            return m_outcome;
        }
        m_host.clearSaveAllCancel();
        m_host.setSaveAllMode(true);
        show(m_labels.TitleLabel, m_extension.empty() ? "Copying All Images" : "Saving All Images");
        show(m_labels.CounterLabel, "");
        show(m_labels.FileLabel, "");
        if (m_labels.ProgressGauge != nullptr)
            m_labels.ProgressGauge->setValue(0);
        try {
            loop();
        } catch (...) {
            finish();
            throw;
        }
        finish();
        if (!m_errors.empty())
            throw SaveAllError(m_errors.front());
        return m_outcome;
    }

private:
    // A new file held back because its target is a file that an entry still needs.
    struct Held {
        int entry;
        std::string source;
        std::string link; // the name the entry gets
        StagedFile staged;
    };

    void loop()
    {
        ListEditModel& names = m_frames.names();
        const int count = names.count();
        // Which file each entry reads, as it was when the run began; a file this run makes under
        // the name of a missing entry is not taken for that entry's image.
        m_sources.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            m_sources.push_back(FileIdentity::of(names.text(i)));
        m_done.assign(static_cast<std::size_t>(count), false);

        for (int i = 0; i < count; ++i) {
            // Other windows may append to the list while events are handled; the entries of the
            // run stay where they were.
            if (i >= names.count())
                break;
            const std::string source = names.text(i);
            names.SelectNone();
            names.setSelected(i, true);
            names.setCurrentItem(i);
            m_host.saveAllFramesChanged();
            if (i > 0 && m_labels.ProgressGauge != nullptr)
                m_labels.ProgressGauge->setValue(static_cast<int>(static_cast<long long>(i) * 100 / count));
            if (!m_sources[static_cast<std::size_t>(i)] || !isRegularFile(source)) {
                ++m_outcome.missing;
                entryDone(i);
                continue;
            }
            show(m_labels.CounterLabel, "Working on " + std::to_string(i + 1) + " out of " + std::to_string(count));
            const std::string target = m_extension.empty()
                                           ? CopyTargetName(m_directory, source, i, m_numbers)
                                           : ConvertTargetName(m_directory, source, i, m_extension, m_numbers);
            show(m_labels.FileLabel, "Writing " + target);

            const std::string question =
                m_extension.empty() ? " Overwrite " + target
                                    : "The file " + target + " already exists.\n\nShould I overwrite that file?";
            const Step step = confirmOverwrite(target, question);
            if (step == Step::Stop)
                return;
            if (step == Step::Skip) {
                entryDone(i);
                continue;
            }
            if (m_extension.empty()) {
                place(i, source, target, stageCopy(source, target));
            } else if (std::optional<StagedFile> converted = stageConversion(source, target)) {
                place(i, source, target, std::move(*converted));
            } else {
                const Step copied = offerCopy(i, source, target);
                if (copied == Step::Stop)
                    return;
                if (copied == Step::Skip) {
                    entryDone(i);
                    continue;
                }
            }
            entryDone(i);
            for (int round = 0; round < kMessageRounds; ++round)
                m_host.saveAllProcessMessages();
            if (m_host.saveAllCancelled()) {
                m_outcome.cancelled = true;
                return;
            }
        }
    }

    enum class Step { Go, Skip, Stop };

    // The overwrite question for an existing target, unless "All" was answered before or the
    // warnings are off.
    Step confirmOverwrite(const std::string& target, const std::string& question)
    {
        if (m_overwriteAll || !m_warnings || !anythingAt(target))
            return Step::Go;
        switch (ask(question)) {
        case SaveAllAnswer::No:
            return Step::Skip;
        case SaveAllAnswer::Abort:
            m_outcome.aborted = true;
            return Step::Stop;
        case SaveAllAnswer::All:
            m_overwriteAll = true;
            return Step::Go;
        case SaveAllAnswer::Yes:
            break;
        }
        return Step::Go;
    }

    // The conversion failed: a plain copy under the source's own name is offered instead.
    Step offerCopy(int index, const std::string& source, const std::string& target)
    {
        const std::string copyTarget = m_directory + fileNamePart(source);
        if (!m_copyAll) {
            const std::string question = "I was unable to convert:\n\n      " + source + "\n      to\n      " + target +
                                         "\n\nDo you wish to copy:\n\n      " + source + "\n      to\n      " +
                                         copyTarget + "\n\ninstead?";
            switch (ask(question)) {
            case SaveAllAnswer::No:
                return Step::Go;
            case SaveAllAnswer::Abort:
                m_outcome.aborted = true;
                return Step::Stop;
            case SaveAllAnswer::All:
                m_copyAll = true;
                break;
            case SaveAllAnswer::Yes:
                break;
            }
        }
        const Step overwrite =
            confirmOverwrite(copyTarget, copyTarget + " already exists.\n\nShould I overwrite this file?");
        if (overwrite != Step::Go)
            return overwrite;
        place(index, source, copyTarget, stageCopy(source, copyTarget));
        return Step::Go;
    }

    // Whether `file` is the file of an entry other than `except` that still has to be read, or
    // whose own new file is held back (its list name still stands for it).
    bool stillNeeded(const std::optional<FileIdentity>& file, int except) const
    {
        if (!file)
            return false;
        for (std::size_t j = 0; j < m_sources.size(); ++j)
            if (static_cast<int>(j) != except && !m_done[j] && m_sources[j] == file)
                return true;
        for (const Held& held : m_held)
            if (held.entry != except && m_sources[static_cast<std::size_t>(held.entry)] == file)
                return true;
        return false;
    }

    // A complete new file for entry `index`: in place now, or held back while its target is
    // still needed.
    void place(int index, const std::string& source, const std::string& link, StagedFile staged)
    {
        if (stillNeeded(FileIdentity::of(link), index)) {
            m_held.push_back(Held{index, source, link, std::move(staged)});
            return;
        }
        if (!staged.commit())
            throw SaveAllError("Cannot create file " + link);
        linked(index, source, link);
    }

    void linked(int index, const std::string& source, const std::string& link)
    {
        ++m_outcome.written;
        if (!m_updateLinks)
            return;
        ListEditModel& names = m_frames.names();
        // Only the entry the file was made for, should the list have moved meanwhile.
        if (index < names.count() && names.text(index) == source) {
            names.setText(index, link);
            m_host.saveAllFramesChanged();
        }
    }

    void entryDone(int index)
    {
        m_done[static_cast<std::size_t>(index)] = true;
        releaseHeld();
    }

    // Puts every held file in place whose target no entry needs any more, until none is left
    // that can go.
    void releaseHeld()
    {
        for (bool released = true; released;) {
            released = false;
            for (std::size_t h = 0; h < m_held.size(); ++h) {
                Held& held = m_held[h];
                if (stillNeeded(FileIdentity::of(held.link), held.entry))
                    continue;
                Held taken = std::move(held);
                m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(h));
                if (!taken.staged.commit())
                    throw SaveAllError("Cannot create file " + taken.link);
                linked(taken.entry, taken.source, taken.link);
                released = true;
                break;
            }
        }
    }

    // The end of the run, however it ended: what is still held back is put in place when that
    // loses nothing, the panel goes, and the missing files are reported.
    void finish()
    {
        try {
            settleHeld();
        } catch (const SaveAllError& error) {
            m_errors.emplace_back(error.what());
        }
        m_held.clear();
        m_host.setSaveAllMode(false);
        if (m_outcome.missing > 0)
            show(m_labels.StatusLabel,
                 "FYI, Couldn't find " + std::to_string(m_outcome.missing) + " files while converting.");
    }

    void settleHeld()
    {
        // A file that an entry left unread still needs must stay as it is: the file held for it
        // is dropped, and so in turn is any held file whose target is the source of a dropped one
        // (that entry keeps its old name, so its file must stay too).
        std::vector<std::optional<FileIdentity>> kept;
        for (std::size_t j = 0; j < m_sources.size(); ++j)
            if (!m_done[j] && m_sources[j])
                kept.push_back(m_sources[j]);
        for (bool dropped = true; dropped;) {
            dropped = false;
            for (std::size_t h = 0; h < m_held.size(); ++h) {
                const std::optional<FileIdentity> target = FileIdentity::of(m_held[h].link);
                if (!target || std::find(kept.begin(), kept.end(), target) == kept.end())
                    continue;
                kept.push_back(m_sources[static_cast<std::size_t>(m_held[h].entry)]);
                m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(h));
                dropped = true;
                break;
            }
        }
        releaseHeld();
        // What is left are files that wait for each other in a ring (entry 1 writes entry 2's
        // file and entry 2 writes entry 1's): every one of them is complete, so they all go in
        // place together. Should one of them fail, its temporary file is kept, since the file it
        // should have replaced may already hold another entry's image.
        std::vector<Held> ring = std::move(m_held);
        m_held.clear();
        for (Held& held : ring) {
            if (held.staged.commit()) {
                linked(held.entry, held.source, held.link);
            } else {
                const std::string keptName = held.staged.keep();
                m_errors.push_back("Cannot create file " + held.link + "; its new contents are kept in " + keptName);
            }
        }
    }

    SaveAllHost& m_host;
    FrameList& m_frames;
    SaveAllLabels m_labels;
    std::string m_directory;
    std::string m_extension;
    bool m_updateLinks;
    bool m_numbers;
    bool m_warnings;
    bool m_overwriteAll = false;
    bool m_copyAll = false;
    std::vector<std::optional<FileIdentity>> m_sources;
    std::vector<bool> m_done;
    std::vector<Held> m_held;
    std::vector<std::string> m_errors;
    SaveAllOutcome m_outcome;
};

} // namespace

std::string CopyTargetName(const std::string& directory, const std::string& source, int index, bool numbers)
{
    if (numbers)
        return directory + numberedName(index) + extensionOf(source);
    return directory + fileNamePart(source);
}

std::string ConvertTargetName(const std::string& directory, const std::string& source, int index,
                              const std::string& extension, bool numbers)
{
    if (numbers)
        return directory + numberedName(index) + extension;
    // A file that already has the extension (in any case) is copied unchanged, under its own
    // name: "a.bmp" saved as bitmaps into its own folder is "a.bmp" again, not a second file
    // "a.BMP" beside it.
    const std::string own = extensionOf(source);
    if (upperCase(own) == upperCase(extension))
        return directory + fileNamePart(source);
    return directory + withoutExtension(fileNamePart(source)) + extension;
}

bool CopyImageFile(const std::string& source, const std::string& target)
{
    StagedFile staged = stageCopy(source, target);
    if (!staged.commit())
        throw SaveAllError("Cannot create file " + target);
    return true;
}

bool ConvertImageFile(const std::string& source, const std::string& target)
{
    std::optional<StagedFile> staged = stageConversion(source, target);
    if (!staged)
        return false;
    if (!staged->commit())
        throw SaveAllError("Cannot create file " + target);
    return true;
}

SaveAllOutcome CopyAllImages(SaveAllHost& host, const std::string& directory, bool updateLinks, bool numbers)
{
    return SaveAllRun(host, directory, updateLinks, numbers).run({});
}

SaveAllOutcome ConvertAllImages(SaveAllHost& host, const std::string& directory, const std::string& extension,
                                bool numbers, bool updateLinks)
{
    return SaveAllRun(host, directory, updateLinks, numbers).run(extension);
}
