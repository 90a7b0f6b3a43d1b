#pragma once
// Splicery's build: the video of AVI files, in list order, joined into one new AVI. Every source
// frame is decompressed, drawn at the movie's size, converted to the movie's depth, optionally
// colour-transformed, and written once as a key frame, uncompressed or through the compressor
// the user picks. Sound is never copied, and source frame timing is not kept: the movie plays
// every source frame once at its own frame rate.
//
// MergeBuild is the engine behind the progress window (one per build); MergeMaker is the "&Make "
// menu command that asks the dialogs, runs a MergeBuild and starts the player. Everything runs on
// the caller's thread; after each frame the host processes its pending events, which is when the
// cancel button can set Cancelled. The dialogs go through the prompter, the player through the
// shell opener.

#include "merger/avidib.h"
#include "merger/mergecommands.h"
#include "platform/avifile.h"
#include "platform/drawdib.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TextLabel;
class MergeBuild;

// The labels of the progress window, not owned; any may be null. Top to bottom as the window
// stacks them.
struct MergeLabels {
    TextLabel* SourceAVIlabel = nullptr;   // "Source AVI: " + the source being read
    TextLabel* SourceFrameLabel = nullptr; // "Extracting frame #" + its number in the source
    TextLabel* SourceTotalLabel = nullptr; // "Total Frames: " + the source's frame count
    TextLabel* Comment = nullptr;          // what is happening, per-frame problems
    TextLabel* DestFileLabel = nullptr;    // "Writing " + the movie's name
    TextLabel* FrameLabel = nullptr;       // "Adding Frame #" + its number in the movie
    TextLabel* Bytes = nullptr;            // "File Size: " + kilobytes of frame data
    TextLabel* PalLabel = nullptr;         // palette changes
};

// What the main window does for a build.
class MergeHost {
public:
    virtual ~MergeHost() = default;
    // on: the "&Project" and "&List" menus are disabled; off: enabled again.
    virtual void setBuildMode(bool on) = 0;
    // Handles pending window events (repaints, the cancel button).
    virtual void processMessages() = 0;
    // The frame-rate, width and height spin edits.
    virtual int fpsSpinValue() = 0;
    virtual void setFpsSpinValue(int value) = 0;
    virtual int widthSpinValue() = 0;
    virtual int heightSpinValue() = 0;
    // The window the compression dialog belongs to.
    virtual void* ownerWindow() = 0;
    // Makes the progress window of `build`, not shown yet: its labels go into build.Labels and
    // its cancel button sets build.Cancelled. The window lives until closeProgressWindow.
    virtual void createProgressWindow(MergeBuild& build) = 0;
    virtual void showProgressWindow() = 0;
    virtual void closeProgressWindow() = 0;
};

class MergeBuild {
public:
    // `sources`: the list of AVI files, in order. `host` processes events after every frame.
    MergeBuild(std::vector<std::string> sources, MergeHost& host);
    // Close().
    ~MergeBuild();
    MergeBuild(const MergeBuild&) = delete;
    MergeBuild& operator=(const MergeBuild&) = delete;

    // Opens a source for reading: its first video stream (and notes its first sound stream).
    // False, after the message box, when it cannot be opened or holds neither.
    bool OpenSource(const std::string& name);
    // Releases the source's decompressor, streams and file.
    void CloseSource();
    // Frame `index` of the open source, drawn at MovieWidth x MovieHeight and converted to
    // `depth`, into FrameDIB. Frames are best taken in order: the source's one decompressor then
    // never seeks. False when the frame cannot be decompressed.
    bool ReadFrame(LONG index, int depth);
    // Whether FrameDIB's colour table differs from the one last written; if so biClrUsed is set
    // to the entry count and the table remembered. False for true colour.
    bool PaletteChanged();
    void SavePalette();

    // The two writers: every frame of every source into `name`, uncompressed or through the
    // compressor chosen in the compression dialog. Problems are shown (message boxes for those
    // that stop the build, the labels for the rest).
    void WriteMovie(const std::string& name, int depth);
    void WriteCompressedMovie(const std::string& name, int depth);

