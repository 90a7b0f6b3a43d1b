// DecodeJpeg and EncodeJpeg against independent readers: the bitmaps DecodeJpeg writes are parsed
// here and compared with FFmpeg's decoding of the same JPEG; the JPEGs EncodeJpeg writes are
// decoded by FFmpeg and compared with the source pixels.

#include "imaging/jpeg.h"
#include "imaging/jpegoptions.h"
#include "platform/prompter.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace testsupport;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which is how
// the tests tell that no output was written at all.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates on open, so a case that reuses a name leaves no tail from a longer file written under
// that name before.
void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies with memcpy, so the record needs no alignment within the bytes. When the bytes end before
// offset + sizeof record, the record stays value-initialised (all zero): a short or empty file
// parses to zero fields and is never read past its end.
template <typename Record> Record recordAt(const Bytes& bytes, std::size_t offset)
{
    Record record{};
    if (bytes.size() >= offset + sizeof record)
        std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

// A bitmap file around a packed DIB (header, colour table, rows).
Bytes bitmapFile(const Bytes& packedDib)
{
    // The header is 14 bytes, and bfType holds the "BM" signature in little-endian form. bfOffBits
    // is those 14 bytes plus the offset of the rows within the packed DIB, as dibBitsOffset
    // reports it.
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfSize = static_cast<DWORD>(sizeof header + packedDib.size());
    header.bfOffBits = static_cast<DWORD>(sizeof header + dibBitsOffset(packedDib));
    // The header is copied into the first 14 bytes, then the packed DIB is appended unchanged
    // after it.
    Bytes file(sizeof header);
    std::memcpy(file.data(), &header, sizeof header);
    file.insert(file.end(), packedDib.begin(), packedDib.end());
    return file;
}

// A written bitmap file, parsed.
struct BitmapFile {
    // Fields stay zero when the file is shorter than the header they come from (see recordAt).
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    Bytes bytes;
    // The colour table is taken to start at 54 = 14-byte file header + 40-byte info header, with 4
    // bytes per entry. Entry 3, for example, is read at offset 66.
    RGBQUAD entry(int index) const { return recordAt<RGBQUAD>(bytes, 54 + 4 * static_cast<std::size_t>(index)); }
    // Skips the 14-byte file header so that pictureFromPackedDib gets the packed DIB alone.
    BgrPicture picture() const { return pictureFromPackedDib(std::span(bytes).subspan(14)); }
};

BitmapFile readBitmap(const std::string& path)
{
    BitmapFile bitmap;
    bitmap.bytes = readFile(path);
    bitmap.file = recordAt<BITMAPFILEHEADER>(bitmap.bytes, 0);
    bitmap.info = recordAt<BITMAPINFOHEADER>(bitmap.bytes, 14);
    return bitmap;
}

// Works on BGR triples: blue is weighted 114, green 587 and red 299, out of 1000, and the +500
// rounds to nearest. Pure red 255 gives (299*255+500)/1000 = 76745/1000 = 76 in all three
// channels. Trailing bytes that do not form a whole triple stay zero.
BgrPicture greyOf(const BgrPicture& picture)
{
    BgrPicture grey(picture.size());
    for (std::size_t i = 0; i + 2 < picture.size(); i += 3) {
        const int luma = (114 * picture[i] + 587 * picture[i + 1] + 299 * picture[i + 2] + 500) / 1000;
        grey[i] = grey[i + 1] = grey[i + 2] = static_cast<std::uint8_t>(luma);
    }
    return grey;
}

// Dithering trades each pixel's error for right local averages: dithered pictures are compared by
// the means of 4 x 4 blocks.
BgrPicture blockMeans(const BgrPicture& picture, int width, int height)
{
    constexpr int kBlock = 4;
    // Partial blocks are dropped: 61 x 37 gives 15 x 9 = 135 blocks (405 bytes), and column 60 and
    // row 36 are left out.
    const int columns = width / kBlock;
    const int rows = height / kBlock;
    BgrPicture means(static_cast<std::size_t>(columns * rows * 3));
    // A picture of the wrong size gives all-zero means of the right length, so psnr compares
    // against zeros and fails the threshold instead of indexing out of range.
    if (picture.size() != static_cast<std::size_t>(width * height * 3))
        return means;
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            for (int c = 0; c < 3; ++c) {
                // At most 16 * 255 = 4080, so an int sum cannot overflow.
                int sum = 0;
                for (int y = 0; y < kBlock; ++y)
                    for (int x = 0; x < kBlock; ++x)
                        sum += picture[static_cast<std::size_t>(((by * kBlock + y) * width + bx * kBlock + x) * 3 + c)];
                // Rounded to nearest: (sum + 8) / 16.
                means[static_cast<std::size_t>((by * columns + bx) * 3 + c)] =
                    static_cast<std::uint8_t>((sum + kBlock * kBlock / 2) / (kBlock * kBlock));
            }
    return means;
}

// Takes only the first frame FFmpeg decodes. The result is empty when there is none, and callers
// assert a size or non-emptiness before comparing.
BgrPicture ffmpegPicture(const std::string& path)
{
    DecodedVideo decoded = decodeVideoFile(path);
    return decoded.frames.empty() ? BgrPicture{} : decoded.frames.front();
}

// Odd sizes, so that both 8-bit (61 -> 64) and 24-bit (183 -> 184) rows need padding.
constexpr int kWidth = 61;
constexpr int kHeight = 37;

// The third argument is ignored. For 61 x 37 the largest index is 60*3 + 36*2 = 252, so the mask
// never changes a value at these sizes.
int gradientIndex(int x, int y, int)
{
    return (x * 3 + y * 2) & 255;
}

std::vector<RGBQUAD> gradientPalette()
{
    // RGBQUAD order is blue, green, red, reserved. Blue runs 0..255, green 255..0, red 60..187 and
    // reserved stays 0. Blue alone makes every entry distinct.
    std::vector<RGBQUAD> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                       static_cast<std::uint8_t>(i / 2 + 60), 0};
    return palette;
}

