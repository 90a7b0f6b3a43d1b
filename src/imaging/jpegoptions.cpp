/*
 * Keeps the process-wide JPEG options as function-local statics; while a ThreadDecodeOptions lives
 * on a thread, jpegDecodeOptions on that thread returns its copy instead.
 */
#include "imaging/jpegoptions.h"

#include <utility>

JpegEncodeOptions& jpegEncodeOptions()
{
    static JpegEncodeOptions options;
    return options;
}

namespace {

thread_local JpegDecodeOptions* t_decodeOptions = nullptr;

} // namespace

JpegDecodeOptions& jpegDecodeOptions()
{
    if (t_decodeOptions != nullptr)
        return *t_decodeOptions;
    static JpegDecodeOptions options;
    return options;
}

// The previous pointer is saved so that nested scopes restore the outer copy, provided they are
// destroyed in reverse order.
ThreadDecodeOptions::ThreadDecodeOptions(const JpegDecodeOptions& options)
    : m_options(options), m_previous(std::exchange(t_decodeOptions, &m_options))
{}

ThreadDecodeOptions::~ThreadDecodeOptions()
{
    t_decodeOptions = m_previous;
}
