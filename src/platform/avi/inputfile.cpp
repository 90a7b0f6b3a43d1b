#include "platform/avi/inputfile.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::avi {
namespace {

// AVI and wave headers are recognised from their first bytes; a file that needs more than this
// to be recognised is not one of them.
constexpr const char* kFormatProbeBytes = "65536";
// Bounds for callers that go on to analyse the streams (avformat_find_stream_info).
constexpr const char* kProbeBytes = "1048576";
constexpr const char* kAnalyzeMicroseconds = "1000000";
// An AVI stream number has two digits: a file claiming more streams is damaged.
constexpr const char* kMaxStreams = "100";

} // namespace

void silenceFfmpegLog()
{
    static const bool silenced = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)silenced;
}

InputContextPtr openInputFile(const std::string& path, const char* formats)
{
    silenceFfmpegLog();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", formats, 0);
    av_dict_set(&options, "formatprobesize", kFormatProbeBytes, 0);
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    av_dict_set(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
    av_dict_set(&options, "max_streams", kMaxStreams, 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure FFmpeg has freed the context and set raw to null.
    return InputContextPtr(opened < 0 ? nullptr : raw);
}

} // namespace platform::avi
