#pragma once
// Loads the images of a build ahead of the writer, on worker threads, so that decoding the next
// images overlaps with converting and writing this one. Results come back strictly in the order
// the names were submitted, and everything a load reports (message boxes, status texts) is kept
// and shown by take() on the calling thread, in order, as if the load had run there.
//
// Each worker has a bitmap of its own; a finished image is
// moved into the caller's bitmap by take(). Colour effects are not applied here: the random
// effect draws from the program-wide generator, which must see the images in order, so the
// caller applies the effect after take(). Memory: at most `ahead` images besides the caller's.

#include "imaging/movieframe.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDIB;
class TextLabel;

class FramePrefetcher {
public:
    enum class Outcome { Missing, Failed, Loaded };

    // `convert`: bring each image to `format` (LoadMovieFrame, without the effect); otherwise
    // load it as it is. `workers` threads (none: take() loads each image itself), at most
    // `ahead` loads submitted and not yet taken.
    FramePrefetcher(bool convert, MovieFormat format, int workers, int ahead);
    // Stops the workers; loads not taken are dropped (their messages are not shown).
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // Whether another name may be submitted now.
    bool wantsMore() const { return pending() < m_ahead; }
    int pending() const;
    // Queues `name`; `exists` false records a missing file, which is not loaded.
    void submit(const std::string& name, bool exists);
    // Waits for the oldest submitted name, shows what its load reported (messages through the
    // prompter, status texts on `statusLabel`), and on success moves the image into `target`.
    // Must not be called with nothing pending.
    Outcome take(TDIB& target, TextLabel* statusLabel, std::string& name);

    // The number of workers that suits this machine.
    static int suitableWorkers();

private:
    struct Job;
    // The loop of one worker thread, loading into `dib` (its own).
    void work(TDIB& dib);
    // Loads `job` into `dib` on the calling thread, keeping what the load reports in the job.
    void runJob(Job& job, TDIB& dib);

    const bool m_convert;
    const MovieFormat m_format;
    const int m_ahead;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Job>> m_jobs; // submitted and not taken, oldest first
    bool m_stopping = false;
    std::vector<std::unique_ptr<TDIB>> m_workerDibs; // one per worker, outliving the threads
    std::vector<std::thread> m_workers;
    std::unique_ptr<TDIB> m_ownDib; // take()'s own loader when no thread could be started
};
