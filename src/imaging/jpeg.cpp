#include "imaging/jpeg.h"

#include "imaging/jpegoptions.h"
#include "platform/fileptr.h"
#include "platform/prompter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

// Every libjpeg call of the program lives in this file. The library reports a fatal error through
// error_exit, which must not return: ours longjmps back into runDecode/runEncode, which destroy
// the JPEG object (freeing every buffer taken from its pools) and return false. Between setjmp
// and the jump only C frames and functions of this file that hold no object with a destructor
// are alive, so nothing is skipped that needed cleaning up. Files are owned by the callers of
// runDecode/runEncode, outside the jump.

namespace {

// Error codes of our own, numbered after the library's: the BMP reader's refusals and the limits
// put on untrusted JPEG files.
enum ExtraMessage {
    kBmpNotBitmap = 1000,
    kBmpBadHeader,
    kBmpBadPlanes,
    kBmpBadDepth,
    kBmpCompressed,
    kBmpBadColorMap,
    kBmpEmpty,
    kBmpPastEnd,
    kJpegTooLarge,
    kJpegTooManyScans,
    kJpegColorSpace,
    kLastExtraMessage = kJpegColorSpace,
};

const char* const kExtraMessages[] = {
    "Not a BMP file - does not start with BM",
    "Invalid BMP file: bad header length",
    "Invalid BMP file: biPlanes not equal to 1",
    "Only 8- and 24-bit BMP files are supported",
    "Compressed BMP files are not supported",
    "Unsupported BMP colormap format",
    "Invalid BMP file: empty image",
    "Invalid BMP file: pixels run past the end of the file",
    "JPEG image too large for its file",
    "JPEG file has too many scans",
    "JPEG colour space cannot be written as a BMP file",
    nullptr,
};

// The largest side DecodeJpeg accepts: the platform's bitmaps and coordinates are 16-bit, so a
// larger image could not be used by anything downstream.
constexpr long long kMaxDecodedSide = 32767;
// A JPEG header may claim a picture far larger than its data could fill. Real pictures need more
// than a byte per few hundred pixels even when flat, so anything claiming more than this many
// pixels per file byte (beyond a small allowance) is refused before its buffers are allocated.
constexpr long long kMaxPixelsPerFileByte = 4096;
constexpr long long kPixelAllowance = 1 << 20;
// Each scan of a progressive file walks the whole coefficient buffer: a file of endless tiny scans
// would take forever. Real progressive files have about ten.
constexpr int kMaxScans = 1000;

// The error manager: the library's record first, so that the pointer the library hands back
// converts to the whole.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf escape;
    long warnings;
    // The last message, formatted and never shown: the callers report failures in their own words.
    char text[JMSG_LENGTH_MAX];
};

ErrorManager* managerOf(j_common_ptr info)
{
    return reinterpret_cast<ErrorManager*>(info->err);
}

void storeMessage(j_common_ptr info)
{
    (*info->err->format_message)(info, managerOf(info)->text);
}

[[noreturn]] void abortSilently(j_common_ptr info)
{
    storeMessage(info);
    std::longjmp(managerOf(info)->escape, 1);
}

// Level -1 is a warning (damaged data the library worked around); higher levels are trace
// messages, which stay off.
void countMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ++managerOf(info)->warnings;
    ++info->err->num_warnings;
    storeMessage(info);
}

void prepareErrors(ErrorManager& manager)
{
    std::memset(&manager, 0, sizeof manager);
    jpeg_std_error(&manager.library);
    manager.library.error_exit = abortSilently;
    manager.library.emit_message = countMessage;
    manager.library.output_message = storeMessage;
    manager.library.addon_message_table = kExtraMessages;
    manager.library.first_addon_message = kBmpNotBitmap;
    manager.library.last_addon_message = kLastExtraMessage;
}

[[noreturn]] void fail(j_common_ptr info, int code)
{
    info->err->msg_code = code;
    (*info->err->error_exit)(info);
    // error_exit never returns; this keeps the promise if it ever did.
    std::longjmp(managerOf(info)->escape, 1);
}

long long fileBytes(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long bytes = std::ftell(file);
    std::rewind(file);
    return bytes < 0 ? 0 : bytes;
}

std::uint32_t le16(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8);
}

