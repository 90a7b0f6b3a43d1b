#pragma once
// `avibatch frames`: every frame of a movie saved as an image file in a folder, by the same
// FrameImport as Framestead's "&Get images from an AVI ..." and under the names that import
// gives its images ("t" and the frame's number, left-padded with "0" to eight characters), with
// the messages of the import as lines. Messages and progress go to `err`.

#include <cstdio>
#include <string>
#include <vector>

// Exit statuses of runBatchFrames.
constexpr int kBatchFramesSaved = 0;
constexpr int kBatchFramesFailed = 1; // not every frame saved (said on `err`)
constexpr int kBatchFramesBadArguments = 2;

// The file name that frame `number` (1 for the first) gets in `folder` with `extension` (".BMP"
// or ".JPG"): "000000t1.BMP" for the first, as temporary images are named.
std::string batchFrameName(const std::string& folder, long long number, const std::string& extension);

// Runs `avibatch frames` with `arguments` (the words after "frames"). JPEG files are encoded
// through the scratch folder, which the caller sets up. A stop signal caught with
// catchStopSignals() acts as the cancel button. Never throws.
int runBatchFrames(const std::vector<std::string>& arguments, std::FILE* err);

// The help text of the frames command: its form, every option and examples.
const char* batchFramesUsage();
