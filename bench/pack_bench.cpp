// Cost of `avibatch pack` (run by hand), beside the ffmpeg tool doing the same in the same run.
// Each side runs three times and the best time counts, so the file cache is warm for both.
//
// 1. Recompressing a 1,000-frame 640 x 480 Motion JPEG movie with 16-bit stereo sound to MPEG-4:
//    `avibatch pack --compress FMP4` against `ffmpeg -i in.avi -c:v mpeg4 -c:a copy`. The two do
//    not make the same movie (ffmpeg's defaults aim at a low data rate with a key frame every 12
//    frames; pack's defaults, quality 7500 and every frame a key frame, give quantiser 3 intra
//    frames), so ffmpeg is also timed making that same movie (`-q:v 3 -g 1`).
// 2. Giving the same movie a wave file's sound without recompressing anything:
//    `avibatch pack --sound` against `ffmpeg -i in.avi -i s.wav -map 0:v -map 1:a -c copy`.
// 3. The run-length compressor (MRLE) against ZMBV on the same 256-colour movie of 1,000 frames
//    (flat coloured shapes moving over a flat background, as cartoons are): frames a second and
//    file size.
//
// Usage: pack_bench [AVIBATCH]   (needs the `ffmpeg` tool; AVIBATCH defaults to the avibatch of
// the same build tree, ../src/avibatch beside this executable's folder)

#include "benchsupport.h"
#include "platform/avifile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kRuns = 3;

// What the project's reader sees in a written movie.
struct MovieShape {
    LONG frames = 0;
    FOURCC compressor = 0;
    bool hasSound = false;
};

std::optional<MovieShape> movieShape(const std::string& path)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return std::nullopt;
    std::optional<MovieShape> shape;
    PAVISTREAM video = nullptr;
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == AVIERR_OK) {
        AVISTREAMINFO info{};
        AVIStreamInfo(video, &info, sizeof info);
        shape = MovieShape{AVIStreamLength(video), info.fccHandler, false};
        AVIStreamRelease(video);
        PAVISTREAM sound = nullptr;
        if (AVIFileGetStream(file, &sound, streamtypeAUDIO, 0) == AVIERR_OK) {
            shape->hasSound = true;
            AVIStreamRelease(sound);
        }
    }
    AVIFileRelease(file);
    return shape;
}

bool hasShape(const std::string& path, FOURCC compressor, bool sound)
{
    const std::optional<MovieShape> shape = movieShape(path);
    return shape && shape->frames == kFrames && shape->compressor == compressor && shape->hasSound == sound;
}

