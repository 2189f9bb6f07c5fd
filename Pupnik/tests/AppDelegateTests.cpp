/*
 * Drives a whole AppDelegate through launch, state changes, clicks, approval answers, the menu,
 * saved settings, URL commands, sounds and cloud publishing. Each test uses a Launch: a private
 * folder with stored settings, a desktop made of fakes on a manual clock and scheduler, and the
 * delegate's launch sequence run as the program runs it. Tests move time with tick(), which
 * advances the clock and the scheduler together. They feed the driver through the support folder:
 * requests are written to the approvals store and hook events are appended to events.jsonl.
 * Outcomes are read from the recording surface, the scripted alerts, the fake window system,
 * captured stderr and the settings file.
 */
#include "PawletKit/ApprovalStore.hpp"
#include "PawletKit/SettingsInstaller.hpp"
#include "PawletKit/SpoolEvent.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/AppDelegate.hpp"
#include "Pupnik/OnboardingView.hpp"
#include "Pupnik/PetWindow/PetPanel.hpp"
#include "Pupnik/testing/RecordingSurface.hpp"
#include "Pupnik/tests/ScriptedAlertPresenter.hpp"
#include "app-core/ApprovalClickGuard.hpp"
#include "app-core/Localized.hpp"
#include "app-core/Localizer.hpp"
#include "platform/FileDefaultsStore.hpp"
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/Time/ClockText.hpp"
#include "platform/Time/SystemTimeZone.hpp"
#include "platform/testing/Desktop/FakeScreens.hpp"
#include "platform/testing/FakeAudioOutput.hpp"
#include "platform/testing/FakeCloudDatabase.hpp"
#include "platform/testing/FakeWindowSystem.hpp"
#include "platform/testing/ManualClock.hpp"
#include "platform/testing/ManualScheduler.hpp"
#include "platform/testing/ManualWorkQueue.hpp"
#include "shared/CloudKitTransport.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Pupnik;
using PawletKit::Gait;
using PawletKit::Mood;
using PawletKit::PawletState;
using PupnikCore::Clip;

namespace {

// Every field but gait and mood keeps PawletState's default, so the states in the tables differ
// only where a test means them to.
PawletState stateOf(Gait gait, Mood mood)
{
    PawletState state;
    state.gait = gait;
    state.mood = mood;
    return state;
}

// isMuted reads the field on each call, so a test can flip what the delegate learns between two
// reports.
class SettableMute final : public Platform::OutputMuteQuery {
public:
    bool isMuted() override { return muted; }
    bool muted { false };
};

// A delegate launched on fakes in a folder of its own: settings, support folder and coding agent's
// settings all inside it; the clock is the real time of day, so the mailbox's age limits apply.
class Launch {
public:
    // beforeLaunch runs once the folder is laid out, before the delegate is made.
    explicit Launch(PawletKit::Environment extra = {}, nlohmann::json storedSettings = nlohmann::json::object(),
        std::function<void(Launch&)> const& beforeLaunch = {})
    {
        // Every path the delegate may write to points into the temporary folder. Onboarding and
        // cloud publishing are off unless the test's extra entries, copied over these below, turn
        // them back on.
        environment = {
            { "HOME", (folder.path() / "home").string() },
            { "XDG_CONFIG_HOME", (folder.path() / "config").string() },
            { "PUPNIK_SUPPORT_DIR", (folder.path() / "support").string() },
            { "PUPNIK_CLAUDE_SETTINGS", (folder.path() / "claude.json").string() },
            { "PUPNIK_CODEX_SESSIONS_DIR", (folder.path() / "codex").string() },
            { "PUPNIK_SKIP_ONBOARDING", "1" },
            { "PUPNIK_NO_CLOUD", "1" },
        };
        for (auto const& [name, value] : extra)
            environment[name] = value;
        // The machine's own agent processes must not move this pet.
        storedSettings["pet.sourceProcess"] = false;
        // The settings are written under the suite the delegate will read: the test's
        // PUPNIK_DEFAULTS_SUITE if it gives one, else the standard suite. They are written before
        // the delegate exists, so launch loads them.
        std::string suite = environment.contains("PUPNIK_DEFAULTS_SUITE") ? environment["PUPNIK_DEFAULTS_SUITE"] : std::string(AppDelegate::standardSuite);
        std::filesystem::create_directories(folder.path() / "config" / "Pupnik");
        TestSupport::writeFile(folder.path() / "config" / "Pupnik" / (suite + ".json"), storedSettings.dump());

        AppDelegate::Desktop desktop;
        // Starts at the real time of day. The raw pointers kept here point into objects the
        // delegate owns, and they stay usable while the delegate lives.
        auto ownedClock = std::make_unique<Platform::ManualClock>(PawletKit::Date::now().secondsSince1970);
        clock = ownedClock.get();
        desktop.clock = std::move(ownedClock);
        auto ownedScheduler = std::make_unique<Platform::ManualScheduler>();
        scheduler = ownedScheduler.get();
        desktop.scheduler = std::move(ownedScheduler);
        desktop.screens = std::make_unique<Platform::FakeScreens>(
            std::vector<Platform::Screens::Screen> { { { 0, 0, 1280, 800 }, { 0, 40, 1280, 760 } } });
        // Called when the delegate makes its pet window. It makes a real PetPanel when the test
        // asked for one; otherwise it makes a recording surface and keeps its pointer for the
        // assertions.
        desktop.makePanel = [this]() -> std::unique_ptr<PetSurface> {
            if (realPetWindow)
                return std::make_unique<PetPanel>();
            auto owned = std::make_unique<RecordingSurface>();
            surface = owned.get();
            return owned;
        };
        auto ownedAlerts = std::make_unique<ScriptedAlertPresenter>();
        alerts = ownedAlerts.get();
        desktop.alerts = std::move(ownedAlerts);
        auto ownedWindows = std::make_unique<Platform::FakeWindowSystem>();
        windows = ownedWindows.get();
        desktop.windows = std::move(ownedWindows);
        desktop.audio = std::make_unique<Platform::FakeAudioOutput>(audio);
        desktop.outputMute = outputMute;
        // Publishing starts only where a test lets it (PUPNIK_NO_CLOUD off), into the support folder.
        desktop.cloudEntitled = true;
        // Runs after the folder is laid out but before the tray, the cloud and the delegate are
        // set up. It can therefore still change realPetWindow, trayIcon, cloud or launchURLs, and
        // write files the launch will read.
        if (beforeLaunch)
            beforeLaunch(*this);
        desktop.trayAvailable = trayIcon.has_value();
        if (trayIcon)
            desktop.trayIconGeometry = [this] { return *trayIcon; };
        if (cloud) {
            desktop.cloudDatabase = cloud;
            // Each cloud queue the delegate asks for runs on the manual clock and only when the
            // test runs it. cloudQueue keeps the last one made.
            desktop.makeCloudQueue = [this] {
                auto owned = std::make_unique<Platform::ManualWorkQueue>(clock);
                cloudQueue = owned.get();
                return owned;
            };
        }
        // The options' launch date is the manual clock's time, so dates derived at launch agree
        // with later ticks.
        LaunchOptions options(environment, PawletKit::Date::fromSeconds(clock->now()), folder.path());
        delegate = std::make_unique<AppDelegate>(std::move(options), environment, std::move(desktop));
        // The same order as the program's: will-finish, then the URLs, then did-finish. URLs given
        // here therefore wait in the queue until launch completes.
        delegate->applicationWillFinishLaunching();
        if (!launchURLs.empty())
            delegate->openURLs(launchURLs);
        delegate->applicationDidFinishLaunching();
    }

    std::filesystem::path support() const { return folder.path() / "support"; }

    // A request of this session from a live process (the test itself), so no sweep takes it.
    std::string postRequest(std::string const& sessionId)
    {
        // The hook pid is this live test process and the request expires 100 s after the manual
        // clock's now, so sweeps keep it pending through any test's few ticks.
        PawletKit::ApprovalRequest request;
        request.id = PawletKit::ApprovalStore::newId();
        request.tool = "Bash";
        request.sessionId = sessionId;
        request.hookPid = ::getpid();
        request.createdAt = clock->now();
        request.expiresAt = clock->now() + 100;
        EXPECT_TRUE(PawletKit::ApprovalStore(support() / "approvals").write(request));
        return request.id;
    }

    void appendEvent(std::string const& name, std::string const& sessionId, std::optional<std::string> matcher = std::nullopt)
    {
        PawletKit::JSON::Value input = PawletKit::JSON::Object { { "session_id", sessionId }, { "cwd", "/tmp/project" } };
        // Appends one hook event line, stamped with the manual clock, to the spool file the driver
        // reads on its next tick; cwd is always /tmp/project.
        std::ofstream(support() / "events.jsonl", std::ios::app) << PawletKit::SpoolEvent::make(name, matcher, &input, clock->now()).jsonLine();
    }

    void tick()
    {
        // Both move by one driver tick, so the driver's scheduled run fires once and sees the
        // clock one tick later.
        clock->advance(EngineDriver::tickInterval);
        scheduler->advance(EngineDriver::tickInterval);
    }

