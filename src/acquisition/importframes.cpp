#include "acquisition/importframes.h"

#include "builder/framelist.h"
#include "imaging/scratchnames.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kTooManyStreams = "This File contains more than 2 wave or audio streams.\n"
                                        "This version doesn't support more than 2 AVI streams.\n"
                                        "Only The First Video and Wave Stream will be loaded.";

} // namespace

FrameImport::FrameImport() : NextName(NextTempName)
{
    AVIFileInit();
    m_drawDib = DrawDibOpen();
}

FrameImport::~FrameImport()
{
    releaseAll();
    // The work bitmap may hold the context's palette: it lets go of it before the context goes.
    m_workBitmap.releasePalette();
    DrawDibClose(m_drawDib);
    AVIFileExit();
}

void FrameImport::releaseAll()
{
    if (m_frames != nullptr)
        AVIStreamGetFrameClose(m_frames);
    if (m_video != nullptr)
        AVIStreamRelease(m_video);
    if (m_audio != nullptr)
        AVIStreamRelease(m_audio);
    if (m_file != nullptr)
        AVIFileRelease(m_file);
    m_frames = nullptr;
    m_video = nullptr;
    m_audio = nullptr;
    m_file = nullptr;
    m_hasVideo = false;
    m_hasAudio = false;
}

void FrameImport::setLabel(TextLabel* label, const std::string& text)
{
    if (label != nullptr)
        label->setText(text);
}

bool FrameImport::OpenImportFile(const std::string& name)
{
    m_opened = false;
    if (AVIFileOpen(&m_file, name.c_str(), OF_READ, nullptr) != AVIERR_OK) {
        if (m_file != nullptr)
            AVIFileRelease(m_file);
        m_file = nullptr;
        prompter().showMessage(" Unable to Open " + name);
        return false;
    }
    AVIFileInfo(m_file, &m_fileInfo, sizeof m_fileInfo);
    if (m_fileInfo.dwStreams > 2) {
        prompter().beep();
        prompter().showMessage(kTooManyStreams);
    }
    m_hasVideo = AVIFileGetStream(m_file, &m_video, streamtypeVIDEO, 0) == AVIERR_OK && m_video != nullptr;
    m_hasAudio = AVIFileGetStream(m_file, &m_audio, streamtypeAUDIO, 0) == AVIERR_OK && m_audio != nullptr;
    if (!m_hasVideo && !m_hasAudio) {
        prompter().showMessage(name + " Is an AVI File\n" + "HOWEVER, it does not has NO SOUND AND VIDEO!!!");
        return false;
    }
    if (m_hasVideo) {
        AVIStreamInfo(m_video, &m_videoInfo, sizeof m_videoInfo);
        // The reader holds a damaged length to what the file can hold.
        m_frameCount = static_cast<LONG>(std::min<DWORD>(m_videoInfo.dwLength, 0x7FFFFFFF));
    }
    if (m_hasAudio)
        AVIStreamInfo(m_audio, &m_audioInfo, sizeof m_audioInfo);
    m_opened = true;
    // A frame size the bitmap cannot take (none, or past the 16-bit sides) comes from a damaged
    // header: there is nothing to draw the frames into.
    if (m_hasVideo && m_frameCount > 0 &&
        (m_fileInfo.dwWidth == 0 || m_fileInfo.dwHeight == 0 ||
         !m_workBitmap.setSize(static_cast<int>(std::min<DWORD>(m_fileInfo.dwWidth, DisplayBitmap::kMaxSide + 1)),
                               static_cast<int>(std::min<DWORD>(m_fileInfo.dwHeight, DisplayBitmap::kMaxSide + 1))))) {
        m_opened = false;
        prompter().showMessage(" Unable to Open " + name);
        return false;
    }
    return true;
}

