#pragma once
// The build pipeline: a movie from the FrameList (all of it or its selected positions) or from
// the names of a list file. Every image passes, one at a time, through the one working bitmap:
// loaded, brought to the first image's size and the chosen colour depth (unless the user said
// the images are all alike), given the colour effect, compared with the colour table last
// written, and handed to the AVI writer with its repeat count. Memory stays at one image plus the
// writer's buffers, whatever the length of the list.
//
// Everything runs on the caller's thread; after each image the host gets to process its pending
// events, which is when a cancel button can set the cancel flag. The window (or the batch tool)
// is the BuildHost; the dialogs go through the prompter, the player through the shell opener.

#include "builder/framelist.h"
#include "imaging/movieframe.h"
#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class FramePrefetcher;
class Gauge;
class ListFile;
class TDIB;
class TWriteVideo;
class TextLabel;

// What a build takes its format from, set by every command before it runs.
struct BuildOptions {
    std::int16_t FPS = 15;         // 1..10000
    bool ConvertEachImage = true;  // false: "Assume all images are similar"
    std::int16_t ColorDepth = 0;   // 2, 16, 256, or 0 for true colour
    bool AskForCompression = true; // 256 colours and above only
    bool WritePaletteChanges = true;
    std::int16_t FrameWidth = 0; // fixed by the first image of each build
    std::int16_t FrameHeight = 0;
    void* OwnerWindow = nullptr; // parent of the compression dialog
};

// The controls of the build panel, not owned. Any of them may be null (nothing is shown there).
struct BuildLabels {
    TextLabel* FileNameLabel = nullptr;    // "Building " + the movie's name
    TextLabel* BuildNumberLabel = nullptr; // the image being added
    TextLabel* DecodeLabel = nullptr;      // the working bitmap's status label while loading
    TextLabel* CommentLabel = nullptr;     // "Writing Images.", per-image problems, the player
    TextLabel* FileSizeLabel = nullptr;    // the running file size
    TextLabel* PaletteLabel = nullptr;     // palette changes
    Gauge* BuildGauge = nullptr;           // percentage done
};

// Where a command takes its images from.
enum class BuildSource { AllPositions, Selection, ListFile };

// One menu item (or the colour button standing for it) that starts a build, and the format it
// asks for. The whole set is one table, makeCommands(); a window builds its menus from it.
struct MakeCommand {
    std::string_view menu;     // "&Make AVI|Negative Color|16 Colors": captions from the menu bar down
    std::string_view shortcut; // "F7", or empty
    std::string_view button;   // "btn256", or empty
    bool convertEachImage;
    std::int16_t colorDepth;
    std::uint8_t colorEffect; // a ColorEffect code: 0 none, 2, 4, 8, 16, 32
    BuildSource source;

    // The three effects that need a colour from the colour dialog.
    bool needsEffectColor() const { return colorEffect == 8 || colorEffect == 16 || colorEffect == 32; }
};

std::span<const MakeCommand> makeCommands();
// The command with this menu path (as in MakeCommand::menu) or this button name; null for none.
const MakeCommand* findMakeCommand(std::string_view menuOrButton);

// What the window does for a build besides the labels.
class BuildHost {
public:
    virtual ~BuildHost() = default;
    // on: disable the menus, show the build panel over the preview, set the busy flag; off: the
    // reverse. The labels and the gauge are cleared by the pipeline itself.
    virtual void setBuildMode(bool on) = 0;
    // Handles pending window events (repaints, the cancel button).
    virtual void processMessages() = 0;
    // The value of the frame-rate spin edit.
    virtual std::int16_t fpsSpinValue() = 0;
    // The window the compression dialog belongs to.
    virtual void* ownerWindow() = 0;
};

class BuildPipeline {
public:
    // The colour dialog starts on silver the first time.
    static constexpr std::uint32_t kSilver = 0x00C0C0C0;

    // `working` is the build's working bitmap, `frames` the project; both outlive the pipeline.
    BuildPipeline(FrameList& frames, TDIB& working, BuildHost& host)
        : m_frames(frames), m_working(working), m_host(host)
    {}

    // The commands. MakeMovie serves every AVI-menu item, the selection submenu and the colour
    // buttons; MakeMovieFromFileList the list-file submenu. Both ask for the file names.
    void MakeMovie(const MakeCommand& sender);
    void BuildAVI(const MakeCommand& sender, const std::string& fileName);
    void MakeMovieFromFileList(const MakeCommand& sender);