std::uint32_t le32(const unsigned char* bytes)
{
    return le16(bytes) | (le16(bytes + 2) << 16);
}

void putLe16(unsigned char* bytes, std::uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

void putLe32(unsigned char* bytes, std::uint32_t value)
{
    putLe16(bytes, value & 0xFFFF);
    putLe16(bytes + 2, value >> 16);
}

void readExact(j_common_ptr info, std::FILE* file, unsigned char* buffer, std::size_t count)
{
    if (std::fread(buffer, 1, count, file) != count)
        fail(info, JERR_INPUT_EOF);
}

// The DCT method of the decoding or the encoding options: the last of the three choices that is
// set wins, as when they are applied one after the other.
template <typename Options> void selectDctMethod(J_DCT_METHOD& method, const Options& options)
{
    if (options.DCTSlow)
        method = JDCT_ISLOW;
    if (options.DCTFast)
        method = JDCT_IFAST;
    if (options.DCTFloat)
        method = JDCT_FLOAT;
}

// ---- Decoding ----------------------------------------------------------------------------------

void applyDecodeOptions(j_decompress_ptr info, const JpegDecodeOptions& options)
{
    // The order matters: "Fast" comes after the dithering and DCT choices and overrides them, and
    // the smoothing choice after "Fast" undoes its upsampling setting.
    if (options.Quantize) {
        info->quantize_colors = TRUE;
        info->desired_number_of_colors = options.Colors;
    }
    if (options.SelectIDCT)
        selectDctMethod(info->dct_method, options);
    if (options.Dither) {
        if (options.DitherFS)
            info->dither_mode = JDITHER_FS;
        if (options.DitherNone)
            info->dither_mode = JDITHER_NONE;
        if (options.DitherOrdered)
            info->dither_mode = JDITHER_ORDERED;
    }
    if (options.Fast) {
        info->two_pass_quantize = FALSE;
        info->dither_mode = JDITHER_ORDERED;
        if (!info->quantize_colors)
            info->desired_number_of_colors = 216;
        info->dct_method = JDCT_IFAST;
        info->do_fancy_upsampling = FALSE;
    }
    if (options.GrayScale)
        info->out_color_space = JCS_GRAYSCALE;
    info->do_fancy_upsampling = options.NoSmooth ? FALSE : TRUE;
    if (options.OnePass)
        info->two_pass_quantize = FALSE;
}

// Reads a comment marker's length and skips its contents.
boolean discardComment(j_decompress_ptr info)
{
    jpeg_source_mgr* source = info->src;
    long length = 0;
    for (int i = 0; i < 2; ++i) {
        if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info))
            return FALSE;
        length = (length << 8) | *source->next_input_byte;
        ++source->next_input_byte;
        --source->bytes_in_buffer;
    }
    length -= 2; // the length counts its own two bytes
    if (length > 0)
        (*source->skip_input_data)(info, length);
    return TRUE;
}

void limitScans(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        fail(info, kJpegTooManyScans);
}

void checkDecodeSize(j_decompress_ptr info, long long inputBytes)
{
    const long long width = info->image_width;
    const long long height = info->image_height;
    if (width > kMaxDecodedSide || height > kMaxDecodedSide ||
        width * height > inputBytes * kMaxPixelsPerFileByte + kPixelAllowance)
        fail(reinterpret_cast<j_common_ptr>(info), kJpegTooLarge);
}

