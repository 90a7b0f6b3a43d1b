#pragma once
// Framestead's settings file, "Frmstead.ini": the main window's options and place, the JPEG
// options, and the sections each tool window keeps, as plain data read with their defaults and
// edge rules and written back in a fixed order. The windows apply the data to their controls and
// to the process-wide options; nothing here knows a widget.
//
// Reading and writing go through one Profile batch each: one read of the file, one replacement of
// it. Writing throws ProfileWriteError ("Unable to write to " + the file); the closing window shows
// it and goes on.

#include "imaging/jpegoptions.h"

#include <string>
#include <string_view>

class Profile;

inline constexpr std::string_view kFramesteadProfileName = "Frmstead.ini";

// A window's place and size as the file keeps them: "Left", "Top", "Width", "Height".
struct WindowPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    // Each key missing or unreadable takes its value from `defaults`.
    static WindowPlace read(Profile& profile, std::string_view section, const WindowPlace& defaults);
    void write(Profile& profile, std::string_view section) const;

    bool operator==(const WindowPlace&) const = default;
};

// What the main window reads when it is created and writes when it closes. The member
// initialisers are the defaults of a first run.
struct FramesteadSettings {
    WindowPlace AVIListWnd{0, 0, 600, 450};

    // "Application"
    bool ShowHints = true;
    bool ShowFiles = true;        // the frame list shows names
    bool ShowFrames = true;       // the frame list shows indices
    bool ShowColorDisplay = true; // ColorLabel visible
    bool ShowAVIOptions = true;   // FrameLabel, NumberLabel, FlipSpin and MRPanel1 visible
    bool Spawn = true;            // open the movie in the default player after a build
    bool Warnings = true;         // the save dialogs ask before overwriting
    bool Sounds = true;
    int FPS = 15; // 1..10000, the range of FPSSpin; a value outside reads as 15
    // ".BMP" or ".JPG", the format of temporary images (DefaultImageExt). Read in any case and
    // given back upper-case; anything else reads as ".BMP", since temporary names with another
    // extension would be saved as bitmaps under a misleading name and never deleted.
    std::string TempFileExt = ".BMP";

    bool FramesLeft = true; // "Views": the frame list on the left

    // "AVI"
    bool WriteColorPalettes = true; // BuildOptions::WritePaletteChanges
    bool Compress = false;          // BuildOptions::AskForCompression

    std::string LastFileName = "*.AVI"; // "SaveDialog": initial name of the save and import dialogs

    // "JPEGDecoding" and "JPEGEncoding", one key per field under the field's name. Quality and
    // SmoothFactor outside 0..100 read as their defaults; Colors is kept as written (the decoder
    // itself refuses more than 256).
    // A first run has "No dithering." checked ("DitherNone" 1), where the options' own initial
    // value checks no dithering button; with "Fast" on, both decode alike (ordered dithering).
    JpegDecodeOptions JPEGDecoding = [] {
        JpegDecodeOptions options;
        options.DitherNone = true;
        return options;
    }();
    JpegEncodeOptions JPEGEncoding;

    // Missing keys and values that cannot be read give the defaults above.
    static FramesteadSettings read(Profile& profile);
    // In the order the main window writes them when it closes: "AVIListWnd"; the "Application"
    // Booleans, then "FPS"; "Views"; "AVI"; "SaveDialog"; "JPEGDecoding"; "JPEGEncoding"; and
    // last "Application" "TempFileExt".
    void write(Profile& profile) const;
};

// Section "AddWnd", the Add Images browser.
struct AddWndSettings {
    WindowPlace Place; // defaults 0, 0, 255 and the screen height - 80
    bool Minimized = false;
    int DirPHeight = 0; // the folder panel's height; default the window height (as read) / 3
    bool Preview = true;
    std::string Drive;     // its first character selects the drive
    std::string Directory; // applied by the window only when the folder exists
    std::string Mask;

    // `currentFolder` (the folder list's) is the default of both "Drive" and "Directory",
    // `currentMask` (the file list's) that of "Mask".
    static AddWndSettings read(Profile& profile, int screenHeight, const std::string& currentFolder,
                               const std::string& currentMask);
    // Left, Top, Width, Height, Minimized, DirPHeight, Preview, Drive, Directory, Mask.
    void write(Profile& profile) const;

    bool operator==(const AddWndSettings&) const = default;
};

// Section "Capture", the capture tool's options.
struct CaptureSettings {
    bool SetFocus = false; // activate the target window before grabbing
    bool Hide = false;
    int Delay = 0;

    static CaptureSettings read(Profile& profile);
    void write(Profile& profile) const;

    bool operator==(const CaptureSettings&) const = default;
};

// Section "SaveAll", the save-all window.
struct SaveAllSettings {
    WindowPlace Place;
    std::string Drive; // its first character selects the drive
    std::string Dir;
    // The checked method button: 1 copy, 2 bitmaps, 3 JPEG. Any other value read gives 1; the
    // window sets 0 when no button is checked, which is written as 1.
    int Meathod = 1;
    bool UpdateLinks = false;
    bool Numbers = false;

    // `designPlace` is the window's design place and size, the default of the four place keys.
    // A Left below 0 or at or beyond `screenWidth` (the first column off the screen), and a Top
    // below 0 or at or beyond `screenHeight`, become 0, so that the window is never lost off the
    // screen. `currentDrive` and `currentFolder` are the defaults of "Drive" and "Dir".
    static SaveAllSettings read(Profile& profile, const WindowPlace& designPlace, int screenWidth, int screenHeight,
                                const std::string& currentDrive, const std::string& currentFolder);
    // Left, Top, Width, Height, Drive, Dir, Meathod, UpdateLinks, Numbers.
    void write(Profile& profile) const;

    bool operator==(const SaveAllSettings&) const = default;
};

// Sections "JCOptWnd" and "JOptWnd": the places of the JPEG encoding and decoding option windows.
inline constexpr std::string_view kJpegEncodingWindowSection = "JCOptWnd";
inline constexpr std::string_view kJpegDecodingWindowSection = "JOptWnd";
inline constexpr WindowPlace kJpegEncodingWindowDefaultPlace{0, 0, 250, 275};
inline constexpr WindowPlace kJpegDecodingWindowDefaultPlace{0, 0, 275, 425};
