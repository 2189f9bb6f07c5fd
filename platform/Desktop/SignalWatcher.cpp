/*
 * Turns signals into callbacks on the event loop. watch records a handler, then rebuild blocks
 * every watched signal and points one signalfd at the whole set; the descriptor and its read
 * notifier are made only the first time. When the notifier fires, readSignals drains the
 * descriptor and runs the handler for each signal number read. The destructor drops the notifier
 * before it unblocks the watched signals.
 */
#include "platform/Desktop/SignalWatcher.hpp"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Platform {

SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent)
{
}

SignalWatcher::~SignalWatcher()
{
    m_notifier.reset();
    sigset_t set;
    sigemptyset(&set);
    for (auto const& [signal, handler] : m_handlers)
        sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void SignalWatcher::blockInThisThread(std::span<int const> signalNumbers)
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signalNumbers)
        sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool SignalWatcher::isIgnored(int signal)
{
    struct sigaction current { };
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool SignalWatcher::watch(int signal, std::function<void()> handler)
{
    m_handlers[signal] = std::move(handler);
    // When the signalfd cannot be made, the signal is erased and the set is rebuilt without it, so
    // the map holds only signals the descriptor delivers.
    if (rebuild())
        return true;
    m_handlers.erase(signal);
    rebuild();
    return false;
}

bool SignalWatcher::rebuild()
{
    sigset_t set;
    sigemptyset(&set);
    for (auto const& [signal, handler] : m_handlers)
        sigaddset(&set, signal);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    // Passing the existing descriptor makes signalfd replace its mask in place, so the same
    // notifier keeps watching it; -1 asks for a new descriptor.
    int fd = ::signalfd(m_fd.isValid() ? m_fd.get() : -1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (!m_fd.isValid()) {
        m_fd = PawletKit::FileDescriptor(fd);
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
    }
    return true;
}

void SignalWatcher::readSignals()
{
    signalfd_siginfo info {};
    // Reads until the nonblocking descriptor has nothing left, so several signals queued before
    // one notification are all handled; EINTR retries.
    for (;;) {
        ssize_t got = ::read(m_fd.get(), &info, sizeof info);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof info))
            return;
        auto found = m_handlers.find(int(info.ssi_signo));
        // A signal whose handler is empty is read and dropped.
        if (found != m_handlers.end() && found->second)
            found->second();
    }
}

}