// The marker segments of a JPEG file from its start up to and including the first scan header:
// each marker with the bytes after its length field. Empty when the file does not start with SOI.
struct JpegSegment {
    std::uint8_t marker = 0;
    // The segment body without its two length bytes.
    Bytes data;
};

std::vector<JpegSegment> headerSegments(const Bytes& bytes)
{
    std::vector<JpegSegment> segments;
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return segments;
    // Starts just past the SOI marker.
    std::size_t at = 2;
    // Each segment must begin with 0xFF, so fill bytes or anything else that is not a marker ends
    // the walk.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // The big-endian length counts its own two bytes. A length of 0x0043 = 67, for example,
        // gives 65 bytes of data.
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // A length that is impossible or runs past the end stops the walk with the segments found
        // so far, so frameMarker may then give -1.
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at + 4);
        segments.push_back({marker, Bytes(begin, begin + static_cast<std::ptrdiff_t>(length - 2))});
        // Entropy-coded data follows the scan header, so nothing after it is parsed as segments.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

// The start-of-frame marker (0xC0 baseline, 0xC1 extended sequential, 0xC2 progressive, ...).
int frameMarker(const std::vector<JpegSegment>& segments)
{
    // Skips 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning), which share
    // the range with the frame markers. The first frame marker wins, and -1 means none was found.
    for (const JpegSegment& segment : segments)
        if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 && segment.marker != 0xC8 &&
            segment.marker != 0xCC)
            return segment.marker;
    return -1;
}

// The quantization tables: 64 values each, 8- or 16-bit as each table says.
struct QuantTable {
    bool sixteenBit = false;
    std::vector<int> values;
};

std::vector<QuantTable> quantTables(const std::vector<JpegSegment>& segments)
{
    std::vector<QuantTable> tables;
    for (const JpegSegment& segment : segments) {
        if (segment.marker != 0xDB)
            continue;
        std::size_t at = 0;
        // One quantization segment may hold several tables back to back, so reading goes on until
        // its data runs out.
        while (at < segment.data.size()) {
            QuantTable table;
            // The high nibble of each table's first byte gives the precision. The low nibble, the
            // table's number, is not kept.
            table.sixteenBit = (segment.data[at] >> 4) != 0;
            ++at;
            const std::size_t valueBytes = table.sixteenBit ? 2 : 1;
            // 16-bit values are read big-endian. A segment that runs out early leaves fewer than
            // 64 values, which the baseline test asserts against.
            for (int i = 0; i < 64 && at + valueBytes <= segment.data.size(); ++i, at += valueBytes)
                table.values.push_back(table.sixteenBit ? segment.data[at] << 8 | segment.data[at + 1]
                                                        : segment.data[at]);
            tables.push_back(table);
        }
    }
    return tables;
}

// libjpeg's own encoding of a top-down BGR picture, everything at the library's defaults but the
// DCT method, optimised Huffman tables and quality 100: what the encoding options at their
// defaults must give with that method. Empty when the library fails.
struct ReferenceEncoding {
    // The error manager the compressor reports through. Its error_exit is replaced below.
    jpeg_error_mgr errors;
    std::jmp_buf escape;
    // Buffer and size filled in by jpeg_mem_dest. The buffer is released with std::free on both
    // the success path and the failure path.
    unsigned char* output = nullptr;
    unsigned long outputBytes = 0;
};

// Stands in for libjpeg's default error_exit, which ends the process. It finds the state through
// client_data and jumps back to the setjmp in referenceJpeg.
void leaveReferenceEncoding(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ReferenceEncoding*>(info->client_data)->escape, 1);
}

Bytes referenceJpeg(const BgrPicture& picture, int width, int height, J_DCT_METHOD method)
{
    // The compressor is told the input is JCS_RGB, so each BGR triple is reversed first.
    Bytes rgb(picture.size());
    for (std::size_t i = 0; i + 2 < picture.size(); i += 3) {
        rgb[i] = picture[i + 2];
        rgb[i + 1] = picture[i + 1];
        rgb[i + 2] = picture[i];
    }
    ReferenceEncoding state;
    jpeg_compress_struct info;
    // Zeroed so that a jump before jpeg_create_compress completes leaves jpeg_destroy_compress
    // nothing half-set to release.
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = leaveReferenceEncoding;
    info.client_data = &state;
    // setjmp returns non-zero only when the error handler jumps back. The partial work is then
    // released, and the empty result is what the DCT test asserts against.
    if (setjmp(state.escape) != 0) {
        jpeg_destroy_compress(&info);
        std::free(state.output);
        return {};
    }
    jpeg_create_compress(&info);
    info.client_data = &state;
    jpeg_mem_dest(&info, &state.output, &state.outputBytes);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults resets the DCT method, Huffman optimisation and quality. It must therefore
    // come before they are set on the lines below.
    jpeg_set_defaults(&info);
    info.dct_method = method;
    info.optimize_coding = TRUE;
    // FALSE leaves baseline unforced. At quality 100 every quantizer is 1 anyway.
    jpeg_set_quality(&info, 100, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are fed top first, one per call, at a stride of width * 3 with no padding. Width 61
        // gives 183 bytes per row here, where a 24-bit bitmap row has 184.
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(width) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out before the library's buffer is freed.
    Bytes encoded(state.output, state.output + state.outputBytes);
    std::free(state.output);
    return encoded;
}

class JpegTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Options are kept globally, so each test saves them, starts from default-constructed
        // values, and TearDown puts back whatever was there before.
        m_savedDecode = jpegDecodeOptions();
        m_savedEncode = jpegEncodeOptions();
        jpegDecodeOptions() = JpegDecodeOptions{};
        jpegEncodeOptions() = JpegEncodeOptions{};
    }
    void TearDown() override
    {
        jpegDecodeOptions() = m_savedDecode;
        jpegEncodeOptions() = m_savedEncode;
    }

    // A JPEG of the pattern picture made by our own encoder at the default options.
    std::string sourceJpeg(const std::string& name = "source.jpg")
    {
        // The bitmap is named after the JPEG with ".bmp" appended. "source.jpg.bmp" therefore
        // stays in the folder, and the message test reuses it as a valid bitmap.
        const std::string bmp = m_folder.file(name + ".bmp");
        writeFile(bmp, bitmapFile(packedDibFromPicture(patternPicture(kWidth, kHeight, 3), kWidth, kHeight, 24)));
        const std::string jpeg = m_folder.file(name);
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_TRUE(EncodeJpeg(bmp, jpeg));
        return jpeg;
    }

    ScratchFolder m_folder;
    // The tests read what the code under test reports from m_prompter.messages. m_scoped is
    // declared after m_prompter, so it is constructed after it and destroyed before it.
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scoped{m_prompter};