    TestSupport::TemporaryDirectory folder;
    PawletKit::Environment environment;
    // Opened while the application launches, as program arguments are.
    std::vector<std::string> launchURLs;
    Platform::ManualClock* clock = nullptr;
    Platform::ManualScheduler* scheduler = nullptr;
    RecordingSurface* surface = nullptr;
    // Set before launch: the pet is the real window, whose view reads the mouse; surface stays null.
    bool realPetWindow = false;
    // Set before launch: the icon is put into a tray, where it takes this place on the screen.
    std::optional<QRect> trayIcon;
    // Answers every alert with its first button.
    ScriptedAlertPresenter* alerts = nullptr;
    // A desktop without windows until a test adds some.
    Platform::FakeWindowSystem* windows = nullptr;
    // What the pet's sounds did; they play nowhere.
    std::shared_ptr<Platform::FakeAudioOutput::Record> audio = std::make_shared<Platform::FakeAudioOutput::Record>();
    // Whether the system output is silent, as the test sets it.
    std::shared_ptr<SettableMute> outputMute = std::make_shared<SettableMute>();
    // Set before launch (with PUPNIK_NO_CLOUD off), the publisher saves into it from a queue that
    // runs only when the test says, moving the delegate's clock with it.
    std::shared_ptr<Platform::FakeCloudDatabase> cloud;
    Platform::ManualWorkQueue* cloudQueue = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};

QMouseEvent click()
{
    // A left release at (10,10) with no button still held, as the click handler gets it when a
    // plain click ends.
    return QMouseEvent(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

}

TEST(AppDelegateLaunch, LiveLaunchRunsTheDriverAndShowsItsFirstState)
{
    Launch launch;
    ASSERT_NE(launch.delegate->pet(), nullptr);
    ASSERT_NE(launch.delegate->driver(), nullptr);
    // The driver runs live. Process watching is off because the fixture stores pet.sourceProcess
    // as false.
    EXPECT_TRUE(launch.delegate->driver()->isRunning());
    EXPECT_FALSE(launch.delegate->driver()->processEnabled);
    EXPECT_TRUE(launch.delegate->sawFirstState());
    // Nothing has happened yet: the pet sleeps, which is idle at half speed.
    EXPECT_EQ(launch.delegate->pet()->choice().clip, Clip::idle);
    EXPECT_EQ(launch.delegate->pet()->choice().rate, 0.5);
    // Ready because did-finish-launching has run, so URLs opened from now on are handled at once.
    EXPECT_TRUE(launch.delegate->urlQueue().isReady());
    ASSERT_NE(launch.delegate->connector(), nullptr);
    // The connector's settings file is the one PUPNIK_CLAUDE_SETTINGS named.
    EXPECT_EQ(launch.delegate->connector()->settingsFile(), launch.folder.path() / "claude.json");
}

TEST(AppDelegateLaunch, DemoClipPlaysWithoutDriver)
{
    struct Case {
        char const* name;
        Clip clip;
    };
    // A demo state in the environment replaces the driver altogether, and its clip plays at full
    // rate, unlike the sleeping live pet's half rate.
    for (auto const& [name, clip] : { Case { "walk", Clip::walk }, Case { "sick", Clip::sick }, Case { "poop", Clip::poop } }) {
        SCOPED_TRACE(name);
        Launch launch(PawletKit::Environment { { "PUPNIK_DEMO_STATE", name } });
        EXPECT_EQ(launch.delegate->driver(), nullptr);
        EXPECT_EQ(launch.delegate->demoClip(), clip);
        EXPECT_EQ(launch.delegate->pet()->choice().clip, clip);
        EXPECT_EQ(launch.delegate->pet()->choice().rate, 1.0);
        EXPECT_FALSE(launch.surface->tip) << "a demo of a waiting pet says nothing about waiting";
    }
}

TEST(AppDelegateLaunch, SettingsComeFromTheSuiteAndTheDemoSkinIsNotSaved)
{
    // The suite renames the settings file to try.out.json. The demo skin overrides the stored skin
    // for this run only.
    Launch launch({ { "PUPNIK_DEFAULTS_SUITE", "try.out" }, { "PUPNIK_DEMO_SKIN", "ink" } }, { { "pet.height", 128 }, { "pet.skin", "pixel" } });
    EXPECT_EQ(launch.delegate->pet()->settings().height, 128);
    EXPECT_EQ(launch.delegate->pet()->settings().skin, PupnikCore::Skin::ink);
    // The store still holds the file's skin, and nothing was written under the standard suite's
    // name.
    EXPECT_EQ(launch.delegate->defaults().string(PupnikCore::PetSettings::Key::skin), "pixel");
    EXPECT_FALSE(std::filesystem::exists(launch.folder.path() / "config" / "Pupnik" / "com.ardlow.pupnik.json"));
}

TEST(AppDelegateLaunch, ShutdownStopsTheDriverAndSavesThePlace)
{
    Launch launch;
    // x is removed first, so finding it again after termination shows that the shutdown wrote the
    // roamer's place.
    launch.delegate->defaults().remove(PupnikCore::PetSettings::Key::x);
    launch.delegate->applicationWillTerminate();
    EXPECT_FALSE(launch.delegate->driver()->isRunning());
    EXPECT_EQ(launch.delegate->defaults().number(PupnikCore::PetSettings::Key::x), launch.delegate->pet()->roamer().x);
}

TEST(AppDelegateStates, EachStateSetsTheClipOnlyWhenClipOrRateChanges)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    // The start's clip is read a frame per tick; the states come once it is whole.
    for (int tick = 0; tick < 600 && delegate.pet()->frames().empty(); ++tick) {
        launch.clock->advance(PetController::tickInterval);
        launch.scheduler->advance(PetController::tickInterval);
    }
    ASSERT_FALSE(delegate.pet()->frames().empty());
    struct Step {
        PawletState state;
        Clip clip;
        double rate;
        bool applied;
    };
    // The first step repeats the sleeping state launch already shows, and the third repeats the
    // second, so neither puts a new image on the surface. Run with a hungry mood shows the hungry
    // clip, and a poop mood shows the poop clip, whatever the gait.
    std::vector<Step> const steps {
        { stateOf(Gait::sleep, Mood::normal), Clip::idle, 0.5, false },
        { stateOf(Gait::idle, Mood::normal), Clip::idle, 1.0, true },
        { stateOf(Gait::idle, Mood::normal), Clip::idle, 1.0, false },
        { stateOf(Gait::walk, Mood::normal), Clip::walk, 1.0, true },
        { stateOf(Gait::run, Mood::hungry), Clip::hungry, 1.0, true },
        { stateOf(Gait::idle, Mood::poop), Clip::poop, 1.0, true },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        int const shownBefore = launch.surface->imagesShown;
        delegate.handleState(steps[i].state);
        EXPECT_EQ(delegate.lastState(), steps[i].state);
        EXPECT_EQ(delegate.pet()->choice().clip, steps[i].clip);
        EXPECT_EQ(delegate.pet()->choice().rate, steps[i].rate);
        // A rise in the images-shown counter is what tells whether the step applied a clip.
        EXPECT_EQ(launch.surface->imagesShown > shownBefore, steps[i].applied);
        EXPECT_FALSE(delegate.pet()->movementPaused);
    }
}

TEST(AppDelegateStates, DemoKeepsItsClipWhileLiveStatesAreRemembered)
{
    Launch launch(PawletKit::Environment { { "PUPNIK_DEMO_STATE", "happy" } });
    auto const walking = stateOf(Gait::walk, Mood::poop);
    // The live state is stored even though the demo keeps the pet. The demo also shows no waiting
    // tooltip.
    launch.delegate->handleState(walking);
    EXPECT_EQ(launch.delegate->lastState(), walking);
    EXPECT_EQ(launch.delegate->pet()->choice().clip, Clip::happy);
    EXPECT_FALSE(launch.surface->tip);
}

TEST(AppDelegateStates, TooltipTellsWaitingFromApprovalOutsideDiscreetMode)
{
    struct Case {
        char const* name;
        bool discreet;
        bool request;
        std::optional<std::string> key;
    };
    // A waiting notification and a pending request both show the poop clip. The tooltip tells
    // which of the two it is, and discreet mode shows no tooltip at all.
    for (auto const& [name, discreet, request, key] : {
             Case { "waiting", false, false, "pet.tooltip.waiting" },
             Case { "approval", false, true, "pet.tooltip.approval" },
             Case { "discreet", true, true, std::nullopt },
         }) {
        SCOPED_TRACE(name);
        Launch launch({}, { { "pet.discreet", discreet } });
        if (request)
            launch.postRequest("session-a");
        else
            launch.appendEvent("Notification", "session-a", "permission_prompt");
        // One tick lets the driver read the event or the request.
        launch.tick();
        EXPECT_EQ(launch.delegate->pet()->choice().clip, Clip::poop);
        EXPECT_EQ(launch.surface->tip, key ? std::optional(PupnikCore::localized(*key)) : std::nullopt);
    }
}

// The driver is stored only once its first tick has run, so that first state never announces a
// request, not even one left waiting from an earlier run; the next tick does.
TEST(AppDelegateStates, TheDriversFirstStateArrivesBeforeTheDriverIsStored)
{
    // The request is written before the delegate exists, so the driver's very first run already
    // sees it.
    Launch launch({}, { { "pet.discreet", false } }, [](Launch& launch) { launch.postRequest("session-a"); });
    ASSERT_NE(launch.delegate->driver(), nullptr);
    EXPECT_EQ(launch.delegate->pet()->choice().clip, Clip::poop);
    EXPECT_EQ(launch.surface->tip, PupnikCore::localized("pet.tooltip.waiting"));
    launch.tick();
    EXPECT_EQ(launch.surface->tip, PupnikCore::localized("pet.tooltip.approval"));
}

TEST(AppDelegateClicks, PendingRequestWinsOverWaitingSessionsExceptInDemo)
{
    struct Case {
        char const* name;
        PawletKit::Environment environment;
        bool request;
        bool waitingSession;
        AppDelegate::ClickRoad road;
    };
    // A pending request sends the click to the approval popover. A waiting session alone leads to
    // the menu here, because the fake window system has no window for it to bring forward. During
    // a demo a pending request is not offered either.
    for (auto const& [name, environment, request, waitingSession, road] : {
             Case { "request and waiting session", {}, true, true, AppDelegate::ClickRoad::approvalPopover },
             Case { "nothing placeable", {}, false, true, AppDelegate::ClickRoad::menu },
             Case { "nothing at all", {}, false, false, AppDelegate::ClickRoad::menu },
             Case { "request during a demo", { { "PUPNIK_DEMO_STATE", "walk" } }, true, false, AppDelegate::ClickRoad::menu },
         }) {
        SCOPED_TRACE(name);
        Launch launch(environment);
        if (request)
            launch.postRequest("session-a");
        if (waitingSession)
            launch.appendEvent("Notification", "session-b", "permission_prompt");
        launch.tick();
        auto event = click();
        EXPECT_EQ(launch.delegate->handlePetClick(event), road);
        // The popover is shown exactly when the click took its road.
        EXPECT_EQ(launch.delegate->approvalPopover().isShown(), road == AppDelegate::ClickRoad::approvalPopover);
    }
}

// Clicks on the pet as the user makes them: a press and a release delivered to the pet's view, which
// tells a click from a drag before the delegate picks the road.
TEST(AppDelegateClicks, APressAndReleaseOnThePetOpenThePopoverOnlyForALeftClickWhileARequestWaits)
{
    struct Case {
        char const* name;
        bool request;
        Qt::MouseButton button;
        bool popover;
        bool menu;
    };
    for (auto const& c : {
             Case { "left click, request waiting", true, Qt::LeftButton, true, false },
             Case { "left click, nothing pending", false, Qt::LeftButton, false, true },
             Case { "right click, request waiting", true, Qt::RightButton, false, true },
         }) {
        SCOPED_TRACE(c.name);
        // Only the real pet window's view turns a press and a release into a click, so this test
        // needs it.
        Launch launch({}, {}, [](Launch& launch) { launch.realPetWindow = true; });
        auto& delegate = *launch.delegate;
        if (c.request)
            launch.postRequest("asking");
        launch.tick();
        ASSERT_EQ(delegate.pendingApprovals().size(), c.request ? 1u : 0u);

        PetView* view = delegate.pet()->view();
        ASSERT_NE(view, nullptr);
        // Press and release land on the view's centre 120 ms apart at the same point, so the view
        // treats them as a click and not a drag.
        QPointF const local(view->width() / 2.0, view->height() / 2.0);
        QPointF const global = view->mapToGlobal(local);
        for (auto [type, held, milliseconds] : { std::tuple { QEvent::MouseButtonPress, Qt::MouseButtons(c.button), 10'000ULL },
                 std::tuple { QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton), 10'120ULL } }) {
            QMouseEvent event(type, local, local, global, c.button, held, Qt::NoModifier);
            event.setTimestamp(milliseconds);
            QCoreApplication::sendEvent(view, &event);
        }

        EXPECT_EQ(delegate.approvalPopover().isShown(), c.popover);
        EXPECT_EQ(delegate.approvalPopoverWindow().isVisible(), c.popover);
        EXPECT_EQ(delegate.menuBar()->menu()->isVisible(), c.menu);
        // Hidden so the next case starts with the menu closed.
        delegate.menuBar()->menu()->hide();
    }
}

// The session's process owns a window: a click brings it forward, the popover's terminal button
// too, and the menu names its application while an agent waits.
TEST(AppDelegateClicks, AWaitingSessionsWindowIsBroughtForwardAndNamed)
{
    // The debug variables name a waiting session whose pid is 4242, the owner of the xterm window
    // below. Firefox starts active, so a change to the xterm window shows that it was brought
    // forward.
    Launch launch(PawletKit::Environment { { "PUPNIK_DEBUG_WAITING_SID", "debug-session" }, { "PUPNIK_DEBUG_WAITING_PIDS", "4242" } });
    auto& windows = *launch.windows;
    windows.managed.push_back({ 0x4242, 4242, "xterm", "XTerm", "agent", true, false, 1 });
    windows.managed.push_back({ 0x9000, 9000, "firefox", "firefox", "news", true, false, 2 });
    windows.active = 0x9000;
    launch.appendEvent("Notification", "session-b", "permission_prompt");
    launch.tick();
    EXPECT_EQ(launch.delegate->makeMenuModel().waitingAppName, "XTerm");

    auto event = click();
    EXPECT_EQ(launch.delegate->handlePetClick(event), AppDelegate::ClickRoad::sessionFocus);
    // The focus is done from the scheduler, so advancing it lets the focus run before the check.
    launch.scheduler->advance(1);
    EXPECT_EQ(windows.active, 0x4242u);

    windows.active = 0x9000;
    PawletKit::ApprovalRequest request;
    request.sessionId = "no-such-session";
    // A request of an unknown session still goes to the debug session's window. The fake recorded
    // two focus requests in all, one for each path.
    launch.delegate->openTerminal(request);
    launch.scheduler->advance(1);
    EXPECT_EQ(windows.active, 0x4242u);
    EXPECT_EQ(windows.sent.size(), 2u);
}

TEST(AppDelegateApprovals, ClickOpensThePopoverWhoseButtonsAnswerOnlyAfterTheSettleWindow)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    std::string const id = launch.postRequest("asking");
    launch.tick();
    auto event = click();
    ASSERT_EQ(delegate.handlePetClick(event), AppDelegate::ClickRoad::approvalPopover);
    ASSERT_TRUE(delegate.approvalPopoverWindow().isVisible());
    EXPECT_EQ(delegate.approvalPopover().selectedID(), id);

    // The second half of a double click lands on the button at once and must not allow.
    PawletKit::ApprovalStore store(launch.support() / "approvals");
    // Clicked without moving the clock, so the button is still inside the settle window.
    delegate.approvalPopoverWindow().allowButton()->click();
    EXPECT_FALSE(store.readReply(id));
    EXPECT_TRUE(delegate.approvalPopover().isShown());

    // Once the clock has passed the settle window, the same button answers, closes the popover and
    // clears the pending list.
    launch.clock->advance(PupnikCore::ApprovalClickGuard::settleWindow);
    delegate.approvalPopoverWindow().allowButton()->click();
    EXPECT_EQ(store.readReply(id), PawletKit::ApprovalDecision::allow);
    EXPECT_FALSE(delegate.approvalPopover().isShown());
    EXPECT_TRUE(delegate.pendingApprovals().empty());
}

TEST(AppDelegateApprovals, TwoRequestsAreAnsweredOneAfterTheOtherInOnePopover)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    std::string const first = launch.postRequest("one");
    std::string const second = launch.postRequest("two");
    launch.tick();
    ASSERT_EQ(delegate.pendingApprovals().size(), 2u);
    auto event = click();
    delegate.handlePetClick(event);
    // No order of the two requests is assumed; the second is derived from whichever the popover
    // shows first.
    std::string const shownFirst = *delegate.approvalPopover().selectedID();
    std::string const shownSecond = shownFirst == first ? second : first;

    PawletKit::ApprovalStore store(launch.support() / "approvals");
    launch.clock->advance(PupnikCore::ApprovalClickGuard::settleWindow);
    delegate.approvalPopoverWindow().denyButton()->click();
    EXPECT_EQ(store.readReply(shownFirst), PawletKit::ApprovalDecision::deny);
    // The driver's shortened list moved the popover on to the other request, which settles anew.
    EXPECT_TRUE(delegate.approvalPopover().isShown());
    EXPECT_EQ(delegate.approvalPopover().selectedID(), shownSecond);
    // With one request left, the list box is hidden.
    EXPECT_FALSE(delegate.approvalPopoverWindow().listBox()->isVisibleTo(&delegate.approvalPopoverWindow()));
    // The request now shown started its own settle window, so an immediate click answers nothing.
    delegate.approvalPopoverWindow().allowButton()->click();
    EXPECT_FALSE(store.readReply(shownSecond));

    launch.clock->advance(PupnikCore::ApprovalClickGuard::settleWindow);
    delegate.approvalPopoverWindow().allowButton()->click();
    EXPECT_EQ(store.readReply(shownSecond), PawletKit::ApprovalDecision::allow);
    EXPECT_FALSE(delegate.approvalPopover().isShown());
}

TEST(AppDelegateApprovals, PetStandsStillWhileThePopoverIsShownAndAWithdrawnRequestClosesIt)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    std::string const id = launch.postRequest("asking");
    launch.tick();
    EXPECT_FALSE(delegate.pet()->movementPaused);
    auto event = click();
    delegate.handlePetClick(event);
    // The pause follows the popover at the next state, not at the click.
    EXPECT_FALSE(delegate.pet()->movementPaused);
    launch.tick();
    EXPECT_TRUE(delegate.pet()->movementPaused);

