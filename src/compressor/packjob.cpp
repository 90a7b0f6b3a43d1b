/*
 * Runs one Packreel operation: the source movie's video and first sound stream are opened into
 * slots 0 and 1, a wave file or another movie can replace slot 1, the compression dialog fills the
 * option records, and AVISaveV writes them to a new file. Run drives the whole sequence and
 * records LastOutcome and LastOutputName. Between AVIFileInit and AVIFileExit every stream, file
 * and option block is held in members, and ReleaseAll returns all of them. While the save runs,
 * its progress callback pumps the host's events so that the cancel button can set SaveCancelled.
 */
#include "compressor/packjob.h"

#include "platform/fileidentity.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

constexpr DWORD kEveryFlagButValid = 0xFFFFFFF7;
constexpr DWORD kInterleaveEvery = 5;

bool fileExists(const std::string& name)
{
    std::error_code ignored;
    return std::filesystem::exists(name, ignored);
}

} // namespace

PackJob::~PackJob()
{
    ReleaseAll();
}

bool PackJob::OpenSource(const std::string& name)
{
    // Clears whatever an earlier call left, so a second open starts with empty slots and option
    // records.
    ReleaseAll();
    if (AVIFileOpen(&m_sourceFile, name.c_str(), OF_READ, nullptr) != AVIERR_OK) {
        // A failed open can still leave a handle behind; it is released here because nothing else
        // would release it.
        if (m_sourceFile != nullptr)
            AVIFileRelease(std::exchange(m_sourceFile, nullptr));
        prompter().showMessage(" Unable to Open " + name);
        return false;
    }
    m_hasVideo = AVIFileGetStream(m_sourceFile, &m_streams[0], streamtypeVIDEO, 0) == AVIERR_OK;
    m_hasAudio = AVIFileGetStream(m_sourceFile, &m_streams[1], streamtypeAUDIO, 0) == AVIERR_OK;
    // No video means nothing to save, but the file stays open; Run's ReleaseAll closes it.
    if (!m_hasVideo) {
        prompter().showMessage(name + " does not have a video stream.");
        return false;
    }
    AVISTREAMINFO videoInfo{};
    AVIStreamInfo(m_streams[0], &videoInfo, sizeof videoInfo);
    // The video record starts from scratch each time, so the compression dialog opens on this
    // handler and quality rather than on an earlier choice.
    m_options[0] = AVICOMPRESSOPTIONS{};
    m_options[0].fccType = videoInfo.fccType;
    m_options[0].fccHandler = mmioStringToFOURCC("MSVC", 0);
    m_options[0].dwQuality = 10000;
    if (m_hasAudio)
        fillAudioOptions();
    return true;
}

void PackJob::freeAudioOptions()
{
    std::free(m_options[1].lpFormat);
    std::free(m_options[1].lpParms);
    m_options[1] = AVICOMPRESSOPTIONS{};
}

void PackJob::fillAudioOptions()
{
    // Frees the previous format block first, so a second call does not leak it.
    freeAudioOptions();
    AVISTREAMINFO audioInfo{};
    AVIStreamInfo(m_streams[1], &audioInfo, sizeof audioInfo);
    AVICOMPRESSOPTIONS& audio = m_options[1];
    audio.fccType = audioInfo.fccType;
    // Every flag but "valid": the sound is saved as it is, interleaved with the video.
    audio.dwFlags = kEveryFlagButValid;
    audio.dwInterleaveEvery = kInterleaveEvery;
    const LONG start = AVIStreamStart(m_streams[1]);
    LONG size = 0;
    // The first read, with no buffer, only asks for the format's size; the second read fills a
    // buffer of that size. A size of zero or less leaves cbFormat at 0 and lpFormat null.
    AVIStreamReadFormat(m_streams[1], start, nullptr, &size);
    audio.cbFormat = static_cast<DWORD>(size > 0 ? size : 0);
    if (size > 0) {
        audio.lpFormat = std::calloc(static_cast<std::size_t>(size), 1);
        if (audio.lpFormat != nullptr)
            AVIStreamReadFormat(m_streams[1], start, audio.lpFormat, &size);
    }
}