private:
    JpegDecodeOptions m_savedDecode;
    JpegEncodeOptions m_savedEncode;
};

// One decode scenario. configure is applied to fresh default options, and the remaining fields are
// only checked when succeeds is true.
struct DecodeCase {
    const char* name;
    void (*configure)(JpegDecodeOptions&);
    bool succeeds;
    int bitCount;
    bool greyRamp;    // colour table is the grey ramp 0..255
    bool compareGrey; // compare with the reference's luma rather than its colours
    bool dithered;    // compare block means
    // Lowest acceptable psnr for the case, on whole pictures or on block means.
    double minimumPsnr;
};

TEST_F(JpegTest, DecodesWithTheOptionsIntoBitmapsOfTheRightShape)
{
    // 300 colours and 1 colour are expected to make DecodeJpeg return false. The loop then skips
    // every shape check for them.
    const DecodeCase cases[] = {
        {"defaults: 256 colours", [](JpegDecodeOptions&) {}, true, 8, false, false, true, 30.0},
        {"true colour", [](JpegDecodeOptions& o) { o.Quantize = false, o.Colors = 0; }, true, 24, false, false, false,
         35.0},
        {"grey", [](JpegDecodeOptions& o) { o.Quantize = false, o.Colors = 0, o.GrayScale = true; }, true, 8, true,
         true, false, 35.0},
        {"two-pass Floyd-Steinberg",
         [](JpegDecodeOptions& o) { o.Fast = false, o.DitherFS = true, o.DCTSlow = true, o.DCTFast = false; }, true, 8,
         false, false, true, 30.0},
        {"16 colours", [](JpegDecodeOptions& o) { o.Colors = 16; }, true, 8, false, false, true, 20.0},
        {"300 colours", [](JpegDecodeOptions& o) { o.Colors = 300; }, false, 0, false, false, false, 0.0},
        {"1 colour", [](JpegDecodeOptions& o) { o.Colors = 1; }, false, 0, false, false, false, 0.0},
    };
    const std::string jpeg = sourceJpeg();
    // FFmpeg decodes the same JPEG once. Every case is measured against that picture, and its size
    // is asserted so the comparisons below cover the full picture.
    const BgrPicture reference = ffmpegPicture(jpeg);
    ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 3);

    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case so that no option set by an earlier case carries over.
        jpegDecodeOptions() = JpegDecodeOptions{};
        c.configure(jpegDecodeOptions());
        // Every case writes over the same out.bmp.
        const std::string bmp = m_folder.file("out.bmp");
        ASSERT_EQ(DecodeJpeg(jpeg, bmp), c.succeeds);
        if (!c.succeeds)
            continue;
        const BitmapFile out = readBitmap(bmp);
        // Only 8-bit output carries a colour table: 256 entries of 4 bytes.
        const int entries = c.bitCount == 8 ? 256 : 0;
        // Rows are padded to whole 32-bit words: 61 * 8 = 488 bits gives 64 bytes, and 61 * 24 =
        // 1464 bits gives 184.
        const DWORD rowBytes = ((kWidth * c.bitCount + 31) / 32) * 4;
        EXPECT_EQ(+out.file.bfType, 0x4D42);
        // 8-bit gives 54 + 1024 = 1078. 24-bit gives 54.
        EXPECT_EQ(+out.file.bfOffBits, 54u + 4u * entries);
        // 8-bit gives 1078 + 64 * 37 = 3446. 24-bit gives 54 + 184 * 37 = 6862.
        EXPECT_EQ(+out.file.bfSize, 54u + 4u * entries + rowBytes * kHeight);
        EXPECT_EQ(out.bytes.size(), +out.file.bfSize);
        EXPECT_EQ(+out.info.biSize, 40u);
        EXPECT_EQ(+out.info.biWidth, kWidth);
        EXPECT_EQ(+out.info.biHeight, kHeight);
        EXPECT_EQ(+out.info.biPlanes, 1);
        EXPECT_EQ(+out.info.biBitCount, c.bitCount);
        EXPECT_EQ(+out.info.biCompression, 0u);
        EXPECT_EQ(+out.info.biClrUsed, static_cast<DWORD>(entries));
        // Grey output must carry the identity ramp, so that pixel value i shows as grey i.
        if (c.greyRamp) {
            for (int i = 0; i < 256; ++i) {
                const RGBQUAD e = out.entry(i);
                ASSERT_TRUE(e.rgbRed == i && e.rgbGreen == i && e.rgbBlue == i && e.rgbReserved == 0) << i;
            }
        }
        // Grey cases are compared with greyOf(reference), the same luma weighting applied to
        // FFmpeg's colours.
        const BgrPicture expected = c.compareGrey ? greyOf(reference) : reference;
        const double quality =
            c.dithered ? psnr(blockMeans(expected, kWidth, kHeight), blockMeans(out.picture(), kWidth, kHeight))
                       : psnr(expected, out.picture());
        EXPECT_GE(quality, c.minimumPsnr);
    }
}

