/*
 * Helpers for tests that compare the AVI code with FFmpeg. makeMovie and decodeWithFfmpeg run the
 * ffmpeg tool through runCommand and write into a ScratchFolder. pictureFromDib turns a packed DIB
 * into the top-down BGR layout that the raw decode produces, so comparePictures can measure one
 * against the other. demuxVideo reads packet times and key flags through libavformat, and
 * holdsNoPicture combines it with RiffWalker to accept only missing, empty or sample-free files.
 * readFileBytes and writeFileBytes move whole files in and out.
 */
#include "support/moviefixtures.h"

#include "platform/avi/ffmpegptr.h"
#include "platform/avi/formats.h"
#include "support/riffwalker.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string makeMovie(const ScratchFolder& folder, const std::string& name, const std::string& arguments)
{
    const std::string path = folder.file(name);
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + path + "'";
    // Only a zero result from runCommand counts as success.
    return runCommand(command) == 0 ? path : std::string();
}

std::vector<BgrPicture> decodeWithFfmpeg(const ScratchFolder& folder, const std::string& movie, int width, int height)
{
    // The name is fixed, so each call overwrites the previous decode in the same folder, which -y
    // allows.
    const std::string raw = folder.file("independent-decode.bgr");
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + movie +
                                "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" + raw + "'";
    if (runCommand(command) != 0)
        return {};
    const std::vector<std::uint8_t> bytes = readFileBytes(raw);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<BgrPicture> pictures;
    // A trailing partial frame is dropped. The frameBytes > 0 test stops an endless loop when
    // width or height is 0; a 4 by 2 picture takes 24 bytes per frame.
    for (std::size_t offset = 0; frameBytes > 0 && offset + frameBytes <= bytes.size(); offset += frameBytes)
        pictures.push_back(
            {width, height,
             std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + frameBytes))});
    return pictures;
}

BgrPicture pictureFromDib(const BITMAPINFOHEADER* dib)
{
    BgrPicture picture;
    if (dib == nullptr || dib->biSize != sizeof(BITMAPINFOHEADER) || dib->biCompression != BI_RGB ||
        dib->biWidth <= 0 || dib->biHeight <= 0)
        return picture;
    const int bits = dib->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return picture;
    const auto* base = reinterpret_cast<const std::uint8_t*>(dib);
    const int colors = bits <= 8 ? platform::avi::colorTableEntries(*dib) : 0;
    const std::uint8_t* table = base + sizeof(BITMAPINFOHEADER);
    const std::uint8_t* rows = table + 4 * colors;
    const auto rowBytes = static_cast<std::size_t>(platform::avi::dibRowBytes(dib->biWidth, bits));
    // A biSizeImage that is not exactly stride times height yields the empty picture, so truncated
    // or oversized DIBs are rejected rather than read.
    if (dib->biSizeImage != rowBytes * static_cast<std::size_t>(dib->biHeight))
        return picture;
    picture.width = dib->biWidth;
    picture.height = dib->biHeight;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        // Stored rows are bottom-up: with height 3, output row 0 comes from stored row 2.
        const std::uint8_t* in = rows + static_cast<std::size_t>(picture.height - 1 - y) * rowBytes;
        std::uint8_t* out =
            picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3;
        for (int x = 0; x < picture.width; ++x) {
            if (bits == 24) {
                std::memcpy(out + 3 * x, in + 3 * x, 3);
                continue;
            }
            unsigned index = 0;
            if (bits == 8)
                index = in[x];
            else if (bits == 4)
                index = (x & 1) != 0 ? in[x / 2] & 0x0Fu : in[x / 2] >> 4u;
            else
                index = (in[x / 8] >> (7 - x % 8)) & 1u;
            // An index outside the table rejects the whole DIB, so no partly converted picture is
            // returned.
            if (index >= static_cast<unsigned>(colors))
                return {};
            std::memcpy(out + 3 * x, table + 4 * index, 3); // RGBQUAD starts with blue, green, red
        }
    }
    return picture;
}