    // Releases everything and completes the file (the movie plays what was written). False, after
    // a message box saying what the name now holds, when it could not be completed.
    bool Close();

    // Whether a movie file was begun (and so exists once closed, unless discarded).
    bool FileCreated() const { return m_fileCreated; }
    // A frame, palette or the end of the movie could not be written, or the build stopped on an
    // error after the file was created.
    bool Failed() const { return m_failed; }

    MergeLabels Labels;
    TAVIDIB FrameDIB;
    bool Cancelled = false; // set by the cancel button
    int FramesPerSecond = 24;
    int MovieWidth = 0; // 0: the first source's
    int MovieHeight = 0;
    bool WritePalettes = true;
    void* OwnerWindow = nullptr; // parent of the compression dialog
    std::int32_t FramePosition = 0;
    // Of the last source opened.
    int SourceWidth = 0;
    int SourceHeight = 0;
    LONG SourceFrames = 0;

private:
    // Both writers; `compressed` picks the differences (messages, the compression dialog).
    void writeFrames(const std::string& name, int depth, bool compressed);
    // Creates the file and its stream (behind the chosen compressor when `compressed`) and sets
    // the first frame's format. False, after the message box, when any of it fails.
    bool openOutput(const std::string& name, bool compressed);
    // Writes FrameDIB at FramePosition, with its colour table first when it changed.
    void writeFrame(int depth, LONG sourceFrame, bool compressed);
    // The stream frames go to: the compressing one in a compressed build.
    PAVISTREAM target() const;
    void setLabel(TextLabel* label, const std::string& text);
    // Refuses, with a message, a movie name that reaches the file of one of the sources: the
    // build still has to read it. True when refused.
    bool refusesOwnSource(const std::string& name);

    std::vector<std::string> m_sources;
    MergeHost& m_host;
    HDRAWDIB m_drawDib = nullptr;
    PAVIFILE m_sourceFile = nullptr;
    PAVISTREAM m_videoStream = nullptr;
    PAVISTREAM m_audioStream = nullptr;
    PGETFRAME m_frames = nullptr;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    AVISTREAMINFO m_outputInfo{};
    PAVIFILE m_outputFile = nullptr;
    PAVISTREAM m_outputStream = nullptr; // uncompressed builds: written to
    PAVISTREAM m_rawStream = nullptr;    // compressed builds: the stream in the file
    PAVISTREAM m_compressedStream = nullptr;
    AVICOMPRESSOPTIONS* m_compressOptions = nullptr;
    bool m_optionsChosen = false;
    std::array<RGBTRIPLE, 256> m_savedPalette{};
    std::int64_t m_totalBytes = 0;
    bool m_fileCreated = false;
    bool m_failed = false;
    std::string m_outputName;
    bool m_stopped = false; // the build stopped on an error (a full disk, the stream's format)
};

// The build command of the "&Make " menu.
class MergeMaker {
public:
    explicit MergeMaker(MergeHost& host) : m_host(host) {}

    // The whole build for `command` over `sources`: colour dialogs, the save dialog, the progress
    // window, the writer, the player. Nothing for an empty list.
    void MakeMovie(const MergeCommand& command, const std::vector<std::string>& sources);

    // The window's options.
    bool WritePalettes = true;     // "Write Palette Changes "
    bool AutoPlay = true;          // "Start default player with AVI after building"
    bool OverwriteWarnings = true; // the save dialog asks before replacing a file
    // The save dialog's name, kept from its last use (saving a list file empties it).
    std::string SaveDialogName;
    // The colour dialog starts on the colour it last returned (0x00BBGGRR).
    std::uint32_t LastColor = 0;

    // How the last MakeMovie ended.
    enum class Outcome { NothingMade, Built, Cancelled, Failed };
    Outcome LastOutcome = Outcome::NothingMade;
    std::string LastMovieName; // the name chosen in the save dialog, empty when cancelled

private:
    MergeHost& m_host;
};
