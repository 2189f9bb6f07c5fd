/*
 * Desktop tests for SessionFocuser against a real X11 window system, skipped unless Qt runs on the
 * xcb platform. Each test starts real xterms whose shells write their pid to a file and then
 * sleep. It turns a shell's process ancestry into a SessionTarget and asks the focuser to bring
 * that session's window forward. The window manager answers asynchronously, so results are checked
 * by polling the window system while Qt events are processed. xdotool minimises windows and moves
 * them between desktops.
 */
#include "PawletKit/ChildProcessRunner.hpp"
#include "PawletKit/Environment.hpp"
#include "PawletKit/ProcessAncestry.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/SessionFocuser.hpp"
#include "Pupnik/tests/ScriptedAlertPresenter.hpp"
#include "platform/Desktop/QtMainLoopWait.hpp"
#include "platform/Desktop/QtScheduler.hpp"
#include "platform/Desktop/X11WindowSystem.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace Pupnik;

// Passed to posix_spawnp, so the xterm gets this process's environment.
extern char** environ;

namespace {

// A real xterm whose shell stands in for an agent session: its process chain leads to the xterm.
class Xterm final {
public:
    Xterm(std::string const& title, std::filesystem::path const& folder)
    {
        auto const pidFile = folder / (title + ".pid");
        // In sh -c, $$ is the shell's pid; exec keeps that pid for sleep, so the pid in the file
        // stays the live process.
        std::string const script = "echo $$ > '" + pidFile.string() + "'; exec sleep 600";
        std::vector<std::string> words { "xterm", "-title", title, "-geometry", "80x20", "-e", "/bin/sh", "-c", script };
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // A failed spawn leaves m_pid at 0, so the wait loop is skipped and the destructor does
        // nothing.
        if (::posix_spawnp(&m_pid, "xterm", nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        // Up to 500 tries 20 ms apart, about ten seconds, until the pid file holds a number;
        // m_shell stays 0 if it never does, and the tests check for that.
        for (int attempt = 0; attempt < 500 && m_pid && !m_shell; ++attempt) {
            std::ifstream in(pidFile);
            // A missing or still-empty file counts as no pid yet, so the loop tries again.
            if (!(in >> m_shell))
                m_shell = 0;
            // Handles pending Qt events between tries.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Terminates and reaps the xterm, so no child outlives the test.
    ~Xterm()
    {
        if (!m_pid)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    Xterm(Xterm const&) = delete;
    Xterm& operator=(Xterm const&) = delete;

    pid_t pid() const { return m_pid; }
    pid_t shell() const { return m_shell; }

    // The session as the agent tool would report it from inside this terminal.
    PawletKit::SessionTarget session(std::string sid) const
    {
        // The chain runs up from the shell through the xterm, which lets the focuser match the
        // target to the xterm's window.
        auto const chain = PawletKit::ProcessAncestry::collect(m_shell);
        PawletKit::SessionTarget target;
        target.sid = std::move(sid);
        target.pids = chain.pids;
        target.names = chain.names;
        target.tty = chain.tty;
        return target;
    }

private:
    pid_t m_pid { 0 };
    pid_t m_shell { 0 };
};

// Checks the condition, then handles Qt events for up to 10 ms and sleeps 5 ms, until it holds;
// returns false once the deadline has passed.
bool waitUntil(std::function<bool()> const& condition, double seconds = 10)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The first window whose pid matches, or nullopt when none does.
std::optional<Platform::ManagedWindow> windowOf(Platform::WindowSystem& windows, pid_t pid)
{
    for (auto const& window : windows.windows())
        if (window.pid == pid)
            return window;
    return std::nullopt;
}

}

// Two agents in two xterms; the second waits. Asking for it makes its window the active one, as
// _NET_ACTIVE_WINDOW says, also when it was minimised; the first window stays as it is.
TEST(FocusOnTheDesktop, TheWaitingXtermBecomesTheActiveWindowAlsoWhenMinimised)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 desktop: run through scripts/with-desktop.sh";
    TestSupport::TemporaryDirectory folder;
    Platform::X11WindowSystem windows;
    ASSERT_TRUE(windows.isSupported());
    Xterm working("agent-working", folder.path());
    Xterm waiting("agent-waiting", folder.path());
    // Both shells must have written their pids, or no session can be built from them.
    ASSERT_TRUE(working.shell() && waiting.shell()) << "the xterms did not start their shells";
    // Windows show up only once the window manager maps them, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return windowOf(windows, working.pid()) && windowOf(windows, waiting.pid()); }));
    auto const workingWindow = windowOf(windows, working.pid())->id;
    auto const waitingWindow = windowOf(windows, waiting.pid())->id;

    Platform::QtScheduler scheduler(QCoreApplication::instance());
    Platform::QtMainLoopWait wait;
    Platform::SystemClock clock;
    ScriptedAlertPresenter alerts;
    SessionFocuser focuser({ windows, scheduler, wait, clock, alerts, std::make_shared<PawletKit::ChildProcessRunner>(),
        PawletKit::currentEnvironment(), [] { return 7u; } });
    auto const session = waiting.session("waiting-session");
    ASSERT_FALSE(session.pids.empty());
    // The name comes from the xterm's window class.
    EXPECT_EQ(focuser.appName({ session }), "XTerm");

    // Asks for focus and waits until the given window is active, printing how long that took. It
    // then waits for the outcome callback and expects success, returning the outcome, which is
    // empty if the callback never came.
    auto bringForward = [&](PawletKit::SessionTarget const& target, Platform::WindowId window, char const* what) {
        std::optional<SessionFocuser::Outcome> outcome;
        auto const asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(focuser.focus({ target }, [&](auto const& o) { outcome = o; })) << what;
        bool const active = waitUntil([&] { return windows.activeWindow() == window; });
        auto const milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_TRUE(active) << what << ": the active window is " << windows.activeWindow().value_or(0) << ", not " << window;
        std::cout << "[ focus    ] " << what << ": request to active window in " << milliseconds << " ms\n";
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); })) << what;
        if (outcome) {
            EXPECT_TRUE(outcome->success) << what << ": " << outcome->description();
        }
        return outcome;
    };