FrameImport::Outcome FrameImport::ImportFrames(const std::string& name)
{
    setLabel(Labels.Label3, "File: Opening " + name + " ... ");
    setLabel(Labels.Label2, "Total Images: ?");
    setLabel(Labels.Label1, "Importing Image: ?");
    setLabel(Labels.Caption, "Importing");
    if (!OpenImportFile(name))
        return m_file != nullptr && !m_hasVideo && !m_hasAudio ? Outcome::NoVideo : Outcome::NotOpened;
    if (!m_hasVideo)
        return Outcome::NoVideo;
    setLabel(Labels.Caption, "Importing");
    setLabel(Labels.Label3, "File: " + name);
    setLabel(Labels.Label2, "Total Images: " + std::to_string(m_frameCount));

    if (m_frameCount > 0) {
        // A codec without a decoder would give no frame at all: every image would be black.
        m_frames = AVIStreamGetFrameOpen(m_video, nullptr);
        if (m_frames == nullptr) {
            prompter().showMessage("Unable to decompress the video of " + name + ".\nNo images were imported.");
            return Outcome::NotOpened;
        }
    }

    Outcome outcome = Outcome::Completed;
    std::string failure;
    std::string current;
    try {
        for (LONG i = 0; i < m_frameCount; ++i) {
            // 64-bit: (i + 1) x 100 passes 32 bits in movies of more than 21 million frames.
            const auto progress = static_cast<int>((static_cast<long long>(i) + 1) * 100 / m_frameCount);
            if (progress > 0 && Labels.Gauge1 != nullptr)
                Labels.Gauge1->setValue(progress);
            current = NextName();
            setLabel(Labels.Label1, "Importing Image: " + std::to_string(static_cast<long long>(i) + 1));
            if (!ExtractFrame(current, i)) {
                outcome = Outcome::Failed;
                failure = "Unable to write " + current + ".\nThe import stopped after " +
                          std::to_string(m_savedNames.size()) + " images.";
                break;
            }
            m_savedNames.push_back(current);
            current.clear();
            if (ProcessMessages)
                ProcessMessages();
            if (CancelRequested) {
                if (i + 1 < m_frameCount)
                    outcome = Outcome::Cancelled;
                break;
            }
        }
    } catch (const std::exception& error) {
        // No memory for a frame, or a name that cannot be made: the images so far stay.
        if (!current.empty()) {
            std::error_code ignored;
            std::filesystem::remove(current, ignored);
        }
        outcome = Outcome::Failed;
        failure = std::string(error.what()) + "\nThe import stopped after " + std::to_string(m_savedNames.size()) +
                  " images.";
    }
    AVIStreamGetFrameClose(m_frames);
    m_frames = nullptr;
    if (!m_savedNames.empty())
        AppendImportedFrames();
    if (!failure.empty())
        prompter().showMessage(failure);
    return outcome;
}

bool FrameImport::ExtractFrame(const std::string& fileName, LONG index)
{
    const auto* frame = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_frames, index));
    const int width = static_cast<int>(m_fileInfo.dwWidth);
    const int height = static_cast<int>(m_fileInfo.dwHeight);
    m_workBitmap.setSize(width, height);
    const bool drawn =
        frame != nullptr && m_drawDib != nullptr &&
        DrawDibDraw(m_drawDib, m_workBitmap.surface(), 0, 0, width, height, frame, nullptr, 0, 0, -1, -1, DDF_HALFTONE);
    if (drawn) {
        // Paletted frames are read back with their own colour table, so they keep their colours
        // and depth. True-colour frames get no palette: on this true-colour surface the image
        // stays 24-bit instead of being cut down to the halftone palette.
        m_workBitmap.releasePalette();
        if (frame->biBitCount <= 8)
            m_workBitmap.setPalette(DrawDibGetPalette(m_drawDib));
    } else if (frame == nullptr || m_drawDib != nullptr) {
        ++FramesNotDelivered;
        setLabel(Labels.Label4, "Unable to Extract Frame #" + std::to_string(static_cast<long long>(index) + 1));
    }
    if (SaveByExtension(m_workBitmap, fileName))
        return true;
    // A part-written file is named nowhere: it goes, so that no image is left behind.
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    return false;
}

void FrameImport::AppendImportedFrames()
{
    if (Frames == nullptr)
        return;
    for (const std::string& name : m_savedNames)
        Frames->AppendFrame(name, false);
}
