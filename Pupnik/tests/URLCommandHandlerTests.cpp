#include "Pupnik/URLCommandHandler.hpp"

#include "Pupnik/DemoPlayer.hpp"
#include "Pupnik/tests/DebugDesk.hpp"
#include "app-core/URL.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace Pupnik;
using Pupnik::Tests::DebugDesk;
using PupnikCore::Clip;

namespace {

// The handler over a demo player that only records what it is asked to show, and the debug reports
// of a desk whose waiting sessions are the debug target the launch options name.
struct Handler {
    // The desk is built first because the demo player runs on its scheduler. The player's hooks
    // write into shown and liveShown, which are declared before it.
    explicit Handler(PawletKit::Environment const& environment = {}, std::optional<Clip> launchClip = std::nullopt)
        : desk(environment)
        , demo(desk.scheduler, launchClip, DemoPlayer::Hooks { [this](Clip clip) { shown.push_back(clip); }, [this] { ++liveShown; } })
    {
        // When the launch options name a debug waiting target, the desk's source reports that
        // target as waiting, so status reports list it.
        if (desk.options.debugWaitingTarget)
            desk.source.targets = { *desk.options.debugWaitingTarget };
    }

    // Every text must parse, since value() is taken without a check; all URLs reach the handler in
    // one call.
    void open(std::vector<std::string> const& texts) const
    {
        std::vector<PupnikCore::URL> urls;
        for (auto const& text : texts)
            urls.push_back(PupnikCore::URL::parse(text).value());
        handler.handle(urls);
    }

    DebugDesk desk;
    std::vector<Clip> shown;
    // How often the live state was asked for, which starts the engine driver where there is none.
    int liveShown { 0 };
    DemoPlayer demo;
    // Declared last, after the demo player and the desk whose reports it uses.
    URLCommandHandler handler { demo, desk.reports };
};

}

TEST(URLCommandHandler, DebugURLCommandsReport)
{
    struct Case {
        char const* name;
        PawletKit::Environment environment;
        char const* url;
        std::vector<std::string> lines;
    };
    PawletKit::Environment const waitingTarget { { "PUPNIK_DEBUG_WAITING_SID", "debug-session" }, { "PUPNIK_DEBUG_WAITING_PIDS", "999999" } };
    for (auto const& [name, environment, url, lines] : {
             Case { "cloud status without a publisher", {}, "pupnik://debug/cloud-status", { "[Pupnik] debug: cloud publisher absent (PUPNIK_NO_CLOUD)" } },
             Case { "status without waiting sessions", {}, "pupnik://debug/status", { "[Pupnik] debug: status line = " } },
             Case { "status with the debug waiting target", waitingTarget, "pupnik://debug/status",
                 { "[Pupnik] debug: status line = ",
                     "[Pupnik] debug: waiting sid=debug-session source=claude pids=[999999] names=[] tty=- cwd=- since=" } },
             // The target's process is gone, so no window can be placed.
             Case { "focus with no placeable target", waitingTarget, "pupnik://debug/focus-waiting",
                 { "[Pupnik] debug: status line = ", "[Pupnik] debug: waiting sid=debug-session ",
                     "[Pupnik] debug: nothing waiting / no locatable target" } },
         }) {
        SCOPED_TRACE(name);
        Handler h(environment);
        testing::internal::CaptureStderr();
        h.open({ url });
        // Lets anything queued on the desk's scheduler run before the log is read.
        h.desk.scheduler.advance(1);
        auto const log = testing::internal::GetCapturedStderr();
        std::vector<std::string> logged;
        // Splits the log at each newline; text after the last newline is not kept.
        for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            logged.push_back(log.substr(start, end - start));
        ASSERT_EQ(logged.size(), lines.size()) << log;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(logged[i].starts_with(lines[i])) << logged[i];
        }
        // Debug commands never show a demo clip.
        EXPECT_TRUE(h.shown.empty());
    }
}

TEST(URLCommandHandler, UnknownCommandsAndShortURLsChangeNothing)
{
    Handler h;
    // Opened before capturing, so only the later URLs' log lines are compared.
    h.open({ "pupnik://demo/walk" });
    testing::internal::CaptureStderr();
    h.open({ "pupnik://feed/dog", "pupnik://demo", "pupnik://demo/dance", "pupnik://debug/nothing" });
    auto const log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
        "[Pupnik] unknown url pupnik://feed/dog\n"
        "[Pupnik] unknown demo state in pupnik://demo/dance\n"
        "[Pupnik] unknown url pupnik://debug/nothing\n");
    EXPECT_EQ(h.demo.clip(), Clip::walk);
    // The walk was shown once, and none of the later URLs showed anything.
    EXPECT_EQ(h.shown, std::vector { Clip::walk });
}

TEST(URLCommandHandler, LeavingADemoReturnsToTheLaunchDemoClip)
{
    // The player starts with walk as its launch clip.
    Handler h({}, Clip::walk);
    h.open({ "pupnik://demo/happy" });
    EXPECT_EQ(h.shown.back(), Clip::happy);
    h.open({ "pupnik://demo/off" });
    EXPECT_EQ(h.demo.clip(), Clip::walk);
    EXPECT_EQ(h.shown.back(), Clip::walk);
    // Turning the demo off went back to the launch clip instead of asking for the live state.
    EXPECT_EQ(h.liveShown, 0) << "no engine driver is started";
}

TEST(URLCommandHandler, AURLDemoCancelsTheEndOfATimedOne)
{
    Handler h;
    double const seconds = 10;
    // Starts a run demo that is due to end after 10 s.
    h.demo.play(Clip::run, seconds);
    h.desk.scheduler.advance(5);
    h.open({ "pupnik://demo/walk" });
    // Moves past the time the run demo was due to end.
    h.desk.scheduler.advance(seconds);
    EXPECT_EQ(h.demo.clip(), Clip::walk) << "the URL demo cancelled the menu's end";
    // The cancelled end never asked for the live state.
    EXPECT_EQ(h.liveShown, 0);
}