// Eight colours are the corners of the colour cube; the rest of the table stays zero.
TEST_F(JpegTest, EightColoursGiveTheirTableThenZeroEntries)
{
    const std::string jpeg = sourceJpeg();
    // Only the colour count changes, so the remaining decode options stay at the defaults SetUp
    // installed.
    jpegDecodeOptions().Colors = 8;
    const std::string bmp = m_folder.file("eight.bmp");
    ASSERT_TRUE(DecodeJpeg(jpeg, bmp));
    const BitmapFile out = readBitmap(bmp);
    std::set<std::uint32_t> corners;
    for (int i = 0; i < 8; ++i) {
        const RGBQUAD e = out.entry(i);
        for (std::uint8_t channel : {e.rgbRed, e.rgbGreen, e.rgbBlue})
            EXPECT_TRUE(channel == 0 || channel == 255) << "entry " << i;
        corners.insert(std::uint32_t{e.rgbRed} << 16 | std::uint32_t{e.rgbGreen} << 8 | e.rgbBlue);
    }
    EXPECT_EQ(corners.size(), 8u);
    for (int i = 8; i < 256; ++i) {
        const RGBQUAD e = out.entry(i);
        ASSERT_TRUE(e.rgbRed == 0 && e.rgbGreen == 0 && e.rgbBlue == 0 && e.rgbReserved == 0) << i;
    }
    const std::size_t start = out.file.bfOffBits;
    // 8-bit rows of 61 bytes pad to 64.
    const DWORD rowBytes = (kWidth + 3) & ~3u;
    // Only the 61 pixel bytes of each row are checked; padding is ignored. Every row is covered,
    // so row order does not matter.
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_LT(out.bytes[start + row * rowBytes + x], 8) << x << "," << row;
}

// "Fast" is applied after the dithering choice, so "No dithering." with it still dithers ordered.
TEST_F(JpegTest, FastDecodingDithersOrderedWhateverDitheringWasChosen)
{
    const std::string jpeg = sourceJpeg();
    // The lambda sets the global options, decodes the same source JPEG and returns the raw bitmap
    // bytes for byte-for-byte comparison.
    auto decodeWith = [&](const JpegDecodeOptions& options, const std::string& name) {
        jpegDecodeOptions() = options;
        const std::string bmp = m_folder.file(name);
        EXPECT_TRUE(DecodeJpeg(jpeg, bmp));
        return readFile(bmp);
    };
    // Fast stays at its default. slowNone is the only one that sets it false, so fastNone and
    // fastOrdered differ in the dither choice alone.
    JpegDecodeOptions fastNone;
    fastNone.Colors = 8;
    fastNone.DitherNone = true;
    JpegDecodeOptions fastOrdered = fastNone;
    fastOrdered.DitherNone = false;
    fastOrdered.DitherOrdered = true;
    JpegDecodeOptions slowNone = fastNone;
    slowNone.Fast = false;
    // Turning Fast off lets the "no dithering" choice take effect, so this output must differ from
    // fastNone.
    slowNone.OnePass = true;

    const Bytes none = decodeWith(fastNone, "fast-none.bmp");
    EXPECT_EQ(none, decodeWith(fastOrdered, "fast-ordered.bmp"));
    EXPECT_NE(none, decodeWith(slowNone, "slow-none.bmp"));
}

TEST_F(JpegTest, DensitiesInDotsPerCentimetreBecomePerMetreKeptTo16Bits)
{
    struct Case {
        std::uint8_t unit;
        int xDensity;
        int yDensity;
        LONG xPerMetre;
        LONG yPerMetre;
    };
    const Case cases[] = {
        {2, 300, 1000, 30000, 100000 & 0xFFFF}, {1, 300, 300, 0, 0}, // dots per inch are not carried over
    };
    const Bytes original = readFile(sourceJpeg());
    // std::begin and std::end of the literal span five characters, the terminating NUL included,
    // so the match is the identifier "JFIF\0".
    const auto jfif = std::search(original.begin(), original.end(), std::begin("JFIF"), std::end("JFIF"));
    ASSERT_NE(jfif, original.end());
    const std::size_t at = static_cast<std::size_t>(jfif - original.begin()) + 7; // after "JFIF\0" and version
    for (const Case& c : cases) {
        Bytes patched = original;
        // Units byte, then X and Y density, each big-endian over two bytes.
        patched[at] = c.unit;
        patched[at + 1] = static_cast<std::uint8_t>(c.xDensity >> 8);
        patched[at + 2] = static_cast<std::uint8_t>(c.xDensity);
        patched[at + 3] = static_cast<std::uint8_t>(c.yDensity >> 8);
        patched[at + 4] = static_cast<std::uint8_t>(c.yDensity);
        const std::string jpeg = m_folder.file("density.jpg");
        writeFile(jpeg, patched);
        ASSERT_TRUE(DecodeJpeg(jpeg, m_folder.file("density.bmp")));
        const BitmapFile out = readBitmap(m_folder.file("density.bmp"));
        EXPECT_EQ(+out.info.biXPelsPerMeter, c.xPerMetre);
        EXPECT_EQ(+out.info.biYPelsPerMeter, c.yPerMetre);
    }
}