    // The working agent's window in front first, so the request has something to change.
    bringForward(working.session("working-session"), workingWindow, "the working agent");
    ASSERT_EQ(windows.activeWindow(), workingWindow);
    auto outcome = bringForward(session, waitingWindow, "the waiting agent");
    if (outcome) {
        EXPECT_EQ(outcome->method, "activate(options:)");
    }

    bringForward(working.session("working-session"), workingWindow, "the working agent again");
    ASSERT_EQ(windows.activeWindow(), workingWindow);
    // Waits until the window system itself reports the window minimised, so the request really
    // starts from a minimised window.
    EXPECT_EQ(std::system(("xdotool windowminimize " + std::to_string(waitingWindow)).c_str()), 0);
    ASSERT_TRUE(waitUntil([&] {
        auto w = windowOf(windows, waiting.pid());
        return w && w->isMinimized;
    })) << "the window manager did not minimise the waiting agent's window";
    bringForward(session, waitingWindow, "the minimised waiting agent");
    // The window manager tells that the window is no longer minimised in a change of its own.
    std::optional<Platform::ManagedWindow> shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = windowOf(windows, waiting.pid());
        return shown && !shown->isMinimized;
    })) << "the waiting agent's window stayed minimised";
    ASSERT_TRUE(shown);

    // Bringing the other window forward must leave this one with the same id and not minimised.
    auto const first = windowOf(windows, working.pid());
    ASSERT_TRUE(first) << "the working agent's window went away";
    EXPECT_EQ(first->id, workingWindow);
    EXPECT_FALSE(first->isMinimized);
    // What the window system read of the xterm's own properties.
    EXPECT_EQ(shown->title, "agent-waiting");
    EXPECT_EQ(shown->wmInstance, "xterm");
    EXPECT_EQ(shown->wmClass, "XTerm");
    EXPECT_TRUE(shown->isNormal);
}

// A waiting agent's window on another desktop is moved to the one the user looks at, rather than
// the user being taken to it.
TEST(FocusOnTheDesktop, AWindowOnAnotherDesktopComesToTheCurrentOne)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 desktop: run through scripts/with-desktop.sh";
    TestSupport::TemporaryDirectory folder;
    Platform::X11WindowSystem windows;
    Xterm waiting("agent-elsewhere", folder.path());
    ASSERT_TRUE(waiting.shell());
    ASSERT_TRUE(waitUntil([&] { return windowOf(windows, waiting.pid()).has_value(); }));
    auto const window = windowOf(windows, waiting.pid())->id;
    // Runs an xdotool query and reads its output as a number, giving -1 when there is no output.
    auto desktopOf = [](std::string const& query) {
        std::string output;
        if (FILE* pipe = ::popen(("xdotool " + query).c_str(), "r")) {
            char buffer[64] {};
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            ::pclose(pipe);
        }
        return output.empty() ? -1 : std::atoi(output.c_str());
    };
    int const current = desktopOf("get_desktop");
    ASSERT_GE(current, 0);
    // A desktop other than the current one: 1 when the user is on 0, otherwise 0, so from desktop
    // 2 the window goes to 0.
    int const other = current == 0 ? 1 : 0;
    EXPECT_EQ(std::system(("xdotool set_desktop_for_window " + std::to_string(window) + " " + std::to_string(other)).c_str()), 0);
    // The window manager moves the window in its own time, so the test polls until it is there.
    ASSERT_TRUE(waitUntil([&] { return desktopOf("get_desktop_for_window " + std::to_string(window)) == other; }))
        << "the window manager did not move the window away";

    Platform::QtScheduler scheduler(QCoreApplication::instance());
    Platform::QtMainLoopWait wait;
    Platform::SystemClock clock;
    ScriptedAlertPresenter alerts;
    SessionFocuser focuser({ windows, scheduler, wait, clock, alerts, std::make_shared<PawletKit::ChildProcessRunner>(),
        PawletKit::currentEnvironment(), [] { return 7u; } });
    EXPECT_TRUE(focuser.focus({ waiting.session("elsewhere-session") }));
    EXPECT_TRUE(waitUntil([&] { return windows.activeWindow() == window; })) << "active: " << windows.activeWindow().value_or(0);
    int windowDesktop = -1;
    // Keeps the last desktop read, so a failure message can show where the window ended up.
    EXPECT_TRUE(waitUntil([&] { return (windowDesktop = desktopOf("get_desktop_for_window " + std::to_string(window))) == current; }))
        << "the window is on desktop " << windowDesktop << ", the user looks at " << current;
    // The user stays where they are.
    EXPECT_EQ(desktopOf("get_desktop"), current);
}
