#include "imaging/imageprefetch.h"

#include "imaging/dib.h"
#include "platform/prompter.h"

#include <sys/stat.h>

#include <chrono>
#include <utility>

ImagePrefetch::ImagePrefetch() : m_dib(std::make_unique<TDIB>())
{
    m_thread = std::thread([this] { work(); });
}

ImagePrefetch::~ImagePrefetch()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool ImagePrefetch::stampOf(const std::string& name, Stamp& stamp)
{
    struct stat status {};
    if (name.empty() || name.find('\0') != std::string::npos || ::stat(name.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return false;
    stamp.size = static_cast<std::uintmax_t>(status.st_size);
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

void ImagePrefetch::request(const std::string& name)
{
    Stamp stamp;
    if (!stampOf(name, stamp))
        return;
    {
        const std::lock_guard lock(m_mutex);
        const bool same = m_name == name && m_stamp == stamp && m_options == jpegDecodeOptions();
        if (same && (m_pending || m_running || m_loaded))
            return;
        m_name = name;
        m_stamp = stamp;
        // Copied here, on the thread that edits them.
        m_options = jpegDecodeOptions();
        m_pending = true;
        m_loaded = false;
        std::vector<std::uint8_t>().swap(m_info);
        std::vector<std::uint8_t>().swap(m_bits);
    }
    m_changed.notify_all();
}

bool ImagePrefetch::take(const std::string& name, TDIB& target)
{
    Stamp now;
    const bool present = stampOf(name, now);
    std::unique_lock lock(m_mutex);
    if (m_name != name)
        return false;
    // The load is usually close to done when the next image is asked for: a short spin hands it
    // over at once, where sleeping would add the time a sleeping processor takes to wake.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while ((m_pending || m_running) && std::chrono::steady_clock::now() < spinUntil) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    m_changed.wait(lock, [this] { return !m_pending && !m_running; });
    const bool usable = m_loaded && present && now == m_stamp && m_options == jpegDecodeOptions();
    if (usable) {
        target.BitmapInfo.swap(m_info);
        target.Bits.swap(m_bits);
        target.InfoSize = m_infoSize;
        target.ImageSize = m_imageSize;
    }
    m_loaded = false;
    m_name.clear();
    std::vector<std::uint8_t>().swap(m_info);
    std::vector<std::uint8_t>().swap(m_bits);
    return usable;
}

void ImagePrefetch::work()
{
    SilentPrompter silent;
    setThreadPrompter(&silent);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Right after a load the next request often follows at once (a user going down the
        // list): a short spin takes it up without the wait of a sleeping processor waking.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (!m_stopping && !m_pending && std::chrono::steady_clock::now() < spinUntil) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
        m_changed.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            break;
        const std::string name = m_name;
        const JpegDecodeOptions options = m_options;
        m_pending = false;
        m_running = true;
        lock.unlock();
        bool loaded = false;
        {
            const ThreadDecodeOptions own(options);
            try {
                loaded = m_dib->LoadFromFile(name) && m_dib->InfoSize >= static_cast<int>(sizeof(BITMAPINFOHEADER));
            } catch (...) {
                // Out of memory, most likely: the image is loaded again where it is shown.
            }
        }
        lock.lock();
        m_running = false;
        // A newer request replaced this one meanwhile: its result is not wanted.
        if (loaded && !m_pending && m_name == name) {
            m_info.swap(m_dib->BitmapInfo);
            m_bits.swap(m_dib->Bits);
            m_infoSize = m_dib->InfoSize;
            m_imageSize = m_dib->ImageSize;
            m_loaded = true;
        }
        m_dib->ReleaseDIB();
        m_changed.notify_all();
    }
    setThreadPrompter(nullptr);
}
