#include "platform/MidiInputSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace qel::platform
{
namespace
{
std::function<int()> installedFactory;
} // namespace

ScopedWakeDescriptorFactory::ScopedWakeDescriptorFactory (std::function<int()> openDescriptor) : previous (std::move (installedFactory))
{
    installedFactory = std::move (openDescriptor);
}

ScopedWakeDescriptorFactory::~ScopedWakeDescriptorFactory()
{
    installedFactory = std::move (previous);
}

#if JUCE_LINUX || JUCE_BSD

// An eventfd watched by the message loop: a raise is one write() system call. Without one,
// a raise sets a flag that a message-loop timer collects.
struct MidiInputSignal::Impl
{
    struct PollTimer : juce::Timer
    {
        explicit PollTimer (Impl& owner) : impl (owner) {}
        void timerCallback() override
        {
            if (impl.pending.exchange (false))
                impl.handler();
        }
        Impl& impl;
    };

    explicit Impl (std::function<void()> h)
        : handler (std::move (h)), fd (installedFactory ? installedFactory() : ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    ~Impl()
    {
        if (fd >= 0)
            ::close (fd);
    }

    void answer()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read (fd, &count, sizeof (count));
        if (alive.load())
            handler();
    }

    std::function<void()> handler;
    int fd;
    std::atomic<bool> alive { true };
    std::atomic<bool> pending { false };
    std::unique_ptr<PollTimer> poll;
};

MidiInputSignal::MidiInputSignal (std::function<void()> handler) : impl (std::make_shared<Impl> (std::move (handler)))
{
    if (impl->fd >= 0)
    {
        // The loop may call a callback it copied just before we unregister it: the copy keeps
        // the state (and its descriptor) alive, and the flag keeps the handler quiet.
        juce::LinuxEventLoop::registerFdCallback (impl->fd, [state = impl] (int) { state->answer(); });
        return;
    }
    impl->poll = std::make_unique<Impl::PollTimer> (*impl);
    impl->poll->startTimer (pollIntervalMs);
}

MidiInputSignal::~MidiInputSignal()
{
    impl->alive.store (false);
    if (impl->fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (impl->fd);
    impl->poll.reset();
}

void MidiInputSignal::raise() noexcept
{
    if (impl->fd < 0)
    {
        impl->pending.store (true);
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write (impl->fd, &one, sizeof (one));
}

bool MidiInputSignal::isPolling() const noexcept
{
    return impl->fd < 0;
}

#else

// Elsewhere, JUCE's async updater: it coalesces raises into one message.
struct MidiInputSignal::Impl : public juce::AsyncUpdater
{
    explicit Impl (std::function<void()> h) : handler (std::move (h)) {}
    ~Impl() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { handler(); }
    std::function<void()> handler;
};

MidiInputSignal::MidiInputSignal (std::function<void()> handler) : impl (std::make_shared<Impl> (std::move (handler))) {}

MidiInputSignal::~MidiInputSignal() = default;

void MidiInputSignal::raise() noexcept
{
    impl->triggerAsyncUpdate();
}

bool MidiInputSignal::isPolling() const noexcept
{
    return false;
}

#endif
} // namespace qel::platform
