// How faithful is a display bitmap read back at 256, 16 and 2 colours? For a photograph-like
// image made here (smooth gradients, soft shapes, fine texture and noise), prints the PSNR
// against the 24-bit source of each candidate colour mapping, plain and after a small blur that
// stands in for viewing distance (dithering trades per-pixel error for the right local average,
// which only the blurred figure shows), how many pixels change index between two frames that differ
// only in their grain (a pattern that crawls from frame to frame shimmers in a movie and costs the
// compressor), the time of each mapping (absolute, from a fresh mapper, and against the nearest
// colour in the same run), a digest of the indices (equal digests: the same result, so a faster
// mapper can be shown to change nothing), and, as a reference, FFmpeg's own conversions of the same image: `-pix_fmt
// pal8` and palettegen/paletteuse (an adaptive palette, so a bound rather than a rival).
//
// Usage: readback_psnr_bench [width height]   (needs the `ffmpeg` tool for the reference rows)

#include "benchsupport.h"
#include "platform/colormapping.h"
#include "platform/displaybitmap.h"
#include "platform/halftonepalette.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Image = std::vector<std::uint8_t>; // RGB, top-down, rows packed

// GetDIBits is timed as the best of this many calls, since a movie build reads one frame after
// another.
constexpr int kGetDIBitsRuns = 5;

// `grainSeed` varies the grain only, like two frames of a still scene filmed on a grainy camera.
Image makePhotoLike(int width, int height, unsigned grainSeed)
{
    // The size is widened to std::size_t before multiplying; at the 8192 x 8192 limit the buffer
    // is about 201 million bytes, three per pixel.
    Image image(static_cast<std::size_t>(width) * height * 3);
    // The grain draws are the only random numbers, so two images made with different seeds differ
    // only in their grain and equal seeds give equal images.
    std::mt19937 random(grainSeed);
    // Grain has a standard deviation of 3 levels, so most pixels move by less than about 6 of 255.
    std::normal_distribution<double> grain(0.0, 3.0);
    struct Blob {
        double x, y, radius, r, g, b;
    };
    // Centre and radius are fractions of the width and height, so the scene keeps its layout at
    // any size; the last three values are the target colour.
    const Blob blobs[] = {
        {0.30, 0.65, 0.18, 200, 60, 40}, {0.70, 0.40, 0.22, 40, 140, 70},  {0.50, 0.80, 0.12, 230, 200, 160},
        {0.15, 0.25, 0.10, 90, 60, 150}, {0.85, 0.80, 0.15, 250, 180, 30},
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            // Sky-like vertical gradient into warm ground.
            double r = 70 + 160 * v + 20 * u;
            double g = 120 + 60 * v - 30 * u;
            double b = 220 - 170 * v;
            for (const Blob& blob : blobs) {
                // The squared distance is scaled by the squared radius, so it is 1 at the blob's
                // edge.
                const double d2 =
                    ((u - blob.x) * (u - blob.x) + (v - blob.y) * (v - blob.y)) / (blob.radius * blob.radius);
                // The weight is 1 at the centre, where the pixel takes the blob's colour outright,
                // and exp(-1.5), about 0.22, at the radius.
                const double weight = std::exp(-d2 * 1.5);
                // Each blob blends toward its colour from the value left by the ones before it, so
                // later blobs in the list lie over earlier ones.
                r += (blob.r - r) * weight;
                g += (blob.g - g) * weight;
                b += (blob.b - b) * weight;
            }
            // Fine texture (foliage, fabric) on the lower half, grain everywhere.
            const double texture = v > 0.5 ? 12 * std::sin(x * 0.9) * std::sin(y * 0.7) : 0;
            const double noise = grain(random);
            std::uint8_t* out = &image[(static_cast<std::size_t>(y) * width + x) * 3];
            // The same texture and noise go into all three channels, so they change brightness
            // rather than hue; clamping before the cast keeps sums outside 0..255 from wrapping.
            out[0] = static_cast<std::uint8_t>(std::clamp(r + texture + noise, 0.0, 255.0));
            out[1] = static_cast<std::uint8_t>(std::clamp(g + texture + noise, 0.0, 255.0));
            out[2] = static_cast<std::uint8_t>(std::clamp(b + texture + noise, 0.0, 255.0));
        }
    }
    return image;
}

