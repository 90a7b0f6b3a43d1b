#pragma once
// Packreel's three operations on one movie, each writing a new AVI file through AVISaveV:
// compress it (its video and, if it has one, its first sound track) with the compressor chosen in
// the compression dialog; merge its video with a wave file (or another movie's sound) without
// recompressing; or merge and compress. The source is only ever read, and the new file must be
// another file than the source, however its name is spelled.
//
// Everything runs on the caller's thread; while AVISaveV writes, SaveProgress moves the host's
// gauge and lets it process its events, which is when the cancel button can set SaveCancelled.
// Dialogs go through the prompter, the player through the shell opener.

#include "platform/avifile.h"

#include <array>
#include <string>

enum class PackOperation {
    Compress,              // the first button
    MergeSound,            // the second: video copied, the new sound saved as it is
    MergeSoundAndCompress, // the third
};

// What the window does for an operation.
class PackHost {
public:
    virtual ~PackHost() = default;
    // on: the buttons give way to the progress gauge and its cancel button, the gauge at 0; off:
    // the reverse.
    virtual void showProgress(bool on) = 0;
    virtual void setGauge(int percent) = 0;
    // Handles pending window events (repaints, the cancel button).
    virtual void processMessages() = 0;
    // The window the compression dialog belongs to.
    virtual void* ownerWindow() = 0;
    // The "Spawn" check box: open the new movie in the player afterwards.
    virtual bool spawnChecked() = 0;
};

class PackJob {
public:
    explicit PackJob(PackHost& host) : m_host(host) {}
    // ReleaseAll().
    ~PackJob();
    PackJob(const PackJob&) = delete;
    PackJob& operator=(const PackJob&) = delete;

    // The whole operation on the movie `sourceName`: the sound and compression dialogs, the save
    // dialog (again while it names the source), the save, the player. Nothing when no file of
    // that name exists.
    void Run(PackOperation operation, const std::string& sourceName);

    // Opens the movie: its first video stream and first sound stream, with their option records.
    // False, after the message box, when it cannot be opened or has no video.
    bool OpenSource(const std::string& name);
    // Takes the first sound stream of `name` (a wave file, or a movie) instead of the movie's own.
    // False, after the message box, when it cannot be opened: the save then has no sound.
    bool OpenSound(const std::string& name);
    // The compression dialog for the streams to save; false when cancelled or without video.
    bool AskOptions();
    // Writes the new file; false when the save failed or was cancelled (a cancelled save keeps a
    // playable file of what was written).
    bool SaveMovie(const std::string& name);
    // The progress callback of the save: true aborts it.
    bool SaveProgress(int percent);
    // Frees the option blocks and releases every stream and file.
    void ReleaseAll();

    bool hasVideo() const { return m_hasVideo; }
    bool hasAudio() const { return m_hasAudio; }
    const AVICOMPRESSOPTIONS& videoOptions() const { return m_options[0]; }
    const AVICOMPRESSOPTIONS& audioOptions() const { return m_options[1]; }

    // Set by the cancel button; the save stops at its next progress call.
    bool SaveCancelled = false;

    // How the last Run ended.
    enum class Outcome { NothingSaved, Saved, Cancelled, Failed };
    Outcome LastOutcome = Outcome::NothingSaved;
    std::string LastOutputName;

private:
    // Fills the audio record from the sound stream in slot 1 (its format copied into lpFormat).
    void fillAudioOptions();
    void freeAudioOptions();
    // The save dialog, asked again while its answer reaches the source's file. Empty when
    // cancelled.
    std::string askOutputName(PackOperation operation, const std::string& sourceName);

    PackHost& m_host;
    PAVIFILE m_sourceFile = nullptr;
    PAVIFILE m_soundFile = nullptr;
    std::array<PAVISTREAM, 2> m_streams{};
    std::array<AVICOMPRESSOPTIONS, 2> m_options{};
    std::array<AVICOMPRESSOPTIONS*, 2> m_optionPointers{&m_options[0], &m_options[1]};
    bool m_hasVideo = false;
    bool m_hasAudio = false;
};
