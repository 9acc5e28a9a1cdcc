/*
 * Runs queued checks one at a time on a single thread started on demand, and lets any thread cut
 * short the transfer of the check under way. submit queues a job and starts the thread if there is
 * none; run takes the jobs in order and publishes each one's cancellation in a thread-local, where
 * a ScopedTransferWatch made inside the check finds it and attaches its stream. The last release,
 * or the destructor, sets stopping, cancels queued and running jobs and joins. The worker's lock
 * is not held while a check runs or during the join.
 */
#include "app/UpdateWorker.h"

namespace qel
{
namespace
{
thread_local UpdateCancellation* currentCancellation = nullptr;
} // namespace

void UpdateCancellation::cancel()
{
    const std::lock_guard<std::mutex> held (lock);
    cancelled = true;
    // Called with the lock held, so detach cannot return, and the stream's owner cannot go on to
    // destroy it, while this call still uses it.
    if (stream != nullptr)
        stream->cancel();
}

bool UpdateCancellation::isCancelled() const
{
    const std::lock_guard<std::mutex> held (lock);
    return cancelled;
}

void UpdateCancellation::attach (juce::WebInputStream& s)
{
    const std::lock_guard<std::mutex> held (lock);
    stream = &s;
    // Covers a cancel that came before the stream was attached: as both run under the lock, either
    // cancel sees the stream or attach sees the flag.
    if (cancelled)
        s.cancel();
}

void UpdateCancellation::detach()
{
    const std::lock_guard<std::mutex> held (lock);
    stream = nullptr;
}

UpdateCancellation* UpdateCancellation::current() { return currentCancellation; }

UpdateWorker& UpdateWorker::instance()
{
    static UpdateWorker worker;
    return worker;
}

UpdateWorker::~UpdateWorker()
{
    std::unique_lock<std::mutex> held (lock);
    stopAndJoin (held);
}

void UpdateWorker::retain()
{
    auto& worker = instance();
    const std::lock_guard<std::mutex> held (worker.lock);
    ++worker.holders;
}

void UpdateWorker::release()
{
    auto& worker = instance();
    std::unique_lock<std::mutex> held (worker.lock);
    // With two holders the first release only counts down to 1; the second reaches 0 and stops the
    // worker.
    if (--worker.holders > 0)
        return;
    worker.holders = 0;
    worker.stopAndJoin (held);
}

// Expects the lock held and returns with it released: joining under it would deadlock, since run
// needs the same lock to see stopping and leave.
void UpdateWorker::stopAndJoin (std::unique_lock<std::mutex>& held)
{
    stopping = true;
    for (auto& job : jobs)
        job.cancellation->cancel();
    jobs.clear();
    if (running != nullptr)
        running->cancel();
    wake.notify_all();
    auto finishing = std::move (thread);
    held.unlock();
    if (finishing.joinable())
        finishing.join();
}

void UpdateWorker::submit (std::shared_ptr<UpdateCancellation> cancellation, std::function<void()> check)
{
    auto& worker = instance();
    const std::lock_guard<std::mutex> held (worker.lock);
    // Makes a worker that was stopped earlier usable again; with the flag still set, the new
    // thread would return at once.
    worker.stopping = false;
    worker.jobs.push_back ({ std::move (cancellation), std::move (check) });
    if (! worker.thread.joinable())
        worker.thread = std::thread ([&worker] { worker.run(); });
    worker.wake.notify_all();
}

bool UpdateWorker::isRunning()
{
    auto& worker = instance();
    const std::lock_guard<std::mutex> held (worker.lock);
    return worker.thread.joinable();
}

void UpdateWorker::run()
{
    juce::Thread::setCurrentThreadName ("Qel update check");
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> held (lock);
            wake.wait (held, [this] { return stopping || ! jobs.empty(); });
            if (stopping)
                return;
            job = std::move (jobs.front());
            jobs.pop_front();
            // Recorded under the same lock that took the job off the queue, so stopAndJoin finds a
            // job either there or here, with no gap between.
            running = job.cancellation;
        }

        if (! job.cancellation->isCancelled())
        {
            currentCancellation = job.cancellation.get();
            try
            {
                job.check();
            }
            catch (...)
            {
                // A check reports failure as texts and empty records; nothing may end the worker.
            }
            currentCancellation = nullptr;
        }

        // The check's copies die here, on the worker, before the next one starts.
        job = {};
        const std::lock_guard<std::mutex> held (lock);
        running.reset();
    }
}

ScopedTransferWatch::ScopedTransferWatch (juce::WebInputStream& s, int overallTimeoutMs)
    : ScopedTransferWatch (s, overallTimeoutMs > 0 ? std::optional (Clock::now() + std::chrono::milliseconds (overallTimeoutMs))
                                                   : std::nullopt)
{
}

ScopedTransferWatch::ScopedTransferWatch (juce::WebInputStream& s, std::optional<Clock::time_point> deadline)
    : stream (s), cancellation (UpdateCancellation::current()), until (deadline)
{
    if (cancellation != nullptr)
        cancellation->attach (stream);

    if (until.has_value())
        timer = std::thread ([this] {
            std::unique_lock<std::mutex> held (lock);
            // Loops because a wake may be spurious or come from setDeadline; the deadline is read
            // anew each round, so moving it from 30 s to 10 s takes effect at once.
            while (! done)
            {
                const auto deadline = *until;
                if (Clock::now() >= deadline)
                {
                    expired = true;
                    stream.cancel();
                    return;
                }
                changed.wait_until (held, deadline);
            }
        });
}

ScopedTransferWatch::~ScopedTransferWatch()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        // Set under the lock, or the timer could test done, miss the notify and sleep on until the
        // deadline, holding up the join below.
        done = true;
    }
    changed.notify_all();
    if (timer.joinable())
        timer.join();
    if (cancellation != nullptr)
        cancellation->detach();
}

void ScopedTransferWatch::setDeadline (Clock::time_point deadline)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        // Without a first deadline there is no timer thread, and an expired one has left its loop,
        // so a new deadline would reach nobody.
        if (expired || ! until.has_value())
            return;
        until = deadline;
    }
    changed.notify_all();
}

bool ScopedTransferWatch::timedOut() const
{
    const std::lock_guard<std::mutex> held (lock);
    return expired;
}

bool ScopedTransferWatch::cancelled() const { return cancellation != nullptr && cancellation->isCancelled(); }
} // namespace qel
