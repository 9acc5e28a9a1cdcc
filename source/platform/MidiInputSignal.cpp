#include "platform/MidiInputSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace qel::platform
{
#if JUCE_LINUX || JUCE_BSD

// An eventfd watched by the message loop: a raise is one write() system call.
struct MidiInputSignal::Impl
{
    explicit Impl (std::function<void()> h) : handler (std::move (h)), fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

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
};

MidiInputSignal::MidiInputSignal (std::function<void()> handler) : impl (std::make_shared<Impl> (std::move (handler)))
{
    if (impl->fd >= 0)
        // The loop may call a callback it copied just before we unregister it: the copy keeps
        // the state (and its descriptor) alive, and the flag keeps the handler quiet.
        juce::LinuxEventLoop::registerFdCallback (impl->fd, [state = impl] (int) { state->answer(); });
}

MidiInputSignal::~MidiInputSignal()
{
    impl->alive.store (false);
    if (impl->fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (impl->fd);
}

void MidiInputSignal::raise() noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write (impl->fd, &one, sizeof (one));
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

#endif
} // namespace qel::platform