    // The builds behind them, with the options as the command left them.
    void BuildFromList(const std::string& fileName);
    void BuildFromSelection(const std::string& fileName);
    void BuildFromListFile(const std::string& listName, const std::string& fileName);

    void PrepareBuildOptions();
    // The first position whose file exists (and, for the second, that is selected); -1 for none.
    int FindFirstExisting() const { return firstExisting(false); }
    int FindFirstSelectedExisting() const { return firstExisting(true); }
    // Reads lines of `listFile` until one names an existing file or the file ends; returns the
    // name to use (ListFile::nameToUse) of the last line read (empty at the end of the file).
    static std::string ReadNextExistingLine(ListFile& listFile);
    void RememberPalette();
    bool PaletteDiffers();
    // Clears the labels and the gauge when switching on, and tells the host.
    void SetBuildMode(bool on);

    BuildOptions Options;
    BuildLabels Labels;
    // Set by the cancel button (through the host's event processing), by a cancelled colour or
    // compression dialog and by the fatal errors; looked at after each image.
    bool CancelFlag = false;
    // Set when an image, a palette change or the end of the movie could not be written (a full
    // disk stops the build too): the movie is not what was asked for, and no player starts.
    bool WriteFailed = false;
    std::array<RGBQUAD, 256> RememberedPalette{};

    // The window's options that the commands read.
    bool OverwriteWarnings = true;       // "Overwrite file warnings"
    bool SpawnPlayer = false;            // "Spawn to default player after building AVI"
    std::string LastFileName;            // the last name chosen in a save dialog
    std::string LastListFileName;        // the last list file chosen to build from
    std::uint32_t EffectColor = kSilver; // the colour dialog's last choice, 0x00BBGGRR
    // Threads that load the next images while one is written; 0 picks as many as suit the machine.
    int LoadThreads = 0;

private:
    int firstExisting(bool selectedOnly) const;
    // Loads `name` into the working bitmap as the options say: converted to the movie's format,
    // or as it is.
    bool loadImage(const std::string& name);
    // Whether palettes are compared and written: for converted builds at 2, 16 and 256 colours,
    // and for builds that take the images as they are when the movie's frames carry a table.
    bool tracksPalettes() const;
    // Whether a loaded image can go into the stream of the first one as it is.
    bool fitsFirstImage() const;
    bool openWriter(TWriteVideo& writer, const std::string& fileName);
    // Clears the cancel and failure flags and the frame size and hands the labels to the bitmap
    // and `writer`.
    void startBuild(TWriteVideo& writer);
    // Refuses, with a message, a movie name that reaches the same file as one of the names of
    // the FrameList (the selected ones with `selectedOnly`): a build must not replace its own
    // images. True when refused.
    bool refusesOwnImage(const std::string& fileName, bool selectedOnly);
    // Ends the movie and notes whether all of it was written.
    void finishMovie(TWriteVideo& writer, const std::string& fileName);
    // A build that cannot start: the message box, and the cancel flag so that nothing follows.
    void stopBuild(const std::string& message);
    // Loads the first image (it fixes the movie's format) and opens the movie; false, with the
    // reason shown (`loadFailure` when the image would not load), when the build cannot go on.
    bool startMovie(TWriteVideo& writer, const std::string& firstName, const std::string& loadFailure,
                    const std::string& fileName);
    // Starts the loaders for the images after the first, in the format the first one fixed.
    std::unique_ptr<FramePrefetcher> makePrefetcher() const;
    // Takes the next image from `ahead`, checks it and writes it, then advances by
    // `repeatCount` and lets the host process its events. A missing or unreadable image goes to
    // the comment label and is skipped; `loaded` runs once the image is known to go in. False when the build was
    // cancelled.
    bool addImage(TWriteVideo& writer, FramePrefetcher& ahead, bool mayChangePalette, std::int16_t repeatCount,
                  const std::function<void()>& loaded = {});
    void spawnPlayer(const std::string& fileName);
    void setLabel(TextLabel* label, const std::string& text);
    void setGauge(int percent);

    FrameList& m_frames;
    TDIB& m_working;
    BuildHost& m_host;
    MovieFormat m_format;
    BITMAPINFOHEADER m_firstHeader{};
};
