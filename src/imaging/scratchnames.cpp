/*
 * Keeps the image code's shared scratch state in file-local globals (the temporary-name counter,
 * the default extension, the last save name and the dialog options) and hands it out through small
 * accessors. NextTempName and DeleteTempNames work as a pair over the counter, and SaveAsDialog
 * passes the chosen name to SaveByExtension.
 */
#include "imaging/scratchnames.h"

#include "imaging/bitmapsave.h"
#include "imaging/jpeg.h"
#include "platform/folders.h"
#include "platform/prompter.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

long long g_tempCounter = 0;
std::string g_defaultImageExt = ".BMP";
std::string g_lastSaveName;
SaveDialogOptionSet g_saveDialogOptions;

std::string tempStem(long long number)
{
    const std::string digits = std::to_string(number);
    // "t" and the number, left-padded with "0" to eight characters.
    const std::size_t padding = digits.size() < 7 ? 7 - digits.size() : 0;
    return ScratchDirectory() + std::string(padding, '0') + "t" + digits;
}

bool hasJpegExtension(const std::string& name)
{
    // Only the last path component is searched, so a dot in a folder name is never taken for an
    // extension; "a.jpg" matches once upper-cased, while ".jpeg" does not.
    const std::string file = std::filesystem::path(name).filename().string();
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = file.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".JPG";
}

} // namespace

std::string ScratchDirectory()
{
    return scratchRoot() + "Temp/";
}

std::string ConvScratchName()
{
    return ScratchDirectory() + "fstdconv.bmp";
}

std::string& DefaultImageExt()
{
    return g_defaultImageExt;
}

const std::string& LastSaveName()
{
    return g_lastSaveName;
}

SaveDialogOptionSet& SaveDialogOptions()
{
    return g_saveDialogOptions;
}

long long TempCounter()
{
    return g_tempCounter;
}

void EnsureScratchDirectory()
{
    const std::string directory = ScratchDirectory();
    std::error_code error;
    if (std::filesystem::is_directory(directory, error))
        return;
    // Whether create_directory returns false or sets the error, the warning below is shown and the
    // caller goes on without the directory.
    if (std::filesystem::create_directory(directory, error) && !error)
        return;
    prompter().showWarning("Cannot create: \n" + directory + " directory\n\n" +
                           " This directory is needed to work with this application." + "\n" + "Please create it.");
}

void InitScratchNames()
{
    g_tempCounter = 0;
    EnsureScratchDirectory();
    g_defaultImageExt = ".BMP";
}

std::string NextTempName()
{
    // The counter is raised before use, so the first name after InitScratchNames or
    // DeleteTempNames is number 1.
    ++g_tempCounter;
    return tempStem(g_tempCounter) + g_defaultImageExt;
}

void DeleteTempNames()
{
    if (g_tempCounter < 1)
        return;
    // Number 0 is tried as well; removing a file that does not exist only sets the ignored error.
    for (long long number = 0; number <= g_tempCounter; ++number) {
        const std::string stem = tempStem(number);
        std::error_code ignored; // a name never used, or already deleted by the user
        std::filesystem::remove(stem + g_defaultImageExt, ignored);
        std::filesystem::remove(stem + ".JPG", ignored);
    }
    g_tempCounter = 0;
}

bool SaveByExtension(DisplayBitmap& bitmap, const std::string& name)
{
    if (!hasJpegExtension(name))
        return saveBitmapFile(bitmap, name);
    // A failed scratch bitmap leaves EncodeJpeg nothing (or a stale file) to read; its result
    // reports that the JPEG is not what was asked for.
    if (!saveBitmapFile(bitmap, ConvScratchName()))
        return false;
    return EncodeJpeg(ConvScratchName(), name);
}

std::string SaveAsDialog(const std::string& title, DisplayBitmap& bitmap)
{
    Prompter::SaveRequest request;
    request.title = title;
    request.filter = "Bitmap (*.BMP)|*.BMP|JPEG (*.JPG)|*.JPG|All Files (*.*)|*.*";
    request.filterIndex = 0;
    request.initialName = g_lastSaveName;
    request.promptOverwrite = g_saveDialogOptions.overwritePrompt;
    const std::string chosen = prompter().askSaveFileName(request);
    if (chosen.empty())
        return {};
    // The save result is not checked, so the name is remembered and returned even when writing
    // failed.
    SaveByExtension(bitmap, chosen);
    g_lastSaveName = chosen;
    return chosen;
}
