#include "imaging/jpegoptions.h"

JpegEncodeOptions& jpegEncodeOptions()
{
    static JpegEncodeOptions options;
    return options;
}

JpegDecodeOptions& jpegDecodeOptions()
{
    static JpegDecodeOptions options;
    return options;
}
