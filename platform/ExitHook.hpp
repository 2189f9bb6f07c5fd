#pragma once

#include <functional>

namespace Platform {

// Runs work when the process ends through exit() while the hook lives: a library that gives up ends
// the program that way, past the event loop and every destructor of main's (Qt's X11 platform and
// Xlib's default I/O error handler both exit with status 1 when the display goes away). The work is
// given the status and runs only on the thread that made the hook; an exit from another thread is
// left alone, since the hook's thread still runs then.
class ExitHook final {
public:
    explicit ExitHook(std::function<void(int status)> work);
    ~ExitHook();
    ExitHook(ExitHook const&) = delete;
    ExitHook& operator=(ExitHook const&) = delete;

private:
    struct Registration;
    static void atExit(int status, void* registration);

    // Handed to the C library's exit handlers, which outlive the hook: the handler frees it.
    Registration* m_registration;
};

}
