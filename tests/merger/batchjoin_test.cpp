// `avibatch join` as scripts meet it: bad command lines, joins of real movies made by the ffmpeg
// tool checked against FFmpeg's own decode, colour transforms, sources and lists that cannot be
// joined, and a stop signal in the middle of a long join (run as a program).

#include "merger/batchjoin.h"

#include "platform/avifile.h"
#include "support/moviefixtures.h"
#include "support/scratchfolder.h"
#include "support/toolrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Deleter for the unique_ptr that holds the std::tmpfile, closing it, and so removing it, when
// join returns.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct JoinResult {
    // Stays -1 when no temporary file could be opened and runBatchJoin never ran.
    int status = -1;
    std::string err;
};

// The movie's frame format as the project's reader gives it: header and colour table.
struct MovieFormat {
    // First, so that its fields keep their natural alignment (the record itself is packed).
    BITMAPINFOHEADER header{};
    // As many entries as the format bytes hold after the header; empty for a true-colour format.
    std::vector<RGBQUAD> table;
    // False when the file, its first video stream or its format cannot be read, or the format is
    // shorter than a header.
    bool read = false;
};

// Reads the first video stream's format and derives the table size from the bytes the reader
// reports: a 40-byte header followed by 64 bytes gives (104 - 40) / 4 = 16 entries.
MovieFormat readFormat(const std::string& path)
{
    MovieFormat format;
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
        return format;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        // Room for the header and the largest table of 256 entries.
        std::vector<std::uint8_t> bytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        // Goes in as the buffer's size and comes back as the number of format bytes written.
        LONG size = static_cast<LONG>(bytes.size());
        // A format shorter than a header is refused, so the header copy never reads bytes the
        // reader did not write.
        if (AVIStreamReadFormat(stream, 0, bytes.data(), &size) == AVIERR_OK &&
            size >= static_cast<LONG>(sizeof(BITMAPINFOHEADER))) {
            format.read = true;
            std::memcpy(&format.header, bytes.data(), sizeof format.header);
            const auto entries = (static_cast<std::size_t>(size) - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD);
            format.table.resize(entries);
            if (entries > 0) // a true-colour format has no table, and no table to copy into
                std::memcpy(format.table.data(), bytes.data() + sizeof(BITMAPINFOHEADER), entries * sizeof(RGBQUAD));
        }
        // The stream is released before the file it came from, and the format is returned whether
        // or not it was read.
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return format;
}

// Three small movies of different codecs, sizes and rates, and one with sound only.
class BatchJoinTest : public ::testing::Test {
protected:
    // The path is empty when ffmpeg could not make the movie; width, height and frames are the
    // values asked for, used as the expected sizes and counts.
    struct Source {
        std::string path;
        int width;
        int height;
        int frames;
    };

    // AVIFileInit comes before any movie is read and is paired with AVIFileExit in the destructor;
    // rgb is 64 x 48 with 6 frames at 10 fps, mpeg4 96 x 64 with 9 at 25, mjpeg 80 x 60 with 4 at
    // 15.
    BatchJoinTest()
    {
        AVIFileInit();
        rgb = source("rgb.avi", 64, 48, 6, 10, "-c:v rawvideo -pix_fmt bgr24");
        // B-frames with a key frame every 4 frames, so the stream's order differs from the order
        // the frames are shown in.
        mpeg4 = source("mpeg4.avi", 96, 64, 9, 25, "-c:v mpeg4 -bf 2 -g 4 -q:v 3");
        mjpeg = source("mjpeg.avi", 80, 60, 4, 15, "-c:v mjpeg -q:v 3");
        // A one-second sine tone in PCM and no video stream at all.
        soundOnly = makeMovie(folder, "sound.avi", "-f lavfi -i sine=duration=1 -c:a pcm_s16le");
        EXPECT_FALSE(soundOnly.empty());
    }
    ~BatchJoinTest() override { AVIFileExit(); }

    Source source(const std::string& name, int width, int height, int frames, int rate, const std::string& codec)
    {
        // The pattern's hue turns by 47 degrees a frame: every frame differs clearly from the
        // others, so a frame out of place shows.
        const std::string made = makeMovie(folder, name,
                                           "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                               std::to_string(height) + ":rate=" + std::to_string(rate) +
                                               " -vf hue=h=n*47 -frames:v " + std::to_string(frames) + " " + codec);
        EXPECT_FALSE(made.empty()) << name;
        return {made, width, height, frames};
    }

