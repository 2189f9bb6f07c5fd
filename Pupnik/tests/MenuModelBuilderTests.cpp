/*
 * Checks how MenuModelBuilder::makeMenuModel turns MenuModelInputs into the menu's model:
 * connection and hook state, the pet state shown, the waiting application, Codex availability,
 * sync status and settings. Each test builds a World, which is a temporary home where the agent's
 * settings file is written in a chosen shape, with an optional connector and an optional engine
 * driver running on a manual scheduler and clock. The test then sets the remaining inputs by hand
 * and reads one field of the model. Table-driven tests build a fresh World for every row, so no
 * file, driver or event carries over from one case to the next.
 */
#include "PawletKit/SettingsInstaller.hpp"
#include "PawletKit/SpoolEvent.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/MenuModelBuilder.hpp"
#include "app-core/ClipSelector.hpp"
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/testing/ManualClock.hpp"
#include "platform/testing/ManualScheduler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace Pupnik;
using PupnikCore::Clip;
using PupnikCore::ConnectionState;
using PupnikCore::SyncStatus;

namespace {

// A sampler that reports itself available but always returns an empty sample, so a driver started
// here gets no processes from it.
class NoProcesses final : public PawletKit::ProcessSampler {
public:
    bool isAvailable() const override { return true; }
    std::vector<PawletKit::ProcessSample> sample(PawletKit::ProcessNames const&) override { return {}; }
};

// none makes no connector at all; missingFile makes one but writes no file; connected writes the
// hooks the installer produces; outdated writes them with every timeout removed; unparsable writes
// truncated JSON.
enum class Hooks { none,
    missingFile,
    connected,
    outdated,
    unparsable };

// A home with the coding agent's settings file in a chosen shape, a codex folder that exists or
// not, and an engine driver on demand.
struct World {
    TestSupport::TemporaryDirectory folder;
    PawletKit::Paths paths = PawletKit::Paths::withBase(folder.path() / "support");
    std::filesystem::path settingsFile = folder.path() / "claude" / "settings.json";
    std::unique_ptr<PupnikCore::ClaudeConnector> connector;
    Platform::ManualScheduler scheduler;
    Platform::ManualClock clock { 1'800'000'000, 500 };
    std::unique_ptr<EngineDriver> driver;

    explicit World(Hooks hooks)
    {
        paths.ensureSupportDirectory();
        std::filesystem::create_directories(settingsFile.parent_path());
        // Only a shape other than none gets a connector, so with Hooks::none inputs().connector
        // stays null.
        if (hooks != Hooks::none)
            connector = std::make_unique<PupnikCore::ClaudeConnector>(settingsFile, paths, std::vector<std::filesystem::path> {}, PawletKit::Environment {}, clock);
        // The settings the installer would write into an empty object; only the connected and
        // outdated cases write them out, and the other cases ignore them.
        auto settings = PawletKit::SettingsInstaller::install(PawletKit::JSON::Value::object(), "/x/bin/pupnik-agent", std::nullopt).settings;
        switch (hooks) {
        case Hooks::none:
        case Hooks::missingFile:
            break;
        case Hooks::connected:
            TestSupport::writeFile(settingsFile, settings.dump());
            break;
        // Removing "timeout" from every hook of every event gives hooks the builder still counts
        // as installed but reports as needing an upgrade, as the outdated row of the first test
        // expects.
        case Hooks::outdated:
            for (auto& [event, entries] : settings["hooks"].items())
                for (auto& entry : entries)
                    for (auto& hook : entry["hooks"])
                        hook.erase("timeout");
            TestSupport::writeFile(settingsFile, settings.dump());
            break;
        case Hooks::unparsable:
            // The text stops after the "hooks" key, so it cannot be parsed; the first test expects
            // notConnected and not installed for it.
            TestSupport::writeFile(settingsFile, "{ \"hooks\": ");
            break;
        }
    }

    std::filesystem::path codexFolder() const { return folder.path() / "codex-sessions"; }

    // The driver reads the spool under paths, looks for Codex sessions in codexFolder() whether or
    // not that folder exists, and gets no processes from NoProcesses. It is kept in World so that
    // inputs() can hand it to the builder.
    EngineDriver& startDriver()
    {
        EngineDriver::Sources sources;
        sources.codexSessionsDir = codexFolder();
        sources.sampler = std::make_shared<NoProcesses>();
        driver = std::make_unique<EngineDriver>(paths, sources, scheduler, clock);
        driver->start();
        return *driver;
    }

    // Appends one PreToolUse line for session s1 to the spool and ticks once so the driver reads
    // it; a read event is what moves connectedNoEvents to connected in the table below.
    // startDriver must come first, because driver is dereferenced here.
    void readOneEvent()
    {
        PawletKit::JSON::Value input { { "session_id", "s1" }, { "tool_name", "Bash" } };
        TestSupport::appendFile(paths.spool(), PawletKit::SpoolEvent::make("PreToolUse", std::nullopt, &input, clock.now()).jsonLine());
        driver->tick();
    }

    // Only the connector and the driver are filled, and either may be null; each test sets the
    // other inputs itself.
    MenuModelInputs inputs() const
    {
        MenuModelInputs inputs;
        inputs.connector = connector.get();
        inputs.driver = driver.get();
        return inputs;
    }
};

// One known session that is waiting, in the poop mood, which the waiting-application test below
// also treats as a waiting pet.
PawletKit::PawletState waitingState()
{
    PawletKit::PawletState state;
    state.mood = PawletKit::Mood::poop;
    state.waitingSessions = 1;
    state.knownSessions = 1;
    return state;
}

}

TEST(MenuModelBuilder, ConnectionInstalledAndUpgradeFollowTheSettingsFileAndTheDriver)
{
    struct Case {
        char const* name;
        Hooks hooks;
        std::optional<Clip> demo;
        bool driver;
        bool eventRead;
        ConnectionState connection;
        bool installed;
        bool upgrade;
    };
    // For example, "no connector, demo" is connected from the demo clip alone, and "connected, no
    // driver" stays connectedNoEvents because nothing can have been read.
    Case const cases[] = {
        { "no connector", Hooks::none, std::nullopt, false, false, ConnectionState::notConnected, false, false },
        { "no connector, demo", Hooks::none, Clip::run, false, false, ConnectionState::connected, false, false },
        { "settings file missing", Hooks::missingFile, std::nullopt, true, false, ConnectionState::notConnected, false, false },
        { "settings file unparsable", Hooks::unparsable, std::nullopt, true, false, ConnectionState::notConnected, false, false },
        { "connected, no driver", Hooks::connected, std::nullopt, false, false, ConnectionState::connectedNoEvents, true, false },
        { "connected, nothing read yet", Hooks::connected, std::nullopt, true, false, ConnectionState::connectedNoEvents, true, false },
        { "connected, an event read", Hooks::connected, std::nullopt, true, true, ConnectionState::connected, true, false },
        { "connected, demo", Hooks::connected, Clip::sick, false, false, ConnectionState::connected, true, false },
        { "outdated hooks", Hooks::outdated, std::nullopt, true, true, ConnectionState::connected, true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World world(c.hooks);
        if (c.driver)
            world.startDriver();
        if (c.eventRead)
            world.readOneEvent();
        auto inputs = world.inputs();
        // The demo clip is set after inputs(), and every row expects the model to echo it
        // unchanged.
        inputs.demoClip = c.demo;
        auto const model = MenuModelBuilder::makeMenuModel(inputs);
        EXPECT_EQ(model.connection, c.connection);
        EXPECT_EQ(model.installed, c.installed);
        EXPECT_EQ(model.needsHookUpgrade, c.upgrade);
        EXPECT_EQ(model.demoClip, c.demo);
    }
}

// With no demo, the model carries lastState as it is; once a demo clip is set, the state becomes
// ClipSelector's demo state for that clip, even though lastState is still filled.
TEST(MenuModelBuilder, TheDemoStateWinsOverTheLiveOne)
{
    World world(Hooks::none);
    auto inputs = world.inputs();
    inputs.lastState = waitingState();
    EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).state, waitingState());
    inputs.demoClip = Clip::happy;
    EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).state, PupnikCore::ClipSelector::demoState(Clip::happy));
}

