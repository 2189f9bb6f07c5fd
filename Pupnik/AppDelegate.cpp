/*
 * Wires the desktop services (clock, time zone, scheduler, screens, windows, audio, alerts) into
 * the pet application and routes the driver's state to the pet, the sounds, the publisher and the
 * menu badge. The constructor builds the long-lived helpers; applicationWillFinishLaunching
 * settles the defaults store and the localizer; applicationDidFinishLaunching then builds the
 * sprites, the pet, the connector, the menu, the publisher and either the demo or the driver, and
 * finally handles URLs that arrived early. Driver state enters through handleState, which picks a
 * sound cue and hands off to present. Callbacks handed to other objects are wrapped by
 * m_lifeGuard, which the destructor ends before tearing anything down.
 */
#include "Pupnik/AppDelegate.hpp"

#include "PawletKit/Mood.hpp"

#include "PawletKit/ChildProcessRunner.hpp"
#include "Pupnik/LanguageChange.hpp"
#include "Pupnik/MenuModelBuilder.hpp"
#include "Pupnik/MessageBoxAlertPresenter.hpp"
#include "Pupnik/PetWindow/PetPanel.hpp"
#include "Pupnik/PetWindow/PetView.hpp"
#include "app-core/ClipSelector.hpp"
#include "app-core/Entitlements.hpp"
#include "app-core/Language.hpp"
#include "app-core/Localized.hpp"
#include "app-core/Localizer.hpp"
#include "app-core/PetSettings.hpp"
#include "app-core/PreferredLanguages.hpp"
#include "app-core/ResourceLocations.hpp"
#include "app-core/SettingsToggle.hpp"
#include "app-core/SoundCue.hpp"
#include "app-core/StatusText.hpp"
#include "platform/Cloud/LocalCloudDatabase.hpp"
#include "platform/Desktop/PulseAudioOutput.hpp"
#include "platform/Desktop/PulseSoundServer.hpp"
#include "platform/Desktop/QtMainLoopWait.hpp"
#include "platform/Desktop/QtScheduler.hpp"
#include "platform/Desktop/QtScreens.hpp"
#include "platform/Desktop/X11InputTime.hpp"
#include "platform/Desktop/X11WindowSystem.hpp"
#include "platform/FileDefaultsStore.hpp"
#include "platform/InstallLayout.hpp"
#include "platform/Log.hpp"
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/Time/SystemTimeZone.hpp"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <csignal>
#include <random>