    // Runs the join in this process with a temporary file as its error stream, then reads back
    // everything written to it.
    JoinResult join(const std::vector<std::string>& arguments)
    {
        const std::unique_ptr<std::FILE, FileCloser> err(std::tmpfile());
        JoinResult result;
        if (!err) {
            ADD_FAILURE() << "no temporary file for the error stream";
            return result;
        }
        result.status = runBatchJoin(arguments, err.get());
        // The stream stands at its end after the join wrote to it, so it is rewound before
        // reading.
        std::rewind(err.get());
        char buffer[4096];
        std::size_t got;
        // Appends in 4096-byte pieces until fread returns 0.
        while ((got = std::fread(buffer, 1, sizeof buffer, err.get())) > 0)
            result.err.append(buffer, got);
        return result;
    }

    // Every frame of `movie` as FFmpeg decodes it, drawn at width x height the way the join
    // draws it (bicubic).
    std::vector<BgrPicture> scaledFrames(const std::string& movie, int width, int height)
    {
        // The same scaled.avi is used for each source and is overwritten each time (-y).
        const std::string scaled = folder.file("scaled.avi");
        const std::string size = std::to_string(width) + ":" + std::to_string(height);
        // Passthrough keeps one output frame per decoded frame, none dropped or repeated for the
        // rate; on an ffmpeg failure the list is empty, and the caller's size assertion fails.
        if (runCommand("ffmpeg -nostdin -v error -y -i '" + movie +
                       "' -map 0:v:0 -fps_mode passthrough -vf format=bgr24,scale=" + size +
                       ":flags=bicubic+accurate_rnd+full_chroma_int -c:v rawvideo -pix_fmt bgr24 '" + scaled + "'") !=
            0)
            return {};
        return decodeWithFfmpeg(folder, scaled, width, height);
    }

    ScratchFolder folder;
    // The joined movie, in the scratch folder.
    std::string output = folder.file("out.avi");
    Source rgb, mpeg4, mjpeg;
    std::string soundOnly;
};