double megabytes(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0.0 : static_cast<double>(size) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::BatchBench setup;
    if (!setup.start(argc, argv, "pack-bench"))
        return 1;
    const std::string& avibatch = setup.avibatch;
    const std::string& folder = setup.folder;
    const std::string& errorLog = setup.errorLog;
    const std::string source = folder + "in.avi";
    const std::string wave = folder + "s.wav";
    const std::string cartoon = folder + "cartoon.avi";
    AVIFileInit();

    int status = 1;
    // The frame count is given, not the duration: a sound a little longer than the video must
    // not make the muxer write more frames.
    const bool made =
        bench::makeWithFfmpeg(bench::testPicture("640x480", 25) +
                                  " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=40 -frames:v 1000 -ac 2 "
                                  "-c:v mjpeg -q:v 3 -c:a pcm_s16le",
                              source) &&
        bench::makeWithFfmpeg("-f lavfi -i sine=frequency=660:sample_rate=44100:duration=40 -ac 2 -c:a pcm_s16le",
                              wave) &&
        // Colours whose channels are all 0 or 255 come through the conversion to 256 colours
        // undithered, so the shapes stay flat as in a cartoon.
        bench::makeWithFfmpeg(
            "-f lavfi -i \"color=c=0x0000FF:s=640x480:r=25,format=rgb24,"
            "drawbox=y=330:w=640:h=150:color=0x00FF00:t=fill,"
            "drawbox=x='mod(t*180\\,600)':y=270:w=60:h=60:color=red:t=fill,"
            "drawbox=x='560-mod(t*110\\,560)':y='60+mod(t*40\\,120)':w=90:h=40:color=white:t=fill,"
            "drawbox=x='500+20*sin(t)':y=40:w=70:h=70:color=yellow:t=fill\" -frames:v 1000 -pix_fmt pal8 "
            "-c:v rawvideo",
            cartoon);
    if (!made) {
        std::fprintf(stderr, "could not make the sources with ffmpeg\n");
    } else {
        const FOURCC fmp4 = mmioFOURCC('F', 'M', 'P', '4');
        const FOURCC mjpg = mmioFOURCC('M', 'J', 'P', 'G');
        const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source};
        const auto withFfmpeg = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), ffmpeg.begin(), ffmpeg.end());
            return arguments;
        };
        const std::string a = folder + "a.avi";
        const std::string b = folder + "b.avi";
        std::vector<bench::Measured> recompress = {
            {"avibatch pack --compress FMP4",
             {avibatch, "pack", source, "--compress", "FMP4", "-o", a},
             [&] { return hasShape(a, fmp4, true); }},
            {"ffmpeg -c:v mpeg4", withFfmpeg({"-c:v", "mpeg4", "-c:a", "copy", b})},
        };
        bool ok = bench::bestOf(kRuns, recompress, errorLog);
        const double aSize = megabytes(a);
        const double bSize = megabytes(b);
        std::vector<bench::Measured> alike = {
            {"ffmpeg -c:v mpeg4 -q:v 3 -g 1",
             withFfmpeg({"-c:v", "mpeg4", "-q:v", "3", "-g", "1", "-bf", "0", "-c:a", "copy", b})},
        };
        ok = ok && bench::bestOf(kRuns, alike, errorLog);
        const double alikeSize = megabytes(b);

        const std::string c = folder + "c.avi";
        const std::string d = folder + "d.avi";
        std::vector<bench::Measured> merge = {
            {"avibatch pack --sound",
             {avibatch, "pack", source, "--sound", wave, "-o", c},
             [&] { return hasShape(c, mjpg, true); }},
            {"ffmpeg -c copy", withFfmpeg({"-i", wave, "-map", "0:v", "-map", "1:a", "-c", "copy", d})},
        };
        ok = ok && bench::bestOf(kRuns, merge, errorLog);

        const std::string rle = folder + "rle.avi";
        const std::string zmbv = folder + "zmbv.avi";
        std::vector<bench::Measured> cartoons = {
            {"avibatch pack --compress MRLE",
             {avibatch, "pack", cartoon, "--compress", "MRLE", "-o", rle},
             [&] { return hasShape(rle, mmioFOURCC('M', 'R', 'L', 'E'), false); }},
            {"avibatch pack --compress ZMBV",
             {avibatch, "pack", cartoon, "--compress", "ZMBV", "-o", zmbv},
             [&] { return hasShape(zmbv, mmioFOURCC('Z', 'M', 'B', 'V'), false); }},
        };
        ok = ok && bench::bestOf(kRuns, cartoons, errorLog);

        if (ok) {
            const bench::Measured& recompressed = recompress[0];
            const bench::Measured& referenceRecompressed = recompress[1];
            const bench::Measured& referenceAlike = alike[0];
            const bench::Measured& merged = merge[0];
            const bench::Measured& referenceMerged = merge[1];
            const bench::Measured& runLengths = cartoons[0];
            const bench::Measured& blocks = cartoons[1];
            std::printf("source: %d frames of 640x480 Motion JPEG (testsrc2, -q:v 3) with 40 s of 44.1 kHz stereo "
                        "16-bit sound, %.1f MB; best of %d runs\n",
                        kFrames, megabytes(source), kRuns);
            std::printf("recompress to MPEG-4, sound copied:\n");
            std::printf("  avibatch pack --compress FMP4           %.3f s (%.2f ms a frame, peak %ld KiB, %.1f MB)\n",
                        recompressed.seconds, 1000 * recompressed.seconds / kFrames, recompressed.peakKilobytes, aSize);
            std::printf("  ffmpeg -c:v mpeg4 -c:a copy             %.3f s (%.2f ms a frame, peak %ld KiB, %.1f MB)\n",
                        referenceRecompressed.seconds, 1000 * referenceRecompressed.seconds / kFrames,
                        referenceRecompressed.peakKilobytes, bSize);
            std::printf("  ratio %.2fx (goal <= 1.1x)\n", recompressed.seconds / referenceRecompressed.seconds);
            std::printf("  ffmpeg -c:v mpeg4 -q:v 3 -g 1 (the same movie as pack's) %.3f s (peak %ld KiB, %.1f MB): "
                        "ratio %.2fx\n",
                        referenceAlike.seconds, referenceAlike.peakKilobytes, alikeSize,
                        recompressed.seconds / referenceAlike.seconds);
            std::printf("a wave's sound instead, nothing recompressed:\n");
            std::printf("  avibatch pack --sound                   %.3f s (peak %ld KiB)\n", merged.seconds,
                        merged.peakKilobytes);
            std::printf("  ffmpeg -map 0:v -map 1:a -c copy        %.3f s (peak %ld KiB)\n", referenceMerged.seconds,
                        referenceMerged.peakKilobytes);
            std::printf("  ratio %.2fx (goal <= 1.2x)\n", merged.seconds / referenceMerged.seconds);
            std::printf("256-colour cartoon, %d frames of 640x480, uncompressed %.1f MB:\n", kFrames,
                        megabytes(cartoon));
            std::printf("  MRLE (run lengths)  %.3f s, %.0f frames a second, %.2f MB\n", runLengths.seconds,
                        kFrames / runLengths.seconds, megabytes(rle));
            std::printf("  ZMBV                %.3f s, %.0f frames a second, %.2f MB\n", blocks.seconds,
                        kFrames / blocks.seconds, megabytes(zmbv));
            status = 0;
        }
    }
    AVIFileExit();
    return status;
}
