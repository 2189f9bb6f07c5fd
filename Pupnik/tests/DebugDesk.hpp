#pragma once

#include "PawletKit/ApprovalStore.hpp"
#include "PawletKit/ChildProcessRunner.hpp"
#include "PawletKit/SpoolEvent.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/ApprovalPopoverWindow.hpp"
#include "Pupnik/CloudKitPublisher.hpp"
#include "Pupnik/DebugReports.hpp"
#include "Pupnik/EngineDriver.hpp"
#include "Pupnik/LaunchOptions.hpp"
#include "Pupnik/MenuBarController.hpp"
#include "Pupnik/PetController.hpp"
#include "Pupnik/SessionFocuser.hpp"
#include "Pupnik/SpriteStore.hpp"
#include "Pupnik/testing/RecordingSurface.hpp"
#include "Pupnik/tests/FakeDebugReportSource.hpp"
#include "Pupnik/tests/ScriptedAlertPresenter.hpp"
#include "app-core/ApprovalPopover.hpp"
#include "platform/MainLoopWait.hpp"
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/Time/SystemTimeZone.hpp"
#include "platform/testing/Desktop/FakeScreens.hpp"
#include "platform/testing/FakeCloudDatabase.hpp"
#include "platform/testing/FakeWindowSystem.hpp"
#include "platform/testing/ManualClock.hpp"
#include "platform/testing/ManualScheduler.hpp"
#include "platform/testing/ManualWorkQueue.hpp"

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Pupnik::Tests {

// The debug reports over a fake source, on a manual clock and scheduler, in a folder of their own
// (the support folder and the coding agent's settings inside it). The clock starts at the real time
// of day, so events and requests are fresh. The parts the source hands out are built on request.
struct DebugDesk {
    explicit DebugDesk(PawletKit::Environment const& extra = {})
        : environment(environmentWith(folder.path(), extra))
        , options(environment, PawletKit::Date::fromSeconds(clock.now()), folder.path())
    {
        approvalPopover->onDecide = [this](std::string const& id, PawletKit::ApprovalDecision decision) { decisions.emplace_back(id, decision); };
    }

    static PawletKit::Environment environmentWith(std::filesystem::path const& folder, PawletKit::Environment const& extra)
    {
        PawletKit::Environment environment {
            { "HOME", (folder / "home").string() },
            { "PUPNIK_SUPPORT_DIR", (folder / "support").string() },
            { "PUPNIK_CODEX_SESSIONS_DIR", (folder / "codex").string() },
        };
        for (auto const& [name, value] : extra)
            environment[name] = value;
        return environment;
    }

    std::filesystem::path support() const { return folder.path() / "support"; }

    // Both clocks of the application move together, as in the running program.
    void advance(double seconds)
    {
        clock.advance(seconds);
        scheduler.advance(seconds);
    }

    PawletKit::ApprovalRequest request(std::string const& sessionId) const
    {
        PawletKit::ApprovalRequest request;
        request.id = PawletKit::ApprovalStore::newId();
        request.tool = "Bash";
        request.sessionId = sessionId;
        request.hookPid = ::getpid();
        request.createdAt = clock.now();
        request.expiresAt = clock.now() + 100;
        return request;
    }

    void appendEvent(std::string const& name, std::string const& sessionId, std::optional<std::string> matcher = std::nullopt)
    {
        PawletKit::JSON::Value input = PawletKit::JSON::Object { { "session_id", sessionId }, { "cwd", "/tmp/project" } };
        std::filesystem::create_directories(support());
        std::ofstream(support() / "events.jsonl", std::ios::app) << PawletKit::SpoolEvent::make(name, matcher, &input, clock.now()).jsonLine();
    }

    PetController& buildPet(PupnikCore::PetSettings settings = {})
    {
        pet = std::make_unique<PetController>(
            sprites, std::move(settings), defaults, std::nullopt, std::make_unique<RecordingSurface>(), PetController::Services { screens, scheduler, clock });
        source.builtPet = pet.get();
        return *pet;
    }

    // Running, on the support folder's events from now on; the machine's own agent processes stay
    // out. The menu model shows its last state, as the application's does.
    EngineDriver& buildDriver()
    {
        EngineDriver::Sources sources;
        sources.codexSessionsDir = options.codexSessionsDir;
        driver = std::make_unique<EngineDriver>(options.paths, std::move(sources), scheduler, clock);
        driver->processEnabled = false;
        driver->onState = [this](PawletKit::PawletState const& state) { source.model.state = state; };
        driver->start();
        source.builtDriver = driver.get();
        return *driver;
    }

    // Without a tray, as on a desktop that offers none.
    MenuBarController& buildMenuBar()
    {
        MenuBarController::Services services;
        services.trayAvailable = false;
        menuBar = std::make_unique<MenuBarController>(
            sprites.frame(PupnikCore::Skin::geo, PupnikCore::Clip::idle, 0), &SpriteStore::menuBarIconImage, clock, zone, std::move(services));
        source.builtMenuBar = menuBar.get();
        return *menuBar;
    }

    // Publishes into a fake database whose account is available, from a queue that runs when the test says.
    CloudKitPublisher& buildPublisher(bool enabled)
    {
        CloudKitPublisher::Services services;
        services.database = cloud;
        services.clock = &clock;
        services.mainThread = &scheduler;
        auto queue = std::make_unique<Platform::ManualWorkQueue>(&clock);
        cloudQueue = queue.get();
        services.queue = std::move(queue);
        publisher = std::make_unique<CloudKitPublisher>(enabled, true, std::move(services));
        publisher->start();
        source.builtPublisher = publisher.get();
        return *publisher;
    }

    TestSupport::TemporaryDirectory folder;
    PawletKit::Environment environment;
    Platform::ManualClock clock { PawletKit::Date::now().secondsSince1970 };
    Platform::ManualScheduler scheduler;
    Platform::SystemTimeZone zone;
    // A desktop without windows until a test adds some.
    Platform::FakeWindowSystem windows;
    ScriptedAlertPresenter alerts;
    Platform::InlineMainLoopWait wait;
    SessionFocuser focuser { SessionFocuser::Services {
        windows, scheduler, wait, clock, alerts, std::make_shared<PawletKit::ChildProcessRunner>(), environment, [] { return 4u; } } };
    std::shared_ptr<PupnikCore::ApprovalPopover> approvalPopover = std::make_shared<PupnikCore::ApprovalPopover>(clock);
    ApprovalPopoverWindow approvalPopoverWindow { approvalPopover };
    // The answers the popover gave, in order.
    std::vector<std::pair<std::string, PawletKit::ApprovalDecision>> decisions;
    LaunchOptions options;
    FakeDebugReportSource source;

    Platform::FakeScreens screens { std::vector<Platform::Screens::Screen> { { { 0, 0, 1280, 800 }, { 0, 40, 1280, 760 } } } };
    Platform::MemoryDefaultsStore defaults;
    SpriteStore sprites { std::nullopt };
    std::shared_ptr<Platform::FakeCloudDatabase> cloud = std::make_shared<Platform::FakeCloudDatabase>();
    Platform::ManualWorkQueue* cloudQueue { nullptr };
    std::unique_ptr<PetController> pet;
    std::unique_ptr<EngineDriver> driver;
    std::unique_ptr<MenuBarController> menuBar;
    std::unique_ptr<CloudKitPublisher> publisher;
    // Last, so that it goes first: its snapshots hold the menu.
    DebugReports reports { DebugReports::Services {
        source, options, scheduler, clock, zone, windows, focuser, *approvalPopover, approvalPopoverWindow } };
};

}
