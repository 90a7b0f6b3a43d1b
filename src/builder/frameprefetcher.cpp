#include "builder/frameprefetcher.h"

#include "imaging/dib.h"
#include "imaging/jpegoptions.h"
#include "platform/prompter.h"
#include "platform/textlabel.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// What one load reported, message boxes and status texts in one sequence: a message box that
// came between two status texts must be shown between them again.
class LoadReport : public Prompter, public TextLabel {
public:
    void showMessage(const std::string& text) override { m_events.push_back({Kind::Message, text}); }
    void showWarning(const std::string& text) override { m_events.push_back({Kind::Warning, text}); }
    void beep() override { m_events.push_back({Kind::Beep, {}}); }
    // A load cannot wait for the user: every question is cancelled.
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
    void setText(const std::string& text) override
    {
        m_events.push_back({Kind::Status, text});
        m_status = text;
    }
    std::string text() const override { return m_status; }

    // Shows everything on `target` and `statusLabel` (status texts are dropped when it is null),
    // in the order the load reported it.
    void replay(Prompter& target, TextLabel* statusLabel) const
    {
        for (const Event& event : m_events) {
            switch (event.kind) {
            case Kind::Message:
                target.showMessage(event.text);
                break;
            case Kind::Warning:
                target.showWarning(event.text);
                break;
            case Kind::Beep:
                target.beep();
                break;
            case Kind::Status:
                if (statusLabel != nullptr)
                    statusLabel->setText(event.text);
                break;
            }
        }
    }

private:
    enum class Kind { Message, Warning, Beep, Status };
    struct Event {
        Kind kind;
        std::string text;
    };
    std::vector<Event> m_events;
    std::string m_status;
};

} // namespace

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
    LoadReport report;
    // The JPEG decoding options when the name was submitted, copied on the thread that edits
    // them: a worker must not read them while an option window writes.
    JpegDecodeOptions options;
};

FramePrefetcher::FramePrefetcher(bool convert, MovieFormat format, int workers, int ahead)
    : m_convert(convert), m_format(format), m_ahead(std::max(1, ahead))
{
    // Each worker's bitmap is made here, on the caller's thread, so that nothing that can throw
    // is left for the threads to do outside a load.
    try {
        m_workerDibs.reserve(static_cast<std::size_t>(std::max(0, workers)));
        m_workers.reserve(static_cast<std::size_t>(std::max(0, workers)));
    } catch (const std::exception&) {
        workers = 0;
    }
    for (int i = 0; i < workers; ++i) {
        try {
            m_workerDibs.push_back(std::make_unique<TDIB>());
            TDIB* const own = m_workerDibs.back().get();
            m_workers.emplace_back([this, own] { work(*own); });
        } catch (const std::exception&) {
            // No more threads (or memory for one) to be had: the ones started do the work, and
            // with none at all take() loads each image itself.
            if (m_workerDibs.size() > m_workers.size())
                m_workerDibs.pop_back();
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
    job->options = jpegDecodeOptions();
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
    job->report.replay(prompter(), statusLabel);
    if (!job->loaded)
        return Outcome::Failed;
    target.BitmapInfo.swap(job->info);
    target.Bits.swap(job->bits);
    target.InfoSize = job->infoSize;
    target.ImageSize = job->imageSize;
    return Outcome::Loaded;
}

void FramePrefetcher::work(TDIB& dib)
{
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
    LoadReport& report = job.report;
    Prompter* const previous = setThreadPrompter(&report);
    const ThreadDecodeOptions options(job.options);
    dib.StatusLabel = &report;
    bool loaded = false;
    try {
        if (m_convert) {
            MovieFormat format = m_format;
            loaded = LoadMovieFrame(dib, job.name, format);
        } else {
            loaded = dib.LoadFromFile(job.name) && dib.InfoSize >= static_cast<int>(sizeof(BITMAPINFOHEADER));
        }
    } catch (const std::bad_alloc&) {
        report.showMessage("Not enough memory to load " + job.name);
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