namespace Pupnik {

namespace {

// Written lazily, as the platform's store is: a walking pet saves its place into the store every
// few seconds, and a write of the file for each would cost a lock, an fsync and a rename.
std::unique_ptr<Platform::DefaultsStore> openSuite(PawletKit::Environment const& environment, std::string_view suite, Platform::Scheduler& scheduler)
{
    // The store is given the scheduler, and open may still fail: both callers treat an empty
    // result as "no store" rather than as an error.
    Platform::FileDefaultsStore::Options options;
    options.scheduler = &scheduler;
    return Platform::FileDefaultsStore::open(Platform::FileDefaultsStore::defaultFolder(environment), suite, options);
}

}

// Builds the production set of services. Fields not set here (for example cloudDatabase,
// cloudEntitled, makeCloudQueue) stay empty, so startPublisher falls back to the entitlement check
// and the local database folder.
AppDelegate::Desktop AppDelegate::Desktop::real()
{
    Desktop desktop;
    desktop.clock = std::make_unique<Platform::SystemClock>();
    desktop.zone = std::make_unique<Platform::SystemTimeZone>();
    // Work posted to the event loop needs an object that lives as long as the loop.
    desktop.scheduler = std::make_unique<Platform::QtScheduler>(QCoreApplication::instance());
    desktop.screens = std::make_unique<Platform::QtScreens>();
    // A factory rather than a panel: it is called once, when the pet is built in
    // applicationDidFinishLaunching.
    desktop.makePanel = [] { return std::make_unique<PetPanel>(); };
    desktop.signalWatcher = std::make_unique<Platform::SignalWatcher>();
    desktop.alerts = std::make_unique<MessageBoxAlertPresenter>();
    // Activation requests carry the time of the click that asked for them.
    auto inputTime = std::make_shared<Platform::X11InputTime>();
    // The lambda captures the shared pointer, so the input-time source lives as long as the window
    // system keeps the lambda.
    desktop.windows = std::make_unique<Platform::X11WindowSystem>([inputTime] { return inputTime->lastInputTime(); });
    desktop.makeWait = [] { return std::make_unique<Platform::QtMainLoopWait>(); };
    // One sound server is shared by the audio output and outputMute, so that the sound player can
    // both play through it and ask whether the system output is muted.
    auto soundServer = std::make_shared<Platform::PulseSoundServer>();
    desktop.audio = std::make_unique<Platform::PulseAudioOutput>(soundServer);
    desktop.outputMute = soundServer;
    return desktop;
}

// These initializers read m_environment and m_desktop and move m_desktop.alerts out, so those
// members must be declared before the ones using them. settingsHooks() runs here, before the pet,
// driver and publisher exist; its hooks check for them at call time.
AppDelegate::AppDelegate(LaunchOptions options, PawletKit::Environment environment, Desktop desktop, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_environment(std::move(environment))
    , m_desktop(std::move(desktop))
    , m_defaults(openSuite(m_environment, standardSuite, *m_desktop.scheduler))
    , m_approvalPopover(std::make_shared<PupnikCore::ApprovalPopover>(*m_desktop.clock))
    , m_approvalPopoverWindow(std::make_unique<ApprovalPopoverWindow>(m_approvalPopover))
    , m_alerts(std::move(m_desktop.alerts))
    , m_settingsActions(settingsHooks())
    , m_aboutAndLogin(LaunchAtLogin::forRunningProgram(m_environment), BuildInfo::current(), *m_alerts, m_desktop.openURL)
{
    // The standard suite's name is fixed and valid; a store in memory only keeps the pet going should
    // the folder ever be unusable.
    if (!m_defaults)
        m_defaults = std::make_unique<Platform::MemoryDefaultsStore>();
    // An injected Desktop may leave the zone empty; the system zone fills in so later dereferences
    // have an object.
    if (!m_desktop.zone)
        m_desktop.zone = std::make_unique<Platform::SystemTimeZone>();
    // Two separate waits: one belongs to the focuser, the other is lent by pointer to the
    // connection actions built at launch.
    m_focusWait = makeWait();
    m_connectionWait = makeWait();
    // The focuser's random source is one Mersenne Twister seeded once from random_device; it sits
    // behind a shared pointer so every copy of the lambda draws from the same generator.
    m_focuser = std::make_unique<SessionFocuser>(SessionFocuser::Services { *m_desktop.windows, *m_desktop.scheduler, *m_focusWait,
        *m_desktop.clock, *m_alerts, std::make_shared<PawletKit::ChildProcessRunner>(), m_environment,
        [random = std::make_shared<std::mt19937>(std::random_device {}())] { return static_cast<uint32_t>((*random)()); } });
    // After this move m_desktop.audio is empty; only the sound player owns the output.
    m_sounds = std::make_unique<SoundPlayer>(std::move(m_desktop.audio), m_desktop.outputMute, *m_desktop.clock);
    // Both demo hooks are wrapped by the life guard, so a demo timer that fires after teardown has
    // begun reaches nothing.
    m_demo = std::make_unique<DemoPlayer>(*m_desktop.scheduler, m_options.demoClip,
        DemoPlayer::Hooks { m_lifeGuard.whileAlive([this](PupnikCore::Clip clip) { applyDemo(clip); }),
            m_lifeGuard.whileAlive([this] { showLiveState(); }) });
    // The reports object holds references to many members, which is why the destructor resets it
    // before any of them.
    m_debugReports = std::make_unique<DebugReports>(DebugReports::Services { *this, m_options, *m_desktop.scheduler, *m_desktop.clock,
        *m_desktop.zone, *m_desktop.windows, *m_focuser, *m_approvalPopover, *m_approvalPopoverWindow });
    // Holds the demo player and the reports by reference, so it is the first thing the destructor
    // resets.
    m_urlCommands = std::make_unique<URLCommandHandler>(*m_demo, *m_debugReports);
}

// Uses the injected factory when there is one, otherwise a wait that runs inline.
std::unique_ptr<Platform::MainLoopWait> AppDelegate::makeWait() const
{
    if (m_desktop.makeWait)
        return m_desktop.makeWait();
    return std::make_unique<Platform::InlineMainLoopWait>();
}

// Objects are reset in an order where each goes before whatever it refers to: URL commands before
// reports and demo, the driver and publisher before the pet.
AppDelegate::~AppDelegate()
{
    // Nothing calls back from here on; the driver, the menu and the pet would otherwise reach
    // members that go before them.
    m_lifeGuard.end();
    m_urlCommands.reset();
    m_debugReports.reset();
    m_demo.reset();
    m_menuBar.reset();
    m_onboarding.close();
    m_driver.reset();
    m_publisher.reset();
    m_pet.reset();
    // Its sound thread is given a bounded moment to stop.
    m_sounds.reset();
}

// A suite named in the options replaces the standard store only when it opens; if it cannot be
// opened the standard store stays in use.
void AppDelegate::applicationWillFinishLaunching()
{
    if (m_options.defaultsSuite)
        if (auto suite = openSuite(m_environment, *m_options.defaultsSuite, *m_desktop.scheduler))
            m_defaults = std::move(suite);

    // The stored language code, the language from the options and the environment's preferred
    // languages are all handed to the shared localizer in one call.
    auto const settings = PupnikCore::PetSettings::load(*m_defaults);
    std::optional<PupnikCore::Language> choice;
    if (settings.language)
        choice = PupnikCore::Language::fromCode(*settings.language);
    PupnikCore::Localizer::shared().configure(choice, m_options.language, PupnikCore::PreferredLanguages::fromEnvironment(m_environment));
}

// The options' folder wins; otherwise the resource bundle's Sprites folder is used. A folder that
// does not exist, or whose existence cannot be checked (exists then reports false through the
// error code), becomes empty. Example: no option and a bundle at /app/res gives /app/res/Sprites,
// or nothing if that folder is absent.
std::optional<std::filesystem::path> AppDelegate::spriteDirectory() const
{
    std::optional<std::filesystem::path> directory = m_options.spritesDir;
    if (!directory)
        if (auto const& bundle = PupnikCore::resourceBundle())
            directory = *bundle / "Sprites";
    std::error_code error;
    if (directory && !std::filesystem::exists(*directory, error))
        directory.reset();
    return directory;
}

// Runs after applicationWillFinishLaunching, so m_defaults here may already be the suite from the
// options. The order below matters: the menu needs the sprites and the pet, the publisher reads
// the pet's sync setting, and queued URLs are handled last.
void AppDelegate::applicationDidFinishLaunching()
{
    // Installed first; the reports object it also registers with exists since the constructor.
    installSignalSources();

    m_sprites = std::make_unique<SpriteStore>(spriteDirectory());

    // The demo skin overrides only this copy of the settings handed to the pet.
    auto settings = PupnikCore::PetSettings::load(*m_defaults);
    if (m_options.demoSkin)
        settings.skin = *m_options.demoSkin;

    m_pet = std::make_unique<PetController>(*m_sprites, std::move(settings), *m_defaults, m_options.debugFrameFile, m_desktop.makePanel(),
        PetController::Services { *m_desktop.screens, *m_desktop.scheduler, *m_desktop.clock });
    m_pet->setClickReceiver(this);
    // Until now the sound output has reached for nothing: with sounds off it looks for no server.
    m_sounds->setSoundsOn(m_pet->settings().sounds);
    // The popover is anchored to the pet's view, which exists only once the pet is built.
    m_approvalPopoverWindow->setAnchor(m_pet->view());
    // The panel's place is brought up to date before the popover is positioned against it.
    m_approvalPopoverWindow->beforePlacing = m_lifeGuard.whileAlive([this] {
        if (m_pet)
            m_pet->panel().syncPlace();
    });

    m_approvalPopover->onDecide = m_lifeGuard.whileAlive(
        [this](std::string const& id, PawletKit::ApprovalDecision decision) { answerApproval(id, decision); });
    m_approvalPopover->onOpenTerminal = m_lifeGuard.whileAlive([this](PawletKit::ApprovalRequest const& request) { openTerminal(request); });
    // With modals turned off the jumper shows no explanation.
    m_focuser->jumper().showsExplanation = !m_options.noModals;

    m_connector = std::make_unique<PupnikCore::ClaudeConnector>(m_options.claudeSettingsURL, m_options.paths,
        PupnikCore::ClaudeConnector::defaultHelperCandidates(), m_environment, *m_desktop.clock);
    // The hooks run the tool's copy in the support folder: after an upgrade it follows this
    // installation's tool. The hooks themselves are installed only by the user's connect.
    if (auto const line = m_connector->refreshAgentTool().logLine())
        Platform::Log::line(*line);
    // A connect or update that worked shows at once: one tick brings the driver up to date.
    auto tick = [this] {
        // In demo mode the driver may not exist yet, so the tick does nothing.
        if (m_driver)
            m_driver->tick();
    };
    // m_connectionActions stays empty until here; connect, disconnect and updateHooks do nothing
    // before launch reaches this point.
    m_connectionActions.emplace(*m_connector, m_options.paths, tick, *m_alerts, m_connectionWait.get());

    buildMenuBar();
    // With the cloud turned off m_publisher stays null, and every use of it is guarded.
    if (m_options.noCloud)
        Platform::Log::line("cloud: PUPNIK_NO_CLOUD set — publisher disabled");
    else
        startPublisher();
    m_debugReports->startTimers();

    // A demo from launch delays the driver: showLiveState starts it when the demo hands back to
    // live state.
    if (m_options.demoClip) {
        m_demo->play(*m_options.demoClip);
    } else {
        startDriver();
    }

    if (m_options.debugOpenApprovalOnLaunch)
        m_debugReports->startApprovalDebugTimer();
    // Offered after the connector exists, since a connected connector suppresses it.
    offerOnboarding();

    // URLs that arrived during launch were held in the queue; they are handled only now, when
    // everything a command may touch has been built.
    auto const queued = m_urlQueue.markReady();
    if (!queued.empty())
        Platform::Log::line("url: draining " + std::to_string(queued.size()) + " URL(s) queued during launch");
    m_urlCommands->handle(queued);
}

// Builds the tray menu with a login status hook that maps the launch-at-login helper onto three
// states: unavailable, enabled, or not registered.
void AppDelegate::buildMenuBar()
{
    MenuBarController::Services services;
    services.trayAvailable = m_desktop.trayAvailable;
    services.iconGeometry = m_desktop.trayIconGeometry;
    services.loginStatus = m_lifeGuard.whileAlive([this] {
        auto const& login = m_aboutAndLogin.launchAtLogin();
        if (!login.isAvailable())
            return PupnikCore::LoginItemStatus::unavailable;
        return login.isEnabled() ? PupnikCore::LoginItemStatus::enabled : PupnikCore::LoginItemStatus::notRegistered;
    });
    // The tray icon always comes from the first idle frame of the geo skin, whatever skin the pet
    // wears.
    m_menuBar = std::make_unique<MenuBarController>(m_sprites->frame(PupnikCore::Skin::geo, PupnikCore::Clip::idle, 0),
        &SpriteStore::menuBarIconImage, *m_desktop.clock, *m_desktop.zone, std::move(services));
    m_menuBar->setActions(m_lifeGuard.reference<MenuBarActions>(*this));
    // A click on the tray icon, or a right click on the pet, while the popover is open reaches only
    // the popover, which closes; the click still opens the menu, as it does with the popover closed.
    m_approvalPopoverWindow->onPressOutside = m_lifeGuard.whileAlive([this](QPoint at, Qt::MouseButton button) {
        // When the press opened the menu from the tray icon there is nothing left to do; otherwise
        // a right press inside the visible pet view, mapped from global into view coordinates,
        // pops the menu at that point.
        if (!m_menuBar || m_menuBar->openMenuForIconPress(at, button))
            return;
        QWidget const* petView = m_pet ? m_pet->view() : nullptr;
        if (button == Qt::RightButton && petView && petView->isVisible() && petView->rect().contains(petView->mapFromGlobal(at)))
            popUpMenu(at);
    });
}

// Entitlement comes from the injected value, or else from the container check. A database that was
// not injected is created only when entitled and a folder is found for the container.
void AppDelegate::startPublisher()
{
    auto const& container = CloudKitPublisher::containerIdentifier();
    bool const entitled = m_desktop.cloudEntitled.value_or(PupnikCore::Entitlements::hasContainer(PupnikCore::Entitlements::containerIdentifier));
    CloudKitPublisher::Services services;
    services.database = m_desktop.cloudDatabase;
    if (!services.database && entitled)
        if (auto folder = Platform::LocalCloudDatabase::folderFor(m_options.paths, container))
            services.database = std::make_shared<Platform::LocalCloudDatabase>(*folder);
    services.clock = m_desktop.clock.get();
    services.mainThread = m_desktop.scheduler.get();
    if (m_desktop.makeCloudQueue)
        services.queue = m_desktop.makeCloudQueue();
    // Without a pet, syncing starts enabled.
    bool const enabled = m_pet ? m_pet->settings().syncToDevices : true;
    // The second argument is true only when entitled and a database exists; the shared pointer
    // converts to bool here.
    m_publisher = std::make_unique<CloudKitPublisher>(enabled, entitled && services.database, std::move(services));
    m_publisher->start();
}

// Skipped when the options say so, during a demo, or when already connected; the decline handler
// does nothing.
void AppDelegate::offerOnboarding()
{
    if (m_options.skipOnboarding || m_options.demoClip || (m_connector && m_connector->isConnected()))
        return;
    m_onboarding.show(m_lifeGuard.whileAlive([this] { connect(); }), [] {});
}

// Without a watcher no signal is handled, the debug reports' signals included.
void AppDelegate::installSignalSources()
{
    auto* watcher = m_desktop.signalWatcher.get();
    if (!watcher)
        return;
    // Termination goes through the application's quit, so the orderly shutdown always runs.
    for (int signal : quitSignals())
        watcher->watch(signal, [] { QCoreApplication::quit(); });
    m_debugReports->watchSignals(*watcher);
}

// SIGTERM is always watched; SIGINT and SIGHUP only when they are not ignored, so a pet started
// under nohup, which ignores SIGHUP, keeps ignoring it.
std::vector<int> AppDelegate::quitSignals()
{
    std::vector<int> quitting { SIGTERM };
    for (int signal : { SIGINT, SIGHUP })
        if (!Platform::SignalWatcher::isIgnored(signal))
            quitting.push_back(signal);
    return quitting;
}

// The driver and publisher stop before the pet persists, and the store is synchronized last so the
// pet's final place is part of it.
void AppDelegate::applicationWillTerminate()
{
    if (m_driver)
        m_driver->stop();
    if (m_publisher)
        m_publisher->stop();
    if (m_pet)
        m_pet->persistAtQuit();
    m_defaults->synchronize();
}

// The source toggles come from the pet's settings when a pet exists, otherwise the driver keeps
// its own defaults. Whether hooks are installed is asked live through the connector on each call.
void AppDelegate::startDriver()
{
    EngineDriver::Sources sources;
    sources.codexSessionsDir = m_options.codexSessionsDir;
    auto driver = std::make_unique<EngineDriver>(m_options.paths, std::move(sources), *m_desktop.scheduler, *m_desktop.clock);
    if (m_pet) {
        driver->codexEnabled = m_pet->settings().sourceCodex;
        driver->processEnabled = m_pet->settings().sourceProcess;
    }
    driver->claudeHooksInstalled = m_lifeGuard.whileAlive([this] { return m_connector && m_connector->isConnected(); });
    driver->onState = m_lifeGuard.whileAlive([this](PawletKit::PawletState const& state) { handleState(state); });
    driver->onApprovals = m_lifeGuard.whileAlive(
        [this](std::vector<PawletKit::ApprovalRequest> const& requests) { m_approvalPopover->update(requests); });
    driver->start();
    // The driver becomes reachable through m_driver only after start has returned.
    m_driver = std::move(driver);
}

// The state is always remembered, even without a pet, so later reapplication and menus use it. The
// first state plays no sound: previousMood then holds only the default of m_lastState.
void AppDelegate::handleState(PawletKit::PawletState const& state)
{
    auto const previousMood = m_lastState.mood;
    bool const first = !m_sawFirstState;
    m_sawFirstState = true;
    m_lastState = state;
    if (!m_pet)
        return;

    // Demos play no transition sounds. A cue exists only for some transitions; the log records
    // both moods and the player's outcome.
    if (!first && !demoClip()) {
        bool const soundsOn = m_pet->settings().sounds;
        if (auto const cue = PupnikCore::SoundCue::sound(previousMood, state.mood, soundsOn)) {
            auto const outcome = m_sounds->play(*cue, soundsOn);
            Platform::Log::line("sound: " + std::string(PawletKit::rawValue(previousMood)) + " → " + std::string(PawletKit::rawValue(state.mood))
                + " " + outcome);
        }
    }
    // A demo keeps its own clip on the pet while the live state still reaches the publisher and badge.
    if (demoClip()) {
        // An empty choice leaves the demo's clip on the pet.
        present(state, std::nullopt);
        return;
    }
    // The clip is chosen from the live state.
    present(state, PupnikCore::ClipSelector::choice(state));
    // The pet stands still under an open approval popover.
    m_pet->movementPaused = m_approvalPopover->isShown();
}

// An empty choice skips the pet's clip and tooltip, but the publisher and badge are still updated.
// The badge depends on the mood and the discreet setting.
void AppDelegate::present(PawletKit::PawletState const& state, std::optional<PupnikCore::ClipChoice> choice)
{
    if (!m_pet)
        return;
    if (choice) {
        m_pet->applyIfChanged(*choice);
        refreshPetTooltip();
    }
    if (m_publisher)
        m_publisher->update(state, m_pet->settings().skin);
    if (m_menuBar)
        m_menuBar->setBadge(PupnikCore::StatusText::showsBadge(state.mood, m_pet->settings().discreet));
}

// Three roads in order: pending approvals open the popover, else a waiting session is focused if
// the focuser manages it, else the menu pops up.
AppDelegate::ClickRoad AppDelegate::handlePetClick(QMouseEvent const& event)
{
    // A pending request wins: the approval popover opens over the pet. Its buttons ignore presses
    // during a short settle window, so the rest of this click or a double click answers nothing.
    // The popover holds the driver's list already.
    if (!pendingApprovals().empty()) {
        m_approvalPopover->show();
        return ClickRoad::approvalPopover;
    }
    // focus reports whether it brought a session forward; only then does the click end here.
    if (m_focuser->focus(waitingTargets()))
        return ClickRoad::sessionFocus;
    // Otherwise the status menu pops up at the click.
    popUpMenu(event.globalPosition().toPoint());
    return ClickRoad::menu;
}

void AppDelegate::showPetContextMenu(QMouseEvent const& event)
{
    // Also the only road to the menu where the desktop has no tray.
    popUpMenu(event.globalPosition().toPoint());
}

void AppDelegate::petClicked(QMouseEvent const& event) { handlePetClick(event); }

void AppDelegate::petRightClicked(QMouseEvent const& event) { showPetContextMenu(event); }

// The model is rebuilt on every popup, so the menu reflects the state at the moment of the click.
void AppDelegate::popUpMenu(QPoint at)
{
    if (!m_menuBar)
        return;
    m_menuBar->update(makeMenuModel());
    m_menuBar->menu()->popup(at);
}

// The debug target, when set, comes first; in a demo or without a driver it is the only one.
// Otherwise the engine's targets at the clock's current time follow.
std::vector<PawletKit::SessionTarget> AppDelegate::waitingTargets() const
{
    std::vector<PawletKit::SessionTarget> targets;
    if (m_options.debugWaitingTarget)
        targets.push_back(*m_options.debugWaitingTarget);
    if (demoClip() || !m_driver)
        return targets;
    for (auto& target : m_driver->engine().sessionTargets(PawletKit::Date::fromSeconds(m_desktop.clock->now())))
        targets.push_back(std::move(target));
    return targets;
}

// Empty during a demo or without a driver.
std::vector<PawletKit::ApprovalRequest> AppDelegate::pendingApprovals() const
{
    if (demoClip() || !m_driver)
        return {};
    return m_driver->pendingApprovals();
}

// Fails, and is only logged, when there is no driver or the driver does not accept the id.
void AppDelegate::answerApproval(std::string const& id, PawletKit::ApprovalDecision decision)
{
    if (m_driver && m_driver->answer(id, decision))
        return;
    Platform::Log::line("approval: " + id + " could not be answered (already gone?)");
}

// Narrows the waiting targets to the request's session, falling back to all of them when none
// matches. Example: targets with sids a and b; a request for b gives [b], a request for c gives
// [a, b].
std::vector<PawletKit::SessionTarget> AppDelegate::terminalTargets(PawletKit::ApprovalRequest const& request) const
{
    auto targets = waitingTargets();
    std::erase_if(targets, [&](auto const& target) { return target.sid != request.sessionId; });
    if (targets.empty())
        targets = waitingTargets();
    return targets;
}

void AppDelegate::openTerminal(PawletKit::ApprovalRequest const& request)
{
    m_focuser->focus(terminalTargets(request));
}

// The sick clip is forced with a fixed choice; any other clip goes through the same selection as
// live state, applied to the demo's synthetic state.
void AppDelegate::applyDemo(PupnikCore::Clip clip)
{
    auto const state = PupnikCore::ClipSelector::demoState(clip);
    present(state,
        clip == PupnikCore::Clip::sick ? PupnikCore::ClipChoice { PupnikCore::Clip::sick, 1.0 } : PupnikCore::ClipSelector::choice(state));
}

// Called when a demo ends; a demo started at launch left no driver, so one is started here.
void AppDelegate::showLiveState()
{
    if (!m_driver)
        startDriver();
    // Shown at once, without waiting for the driver's next tick.
    handleState(m_driver ? m_driver->engine().state(PawletKit::Date::fromSeconds(m_desktop.clock->now())) : m_lastState);
}

// Before launch finishes the queue holds texts back; afterwards what it accepts is handled at
// once.
void AppDelegate::openURLs(std::vector<std::string> const& texts) { m_urlCommands->handle(m_urlQueue.acceptTexts(texts)); }

// The waiting flag is set only for the poop mood outside a demo; the second flag reflects pending
// approvals.
void AppDelegate::refreshPetTooltip()
{
    if (!m_pet)
        return;
    bool const waiting = !demoClip() && m_lastState.mood == PawletKit::Mood::poop;
    m_pet->updateTooltip(waiting, !pendingApprovals().empty());
}

// The inputs point at live objects; the sync status hook is set only when a publisher exists.
PupnikCore::MenuModel AppDelegate::makeMenuModel()
{
    MenuModelInputs inputs;
    inputs.lastState = m_lastState;
    inputs.demoClip = demoClip();
    inputs.petSettings = m_pet ? &m_pet->settings() : nullptr;
    inputs.defaults = m_defaults.get();
    inputs.connector = m_connector.get();
    inputs.driver = m_driver.get();
    inputs.options = &m_options;
    inputs.waitingAppName = [this] { return m_focuser->appName(waitingTargets()); };
    if (m_publisher)
        inputs.syncStatus = [this] { return std::optional(m_publisher->state()); };
    return MenuModelBuilder::makeMenuModel(inputs);
}

// Every hook that reaches the pet, the driver, the publisher or the defaults checks for it when
// called, since they are built after these hooks.
SettingsActions::Hooks AppDelegate::settingsHooks()
{
    // The actions are the delegate's own: their hooks may hold it plainly.
    SettingsActions::Hooks hooks;
    hooks.liveSettings = [this]() -> PupnikCore::PetSettings* { return m_pet ? &m_pet->settings() : nullptr; };
    hooks.persist = [this] {
        if (m_pet)
            m_pet->persistNow();
    };
    hooks.defaults = [this]() -> Platform::DefaultsStore const* { return m_defaults.get(); };
    hooks.setCodexEnabled = [this](bool on) {
        if (m_driver)
            m_driver->codexEnabled = on;
    };
    hooks.setProcessEnabled = [this](bool on) {
        if (m_driver)
            m_driver->processEnabled = on;
    };
    hooks.setSyncEnabled = [this](bool on) {
        if (m_publisher)
            m_publisher->setEnabled(on);
    };
    hooks.stopSounds = [this] { m_sounds->stopAll(); };
    hooks.setSoundsOn = [this](bool on) { m_sounds->setSoundsOn(on); };
    hooks.playSound = [this](PupnikCore::PetSound sound, bool enabled) { return m_sounds->play(sound, enabled); };
    // Reapplies the demo's clip during a demo, otherwise the last live state, for instance after a
    // skin or discreet change.
    hooks.reapplyState = [this] {
        if (demoClip())
            applyDemo(*demoClip());
        else
            handleState(m_lastState);
    };
    return hooks;
}

// Visibility and always-on-top go to the pet directly; the other toggles go through the settings
// actions.
void AppDelegate::toggleVisible()
{
    if (m_pet)
        m_pet->setVisible(!m_pet->settings().visible);
}

void AppDelegate::togglePinned() { m_settingsActions.toggle(PupnikCore::SettingsToggle::pinned); }

void AppDelegate::toggleTop()
{
    if (m_pet)
        m_pet->setAlwaysOnTop(!m_pet->settings().alwaysOnTop);
}

void AppDelegate::toggleDiscreet() { m_settingsActions.toggle(PupnikCore::SettingsToggle::discreet); }

void AppDelegate::toggleSounds() { m_settingsActions.toggle(PupnikCore::SettingsToggle::sounds); }

void AppDelegate::previewSound() { m_settingsActions.previewSound(); }

void AppDelegate::setHeight(double points)
{
    if (m_pet)
        m_pet->setHeight(points);
}

void AppDelegate::setSkin(PupnikCore::Skin skin)
{
    if (m_pet)
        m_pet->setSkin(skin);
}

// storeChoice ignores the string it is given and stores the language through the pet, so without a
// pet nothing is stored. The menu, tooltip, onboarding and popover are relocalized through the
// hooks.
void AppDelegate::setLanguage(std::optional<PupnikCore::Language> language)
{
    LanguageChange change;
    change.storeChoice = [this, language](std::optional<std::string> const&) {
        if (m_pet)
            m_pet->setLanguage(language);
    };
    change.preferredLanguages = PupnikCore::PreferredLanguages::fromEnvironment(m_environment);
    change.menuBar = m_menuBar.get();
    change.makeMenuModel = [this] { return makeMenuModel(); };
    change.refreshPetTooltip = [this] { refreshPetTooltip(); };
    change.relocalizeOnboarding = [this] { m_onboarding.relocalize(); };
    change.relocalizeApprovalPopover = [this] { m_approvalPopoverWindow->relocalize(); };
    change.apply(language);
}

// An empty clip stops the demo; a clip plays for the menu's demo length.
void AppDelegate::demo(std::optional<PupnikCore::Clip> clip)
{
    if (clip)
        m_demo->play(*clip, menuDemoSeconds);
    else
        m_demo->stop();
}

// The menu's login item is refreshed after the toggle so it shows the new status.
void AppDelegate::toggleLogin()
{
    m_aboutAndLogin.toggleLogin();
    if (m_menuBar)
        m_menuBar->updateLoginItem();
}

void AppDelegate::feedback() { m_aboutAndLogin.feedback(); }

void AppDelegate::about() { m_aboutAndLogin.about(); }

// Does nothing before launch has built the connection actions.
void AppDelegate::connect()
{
    if (m_connectionActions)
        m_connectionActions->connect();
}

void AppDelegate::disconnect()
{
    if (m_connectionActions)
        m_connectionActions->disconnect();
}

void AppDelegate::updateHooks()
{
    if (m_connectionActions)
        m_connectionActions->updateHooks();
}

void AppDelegate::toggleCodex() { m_settingsActions.toggle(PupnikCore::SettingsToggle::codex); }

void AppDelegate::toggleProcess() { m_settingsActions.toggle(PupnikCore::SettingsToggle::process); }

void AppDelegate::toggleSync() { m_settingsActions.toggle(PupnikCore::SettingsToggle::sync); }

void AppDelegate::quit() { QCoreApplication::quit(); }

// False without a connector.
bool AppDelegate::hooksUpgradeNeeded() const { return m_connector && m_connector->needsHookUpgrade(); }

// Asks the sound player, which holds the shared server's mute state.
bool AppDelegate::systemOutputSilent() const { return m_sounds->isSystemOutputMuted(); }

}
