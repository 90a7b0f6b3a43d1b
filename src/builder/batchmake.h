#pragma once
// `avibatch make`: a movie from image files or a list file, built by the same BuildPipeline as
// Framestead's Make AVI commands, with the dialogs answered from the command line. Messages and
// progress go to `err`; nothing is read from standard input.

#include <cstdio>
#include <string>
#include <vector>

// Exit statuses of runBatchMake.
constexpr int kBatchMakeBuilt = 0;
constexpr int kBatchMakeFailed = 1; // the pipeline gave up (its message is on `err`)
constexpr int kBatchMakeBadArguments = 2;

// Runs `avibatch make` with `arguments` (the words after "make"). The scratch folder must be set
// up already (InitScratchNames), since JPEG and Targa images decode through it. Never throws.
int runBatchMake(const std::vector<std::string>& arguments, std::FILE* err);

// The help text of the make command: its forms, every option and examples.
const char* batchMakeUsage();
