/*
 * Builds one AVI from a list of source AVIs. MergeMaker::MakeMovie drives it: it sets the frame's
 * colour effect, asks the colour and save-name dialogs through prompter(), reads the rate and size
 * from the host, and calls WriteMovie or WriteCompressedMovie. These run writeFrames, which opens
 * each source in turn, decodes every video frame with ReadFrame into FrameDIB at the movie's size
 * and depth, and appends it to one output stream. When the colour table changes between frames, a
 * format change is inserted first. Cancelled, m_stopped and m_failed are shared across these steps
 * and decide how Close ends the file and which outcome MakeMovie records.
 */
#include "merger/mergebuild.h"

#include "builder/writevideo.h"
#include "platform/avi/compressorprobe.h"
#include "platform/fileidentity.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "platform/textlabel.h"

#include <filesystem>
#include <utility>

namespace {

constexpr DWORD kHalftone = 0x2000;

// The number of colour-table entries of a frame at `depth`; 0 for true colour.
std::size_t paletteEntries(const TAVIDIB& dib)
{
    // An info block too short to hold a header has no table. The count follows the header's
    // biBitCount: 8 bits gives 256, 4 gives 16, 1 gives 2, and anything else (24) gives 0.
    if (dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return 0;
    switch (dib.header()->biBitCount) {
    case 8:
        return 256;
    case 4:
        return 16;
    case 1:
        return 2;
    default:
        return 0;
    }
}

bool fileExists(const std::string& name)
{
    // The error_code overload: any error reads as no file.
    std::error_code ignored;
    return std::filesystem::exists(name, ignored);
}

} // namespace

// DrawDibOpen may give null; ReadFrame then skips the drawing step.
MergeBuild::MergeBuild(std::vector<std::string> sources, MergeHost& host)
    : m_sources(std::move(sources)), m_host(host), m_drawDib(DrawDibOpen())
{
    // Paired with AVIFileExit in the destructor, which runs Close first so every stream and file
    // is released before the library is left.
    AVIFileInit();
}

MergeBuild::~MergeBuild()
{
    Close();
    AVIFileExit();
}

void MergeBuild::setLabel(TextLabel* label, const std::string& text)
{
    if (label != nullptr)
        label->setText(text);
}

bool MergeBuild::OpenSource(const std::string& name)
{
    // Any earlier source is closed first, and SourceFrames is cleared so a failed open leaves no
    // frames to read.
    CloseSource();
    SourceFrames = 0;
    if (AVIFileOpen(&m_sourceFile, name.c_str(), OF_READ, nullptr) != AVIERR_OK) {
        // A handle left behind by a failed open is released, so CloseSource later finds nothing.
        if (m_sourceFile != nullptr)
            AVIFileRelease(std::exchange(m_sourceFile, nullptr));
        prompter().showMessage(" Unable to Open " + name);
        return false;
    }
    AVIFILEINFO fileInfo{};
    AVIFileInfo(m_sourceFile, &fileInfo, sizeof fileInfo);
    // More streams only warn; opening goes on with the first video and audio stream.
    if (fileInfo.dwStreams > 2) {
        prompter().beep();
        prompter().showMessage("This File contains more than 2 wave or audio streams.\nThis version doesn't support "
                               "more than 2 AVI streams.\nOnly The First Video and Wave Stream will be loaded.");
    }
    m_hasVideo = AVIFileGetStream(m_sourceFile, &m_videoStream, streamtypeVIDEO, 0) == AVIERR_OK;
    m_hasAudio = AVIFileGetStream(m_sourceFile, &m_audioStream, streamtypeAUDIO, 0) == AVIERR_OK;
    // A file with neither stream is closed again and counts as not opened.
    if (!m_hasVideo && !m_hasAudio) {
        prompter().showMessage(name + " Is an AVI File\nHOWEVER, it does not has NO SOUND AND VIDEO!!!");
        CloseSource();
        return false;
    }
    if (m_hasVideo) {
        AVISTREAMINFO videoInfo{};
        AVIStreamInfo(m_videoStream, &videoInfo, sizeof videoInfo);
        SourceFrames = static_cast<LONG>(videoInfo.dwLength);
    }
    // Only the low 16 bits of each side are kept.
    SourceWidth = static_cast<int>(fileInfo.dwWidth & 0xFFFF);
    SourceHeight = static_cast<int>(fileInfo.dwHeight & 0xFFFF);
    return true;
}

void MergeBuild::CloseSource()
{
    if (m_frames != nullptr)
        AVIStreamGetFrameClose(std::exchange(m_frames, nullptr));
    if (m_videoStream != nullptr)
        AVIStreamRelease(std::exchange(m_videoStream, nullptr));
    if (m_audioStream != nullptr)
        AVIStreamRelease(std::exchange(m_audioStream, nullptr));
    if (m_sourceFile != nullptr)
        AVIFileRelease(std::exchange(m_sourceFile, nullptr));
    m_hasVideo = false;
    m_hasAudio = false;
}

bool MergeBuild::ReadFrame(LONG index, int depth)
{
    if (m_videoStream == nullptr)
        return false;
    // One decompressor for the whole source: frames taken in order never make it seek, so the
    // last frame of a long movie costs what the first did, whatever the codec.
    if (m_frames == nullptr)
        m_frames = AVIStreamGetFrameOpen(m_videoStream, nullptr);
    if (m_frames == nullptr)
        return false;
    // The packed DIB belongs to m_frames and is used only before the next AVIStreamGetFrame call.
    const auto* packed = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_frames, index));
    if (packed == nullptr)
        return false;
    DisplayBitmap& bitmap = *FrameDIB.Bitmap;
    // Sized to the movie every frame, so DrawDibDraw stretches or shrinks each source to it.
    if (!bitmap.setSize(MovieWidth, MovieHeight))
        return false;
    if (m_drawDib != nullptr && !DrawDibDraw(m_drawDib, bitmap.surface(), 0, 0, MovieWidth, MovieHeight, packed,
                                             nullptr, 0, 0, -1, -1, kHalftone))
        return false;
    // The palette stays DrawDib's: the bitmap only refers to it.
    bitmap.releasePalette();
    // The previous reference is dropped before the context's current palette is attached.
    bitmap.setPalette(DrawDibGetPalette(m_drawDib));
    // Reads the drawn bitmap back at `depth` and applies the effect; an empty result counts as an
    // unread frame.
    FrameDIB.RefreshFromBitmap(depth);
    return !FrameDIB.empty();
}

