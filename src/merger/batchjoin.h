#pragma once
// `avibatch join`: the video of AVI files joined into one movie by the same MergeMaker as
// Splicery's "&Make " menu, with the dialogs answered from the command line. Messages and
// progress go to `err`; standard input is read only for "--list -".

#include <cstdio>
#include <string>
#include <vector>

// Exit statuses of runBatchJoin.
constexpr int kBatchJoinBuilt = 0;
constexpr int kBatchJoinFailed = 1; // no movie, a failed one, or one stopped early (said on `err`)
constexpr int kBatchJoinBadArguments = 2;

// Runs `avibatch join` with `arguments` (the words after "join"). A stop signal caught with
// catchStopSignals() acts as the cancel button. Never throws.
int runBatchJoin(const std::vector<std::string>& arguments, std::FILE* err);

// The help text of the join command: its forms, every option and examples.
const char* batchJoinUsage();