TEST(MenuModelBuilder, TheWaitingApplicationIsAskedOnlyForAWaitingPet)
{
    struct Case {
        char const* name;
        PawletKit::Mood liveMood;
        std::optional<Clip> demo;
        std::optional<std::string> answer;
        std::optional<std::string> expected;
        int asked;
    };
    // The callback is asked only when the pet shown is in the poop mood, either live with no demo
    // or through a poop demo; when asked, its answer, nullopt included, becomes waitingAppName. A
    // normal or hungry pet is never asked, and a happy demo hides a live wait.
    Case const cases[] = {
        { "waiting, one application", PawletKit::Mood::poop, std::nullopt, "kitty", "kitty", 1 },
        { "waiting, no placeable session", PawletKit::Mood::poop, std::nullopt, std::nullopt, std::nullopt, 1 },
        { "busy pet with sessions waiting", PawletKit::Mood::normal, std::nullopt, "kitty", std::nullopt, 0 },
        { "hungry pet", PawletKit::Mood::hungry, std::nullopt, "kitty", std::nullopt, 0 },
        { "poop demo without a debug target", PawletKit::Mood::normal, Clip::poop, std::nullopt, std::nullopt, 1 },
        { "live wait behind a happy demo", PawletKit::Mood::poop, Clip::happy, "kitty", std::nullopt, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World world(Hooks::none);
        auto inputs = world.inputs();
        inputs.lastState.mood = c.liveMood;
        // Every row has one waiting session, so only the mood and the demo decide whether the
        // callback is called.
        inputs.lastState.waitingSessions = 1;
        inputs.demoClip = c.demo;
        int asked = 0;
        // Capturing by reference is fine because the builder calls this within the same iteration.
        inputs.waitingAppName = [&] {
            ++asked;
            return c.answer;
        };
        EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).waitingAppName, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(MenuModelBuilder, CodexIsAvailableWhenItsSessionsFolderExists)
{
    struct Case {
        char const* name;
        bool folderExists;
        bool folderIsFile;
        bool driver;
        bool available;
    };
    // A regular file at the folder's path counts as no folder, and the driver makes no difference
    // to the answer.
    Case const cases[] = {
        { "no driver, folder there", true, false, false, true },
        { "no driver, no folder", false, false, false, false },
        { "no driver, a file in its place", false, true, false, false },
        { "driver, folder there", true, false, true, true },
        { "driver, no folder", false, false, true, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        World world(Hooks::none);
        if (c.folderExists)
            std::filesystem::create_directories(world.codexFolder());
        if (c.folderIsFile)
            TestSupport::writeFile(world.codexFolder(), "x");
        if (c.driver)
            world.startDriver();
        auto inputs = world.inputs();
        // The environment variable points the options at the test's Codex folder, so availability
        // follows what the case created there.
        LaunchOptions options(PawletKit::Environment { { "PUPNIK_CODEX_SESSIONS_DIR", world.codexFolder().string() } },
            PawletKit::Date::fromSeconds(1'800'000'000), world.folder.path());
        inputs.options = &options;
        EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).codexAvailable, c.available);
    }
}

TEST(MenuModelBuilder, SyncStatusComesFromThePublisherWhenThereIsOne)
{
    World world(Hooks::none);
    auto inputs = world.inputs();
    // Without a syncStatus callback the model has no status; with one, each kind of status it
    // returns passes through unchanged.
    EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).syncStatus, std::nullopt);
    for (auto const& status : { SyncStatus::ready(), SyncStatus::ready(PawletKit::Date::fromSeconds(1'799'999'000)), SyncStatus::error("quota"),
             SyncStatus::disabledNoEntitlement(), SyncStatus::noAccount() }) {
        inputs.syncStatus = [status] { return std::optional<SyncStatus>(status); };
        EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).syncStatus, status);
    }
}

// Saved settings (height 128, ink skin) fill the model until petSettings points at a live copy,
// which then wins even though the defaults still hold the saved values.
TEST(MenuModelBuilder, SettingsAreThePetsLiveCopyElseTheSavedOnes)
{
    World world(Hooks::none);
    Platform::MemoryDefaultsStore defaults;
    PupnikCore::PetSettings saved;
    saved.height = 128;
    saved.skin = PupnikCore::Skin::ink;
    saved.save(defaults);
    auto inputs = world.inputs();
    inputs.defaults = &defaults;
    EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).settings, saved);

    PupnikCore::PetSettings live;
    live.discreet = false;
    live.height = 72;
    inputs.petSettings = &live;
    EXPECT_EQ(MenuModelBuilder::makeMenuModel(inputs).settings, live);
}