void MergeBuild::SavePalette()
{
    // Copies the frame's colour table into m_savedPalette as blue, green, red triples; nothing is
    // copied for true colour.
    const std::size_t count = paletteEntries(FrameDIB);
    const RGBQUAD* table = FrameDIB.colorTable();
    for (std::size_t i = 0; i < count; ++i)
        m_savedPalette[i] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
}

bool MergeBuild::PaletteChanged()
{
    // On the first entry that differs, biClrUsed is set to the full count and the table is saved,
    // so the next frame is compared with this one. True colour has no entries and never reports a
    // change.
    const std::size_t count = paletteEntries(FrameDIB);
    const RGBQUAD* table = FrameDIB.colorTable();
    for (std::size_t i = 0; i < count; ++i) {
        const RGBTRIPLE& saved = m_savedPalette[i];
        if (table[i].rgbBlue != saved.rgbtBlue || table[i].rgbGreen != saved.rgbtGreen ||
            table[i].rgbRed != saved.rgbtRed) {
            FrameDIB.header()->biClrUsed = static_cast<DWORD>(count);
            SavePalette();
            return true;
        }
    }
    return false;
}

void MergeBuild::WriteMovie(const std::string& name, int depth)
{
    writeFrames(name, depth, false);
}

void MergeBuild::WriteCompressedMovie(const std::string& name, int depth)
{
    writeFrames(name, depth, true);
}

bool MergeBuild::refusesOwnSource(const std::string& name)
{
    // An output that does not exist yet has no identity and cannot be a source.
    const std::optional<FileIdentity> output = FileIdentity::of(name);
    if (!output)
        return false;
    for (const std::string& source : m_sources) {
        if (FileIdentity::of(source) == output) {
            // When the source reached the same file by another name, that name is added to the
            // message.
            const std::string reached = source == name ? std::string() : " (as " + source + ")";
            prompter().showMessage("Unable to write the movie to " + name + reached +
                                   ":\nit is one of the movies it is made from.");
            return true;
        }
    }
    return false;
}