// The file header, the info header and the colour table of the bitmap file the decoded picture
// makes, in `head`.
void makeBitmapHeaders(j_decompress_ptr info, std::vector<std::uint8_t>& head, std::uint32_t rowBytes, int entries)
{
    const std::uint32_t tableBytes = 4u * static_cast<std::uint32_t>(entries);
    head.assign(54 + tableBytes, 0);
    unsigned char* header = head.data();
    header[0] = 'B';
    header[1] = 'M';
    // 32-bit sizes: the image side limit keeps them from wrapping.
    putLe32(header + 2, 54 + tableBytes + rowBytes * info->output_height);
    putLe32(header + 10, 54 + tableBytes);
    putLe32(header + 14, 40);
    putLe32(header + 18, info->output_width);
    putLe32(header + 22, info->output_height);
    putLe16(header + 26, 1);
    putLe16(header + 28, entries != 0 ? 8 : 24);
    if (info->density_unit == 2) {
        // Dots per centimetre to per metre, kept to 16 bits as the JFIF fields are.
        putLe32(header + 38, (info->X_density * 100u) & 0xFFFFu);
        putLe32(header + 42, (info->Y_density * 100u) & 0xFFFFu);
    }
    putLe32(header + 46, static_cast<std::uint32_t>(entries));
    if (entries == 0)
        return;

    unsigned char* table = header + 54;
    if (info->colormap != nullptr) {
        const int colours = info->actual_number_of_colors;
        const bool grey = info->out_color_components == 1;
        for (int i = 0; i < colours && i < 256; ++i) {
            table[4 * i + 0] = info->colormap[grey ? 0 : 2][i];
            table[4 * i + 1] = info->colormap[grey ? 0 : 1][i];
            table[4 * i + 2] = info->colormap[0][i];
        }
    } else {
        for (int i = 0; i < 256; ++i)
            table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = static_cast<unsigned char>(i);
    }
}

void decodeSteps(j_decompress_ptr info, std::FILE* input, long long inputBytes, std::vector<std::uint8_t>& head,
                 std::vector<std::uint8_t>& rows)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    const JpegDecodeOptions options = jpegDecodeOptions();
    jpeg_set_marker_processor(info, JPEG_COM, discardComment);
    applyDecodeOptions(info, options);
    jpeg_stdio_src(info, input);
    jpeg_read_header(info, TRUE);
    applyDecodeOptions(info, options);
    checkDecodeSize(info, inputBytes);
    if (info->out_color_space != JCS_RGB && info->out_color_space != JCS_GRAYSCALE)
        fail(common, kJpegColorSpace);
#ifdef JCS_EXTENSIONS
    // A bitmap stores blue first: libjpeg-turbo can write that order itself (the same values),
    // which saves swapping every pixel afterwards. Quantized output is one index a pixel and
    // keeps RGB, the order of the colour map.
    const bool libraryWritesBgr = info->out_color_space == JCS_RGB && !info->quantize_colors;
    if (libraryWritesBgr)
        info->out_color_space = JCS_EXT_BGR;
#else
    const bool libraryWritesBgr = false;
#endif

    jpeg_start_decompress(info);
    const bool eightBit = info->output_components == 1;
    const JDIMENSION width = info->output_width;
    const JDIMENSION height = info->output_height;
    const std::uint32_t pixelBytes = eightBit ? width : width * 3;
    const std::uint32_t rowBytes = (pixelBytes + 3) & ~3u;
    // Each row goes straight to its place in the bottom-up pixel block.
    rows.resize(static_cast<std::size_t>(rowBytes) * height);
    while (info->output_scanline < height) {
        JSAMPROW row = rows.data() + static_cast<std::size_t>(height - 1 - info->output_scanline) * rowBytes;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            fail(common, JERR_INPUT_EOF);
        if (!eightBit && !libraryWritesBgr) {
            for (JDIMENSION x = 0; x < width; ++x) {
                const JSAMPLE red = row[3 * x];
                row[3 * x] = row[3 * x + 2];
                row[3 * x + 2] = red;
            }
        }
        std::memset(row + pixelBytes, 0, rowBytes - pixelBytes);
    }
    makeBitmapHeaders(info, head, rowBytes, eightBit ? 256 : 0);
    jpeg_finish_decompress(info);
}

bool runDecode(std::FILE* input, long long inputBytes, std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& rows)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    prepareErrors(errors);
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = limitScans;
    info.err = &errors.library;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    bool allocated = true;
    try {
        decodeSteps(&info, input, inputBytes, head, rows);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    jpeg_destroy_decompress(&info);
    return allocated && errors.warnings == 0;
}

// ---- Encoding ----------------------------------------------------------------------------------

void applyEncodeOptions(j_compress_ptr info, const JpegEncodeOptions& options, bool final)
{
    if (options.SelectIDCT)
        selectDctMethod(info->dct_method, options);
    if (options.GrayScale)
        jpeg_set_colorspace(info, JCS_GRAYSCALE);
    if (options.Optimize)
        info->optimize_coding = TRUE;
    if (options.Smooth) {
        // The settings file may hold anything; the library expects 0..100.
        const int factor = options.SmoothFactor < 0 ? 0 : (options.SmoothFactor > 100 ? 100 : options.SmoothFactor);
        info->smoothing_factor = factor;
    }
    if (!final)
        return;
    jpeg_set_quality(info, options.Quality, options.BaseLine ? TRUE : FALSE);
    if (options.Progressive)
        jpeg_simple_progression(info);
}

