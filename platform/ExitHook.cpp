#include "platform/ExitHook.hpp"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace Platform {

struct ExitHook::Registration {
    std::mutex mutex;
    std::function<void(int)> work;
    std::thread::id thread { std::this_thread::get_id() };
    bool released { false };
};

ExitHook::ExitHook(std::function<void(int status)> work)
    : m_registration(new Registration)
{
    m_registration->work = std::move(work);
    // glibc's on_exit hands the handler its argument, so no global has to point at the hook. When it
    // cannot register, the hook does nothing.
    if (::on_exit(&ExitHook::atExit, m_registration) != 0) {
        delete m_registration;
        m_registration = nullptr;
    }
}

ExitHook::~ExitHook()
{
    if (!m_registration)
        return;
    std::lock_guard lock(m_registration->mutex);
    m_registration->work = nullptr;
    m_registration->released = true;
}

void ExitHook::atExit(int status, void* argument)
{
    auto* registration = static_cast<Registration*>(argument);
    std::unique_lock lock(registration->mutex);
    if (registration->released) {
        lock.unlock();
        delete registration;
        return;
    }
    // The hook still lives on a thread that goes on running: its registration stays for it.
    if (registration->thread != std::this_thread::get_id())
        return;
    auto work = std::move(registration->work);
    registration->work = nullptr;
    lock.unlock();
    if (work)
        work(status);
}

}