// FFmpeg's encoder writes a comment marker, which the decoder must step over.
TEST_F(JpegTest, DecodesAJpegWithACommentMadeByFfmpeg)
{
    const std::string jpeg = m_folder.file("ffmpeg.jpg");
    // FFmpeg writes the JPEG here. The assertion below then proves that a comment marker (0xFF
    // 0xFE) is present, so the test really exercises skipping one.
    ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=48x32 -frames:v 1 -q:v 2 '" + jpeg + "'"), 0);
    const Bytes bytes = readFile(jpeg);
    const std::uint8_t comment[] = {0xFF, 0xFE};
    ASSERT_NE(std::search(bytes.begin(), bytes.end(), std::begin(comment), std::end(comment)), bytes.end());
    // True colour, so that the psnr against FFmpeg is not lowered by colour quantization.
    jpegDecodeOptions().Quantize = false;
    ASSERT_TRUE(DecodeJpeg(jpeg, m_folder.file("ffmpeg.bmp")));
    EXPECT_GE(psnr(ffmpegPicture(jpeg), readBitmap(m_folder.file("ffmpeg.bmp")).picture()), 35.0);
}

// A truncated file still decodes (with a warning from the library) into a complete bitmap, and
// the result is false; a file that is no JPEG at all fails outright.
TEST_F(JpegTest, DamagedJpegsGiveFalse)
{
    const Bytes original = readFile(sourceJpeg());
    const std::string truncated = m_folder.file("truncated.jpg");
    // Keeps the first two thirds of the file.
    writeFile(truncated,
              Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(original.size() * 2 / 3)));
    const std::string bmp = m_folder.file("truncated.bmp");
    EXPECT_FALSE(DecodeJpeg(truncated, bmp));
    // The bitmap must still be written in full: its length matches bfSize and its width is the
    // JPEG's.
    const BitmapFile out = readBitmap(bmp);
    EXPECT_EQ(+out.info.biWidth, kWidth);
    EXPECT_EQ(out.bytes.size(), +out.file.bfSize);

    Bytes noise(original.size());
    // The first byte is 7, so the file does not even begin with the 0xFF of SOI.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const std::string notJpeg = m_folder.file("noise.jpg");
    writeFile(notJpeg, noise);
    EXPECT_FALSE(DecodeJpeg(notJpeg, m_folder.file("noise.bmp")));
    // Damaged content fails without a message. Only the file problems in the message test speak.
    EXPECT_TRUE(m_prompter.messages.empty());
}

// Every proper prefix lacks at least the end marker, so each must give false, without a crash,
// a hang or a leak; the whole file gives true. Baseline and progressive files take different
// paths through the library.
TEST_F(JpegTest, EveryPrefixOfAValidJpegGivesFalse)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // Quality 75 and a small 19 x 11 picture keep the number of prefixes, one decode each,
        // small.
        jpegEncodeOptions().Progressive = progressive;
        jpegEncodeOptions().Quality = 75;
        const std::string bmp = m_folder.file("small.bmp");
        writeFile(bmp, bitmapFile(packedDibFromPicture(patternPicture(19, 11, 1), 19, 11, 24)));
        const std::string jpeg = m_folder.file("small.jpg");
        ASSERT_TRUE(EncodeJpeg(bmp, jpeg));
        const Bytes whole = readFile(jpeg);
        const std::string prefix = m_folder.file("prefix.jpg");
        // Length 0 is included, so the empty file is tried too. The full length is left to the
        // last check.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            writeFile(prefix, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            ASSERT_FALSE(DecodeJpeg(prefix, m_folder.file("prefix.bmp"))) << "prefix of " << length << " bytes";
        }
        EXPECT_TRUE(DecodeJpeg(jpeg, m_folder.file("whole.bmp")));
    }
}

// A header may claim a picture its few bytes could never fill: refused before its buffers are
// allocated, so not one byte of the bitmap is written.
TEST_F(JpegTest, RefusesAPictureFarLargerThanItsFile)
{
    Bytes bytes = readFile(sourceJpeg());
    const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame = std::search(bytes.begin(), bytes.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, bytes.end());
    const std::size_t at = static_cast<std::size_t>(frame - bytes.begin()) + 5; // marker, length, precision
    bytes[at] = bytes[at + 2] = 0x7F;                                           // 32767 x 32767
    // Bytes at and at + 1 are the height, and at + 2 and at + 3 the width, each big-endian.
    bytes[at + 1] = bytes[at + 3] = 0xFF;
    const std::string jpeg = m_folder.file("huge.jpg");
    writeFile(jpeg, bytes);
    EXPECT_FALSE(DecodeJpeg(jpeg, m_folder.file("huge.bmp")));
    // A missing file and an empty file both read as empty here.
    EXPECT_TRUE(readFile(m_folder.file("huge.bmp")).empty());
}

TEST_F(JpegTest, FileProblemsShowTheirMessages)
{
    const std::string jpeg = sourceJpeg();
    const std::string bmp = m_folder.file("source.jpg.bmp");
    const std::string missing = m_folder.file("missing.jpg");
    // The folder does not exist, so neither output file can be created.
    const std::string unwritable = m_folder.file("no-such-folder/out.bmp");
    const std::string unwritableJpeg = m_folder.file("no-such-folder/out.jpg");

    EXPECT_FALSE(DecodeJpeg(missing, m_folder.file("a.bmp")));
    EXPECT_FALSE(DecodeJpeg(jpeg, unwritable));
    EXPECT_FALSE(DecodeJpeg(jpeg, ""));
    EXPECT_FALSE(EncodeJpeg(m_folder.file("missing.bmp"), m_folder.file("b.jpg")));
    EXPECT_FALSE(EncodeJpeg(bmp, unwritableJpeg));
    EXPECT_FALSE(EncodeJpeg(bmp, ""));
    // Six calls fail but only three messages appear, in call order. Decoding to an empty name,
    // encoding a missing bitmap and encoding to an empty name fail without a message.
    const std::vector<std::string> expected = {
        "Can't open Input File " + missing, "Can't open Output File " + unwritable, "Can't create " + unwritableJpeg};
    EXPECT_EQ(m_prompter.messages, expected);
}