// Reads the whole bitmap and returns its rows top row first as red, green, blue, in the image
// pool. Sizes are checked against the file before anything is allocated.
JSAMPARRAY readBitmap(j_compress_ptr info, std::FILE* file, long long inputBytes)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    unsigned char fileHeader[14];
    readExact(common, file, fileHeader, sizeof fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        fail(common, kBmpNotBitmap);
    const long long offBits = le32(fileHeader + 10);

    unsigned char header[64];
    readExact(common, file, header, 4);
    const std::uint32_t headerBytes = le32(header);
    if (headerBytes != 12 && headerBytes != 40 && headerBytes != 64)
        fail(common, kBmpBadHeader);
    readExact(common, file, header + 4, headerBytes - 4);

    long long width = 0;
    long long height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;
    std::size_t entryBytes = 4;
    if (headerBytes == 12) {
        // The OS/2 form: 16-bit unsigned sizes and three-byte colour map entries.
        width = le16(header + 4);
        height = le16(header + 6);
        planes = le16(header + 8);
        bits = le16(header + 10);
        entryBytes = 3;
    } else {
        width = static_cast<std::int32_t>(le32(header + 4));
        height = static_cast<std::int32_t>(le32(header + 8));
        planes = le16(header + 12);
        bits = le16(header + 14);
        compression = le32(header + 16);
        colours = le32(header + 32);
    }
    if (planes != 1)
        fail(common, kBmpBadPlanes);
    if (bits != 8 && bits != 24)
        fail(common, kBmpBadDepth);
    if (compression != 0)
        fail(common, kBmpCompressed);
    if (width <= 0 || height <= 0)
        fail(common, kBmpEmpty);
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        info->err->msg_parm.i[0] = JPEG_MAX_DIMENSION;
        fail(common, JERR_IMAGE_TOO_BIG);
    }

    // Unused entries stay black, so an index beyond the map gives black.
    unsigned char map[256][3] = {};
    std::uint32_t entries = 0;
    if (bits == 8) {
        if (colours > 256)
            fail(common, kBmpBadColorMap);
        entries = colours == 0 ? 256 : colours;
    }
    const long long mapEnd = 14 + static_cast<long long>(headerBytes) + entries * static_cast<long long>(entryBytes);
    if (offBits < mapEnd)
        fail(common, kBmpBadHeader);
    const long long rowBytes = ((width * bits + 31) / 32) * 4;
    const long long available = inputBytes - offBits;
    if (available < rowBytes || height > available / rowBytes)
        fail(common, kBmpPastEnd);

    for (std::uint32_t i = 0; i < entries; ++i) {
        unsigned char entry[4];
        readExact(common, file, entry, entryBytes);
        map[i][0] = entry[2];
        map[i][1] = entry[1];
        map[i][2] = entry[0];
    }
    if (std::fseek(file, static_cast<long>(offBits), SEEK_SET) != 0)
        fail(common, JERR_INPUT_EOF);

    const auto columns = static_cast<JDIMENSION>(width);
    JSAMPARRAY rows = (*info->mem->alloc_sarray)(common, JPOOL_IMAGE, columns * 3, static_cast<JDIMENSION>(height));
    auto* fileRow =
        static_cast<unsigned char*>((*info->mem->alloc_large)(common, JPOOL_IMAGE, static_cast<std::size_t>(rowBytes)));
    for (long long stored = 0; stored < height; ++stored) {
        readExact(common, file, fileRow, static_cast<std::size_t>(rowBytes));
        JSAMPROW row = rows[height - 1 - stored]; // bitmap rows are stored bottom row first
        for (JDIMENSION x = 0; x < columns; ++x) {
            if (bits == 8) {
                std::memcpy(row + 3 * x, map[fileRow[x]], 3);
            } else {
                row[3 * x + 0] = fileRow[3 * x + 2];
                row[3 * x + 1] = fileRow[3 * x + 1];
                row[3 * x + 2] = fileRow[3 * x + 0];
            }
        }
    }
    info->image_width = columns;
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    return rows;
}

