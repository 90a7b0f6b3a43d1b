// avibatch: the headless front end of the engine, for scripts and benchmarks. It prints what the
// programs would show, reports progress on standard error and exits non-zero on failure.

#include "acquisition/batchframes.h"
#include "builder/batchmake.h"
#include "compressor/batchpack.h"
#include "imaging/scratchnames.h"
#include "merger/batchjoin.h"
#include "platform/avifile.h"
#include "platform/folders.h"
#include "platform/memorytuning.h"
#include "platform/stopsignals.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] = "usage: avibatch COMMAND [ARGUMENTS]\n"
                      "\n"
                      "commands:\n"
                      "  info FILE     print the streams of an AVI or wave file\n"
                      "  make ...      build an AVI from images or a list file (below)\n"
                      "  join ...      join the video of AVI files into one AVI (below)\n"
                      "  pack ...      recompress an AVI or give it another sound track (below)\n"
                      "  frames ...    save every frame of an AVI as an image file (below)\n"
                      "  --help        show this text\n";

std::string fourccText(FOURCC code)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

int printInfo(const char* fileName)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, fileName, OF_READ, nullptr) != AVIERR_OK) {
        std::fprintf(stderr, " Unable to Open %s\n", fileName);
        return 1;
    }
    AVIFILEINFO fileInfo{};
    AVIFileInfo(file, &fileInfo, sizeof fileInfo);
    std::printf("%s: %u streams, %ux%u\n", fileName, fileInfo.dwStreams, fileInfo.dwWidth, fileInfo.dwHeight);
    for (LONG index = 0; index < static_cast<LONG>(fileInfo.dwStreams); ++index) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, 0, index) != AVIERR_OK)
            continue;
        AVISTREAMINFO info{};
        AVIStreamInfo(stream, &info, sizeof info);
        std::printf("  stream %d: %s handler '%s', rate %u/%u, %u samples\n", index, fourccText(info.fccType).c_str(),
                    fourccText(info.fccHandler).c_str(), info.dwRate, info.dwScale, info.dwLength);
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return 0;
}

// The images decode through this run's private scratch folder, as in the programs.
int makeMovie(int argc, char* argv[])
{
    setScratchProgramName("avibatch");
    catchStopSignals();
    InitScratchNames();
    const int status = runBatchMake(std::vector<std::string>(argv + 2, argv + argc), stderr);
    DeleteTempNames();
    // remove() takes away empty folders only: should the scratch root have fallen back to the
    // shared temporary folder itself, nothing there is touched.
    std::error_code ignored;
    std::filesystem::remove(ScratchDirectory(), ignored);
    std::filesystem::remove(scratchRoot(), ignored);
    return status;
}

// The sources are read and the movie written straight through the AVI interface: no scratch
// files are needed.
int joinMovies(int argc, char* argv[])
{
    catchStopSignals();
    return runBatchJoin(std::vector<std::string>(argv + 2, argv + argc), stderr);
}

// The movie and its sound are read and the new one written through the AVI interface alone.
int packMovie(int argc, char* argv[])
{
    catchStopSignals();
    return runBatchPack(std::vector<std::string>(argv + 2, argv + argc), stderr);
}

// The frames are written straight into the folder asked for; JPEG files are encoded through this
// run's private scratch folder, as in the programs.
int saveFrames(int argc, char* argv[])
{
    setScratchProgramName("avibatch");
    catchStopSignals();
    InitScratchNames();
    const int status = runBatchFrames(std::vector<std::string>(argv + 2, argv + argc), stderr);
    std::error_code ignored;
    std::filesystem::remove(ConvScratchName(), ignored);
    std::filesystem::remove(ScratchDirectory(), ignored);
    std::filesystem::remove(scratchRoot(), ignored);
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    openMissingStandardStreams();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::FILE* out = argc < 2 ? stderr : stdout;
        std::fputs(kUsage, out);
        std::fputc('\n', out);
        std::fputs(batchMakeUsage(), out);
        std::fputc('\n', out);
        std::fputs(batchJoinUsage(), out);
        std::fputc('\n', out);
        std::fputs(batchPackUsage(), out);
        std::fputc('\n', out);
        std::fputs(batchFramesUsage(), out);
        return argc < 2 ? 2 : 0;
    }
    keepImageMemoryForReuse();
    AVIFileInit();
    int status = 2;
    if (std::strcmp(argv[1], "info") == 0 && argc == 3)
        status = printInfo(argv[2]);
    else if (std::strcmp(argv[1], "make") == 0)
        status = makeMovie(argc, argv);
    else if (std::strcmp(argv[1], "join") == 0)
        status = joinMovies(argc, argv);
    else if (std::strcmp(argv[1], "pack") == 0)
        status = packMovie(argc, argv);
    else if (std::strcmp(argv[1], "frames") == 0)
        status = saveFrames(argc, argv);
    else
        std::fprintf(stderr, "avibatch: unknown command or arguments; see avibatch --help\n");
    AVIFileExit();
    // Stopped by a signal: the movie is finished and the scratch folder gone; the exit says why.
    endByStopSignal();
    return status;
}
