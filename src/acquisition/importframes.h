#pragma once
// Importing the frames of a movie as images: every frame of the first video stream of an AVI file
// is decompressed, drawn into one work bitmap and saved as an image file of its own (a Windows
// bitmap, or a JPEG file when the name ends in ".JPG"); when the import ends, for whatever reason,
// the names saved so far are appended to the FrameList with repeat count 1.
//
// FrameImport is the engine side of the import window: it owns the opened file, its streams, the
// frame decompressor (one for the whole import, read in frame order so that decoding always goes
// forward and each frame costs the same anywhere in a long movie), a DrawDib context and the work
// bitmap. Everything runs on the caller's thread; after each frame ProcessMessages runs, and the
// cancel flag it may set is looked at. Messages go through the prompter.
//
// Files and names stay consistent whatever happens: a name is kept only once its file is written
// in full, and a file that could not be written is deleted again, so the FrameList never names a
// missing file and no image is left behind that the list does not name.

#include "platform/avifile.h"
#include "platform/displaybitmap.h"
#include "platform/drawdib.h"
#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <vector>

class FrameList;
class Gauge;
class TextLabel;

// The controls of the import window, not owned. Any of them may be null (nothing is shown there).
struct ImportLabels {
    TextLabel* Caption = nullptr; // the window caption, "Importing"
    TextLabel* Label3 = nullptr;  // "File: " + the movie's name
    TextLabel* Label4 = nullptr;  // frames the decompressor could not give
    TextLabel* Label1 = nullptr;  // "Importing Image: " + the frame's number
    TextLabel* Label2 = nullptr;  // "Total Images: " + the frame count
    Gauge* Gauge1 = nullptr;      // percentage of frames done
};

class FrameImport {
public:
    enum class Outcome {
        NotOpened, // the file cannot be read as a movie, or its frames cannot be decompressed (said)
        NoVideo,   // no video stream (said, unless the file has sound)
        Completed, // every frame was saved
        Cancelled, // stopped by the cancel flag: the frames before it were saved
        Failed,    // an image could not be written (said): the frames before it were saved
    };

    // Brackets the AVI interface (AVIFileInit) and opens the DrawDib context.
    FrameImport();
    // Releases the decompressor, the streams and the file, closes the DrawDib context, AVIFileExit.
    ~FrameImport();
    FrameImport(const FrameImport&) = delete;
    FrameImport& operator=(const FrameImport&) = delete;

    // Opens `name` and its first video and audio streams; true when one of them was found. Shows
    // " Unable to Open " + name, the warning about more than two streams (after a beep), or the
    // message of a file with neither stream.
    bool OpenImportFile(const std::string& name);
    // The whole import of one file, from the first label to appending the names (to Frames, when
    // it is set). May be called once per object.
    Outcome ImportFrames(const std::string& name);
    // Decompresses frame `index`, draws it into the work bitmap at the movie's size and saves the
    // bitmap as `fileName`. A frame the decompressor cannot give leaves the bitmap as it was (the
    // image repeats the frame before it) and is counted in FramesNotDelivered. False when the
    // file could not be written in full; it is then deleted.
    bool ExtractFrame(const std::string& fileName, LONG index);
    // Appends every saved name to Frames with repeat count 1, without selecting it.
    void AppendImportedFrames();
    // The cancel button.
    void CancelBtnClick() { CancelRequested = true; }

    const std::vector<std::string>& SavedNames() const { return m_savedNames; }
    LONG FrameCount() const { return m_frameCount; }
    bool HasVideo() const { return m_hasVideo; }
    bool HasAudio() const { return m_hasAudio; }

    ImportLabels Labels;
    // Lets pending events run (repaints, the cancel button); nothing when empty.
    std::function<void()> ProcessMessages;
    // The name of the next image file: NextTempName, unless set otherwise.
    std::function<std::string()> NextName;
    // The project the names are appended to; null keeps them in SavedNames() only.
    FrameList* Frames = nullptr;
    bool CancelRequested = false;
    // Frames the decompressor could not give (damaged data) and that repeat the frame before.
    int FramesNotDelivered = 0;

private:
    void setLabel(TextLabel* label, const std::string& text);
    void releaseAll();

    PAVIFILE m_file = nullptr;
    AVIFILEINFO m_fileInfo{};
    PAVISTREAM m_video = nullptr;
    PAVISTREAM m_audio = nullptr;
    AVISTREAMINFO m_videoInfo{};
    AVISTREAMINFO m_audioInfo{};
    bool m_opened = false;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    LONG m_frameCount = 0;
    std::vector<std::string> m_savedNames;
    PGETFRAME m_frames = nullptr;
    HDRAWDIB m_drawDib = nullptr;
    DisplayBitmap m_workBitmap;
};