// ---- Encoding ------------------------------------------------------------------------------------

// Bitmap files the encoder's reader accepts, in their header forms, checked through FFmpeg.
TEST_F(JpegTest, EncodesEightAndTwentyFourBitBitmapsFaithfully)
{
    const std::vector<RGBQUAD> palette = gradientPalette();
    // An 8-bit bitmap of gradient indices and a 24-bit pattern, both 61 x 37 so that their rows
    // need padding.
    const Bytes dib8 = packedPalettedDib(kWidth, kHeight, 8, palette, gradientIndex, 0);
    const Bytes dib24 = packedDibFromPicture(patternPicture(kWidth, kHeight, 2), kWidth, kHeight, 24);

    // The same pictures with an OS/2 12-byte header (three-byte map entries) and a 64-byte one.
    auto os2 = [](const Bytes& dib) {
        // Width, height and bit count come from the 40-byte header at the start of the packed DIB.
        const auto header = recordAt<BITMAPINFOHEADER>(dib, 0);
        Bytes out(12);
        // The 12-byte core header: size at 0, then width, height, planes and bit count as 16-bit
        // fields at 4, 6, 8 and 10. Bytes 1 to 3 of the size stay zero.
        const std::uint16_t fields[] = {static_cast<std::uint16_t>(header.biWidth),
                                        static_cast<std::uint16_t>(header.biHeight), 1, header.biBitCount};
        out[0] = 12;
        std::memcpy(out.data() + 4, fields, sizeof fields);
        // The colour table starts right after the 40-byte header, and 256 entries are taken for
        // 8-bit.
        std::size_t offset = 40;
        if (header.biBitCount == 8) {
            // Three bytes are copied from each 4-byte entry and the reserved byte is dropped: 256
            // * 3 = 768 bytes.
            for (int i = 0; i < 256; ++i, offset += 4)
                out.insert(out.end(), dib.begin() + static_cast<std::ptrdiff_t>(offset),
                           dib.begin() + static_cast<std::ptrdiff_t>(offset + 3));
        }
        out.insert(out.end(), dib.begin() + static_cast<std::ptrdiff_t>(offset), dib.end());
        // Sized once and filled in place: growing a 14-byte vector here trips a false GCC 12
        // array-bounds warning at -O2.
        Bytes file(14 + out.size(), 0);
        file[0] = 'B';
        file[1] = 'M';
        // 794 for 8-bit and 26 for 24-bit. Only the signature and this offset are filled in;
        // bfSize stays zero.
        const std::uint32_t offBits = static_cast<std::uint32_t>(14 + 12 + (header.biBitCount == 8 ? 768 : 0));
        std::memcpy(file.data() + 10, &offBits, 4);
        std::copy(out.begin(), out.end(), file.begin() + 14);
        return file;
    };
    auto header64 = [](const Bytes& dib) {
        // Keeps the 40-byte header, sets its size field to 64 and pads it with 24 zero bytes
        // before the rest of the DIB.
        Bytes grown(dib.begin(), dib.begin() + 40);
        grown[0] = 64;
        grown.resize(64, 0);
        grown.insert(grown.end(), dib.begin() + 40, dib.end());
        return bitmapFile(grown);
    };
    // biClrUsed 0 means a full map of 256 entries.
    Bytes dib8Implicit = dib8;
    dib8Implicit[32] = 0;

    struct Case {
        const char* name;
        Bytes file;
        // The DIB whose picture the FFmpeg decoding is compared with.
        const Bytes* dib;
    };
    const Case cases[] = {
        {"24-bit", bitmapFile(dib24), &dib24},
        {"8-bit", bitmapFile(dib8), &dib8},
        {"8-bit, map size 0", bitmapFile(dib8Implicit), &dib8},
        {"OS/2 24-bit", os2(dib24), &dib24},
        {"OS/2 8-bit", os2(dib8), &dib8},
        {"64-byte header 24-bit", header64(dib24), &dib24},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = m_folder.file("in.bmp");
        const std::string jpeg = m_folder.file("out.jpg");
        // Each case overwrites in.bmp and out.jpg.
        writeFile(bmp, c.file);
        ASSERT_TRUE(EncodeJpeg(bmp, jpeg));
        const BgrPicture decoded = ffmpegPicture(jpeg);
        ASSERT_FALSE(decoded.empty());
        // The pattern's sharp bar loses some colour to chroma subsampling even at quality 100.
        EXPECT_GE(psnr(pictureFromPackedDib(*c.dib), decoded), 30.0);
    }
}

