#include "builder/frameprefetcher.h"

#include "imaging/dib.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

struct FramePrefetcher::Job {
    std::string name;
    bool exists = false;
    bool started = false;
    bool done = false;
    bool loaded = false;
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;
    int infoSize = 0;
    LONG imageSize = 0;
    DeferredPrompter messages;
    RecordingLabel status;
};

FramePrefetcher::FramePrefetcher(bool convert, MovieFormat format, int workers, int ahead)
    : m_convert(convert), m_format(format), m_ahead(std::max(1, ahead))
{
    for (int i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this, i] { work(i); });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started do the work, and with none at all
            // take() loads each image itself.
            break;
        }
    }
}

FramePrefetcher::~FramePrefetcher()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

int FramePrefetcher::suitableWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // The caller mostly waits for the loads (writing a frame is cheap beside decoding one), so
    // every core may load; more than four gains little and only holds more images.
    return static_cast<int>(std::clamp(cores == 0 ? 1u : cores, 1u, 4u));
}

int FramePrefetcher::pending() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_jobs.size());
}

void FramePrefetcher::submit(const std::string& name, bool exists)
{
    auto job = std::make_unique<Job>();
    job->name = name;
    job->exists = exists;
    job->done = !exists;
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

FramePrefetcher::Outcome FramePrefetcher::take(TDIB& target, TextLabel* statusLabel, std::string& name)
{
    std::unique_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        if (!m_workers.empty())
            m_changed.wait(lock, [this] { return m_jobs.front()->done; });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    if (!job->done) {
        if (!m_ownDib)
            m_ownDib = std::make_unique<TDIB>();
        runJob(*job, *m_ownDib);
    }
    m_changed.notify_all();
    name = job->name;
    if (!job->exists)
        return Outcome::Missing;
    if (statusLabel != nullptr) {
        for (const std::string& text : job->status.history)
            statusLabel->setText(text);
    }
    job->messages.replay(prompter());
    if (!job->loaded)
        return Outcome::Failed;
    target.BitmapInfo.swap(job->info);
    target.Bits.swap(job->bits);
    target.InfoSize = job->infoSize;
    target.ImageSize = job->imageSize;
    return Outcome::Loaded;
}

void FramePrefetcher::work(int index)
{
    // A bitmap of this thread's own, with a scratch file of its own: the decoders of two threads
    // must not write the same file.
    TDIB dib;
    dib.TempName =
        (std::filesystem::path(dib.TempName).parent_path() / ("temp-" + std::to_string(index) + ".bmp")).string();
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                if (m_stopping)
                    return true;
                for (const auto& queued : m_jobs) {
                    if (!queued->started && !queued->done) {
                        job = queued.get();
                        return true;
                    }
                }
                return false;
            });
            if (m_stopping)
                return;
            job->started = true;
        }

        runJob(*job, dib);
        const std::lock_guard lock(m_mutex);
        job->done = true;
        m_changed.notify_all();
    }
}

void FramePrefetcher::runJob(Job& job, TDIB& dib)
{
    DeferredPrompter& messages = job.messages;
    Prompter* const previous = setThreadPrompter(&messages);
    dib.StatusLabel = &job.status;
    bool loaded = false;
    try {
        if (m_convert) {
            MovieFormat format = m_format;
            loaded = LoadMovieFrame(dib, job.name, format);
        } else {
            loaded = dib.LoadFromFile(job.name) && dib.InfoSize >= static_cast<int>(sizeof(BITMAPINFOHEADER));
        }
    } catch (const std::bad_alloc&) {
        messages.showMessage("Not enough memory to load " + job.name);
    } catch (...) {
        // Nothing may leave a worker thread; the image counts as unreadable.
    }
    dib.StatusLabel = nullptr;
    setThreadPrompter(previous);
    if (loaded) {
        job.info.swap(dib.BitmapInfo);
        job.bits.swap(dib.Bits);
        job.infoSize = dib.InfoSize;
        job.imageSize = dib.ImageSize;
        // The bitmap gave its blocks away: it is empty until the next load.
        dib.BitmapInfo.clear();
        dib.Bits.clear();
        dib.InfoSize = 0;
        dib.ImageSize = 0;
    }
    job.loaded = loaded;
}
