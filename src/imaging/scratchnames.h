#pragma once
// The scratch area the image code shares, and saving a bitmap as BMP or JPEG by its name.
//
// ScratchDirectory is scratchRoot() + "Temp/" (private to this running program). It holds every
// TDIB's "temp.bmp", the conversion bitmap `ConvScratchName` ("fstdconv.bmp", written before a
// bitmap in memory is encoded as JPEG) and the temporary images named by `NextTempName`:
// "t" + a counter, left-padded with "0" to eight characters, + `DefaultImageExt`. The temporary
// images live until `DeleteTempNames` (a new project, the end of the program).

#include "platform/displaybitmap.h"

#include <string>

// Counter 0, the scratch directory made if missing, default extension ".BMP". Called once when the
// main window is created.
void InitScratchNames();
// Makes the scratch directory if missing; when that fails, a warning box says so and the program
// goes on.
void EnsureScratchDirectory();

// The next temporary image name. The counter is 64-bit, so names never repeat or turn negative
// in a run (a 16-bit counter would wrap after 32767 names and lose track of its files).
std::string NextTempName();
// Deletes the files of every number from 0 to the counter, each with the current default
// extension and with ".JPG", then sets the counter back to 0. Nothing happens below 1.
void DeleteTempNames();
// How many temporary names this run has handed out since the last DeleteTempNames.
long long TempCounter();

std::string ScratchDirectory();
std::string ConvScratchName();
// ".BMP" or ".JPG": the format of temporary images (the "Default Image Format" menu and the
// TempFileExt setting).
std::string& DefaultImageExt();
// The name last chosen in SaveAsDialog, offered first next time. Kept whole: a name cut to the
// old dialog's 79 characters would offer a different file.
const std::string& LastSaveName();

struct SaveDialogOptionSet {
    bool overwritePrompt = false; // ask before replacing an existing file
};
SaveDialogOptionSet& SaveDialogOptions();

// Saves `bitmap` under `name`: a ".JPG" name (any case) through ConvScratchName and EncodeJpeg,
// with EncodeJpeg's result; any other name as a bitmap file. False also when the bitmap file
// cannot be written.
bool SaveByExtension(DisplayBitmap& bitmap, const std::string& name);
// Asks for a name with the save dialog and saves `bitmap` as SaveByExtension does. Returns the
// chosen name, whether or not saving worked, or "" when the user cancelled.
std::string SaveAsDialog(const std::string& title, DisplayBitmap& bitmap);