// FNV-1a over the indices.
std::uint32_t digest(const std::vector<std::uint8_t>& bytes)
{
    // These are the 32-bit FNV offset basis and prime, so equal index sequences always give equal
    // digests.
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

// 5x5 binomial blur (about a 1-pixel Gaussian), edges clamped.
Image blur(const Image& image, int width, int height)
{
    // The weights sum to 16; a horizontal pass followed by a vertical one gives a 5x5 kernel that
    // sums to 256.
    static constexpr int kWeights[5] = {1, 4, 6, 4, 1};
    Image across(image.size());
    Image out(image.size());
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 reads the image and writes the horizontally blurred copy; pass 1 reads that copy
        // and blurs it vertically.
        const Image& in = pass == 0 ? image : across;
        Image& dest = pass == 0 ? across : out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int k = -2; k <= 2; ++k) {
                        // Off-image taps take the nearest edge pixel, so border pixels count
                        // several times rather than reading outside the row.
                        const int sx = pass == 0 ? std::clamp(x + k, 0, width - 1) : x;
                        const int sy = pass == 1 ? std::clamp(y + k, 0, height - 1) : y;
                        sum += kWeights[k + 2] * in[(static_cast<std::size_t>(sy) * width + sx) * 3 + c];
                    }
                    // Adding 8 rounds to nearest: a sum of 24 (1.5) gives 2, while a sum of 23
                    // gives 1.
                    dest[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>((sum + 8) / 16);
                }
    }
    return out;
}