void encodeSteps(j_compress_ptr info, std::FILE* input, std::FILE* output, long long inputBytes)
{
    const JpegEncodeOptions options = jpegEncodeOptions();
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    applyEncodeOptions(info, options, false);
    JSAMPARRAY rows = readBitmap(info, input, inputBytes);
    jpeg_default_colorspace(info);
    applyEncodeOptions(info, options, true);
    jpeg_stdio_dest(info, output);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height)
        jpeg_write_scanlines(info, rows + info->next_scanline, info->image_height - info->next_scanline);
    jpeg_finish_compress(info);
}

bool runEncode(std::FILE* input, std::FILE* output, long long inputBytes)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    prepareErrors(errors);
    info.err = &errors.library;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    encodeSteps(&info, input, output, inputBytes);
    jpeg_destroy_compress(&info);
    return errors.warnings == 0;
}

// The decoder's output stream, buffered in large blocks (a frame is written in a few system calls
// rather than one per 4 KB).
constexpr std::size_t kOutputBuffer = std::size_t{1} << 18;

// Opens a bitmap file for writing without truncating it first. The scratch bitmap is rewritten
// for every frame, mostly at the same size: on ext4 a file truncated to nothing and written again
// is flushed to disk at close (the guard for programs that replace files that way), which cost
// more than the decoding. closeTruncating cuts the file to what was written.
FilePtr openOutput(const std::string& name)
{
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    FilePtr output(::fdopen(descriptor, "wb"));
    if (!output) {
        ::close(descriptor);
        return nullptr;
    }
    std::setvbuf(output.get(), nullptr, _IOFBF, kOutputBuffer);
    return output;
}

// Closes a file from openOutput: a regular file is first cut to what was written (a
// device or pipe has nothing to cut).
bool closeTruncating(FilePtr output)
{
    bool written = std::fflush(output.get()) == 0;
    struct stat status {};
    if (written && ::fstat(::fileno(output.get()), &status) == 0 && S_ISREG(status.st_mode)) {
        const long end = std::ftell(output.get());
        written = end >= 0 && ::ftruncate(::fileno(output.get()), static_cast<off_t>(end)) == 0;
    }
    return closeFile(output) && written;
}

} // namespace

bool DecodeJpegImage(const std::string& jpegName, std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& rows)
{
    head.clear();
    rows.clear();
    FilePtr input(std::fopen(jpegName.c_str(), "rb"));
    if (!input) {
        prompter().showMessage("Can't open Input File " + jpegName);
        return false;
    }
    const long long inputBytes = fileBytes(input.get());
    if (runDecode(input.get(), inputBytes, head, rows))
        return true;
    head.clear();
    rows.clear();
    return false;
}

bool DecodeJpeg(const std::string& jpegName, const std::string& bmpName)
{
    if (bmpName.empty())
        return false;
    FilePtr input(std::fopen(jpegName.c_str(), "rb"));
    if (!input) {
        prompter().showMessage("Can't open Input File " + jpegName);
        return false;
    }
    FilePtr output = openOutput(bmpName);
    if (!output) {
        prompter().showMessage("Can't open Output File " + bmpName);
        return false;
    }
    const long long inputBytes = fileBytes(input.get());
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> rows;
    const bool decoded = runDecode(input.get(), inputBytes, head, rows);
    // A picture decoded to its end with a warning (a truncated file) is written all the same.
    const bool written = head.empty() || (std::fwrite(head.data(), 1, head.size(), output.get()) == head.size() &&
                                          std::fwrite(rows.data(), 1, rows.size(), output.get()) == rows.size());
    return closeTruncating(std::move(output)) && decoded && written;
}

bool EncodeJpeg(const std::string& bmpName, const std::string& jpegName)
{
    if (jpegName.empty())
        return false;
    FilePtr input(std::fopen(bmpName.c_str(), "rb"));
    if (!input)
        return false;
    FilePtr output(std::fopen(jpegName.c_str(), "wb"));
    if (!output) {
        prompter().showMessage("Can't create " + jpegName);
        return false;
    }
    const long long inputBytes = fileBytes(input.get());
    const bool encoded = runEncode(input.get(), output.get(), inputBytes);
    return closeFile(output) && encoded;
}