TEST_F(JpegTest, RefusesBitmapsOutsideItsFormats)
{
    const std::vector<RGBQUAD> palette = gradientPalette();
    // A small 8 x 6 24-bit file that is valid. Each case below changes one thing in a copy of it.
    const Bytes good = bitmapFile(packedDibFromPicture(patternPicture(8, 6, 0), 8, 6, 24));
    auto patched = [&](std::size_t offset, std::uint32_t value, int bytes) {
        Bytes file = good;
        // Copies the first bytes of the value as stored in memory: on a little-endian host these
        // are its low-order bytes, which matches the file's byte order.
        std::memcpy(file.data() + offset, &value, static_cast<std::size_t>(bytes));
        return file;
    };
    Bytes tooManyColours = bitmapFile(packedPalettedDib(8, 6, 8, palette, gradientIndex, 0));
    const std::uint32_t colours = 257;
    // Offset 14 + 32 is biClrUsed in the info header.
    std::memcpy(tooManyColours.data() + 14 + 32, &colours, 4);
    struct Case {
        const char* name;
        Bytes file;
    };
    // Offsets in the file: 10 bfOffBits, 14 biSize, 18 width, 22 height, 26 planes, 28 bit count,
    // 30 compression. 0xFFFFFFF8 read as signed is -8.
    const Case cases[] = {
        {"1-bit", bitmapFile(packedPalettedDib(8, 6, 1, std::span(palette).first(2), gradientIndex, 0))},
        {"4-bit", bitmapFile(packedPalettedDib(8, 6, 4, std::span(palette).first(16), gradientIndex, 0))},
        {"32-bit", bitmapFile(packedDibFromPicture(patternPicture(8, 6, 0), 8, 6, 32))},
        {"not BM", patched(0, 'X', 1)},
        {"108-byte header", patched(14, 108, 4)},
        {"2 planes", patched(26, 2, 2)},
        {"RLE8", patched(30, BI_RLE8, 4)},
        {"16-bit", patched(28, 16, 2)},
        {"257 colours", tooManyColours},
        {"zero height", patched(22, 0, 4)},
        {"negative width", patched(18, 0xFFFFFFF8u, 4)},
        {"rows past the end", Bytes(good.begin(), good.end() - 1)},
        {"height far beyond the file", patched(22, 0x7FFFFFFF, 4)},
        {"width far beyond the file", patched(18, 60000, 4)},
        {"offset past the end", patched(10, 0xFFFFFF00u, 4)},
        {"offset inside the header", patched(10, 20, 4)},
        {"header only", Bytes(good.begin(), good.begin() + 30)},
        {"empty", Bytes{}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = m_folder.file("bad.bmp");
        writeFile(bmp, c.file);
        EXPECT_FALSE(EncodeJpeg(bmp, m_folder.file("bad.jpg")));
    }
    // None of these rejections produces a message.
    EXPECT_TRUE(m_prompter.messages.empty());
}

// The options reach the file: grey-scale gives one component, progressive a progressive frame,
// a lower quality a smaller file, smoothing a different one.
TEST_F(JpegTest, EncodingOptionsReachTheFile)
{
    const std::string bmp = m_folder.file("in.bmp");
    writeFile(bmp, bitmapFile(packedDibFromPicture(patternPicture(kWidth, kHeight, 5), kWidth, kHeight, 24)));
    // Each call resets the options, applies one change, encodes into out.jpg and returns its
    // bytes. out.jpg then holds the latest encoding for FFmpeg to read.
    auto encodeWith = [&](void (*configure)(JpegEncodeOptions&)) {
        jpegEncodeOptions() = JpegEncodeOptions{};
        configure(jpegEncodeOptions());
        const std::string jpeg = m_folder.file("out.jpg");
        EXPECT_TRUE(EncodeJpeg(bmp, jpeg));
        return readFile(jpeg);
    };
    auto hasMarker = [](const Bytes& bytes, std::uint8_t marker) {
        const std::uint8_t pattern[] = {0xFF, marker};
        return std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern)) != bytes.end();
    };
    // The component count is the byte after precision, height and width in the frame header.
    auto components = [](const Bytes& bytes, std::uint8_t marker) {
        const std::uint8_t pattern[] = {0xFF, marker};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
        // Guards against a marker too near the end for byte 9 to exist. -1 means the marker was
        // not found.
        return at == bytes.end() || at + 10 > bytes.end() ? -1 : int(at[9]);
    };

    const Bytes plain = encodeWith([](JpegEncodeOptions&) {});
    // Either sequential frame is accepted, but the component count below is only looked for under
    // 0xC0.
    EXPECT_TRUE(hasMarker(plain, 0xC0) || hasMarker(plain, 0xC1));
    EXPECT_EQ(components(plain, 0xC0), 3);

    const Bytes grey = encodeWith([](JpegEncodeOptions& o) { o.GrayScale = true; });
    EXPECT_EQ(components(grey, 0xC0), 1);
    const BgrPicture greyPicture = ffmpegPicture(m_folder.file("out.jpg"));
    ASSERT_FALSE(greyPicture.empty());
    // Grey-scale output must decode with equal channels in every pixel.
    for (std::size_t i = 0; i + 2 < greyPicture.size(); i += 3)
        ASSERT_TRUE(greyPicture[i] == greyPicture[i + 1] && greyPicture[i] == greyPicture[i + 2]) << i;

    const Bytes progressive = encodeWith([](JpegEncodeOptions& o) { o.Progressive = true; });
    EXPECT_TRUE(hasMarker(progressive, 0xC2));
    EXPECT_GE(psnr(patternPicture(kWidth, kHeight, 5), ffmpegPicture(m_folder.file("out.jpg"))), 30.0);

    const Bytes low = encodeWith([](JpegEncodeOptions& o) { o.Quality = 30; });
    // Quality 30 must give a smaller file than the default quality.
    EXPECT_LT(low.size(), plain.size());
    EXPECT_NE(encodeWith([](JpegEncodeOptions& o) { o.Smooth = true; }), plain);
}