// Both images are taken to have the same size; a is the one whose length is read.
double psnr(const Image& a, const Image& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    // Identical images give zero error and an infinite ratio, so 99 dB stands in for it; an error
    // of 65.025 gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// One output depth; the palette is indexed by the mapper's indices and has room for every index a
// pixel of bitCount bits can hold.
struct Depth {
    const char* name;
    int bitCount;
    std::span<const RGBQUAD> palette;
};

const char* mappingName(platform::ColorMapping mapping)
{
    switch (mapping) {
    case platform::ColorMapping::Nearest:
        return "nearest colour";
    case platform::ColorMapping::Ordered:
        return "ordered 8x8";
    case platform::ColorMapping::ErrorDiffusion:
        return "error diffusion";
    }
    // Only reached for a value outside the three listed mappings.
    return "?";
}

// The optional columns let mapper rows, the GetDIBits row and the ffmpeg rows share one table.
void printRow(const char* depth, const std::string& method, const Image& source, const Image& blurredSource,
              const Image& result, int width, int height, std::optional<double> changedPercent = std::nullopt,
              std::optional<double> timeRatio = std::nullopt, std::optional<double> milliseconds = std::nullopt,
              std::optional<std::uint32_t> indexDigest = std::nullopt)
{
    // The second figure compares the blurred source with the blurred result, so dithering that
    // keeps local averages scores higher here than in the plain figure.
    std::printf("%-10s %-34s %8.2f dB %8.2f dB", depth, method.c_str(), psnr(source, result),
                psnr(blurredSource, blur(result, width, height)));
    // When a time is shown but a column is not, blanks of that column's width keep the later
    // columns aligned.
    if (changedPercent)
        std::printf(" %8.1f %%", *changedPercent);
    else if (milliseconds)
        std::printf(" %10s", "");
    if (timeRatio)
        std::printf("   x%.2f", *timeRatio);
    else if (milliseconds)
        std::printf(" %7s", "");
    if (milliseconds)
        std::printf(" %7.2f ms", *milliseconds);
    if (indexDigest)
        std::printf("  %08x", *indexDigest);
    std::printf("\n");
}

// The binary P6 format with a maximum of 255 matches the packed RGB layout, so the pixels go out
// in one write; the result is the stream's state after it.
bool writePpm(const std::string& path, const Image& image, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

// A file shorter than size makes the read fail and gives no image.
std::optional<Image> readRaw(const std::string& path, std::size_t size)
{
    std::ifstream in(path, std::ios::binary);
    Image image(size);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return image;
}

// Runs one ffmpeg conversion of in.ppm to a paletted BMP, decodes that to raw RGB and returns it.
std::optional<Image> ffmpegRoundTrip(const std::filesystem::path& folder, const std::string& conversion,
                                     std::size_t size)
{
    const std::string in = (folder / "in.ppm").string();
    const std::string bmp = (folder / "out.bmp").string();
    const std::string raw = (folder / "out.rgb").string();
    // The fixed file names mean each round trip overwrites the previous one's files.
    const std::string encode = "ffmpeg -v error -y -i '" + in + "' " + conversion + " -frames:v 1 '" + bmp + "'";
    const std::string decode = "ffmpeg -v error -y -i '" + bmp + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    if (!bench::run(encode) || !bench::run(decode))
        return std::nullopt;
    return readRaw(raw, size);
}

} // namespace

int main(int argc, char** argv)
{
    // Both sizes must be given; with a single argument the defaults are used. A non-number makes
    // atoi return 0, which the check below rejects.
    const int width = argc >= 3 ? std::atoi(argv[1]) : 640;
    const int height = argc >= 3 ? std::atoi(argv[2]) : 480;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "usage: readback_psnr_bench [width height]\n");
        return 2;
    }
    // The seeds differ by one so that the next frame shares everything but the grain with the
    // source.
    const Image source = makePhotoLike(width, height, 20240611);
    const Image nextFrame = makePhotoLike(width, height, 20240612);
    // The blurred source is made once and reused for every row's second figure.
    const Image blurredSource = blur(source, width, height);

    const Depth depths[] = {
        {"256 (8)", 8, platform::halftonePalette()},
        {"16 (4)", 4, platform::vgaPalette()},
        {"2 (1)", 1, platform::monochromePalette()},
    };
    std::printf("%dx%d photograph-like image; PSNR against the source, plain and after a 5x5 blur;\n", width, height);
    std::printf("pixels whose index changes in a next frame differing only in grain; time relative to the\n");
    std::printf("nearest-colour mapping of the same depth and in milliseconds (GetDIBits: the best of\n");
    std::printf("%d calls, as a movie reads frame after frame); digest of the indices.\n\n", kGetDIBitsRuns);
    std::printf("%-10s %-34s %11s %11s %10s %7s %10s  %s\n", "colours", "mapping", "PSNR", "blurred", "changed", "time",
                "", "digest");
    for (const Depth& depth : depths) {
        // Nearest is first in the list below, so this is set before the other mappings divide by
        // it; Nearest's own ratio is 1.
        double nearestSeconds = 0;
        for (const auto mapping : {platform::ColorMapping::Nearest, platform::ColorMapping::Ordered,
                                   platform::ColorMapping::ErrorDiffusion}) {
            std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
            // The timer includes constructing the mapper, so the figure is that of a fresh mapper.
            const auto start = bench::Clock::now();
            platform::ColorMapper mapper(depth.palette, mapping);
            mapper.mapRows(source.data(), width * 3, width, height, 0, indices.data(), width);
            const double seconds = bench::secondsSince(start);
            if (mapping == platform::ColorMapping::Nearest)
                nearestSeconds = seconds;
            // A second, untimed mapper maps the next frame, so nothing the first one holds can
            // carry over.
            std::vector<std::uint8_t> nextIndices(indices.size());
            platform::ColorMapper(depth.palette, mapping)
                .mapRows(nextFrame.data(), width * 3, width, height, 0, nextIndices.data(), width);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < indices.size(); ++i)
                changed += indices[i] != nextIndices[i] ? 1 : 0;
            // Indices are turned back into RGB through the same palette so the result compares
            // with the source.
            Image result(source.size());
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const RGBQUAD& entry = depth.palette[indices[i]];
                result[3 * i] = entry.rgbRed;
                result[3 * i + 1] = entry.rgbGreen;
                result[3 * i + 2] = entry.rgbBlue;
            }
            printRow(depth.name, mappingName(mapping), source, blurredSource, result, width, height,
                     100.0 * static_cast<double>(changed) / static_cast<double>(indices.size()),
                     seconds / nearestSeconds, 1000 * seconds, digest(indices));
        }

        // The read-back itself, to show which mapping it uses.
        DisplayBitmap bitmap;
        // Each source row is copied into the bitmap as width * 3 bytes.
        bitmap.setSize(width, height);
        for (int y = 0; y < height; ++y)
            std::copy_n(&source[static_cast<std::size_t>(y) * width * 3], width * 3, bitmap.row(y));
        // Room for the header and 256 colour entries; GetDIBits fills bmiColors, which the
        // unpacking below reads.
        std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
        // A negative height asks for top-down rows, matching the source's row order.
        header->bmiHeader = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), 0, -height, 1, static_cast<WORD>(depth.bitCount), BI_RGB, 0, 0, 0, 0, 0};
        // Rows are padded to 4 bytes: at width 640, 1 bit gives (640 + 31) / 32 * 4 = 80 bytes and
        // 4 bits give 320.
        const std::size_t rowBytes = ((static_cast<std::size_t>(width) * depth.bitCount + 31) / 32) * 4;
        std::vector<std::uint8_t> bits(rowBytes * height);
        double bestSeconds = 1e30;
        for (int run = 0; run < kGetDIBitsRuns; ++run) {
            const auto start = bench::Clock::now();
            if (GetDIBits(&bitmap, nullptr, 0, static_cast<unsigned>(height), bits.data(), header, DIB_RGB_COLORS) !=
                height) {
                std::fprintf(stderr, "GetDIBits failed at %d bits\n", depth.bitCount);
                return 1;
            }
            bestSeconds = std::min(bestSeconds, bench::secondsSince(start));
        }
        Image result(source.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* row = &bits[static_cast<std::size_t>(y) * rowBytes];
                // Pixels are packed from the high bits down: at 4 bits and x = 3, perByte is 2,
                // the byte is 1 and the shift is 8 - 4 * 2 = 0, the low nibble; at 8 bits the
                // shift is always 0.
                const int perByte = 8 / depth.bitCount;
                const int shift = 8 - depth.bitCount * (x % perByte + 1);
                const int index = (row[x / perByte] >> shift) & ((1 << depth.bitCount) - 1);
                const RGBQUAD& entry = header->bmiColors[index];
                std::uint8_t* out = &result[(static_cast<std::size_t>(y) * width + x) * 3];
                out[0] = entry.rgbRed;
                out[1] = entry.rgbGreen;
                out[2] = entry.rgbBlue;
            }
        // This digest covers the packed bits with any row padding, so it can equal a mapper row's
        // digest only at 8 bits with a width that is a multiple of 4.
        printRow(depth.name, "GetDIBits (the chosen mapping)", source, blurredSource, result, width, height,
                 std::nullopt, std::nullopt, 1000 * bestSeconds, digest(bits));
    }

    // FFmpeg's conversions of the same image.
    const std::string folderName = bench::makeFolder("readback-psnr");
    if (folderName.empty())
        return 1;
    const std::filesystem::path folder = folderName;
    if (writePpm((folder / "in.ppm").string(), source, width, height)) {
        struct Reference {
            const char* depth;
            const char* name;
            std::string conversion;
        };
        // The filter splits the input, builds a palette from one copy and applies it with the
        // given dither to the other.
        const auto paletteUse = [](int colours, const char* dither) {
            return "-filter_complex \"[0:v]split[a][b];[a]palettegen=max_colors=" + std::to_string(colours) +
                   ":reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=" + dither + "\"";
        };
        const Reference references[] = {
            {"256 (8)", "ffmpeg -pix_fmt pal8", "-pix_fmt pal8"},
            {"256 (8)", "ffmpeg palettegen+paletteuse none", paletteUse(256, "none")},
            {"256 (8)", "ffmpeg palettegen+paletteuse sierra", paletteUse(256, "sierra2_4a")},
            {"16 (4)", "ffmpeg palettegen+paletteuse none", paletteUse(16, "none")},
            {"16 (4)", "ffmpeg palettegen+paletteuse sierra", paletteUse(16, "sierra2_4a")},
            {"4", "ffmpeg palettegen+paletteuse sierra", paletteUse(4, "sierra2_4a")},
        };
        for (const Reference& reference : references) {
            // The decoded raw file must hold at least as many bytes as the source, else the row
            // reports a failure.
            const auto result = ffmpegRoundTrip(folder, reference.conversion, source.size());
            if (result)
                printRow(reference.depth, reference.name, source, blurredSource, *result, width, height);
            else
                std::printf("%-10s %-34s (ffmpeg failed)\n", reference.depth, reference.name);
        }
    }
    // Passing an error code makes a failed removal return quietly instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