    // The coding agent took the request back: the driver's next list is empty and closes the popover.
    PawletKit::ApprovalStore(launch.support() / "approvals").remove(id);
    launch.tick();
    EXPECT_FALSE(delegate.approvalPopover().isShown());
    // The pause lasts one tick past the popover's closing and lifts at the next state.
    launch.tick();
    EXPECT_FALSE(delegate.pet()->movementPaused);
}

// The language is changed from the menu while a request waits in the open popover: its buttons
// read in the new language at once, not only when the next request is shown.
TEST(AppDelegateApprovals, ALanguageChangeRelabelsTheOpenPopoversButtons)
{
    Launch launch(PawletKit::Environment { { "LANGUAGE", "en" }, { "LANG", "en_US.UTF-8" } });
    auto& delegate = *launch.delegate;
    launch.postRequest("asking");
    launch.tick();
    ASSERT_EQ(delegate.handlePetClick(click()), AppDelegate::ClickRoad::approvalPopover);
    auto& window = delegate.approvalPopoverWindow();
    ASSERT_TRUE(window.isVisible());
    // Read in the order deny, terminal, allow.
    auto labels = [&] {
        return std::vector<std::string> { window.denyButton()->text().toStdString(), window.terminalButton()->text().toStdString(),
            window.allowButton()->text().toStdString() };
    };
    auto const english = labels();

    delegate.setLanguage(PupnikCore::Language::de);
    auto const german = labels();
    EXPECT_TRUE(window.isVisible());
    // Following the system again gives English, from the LANGUAGE variable set at launch.
    delegate.setLanguage(std::nullopt);
    auto const englishAgain = labels();

    EXPECT_EQ(german, (std::vector<std::string> { "Ablehnen", "Terminal öffnen", "Erlauben" }));
    EXPECT_EQ(englishAgain, english);
}

