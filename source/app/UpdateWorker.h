#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The one thread on which every update check of the process runs, one after another.
// It is joinable and joined when the last checker goes (and at process exit), so no check
// outlives the checkers, the plug-in module that holds them, or the message loop.
namespace qel
{
// Shared by a checker and its queued or running check: cancelling stops the check's
// network transfer at once, and the check then posts nothing.
class UpdateCancellation
{
public:
    // Any thread.
    void cancel();
    bool isCancelled() const;

    // The stream of the transfer under way; cancelled at once when the check is (or was)
    // cancelled. detach before the stream is destroyed.
    void attach (juce::WebInputStream& stream);
    void detach();

    // The cancellation of the check running on the calling thread, or null off the worker.
    static UpdateCancellation* current();

private:
    friend class UpdateWorker;
    mutable std::mutex lock;
    bool cancelled = false;
    juce::WebInputStream* stream = nullptr;
};

class UpdateWorker
{
public:
    // Every checker holds the worker from its construction to its destruction; the last
    // release cancels what is left and joins the thread (on the calling thread).
    static void retain();
    static void release();

    // Queues a check. A cancelled check that has not started is skipped.
    static void submit (std::shared_ptr<UpdateCancellation> cancellation, std::function<void()> check);

    // For tests: whether the worker thread exists right now.
    static bool isRunning();

private:
    struct Job
    {
        std::shared_ptr<UpdateCancellation> cancellation;
        std::function<void()> check;
    };

    UpdateWorker() = default;
    ~UpdateWorker();
    static UpdateWorker& instance();
    void run();
    void stopAndJoin (std::unique_lock<std::mutex>& held);

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::shared_ptr<UpdateCancellation> running;
    std::thread thread;
    int holders = 0;
    bool stopping = false;
};

// Watches one network transfer: attaches its stream to the running check's cancellation
// and, with a deadline, cancels the stream when it passes. The watch ends (and its timer
// thread is joined) before the stream is destroyed.
class ScopedTransferWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // No deadline when overallTimeoutMs is 0 or less.
    ScopedTransferWatch (juce::WebInputStream& stream, int overallTimeoutMs);
    ScopedTransferWatch (juce::WebInputStream& stream, std::optional<Clock::time_point> deadline);
    ~ScopedTransferWatch();

    // Moves the deadline of a watch made with one, earlier or later; one already passed has
    // ended the transfer.
    void setDeadline (Clock::time_point deadline);

    // True when the deadline ended the transfer.
    bool timedOut() const;
    // True when the running check was cancelled.
    bool cancelled() const;

    ScopedTransferWatch (const ScopedTransferWatch&) = delete;
    ScopedTransferWatch& operator= (const ScopedTransferWatch&) = delete;

private:
    juce::WebInputStream& stream;
    UpdateCancellation* cancellation;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::optional<Clock::time_point> until;
    bool done = false;
    bool expired = false;
    std::thread timer;
};
} // namespace qel
