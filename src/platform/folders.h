#pragma once
// Where the programs keep their files.
// - The profile folder, shared by the three programs of one user: the INI settings files.
//   $XDG_CONFIG_HOME/framestead (default ~/.config/framestead).
// - The scratch root, private to one running program: decoded images, conversion bitmaps and
//   temporary images live in its "Temp" folder, so that two programs running at once never touch
//   each other's files. $XDG_RUNTIME_DIR/<program>-<pid>, or a fresh <program>-XXXXXX folder in
//   the system's temporary folder when XDG_RUNTIME_DIR is not set; 0700, made on first use.
//
// Both are returned with a trailing separator, as the file names built from them expect.

#include <string>

// The profile folder, created if missing (a failure to create it is left to the first write).
std::string profileFolder();

// The private scratch root of this process. `programName` ("framestead", "splicery", ...) is set
// once at start by the program; tests and tools may leave the default ("framestead").
std::string scratchRoot();
void setScratchProgramName(const std::string& programName);

// Folders for tests: overrides both (empty strings restore the defaults).
void overrideFolders(const std::string& profile, const std::string& scratch);
