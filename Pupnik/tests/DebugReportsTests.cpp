/*
 * Tests for the debug reports, run against a DebugDesk that builds the pet, driver, menu bar and
 * publisher only when a test asks and moves its scheduler by hand. Each test passes debug options
 * as environment variables when it makes the desk, triggers a report, and then checks what reached
 * stderr, which files appeared in the snapshot folder, or what the menu and the approval popover
 * did. Status dumps, menu snapshots and focus reports draw on one counter. The number in a file
 * name therefore depends on how many reports the same desk wrote before it.
 */
#include "Pupnik/DebugReports.hpp"

#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/MenuSnapshot.hpp"
#include "Pupnik/tests/DebugDesk.hpp"
#include "app-core/Localizer.hpp"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace Pupnik;
using Pupnik::Tests::DebugDesk;

namespace {

// Splits a captured log at newlines and drops the separators; a trailing newline adds no empty
// last entry, because getline fails at the end of the input, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> linesOf(std::string const& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The shared localiser in English while it lives, as it was afterwards.
class English final {
public:
    // Switches to English with "en-US" as the preferred list, so the cloud report's status lines
    // come out in the English wording the cases compare against.
    English() { PupnikCore::Localizer::shared().setChoice(PupnikCore::Language::en, preferred); }
    // Puts back the choice saved in m_before, which may be empty, so later tests find the shared
    // localiser as it was.
    ~English() { PupnikCore::Localizer::shared().setChoice(m_before, preferred); }
    English(English const&) = delete;
    English& operator=(English const&) = delete;

private:
    static inline std::vector<std::string> const preferred { "en-US" };
    // Member initialisers run before the constructor body, so this reads the choice that was in
    // place before the switch to English.
    std::optional<PupnikCore::Language> m_before { PupnikCore::Localizer::shared().choice() };
};

}

TEST(DebugReports, StatusDumpWritesTheReportWithLiveCountsAndSharesTheCounter)
{
    TestSupport::TemporaryDirectory snapshots;
    // Points the snapshot directory at the temporary folder, so the status file and the menu
    // images land where the test looks for them.
    DebugDesk desk({ { "PUPNIK_DEBUG_SNAPSHOT_DIR", snapshots.path().string() } });
    auto& pet = desk.buildPet();
    desk.buildDriver();
    auto& menuBar = desk.buildMenuBar();
    // Two PreToolUse events from different sessions, then one tick so the driver ingests them; the
    // report below then shows busy=2 known=2 and an events count of 2.
    desk.appendEvent("PreToolUse", "busy-one", "Bash");
    desk.appendEvent("PreToolUse", "busy-two", "Bash");
    desk.advance(EngineDriver::tickInterval);
    // Read after the tick, because the status file's name carries the clip the pet is playing.
    auto const clip = std::string(PupnikCore::rawValue(pet.choice().clip));

    testing::internal::CaptureStderr();
    desk.reports.dumpStatus();
    auto const log = testing::internal::GetCapturedStderr();
    auto const report = desk.reports.statusReport();
    EXPECT_NE(log.find("[Pupnik] debug: events: claude=2 codex=0 process=0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Pupnik] debug: Hummo Pawlet "), std::string::npos) << log;
    EXPECT_NE(report.find("\nstate: gait=" + std::string(PawletKit::rawValue(desk.source.model.state.gait)) + " mood=normal busy=2 known=2 "),
        std::string::npos)
        << report;
    // This is the desk's first report, so it takes number 01.
    auto const status = snapshots.path() / ("snap-01-" + clip + "-status.txt");
    ASSERT_TRUE(std::filesystem::exists(status));
    EXPECT_NE(TestSupport::readFile(status).find("events: claude=2 codex=0 process=0\n"), std::string::npos);

    // The menu snapshot takes the next number from the same counter, 02, which both image names
    // below carry.
    desk.reports.snapshotMenu(snapshots.path());
    EXPECT_EQ(desk.reports.snapshotCount(), 2);
    // Moving by finishDelay lets the snapshot take its timed images and close the menu it opened.
    desk.scheduler.advance(MenuSnapshot::finishDelay);
    EXPECT_FALSE(menuBar.menu()->isVisible()) << "the snapshot closes the menu it opened";
    EXPECT_TRUE(std::filesystem::exists(snapshots.path() / "menu-02-t025-menu.png"));
    EXPECT_TRUE(std::filesystem::exists(snapshots.path() / "menu-02-t200-menu.png"));
}