// While the popover is open it holds the pointer: a click anywhere else comes to it, and it
// closes. A click on the tray icon, or a right click on the pet, must still open the menu, at once,
// as it does with the popover closed; other clicks outside only close the popover.
TEST(AppDelegateApprovals, AClickOnTheTrayIconOrARightClickOnThePetWhileThePopoverIsOpenOpensTheMenu)
{
    // A tray at the top right, away from the pet and the popover over it.
    QRect const icon(1240, 4, 24, 24);
    // Where the press lands: on the tray icon, one pixel left of it, inside the popover, or on the
    // pet.
    enum class Where { icon,
        besideIcon,
        popover,
        pet };
    struct Case {
        char const* name;
        Where where;
        Qt::MouseButton button;
        bool popover;
        bool menu;
    };
    for (auto const& c : {
             Case { "right click on the icon", Where::icon, Qt::RightButton, false, true },
             Case { "left click on the icon", Where::icon, Qt::LeftButton, false, true },
             Case { "middle click on the icon", Where::icon, Qt::MiddleButton, false, false },
             Case { "right click beside the icon", Where::besideIcon, Qt::RightButton, false, false },
             Case { "right click in the popover", Where::popover, Qt::RightButton, true, false },
             Case { "right click on the pet", Where::pet, Qt::RightButton, false, true },
             Case { "left click on the pet", Where::pet, Qt::LeftButton, false, false },
         }) {
        SCOPED_TRACE(c.name);
        Launch launch({}, {}, [&](Launch& launch) {
            // Setting trayIcon before launch makes the delegate create a status item at that
            // rectangle.
            launch.trayIcon = icon;
            // The real window reads the pointer; the recording one stands nowhere on the screen.
            launch.realPetWindow = c.where == Where::pet;
        });
        auto& delegate = *launch.delegate;
        ASSERT_NE(delegate.menuBar()->statusItem(), nullptr);
        launch.postRequest("asking");
        launch.tick();
        ASSERT_EQ(delegate.handlePetClick(click()), AppDelegate::ClickRoad::approvalPopover);
        auto& window = delegate.approvalPopoverWindow();
        ASSERT_TRUE(window.isVisible());
        ASSERT_FALSE(window.geometry().intersects(icon));
        QWidget const* petView = delegate.pet()->view();

        QPoint global;
        switch (c.where) {
        case Where::icon:
            // A left click is tried at the icon's top-left corner and other buttons at its centre,
            // so both an edge and the middle count as on the icon.
            global = c.button == Qt::LeftButton ? icon.topLeft() : icon.center();
            break;
        case Where::besideIcon:
            // One pixel left of the icon's top-left corner, just outside it.
            global = icon.topLeft() - QPoint(1, 0);
            break;
        case Where::popover:
            global = window.geometry().center();
            break;
        case Where::pet:
            ASSERT_TRUE(petView && petView->isVisible());
            global = petView->mapToGlobal(petView->rect().center());
            ASSERT_FALSE(window.geometry().contains(global));
            break;
        }
        // The press is sent to the popover window, which holds the pointer, at the global point
        // mapped into its coordinates. The popover must find out for itself where the press really
        // landed.
        QPointF const local = window.mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, local, QPointF(global), c.button, c.button, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);

        EXPECT_EQ(delegate.approvalPopover().isShown(), c.popover);
        EXPECT_EQ(delegate.menuBar()->menu()->isVisible(), c.menu);
        if (c.menu) {
            EXPECT_FALSE(delegate.menuBar()->rows().statusLine->text().isEmpty()) << "the menu shows a fresh model";
        }
        // The request still waits, whatever closed the popover.
        EXPECT_EQ(delegate.pendingApprovals().size(), 1u);
        // Menu and popover are closed so no window outlives the case.
        delegate.menuBar()->menu()->hide();
        window.close();
    }
}

TEST(AppDelegateApprovals, TerminalButtonClosesThePopoverAtOnce)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    std::string const id = launch.postRequest("asking");
    launch.tick();
    auto event = click();
    delegate.handlePetClick(event);
    delegate.approvalPopoverWindow().terminalButton()->click();
    EXPECT_FALSE(delegate.approvalPopover().isShown());
    // Opening the terminal answers nothing: no reply is written and the request stays pending.
    EXPECT_FALSE(PawletKit::ApprovalStore(launch.support() / "approvals").readReply(id));
    EXPECT_EQ(delegate.pendingApprovals().size(), 1u);
}

TEST(AppDelegateClicks, WaitingTargetsPutTheDebugTargetFirstAndLeaveTheEngineOutOfDemos)
{
    PawletKit::Environment const debugTarget { { "PUPNIK_DEBUG_WAITING_SID", "debug-session" } };
    struct Case {
        char const* name;
        PawletKit::Environment environment;
        std::vector<std::string> sids;
    };
    auto withDemo = debugTarget;
    withDemo["PUPNIK_DEMO_STATE"] = "idle";
    for (auto const& [name, environment, sids] : {
             // The busy session, which only submitted a prompt, is never a target. A debug target
             // comes before the live ones, and a demo keeps only the debug target.
             Case { "live", {}, { "waiting" } },
             Case { "live with a debug target", debugTarget, { "debug-session", "waiting" } },
             Case { "demo", withDemo, { "debug-session" } },
         }) {
        SCOPED_TRACE(name);
        Launch launch(environment);
        launch.appendEvent("UserPromptSubmit", "busy");
        launch.appendEvent("Notification", "waiting", "permission_prompt");
        launch.tick();
        std::vector<std::string> found;
        for (auto const& target : launch.delegate->waitingTargets())
            found.push_back(target.sid);
        EXPECT_EQ(found, sids);
    }
}

