/*
 * Holds the table of every build command and the BuildPipeline that writes a movie from the frame
 * list, from its selection, or from a list file of names. MakeMovie and MakeMovieFromFileList ask
 * the prompter for names, enter build mode and set Options; BuildAVI then adds any colour effect
 * and picks BuildFromList or BuildFromSelection, while the list path goes straight to
 * BuildFromListFile. Each builder calls startBuild and startMovie, whose first image fixes the
 * movie's format and palette through openWriter. It then keeps a FramePrefetcher fed ahead of
 * addImage, which checks, writes and advances each frame, and closes with finishMovie. Any step
 * may set CancelFlag or WriteFailed; callers and spawnPlayer read them afterwards, and m_working
 * carries both the image being written and the effect settings.
 */
#include "builder/buildpipeline.h"

#include "builder/frameprefetcher.h"
#include "builder/listfile.h"
#include "builder/writevideo.h"
#include "imaging/bitmapfile.h"
#include "imaging/dib.h"
#include "platform/fileidentity.h"
#include "platform/fileptr.h"
#include "platform/gauge.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>

namespace {

constexpr BuildSource kAll = BuildSource::AllPositions;
constexpr BuildSource kSelected = BuildSource::Selection;
constexpr BuildSource kList = BuildSource::ListFile;

// Every menu item and button that starts a build. The popup menu's two selection items do what
// the selection submenu's items of the same depth do.
constexpr MakeCommand kCommands[] = {
    {"&Make AVI|Assume all images are similar", "F4", "BtnUnknown", false, 0, 0, kAll},
    {"&Make AVI|2 Color", "F5", "BtnMono", true, 2, 0, kAll},
    {"&Make AVI|16 color", "F6", "btn16", true, 16, 0, kAll},
    {"&Make AVI|256 color", "F7", "btn256", true, 256, 0, kAll},
    {"&Make AVI|True color ", "F8", "btntc", true, 0, 0, kAll},
    {"&Make AVI|Negative Color|2 Colors", "", "", true, 2, 2, kAll},
    {"&Make AVI|Negative Color|16 Colors", "", "", true, 16, 2, kAll},
    {"&Make AVI|Negative Color|256 Colors", "", "", true, 256, 2, kAll},
    {"&Make AVI|Negative Color|True Color", "", "", true, 0, 2, kAll},
    {"&Make AVI|Adjust To Color |2 Color ...", "", "", true, 2, 32, kAll},
    {"&Make AVI|Adjust To Color |16 Color ...", "", "", true, 16, 32, kAll},
    {"&Make AVI|Adjust To Color |256 Color ...", "", "", true, 256, 32, kAll},
    {"&Make AVI|Adjust To Color |True Color ...", "", "", true, 0, 32, kAll},
    {"&Make AVI|Color Scale |2 Color ...", "", "", true, 2, 8, kAll},
    {"&Make AVI|Color Scale |16 Color ...", "", "", true, 16, 8, kAll},
    {"&Make AVI|Color Scale |256 Color ...", "", "", true, 256, 8, kAll},
    {"&Make AVI|Color Scale |True Color ...", "", "", true, 0, 8, kAll},
    {"&Make AVI|Maximum Color|2 Color ...", "", "", true, 2, 16, kAll},
    {"&Make AVI|Maximum Color|16 Color ...", "", "", true, 16, 16, kAll},
    {"&Make AVI|Maximum Color|256 Color ...", "", "", true, 256, 16, kAll},
    {"&Make AVI|Maximum Color|True Color ...", "", "", true, 0, 16, kAll},
    {"&Make AVI|Random Color|2 Color ...", "", "", true, 2, 4, kAll},
    {"&Make AVI|Random Color|16 Color ...", "", "", true, 16, 4, kAll},
    {"&Make AVI|Random Color|256 Color ...", "", "", true, 256, 4, kAll},
    {"&Make AVI|Random Color|TrueColor ...", "", "", true, 0, 4, kAll},
    {"File-Frame List|Make AVI from selection|2 Color", "", "", true, 2, 0, kSelected},
    {"File-Frame List|Make AVI from selection|16 Color", "", "", true, 16, 0, kSelected},
    {"File-Frame List|Make AVI from selection|256 Color", "", "", true, 256, 0, kSelected},
    {"File-Frame List|Make AVI from selection|True Color", "", "", true, 0, 0, kSelected},
    {"PopupMenu1|Make 256 color AVI from selection", "", "", true, 256, 0, kSelected},
    {"PopupMenu1|Make true color AVI from selection", "", "", true, 0, 0, kSelected},
    {"&Project|Make AVI from a file list (text file)|Assume All Images are similar", "", "", false, 0, 0, kList},
    {"&Project|Make AVI from a file list (text file)|2 Color AVI", "", "", true, 2, 0, kList},
    {"&Project|Make AVI from a file list (text file)|16 color AVI", "", "", true, 16, 0, kList},
    {"&Project|Make AVI from a file list (text file)|256 color AVI", "", "", true, 256, 0, kList},
    {"&Project|Make AVI from a file list (text file)|True Color AVI", "", "", true, 0, 0, kList},
};

// MakeMovie compares the sender's menu text with this, trailing space included, to choose the
// dialog title.
constexpr std::string_view kTrueColorItem = "&Make AVI|True color ";
constexpr const char* kAviFilter = "Video For Windows (AVI)|*.AVI|All Files (*.*)|*.*";
constexpr const char* kFirstImageFailed = "Unable to load the first image.\nConstruction terminated.";
constexpr const char* kListFilter = "File List (*.LST)|*.LST|Text File (*.TXT)|*.TXT|All Files (*.*)|*.*";

// Used for the "Building" label, which shows the movie's name without its folder.
std::string withoutFolder(const std::string& fileName)
{
    return std::filesystem::path(fileName).filename().string();
}

// Runs `action` when the scope ends, also when it ends by an exception.
template <typename Action> class Finally {
public:
    explicit Finally(Action action) : m_action(action) {}
    ~Finally() { m_action(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    Action m_action;
};

// The refusal of a movie name that reaches `image`, one of the movie's own images.
std::string ownImageMessage(const std::string& fileName, const std::string& image)
{
    const std::string which = image == fileName ? "it is" : "it is the same file as " + image + ",";
    return "Unable to write the movie to " + fileName + ":\n" + which + " one of the images it is made from.";
}

// The comment label's text for an image that did not load. A name with an extension the loader
// does not read fails without any message of its own, so the label says which ones are read.
std::string unableToLoad(const std::string& name)
{
    // A name with a readable extension gets the short text, since the loader reports its own
    // problem.
    if (hasImageExtension(name))
        return "Unable to load " + name;
    return "Unable to load " + name + ": only .BMP, .JPG and .TGA images are read";
}

} // namespace

std::span<const MakeCommand> makeCommands()
{
    return kCommands;
}

// Entries without a button are skipped for the button match, so an empty name finds nothing.
const MakeCommand* findMakeCommand(std::string_view menuOrButton)
{
    for (const MakeCommand& command : kCommands) {
        if (command.menu == menuOrButton || (!command.button.empty() && command.button == menuOrButton))
            return &command;
    }
    return nullptr;
}

// Labels are optional; a null one is skipped, which is how the batch command leaves most of them
// out.
void BuildPipeline::setLabel(TextLabel* label, const std::string& text)
{
    if (label != nullptr)
        label->setText(text);
}

void BuildPipeline::setGauge(int percent)
{
    if (Labels.BuildGauge != nullptr)
        Labels.BuildGauge->setValue(percent);
}

// Turning on clears every label and the gauge, so nothing from an earlier build is shown; turning
// off leaves them as they are.
void BuildPipeline::SetBuildMode(bool on)
{
    if (on) {
        for (TextLabel* label : {Labels.FileNameLabel, Labels.FileSizeLabel, Labels.DecodeLabel,
                                 Labels.BuildNumberLabel, Labels.CommentLabel, Labels.PaletteLabel})
            setLabel(label, "");
        setGauge(0);
    }
    m_host.setBuildMode(on);
}

// A frame size of 0 means "not known yet": the first image loaded sets it.
void BuildPipeline::PrepareBuildOptions()
{
    Options.FPS = m_host.fpsSpinValue();
    Options.ConvertEachImage = true;
    Options.ColorDepth = 0;
    Options.OwnerWindow = m_host.ownerWindow();
    Options.FrameWidth = 0;
    Options.FrameHeight = 0;
}

void BuildPipeline::MakeMovie(const MakeCommand& sender)
{
    // Nothing is asked and build mode is never entered for an empty list.
    if (m_frames.count() == 0)
        return;
    Prompter::SaveRequest request;
    request.title = sender.menu == kTrueColorItem ? "Make True Color AVI ..." : "Make AVI ...";
    request.filter = kAviFilter;
    request.initialName = LastFileName;
    request.defaultExtension = "AVI";
    request.promptOverwrite = OverwriteWarnings;
    const std::string fileName = prompter().askSaveFileName(request);
    // An empty name is a cancelled dialog.
    if (fileName.empty()) {
        SetBuildMode(false);
        return;
    }
    // The name is remembered whatever the build does, as the dialog keeps it.
    LastFileName = fileName;
    // Created before build mode is turned on, so build mode ends on every path out, exceptions
    // included.
    const Finally endBuildMode([this] { SetBuildMode(false); });
    SetBuildMode(true);
    CancelFlag = false;
    PrepareBuildOptions();
    if (!sender.convertEachImage) {
        Options.ConvertEachImage = false;
        Options.ColorDepth = 0;
    }
    BuildAVI(sender, fileName);
    // spawnPlayer itself declines after a cancel or a failed write.
    spawnPlayer(fileName);
}

void BuildPipeline::BuildAVI(const MakeCommand& sender, const std::string& fileName)
{
    // Clears the effect on every exit, so a later build without an effect does not inherit this
    // one's.
    const Finally effectOff([this] {
        m_working.ApplyEffect = false;
        m_working.ColorEffect = 0;
    });
    Options.ConvertEachImage = sender.convertEachImage;
    Options.ColorDepth = sender.colorDepth;
    if (sender.needsEffectColor()) {
        const std::optional<std::uint32_t> chosen = prompter().askColor(EffectColor);
        // A dismissed colour dialog cancels the build before anything is written.
        if (!chosen) {
            CancelFlag = true;
            return;
        }
        // The answer is a colour reference, 0x00BBGGRR, with red in the low byte. For 0x004080FF:
        // red FF, green 80, blue 40.
        EffectColor = *chosen & 0x00FFFFFFu;
        m_working.EffectRed = static_cast<std::uint16_t>(EffectColor & 0xFF);
        m_working.EffectGreen = static_cast<std::uint16_t>((EffectColor >> 8) & 0xFF);
        m_working.EffectBlue = static_cast<std::uint16_t>((EffectColor >> 16) & 0xFF);
    }
    if (sender.colorEffect != 0) {
        m_working.ApplyEffect = true;
        m_working.ColorEffect = sender.colorEffect;
    }
    // Even an empty selection sets CancelFlag, so no player is started on an older file of that
    // name.
    if (sender.source == BuildSource::Selection) {
        // BuildFromSelection ends the same way: nothing was built, so no player may be started on
        // an older file of that name.
        if (m_frames.names().selectedCount() > 0)
            BuildFromSelection(fileName);
        else
            CancelFlag = true;
    } else if (m_frames.count() > 0) {
        BuildFromList(fileName);
    }
}

// The gauge stays hidden for the whole list build and is shown again by the Finally below on every
// path out.
void BuildPipeline::MakeMovieFromFileList(const MakeCommand& sender)
{
    if (Labels.BuildGauge != nullptr)
        Labels.BuildGauge->setVisible(false);
    const Finally restore([this] {
        SetBuildMode(false);
        if (Labels.BuildGauge != nullptr)
            Labels.BuildGauge->setVisible(true);
    });
    SetBuildMode(true);

    Prompter::OpenRequest listRequest;
    listRequest.title = " Make from which File List?";
    listRequest.filter = kListFilter;
    const std::string listName = prompter().askOpenFileName(listRequest);
    // An empty name is a cancelled dialog; the Finally still leaves build mode.
    if (listName.empty())
        return;
    LastListFileName = listName;
    Prompter::SaveRequest request;
    request.filter = kAviFilter;
    request.initialName = LastFileName;
    request.defaultExtension = "AVI";
    request.promptOverwrite = OverwriteWarnings;
    const std::string fileName = prompter().askSaveFileName(request);
    if (fileName.empty())
        return;
    LastFileName = fileName;

    PrepareBuildOptions();
    // The command's conversion and depth override the defaults PrepareBuildOptions just set.
    Options.ConvertEachImage = sender.convertEachImage;
    Options.ColorDepth = sender.colorDepth;
    BuildFromListFile(listName, fileName);
    spawnPlayer(fileName);
}

void BuildPipeline::spawnPlayer(const std::string& fileName)
{
    // A movie is opened only after a build that went through and wrote a file, and only when
    // SpawnPlayer allows it.
    if (CancelFlag || WriteFailed || !SpawnPlayer || !imageFileExists(fileName))
        return;
    setLabel(Labels.CommentLabel, "Starting MultiMedia Player ...");
    shellOpener().open(fileName);
}

// The index of the first name (of the selected ones, when asked) that exists, or -1 when there is
// none.
int BuildPipeline::firstExisting(bool selectedOnly) const
{
    for (int i = 0; i < m_frames.count(); ++i) {
        if ((!selectedOnly || m_frames.names().isSelected(i)) && imageFileExists(m_frames.names().text(i)))
            return i;
    }
    return -1;
}

// Reads at least one line, then keeps reading while the name does not exist and lines remain. The
// name returned may still be missing when the list ran out, so callers test it again.
std::string BuildPipeline::ReadNextExistingLine(ListFile& listFile)
{
    std::string line;
    listFile.readLine(line);
    std::string name = listFile.nameToUse(line);
    while (!imageFileExists(name) && !listFile.atEnd()) {
        listFile.readLine(line);
        name = listFile.nameToUse(line);
    }
    return name;
}

namespace {

// The colour table of `dib` as `entries` colours. A table shorter than its bit depth allows (a
// file that lists fewer colours) is filled up with black first, which is what the movie shows
// for the missing entries anyway; so comparing and writing never reach past the table.
RGBQUAD* fullColorTable(TDIB& dib, int& entries)
{
    // Stays 0 when there is no table, so callers' loops over the table do nothing.
    entries = 0;
    if (dib.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return nullptr;
    switch (dib.header()->biBitCount) {
    case 1:
        entries = 2;
        break;
    case 4:
        entries = 16;
        break;
    case 8:
        entries = 256;
        break;
    default:
        // Images of more than 8 bits have no table to track.
        return nullptr;
    }
    const int headerSize = static_cast<int>(sizeof(BITMAPINFOHEADER));
    // Entries the header actually holds. For example, an 8-bit image with 16 entries gives 16
    // here; the buffer is grown to 256 entries, the new ones zero (black), and biClrUsed becomes
    // 256.
    const int held = (dib.InfoSize - headerSize) / 4;
    if (held < entries) {
        dib.BitmapInfo.resize(static_cast<std::size_t>(headerSize + 4 * entries), 0);
        dib.InfoSize = headerSize + 4 * entries;
        dib.header()->biClrUsed = static_cast<DWORD>(entries);
    }
    // Taken after any resize, which may move the buffer.
    return reinterpret_cast<RGBQUAD*>(dib.BitmapInfo.data() + headerSize);
}

} // namespace

void BuildPipeline::RememberPalette()
{
    int entries = 0;
    const RGBQUAD* table = fullColorTable(m_working, entries);
    for (int i = 0; i < entries; ++i) {
        // Only the three colours are kept; the reserved byte of each entry is not compared anyway.
        RememberedPalette[i].rgbBlue = table[i].rgbBlue;
        RememberedPalette[i].rgbGreen = table[i].rgbGreen;
        RememberedPalette[i].rgbRed = table[i].rgbRed;
    }
}

bool BuildPipeline::PaletteDiffers()
{
    int entries = 0;
    const RGBQUAD* table = fullColorTable(m_working, entries);
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& remembered = RememberedPalette[i];
        if (table[i].rgbRed != remembered.rgbRed || table[i].rgbGreen != remembered.rgbGreen ||
            table[i].rgbBlue != remembered.rgbBlue) {
            // The header is made to declare the full table before the frame is written with its
            // palette change.
            m_working.header()->biClrUsed = static_cast<DWORD>(entries);
            // The new table becomes the one the next image is compared with.
            RememberPalette();
            return true;
        }
    }
    return false;
}

bool BuildPipeline::loadImage(const std::string& name)
{
    // Converted images go through LoadMovieFrame with the movie's format; the size it settles on
    // is kept in Options, so every later load gets the same one.
    if (Options.ConvertEachImage) {
        MovieFormat format{Options.FrameWidth, Options.FrameHeight, Options.ColorDepth};
        if (!LoadMovieFrame(m_working, name, format))
            return false;
        Options.FrameWidth = format.width;
        Options.FrameHeight = format.height;
        return true;
    }
    if (!m_working.LoadFromFile(name) || m_working.InfoSize < static_cast<int>(sizeof(BITMAPINFOHEADER)))
        return false;
    // For images taken as they are, the size comes from the first header loaded, clamped to the
    // 16-bit fields: a width of 40000 is stored as 32767.
    if (Options.FrameWidth == 0 || Options.FrameHeight == 0) {
        Options.FrameWidth = static_cast<std::int16_t>(std::clamp<LONG>(m_working.header()->biWidth, 0, 32767));
        Options.FrameHeight = static_cast<std::int16_t>(std::clamp<LONG>(m_working.header()->biHeight, 0, 32767));
    }
    return true;
}

bool BuildPipeline::tracksPalettes() const
{
    // Converted movies track palettes for nonzero depths (2, 16 and 256 in the table); depth 0,
    // true colour, has none.
    if (Options.ConvertEachImage)
        return Options.ColorDepth != 0;
    return m_firstHeader.biBitCount <= 8;
}

bool BuildPipeline::fitsFirstImage() const
{
    // The loader already brought converted images to the movie's format.
    if (Options.ConvertEachImage)
        return true;
    // Taken as they are, images must match the first in width, height, bit count and compression,
    // since the movie has only one format.
    const BITMAPINFOHEADER& header = *m_working.header();
    return header.biWidth == m_firstHeader.biWidth && header.biHeight == m_firstHeader.biHeight &&
           header.biBitCount == m_firstHeader.biBitCount && header.biCompression == m_firstHeader.biCompression;
}

bool BuildPipeline::openWriter(TWriteVideo& writer, const std::string& fileName)
{
    // Copied before anything else, because tracksPalettes below and fitsFirstImage for every later
    // frame read this copy.
    std::memcpy(&m_firstHeader, m_working.header(), sizeof m_firstHeader);
    if (Options.AskForCompression) {
        // Compressors take 256 colours and more; images taken as they are qualify by their own
        // depth, since the movie has no other.
        writer.Compress = Options.ColorDepth != 2 && Options.ColorDepth != 16 &&
                          (Options.ConvertEachImage || m_firstHeader.biBitCount >= 8);
    }
    // The first image's table is remembered before any frame, so the second image is compared
    // against it.
    if (tracksPalettes())
        RememberPalette();
    const bool opened = writer.OpenMovie(fileName, Options.FPS, m_working.BitmapInfo.data(),
                                         static_cast<std::int16_t>(m_working.InfoSize), CancelFlag);
    // A cancel during opening ends without the "Initialization failed" message.
    if (CancelFlag)
        return false;
    if (!opened) {
        stopBuild("Initialization failed.");
        return false;
    }
    setLabel(Labels.FileNameLabel, "Building " + withoutFolder(fileName));
    setLabel(Labels.CommentLabel, "Writing Images.");
    // The writer starts at the first frame position before any image is added.
    writer.ResetPosition();
    m_host.processMessages();
    return true;
}

void BuildPipeline::startBuild(TWriteVideo& writer)
{
    // Resets the flags and the frame size, so nothing from an earlier build carries over and this
    // build's first image sets the format.
    CancelFlag = false;
    WriteFailed = false;
    Options.FrameWidth = 0;
    Options.FrameHeight = 0;
    m_working.StatusLabel = Labels.DecodeLabel;
    writer.PaletteLabel = Labels.PaletteLabel;
    writer.CommentLabel = Labels.CommentLabel;
    writer.FileSizeLabel = Labels.FileSizeLabel;
    writer.OwnerWindow = Options.OwnerWindow;
}

std::unique_ptr<FramePrefetcher> BuildPipeline::makePrefetcher() const
{
    // A LoadThreads of 0 or less leaves the number of workers to the prefetcher.
    const int workers = LoadThreads > 0 ? LoadThreads : FramePrefetcher::suitableWorkers();
    // Made after the first image is loaded, so the format carries the frame size it fixed.
    const MovieFormat format{Options.FrameWidth, Options.FrameHeight, Options.ColorDepth};
    return std::make_unique<FramePrefetcher>(Options.ConvertEachImage, format, workers, 2 * workers);
}

bool BuildPipeline::addImage(TWriteVideo& writer, FramePrefetcher& ahead, bool mayChangePalette,
                             std::int16_t repeatCount, const std::function<void()>& loaded)
{
    std::string name;
    const FramePrefetcher::Outcome outcome = ahead.take(m_working, Labels.DecodeLabel, name);
    // A missing or unreadable image is reported and skipped: no frame is written and no time
    // passes, and true lets the build go on.
    if (outcome == FramePrefetcher::Outcome::Missing) {
        setLabel(Labels.CommentLabel, "Can't find " + name);
        return true;
    }
    if (outcome == FramePrefetcher::Outcome::Failed) {
        setLabel(Labels.CommentLabel, unableToLoad(name));
        return true;
    }
    if (!fitsFirstImage()) {
        setLabel(Labels.CommentLabel, "Not the size or colours of the first image: " + name);
        return true;
    }
    // The loaders leave the effect to us, so that the random one sees the images in order.
    if (Options.ConvertEachImage && m_working.ApplyEffect)
        m_working.ApplyColorEffect();
    if (loaded)
        loaded();
    // The && order matters: PaletteDiffers also stores the new table, so it runs only when every
    // earlier condition holds. The first frame passes false and never counts as a change.
    const bool paletteChanged = Options.WritePaletteChanges && tracksPalettes() && mayChangePalette && PaletteDiffers();
    if (!writer.WriteFrame(m_working.BitmapInfo.data(), m_working.Bits.data(),
                           static_cast<std::int16_t>(m_working.InfoSize), m_working.ImageSize, paletteChanged)) {
        // A failed frame marks the build failed but lets later frames be tried.
        WriteFailed = true;
        // A full disk: every later image would fail the same way.
        if (writer.FileBroken()) {
            CancelFlag = true;
            return false;
        }
    }
    // An image repeated 3 times takes 3 frame positions with one stored frame.
    writer.AdvancePosition(repeatCount);
    m_host.processMessages();
    // False once a stop was asked for during the yield, which ends the caller's loop.
    return !CancelFlag;
}

bool BuildPipeline::refusesOwnImage(const std::string& fileName, bool selectedOnly)
{
    // Files are compared by identity, so different spellings of one file are caught. A movie name
    // with no identity, such as one not yet existing, can match nothing.
    const std::optional<FileIdentity> target = FileIdentity::of(fileName);
    if (!target)
        return false;
    for (int i = 0; i < m_frames.count(); ++i) {
        const std::string& name = m_frames.names().text(i);
        if ((!selectedOnly || m_frames.names().isSelected(i)) && FileIdentity::of(name) == target) {
            stopBuild(ownImageMessage(fileName, name));
            return true;
        }
    }
    return false;
}

void BuildPipeline::finishMovie(TWriteVideo& writer, const std::string& fileName)
{
    if (!writer.CloseMovie(fileName))
        WriteFailed = true;
}

void BuildPipeline::stopBuild(const std::string& message)
{
    prompter().showMessage(message);
    CancelFlag = true;
}

// Loads the first image to fix the movie's format, then opens the writer. On a failed load the
// label gets the extension hint only where the loader gives no message of its own.
bool BuildPipeline::startMovie(TWriteVideo& writer, const std::string& firstName, const std::string& loadFailure,
                               const std::string& fileName)
{
    if (!loadImage(firstName)) {
        if (!hasImageExtension(firstName))
            setLabel(Labels.CommentLabel, unableToLoad(firstName));
        stopBuild(loadFailure);
        return false;
    }
    return openWriter(writer, fileName);
}

void BuildPipeline::BuildFromList(const std::string& fileName)
{
    TWriteVideo writer;
    startBuild(writer);

    const int count = m_frames.count();
    // Looks further only when the first entry does not exist; either way the result is the first
    // existing name.
    const int first = count > 0 && imageFileExists(m_frames.names().text(0)) ? 0 : FindFirstExisting();
    if (first < 0) {
        stopBuild("Unable to locate any image file that exits.");
        return;
    }
    // The self-check comes before any image is loaded or the movie opened.
    if (refusesOwnImage(fileName, false) ||
        !startMovie(writer, m_frames.names().text(first), kFirstImageFailed, fileName))
        return;

    const auto ahead = makePrefetcher();
    // The first image is submitted again, so the one loaded to open the movie is also written as
    // the movie's first frame.
    int submitted = first;
    const auto feed = [&] {
        for (; submitted < count && ahead->wantsMore(); ++submitted) {
            const std::string& name = m_frames.names().text(submitted);
            // Missing names are submitted too, so addImage reports "Can't find" for them at their
            // place in the order.
            ahead->submit(name, imageFileExists(name));
        }
    };
    for (int i = first; i < count; ++i) {
        feed();
        setLabel(Labels.BuildNumberLabel, "Image:  " + std::to_string(i + 1) + " out of " + std::to_string(count));
        // With count 300, i = 0 gives 0, which is not shown; i = 2 gives 1. The 64-bit product
        // cannot overflow.
        const int percent = static_cast<int>(std::int64_t{i + 1} * 100 / count);
        if (percent > 0)
            setGauge(percent);
        // The first image's table was remembered in openWriter, so even when first is past 0 its
        // own comparison finds no change.
        if (!addImage(writer, *ahead, i > 0, m_frames.flipsOf(i), feed))
            break;
    }
    finishMovie(writer, fileName);
}

void BuildPipeline::BuildFromSelection(const std::string& fileName)
{
    TWriteVideo writer;
    startBuild(writer);

    const int selected = m_frames.names().selectedCount();
    if (selected == 0) {
        CancelFlag = true;
        return;
    }
    const int first = FindFirstSelectedExisting();
    if (first < 0) {
        stopBuild("Unable to locate an image file that exits.");
        return;
    }
    if (refusesOwnImage(fileName, true) ||
        !startMovie(writer, m_frames.names().text(first), kFirstImageFailed, fileName))
        return;

    const int count = m_frames.count();
    const auto ahead = makePrefetcher();
    int submitted = first;
    // Whether each name submitted and not yet taken existed when it was submitted, oldest first.
    std::deque<bool> existed;
    const auto feed = [&] {
        for (; submitted < count && ahead->wantsMore(); ++submitted) {
            const std::string& name = m_frames.names().text(submitted);
            // Only selected positions are submitted, matching the positions the loop takes.
            if (m_frames.names().isSelected(submitted)) {
                existed.push_back(imageFileExists(name));
                ahead->submit(name, existed.back());
            }
        }
    };
    int added = 0;
    for (int i = first; i < count; ++i) {
        if (!m_frames.names().isSelected(i))
            continue;
        feed();
        // The name was looked at when it was submitted; the label and the count go with that
        // look, which is also what decides between loading it and "Can't find".
        const bool exists = existed.front();
        existed.pop_front();
        if (exists) {
            setLabel(Labels.BuildNumberLabel, "Adding Image:  " + std::to_string(i + 1));
            ++added;
            // The gauge counts only images that exist: with 4 selected and 2 found, it shows 25
            // and then 50.
            setGauge(static_cast<int>(std::int64_t{added} * 100 / selected));
        }
        if (!addImage(writer, *ahead, i > 0, m_frames.flipsOf(i), feed))
            break;
    }
    finishMovie(writer, fileName);
}

void BuildPipeline::BuildFromListFile(const std::string& listName, const std::string& fileName)
{
    TWriteVideo writer;
    startBuild(writer);

    ListFile list;
    // Each failure to open ends the build with its own message before anything is written.
    switch (list.open(listName)) {
    case ListFile::OpenResult::Opened:
        break;
    case ListFile::OpenResult::Missing:
        stopBuild(listName + " does not exist.");
        return;
    case ListFile::OpenResult::Folder:
        stopBuild(listName + " is a folder, not a list file.");
        return;
    case ListFile::OpenResult::NotAList:
        stopBuild(listName + " is not a list file.");
        return;
    case ListFile::OpenResult::CannotOpen:
        stopBuild("Cannot open " + listName);
        return;
    }
    // The movie must not replace the list or an image it names. The names are checked as they
    // are read (a list may be a pipe, read once); one found late gives the movie up.
    const std::optional<FileIdentity> target = FileIdentity::of(fileName);
    const auto isTarget = [&](const std::string& name) { return target && FileIdentity::of(name) == target; };
    // Checked before any line is read.
    if (isTarget(listName)) {
        stopBuild("Unable to write the movie to " + fileName + ":\nit is the list file it is made from.");
        return;
    }
    const std::string firstName = ReadNextExistingLine(list);
    // ReadNextExistingLine can return a missing name once the list runs out.
    if (!imageFileExists(firstName)) {
        stopBuild("Unable to locate any image file that exits.");
        return;
    }
    if (isTarget(firstName)) {
        stopBuild(ownImageMessage(fileName, firstName));
        return;
    }
    if (!startMovie(writer, firstName, "Unable to load image " + firstName + "\nfrom the text file.", fileName))
        return;

    // The list is read once, straight through, so that a pipe serves as well as a file: the first
    // image, loaded above to fix the movie's format, is loaded again as the first of the movie
    // rather than found again by reading the list from its start.
    const auto ahead = makePrefetcher();
    // Known to exist, having just been loaded.
    ahead->submit(firstName, true);
    std::string ownImage;
    const auto feed = [&] {
        // Reading stops at the first name that is the movie itself, and no more names are
        // submitted.
        while (ownImage.empty() && ahead->wantsMore() && !list.atEnd()) {
            const std::string name = ReadNextExistingLine(list);
            if (isTarget(name))
                ownImage = name;
            else
                ahead->submit(name, imageFileExists(name));
        }
    };
    feed();
    int n = 0;
    // Ends when a name turned out to be the movie or when every submitted name has been taken.
    while (ownImage.empty() && ahead->pending() > 0) {
        ++n;
        // Runs only for images that loaded; n counts every name taken, missing ones included.
        const auto loaded = [&] {
            feed();
            setLabel(Labels.BuildNumberLabel, "Adding #" + std::to_string(n));
        };
        if (!addImage(writer, *ahead, n > 0, 1, loaded))
            break;
        feed();
    }
    if (!ownImage.empty()) {
        // The partial movie is given up through DiscardMovie rather than closed by finishMovie.
        writer.DiscardMovie();
        stopBuild(ownImageMessage(fileName, ownImage));
        return;
    }
    finishMovie(writer, fileName);
}