TEST(DebugReports, ApprovalDebugTimerStartedTwiceOpensThePopoverOnceAndPressesDeny)
{
    // PUPNIK_DEBUG_APPROVE=deny makes the timer answer the popover it opens by pressing deny.
    DebugDesk desk(PawletKit::Environment { { "PUPNIK_DEBUG_APPROVE", "deny" } });
    desk.reports.startApprovalDebugTimer();
    ASSERT_TRUE(desk.reports.approvalDebugTimerRunning());
    // A second start while the timer runs must not add another; the single decision checked below
    // shows this.
    desk.reports.startApprovalDebugTimer();
    // With no pending request the timer keeps running and opens nothing.
    desk.advance(EngineDriver::tickInterval);
    EXPECT_FALSE(desk.approvalPopover->isShown()) << "nothing to open yet";

    auto const request = desk.request("asking");
    desk.source.approvals = { request };
    // After two ticks the popover is open and the timer has stopped itself, with no decision made
    // yet.
    desk.advance(EngineDriver::tickInterval);
    desk.advance(EngineDriver::tickInterval);
    ASSERT_TRUE(desk.approvalPopover->isShown());
    EXPECT_FALSE(desk.reports.approvalDebugTimerRunning());
    EXPECT_TRUE(desk.decisions.empty());
    // Four more ticks give the delayed press of deny its time; exactly one decision, for this
    // request, is recorded.
    for (int i = 0; i < 4; ++i)
        desk.advance(EngineDriver::tickInterval);
    EXPECT_EQ(desk.decisions, (std::vector { std::pair<std::string, PawletKit::ApprovalDecision> { request.id, PawletKit::ApprovalDecision::deny } }));
    EXPECT_FALSE(desk.approvalPopover->isShown());

    // Done: a later request is left to the user, whichever start it came from.
    desk.source.approvals = { desk.request("later") };
    // Eight ticks with a new request pending; the timer has stopped, so nothing opens the popover.
    for (int i = 0; i < 8; ++i)
        desk.advance(EngineDriver::tickInterval);
    EXPECT_FALSE(desk.approvalPopover->isShown());
}

TEST(DebugReports, FocusOutcomeNamesTheFrontmostWindowAndWritesItsReport)
{
    TestSupport::TemporaryDirectory snapshots;
    DebugDesk desk({ { "PUPNIK_DEBUG_SNAPSHOT_DIR", snapshots.path().string() } });
    // One managed window, made the active one, so the focus report finds it frontmost.
    Platform::ManagedWindow terminal;
    terminal.id = 0x4242;
    terminal.wmInstance = "xterm";
    terminal.wmClass = "XTerm";
    terminal.title = "claude";
    terminal.stackingOrder = 2;
    desk.windows.managed = { terminal };
    desk.windows.active = terminal.id;
    // The status dump takes number 01 from the shared counter, so the focus report below becomes
    // 02.
    desk.reports.dumpStatus();

    SessionFocuser::Outcome outcome;
    outcome.success = true;
    outcome.method = "activate(options:)";
    testing::internal::CaptureStderr();
    desk.reports.reportFocusOutcome(outcome);
    auto const log = testing::internal::GetCapturedStderr();
    // The test never sets a pid on the window, and the report prints pid 0 for it.
    EXPECT_NE(log.find("[Pupnik] debug: frontmost now XTerm [XTerm] pid 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Pupnik] debug: focus outcome " + outcome.description() + "\n"), std::string::npos) << log;
    // The counter is shared with the status dump before it.
    auto const report = snapshots.path() / "focus-02-focus.txt";
    ASSERT_TRUE(std::filesystem::exists(report));
    EXPECT_EQ(TestSupport::readFile(report),
        "frontmost=XTerm [XTerm] pid 0\noutcome=" + outcome.description() + "\nwindow: owner=XTerm pid=0 layer=0 name=claude\n");
    // Masking with perms::all keeps only the permission bits; the report must be readable and
    // writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(report).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(DebugReports, LaunchOptionTimersReportOnceAfterTheirDelay)
{
    // The focus-on-launch timer is set to 3 s and the cloud status timer to 2 s.
    DebugDesk desk({ { "PUPNIK_DEBUG_FOCUS_ON_LAUNCH", "3" }, { "PUPNIK_DEBUG_CLOUD_STATUS_AFTER", "2" } });
    testing::internal::CaptureStderr();
    desk.reports.startTimers();
    // Starting only announces the focus timer; the cloud line must not appear yet.
    auto const atStart = testing::internal::GetCapturedStderr();
    EXPECT_NE(atStart.find("[Pupnik] debug: focus-on-launch in 3.0 s (PUPNIK_DEBUG_FOCUS_ON_LAUNCH) — this steals focus once\n"), std::string::npos)
        << atStart;
    EXPECT_EQ(atStart.find("cloud publisher absent"), std::string::npos);

    testing::internal::CaptureStderr();
    // At 2.5 s only the 2 s cloud timer has fired, and with no publisher built it reports the
    // publisher absent.
    desk.scheduler.advance(2.5);
    auto const afterCloud = testing::internal::GetCapturedStderr();
    EXPECT_NE(afterCloud.find("[Pupnik] debug: cloud publisher absent (PUPNIK_NO_CLOUD)\n"), std::string::npos) << afterCloud;
    EXPECT_EQ(afterCloud.find("debug: status line"), std::string::npos) << afterCloud;

    testing::internal::CaptureStderr();
    // Moving on to 12.5 s fires the 3 s focus timer, which logs the status line and, with no
    // waiting targets, that nothing can be focused; the cloud line does not come again.
    desk.scheduler.advance(10);
    auto const afterFocus = testing::internal::GetCapturedStderr();
    EXPECT_NE(afterFocus.find("[Pupnik] debug: status line = "), std::string::npos) << afterFocus;
    EXPECT_NE(afterFocus.find("[Pupnik] debug: nothing waiting / no locatable target\n"), std::string::npos) << afterFocus;
    EXPECT_EQ(afterFocus.find("cloud publisher absent"), std::string::npos) << "each fires once";
}

TEST(DebugReports, TheCloudReportTellsTheSyncSettingAndWhatThePublisherDid)
{
    struct Case {
        char const* name;
        bool sync;
        // The beginnings of the lines logged, in order.
        std::vector<std::string> lines;
    };
    // Held for the whole loop, because both cases expect the English status wording.
    English const english;
    for (auto const& c : std::vector<Case> {
             { "sync on", true,
                 { "[Pupnik] debug: cloud sync setting=true status line = Synced at ",
                     "[Pupnik] debug: cloud publisher state=ready(lastPublished: 20", "[Pupnik] debug: cloud accountStatus=available",
                     "[Pupnik] debug: cloud fetch PetStatus/current ok updatedAt=20" } },
             { "sync off", false,
                 { "[Pupnik] debug: cloud sync setting=false status line = Sync is off\n",
                     "[Pupnik] debug: cloud publisher state=ready(lastPublished: nil) enabled=false entitled=true containers=",
                     "[Pupnik] debug: cloud accountStatus=available", "[Pupnik] debug: cloud fetch PetStatus/current failed: " } },
         }) {
        SCOPED_TRACE(c.name);
        // A fresh desk for each case, so no publisher state carries over from the one before.
        DebugDesk desk;
        PupnikCore::PetSettings settings;
        settings.syncToDevices = c.sync;
        auto& pet = desk.buildPet(settings);
        auto& publisher = desk.buildPublisher(c.sync);
        // Runs the queued cloud work after the build and again after the update, so the save has
        // happened, or been skipped, before the save count is checked.
        desk.cloudQueue->runPending();
        PawletKit::PawletState walking;
        walking.gait = PawletKit::Gait::walk;
        walking.mood = PawletKit::Mood::normal;
        publisher.update(walking, pet.settings().skin);
        desk.cloudQueue->runPending();
        // With sync off the update saves nothing, and the report's fetch then logs a failure.
        EXPECT_EQ(desk.cloud->saveCalls().size(), c.sync ? 1u : 0u);

        testing::internal::CaptureStderr();
        desk.reports.reportCloudStatus();
        auto const log = testing::internal::GetCapturedStderr();
        auto const logged = linesOf(log);
        // Checked first, so the index loop below cannot read past the logged lines.
        ASSERT_EQ(logged.size(), c.lines.size()) << log;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // A line given with its end must match whole.
            if (c.lines[i].ends_with('\n'))
                EXPECT_EQ(logged[i] + "\n", c.lines[i]);
            else
                EXPECT_TRUE(logged[i].starts_with(c.lines[i])) << logged[i];
        }
    }
}