TEST(AppDelegateApprovals, AnswerReachesTheMailboxOnceAndTheTerminalGoesToTheRequestsSession)
{
    Launch launch;
    // Two sessions wait, but the request belongs to "asking".
    launch.appendEvent("Notification", "other", "permission_prompt");
    launch.appendEvent("Notification", "asking", "permission_prompt");
    std::string const id = launch.postRequest("asking");
    launch.tick();
    ASSERT_EQ(launch.delegate->pendingApprovals().size(), 1u);

    PawletKit::ApprovalRequest request = launch.delegate->pendingApprovals().front();
    // The request's own session gives the single terminal target. A session that is not waiting
    // falls back to every waiting one, two here.
    auto targets = launch.delegate->terminalTargets(request);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front().sid, "asking");
    request.sessionId = "gone";
    EXPECT_EQ(launch.delegate->terminalTargets(request).size(), 2u);

    PawletKit::ApprovalStore store(launch.support() / "approvals");
    // The answer is written as the reply and also drops the request from the pending list at once.
    launch.delegate->answerApproval(id, PawletKit::ApprovalDecision::deny);
    EXPECT_EQ(store.readReply(id), PawletKit::ApprovalDecision::deny);
    EXPECT_TRUE(launch.delegate->pendingApprovals().empty());

    // A second answer for a request that is gone changes nothing.
    store.remove(id);
    launch.delegate->answerApproval(id, PawletKit::ApprovalDecision::allow);
    EXPECT_FALSE(store.readReply(id));
}

namespace {

QMouseEvent rightClick()
{
    // Unlike click(), the global point (40,50) differs from the local one.
    return QMouseEvent(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(40, 50), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
}

nlohmann::json savedSettings(Launch const& launch)
{
    // The file under the standard suite's name, which holds what the delegate has saved.
    return nlohmann::json::parse(TestSupport::readFile(launch.folder.path() / "config" / "Pupnik" / "com.ardlow.pupnik.json"));
}

}

TEST(AppDelegateMenu, WithoutATrayThePetsClicksOpenTheMenuWithAFreshModel)
{
    // Discreet mode would show the application's name whatever the state.
    Launch launch({}, { { "pet.discreet", false } });
    auto* menuBar = launch.delegate->menuBar();
    ASSERT_NE(menuBar, nullptr);
    // No tray was given before launch, so there is no status item, and the pet's clicks are the
    // only way to the menu.
    EXPECT_EQ(menuBar->statusItem(), nullptr);

    launch.delegate->handleState(stateOf(Gait::run, Mood::normal));
    launch.delegate->showPetContextMenu(rightClick());
    EXPECT_TRUE(menuBar->menu()->isVisible());
    auto const running = menuBar->rows().statusLine->text();
    // The status line is filled from the state handled just before the menu opened.
    EXPECT_FALSE(running.isEmpty());
    menuBar->menu()->hide();

    // A left click with nothing pending and no session to bring forward falls back to the menu,
    // which shows the state of this moment, not the one of its last opening.
    launch.delegate->handleState(stateOf(Gait::idle, Mood::hungry));
    EXPECT_EQ(launch.delegate->handlePetClick(click()), AppDelegate::ClickRoad::menu);
    EXPECT_TRUE(menuBar->menu()->isVisible());
    EXPECT_NE(menuBar->rows().statusLine->text(), running);
    menuBar->menu()->hide();
}

TEST(AppDelegateMenu, BadgeFollowsTheMoodAndDiscreetModeAtOnce)
{
    struct Case {
        char const* name;
        Mood mood;
        bool discreet;
        bool badge;
    };
    // Hungry and waiting moods show the badge and normal does not. Discreet mode hides it.
    for (auto const& c : { Case { "hungry", Mood::hungry, false, true }, Case { "waiting", Mood::poop, false, true },
             Case { "normal", Mood::normal, false, false }, Case { "hungry discreet", Mood::hungry, true, false },
             Case { "waiting discreet", Mood::poop, true, false } }) {
        SCOPED_TRACE(c.name);
        Launch launch({}, { { "pet.discreet", c.discreet } });
        launch.delegate->handleState(stateOf(Gait::idle, c.mood));
        EXPECT_EQ(launch.delegate->menuBar()->badgeShown(), c.badge);
        // Switching discreet mode shows the same mood again with the other setting.
        launch.delegate->toggleDiscreet();
        // After the toggle, discreet mode is the opposite of before, so the badge shows only for a
        // non-normal mood that was discreet at first.
        EXPECT_EQ(launch.delegate->menuBar()->badgeShown(), c.mood != Mood::normal && c.discreet);
        // The toggle is saved to the file at once.
        EXPECT_EQ(savedSettings(launch)["pet.discreet"], !c.discreet);
    }
}

TEST(AppDelegateMenu, RowsReachThePetAndAreSavedAtOnce)
{
    Launch launch({}, { { "pet.pinned", false }, { "pet.sourceCodex", true } });
    auto const& rows = launch.delegate->menuBar()->rows();
    // Pin turns on from the stored false, Codex turns off from the stored true, and always-on-top
    // turns off. Each is saved without a tick.
    rows.pin->trigger();
    rows.codex->trigger();
    rows.top->trigger();
    auto const saved = savedSettings(launch);
    EXPECT_EQ(saved["pet.pinned"], true);
    EXPECT_EQ(saved["pet.sourceCodex"], false);
    EXPECT_EQ(saved["pet.alwaysOnTop"], false);
    // The Codex row reaches the driver as well as the file.
    EXPECT_FALSE(launch.delegate->driver()->codexEnabled);
    // The saved place is the pet's own.
    EXPECT_EQ(saved["pet.x"], launch.delegate->pet()->roamer().x);
}

// Another program, or the user, changes settings in the file while the pet walks: neither the pet's
// saves while it walks nor its save on quitting undo them, and the next start reads them. Its own
// place reaches the file on quitting.
TEST(AppDelegateLaunch, AnotherWritersSettingsSurviveWalkingAndQuitting)
{
    for (bool byHand : { false, true }) {
        SCOPED_TRACE(byHand ? "an edit by hand" : "another program");
        // The running demo keeps the pet moving, so its place changes and periodic saves happen.
        Launch launch({ { "PUPNIK_DEMO_STATE", "run" } }, { { "pet.x", 100.0 }, { "pet.groundY", 40.0 } });
        auto const folder = launch.folder.path() / "config" / "Pupnik";
        launch.tick();
        if (byHand) {
            auto edited = savedSettings(launch);
            edited["pet.sounds"] = true;
            edited["pet.alwaysOnTop"] = false;
            TestSupport::writeFile(folder / "com.ardlow.pupnik.json", edited.dump());
        } else {
            // A second store opened on the same file writes the two keys, as another program
            // would.
            Platform::FileDefaultsStore::open(folder, AppDelegate::standardSuite)->apply({ { "pet.sounds", true }, { "pet.alwaysOnTop", false } });
        }
        // 32 ticks are long enough for the pet's periodic place save to reach the file.
        for (int i = 0; i < 32; ++i)
            launch.tick();
        auto saved = savedSettings(launch);
        EXPECT_NE(saved["pet.x"], 100.0) << "the walk reached the file";
        EXPECT_EQ(saved["pet.sounds"], true);
        EXPECT_EQ(saved["pet.alwaysOnTop"], false);

        launch.delegate->applicationWillTerminate();
        saved = savedSettings(launch);
        EXPECT_EQ(saved["pet.x"], launch.delegate->pet()->roamer().x);
        EXPECT_EQ(saved["pet.sounds"], true);
        EXPECT_EQ(saved["pet.alwaysOnTop"], false);
        // The running pet keeps the sounds setting it loaded; only the next load sees the outside
        // change.
        EXPECT_FALSE(launch.delegate->pet()->settings().sounds);
        auto const next = PupnikCore::PetSettings::load(*Platform::FileDefaultsStore::open(folder, AppDelegate::standardSuite));
        EXPECT_TRUE(next.sounds);
        EXPECT_FALSE(next.alwaysOnTop);
    }
}

// A hand edit cut short, or a tool that deletes the file, while the pet walks: the store's next
// write puts the pet's whole record back, the settings it loaded and never changed included, and
// the next start reads the record the pet had. Walking still costs one write per spacing.
TEST(AppDelegateLaunch, ASettingsFileCutShortOrDeletedWhileThePetWalksGetsThePetsWholeRecordBack)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> spoil;
    } const cases[] = {
        { "cut short", [](auto const& file) { TestSupport::writeFile(file, R"({"pet.x": 100.0, "pet.height": 128.0, "pet.skin": "ink", )"); } },
        { "deleted", [](auto const& file) { std::filesystem::remove(file); } },
    };
    // A full record, with every value away from its default, so a lost key would show up in the
    // comparisons below.
    nlohmann::json const record { { "pet.x", 100.0 }, { "pet.groundY", 40.0 }, { "pet.pinned", false }, { "pet.height", 128.0 },
        { "pet.skin", "ink" }, { "pet.alwaysOnTop", false }, { "pet.visible", true }, { "pet.sourceCodex", false },
        { "pet.sourceProcess", false }, { "pet.discreet", false }, { "pet.syncToDevices", false }, { "pet.sounds", true },
        { "pet.language", "de" } };
    auto const withoutPlace = [](nlohmann::json settings) {
        settings.erase("pet.x");
        return settings;
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch({ { "PUPNIK_DEMO_STATE", "run" } }, record);
        auto const folder = launch.folder.path() / "config" / "Pupnik";
        auto const file = folder / "com.ardlow.pupnik.json";
        // Ticks as many times as whole ticks fit into the seconds given, at the driver's tick
        // interval.
        auto const walk = [&](double seconds) {
            for (int i = 0; i < int(seconds / EngineDriver::tickInterval); ++i)
                launch.tick();
        };
        // Counts renames onto files in that folder, which is how the store's writes are counted.
        TestSupport::FolderRenames renames(folder);
        walk(4);
        c.spoil(file);
        walk(14);
        // The first write after the settle, one 10 s later; the loss adds none.
        EXPECT_LE(renames.onto(file.filename()), 3u);
        // x is left out because the pet has walked since the record was written.
        EXPECT_EQ(withoutPlace(savedSettings(launch)), withoutPlace(record)) << "at the write after the loss";

        launch.delegate->applicationWillTerminate();
        auto const pet = launch.delegate->pet()->settings();
        EXPECT_EQ(pet.x, launch.delegate->pet()->roamer().x);
        // The expected settings are the record's with the pet's current x. Comparing both as saved
        // dictionaries ignores any difference the store would not keep.
        auto expected = PupnikCore::PetSettings::load(Platform::MemoryDefaultsStore(record));
        expected.x = pet.x;
        auto const asSaved = [](PupnikCore::PetSettings const& settings) {
            Platform::MemoryDefaultsStore store;
            settings.save(store);
            return store.dictionary();
        };
        EXPECT_EQ(asSaved(pet), asSaved(expected));
        EXPECT_EQ(asSaved(PupnikCore::PetSettings::load(*Platform::FileDefaultsStore::open(folder, AppDelegate::standardSuite))), asSaved(expected));
    }
}

