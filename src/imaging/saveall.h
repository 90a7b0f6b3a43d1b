#pragma once
// Saving every image of the project at once: each file of the FrameList copied unchanged into a
// folder, or converted there to a bitmap or a JPEG file, optionally named by its position
// ("00000001.BMP") and optionally put in the list in place of the old name.
//
// Nothing is lost on the way. Every new file is written beside its target under a hidden
// temporary name and renamed over the target only when it is complete, so a target is never
// half written. A target that is the very file a later entry still has to read (the same folder
// and name, or the same file through a symbolic link) is held back as its temporary file until
// that entry has been read. An entry's name in the list is replaced only once its new file is in
// place, so that the list always names files that exist; when a run ends early (cancel, Abort, a
// file error) the files still held back are dropped and their entries keep their old names.
//
// The loops run on the caller's thread and talk to the main window through SaveAllHost; questions
// and messages go through the prompter.

#include "platform/prompter.h"

#include <stdexcept>
#include <string>

class FrameList;
class Gauge;
class TextLabel;

// The labels of the main window's progress panel as the loops use them, not owned; any may be
// null (nothing is shown there).
struct SaveAllLabels {
    TextLabel* TitleLabel = nullptr;   // "Copying All Images" or "Saving All Images"
    TextLabel* CounterLabel = nullptr; // "Working on 3 out of 10"
    TextLabel* FileLabel = nullptr;    // "Writing " + the target
    TextLabel* StatusLabel = nullptr;  // the label under the preview: the missing files, at the end
    Gauge* ProgressGauge = nullptr;    // 0..100
};

// What the loops need of the main window.
class SaveAllHost {
public:
    virtual ~SaveAllHost() = default;
    // The project whose images are saved.
    virtual FrameList& saveAllFrames() = 0;
    // "Overwrite file warnings": ask before replacing an existing file.
    virtual bool saveAllOverwriteWarnings() = 0;
    // on: show the progress panel over the preview, disable the menus and set the busy flag; off:
    // the reverse.
    virtual void setSaveAllMode(bool on) = 0;
    virtual SaveAllLabels saveAllLabels() = 0;
    // Handles pending window events (repaints, the progress panel's cancel button).
    virtual void saveAllProcessMessages() = 0;
    // The cancel flag that the progress panel's cancel button sets.
    virtual bool saveAllCancelled() = 0;
    virtual void clearSaveAllCancel() = 0;
    // The loops changed the list's current item, selection or names: show the list again.
    virtual void saveAllFramesChanged() = 0;
};

// The answers of the overwrite and copy questions (a box with Yes, No, Abort and All buttons).
using SaveAllAnswer = Prompter::Choice;

// A file that could not be read or written; the loop that met it has ended (cleaned up: panel
// hidden, nothing half written). The text names the file.
class SaveAllError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a loop ended.
struct SaveAllOutcome {
    int written = 0; // new files in place (conversions and copies)
    int missing = 0; // entries whose file did not exist
    bool cancelled = false;
    bool aborted = false; // Abort answered to a question
};

// `directory` may end in "/" or not. The FrameList empty: the message "Nothing to Convert." and
// nothing else. Throws SaveAllError on a file error (after the clean-up).
SaveAllOutcome CopyAllImages(SaveAllHost& host, const std::string& directory, bool updateLinks, bool numbers);
// `extension` is ".JPG" or ".BMP".
SaveAllOutcome ConvertAllImages(SaveAllHost& host, const std::string& directory, const std::string& extension,
                                bool numbers, bool updateLinks);

// The new name of entry `index` (from 0) whose file is `source`, in `directory` (with its
// trailing "/"). Numbered: index + 1 left-padded with "0" to eight digits.
// Copying keeps the source's extension as written; converting puts `extension` in its place,
// except that a plain name whose extension is already `extension` in another case stays as it is.
std::string CopyTargetName(const std::string& directory, const std::string& source, int index, bool numbers);
std::string ConvertTargetName(const std::string& directory, const std::string& source, int index,
                              const std::string& extension, bool numbers);

// `source` as `target` by the two names' extensions (any case): the same extension copies; ".BMP"
// and ".TGA" to ".JPG", ".TGA" and ".JPG" to ".BMP" convert; any other pair is false. False also
// when the conversion fails; the target is then as it was. Throws SaveAllError when a copy fails
// or the target's folder takes no new file.
bool ConvertImageFile(const std::string& source, const std::string& target);
// The whole of `source` as `target` (created or replaced, also when they are the same file).
// True, or SaveAllError naming the file that could not be read or written.
bool CopyImageFile(const std::string& source, const std::string& target);