PictureDifference comparePictures(const BgrPicture& a, const BgrPicture& b)
{
    // 256 lies above any real component difference (at most 255), so a size mismatch, or empty
    // pictures, can never pass a tolerance check.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return {256, 256.0};
    PictureDifference difference;
    double total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int delta = std::abs(int{a.pixels[i]} - int{b.pixels[i]});
        difference.max = std::max(difference.max, delta);
        total += delta;
    }
    difference.mean = total / static_cast<double>(a.pixels.size());
    return difference;
}

DemuxedVideo demuxVideo(const std::string& path)
{
    DemuxedVideo out;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return out;
    // The context is wrapped only after a successful open; on failure raw is not used.
    platform::avi::InputContextPtr input(raw);
    int index = -1;
    // The loop stops at the first video stream, so later video streams are ignored.
    for (unsigned i = 0; i < input->nb_streams && index < 0; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            index = static_cast<int>(i);
    if (index < 0)
        return out;
    out.opened = true;
    out.timeBaseNum = input->streams[index]->time_base.num;
    out.timeBaseDen = input->streams[index]->time_base.den;
    out.frameCount = input->streams[index]->nb_frames;
    platform::avi::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams and empty samples add no time and no key flag, so times and
        // keys stay the same length.
        if (packet->stream_index == index && packet->size > 0) {
            out.times.push_back(packet->pts);
            out.keys.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
        }
        // Each packet is unreferenced before the next av_read_frame reuses it.
        av_packet_unref(packet.get());
    }
    return out;
}

::testing::AssertionResult holdsNoPicture(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A missing path also sets `error`, so not_found is tested before the error check.
    if (status.type() == std::filesystem::file_type::not_found)
        return ::testing::AssertionSuccess() << "no file";
    if (error || status.type() != std::filesystem::file_type::regular)
        return ::testing::AssertionFailure() << path << " is there but is no regular file";
    if (std::filesystem::file_size(path, error) == 0 && !error)
        return ::testing::AssertionSuccess() << "an empty file";

    // Two readers: our own walk of the chunks, and FFmpeg's idea of the movie.
    auto walker = RiffWalker::open(path);
    if (!walker)
        return ::testing::AssertionFailure() << path << " is neither empty nor a RIFF file";
    const RiffChunk* movi = walker->find(mmioFOURCC('m', 'o', 'v', 'i'));
    const RiffChunk* strh = walker->find(mmioFOURCC('s', 't', 'r', 'h'));
    if (movi == nullptr || strh == nullptr)
        return ::testing::AssertionFailure() << path << " has no stream header or no 'movi' list";
    // Only direct children of 'movi' are inspected; nested lists are skipped, whatever they hold.
    for (const RiffChunk& chunk : movi->children)
        if (!chunk.isList() && chunk.size > 0)
            return ::testing::AssertionFailure()
                   << path << " holds a " << chunk.size << "-byte '" << fourccText(chunk.id) << "' chunk";
    const auto header = walker->readAs<AviStreamHeaderChunk>(*strh);
    // dwLength is the stream's sample count as the header records it.
    if (header.dwLength != 0)
        return ::testing::AssertionFailure() << path << " has a stream of " << header.dwLength << " samples";
    const DemuxedVideo demuxed = demuxVideo(path);
    if (!demuxed.opened)
        return ::testing::AssertionFailure() << "FFmpeg finds no video stream in " << path;
    // Both FFmpeg's reported frame count and the packets actually read must be zero.
    if (demuxed.frameCount != 0 || !demuxed.times.empty())
        return ::testing::AssertionFailure() << "FFmpeg finds " << demuxed.times.size() << " pictures in " << path;
    return ::testing::AssertionSuccess() << "a movie without samples";
}

std::vector<std::uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