bool PackJob::OpenSound(const std::string& name)
{
    // The movie's own sound in slot 1 is dropped before the new file is tried, so a failed open
    // leaves the save with no sound rather than the old one.
    if (m_streams[1] != nullptr)
        AVIStreamRelease(std::exchange(m_streams[1], nullptr));
    if (m_soundFile != nullptr)
        AVIFileRelease(std::exchange(m_soundFile, nullptr));
    m_hasAudio = false;
    freeAudioOptions();
    if (AVIFileOpen(&m_soundFile, name.c_str(), OF_READ, nullptr) != AVIERR_OK) {
        if (m_soundFile != nullptr)
            AVIFileRelease(std::exchange(m_soundFile, nullptr));
        prompter().showMessage(" Unable to Open Wave File " + name);
        return false;
    }
    AVIFILEINFO soundInfo{};
    AVIFileInfo(m_soundFile, &soundInfo, sizeof soundInfo);
    // Only the first sound stream is taken, whatever the count; the warning is given only when the
    // file has more than two streams.
    if (soundInfo.dwStreams > 2) {
        prompter().beep();
        prompter().showMessage(
            "This File contains more than 2 wave or audio streams.\nOnly The First Wave Stream will be loaded.");
    }
    m_hasAudio = AVIFileGetStream(m_soundFile, &m_streams[1], streamtypeAUDIO, 0) == AVIERR_OK;
    if (!m_hasVideo && !m_hasAudio) {
        prompter().showMessage(name + ": Unable to Load");
        return false;
    }
    if (!m_hasAudio) {
        // A movie without sound, or a file that opens but holds none: said, since the save would
        // otherwise quietly come out silent.
        prompter().showMessage(name + " holds no sound: the new movie will have none.");
        return false;
    }
    fillAudioOptions();
    return true;
}

bool PackJob::AskOptions()
{
    if (!m_hasVideo)
        return false;
    // Passes one stream when there is no sound and two when there is; the option pointers point
    // into m_options, so the dialog's choices land in the records that SaveMovie uses.
    return AVISaveOptions(m_host.ownerWindow(), ICMF_CHOOSE_PREVIEW, m_hasAudio ? 2 : 1, m_streams.data(),
                          m_optionPointers.data()) != 0;
}

bool PackJob::SaveProgress(int percent)
{
    m_host.setGauge(percent);
    m_host.processMessages();
    // The flag is cleared as it is consumed, so the next save does not stop at its first progress
    // call.
    if (SaveCancelled) {
        SaveCancelled = false;
        return true;
    }
    return false;
}

bool PackJob::SaveMovie(const std::string& name)
{
    if (!m_hasVideo)
        return false;
    bool cancelled = false;
    const HRESULT result = AVISaveV(
        name.c_str(), nullptr,
        [this, &cancelled](int percent) {
            // Records the abort in `cancelled`, because SaveMovie checks it before the HRESULT and
            // reports a stop as Cancelled, not as Failed.
            cancelled = SaveProgress(percent);
            return cancelled;
        },
        m_hasAudio ? 2 : 1, m_streams.data(), m_optionPointers.data());
    if (cancelled) {
        LastOutcome = Outcome::Cancelled;
        return false;
    }
    if (result != AVIERR_OK) {
        LastOutcome = Outcome::Failed;
        prompter().showMessage("Unable to save " + name + ".\n" +
                               (fileExists(name) ? "The new movie holds what was written before the error."
                                                 : "Nothing was saved."));
        return false;
    }
    LastOutcome = Outcome::Saved;
    return true;
}

