#pragma once
// Loads one image ahead on a thread of its own, for a viewer that goes down a list: while the
// user looks at one image, the next is decoded, and showing it costs only the handing over.
//
// What a background load would report (message boxes, status texts) is never shown: a load that
// failed is simply not used, and the caller loads that image itself, with its messages. A loaded
// image is used only if it was asked for by name, its file has not changed since (size and
// modification time) and the decoding options are those in force now.

#include "imaging/jpegoptions.h"
#include "platform/wintypes.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDIB;

class ImagePrefetch {
public:
    ImagePrefetch();
    // Waits for a load that is running, then ends the thread.
    ~ImagePrefetch();
    ImagePrefetch(const ImagePrefetch&) = delete;
    ImagePrefetch& operator=(const ImagePrefetch&) = delete;

    // Starts loading `name` in the background, in place of anything loaded or loading before,
    // unless `name` is that one already. Names that are not files are not loaded.
    void request(const std::string& name);
    // When the background image is `name` (a load still running is waited for) and may be used
    // as said above, moves it into `target` (its blocks only) and returns true; otherwise false,
    // with `target` untouched. Either way the background image is gone afterwards.
    bool take(const std::string& name, TDIB& target);

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    static bool stampOf(const std::string& name, Stamp& stamp);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    // The job: asked for by request(), taken up by the thread, done when loaded (or failed).
    std::string m_name;
    Stamp m_stamp;
    JpegDecodeOptions m_options;
    bool m_pending = false; // asked for, not yet taken up
    bool m_running = false;
    bool m_loaded = false;
    std::vector<std::uint8_t> m_info;
    std::vector<std::uint8_t> m_bits;
    int m_infoSize = 0;
    LONG m_imageSize = 0;
    std::unique_ptr<TDIB> m_dib; // the thread's own
    std::thread m_thread;
};
