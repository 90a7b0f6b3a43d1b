#pragma once
// Splicery's settings file, "Seamwork.Ini", in the profile folder Framestead's "Frmstead.ini"
// lives in: the hints switch, the new movie's frame rate and size, the three options and the main
// window's size and file-browser width, as plain data. The window applies it to its controls when
// it is made and collects it again when it closes.
//
// The frame rate is read but never written back: every run starts at the file's rate (24 unless
// someone edited the file), whatever the user chose last time. The window's position is not kept.
//
// Values the spin edits could not hold are brought into their ranges, as the spin edits would;
// text that is not a number, and numbers beyond 16 bits ("40000", "0xFFFF"), read as the default.

#include <string_view>

class Profile;

inline constexpr std::string_view kSpliceryProfileName = "Seamwork.Ini";

struct SplicerySettings {
    // The ranges of the window's controls.
    static constexpr int kLowestFps = 1;
    static constexpr int kHighestFps = 65000;
    static constexpr int kHighestMovieWidth = 1024;
    static constexpr int kHighestMovieHeight = 768;
    // A window or browser panel smaller than this could not be seen or grabbed again; larger than
    // kLargestWindow no screen shows.
    static constexpr int kSmallestWindow = 100;
    static constexpr int kLargestWindow = 16384;
    static constexpr int kSmallestPanel = 16;

    // "Application"
    bool Hints = true;
    bool Overwrite = false;    // replace existing files without asking
    bool Spawn = true;         // open the new movie in the default player
    bool ColorPalettes = true; // write palette changes

    // "SeamworkWnd"
    int FPS = 24;      // 1..65000; read only
    int AVIWidth = 0;  // 0..1024, 0: the first source's width
    int AVIHeight = 0; // 0..768, 0: the first source's height
    int Width = 350;   // the window
    int Height = 375;
    int DOSPanel = 145; // the width of the file browser on the left

    // In the order "Hints", "FPS", "AVIWidth", "AVIHeight", "Overwrite", "Spawn", "ColorPalettes",
    // "Width", "Height", "DOSPanel"; missing keys and unreadable values give the defaults above.
    static SplicerySettings read(Profile& profile);
    // In the order "Hints", "Width", "Height", "DOSPanel", "AVIWidth", "AVIHeight", "Overwrite",
    // "Spawn", "ColorPalettes"; one replacement of the file. Throws ProfileWriteError.
    void write(Profile& profile) const;

    bool operator==(const SplicerySettings&) const = default;
};
