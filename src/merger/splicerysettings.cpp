/*
 * Loads SplicerySettings from a Profile and saves them back. Each value falls back to its member's
 * default, and the window's integers are clamped into their control ranges. Booleans live under
 * the application section and integers under the window section. write leaves the frame rate out.
 */
#include "merger/splicerysettings.h"

#include "platform/profile.h"

#include <algorithm>

namespace {

constexpr std::string_view kApplication = "Application";
constexpr std::string_view kWindow = "SeamworkWnd";

// Reads from the window section only. For example, AVIWidth 2000 becomes 1024, Width 50 becomes
// 100 and DOSPanel 10 becomes 16.
int readClamped(const Profile& profile, std::string_view key, int defaultValue, int lowest, int highest)
{
    return std::clamp(profile.readInteger(kWindow, key, defaultValue), lowest, highest);
}

} // namespace

SplicerySettings SplicerySettings::read(Profile& profile)
{
    // All ten reads run under one batch. Each read starts from the member's default, so a missing
    // key keeps that default.
    const Profile::Batch batch(profile);
    SplicerySettings settings;
    settings.Hints = profile.readBool(kApplication, "Hints", settings.Hints);
    settings.FPS = readClamped(profile, "FPS", settings.FPS, kLowestFps, kHighestFps);
    settings.AVIWidth = readClamped(profile, "AVIWidth", settings.AVIWidth, 0, kHighestMovieWidth);
    settings.AVIHeight = readClamped(profile, "AVIHeight", settings.AVIHeight, 0, kHighestMovieHeight);
    settings.Overwrite = profile.readBool(kApplication, "Overwrite", settings.Overwrite);
    settings.Spawn = profile.readBool(kApplication, "Spawn", settings.Spawn);
    settings.ColorPalettes = profile.readBool(kApplication, "ColorPalettes", settings.ColorPalettes);
    settings.Width = readClamped(profile, "Width", settings.Width, kSmallestWindow, kLargestWindow);
    settings.Height = readClamped(profile, "Height", settings.Height, kSmallestWindow, kLargestWindow);
    settings.DOSPanel = readClamped(profile, "DOSPanel", settings.DOSPanel, kSmallestPanel, kLargestWindow);
    return settings;
}

void SplicerySettings::write(Profile& profile) const
{
    // commit is reached only after the last write, so an exception from any write skips it.
    Profile::Batch batch(profile);
    profile.writeBool(kApplication, "Hints", Hints);
    profile.writeInteger(kWindow, "Width", Width);
    profile.writeInteger(kWindow, "Height", Height);
    profile.writeInteger(kWindow, "DOSPanel", DOSPanel);
    profile.writeInteger(kWindow, "AVIWidth", AVIWidth);
    profile.writeInteger(kWindow, "AVIHeight", AVIHeight);
    profile.writeBool(kApplication, "Overwrite", Overwrite);
    profile.writeBool(kApplication, "Spawn", Spawn);
    profile.writeBool(kApplication, "ColorPalettes", ColorPalettes);
    batch.commit();
}