TEST(AppDelegateMenu, LanguageRebuildsTheMenuAndIsStored)
{
    auto& localizer = PupnikCore::Localizer::shared();
    Launch launch(PawletKit::Environment { { "LANGUAGE", "en" }, { "LANG", "en_US.UTF-8" } });
    auto* menuBar = launch.delegate->menuBar();
    // Opened so the language change can be seen to relabel the onboarding window too.
    launch.delegate->onboarding().show({}, {});
    auto const english = menuBar->rows().show->text();

    launch.delegate->setLanguage(PupnikCore::Language::de);
    EXPECT_EQ(localizer.language(), PupnikCore::Language::de);
    EXPECT_EQ(menuBar->rows().show->text(), QString::fromStdString(PupnikCore::localized("menu.show")));
    EXPECT_NE(menuBar->rows().show->text(), english);
    EXPECT_EQ(savedSettings(launch)["pet.language"], "de");
    ASSERT_NE(launch.delegate->onboarding().window(), nullptr);
    EXPECT_EQ(launch.delegate->onboarding().window()->view()->connectButton()->text(), QString::fromStdString(PupnikCore::localized("onboarding.connect")));

    // Following the system again forgets the stored choice.
    launch.delegate->setLanguage(std::nullopt);
    EXPECT_EQ(menuBar->rows().show->text(), english);
    // The stored choice is removed from the file, not set to a value.
    EXPECT_FALSE(savedSettings(launch).contains("pet.language"));
    launch.delegate->onboarding().close();
}

TEST(AppDelegateOnboarding, OfferedOnlyToALiveUnconnectedLaunchThatDoesNotSkipIt)
{
    struct Case {
        char const* name;
        PawletKit::Environment environment;
        bool shown;
    };
    // Onboarding shows only when it is not skipped and no demo plays. The fixture skips it by
    // default, so the first case turns that off.
    for (auto const& c : { Case { "first run", { { "PUPNIK_SKIP_ONBOARDING", "0" } }, true },
             Case { "skipped", {}, false },
             Case { "demo", { { "PUPNIK_SKIP_ONBOARDING", "0" }, { "PUPNIK_DEMO_STATE", "walk" } }, false } }) {
        SCOPED_TRACE(c.name);
        Launch launch(c.environment);
        auto* window = launch.delegate->onboarding().window();
        EXPECT_EQ(window && window->isVisible(), c.shown);
        launch.delegate->onboarding().close();
    }
}

TEST(AppDelegateOnboarding, ConnectingFromTheWindowInstallsTheHooksAndDisconnectRemovesThem)
{
    Launch launch(PawletKit::Environment { { "PUPNIK_SKIP_ONBOARDING", "0" } });
    auto const settingsFile = launch.folder.path() / "claude.json";
    TestSupport::writeFile(settingsFile, R"({"model":"opus"})");
    auto* window = launch.delegate->onboarding().window();
    ASSERT_NE(window, nullptr);
    // Return in the onboarding window starts the connection.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window, &press);

    EXPECT_EQ(launch.delegate->onboarding().window(), nullptr) << "the window goes before the connection runs";
    ASSERT_EQ(launch.alerts->shown().size(), 1u);
    EXPECT_EQ(launch.alerts->shown().front().title, PupnikCore::localized("connect.done.title")) << launch.alerts->shown().front().text;
    EXPECT_TRUE(launch.delegate->connector()->isConnected());
    // The driver ran once at once and read the self-test's event.
    EXPECT_EQ(launch.delegate->makeMenuModel().connection, PupnikCore::ConnectionState::connected);

    // The first button keeps the support folder and takes only the hooks away.
    launch.delegate->disconnect();
    EXPECT_FALSE(launch.delegate->connector()->isConnected());
    // Disconnect gives the settings back what they held before connecting: the model key alone.
    EXPECT_EQ(nlohmann::json::parse(TestSupport::readFile(settingsFile)), nlohmann::json({ { "model", "opus" } }));
    EXPECT_TRUE(std::filesystem::exists(launch.support()));
}

// A package upgrade or a new make install leaves the hooks running the copy the last connect made:
// start-up brings it in line with this installation's tool, with one log line and no alert, while
// the coding agent's settings and config.json stay as they are. Unconnected, nothing is copied.
TEST(AppDelegateLaunch, StartUpRefreshesTheConnectedAgentToolsCopyAndNothingElse)
{
    for (bool const connected : { true, false }) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        std::filesystem::path copy;
        std::string settingsBytes;
        // Stderr is captured across the whole launch, so the refresh's log line can be looked for.
        testing::internal::CaptureStderr();
        Launch launch({}, nlohmann::json::object(), [&](Launch& before) {
            copy = before.support() / "bin" / "pupnik-agent";
            // An older tool sits where the connected hooks point, executable by its owner only;
            // after the refresh it must be mode 0755.
            TestSupport::writeFile(copy, "#!/bin/sh\necho older tool\n");
            std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
            nlohmann::json settings = { { "model", "opus" } };
            if (connected)
                settings = PawletKit::SettingsInstaller::install(settings, copy.string(), std::nullopt).settings;
            settingsBytes = settings.dump(2);
            TestSupport::writeFile(before.folder.path() / "claude.json", settingsBytes);
        });
        auto const log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(launch.delegate->connector()->isConnected(), connected);
        // The first helper candidate is the shipped tool the copy is refreshed from.
        auto const shipped = launch.delegate->connector()->helperCandidates().front();
        auto const replaced = "[Pupnik] connect: agent tool copy " + copy.string() + " replaced by " + shipped.string() + "\n";
        if (connected) {
            // Compared whole, not printed: the tool is megabytes long.
            EXPECT_TRUE(TestSupport::readFile(copy) == TestSupport::readFile(PUPNIK_AGENT_PATH)) << copy << " is not the shipped tool";
            EXPECT_EQ(TestSupport::fileMode(copy), 0755u);
            EXPECT_NE(log.find(replaced), std::string::npos) << log;
        } else {
            EXPECT_EQ(TestSupport::readFile(copy), "#!/bin/sh\necho older tool\n");
            EXPECT_EQ(log.find("agent tool copy"), std::string::npos) << log;
        }
        EXPECT_EQ(TestSupport::readFile(launch.folder.path() / "claude.json"), settingsBytes);
        EXPECT_FALSE(std::filesystem::exists(launch.support() / "config.json"));
        EXPECT_TRUE(launch.alerts->shown().empty());
    }
}

TEST(AppDelegateAlerts, ErrorsAndAboutGoThroughThePresenter)
{
    Launch launch;
    // Settings the connector cannot read: connecting from the menu ends in the error alert.
    auto const settingsFile = launch.folder.path() / "claude.json";
    TestSupport::writeFile(settingsFile, "{ not json");
    launch.delegate->connect();
    launch.delegate->about();
    ASSERT_EQ(launch.alerts->shown().size(), 2u);
    // Alerts are kept in call order: the connect failure first, then about.
    EXPECT_EQ(launch.alerts->shown()[0],
        Alert::error(PupnikCore::localized("connect.fail.title"), PupnikCore::ClaudeConnector::Failure::settingsUnparsable(settingsFile.string())));
    EXPECT_EQ(launch.alerts->shown()[0].style, Alert::Style::critical);
}