// The keys go to the menu the snapshot opened, one after the other; a name that is no key is skipped.
TEST(DebugReports, TheDebugMenuKeysMoveThroughTheSnapshotsMenu)
{
    struct Case {
        char const* keys;
        // How many rows down the highlight ends.
        size_t rows;
    };
    // In the third case the unknown name is skipped, so two downs leave the highlight on row 2.
    for (auto const& c : { Case { "down", 1 }, Case { "down,down,down", 3 }, Case { "down,nonsense,down", 2 } }) {
        SCOPED_TRACE(c.keys);
        TestSupport::TemporaryDirectory snapshots;
        DebugDesk desk(PawletKit::Environment { { "PUPNIK_DEBUG_MENU_KEYS", c.keys } });
        auto& menuBar = desk.buildMenuBar();
        desk.reports.snapshotMenu(snapshots.path());
        QMenu* menu = menuBar.menu();
        ASSERT_TRUE(menu->isVisible());
        // The rows a key can land on: visible, enabled, and not separators; the case's row count
        // indexes these from 1.
        std::vector<QAction*> selectable;
        for (QAction* row : menu->actions())
            if (row->isVisible() && row->isEnabled() && !row->isSeparator())
                selectable.push_back(row);
        ASSERT_GE(selectable.size(), 3u);

        // Just before firstKeyDelay no key may have arrived yet; sendPostedEvents delivers any key
        // events posted so far.
        desk.scheduler.advance(MenuSnapshot::firstKeyDelay - 0.05);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(menu->activeAction(), nullptr) << "no key before its time";
        // Adds the remaining 0.05 s plus three key intervals, enough for the longest list of three
        // keys.
        desk.scheduler.advance(0.05 + MenuSnapshot::keyInterval * 3);
        QCoreApplication::sendPostedEvents();
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction(), selectable[c.rows - 1]) << menu->activeAction()->text().toStdString();
        // After finishDelay the snapshot closes the menu it opened.
        desk.scheduler.advance(MenuSnapshot::finishDelay);
        EXPECT_FALSE(menu->isVisible());
    }
}