void PackJob::ReleaseAll()
{
    freeAudioOptions();
    std::free(m_options[0].lpFormat);
    std::free(m_options[0].lpParms);
    m_options[0] = AVICOMPRESSOPTIONS{};
    for (PAVISTREAM& stream : m_streams) {
        if (stream != nullptr)
            AVIStreamRelease(std::exchange(stream, nullptr));
    }
    if (m_soundFile != nullptr)
        AVIFileRelease(std::exchange(m_soundFile, nullptr));
    if (m_sourceFile != nullptr)
        AVIFileRelease(std::exchange(m_sourceFile, nullptr));
    m_hasVideo = false;
    m_hasAudio = false;
}

std::string PackJob::askOutputName(PackOperation operation, const std::string& sourceName)
{
    Prompter::SaveRequest request;
    request.title = operation == PackOperation::MergeSound ? "Save New Compressed AVI As ..."
                                                           : "Save New Compressed AVI as ...";
    request.filter = "Video For Windows (*.AVI)|*.AVI|All Files (*.*)|*.*";
    request.defaultExtension = "AVI";
    // When the source's identity cannot be read, the loop accepts any name.
    const std::optional<FileIdentity> source = FileIdentity::of(sourceName);
    while (true) {
        const std::string name = prompter().askSaveFileName(request);
        if (name.empty())
            return {};
        // The files are compared, not the names: a link, "./" or another spelling of the source
        // reaches the same file, which the save would destroy while reading it.
        if (source && FileIdentity::of(name) == source) {
            prompter().showMessage(sourceName + " must be save to a new file.");
            // The dialog reopens on the rejected name, so the user only has to change it.
            request.initialName = name;
            continue;
        }
        return name;
    }
}

void PackJob::Run(PackOperation operation, const std::string& sourceName)
{
    LastOutcome = Outcome::NothingSaved;
    LastOutputName.clear();
    // Returning before AVIFileInit means there is no AVIFileExit to pair with it.
    if (!fileExists(sourceName))
        return;
    AVIFileInit();
    bool saved = false;
    std::string name;
    // The result only says whether a file was chosen. A failed OpenSound has already shown its
    // message, and the save then goes on with whatever slot 1 holds.
    const auto askSound = [&]() -> bool {
        Prompter::OpenRequest request;
        request.title = "Choose the Wave File ... ";
        request.filter = "Wave (*.WAV)|*.WAV|Sound From Video (*.AVI)|*.AVI";
        const std::string sound = prompter().askOpenFileName(request);
        if (sound.empty())
            return false;
        OpenSound(sound);
        return true;
    };
    if (OpenSource(sourceName)) {
        bool go = true;
        switch (operation) {
        case PackOperation::Compress:
            go = AskOptions();
            break;
        case PackOperation::MergeSound:
            go = askSound();
            break;
        case PackOperation::MergeSoundAndCompress:
            // Without a new sound the movie's own goes with it.
            askSound();
            go = AskOptions();
            break;
        }
        if (go)
            name = askOutputName(operation, sourceName);
        if (!name.empty()) {
            LastOutputName = name;
            m_host.showProgress(true);
            SaveCancelled = false;
            // A new movie is a new file under the name: an identity unchanged afterwards means
            // the earlier file was kept (a save cancelled before its first frame).
            const std::optional<FileIdentity> before = FileIdentity::of(name);
            SaveMovie(name);
            const std::optional<FileIdentity> after = FileIdentity::of(name);
            // For example, no file before and one after gives saved = true; the same identity
            // before and after gives false.
            saved = after.has_value() && (!before || *before != *after);
        }
    }
    // This runs on every path, including when the progress panel was never shown, so the buttons
    // always come back.
    m_host.showProgress(false);
    ReleaseAll();
    AVIFileExit();
    // The player shows what this save wrote, also when it was cancelled; never an older file.
    if (saved && m_host.spawnChecked() && LastOutcome != Outcome::Failed)
        shellOpener().open(name);
}