// Low qualities need quantizer values above 255. Without "Baseline" they are written as 16-bit
// tables in an extended sequential frame (SOF1); with it they are held to 8 bits (at most 255)
// and the frame stays baseline (SOF0). At quality 100 every value is 1 either way.
TEST_F(JpegTest, BaselineHoldsQuantizersTo8BitsAtLowQuality)
{
    // The same 24-bit pattern is used for every case.
    const std::string bmp = m_folder.file("in.bmp");
    writeFile(bmp, bitmapFile(packedDibFromPicture(patternPicture(kWidth, kHeight, 5), kWidth, kHeight, 24)));
    struct Case {
        const char* name;
        int quality;
        bool baseLine;
        int frame;
        bool sixteenBitTables;
        int largestValue; // over all tables
    };
    const Case cases[] = {
        // Quality 10 scales the standard tables by 5: the largest luminance value 121 becomes 605.
        {"quality 10", 10, false, 0xC1, true, 605},
        {"quality 10, baseline", 10, true, 0xC0, false, 255},
        {"quality 100", 100, false, 0xC0, false, 1},
        {"quality 100, baseline", 100, true, 0xC0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case so that Quality and BaseLine are the only changes from the defaults.
        jpegEncodeOptions() = JpegEncodeOptions{};
        jpegEncodeOptions().Quality = c.quality;
        jpegEncodeOptions().BaseLine = c.baseLine;
        const std::string jpeg = m_folder.file("out.jpg");
        ASSERT_TRUE(EncodeJpeg(bmp, jpeg));

        const std::vector<JpegSegment> segments = headerSegments(readFile(jpeg));
        EXPECT_EQ(frameMarker(segments), c.frame);
        const std::vector<QuantTable> tables = quantTables(segments);
        // Two tables are expected, whether they come in one segment or several.
        ASSERT_EQ(tables.size(), 2u) << "luminance and chrominance";
        int largest = 0;
        for (const QuantTable& table : tables) {
            EXPECT_EQ(table.sixteenBit, c.sixteenBitTables);
            ASSERT_EQ(table.values.size(), 64u);
            // Largest over both tables, so in the quality 10 case 605 comes from the luminance
            // table.
            largest = std::max(largest, *std::max_element(table.values.begin(), table.values.end()));
        }
        EXPECT_EQ(largest, c.largestValue);
        // Quality 10 loses much of the pattern, but it must still be there.
        EXPECT_GE(psnr(patternPicture(kWidth, kHeight, 5), ffmpegPicture(jpeg)), 24.0) << "as FFmpeg decodes it";
    }
}

// Optimised Huffman tables code the same coefficients in fewer bytes: the same picture comes back.
TEST_F(JpegTest, OptimizeGivesASmallerFileOfTheSamePicture)
{
    const std::string bmp = m_folder.file("in.bmp");
    writeFile(bmp, bitmapFile(packedDibFromPicture(patternPicture(kWidth, kHeight, 5), kWidth, kHeight, 24)));
    struct Encoded {
        Bytes file;
        BgrPicture picture;
    };
    auto encodeWith = [&](bool optimize, int quality) {
        jpegEncodeOptions() = JpegEncodeOptions{};
        jpegEncodeOptions().Optimize = optimize;
        jpegEncodeOptions().Quality = quality;
        const std::string jpeg = m_folder.file(optimize ? "optimized.jpg" : "standard.jpg");
        EXPECT_TRUE(EncodeJpeg(bmp, jpeg));
        return Encoded{readFile(jpeg), ffmpegPicture(jpeg)};
    };
    // Checked both at the top quality and at a middle one.
    for (const int quality : {100, 50}) {
        SCOPED_TRACE(quality);
        const Encoded optimized = encodeWith(true, quality);
        const Encoded standard = encodeWith(false, quality);
        EXPECT_LT(optimized.file.size(), standard.file.size());
        EXPECT_GE(psnr(patternPicture(kWidth, kHeight, 5), standard.picture), 30.0);
        // Exact equality: only the Huffman coding may differ between the two files.
        EXPECT_EQ(optimized.picture, standard.picture);
    }
}

// Each DCT choice gives exactly the file libjpeg makes with that method, and the three differ, so
// a choice that reached the wrong method (or none) shows.
TEST_F(JpegTest, EachDctChoiceEncodesWithItsOwnMethod)
{
    const BgrPicture picture = patternPicture(kWidth, kHeight, 5);
    const std::string bmp = m_folder.file("in.bmp");
    writeFile(bmp, bitmapFile(packedDibFromPicture(picture, kWidth, kHeight, 24)));
    struct Case {
        const char* name;
        bool slow;
        bool fast;
        bool floating;
        J_DCT_METHOD method;
    };
    const Case cases[] = {
        {"Integer DCT method", true, false, false, JDCT_ISLOW},
        {"Fast integer DCT", false, true, false, JDCT_IFAST},
        {"Float", false, false, true, JDCT_FLOAT},
    };
    // Holds each distinct encoded file, so its size counts how many methods gave different bytes.
    std::set<Bytes> files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jpegEncodeOptions() = JpegEncodeOptions{};
        // Exactly one of the three flags is set in each case.
        jpegEncodeOptions().DCTSlow = c.slow;
        jpegEncodeOptions().DCTFast = c.fast;
        jpegEncodeOptions().DCTFloat = c.floating;
        const std::string jpeg = m_folder.file("out.jpg");
        ASSERT_TRUE(EncodeJpeg(bmp, jpeg));
        const Bytes encoded = readFile(jpeg);
        const Bytes reference = referenceJpeg(picture, kWidth, kHeight, c.method);
        ASSERT_FALSE(reference.empty());
        // Byte-for-byte against referenceJpeg with the same method and the same top-down pixels.
        EXPECT_TRUE(encoded == reference) << "differs from libjpeg's own encoding with this method";
        files.insert(encoded);
    }
    EXPECT_EQ(files.size(), 3u) << "the three methods must give three different files";
}

} // namespace
