#pragma once
// The JPEG options the user edits in the two option windows and the settings file keeps. They are
// process-wide: DecodeJpeg and EncodeJpeg read them at every call, the windows and the settings
// reader write them. The field names are the setting keys.

struct JpegEncodeOptions {
    bool BaseLine = false; // force 8-bit quantizer values
    bool GrayScale = false;
    bool Optimize = true; // optimised Huffman tables
    bool Progressive = false;
    bool Smooth = false;
    int SmoothFactor = 20; // 0..100, used only with Smooth
    int Quality = 100;     // 0..100
    bool SelectIDCT = true;
    // Exactly one of the three is meant to be true; were several, the last true one wins.
    bool DCTSlow = false;
    bool DCTFast = true;
    bool DCTFloat = false;
};

struct JpegDecodeOptions {
    // Decode as fast as possible: applied after the dithering choice, so it forces ordered
    // dithering, one pass and the fast DCT whatever was chosen before it.
    bool Fast = true;
    bool GrayScale = false;
    bool NoSmooth = false;
    bool OnePass = false;
    bool Quantize = true;
    // Colours of the quantized output: 0 for true colour (then Quantize is false), else what the
    // library's quantizer accepts (2..256; anything above makes every decoding fail).
    int Colors = 256;
    bool SelectIDCT = true;
    bool DCTSlow = false;
    bool DCTFast = true;
    bool DCTFloat = false;
    bool Dither = true;
    // At most one is true; none leaves the library's own dithering.
    bool DitherFS = false;
    bool DitherNone = false;
    bool DitherOrdered = false;

    bool operator==(const JpegDecodeOptions&) const = default;
};

// The process-wide options, defaults until the settings file or a window changes them.
JpegEncodeOptions& jpegEncodeOptions();
JpegDecodeOptions& jpegDecodeOptions();

// For as long as it lives, the calling thread decodes with a copy of the options of its own (made
// on the thread that edits them): a loader thread must not read them while a window writes.
class ThreadDecodeOptions {
public:
    explicit ThreadDecodeOptions(const JpegDecodeOptions& options);
    ~ThreadDecodeOptions();
    ThreadDecodeOptions(const ThreadDecodeOptions&) = delete;
    ThreadDecodeOptions& operator=(const ThreadDecodeOptions&) = delete;

private:
    JpegDecodeOptions m_options;
    JpegDecodeOptions* m_previous;
};