// Frames go to the compressor when there is one, else to the plain stream, else to the raw stream.
PAVISTREAM MergeBuild::target() const
{
    return m_compressedStream != nullptr ? m_compressedStream
           : m_outputStream != nullptr   ? m_outputStream
                                         : m_rawStream;
}

bool MergeBuild::openOutput(const std::string& name, bool compressed)
{
    if (AVIFileOpen(&m_outputFile, name.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
        m_outputFile = nullptr;
        prompter().showMessage(compressed
                                   ? "There was an error creating:" + name + "\nUnable to continue making the AVI."
                                   : "Error creating file:" + name + "\nConstruction will be ended.");
        return false;
    }
    // Set as soon as the file opens; Close may clear it again when it discards the file or the
    // file stays unchanged.
    m_fileCreated = true;
    m_outputInfo = AVISTREAMINFO{};
    m_outputInfo.fccType = streamtypeVIDEO;
    // The flag lets writeFrame insert later colour tables; a scale of 1 with a rate of
    // FramesPerSecond gives that many frames a second.
    m_outputInfo.dwFlags = AVISTREAMINFO_FORMATCHANGES;
    m_outputInfo.dwScale = 1;
    m_outputInfo.dwRate = static_cast<DWORD>(FramesPerSecond);
    // rcFrame takes the sides as 16-bit values.
    m_outputInfo.rcFrame.right = static_cast<std::int16_t>(MovieWidth);
    m_outputInfo.rcFrame.bottom = static_cast<std::int16_t>(MovieHeight);
    // A compressed build writes through a compressor stacked on this raw stream; a plain build
    // writes to it directly.
    PAVISTREAM& created = compressed ? m_rawStream : m_outputStream;
    if (AVIFileCreateStream(m_outputFile, &created, &m_outputInfo) != AVIERR_OK) {
        created = nullptr;
        prompter().showMessage(compressed
                                   ? "There was an error creating video stream ...\nUnable to continue contruction."
                                   : " There was an error creating the video stream.\nConstruction will be terminated "
                                     "by program.");
        return false;
    }
    if (compressed) {
        setLabel(Labels.Comment, "Asking for Compression ...");
        // A cancelled dialog does not stop the build: the compressor is made from whatever the
        // options record holds then.
        m_optionsChosen = AVISaveOptions(OwnerWindow, 0, 1, &m_rawStream, &m_compressOptions) != 0;
        if (AVIMakeCompressedStream(&m_compressedStream, m_rawStream, m_compressOptions, nullptr) != AVIERR_OK) {
            m_compressedStream = nullptr;
            prompter().showMessage("There was an error creating compressed video stream ...\nUnable to continue.");
            return false;
        }
    }
    // The format is the first frame's info block, so ReadFrame must have filled FrameDIB before
    // openOutput is called.
    if (AVIStreamSetFormat(target(), 0, FrameDIB.BitmapInfo.data(), FrameDIB.InfoSize) != AVIERR_OK) {
        // A compressor that cannot take these frames says why too.
        const std::string reason =
            compressed ? platform::avi::refusalText(m_compressOptions->fccHandler,
                                                    {MovieWidth, MovieHeight, FrameDIB.header()->biBitCount})
                       : std::string();
        prompter().showMessage(
            (compressed ? "Error Setting Compression format for video stream.\nUnable to complete operation."
                        : "Error setting AVI's video stream format.\nUnable to continue making.") +
            (reason.empty() ? std::string() : "\n" + reason));
        return false;
    }
    return true;
}

void MergeBuild::writeFrame(int depth, LONG sourceFrame, bool compressed)
{
    // Positions shown to the user count from 1.
    const std::string moviePosition = std::to_string(std::int64_t{FramePosition} + 1);
    setLabel(Labels.FrameLabel, (compressed ? "Adding Frame: #" : "Adding Frame #") + moviePosition);
    // Every frame is compared, the first of each source too: a source whose colours differ from
    // the one before shows its own from its first frame on.
    if (WritePalettes && depth != 0 && PaletteChanged()) {
        // The new table is set at the position of the frame about to be written.
        const bool inserted =
            AVIStreamSetFormat(target(), FramePosition, FrameDIB.BitmapInfo.data(), FrameDIB.InfoSize) == AVIERR_OK;
        // m_failed only ever turns on, so one failed insertion marks the whole build failed.
        m_failed = m_failed || !inserted;
        setLabel(Labels.PalLabel, inserted ? "New palette inserted at #" + moviePosition
                                           : "Unable to insert new palette at " + moviePosition);
    }
    LONG bytes = 0;
    // Every frame is written flagged as a key frame.
    const HRESULT result = AVIStreamWrite(target(), FramePosition, 1, FrameDIB.Bits.data(), FrameDIB.ImageSize,
                                          AVIIF_KEYFRAME, nullptr, &bytes);
    if (result != AVIERR_OK) {
        m_failed = true;
        bytes = 0;
        setLabel(Labels.Comment, "Error writing image #" + std::to_string(std::int64_t{sourceFrame} + 1));
        // The file takes nothing more (a full disk): going on would only repeat the error.
        if (result == AVIERR_FILEWRITE)
            m_stopped = true;
    }
    // A failed write adds 0; the label counts 1000 bytes to a KB.
    m_totalBytes += bytes;
    setLabel(Labels.Bytes, "File Size: " + std::to_string(m_totalBytes / 1000) + "KB");
}

void MergeBuild::writeFrames(const std::string& name, int depth, bool compressed)
{
    // Without a record from an earlier build, a default one is made here; Close frees it.
    if (compressed && m_compressOptions == nullptr) {
        m_compressOptions = new AVICOMPRESSOPTIONS{};
        m_compressOptions->fccType = streamtypeVIDEO;
        m_compressOptions->fccHandler = mmioStringToFOURCC("MSVC", 0);
        m_compressOptions->dwQuality = 10000;
        m_compressOptions->dwFlags = 0x00010000;
    }
    // No source, or an output that is one of the sources, ends the build before anything is opened
    // or created.
    if (m_sources.empty() || refusesOwnSource(name))
        return;
    m_outputName = name;
    if (!OpenSource(m_sources.front()))
        return;
    // A size of 0 or less from the host means the first source's own size.
    if (MovieWidth <= 0)
        MovieWidth = SourceWidth;
    if (MovieHeight <= 0)
        MovieHeight = SourceHeight;
    // The first frame gives the movie its format: without one there is no movie to begin.
    if (!ReadFrame(0, depth)) {
        prompter().showMessage(m_hasVideo ? "Unable to Extract Frame #1 of " + m_sources.front() +
                                                ".\nThe movie takes its format from it: nothing was made."
                                          : m_sources.front() + " holds no video.\nThe movie takes its format from "
                                                                "the first file: nothing was made.");
        return;
    }
    // The first frame's table is the starting point for PaletteChanged; true colour has none.
    if (depth != 0)
        SavePalette();
    if (!openOutput(name, compressed)) {
        // With m_stopped set and FramePosition still 0, Close discards whatever file was created.
        m_stopped = true;
        return;
    }
    if (!WritePalettes)
        FrameDIB.ApplyEffect = false;

    setLabel(Labels.DestFileLabel, "Writing " + name);
    setLabel(Labels.SourceAVIlabel, "Source AVI: " + m_sources.front());
    setLabel(Labels.SourceTotalLabel, "Total Frames: " + std::to_string(SourceFrames));
    setLabel(Labels.Comment, "");
    FramePosition = 0;
    m_totalBytes = 0;
    // The first source is still open from above; later ones are reopened here. The loop ends on a
    // cancel or a stop.
    for (std::size_t i = 0; i < m_sources.size() && !Cancelled && !m_stopped; ++i) {
        const std::string& source = m_sources[i];
        if (i > 0) {
            CloseSource();
            setLabel(Labels.Comment, "Opening " + source);
            // A source that will not open is passed over, and the movie goes on with the next.
            if (!OpenSource(source)) {
                setLabel(Labels.Comment, "Unable to Open: " + source);
                continue;
            }
            setLabel(Labels.SourceAVIlabel, "Source AVI: " + source);
            setLabel(Labels.SourceTotalLabel, "Total Frames: " + std::to_string(SourceFrames));
            setLabel(Labels.Comment, "");
        }
        if (compressed)
            setLabel(Labels.Comment, "");
        // A source without video has SourceFrames 0, so its frame loop runs no times.
        if (!m_hasVideo)
            setLabel(Labels.Comment, source + " holds no video: passed over.");
        for (LONG j = 0; j < SourceFrames; ++j) {
            const std::string sourcePosition = std::to_string(std::int64_t{j} + 1);
            setLabel(Labels.SourceFrameLabel, "Extracting frame #" + sourcePosition);
            // FramePosition counts only written frames, so unreadable frames leave no gap in the
            // movie.
            if (!ReadFrame(j, depth)) {
                setLabel(Labels.Comment, "Unable to Extract Frame #" + sourcePosition);
                if (!compressed)
                    setLabel(Labels.SourceFrameLabel, "Unable to Extract Frame #" + sourcePosition);
                // A damaged source can fail frame after frame: the window stays live and the
                // cancel button works here too.
                m_host.processMessages();
                if (Cancelled)
                    break;
                continue;
            }
            writeFrame(depth, j, compressed);
            ++FramePosition;
            m_host.processMessages();
            if (Cancelled || m_stopped)
                break;
        }
    }
}

bool MergeBuild::Close()
{
    // The palette belongs to the DrawDib context, so the bitmap lets go of it before the context
    // closes.
    if (m_drawDib != nullptr) {
        FrameDIB.Bitmap->releasePalette();
        DrawDibClose(std::exchange(m_drawDib, nullptr));
    }
    CloseSource();
    if (m_outputStream != nullptr)
        AVIStreamRelease(std::exchange(m_outputStream, nullptr));
    if (m_compressOptions != nullptr) {
        // The dialog may have hung a format or parameter block on the record; freeing it clears
        // them, so it is safe whether or not the options were chosen.
        AVISaveOptionsFree(1, &m_compressOptions);
    }
    if (m_compressedStream != nullptr)
        AVIStreamRelease(std::exchange(m_compressedStream, nullptr));
    delete std::exchange(m_compressOptions, nullptr);
    if (m_rawStream != nullptr)
        AVIStreamRelease(std::exchange(m_rawStream, nullptr));
    // Without an output file there is nothing to end, and Close reports success.
    if (m_outputFile == nullptr)
        return true;
    // A build that stopped before its first frame has nothing worth keeping: an earlier file of
    // that name stays as it was.
    const bool discard = m_stopped && FramePosition == 0;
    AviWriteOutcome outcome = AviWriteOutcome::Unchanged;
    // The outcome says what became of the file when ending fails.
    const HRESULT ended =
        AVIFileEndWriting(std::exchange(m_outputFile, nullptr), discard ? AVIFILEEND_DISCARD : 0, &outcome);
    // A discarded file counts as not created, so MakeMovie neither plays it nor reports it built.
    if (discard)
        m_fileCreated = false;
    if (ended == AVIERR_OK)
        return true;
    m_failed = true;
    // An unchanged outcome means no new file was left behind.
    if (outcome == AviWriteOutcome::Unchanged)
        m_fileCreated = false;
    reportUnfinishedMovie(m_outputName, outcome);
    return false;
}

void MergeMaker::MakeMovie(const MergeCommand& command, const std::vector<std::string>& sources)
{
    // Cleared first, so an early return reports that nothing was made.
    LastOutcome = Outcome::NothingMade;
    LastMovieName.clear();
    if (sources.empty())
        return;
    m_host.setBuildMode(true);
    // The build lives until MakeMovie returns; the host keeps its address from
    // createProgressWindow until closeProgressWindow.
    MergeBuild build(sources, m_host);
    m_host.createProgressWindow(build);
    build.WritePalettes = WritePalettes;

    TAVIDIB& frame = build.FrameDIB;
    frame.ApplyEffect = command.effect.has_value();
    frame.Effect = command.effect;
    // GrayScale uses white as its colour, with no dialog.
    if (command.effect == MergeEffect::GrayScale) {
        frame.EffectRed = 255;
        frame.EffectGreen = 255;
        frame.EffectBlue = 255;
    }
    bool dialogCancelled = false;
    // Each dialog opens on the last colour chosen, and a chosen colour becomes the next start.
    const auto askColor = [&]() -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> color = prompter().askColor(LastColor);
        if (color)
            LastColor = *color;
        return color;
    };
    if (command.dialogs == MergeColorDialogs::TwoColors) {
        // The second dialog comes even when the first was cancelled.
        const std::optional<std::uint32_t> first = askColor();
        const std::optional<std::uint32_t> second = askColor();
        dialogCancelled = !first || !second;
        const auto triple = [](std::uint32_t color) {
            // A colour reference is 0x00BBGGRR: shifting by 16 gives blue, by 8 green, and the low
            // byte red, in RGBTRIPLE's blue, green, red order. Example: 0x00800000 gives {0x80, 0,
            // 0}.
            return RGBTRIPLE{static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                             static_cast<std::uint8_t>(color)};
        };
        if (!dialogCancelled) {
            // The first colour goes to entry 1 and the second to entry 0; after a cancel, both
            // entries keep their earlier values.
            frame.CustomPalette[1] = triple(*first);
            frame.CustomPalette[0] = triple(*second);
        }
    } else if (command.dialogs == MergeColorDialogs::OneColor) {
        const std::optional<std::uint32_t> color = askColor();
        dialogCancelled = !color;
        if (color) {
            // The low byte is red, the next green, the third blue.
            frame.EffectRed = static_cast<std::uint16_t>(*color & 0xFF);
            frame.EffectGreen = static_cast<std::uint16_t>((*color >> 8) & 0xFF);
            frame.EffectBlue = static_cast<std::uint16_t>((*color >> 16) & 0xFF);
        }
    }

    std::string name;
    if (!dialogCancelled) {
        Prompter::SaveRequest request;
        request.title = command.name == "MakeTrueColorMovieMenu" ? "Make True Color AVI ..." : "Make AVI ...";
        request.filter = "Video For Windows (AVI)|*.AVI|All Files (*.*)|*.*";
        request.initialName = SaveDialogName;
        request.defaultExtension = "AVI";
        request.promptOverwrite = OverwriteWarnings;
        name = prompter().askSaveFileName(request);
        // An empty name from the save dialog counts as a cancel: no file is written.
        dialogCancelled = name.empty();
    }
    if (!dialogCancelled) {
        SaveDialogName = name;
        LastMovieName = name;
        m_host.showProgressWindow();
        if (build.Labels.SourceAVIlabel != nullptr)
            build.Labels.SourceAVIlabel->setText("File: " + name);
        if (build.Labels.SourceFrameLabel != nullptr)
            build.Labels.SourceFrameLabel->setText("Initializing ... ");
        int fps = m_host.fpsSpinValue();
        // A rate of 0 becomes 1, both for the build and in the host's spin edit.
        if (fps == 0) {
            m_host.setFpsSpinValue(1);
            fps = 1;
        }
        build.FramesPerSecond = fps;
        build.MovieWidth = m_host.widthSpinValue();
        build.MovieHeight = m_host.heightSpinValue();
        build.OwnerWindow = m_host.ownerWindow();
        build.FramePosition = 0;
        if (command.compressed)
            build.WriteCompressedMovie(name, command.depth);
        else
            build.WriteMovie(name, command.depth);
    }
    m_host.setBuildMode(false);

    // The player is started on what this build wrote, also after a cancel or an error; never on
    // an older file that merely has the name.
    // (The file takes its name only once closed.)
    const bool play = AutoPlay && !dialogCancelled && build.FileCreated();
    if (play && build.Labels.Comment != nullptr)
        build.Labels.Comment->setText("Starting MultiMedia Player ...");
    const bool completed = build.Close();
    m_host.closeProgressWindow();
    // Checked again after Close, since Close may discard the file; the player starts only on a
    // file that exists.
    if (play && build.FileCreated() && fileExists(name))
        shellOpener().open(name);

    // A cancelled dialog outranks a cancelled build, which outranks any failure; Built needs a
    // completed Close, no failure and a created file.
    if (dialogCancelled)
        LastOutcome = Outcome::NothingMade;
    else if (build.Cancelled)
        LastOutcome = Outcome::Cancelled;
    else if (!completed || build.Failed() || !build.FileCreated())
        LastOutcome = Outcome::Failed;
    else
        LastOutcome = Outcome::Built;
}
