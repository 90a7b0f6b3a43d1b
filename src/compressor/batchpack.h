#pragma once
// `avibatch pack`: Packreel's three operations from the command line, run by the same PackJob as
// its buttons, with the sound, compression and save dialogs answered from the options. Messages
// and progress go to `err`.

#include <cstdio>
#include <string>
#include <vector>

// Exit statuses of runBatchPack.
constexpr int kBatchPackSaved = 0;
constexpr int kBatchPackFailed = 1; // nothing saved, a failed save or a stopped one (said on `err`)
constexpr int kBatchPackBadArguments = 2;

// Runs `avibatch pack` with `arguments` (the words after "pack"). A stop signal caught with
// catchStopSignals() acts as the cancel button. Never throws.
int runBatchPack(const std::vector<std::string>& arguments, std::FILE* err);

// The help text of the pack command: its forms, every option and examples.
const char* batchPackUsage();