TEST(AppDelegateMenu, ALanguageChosenInTheMenuRebuildsItUnderTheChosenRow)
{
    Launch launch(PawletKit::Environment { { "LANGUAGE", "en" } });
    auto* menuBar = launch.delegate->menuBar();
    QMenu* languages = menuBar->rows().language->menu();
    ASSERT_NE(languages, nullptr);
    QAction* german = nullptr;
    for (QAction* row : languages->actions())
        if (row->data().toString() == "de")
            german = row;
    ASSERT_NE(german, nullptr);

    // The row's menu is replaced by the rebuild it starts; the row must outlive its own signal.
    QPointer<QMenu> old(languages);
    german->trigger();
    EXPECT_EQ(savedSettings(launch)["pet.language"], "de");
    EXPECT_EQ(menuBar->rows().show->text(), QString::fromStdString(PupnikCore::localized("menu.show")));
    EXPECT_NE(menuBar->rows().language->menu(), languages);
    // Processing deferred deletes runs any pending deleteLater. A null QPointer afterwards shows
    // that the old menu was deleted that way and not while its row's signal ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // The localizer is shared across tests, so the system language is restored.
    launch.delegate->setLanguage(std::nullopt);
}

TEST(AppDelegateMenu, ALanguageChangeTellsTheSameReasonInTheNewLanguage)
{
    struct Case {
        char const* name;
        bool request;
        char const* key;
    };
    for (auto const& [name, request, key] :
        { Case { "waiting", false, "pet.tooltip.waiting" }, Case { "approval", true, "pet.tooltip.approval" } }) {
        SCOPED_TRACE(name);
        Launch launch({ { "LANGUAGE", "en" } }, { { "pet.discreet", false } });
        if (request)
            launch.postRequest("session-a");
        else
            launch.appendEvent("Notification", "session-a", "permission_prompt");
        launch.tick();
        // The tooltip is rebuilt from the same reason in the new language, and again on the way
        // back.
        launch.delegate->setLanguage(PupnikCore::Language::de);
        EXPECT_EQ(launch.surface->tip, PupnikCore::localized(key));
        launch.delegate->setLanguage(std::nullopt);
        EXPECT_EQ(launch.surface->tip, PupnikCore::localized(key));
    }
}

TEST(AppDelegateMenu, TheMenuReadsTheTimeFromTheDelegatesClock)
{
    Launch launch({ { "LANGUAGE", "en" } }, { { "pet.discreet", false } });
    // Ten days back: a reset an hour ahead of the delegate's clock lies long past in real time.
    launch.clock->setNow(launch.clock->now() - 10 * 86400);
    PawletState state = stateOf(Gait::idle, Mood::hungry);
    state.quota.fiveHourUsed = 100;
    double const reset = launch.clock->now() + 3600;
    state.quota.fiveHourResetsAt = PawletKit::Date::fromSeconds(reset);
    launch.delegate->handleState(state);
    launch.delegate->showPetContextMenu(rightClick());
    auto* menuBar = launch.delegate->menuBar();
    std::string const line = menuBar->rows().statusLine->text().toStdString();
    // The line must contain the reset's hours and minutes as the system time zone shows them,
    // which only the delegate's clock places an hour ahead.
    EXPECT_NE(line.find(Platform::ClockText::hoursMinutes(reset, Platform::SystemTimeZone())), std::string::npos) << line;
    menuBar->menu()->hide();
}

TEST(AppDelegateURLCommands, URLsOpenedDuringLaunchRunInOrderOnceLaunchHasCompleted)
{
    testing::internal::CaptureStderr();
    Launch launch({}, nlohmann::json::object(), [](Launch& launch) {
        // Only three of the five are the application's commands: the https URL and the non-URL are
        // dropped before the queue, and upper-case scheme and state still match. "Off" is not
        // lowercase "off", so it is logged as an unknown state. The last command, SICK, is the one
        // that plays.
        launch.launchURLs = { "pupnik://demo/poop", "https://example.com/demo/run", "not a url", "pupnik://demo/Off", "PUPNIK://demo/SICK" };
    });
    auto const log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(launch.delegate->demoClip(), Clip::sick);
    EXPECT_EQ(launch.delegate->pet()->choice().clip, Clip::sick);
    EXPECT_FALSE(launch.delegate->demoPlayer().hasTimer()) << "a URL demo lasts until it is turned off";
    EXPECT_NE(log.find("[Pupnik] url: draining 3 URL(s) queued during launch\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Pupnik] unknown demo state in pupnik://demo/Off\n"), std::string::npos) << log;
    // Dropped URLs are not logged at all.
    EXPECT_EQ(log.find("example.com"), std::string::npos) << log;
}

TEST(AppDelegateURLCommands, DemoOffReturnsToTheLiveStateWithTheSameDriver)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    auto* const driver = delegate.driver();
    // After launch, opened URLs run at once.
    delegate.openURLs({ "pupnik://demo/happy" });
    EXPECT_EQ(delegate.pet()->choice().clip, Clip::happy);
    EXPECT_EQ(delegate.driver(), driver);

    delegate.openURLs({ "pupnik://demo/off" });
    EXPECT_FALSE(delegate.demoClip());
    // Off brings back the same driver without restarting it.
    EXPECT_EQ(delegate.driver(), driver) << "no second driver";
    // Shown at once: the sleeping engine is idle at half speed.
    EXPECT_EQ(delegate.pet()->choice().clip, Clip::idle);
    EXPECT_EQ(delegate.pet()->choice().rate, 0.5);
}

TEST(AppDelegateMenu, ADemoFromTheMenuEndsAfterTenSecondsOrFromItsRowWithoutAClip)
{
    Launch launch;
    auto& delegate = *launch.delegate;
    delegate.demo(Clip::run);
    EXPECT_EQ(delegate.pet()->choice().clip, Clip::run);
    // Just short of menuDemoSeconds the demo still plays; 0.2 s later it has ended and the live
    // idle shows.
    launch.scheduler->advance(AppDelegate::menuDemoSeconds - 0.1);
    EXPECT_EQ(delegate.demoClip(), Clip::run);
    launch.scheduler->advance(0.2);
    EXPECT_FALSE(delegate.demoClip());
    EXPECT_EQ(delegate.pet()->choice().clip, Clip::idle);

    // The menu row without a clip ends the demo.
    delegate.demo(Clip::run);
    delegate.demo(std::nullopt);
    EXPECT_FALSE(delegate.demoClip());
}

// The launch options reach the debug reports: their timers start as launch completes.
TEST(AppDelegateDebug, LaunchOptionsStartTheDebugTimers)
{
    testing::internal::CaptureStderr();
    // Focus-on-launch in 3 s and approval opening on launch are both asked for; both timers must
    // be running by the end of launch.
    Launch launch(PawletKit::Environment { { "PUPNIK_DEBUG_FOCUS_ON_LAUNCH", "3" }, { "PUPNIK_DEBUG_OPEN_APPROVAL_ON_LAUNCH", "1" } });
    auto const atLaunch = testing::internal::GetCapturedStderr();
    EXPECT_NE(atLaunch.find("[Pupnik] debug: focus-on-launch in 3.0 s (PUPNIK_DEBUG_FOCUS_ON_LAUNCH) — this steals focus once\n"), std::string::npos)
        << atLaunch;
    EXPECT_TRUE(launch.delegate->debugReports().approvalDebugTimerRunning());
}