TEST_F(BatchJoinTest, BadArgumentsExitWithStatusTwoAndNameTheProblem)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "give -o OUT.avi"},
        {{"a.avi"}, "give -o OUT.avi"},
        {{"a.avi", "-o"}, "-o needs a value"},
        {{"-o", "x.avi"}, "no AVI files given"},
        {{"a.avi", "-o", "x.avi", "--fps", "0"}, "--fps needs a whole number from 1 to 65000, not '0'"},
        {{"a.avi", "-o", "x.avi", "--fps=65001"}, "--fps needs a whole number from 1 to 65000, not '65001'"},
        {{"a.avi", "-o", "x.avi", "--size", "640"}, "--size needs a width and height from 1 to 32767"},
        {{"a.avi", "-o", "x.avi", "--size", "0x10"}, "--size needs a width and height from 1 to 32767"},
        {{"a.avi", "-o", "x.avi", "--size", "32768x10"}, "not '32768x10'"},
        {{"a.avi", "-o", "x.avi", "--size", "10x"}, "not '10x'"},
        {{"a.avi", "-o", "x.avi", "--colors", "first"}, "--colors needs 2, 16, 256 or true, not 'first'"},
        {{"a.avi", "-o", "x.avi", "--colors", "256", "--effect", "sepia"}, "--effect needs one of custom-colors, "},
        {{"a.avi", "-o", "x.avi", "--effect", "negative"}, "--effect negative needs --colors 2, 16 or 256"},
        {{"a.avi", "-o", "x.avi", "--colors", "16", "--effect", "custom-colors", "--effect-color", "FF0000",
          "--effect-color", "00FF00"},
         "--effect custom-colors needs --colors 2"},
        {{"a.avi", "-o", "x.avi", "--colors", "2", "--effect", "custom-colors", "--effect-color", "FF0000"},
         "--effect custom-colors needs two --effect-color RRGGBB, not 1"},
        {{"a.avi", "-o", "x.avi", "--colors", "256", "--effect", "custom-scale"},
         "--effect custom-scale needs one --effect-color RRGGBB, not 0"},
        {{"a.avi", "-o", "x.avi", "--colors", "256", "--effect", "negative", "--effect-color", "FF0000"},
         "--effect-color goes only with --effect"},
        {{"a.avi", "-o", "x.avi", "--effect-color", "FF0000"}, "--effect-color goes only with --effect"},
        {{"a.avi", "-o", "x.avi", "--effect-color", "12345"}, "--effect-color needs a colour as six hex digits"},
        {{"a.avi", "-o", "x.avi", "--colors", "16", "--compress", "MJPG"}, "--compress needs --colors 256 or true"},
        {{"a.avi", "-o", "x.avi", "--colors", "256", "--effect", "negative", "--compress", "MJPG"},
         "--compress cannot be combined with --effect"},
        {{"a.avi", "-o", "x.avi", "--compress", "MJPEG"}, "--compress needs a codec code of 1 to 4 characters"},
        {{"a.avi", "-o", "x.avi", "--keyframes", "5"}, "go with --compress"},
        {{"--list", "l.lst", "a.avi", "-o", "x.avi"}, "--list cannot be combined with AVI files"},
        {{"a.avi", "-o", "x.avi", "--bogus"}, "unknown option '--bogus'"},
        {{"a.avi", "-o", "x.avi", "--no-palette-changes=1"}, "unknown option '--no-palette-changes=1'"},
    };
    // Runs in the scratch folder, so x.avi would land there; a.avi does not exist, so each case
    // must be refused on its arguments before any source is opened.
    const CurrentFolder here(folder.path());
    for (const Case& c : cases) {
        std::string shown;
        // Brackets round each word show empty words and where each word ends in the trace.
        for (const std::string& word : c.arguments)
            shown += " [" + word + "]";
        SCOPED_TRACE("join" + shown);
        const JoinResult result = join(c.arguments);
        // Each refusal gives kBatchJoinBadArguments, starts with the "avibatch: join: " prefix,
        // holds the case's text and points to avibatch --help.
        EXPECT_EQ(result.status, kBatchJoinBadArguments);
        EXPECT_TRUE(result.err.starts_with("avibatch: join: ")) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("avibatch --help"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.avi")));
}

TEST_F(BatchJoinTest, JoinsTakeTheRateSizeAndColoursAskedForAndEveryFrameOnce)
{
    struct Case {
        const char* what;
        std::vector<const Source*> sources;
        std::vector<std::string> options;
        int width, height, bitCount, rate;
        double meanLimit; // the mean difference allowed against FFmpeg's decode; < 0: not compared
                          // (lossy steps: the halftone palette, a codec on 64 x 48 pictures)
    };
    // Without --size the movie takes the first source's size (80 x 60 when mjpeg leads), without
    // --fps its rate is 24, and the bit count follows --colors: 2 gives 1, 16 gives 4, 256 gives
    // 8, true or none 24.
    const Case cases[] = {
        {"three codecs at the first one's size", {&rgb, &mpeg4, &mjpeg}, {"--fps", "12"}, 64, 48, 24, 12, 0.5},
        {"a size of the script's own", {&mpeg4, &rgb}, {"--size", "40x30", "--colors", "true"}, 40, 30, 24, 24, 1.5},
        {"256 colours", {&mjpeg, &mpeg4}, {"--colors", "256", "--fps", "7"}, 80, 60, 8, 7, 16.0},
        {"16 colours", {&rgb, &mjpeg}, {"--colors", "16"}, 64, 48, 4, 24, -1},
        {"2 colours at an odd size", {&rgb, &mpeg4}, {"--colors", "2", "--size", "33x17"}, 33, 17, 1, 24, -1},
        {"compressed, every frame a key frame",
         {&rgb, &mpeg4},
         {"--compress", "FMP4", "--quality", "10000"},
         64,
         48,
         24,
         24,
         12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.options;
        // The sum of the sources' frame counts, e.g. 6 + 9 + 4 = 19 for the first case.
        int frames = 0;
        for (const Source* source : c.sources) {
            arguments.push_back(source->path);
            frames += source->frames;
        }
        // -o and the output come after the sources.
        arguments.insert(arguments.end(), {"-o", output});
        const JoinResult result = join(arguments);
        ASSERT_EQ(result.status, kBatchJoinBuilt) << result.err;
        EXPECT_EQ(result.err.find('\r'), std::string::npos) << "no progress bar when the stream is not a terminal";

        const DemuxedVideo demuxed = demuxVideo(output);
        ASSERT_TRUE(demuxed.opened);
        EXPECT_EQ(demuxed.frameCount, frames);
        EXPECT_EQ(demuxed.times.size(), static_cast<std::size_t>(frames));
        // Every frame of each joined movie is flagged a key frame.
        EXPECT_EQ(std::count(demuxed.keys.begin(), demuxed.keys.end(), true), frames);
        // A time base of 1/rate: one tick per frame.
        EXPECT_EQ(demuxed.timeBaseNum, 1);
        EXPECT_EQ(demuxed.timeBaseDen, c.rate);
        const MovieFormat format = readFormat(output);
        ASSERT_TRUE(format.read);
        EXPECT_EQ(format.header.biWidth, c.width);
        EXPECT_EQ(format.header.biHeight, c.height);
        EXPECT_EQ(format.header.biBitCount, c.bitCount);
        // The 16- and 2-colour cases check only the counts and the header.
        if (c.meanLimit < 0)
            continue;

        // Each frame is its own source frame: close to it, and closer to it than to any other
        // frame of that source (a lossy movie may be further from its frame than a lossless one
        // from a neighbour, never further than from the neighbour itself).
        const std::vector<BgrPicture> written = decodeWithFfmpeg(folder, output, c.width, c.height);
        ASSERT_EQ(written.size(), static_cast<std::size_t>(frames));
        // Index into the written frames, running across the sources in their order.
        std::size_t at = 0;
        for (const Source* source : c.sources) {
            const std::vector<BgrPicture> expected = scaledFrames(source->path, c.width, c.height);
            ASSERT_EQ(expected.size(), static_cast<std::size_t>(source->frames)) << source->path;
            for (std::size_t k = 0; k < expected.size(); ++k, ++at) {
                // Mean difference from the frame it should be; the loop below requires every other
                // frame of the same source to be strictly further.
                const double own = comparePictures(written[at], expected[k]).mean;
                EXPECT_LE(own, c.meanLimit) << "frame " << at << " of the movie, from " << source->path;
                for (std::size_t j = 0; j < expected.size(); ++j) {
                    if (j != k) {
                        EXPECT_LT(own, comparePictures(written[at], expected[j]).mean)
                            << "frame " << at << " of the movie looks more like frame " << j << " of " << source->path
                            << " than like frame " << k;
                    }
                }
            }
        }
    }
}

TEST_F(BatchJoinTest, AnEffectRewritesTheColourTableAndKeepsEveryPixelsIndex)
{
    struct Case {
        const char* what;
        std::vector<std::string> plain;  // the options of the same movie without the effect
        std::vector<std::string> effect; // added for the transformed movie
        // The transformed entry `index` of a plain table entry.
        RGBQUAD (*transform)(std::size_t index, RGBQUAD entry);
    };
    const Case cases[] = {
        {"negative at 16 colours",
         {"--colors", "16"},
         {"--effect", "negative"},
         [](std::size_t, RGBQUAD entry) {
             // RGBQUAD's fields run blue, green, red, reserved; each channel becomes 255 minus
             // itself, and reserved is 0.
             return RGBQUAD{static_cast<std::uint8_t>(255 - entry.rgbBlue),
                            static_cast<std::uint8_t>(255 - entry.rgbGreen),
                            static_cast<std::uint8_t>(255 - entry.rgbRed), 0};
         }},
        // The first colour given answers the first colour dialog, which fills entry 1.
        {"two custom colours",
         {"--colors", "2"},
         {"--effect", "custom-colors", "--effect-color", "FF8000", "--effect-color", "0000C0"},
         [](std::size_t index, RGBQUAD) {
             // {0x00, 0x80, 0xFF} in blue-green-red order is FF8000, the first colour given; every
             // other entry, entry 0 at two colours, becomes 0000C0.
             return index == 1 ? RGBQUAD{0x00, 0x80, 0xFF, 0} : RGBQUAD{0xC0, 0, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plainMovie = folder.file("plain.avi");
        std::vector<std::string> arguments = c.plain;
        arguments.insert(arguments.end(), {rgb.path, mjpeg.path, "-o", plainMovie});
        // The plain movie: the same sources and colours without the effect.
        ASSERT_EQ(join(arguments).status, kBatchJoinBuilt);
        // The effect options go in front, and the last argument, the -o value, is changed to
        // output, so only the effect differs between the two movies.
        arguments.insert(arguments.begin(), c.effect.begin(), c.effect.end());
        arguments.back() = output;
        const JoinResult result = join(arguments);
        ASSERT_EQ(result.status, kBatchJoinBuilt) << result.err;

        const MovieFormat plain = readFormat(plainMovie);
        const MovieFormat transformed = readFormat(output);
        // A paletted movie must have a table to compare.
        ASSERT_FALSE(plain.table.empty());
        ASSERT_EQ(transformed.table.size(), plain.table.size());
        // Each plain colour and the colour its entry turns into.
        std::map<std::uint32_t, std::uint32_t> turnsInto;
        // Packs blue low and red high, so colours compare without the reserved byte; decoded
        // pixels come as blue, green, red in that order.
        const auto key = [](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
            return static_cast<std::uint32_t>(blue | (green << 8) | (red << 16));
        };
        for (std::size_t i = 0; i < plain.table.size(); ++i) {
            const RGBQUAD want = c.transform(i, plain.table[i]);
            const RGBQUAD got = transformed.table[i];
            EXPECT_EQ(key(got.rgbBlue, got.rgbGreen, got.rgbRed), key(want.rgbBlue, want.rgbGreen, want.rgbRed))
                << "entry " << i;
            const RGBQUAD from = plain.table[i];
            // When two plain entries share a colour, the later entry's new colour is the one kept.
            turnsInto[key(from.rgbBlue, from.rgbGreen, from.rgbRed)] = key(want.rgbBlue, want.rgbGreen, want.rgbRed);
        }

        const int frames = rgb.frames + mjpeg.frames;
        // Both are decoded at rgb's size, since rgb leads and no --size is given.
        const std::vector<BgrPicture> before = decodeWithFfmpeg(folder, plainMovie, rgb.width, rgb.height);
        const std::vector<BgrPicture> after = decodeWithFfmpeg(folder, output, rgb.width, rgb.height);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(frames));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t f = 0; f < before.size(); ++f) {
            std::size_t wrong = 0;
            // p + 2 < size keeps each 3-byte triple inside the picture.
            for (std::size_t p = 0; p + 2 < before[f].pixels.size(); p += 3) {
                const auto& b = before[f].pixels;
                const auto& a = after[f].pixels;
                const auto found = turnsInto.find(key(b[p], b[p + 1], b[p + 2]));
                // A pixel counts as wrong when its plain colour is in no table entry or its new
                // colour is not that entry's transformed colour.
                if (found == turnsInto.end() || found->second != key(a[p], a[p + 1], a[p + 2]))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << "pixels of frame " << f << " not shown in their entry's new colour";
        }
    }
}

TEST_F(BatchJoinTest, SourcesAndListsThatCannotBeJoinedGiveClearLinesAndTheRightExit)
{
    const std::string missing = folder.file("gone.avi");
    const std::string list = folder.file("movies.lst");
    // An upper-case copy of mjpeg, named .AVI; the list case counts its frames, so the name's case
    // does not stop it.
    const std::string shouting = folder.file("LOUD.AVI");
    std::filesystem::copy_file(mjpeg.path, shouting);
    const std::string notAMovie = folder.file("notes.txt");
    writeFileBytes(notAMovie, {'h', 'i'});
    // Writes the lines with CRLF endings.
    const auto listOf = [&](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        writeFileBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
    };

    struct Case {
        const char* what;
        std::vector<std::string> listLines; // written to movies.lst first when not empty
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> lines; // each found in the error stream
        int frames;                     // of out.avi; -1: no out.avi
    };
    // A failure at the first source or the list gives status 1 and no movie; a later missing or
    // soundless source is passed over with status 0, and the movie holds the other sources'
    // frames.
    const std::vector<Case> cases = {
        {"a first source that does not exist",
         {},
         {missing, rgb.path, "-o", output},
         1,
         {"avibatch:  Unable to Open " + missing},
         -1},
        {"a later source that does not exist",
         {},
         {rgb.path, missing, mjpeg.path, "-o", output},
         0,
         {"Unable to Open: " + missing},
         rgb.frames + mjpeg.frames},
        {"a first source with sound only",
         {},
         {soundOnly, rgb.path, "-o", output},
         1,
         {"avibatch: " + soundOnly + " holds no video."},
         -1},
        {"a later source with sound only",
         {},
         {rgb.path, soundOnly, mjpeg.path, "-o", output},
         0,
         {soundOnly + " holds no video: passed over."},
         rgb.frames + mjpeg.frames},
        {"the movie is one of its sources",
         {},
         {rgb.path, mjpeg.path, "-o", mjpeg.path},
         1,
         {"avibatch: Unable to write the movie to " + mjpeg.path + ":\nit is one of the movies it is made from."},
         -1},
        {"a list with lines to pass over",
         {rgb.path, "", missing, notAMovie, shouting},
         {"--list", list, "-o", output},
         0,
         {"File Not Found: \n", "File Not Found: " + missing, "#3does not end with .AVI."},
         rgb.frames + mjpeg.frames},
        {"a list that names no movie",
         {missing, notAMovie},
         {"--list", list, "-o", output},
         1,
         {"avibatch: " + list + " names no AVI file that exists."},
         -1},
        {"a list that does not exist",
         {},
         {"--list", folder.file("none.lst"), "-o", output},
         1,
         {"avibatch: Cannot read the file list"},
         -1},
        {"the movie is its list",
         {rgb.path},
         {"--list", list, "-o", list},
         1,
         {"avibatch: Unable to write the movie to " + list + ":\nit is the list file it is made from."},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Output and list are removed first, so no case finds what the one before it left.
        std::filesystem::remove(output);
        std::filesystem::remove(list);
        if (!c.listLines.empty())
            listOf(c.listLines);
        // Names and bytes of everything in the folder before the join, the fixture's sources among
        // them.
        const std::vector<std::string> before = entriesOf(folder.path());
        std::vector<std::vector<std::uint8_t>> inputs;
        for (const std::string& name : before)
            inputs.push_back(readFileBytes(folder.file(name)));

        const JoinResult result = join(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(result.err.find(line), std::string::npos) << "'" << line << "' missing from:\n" << result.err;
        }
        // The sources and the list are as they were, and nothing else is left behind.
        std::vector<std::string> expected = before;
        // out.avi is the one new entry allowed, and only for a case that expects a movie.
        if (c.frames >= 0)
            expected.push_back("out.avi");
        // Sorted after out.avi is appended.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(folder.path()), expected);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(readFileBytes(folder.file(before[i])), inputs[i]) << before[i] << " changed";
        }
        if (c.frames >= 0) {
            const DemuxedVideo demuxed = demuxVideo(output);
            EXPECT_EQ(demuxed.frameCount, c.frames);
            EXPECT_EQ(demuxed.times.size(), static_cast<std::size_t>(c.frames));
        }
    }
}

TEST_F(BatchJoinTest, AStopSignalInTheMiddleLeavesAPlayableMovieAndEndsByTheSignal)
{
    // A join of seconds: 300 frames, twice, mapped to 256 colours; the signal comes as the
    // second source is opened.
    const Source longer = source("long.avi", 320, 240, 300, 25, "-c:v mpeg4 -bf 2 -q:v 5");
    const std::string second = folder.file("long2.avi");
    // A second copy, so the signal can come while the first source's frames are already written.
    std::filesystem::copy_file(longer.path, second);
    // Each signal in turn, into the same output.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Runs the avibatch program as a child process and sends the signal once its error stream
        // shows that the second source is being opened.
        const ProgramRun run =
            runProgram({AVIBATCH_PROGRAM, "join"}, {"--colors", "256", longer.path, second, "-o", output},
                       signalAt(signal, whenErrorStreamShows("Opening " + second)));
        // The run must end by the signal, not by exiting before it was sent.
        ASSERT_TRUE(run.signalled) << "the join ended before the signal could be sent: " << run.err;
        EXPECT_EQ(run.killedBy, signal) << "exit status " << run.exitStatus << ": " << run.err;
        EXPECT_NE(run.err.find("avibatch: stopped: " + output + " holds the frames written so far"), std::string::npos)
            << run.err;
        const DemuxedVideo demuxed = demuxVideo(output);
        ASSERT_TRUE(demuxed.opened);
        // At least every frame of the first source was kept, and fewer than both sources hold.
        EXPECT_GE(demuxed.times.size(), static_cast<std::size_t>(longer.frames));
        EXPECT_LT(demuxed.times.size(), static_cast<std::size_t>(2 * longer.frames));
        // -xerror makes ffmpeg stop with a failing status at the first decode error, so 0 means
        // the whole movie decodes; -f null - throws the frames away.
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -xerror -i '" + output + "' -f null -"), 0);
    }
}

} // namespace