TEST(AppDelegateMenu, TheSyncRowTellsWhatThePublisherDidAndTheSwitchTurnsItOffAndOn)
{
    // Cloud is on without a fake database, so publishing writes into the support folder on its own
    // queue. The test polls for up to 5 s (500 times 10 ms).
    Launch launch(PawletKit::Environment { { "LANGUAGE", "en" }, { "PUPNIK_NO_CLOUD", "0" } });
    auto* publisher = launch.delegate->publisher();
    ASSERT_NE(publisher, nullptr);
    auto* menuBar = launch.delegate->menuBar();
    auto syncRow = [&] {
        launch.delegate->showPetContextMenu(rightClick());
        std::string const text = menuBar->rows().syncStatus->text().toStdString();
        menuBar->menu()->hide();
        return text;
    };
    auto published = [&] { return publisher->state().lastPublished().has_value(); };

    launch.delegate->handleState(stateOf(Gait::walk, Mood::normal));
    for (int attempt = 0; attempt < 500 && !published(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(published()) << "the state never reached the record store";
    EXPECT_TRUE(std::filesystem::exists(launch.support() / "cloud" / "iCloud.com.ardlow.tailbase" / "current.json"));
    // rfind from position 0 checks only for the prefix, since the time after it varies.
    EXPECT_EQ(syncRow().rfind("Synced at ", 0), 0u) << syncRow();
    EXPECT_TRUE(menuBar->rows().syncToggle->isChecked());

    // The switch turns the publisher off and saves the setting at once.
    menuBar->rows().syncToggle->trigger();
    EXPECT_FALSE(publisher->enabled());
    EXPECT_EQ(savedSettings(launch)["pet.syncToDevices"], false);
    EXPECT_EQ(syncRow(), "Sync is off");

    menuBar->rows().syncToggle->trigger();
    EXPECT_TRUE(publisher->enabled());
    EXPECT_EQ(syncRow().rfind("Synced at ", 0), 0u);
}

namespace {

// The "sound: " lines among what was logged.
std::vector<std::string> soundLines(std::string const& log)
{
    // Keeps each line that starts with the sound prefix, with its first 9 characters, "[Pupnik] ",
    // taken off.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("[Pupnik] sound: "))
            lines.push_back(line.substr(9));
    return lines;
}

}

TEST(AppDelegateSounds, AChangeOfMoodSoundsItsCueExceptForTheFirstStateADemoOrWithSoundsOff)
{
    struct Case {
        char const* name;
        PawletKit::Environment environment;
        bool soundsOn;
        // A request left waiting makes the very first state a change of mood.
        bool requestBeforeLaunch;
        std::vector<std::string> lines;
    };
    // A request waiting before launch makes the first state poop, so the change to hungry sounds a
    // cue. Without one, the first state is normal. With sounds off or a demo playing, no cue
    // sounds.
    for (auto const& c : std::vector<Case> {
             { "live, sounds on", {}, true, false, { "sound: normal → hungry played(whimper)", "sound: hungry → happy played(yip)" } },
             { "the first state", {}, true, true, { "sound: poop → hungry played(whimper)", "sound: hungry → happy played(yip)" } },
             { "sounds off", {}, false, false, {} },
             { "a demo plays", { { "PUPNIK_DEMO_STATE", "happy" } }, true, false, {} },
         }) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        Launch launch(c.environment, { { "pet.sounds", c.soundsOn } }, [&](Launch& launch) {
            if (c.requestBeforeLaunch)
                launch.postRequest("session-a");
        });
        launch.delegate->handleState(stateOf(Gait::idle, Mood::hungry));
        // The same mood again says nothing.
        launch.delegate->handleState(stateOf(Gait::walk, Mood::hungry));
        // The clock moves a second before the next change of mood.
        launch.clock->advance(1);
        launch.delegate->handleState(stateOf(Gait::idle, Mood::happy));
        EXPECT_EQ(soundLines(testing::internal::GetCapturedStderr()), c.lines);
        // One sound started per logged cue.
        EXPECT_EQ(launch.audio->started.size(), c.lines.size());
    }
}

// The output looks for a sound server by itself only while sounds are on: it is told the setting
// once the pet's settings are read, and again at each flip.
TEST(AppDelegateSounds, TheSoundOutputFollowsTheSoundsSettingFromLaunchOn)
{
    for (bool const on : { false, true }) {
        SCOPED_TRACE(on);
        Launch launch({}, { { "pet.sounds", on } });
        // Launch tells the output the stored setting once; each toggle tells it again.
        EXPECT_EQ(launch.audio->soundsOn, std::vector<bool> { on });
        launch.delegate->toggleSounds();
        launch.delegate->toggleSounds();
        EXPECT_EQ(launch.audio->soundsOn, (std::vector<bool> { on, !on, on }));
    }
}

TEST(AppDelegateSounds, TheStatusReportSaysWhetherTheSystemOutputIsSilent)
{
    Launch launch;
    for (bool const muted : { true, false, true }) {
        launch.outputMute->muted = muted;
        // The report reads the mute query at each call, so every flip shows in the next report.
        EXPECT_NE(launch.delegate->debugReports().statusReport().find(std::string(" systemOutputSilent=") + (muted ? "true" : "false") + "\n"),
            std::string::npos)
            << launch.delegate->debugReports().statusReport();
    }
}

TEST(AppDelegateSounds, TheSampleSoundsWithSoundsOffAndTurningSoundsOffStopsWhatPlays)
{
    Launch launch({}, { { "pet.sounds", false } });
    testing::internal::CaptureStderr();
    // Two previews with no time between them: the second is skipped as too soon.
    launch.delegate->previewSound();
    launch.delegate->previewSound();
    EXPECT_EQ(soundLines(testing::internal::GetCapturedStderr()),
        (std::vector<std::string> { "sound: preview played(woof)", "sound: preview skipped(too-soon)" }));
    ASSERT_EQ(launch.audio->started.size(), 1u);
    EXPECT_EQ(launch.audio->started[0].filename(), "woof.wav");

    // Sounds start off, so the first toggle turns them on and stops nothing; the second turns them
    // off and stops the sample still playing.
    launch.delegate->toggleSounds();
    EXPECT_TRUE(launch.audio->stopped.empty());
    EXPECT_EQ(launch.audio->playing.size(), 1u);
    launch.delegate->toggleSounds();
    EXPECT_EQ(launch.audio->stopped.size(), 1u);
    EXPECT_TRUE(launch.audio->playing.empty());
}

namespace {

// A launch that publishes into a fake cloud database whose account is available; the driver's
// first state has gone out.
std::unique_ptr<Launch> publishingLaunch(PawletKit::Environment extra, nlohmann::json settings)
{
    // Cloud is forced on, and the fake database is set before launch, so the publisher uses it
    // through a manual queue.
    extra["PUPNIK_NO_CLOUD"] = "0";
    auto launch = std::make_unique<Launch>(extra, settings, [](Launch& launch) { launch.cloud = std::make_shared<Platform::FakeCloudDatabase>(); });
    EXPECT_NE(launch->cloudQueue, nullptr);
    // Runs the publish of the driver's first state, so later checks see only what follows.
    launch->cloudQueue->runPending();
    return launch;
}

// "gait/mood" of the record the publisher saved last.
std::string lastPublished(Launch const& launch)
{
    // Gives "nothing" when no save has happened and "undecodable" when the last record cannot be
    // read back as a snapshot.
    auto const& saves = launch.cloud->saveCalls();
    if (saves.empty())
        return "nothing";
    auto const snapshot = PawletShared::CloudKitTransport::snapshot(saves.back().record);
    if (!snapshot)
        return "undecodable";
    return std::string(PawletShared::rawValue(snapshot->gait)) + "/" + std::string(PawletShared::rawValue(snapshot->mood));
}

}

// Companion displays and the tray icon show the demo as they show a live state.
TEST(AppDelegateURLCommands, ADemoClipReachesThePublisherAndTheTrayBadge)
{
    struct Case {
        char const* name;
        std::function<void(AppDelegate&)> play;
        std::string published;
        bool badge;
    };
    for (auto const& c : std::vector<Case> {
             { "menu, waiting", [](AppDelegate& delegate) { delegate.demo(Clip::poop); }, "idle/poop", true },
             { "menu, running", [](AppDelegate& delegate) { delegate.demo(Clip::run); }, "run/normal", false },
             { "URL, hungry", [](AppDelegate& delegate) { delegate.openURLs({ "pupnik://demo/hungry" }); }, "idle/hungry", true },
             { "URL, walking", [](AppDelegate& delegate) { delegate.openURLs({ "pupnik://demo/walk" }); }, "walk/normal", false },
         }) {
        SCOPED_TRACE(c.name);
        auto const launch = publishingLaunch({}, { { "pet.discreet", false } });
        // The live state shows the other badge, so the demo's own is seen to arrive.
        launch->delegate->handleState(stateOf(Gait::stroll, c.badge ? Mood::normal : Mood::hungry));
        launch->cloudQueue->runPending();
        ASSERT_EQ(launch->delegate->menuBar()->badgeShown(), !c.badge);
        ASSERT_NE(lastPublished(*launch), c.published);

        c.play(*launch->delegate);
        EXPECT_EQ(launch->delegate->menuBar()->badgeShown(), c.badge);
        // Advancing the queue by the throttle's minimum interval lets the demo's publish out.
        launch->cloudQueue->advance(PupnikCore::PublishThrottle::minInterval);
        EXPECT_EQ(lastPublished(*launch), c.published);
    }
}

// The demo owns the pet; what companion displays and the tray badge show goes on following the
// agents, so a request that comes up while the demo plays is still seen there.
TEST(AppDelegateStates, LiveStatesDuringADemoStillReachThePublisherAndTheTrayBadge)
{
    auto const launch = publishingLaunch({}, { { "pet.discreet", false } });
    auto& delegate = *launch->delegate;
    delegate.demo(Clip::run);
    launch->cloudQueue->advance(PupnikCore::PublishThrottle::minInterval);
    ASSERT_EQ(lastPublished(*launch), "run/normal");
    ASSERT_EQ(delegate.menuBar()->badgeShown(), false);

    // An agent starts waiting: the driver's next state is a live one of a waiting pet.
    launch->appendEvent("Notification", "session-a", "permission_prompt");
    // The driver stays alive during a menu demo, so this tick delivers a live waiting state.
    launch->tick();
    ASSERT_EQ(delegate.demoClip(), Clip::run);
    ASSERT_EQ(delegate.lastState().mood, Mood::poop);
    EXPECT_EQ(delegate.pet()->choice().clip, Clip::run);
    EXPECT_EQ(delegate.menuBar()->badgeShown(), true);
    launch->cloudQueue->advance(PupnikCore::PublishThrottle::minInterval);
    // The published gait is whatever the live state's gait is, with the waiting mood, not the
    // demo's run.
    EXPECT_EQ(lastPublished(*launch), std::string(PawletKit::rawValue(delegate.lastState().gait)) + "/poop");
}
