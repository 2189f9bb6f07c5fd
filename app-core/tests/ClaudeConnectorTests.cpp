/*
 * Exercises ClaudeConnector against a fresh temporary home for each test. A test writes a settings
 * file or leaves none, calls install, uninstall, the queries or refreshAgentTool, then checks the
 * results on disk byte for byte: the settings file, the copy beside it, the timestamped backups
 * folder, config.json, the event spool and the agent tool copy. The fixture's connector() builds a
 * new connector on every call, so one call passes nothing to the next except files and the shared
 * manual clock. Thrown Failures are caught by failureOf and compared as values, so a test checks
 * both the kind of refusal and its strings.
 */
#include "PawletKit/tests/TestSupport.hpp"
#include "app-core/ClaudeConnector.hpp"

#include "PawletKit/AgentConfig.hpp"
#include "PawletKit/FileDescriptor.hpp"
#include "PawletKit/SettingsInstaller.hpp"
#include "platform/testing/ManualClock.hpp"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PupnikCore;
using nlohmann::json;
using Failure = ClaudeConnector::Failure;
using Report = ClaudeConnector::InstallReport;
using Refresh = AgentToolRefresh::Outcome;
namespace fs = std::filesystem;
namespace SettingsInstaller = PawletKit::SettingsInstaller;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace PupnikCore {
// Lets gtest print a Failure, bare or inside std::optional, as its what() text when an EXPECT_EQ
// over it fails. It sits in the Failure's namespace so that argument-dependent lookup finds it.
static void PrintTo(ClaudeConnector::Failure const& failure, std::ostream* out)
{
    *out << failure.what();
}
}

namespace {

// A settings file as people have them: their own hooks with matchers and timeouts, their own status
// line with members beyond the command, and keys we never touch.
std::string const realWorldSettings = R"J({
  "$schema": "https://json.schemastore.org/claude-code-settings.json",
  "model": "opus",
  "includeCoAuthoredBy": false,
  "env": { "DISABLE_TELEMETRY": "1", "BASH_DEFAULT_TIMEOUT_MS": "60000" },
  "permissions": {
    "allow": ["Bash(npm run test:*)", "Read(~/.zshrc)"],
    "deny": ["Read(./.env)", "Read(./secrets/**)"]
  },
  "hooks": {
    "PreToolUse": [
      { "matcher": "Bash", "hooks": [{ "type": "command", "command": "~/.claude/hooks/check-bash.sh", "timeout": 30 }] }
    ],
    "PostToolUse": [
      { "matcher": "Edit|MultiEdit|Write", "hooks": [{ "type": "command", "command": "npx prettier --write \"$CLAUDE_FILE_PATHS\"" }] }
    ],
    "Notification": [
      { "hooks": [{ "type": "command", "command": "notify-send 'Claude Code' 'Awaiting your input'" }] }
    ]
  },
  "statusLine": { "type": "command", "command": " ~/.claude/statusline.sh --compact ", "padding": 0, "refreshInterval": 10 }
}
)J";

// The statusLine command from realWorldSettings without its leading and trailing spaces. The
// report and config.json are expected to carry this trimmed form, not the raw member.
std::string const userStatusLine = "~/.claude/statusline.sh --compact";
// ManualClock's default instant.
std::string const stamp = "2023-11-14T22-13-20Z";

// Returns the Failure the operation throws, or nullopt when it returns normally. Any other
// exception type passes through and fails the test on its own.
template<typename Operation>
std::optional<Failure> failureOf(Operation&& operation)
{
    try {
        operation();
    } catch (Failure const& failure) {
        return failure;
    }
    return std::nullopt;
}

// The filenames are sorted so that comparisons do not depend on directory order. A folder that
// cannot be opened, a missing one included, sets the error before the first step and yields an
// empty list rather than throwing.
std::vector<std::string> namesIn(fs::path const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a refresh run in a child process did: its outcome and its log line. The child is bound by
// permission bits as a user is: as root it first gives up the capabilities that pass over them.
std::pair<Refresh, std::string> refreshBoundByPermissions(ClaudeConnector const& connector)
{
    // The pipe carries the child's log line, or its exception text, back to the parent. The exit
    // status carries the outcome.
    int fds[2];
    if (::pipe(fds) != 0)
        return { Refresh::notConnected, "no pipe" };
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Version 3 of the capability header with pid 0 addresses the calling process. Its data
        // comes as an array of _LINUX_CAPABILITY_U32S_3 words.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            ::_exit(100);
        // These three capabilities let root read, search and write past permission bits and past
        // file ownership. All three are numbered below 32, so clearing their bits in the first
        // word's effective set is enough.
        for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            data[0].effective &= ~(1u << capability);
        if (::syscall(SYS_capset, &header, data) != 0)
            ::_exit(101);
        // Whatever happens, the child never returns into the test.
        try {
            // Only the low 8 bits of the exit status reach the parent. The outcome survives the
            // round trip only while its value fits in a byte. Exit codes 100, 101 and 102 mark a
            // failed capget, a failed capset and a thrown exception, and the parent casts them to
            // Refresh like any other status.
            auto const refresh = connector.refreshAgentTool();
            auto const line = refresh.logLine().value_or("");
            (void)!::write(fds[1], line.data(), line.size());
            ::_exit(static_cast<int>(refresh.outcome));
        } catch (std::exception const& error) {
            (void)!::write(fds[1], error.what(), std::strlen(error.what()));
        }
        ::_exit(102);
    }
    ::close(fds[1]);
    // The loop ends only when read returns 0, and that happens only once every write end is
    // closed. That is why the parent closes its own write end just above; without it this read
    // would wait forever after the child exits. EINTR retries the read, and any other error stops
    // reading with what has arrived so far.
    std::string line;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal fails this check, and the WEXITSTATUS below is then meaningless.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return { static_cast<Refresh>(WEXITSTATUS(status)), line };
}

// Fixture rooted at a temporary home. Its paths mirror where the connector puts things: the
// settings under .claude, the backup copy beside them with a .pupnik.bak suffix, and support data
// under .local/share/Pupnik with the tool copy in its bin folder. The environment holds only HOME
// and PATH, so nothing from the real user's environment reaches the connector.
class Connector : public testing::Test {
protected:
    fs::path home() const { return m_home.path(); }
    fs::path settingsFile() const { return home() / ".claude" / "settings.json"; }
    fs::path beside() const { return home() / ".claude" / "settings.json.pupnik.bak"; }
    fs::path support() const { return home() / ".local" / "share" / "Pupnik"; }
    std::string agent() const { return (support() / "bin" / "pupnik-agent").string(); }
    PawletKit::Environment environment() const { return { { "HOME", home().string() }, { "PATH", "/usr/bin:/bin" } }; }

    // Generous, so a loaded machine or a sanitizer build never trips it; one case sets its own.
    ClaudeConnector connector(std::vector<fs::path> candidates = { PUPNIK_AGENT_PATH }, double selftestTimeout = 120) const
    {
        // The same environment feeds both Paths and the connector. The clock is passed by
        // reference to the shared ManualClock, so advancing m_clock moves time for every connector
        // built afterwards.
        return ClaudeConnector(settingsFile(), PawletKit::Paths(environment()), std::move(candidates), environment(), *m_clock, nullptr, selftestTimeout);
    }

    // A stand-in agent tool: a shell script run with "selftest" and PUPNIK_SUPPORT_DIR set.
    fs::path tool(std::string const& body)
    {
        // The counter gives every script a new path, so a later case never overwrites a tool an
        // earlier case ran.
        auto path = home() / "tools" / ("tool" + std::to_string(++m_tools));
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        // owner_all sets mode 0700, which makes the script executable for the test user.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Parses the settings file anew on every call, so each check sees what is on disk now.
    json settings() const { return json::parse(readFile(settingsFile())); }
    // AgentConfig::load yields an optional. Tests that dereference it without checking rely on
    // install having written config.json.
    std::optional<PawletKit::AgentConfig> config() const { return PawletKit::AgentConfig::load(support() / "config.json"); }

    // Shared so that tests can advance time between connectors, as the backup-naming test does.
    std::shared_ptr<Platform::ManualClock> m_clock = std::make_shared<Platform::ManualClock>();

private:
    TestSupport::TemporaryDirectory m_home;
    int m_tools { 0 };
};

}

// The full round trip on a realistic file. Install puts our status line in place and keeps each of
// the user's hooks as the first entry of its event list. It leaves permissions alone and writes
// backups. Uninstall then gives back exactly the parsed original.
TEST_F(Connector, ConnectAndDisconnectGiveTheUserTheirOwnFileBack)
{
    writeFile(settingsFile(), realWorldSettings);
    auto original = json::parse(realWorldSettings);

    auto report = connector().install();
    // The report carries the settings path, the backup beside it and the trimmed status line
    // command being forwarded.
    EXPECT_EQ(report, (Report { settingsFile().string(), beside().string(), userStatusLine }));

    auto installed = settings();
    EXPECT_EQ(installed["statusLine"]["command"], SettingsInstaller::statuslineCommand(agent()));
    EXPECT_EQ(installed["hooks"]["PreToolUse"][0], original["hooks"]["PreToolUse"][0]);
    EXPECT_EQ(installed["hooks"]["PostToolUse"][0], original["hooks"]["PostToolUse"][0]);
    EXPECT_EQ(installed["hooks"]["Notification"][0], original["hooks"]["Notification"][0]);
    EXPECT_EQ(installed["permissions"], original["permissions"]);
    // Every hook command the installer counts as its own must run the copy at agent(), not the
    // tool at the build path.
    for (auto const& command : SettingsInstaller::ownHookCommands(installed))
        EXPECT_NE(command.find(agent()), std::string::npos) << command;
    EXPECT_TRUE(connector().isConnected());
    EXPECT_TRUE(connector().isComplete());
    EXPECT_FALSE(connector().needsHookUpgrade());
    // Written the way the file is meant to be read by people too.
    auto text = readFile(settingsFile());
    EXPECT_EQ(text.back(), '\n');
    // A top-level member on its own line with a two-space indent shows the file was written
    // pretty-printed, not as one line. The schema member keeps its text.
    EXPECT_NE(text.find("\n  \"hooks\": {"), std::string::npos);
    EXPECT_NE(text.find("\"$schema\": \"https://json.schemastore.org"), std::string::npos);

    auto stored = config();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->forwardStatusLine, userStatusLine);
    // The displaced entry is stored whole, padding and refreshInterval included, not just its
    // command.
    EXPECT_EQ(stored->displacedStatusLine, original["statusLine"]);
    EXPECT_EQ(stored->installedAt, PawletKit::Date::fromSeconds(m_clock->now()));

    // The copy beside and the timestamped backup are the original bytes, not a reformatted dump.
    EXPECT_EQ(readFile(beside()), realWorldSettings);
    EXPECT_EQ(namesIn(support() / "backups"), std::vector<std::string> { "settings-" + stamp + ".json" });
    EXPECT_EQ(readFile(support() / "backups" / ("settings-" + stamp + ".json")), realWorldSettings);
    // The copy must match the tool at the build path byte for byte and be installed as 0755.
    EXPECT_EQ(readFile(agent()), readFile(PUPNIK_AGENT_PATH));
    EXPECT_EQ(TestSupport::fileMode(agent()), 0755u);
    // The self-test leaves its event in the spool inside the support folder.
    EXPECT_NE(readFile(support() / "events.jsonl").find("\"ev\":\"selftest\""), std::string::npos);

    connector().uninstall(false);
    EXPECT_EQ(settings(), original);
    EXPECT_FALSE(connector().isConnected());
    // The copy beside holds the file as it was just before the disconnect.
    EXPECT_EQ(json::parse(readFile(beside())), installed);
    // uninstall(false) keeps the tool copy and config.json; only uninstall(true) deletes support
    // data.
    EXPECT_TRUE(fs::exists(agent()));
    EXPECT_TRUE(fs::exists(support() / "config.json"));
}

// A second install finds our status line already in the file. It must keep forwarding the user's
// command and must not overwrite the displaced entry with our own, or a later uninstall could not
// restore the original.
TEST_F(Connector, ConnectingTwiceKeepsWhatTheFirstConnectDisplaced)
{
    writeFile(settingsFile(), realWorldSettings);
    connector().install();
    auto afterFirst = settings();
    auto report = connector().install();
    EXPECT_EQ(report.forwardStatusLine, userStatusLine);
    EXPECT_EQ(settings(), afterFirst);
    EXPECT_EQ(config()->displacedStatusLine, json::parse(realWorldSettings)["statusLine"]);

    connector().uninstall(false);
    EXPECT_EQ(settings(), json::parse(realWorldSettings));
}

// An older installation built by the installer with another tool path and a version-1 config that
// lacks a displaced entry. Connecting again must move every hook to the new copy without leaving
// duplicates behind.
TEST_F(Connector, ConnectingOverAnOlderInstallationMovesEveryEntryToTheNewTool)
{
    std::string const old = "/opt/pupnik-old/bin/pupnik-agent";
    auto before = SettingsInstaller::install(json { { "model", "sonnet" }, { "statusLine", { { "type", "command" }, { "command", "ccusage statusline" } } } }, old, std::nullopt);
    writeFile(settingsFile(), before.settings.dump(2));
    // An older installation kept only the command it forwards to.
    fs::create_directories(support());
    writeFile(support() / "config.json", R"({"version":1,"forwardStatusLine":"ccusage statusline","installedAt":"2026-01-01T00:00:00Z"})");

    auto report = connector().install();
    EXPECT_EQ(report.forwardStatusLine, "ccusage statusline");
    auto installed = settings();
    EXPECT_EQ(installed["statusLine"]["command"], SettingsInstaller::statuslineCommand(agent()));
    auto commands = SettingsInstaller::ownHookCommands(installed);
    // Exactly one own command per hook spec means the old entries were replaced, not kept
    // alongside the new ones.
    EXPECT_EQ(commands.size(), SettingsInstaller::hookSpecs().size());
    for (auto const& command : commands)
        EXPECT_EQ(command.find(old), std::string::npos) << command;
    EXPECT_FALSE(config()->displacedStatusLine);

    connector().uninstall(false);
    // With no displaced entry stored, uninstall rebuilds the status line from the forwarded
    // command alone. Here that gives back the original, since it had only type and command.
    EXPECT_EQ(settings(), (json { { "model", "sonnet" }, { "statusLine", { { "type", "command" }, { "command", "ccusage statusline" } } } }));
}

// When config.json forwards a command other than the one in the stored entry, uninstall does not
// restore that entry. The expected result carries the new command with type and padding 0, and
// drops the stored refreshInterval.
TEST_F(Connector, DisconnectPutsBackOnlyTheEntryWhoseCommandIsStillForwarded)
{
    writeFile(settingsFile(), realWorldSettings);
    connector().install();
    // Someone changed the forwarded command since: the stored entry no longer belongs to it.
    auto stored = *config();
    stored.forwardStatusLine = "other-statusline";
    stored.save(support() / "config.json");

    connector().uninstall(false);
    EXPECT_EQ(settings()["statusLine"], (json { { "type", "command" }, { "command", "other-statusline" }, { "padding", 0 } }));
}

// Cases: a truncated object, an array, a bare string, an object with trailing text and a string
// byte that is not valid UTF-8. Each must make install and both forms of uninstall refuse before
// anything on disk changes.
TEST_F(Connector, AnUnparsableSettingsFileIsNeverWrittenNorBackedUp)
{
    char const* const contents[] = { "{", "[1, 2]", "\"text\"", "{\"a\": 1} trailing", "{\"a\": \"\xFF\"}" };
    for (auto const* content : contents) {
        writeFile(settingsFile(), content);
        fs::create_directories(support());
        // A config.json to delete, so the check further down can show that uninstall(true) deleted
        // nothing before refusing.
        writeFile(support() / "config.json", "{}");
        auto expected = Failure::settingsUnparsable(settingsFile().string());

        EXPECT_EQ(failureOf([&] { connector().install(); }), expected) << content;
        EXPECT_EQ(failureOf([&] { connector().uninstall(false); }), expected) << content;
        EXPECT_EQ(failureOf([&] { connector().uninstall(true); }), expected) << content;
        EXPECT_EQ(readFile(settingsFile()), content);
        EXPECT_FALSE(fs::exists(beside())) << content;
        EXPECT_FALSE(fs::exists(support() / "backups")) << content;
        // The refused disconnect deleted nothing either.
        EXPECT_EQ(readFile(support() / "config.json"), "{}") << content;
        EXPECT_FALSE(connector().isConnected()) << content;
        // Cleared after each case so that the backups and config checks in the next one start from
        // nothing.
        fs::remove_all(support());
    }
}

// The settings path is a relative link into a dotfiles folder. Connecting must edit the target
// through the link, keep the link itself and keep the target's 0640 mode.
TEST_F(Connector, ALinkedSettingsFileStaysALinkWhileItsTargetIsEdited)
{
    auto target = home() / "dotfiles" / "claude" / "settings.json";
    writeFile(target, realWorldSettings);
    ::chmod(target.c_str(), 0640);
    fs::create_directories(settingsFile().parent_path());
    fs::create_symlink("../dotfiles/claude/settings.json", settingsFile());

    auto report = connector().install();
    EXPECT_EQ(report.backupPath, beside().string());
    EXPECT_TRUE(fs::is_symlink(settingsFile()));
    EXPECT_EQ(fs::read_symlink(settingsFile()), "../dotfiles/claude/settings.json");
    EXPECT_TRUE(SettingsInstaller::isInstalled(json::parse(readFile(target))));
    EXPECT_EQ(TestSupport::fileMode(target), 0640u);
    EXPECT_TRUE(connector().isConnected());

    connector().uninstall(false);
    EXPECT_TRUE(fs::is_symlink(settingsFile()));
    EXPECT_EQ(json::parse(readFile(target)), json::parse(realWorldSettings));
    EXPECT_EQ(TestSupport::fileMode(target), 0640u);
}

// Links to a folder and to a FIFO must both fail as not a regular file. The FIFO has no writer, so
// opening it for reading would wait forever; the test finishing shows the file type is checked
// before anything is opened that way.
TEST_F(Connector, SomethingOtherThanAFileAtTheSettingsPathIsRefusedWithoutBlocking)
{
    auto folder = home() / "folder";
    fs::create_directories(folder / "keep");
    auto fifo = home() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(settingsFile().parent_path());
    for (auto const& thing : { folder, fifo }) {
        fs::remove(settingsFile());
        fs::create_symlink(thing, settingsFile());
        auto expected = Failure::writeFailed(settingsFile().string(), "not a regular file");
        EXPECT_EQ(failureOf([&] { connector().install(); }), expected) << thing;
        EXPECT_EQ(failureOf([&] { connector().uninstall(false); }), expected) << thing;
        EXPECT_FALSE(connector().isConnected()) << thing;
        EXPECT_FALSE(fs::exists(beside())) << thing;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder / "keep"));

    // A file that is there but cannot be read is not taken for a missing one and replaced.
    fs::remove(settingsFile());
    writeFile(home() / "plain", "{}");
    // The link's target lies under a plain file, so resolving it fails with ENOTDIR rather than
    // ENOENT. Only a truly missing file may be replaced by a new one.
    fs::create_symlink(home() / "plain" / "child", settingsFile());
    EXPECT_EQ(failureOf([&] { connector().install(); }), Failure::writeFailed(settingsFile().string(), std::generic_category().message(ENOTDIR)));

    // Nor is one too large to be a settings file.
    fs::remove(settingsFile());
    // maxSettingsBytes of content plus the JSON wrapper around it puts the file just over the
    // limit. It must be refused without being read, rewritten or copied beside.
    std::string large = "{\"a\": \"" + std::string(ClaudeConnector::maxSettingsBytes, 'a') + "\"}";
    writeFile(settingsFile(), large);
    EXPECT_EQ(failureOf([&] { connector().install(); }), Failure::writeFailed(settingsFile().string(), "larger than 8 MiB"));
    EXPECT_EQ(readFile(settingsFile()), large);
    EXPECT_FALSE(fs::exists(beside()));
}

// The owner took write permission away from the file: neither connecting nor disconnecting rewrites
// it, and nothing is backed up or deleted on the way to the refusal.
TEST_F(Connector, AReadOnlySettingsFileIsNeverRewrittenNorBackedUp)
{
    // Each case holds an installed settings file, so isConnected stays true throughout. What
    // varies is where write permission is missing: for everyone, for all but the owner's read, for
    // the owner while the group may write, or on a link's target.
    auto const content = SettingsInstaller::install(json::parse(realWorldSettings), agent(), std::nullopt).settings.dump(2);
    auto const target = home() / "dotfiles" / "settings.json";
    struct Case {
        char const* name;
        bool linked;
        mode_t mode;
    } const cases[] = {
        { "read-only for everyone", false, 0444 },
        { "readable by its owner only", false, 0400 },
        { "writable by its group but not its owner", false, 0464 },
        { "a link to a read-only target", true, 0444 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds everything from scratch, because the one before left read-only files
        // behind.
        fs::remove_all(settingsFile().parent_path());
        fs::remove_all(target.parent_path());
        fs::remove_all(support());
        auto file = c.linked ? target : settingsFile();
        writeFile(file, content);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.linked) {
            fs::create_directories(settingsFile().parent_path());
            fs::create_symlink(target, settingsFile());
        }
        fs::create_directories(support());
        writeFile(support() / "config.json", "{}");
        // For a linked case the failure still names the settings path, not the target the link
        // points to.
        auto expected = Failure::writeFailed(settingsFile().string(), "read-only");

        EXPECT_EQ(failureOf([&] { connector().install(); }), expected);
        EXPECT_EQ(failureOf([&] { connector().uninstall(false); }), expected);
        EXPECT_EQ(failureOf([&] { connector().uninstall(true); }), expected);
        EXPECT_EQ(readFile(file), content);
        EXPECT_EQ(TestSupport::fileMode(file), c.mode);
        EXPECT_EQ(fs::is_symlink(settingsFile()), c.linked);
        EXPECT_FALSE(fs::exists(beside()));
        EXPECT_FALSE(fs::exists(support() / "backups"));
        EXPECT_EQ(readFile(support() / "config.json"), "{}");
        EXPECT_TRUE(connector().isConnected());
    }
}

// Commands that run the agent tool among words of the user's own are the user's: connecting keeps
// them, and disconnecting gives the file back as it was.
TEST_F(Connector, TheUsersCommandsAroundOursSurviveConnectAndDisconnect)
{
    // Both commands run a program named like our tool, but at other paths or with extra words of
    // the user's. They count as the user's own, so connecting forwards or keeps them instead of
    // replacing them.
    std::string const original = R"J({
  "statusLine": { "type": "command", "command": "echo done; ~/bin/pupnik-agent statusline" },
  "hooks": {
    "SessionEnd": [{ "hooks": [{ "type": "command", "command": "/opt/tools/pupnik-agent hook SessionEnd --mine" }] }]
  }
}
)J";
    writeFile(settingsFile(), original);

    auto report = connector().install();
    EXPECT_EQ(report.forwardStatusLine, "echo done; ~/bin/pupnik-agent statusline");
    auto installed = settings();
    EXPECT_EQ(installed["hooks"]["SessionEnd"][0], json::parse(original)["hooks"]["SessionEnd"][0]);
    // Our SessionEnd registration is appended after the user's entry, at index 1, rather than
    // merged into it.
    EXPECT_EQ(installed["hooks"]["SessionEnd"][1]["hooks"][0]["command"], SettingsInstaller::hookCommand(agent(), "SessionEnd", std::nullopt));
    EXPECT_EQ(config()->displacedStatusLine, json::parse(original)["statusLine"]);

    connector().uninstall(false);
    EXPECT_EQ(settings(), json::parse(original));
}

// While connected, the agent's status line is our command, which runs the user's: a line that
// calls another program named like our tool is theirs and is printed; one that calls ours again
// prints its own words once and stops there.
TEST_F(Connector, TheUsersCompoundStatusLineIsPrintedWhileConnected)
{
    // A program of the user's named like our tool. A status line that calls it must reach it and
    // print its output.
    writeFile(home() / "bin" / "pupnik-agent", "#!/bin/sh\necho \"their tool: $1\"\n");
    fs::permissions(home() / "bin" / "pupnik-agent", fs::perms::owner_all);
    struct Case {
        std::string userLine;
        std::string printed;
    };
    // The second case forwards to our own copy again. Our status line must print the user's words
    // once and not call itself in a loop.
    Case const cases[] {
        { "echo done; ~/bin/pupnik-agent statusline", "done\ntheir tool: statusline\n" },
        { "echo outer; " + SettingsInstaller::shellQuote(agent()) + " statusline", "outer\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.userLine);
        writeFile(settingsFile(), json { { "statusLine", { { "type", "command" }, { "command", c.userLine } } } }.dump());
        connector().install();
        auto const ours = settings()["statusLine"]["command"].get<std::string>();
        ASSERT_EQ(ours, SettingsInstaller::statuslineCommand(agent()));

        auto const outputFile = home() / "printed.txt";
        // Runs our status line the way the agent would: from the root folder with a cleared
        // environment holding only HOME and PATH, an empty stdin and output sent to a file. The
        // paths are shell-quoted so spaces in the temporary home do not split words.
        std::string const shell = "cd / && env -i HOME=" + SettingsInstaller::shellQuote(home().string()) + " PATH=/usr/bin:/bin /bin/sh -c "
            + SettingsInstaller::shellQuote(ours) + " </dev/null >" + SettingsInstaller::shellQuote(outputFile.string());
        EXPECT_EQ(std::system(shell.c_str()), 0);
        EXPECT_EQ(readFile(outputFile), c.printed);
        connector().uninstall(false);
        EXPECT_EQ(settings()["statusLine"]["command"], c.userLine);
    }
}

// With no settings file the report shows a dash for the backup and no forwarded command. The new
// file holds only two top-level members and gets mode 0600, and uninstall leaves an empty object
// rather than deleting it.
TEST_F(Connector, NoSettingsFileGetsOneWithOnlyOurEntriesAndNoBackup)
{
    auto report = connector().install();
    EXPECT_EQ(report, (Report { settingsFile().string(), "—", std::nullopt }));
    auto installed = settings();
    EXPECT_EQ(installed.size(), 2u);
    EXPECT_TRUE(connector().isComplete());
    EXPECT_EQ(TestSupport::fileMode(settingsFile()), 0600u);
    EXPECT_FALSE(fs::exists(beside()));
    EXPECT_FALSE(fs::exists(support() / "backups"));
    EXPECT_FALSE(config()->displacedStatusLine);

    connector().uninstall(false);
    EXPECT_EQ(settings(), json::object());
}

// A whitespace-only file parses as empty, but its exact bytes are still copied beside it.
TEST_F(Connector, ABlankSettingsFileCountsAsEmptyAndIsStillBackedUp)
{
    writeFile(settingsFile(), "\n \n\t\r\n");
    auto report = connector().install();
    EXPECT_EQ(report.backupPath, beside().string());
    EXPECT_EQ(readFile(beside()), "\n \n\t\r\n");
    EXPECT_TRUE(connector().isComplete());
}

// All three writes fall within the same second of the stamp, as the clock moves only 0.5 s. The
// second and third backups therefore get -2 and -3 suffixes instead of replacing the first. In the
// sorted list the suffixed names come first, because '-' sorts before '.'.
TEST_F(Connector, BackupsWithinOneSecondNeverReplaceEachOther)
{
    writeFile(settingsFile(), realWorldSettings);
    auto candidate = tool(R"(printf '{"ev":"selftest"}\n' >> "$PUPNIK_SUPPORT_DIR/events.jsonl"; echo ok)");
    connector({ candidate }).install();
    auto afterFirst = readFile(settingsFile());
    m_clock->advance(0.5);
    connector({ candidate }).uninstall(false);
    auto afterSecond = readFile(settingsFile());
    connector({ candidate }).install();

    auto backups = support() / "backups";
    EXPECT_EQ(namesIn(backups), (std::vector<std::string> { "settings-" + stamp + "-2.json", "settings-" + stamp + "-3.json", "settings-" + stamp + ".json" }));
    EXPECT_EQ(readFile(backups / ("settings-" + stamp + ".json")), realWorldSettings);
    EXPECT_EQ(readFile(backups / ("settings-" + stamp + "-2.json")), afterFirst);
    EXPECT_EQ(readFile(backups / ("settings-" + stamp + "-3.json")), afterSecond);
    EXPECT_EQ(TestSupport::fileMode(backups), 0700u);
}

// PUPNIK_SUPPORT_DIR points the support folder at a folder of the user's that already holds their
// files. This includes a backups folder and an approvals folder, plus an agent.log that is a link
// to a file elsewhere.
TEST_F(Connector, DeletingSupportDataRemovesOnlyWhatWeMade)
{
    // The support folder named by the variable, and set to a folder of the user's.
    auto work = home() / "work";
    writeFile(work / "notes.txt", "mine");
    writeFile(work / "backups" / "photos.tar", "mine too");
    writeFile(work / "approvals" / "README", "mine as well");
    writeFile(home() / "elsewhere.json", "linked to");
    fs::create_symlink(home() / "elsewhere.json", work / "agent.log");
    auto environment = this->environment();
    environment["PUPNIK_SUPPORT_DIR"] = work.string();
    PawletKit::Paths paths(environment);
    ASSERT_EQ(paths.base(), work);
    writeFile(settingsFile(), realWorldSettings);
    ClaudeConnector connector(settingsFile(), paths, { PUPNIK_AGENT_PATH }, environment, *m_clock, nullptr, 120);
    connector.install();
    writeFile(work / "approvals" / "a1.json", "{}");
    writeFile(work / "approvals" / "a1.reply", "allow");
    writeFile(work / "events.1.jsonl", "\n");
    writeFile(work / "cloud" / "iCloud.container" / "current.json", "{}");

    // Deleting support data removes the approvals, the rotated events, the cloud folder and the
    // agent.log link. It keeps the user's notes, photos and README, and leaves a shared folder in
    // place while anything of theirs remains in it. The link's target stays untouched.
    connector.uninstall(true);
    EXPECT_EQ(namesIn(work), (std::vector<std::string> { "approvals", "backups", "notes.txt" }));
    EXPECT_EQ(namesIn(work / "backups"), std::vector<std::string> { "photos.tar" });
    EXPECT_EQ(namesIn(work / "approvals"), std::vector<std::string> { "README" });
    EXPECT_EQ(readFile(home() / "elsewhere.json"), "linked to");
    EXPECT_EQ(settings(), json::parse(realWorldSettings));
    EXPECT_TRUE(fs::exists(beside()));
}

// When the support folder is the connector's own default one, deleting support data removes the
// whole folder.
TEST_F(Connector, DeletingSupportDataOfOurOwnFolderRemovesTheFolder)
{
    writeFile(settingsFile(), realWorldSettings);
    connector().install();
    writeFile(support() / "approvals" / "a1.json", "{}");
    writeFile(support() / "agent.log", "line\n");
    connector().uninstall(true);
    EXPECT_FALSE(fs::exists(support()));
    EXPECT_TRUE(fs::exists(beside()));
    EXPECT_EQ(settings(), json::parse(realWorldSettings));

    // With no settings file the disconnect only deletes the support data.
    fs::remove(settingsFile());
    connector().install();
    fs::remove(settingsFile());
    // The settings file was removed just before, so this disconnect has nothing to restore and
    // must not create a file.
    connector().uninstall(true);
    EXPECT_FALSE(fs::exists(support()));
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(Connector, TheSelfTestFailsForEveryWayTheToolCanMisbehave)
{
    auto const spool = (support() / "events.jsonl").string();
    auto const line = R"(printf '{"v":1,"ev":"selftest"}\n' >> "$PUPNIK_SUPPORT_DIR/events.jsonl")";
    struct Case {
        char const* name;
        std::string script;
        // Left in the rotated event file before the test.
        std::string rotatedBefore;
        std::optional<std::string> reason;
    } const cases[] = {
        { "real answer", std::string("[ \"$1\" = selftest ] || exit 9\n") + line + "; echo \"$PUPNIK_SUPPORT_DIR/events.jsonl\"", "", std::nullopt },
        { "prints nothing", line, "", "exit 0" },
        { "prints blanks", std::string(line) + "; printf ' \\n\\t'", "", "exit 0" },
        { "exits 1", std::string(line) + "; echo path; exit 1", "", "exit 1" },
        { "killed", "kill -9 $$", "", "signal 9" },
        { "writes no line", "echo path", "", "no selftest line in " + spool },
        { "only an old line in the rotated file", "echo path", R"({"ev":"selftest"})"
                                                               "\n",
            "no selftest line in " + spool },
        { "rotates after writing", std::string(line) + "; mv \"$PUPNIK_SUPPORT_DIR/events.jsonl\" \"$PUPNIK_SUPPORT_DIR/events.1.jsonl\"; echo path", "old\n", std::nullopt },
        { "rotates before writing", std::string("mv \"$PUPNIK_SUPPORT_DIR/events.jsonl\" \"$PUPNIK_SUPPORT_DIR/events.1.jsonl\"; ") + line + "; echo path", "old\n", std::nullopt },
        { "hangs", "sleep 300", "", "timed out after 1 s" },
        { "cannot start", "#!/nonexistent/interpreter", "", std::generic_category().message(ENOENT) },
    };
    for (auto const& c : cases) {
        fs::remove_all(support());
        fs::remove(settingsFile());
        writeFile(support() / "events.jsonl", R"({"v":1,"ev":"Stop"})"
                                              "\n");
        if (!c.rotatedBefore.empty())
            writeFile(support() / "events.1.jsonl", c.rotatedBefore);
        auto candidate = tool(c.script);
        // A script of its own interpreter line replaces the shell's.
        if (c.script.starts_with("#!"))
            writeFile(candidate, c.script + "\n");

        auto failure = failureOf([&] { connector({ candidate }, 1).install(); });
        if (c.reason)
            EXPECT_EQ(failure, Failure::selftestFailed(*c.reason, support().string())) << c.name;
        else
            EXPECT_EQ(failure, std::nullopt) << c.name;
        // The settings were written before the self-test: the hooks stay in place either way.
        EXPECT_TRUE(connector().isComplete()) << c.name;
    }
}

// Candidates that are missing, not executable or a folder all fail with helperMissing before any
// file is touched. The failure names the first candidate, or the bare tool name when the list is
// empty.
TEST_F(Connector, WithoutAnExecutableToolNothingIsTouched)
{
    writeFile(home() / "plain", "not executable");
    fs::create_directories(home() / "folder");
    writeFile(settingsFile(), realWorldSettings);
    struct Case {
        std::vector<fs::path> candidates;
        std::string reported;
    } const cases[] = {
        { { home() / "missing", home() / "plain", home() / "folder" }, (home() / "missing").string() },
        { {}, "pupnik-agent" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(failureOf([&] { connector(c.candidates).install(); }), Failure::helperMissing(c.reported));
        EXPECT_FALSE(fs::exists(support()));
        EXPECT_EQ(readFile(settingsFile()), realWorldSettings);
        EXPECT_FALSE(fs::exists(beside()));
    }
    // The first usable candidate wins.
    connector({ home() / "missing", PUPNIK_AGENT_PATH }).install();
    EXPECT_TRUE(connector().isComplete());
}

// Covers each input the queries can meet: missing, empty, unparsable or foreign settings give
// false without throwing. A changed hook timeout keeps a file complete but asks for a hook
// upgrade. A missing Stop registration, or a status line alone, counts as connected but not
// complete.
TEST_F(Connector, QueriesReadTheFileAfreshAndNeverFail)
{
    auto complete = SettingsInstaller::install(json::object(), "/x/pupnik-agent", std::nullopt).settings;
    auto outdated = complete;
    outdated["hooks"]["PermissionRequest"][0]["hooks"][0]["timeout"] = 5;
    auto partial = complete;
    partial["hooks"].erase("Stop");
    json statusLineOnly = { { "statusLine", complete["statusLine"] } };
    struct Case {
        char const* name;
        std::optional<std::string> content;
        bool connected, complete, upgrade;
    } const cases[] = {
        { "missing", std::nullopt, false, false, false },
        { "empty", "", false, false, false },
        { "unparsable", "{", false, false, false },
        { "array", "[]", false, false, false },
        { "foreign only", realWorldSettings, false, false, false },
        { "complete", complete.dump(), true, true, false },
        { "old timeout", outdated.dump(), true, true, true },
        { "one registration missing", partial.dump(), true, false, false },
        { "status line only", statusLineOnly.dump(), true, false, false },
    };
    for (auto const& c : cases) {
        fs::remove(settingsFile());
        if (c.content)
            writeFile(settingsFile(), *c.content);
        EXPECT_EQ(connector().isConnected(), c.connected) << c.name;
        EXPECT_EQ(connector().isComplete(), c.complete) << c.name;
        EXPECT_EQ(connector().needsHookUpgrade(), c.upgrade) << c.name;
    }
}

// A statusLine entry of at least maxDisplacedEntryBytes is not kept as the displaced entry, so
// config.json stays small enough to read. The forwarded command is still stored, and uninstall
// rebuilds the status line from it.
TEST_F(Connector, AHugeStatusLineEntryIsNotKeptWholeSoTheToolCanStillReadItsConfiguration)
{
    auto huge = json::parse(realWorldSettings);
    huge["statusLine"]["notes"] = std::string(ClaudeConnector::maxDisplacedEntryBytes, 'n');
    writeFile(settingsFile(), huge.dump());
    connector().install();
    auto stored = config();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->forwardStatusLine, userStatusLine);
    EXPECT_FALSE(stored->displacedStatusLine);

    connector().uninstall(false);
    EXPECT_EQ(settings()["statusLine"]["command"], userStatusLine);
}

// The default settings file lies under HOME's .claude folder. The two candidates are the build's
// agent path and another path whose filename is pupnik-agent.
TEST(ClaudeConnectorDefaults, FindTheAgentsSettingsAndTheInstallationsTool)
{
    EXPECT_EQ(ClaudeConnector::defaultSettingsFile({ { "HOME", "/home/ada" } }), "/home/ada/.claude/settings.json");
    auto candidates = ClaudeConnector::defaultHelperCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(fs::weakly_canonical(candidates[0]), fs::weakly_canonical(PUPNIK_AGENT_PATH));
    EXPECT_EQ(candidates[1].filename(), "pupnik-agent");
}

// Each factory has its own localization key and passes its arguments as strings in order. Equality
// compares both, so two writeFailed values that differ only in their reason are unequal.
TEST(ClaudeConnectorFailure, NamesItsTextAndArguments)
{
    struct Case {
        Failure failure;
        char const* key;
        std::vector<std::string> strings;
    } const cases[] = {
        { Failure::helperMissing("/a"), "connect.helperMissing", { "/a" } },
        { Failure::settingsUnparsable("/s"), "connect.settingsUnparsable", { "/s" } },
        { Failure::writeFailed("/s", "why"), "connect.writeFailed", { "/s", "why" } },
        { Failure::selftestFailed("exit 1", "/support"), "connect.selftestFailed", { "exit 1", "/support" } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.failure.localizationKey(), c.key);
        EXPECT_EQ(c.failure.strings(), c.strings);
    }
    EXPECT_NE(Failure::writeFailed("/s", "a"), Failure::writeFailed("/s", "b"));
    EXPECT_NE(Failure::helperMissing("/s"), Failure::settingsUnparsable("/s"));
}

TEST(ClaudeConnectorFailure, ItsDescriptionIsItsKeysTextFilledWithItsStringsInOrder)
{
    // German is the chosen language. writeFailed has German text, selftestFailed falls back to
    // English, and helperMissing has text in neither. Each %@ is filled with the next string.
    Localizer const localizer(Language::de,
        { { Language::en,
              { { "connect.writeFailed", "Could not write %@: %@" }, { "connect.selftestFailed", "Self-test failed (%@) in %@" } } },
            { Language::de, { { "connect.writeFailed", "%@ nicht geschrieben: %@" } } } });
    EXPECT_EQ(Failure::writeFailed("/s", "why").localizedDescription(localizer), "/s nicht geschrieben: why");
    EXPECT_EQ(Failure::selftestFailed("exit 1", "/support").localizedDescription(localizer), "Self-test failed (exit 1) in /support");
    // No text anywhere: the key stands in.
    EXPECT_EQ(Failure::helperMissing("/a").localizedDescription(localizer), "connect.helperMissing");
}

// After an upgrade the hooks still run the copy the last connect made. Start-up brings that copy in
// line with the shipped tool, and touches nothing else: not the settings file, not config.json.
TEST_F(Connector, StartUpBringsTheToolsCopyInLineWithTheShippedTool)
{
    // The tool as shipped; the connector below gets it as its only candidate, and the log lines
    // name it as the source.
    auto const shipped = home() / "libexec" / "pupnik-agent";
    std::string const shippedBytes = "#!/bin/sh\necho new tool\n";
    std::string const older = "#!/bin/sh\necho older tool, other size\n";
    std::string const olderSameSize = "#!/bin/sh\necho NEW tool\n";
    // Equal sizes make sure that refresh compares the contents and does not decide on file size
    // alone.
    ASSERT_EQ(olderSameSize.size(), shippedBytes.size());
    auto const connected = SettingsInstaller::install(json { { "model", "opus" } }, agent(), std::nullopt).settings.dump(2);
    std::string const configBytes = R"({"forwardStatusLine":"ccusage statusline","installedAt":"2026-01-01T00:00:00Z","version":1})";
    auto const copy = fs::path(agent());
    auto const bin = copy.parent_path();

    // What stands at the copy's place before start-up.
    enum class Laid {
        older,
        olderSameSize,
        same,
        none,
        link,
    };
    // A shipped tool too large to compare is never read: it is a sparse file here.
    enum class Ships {
        tool,
        nothing,
        tooLarge,
    };
    struct Case {
        char const* name;
        bool connected;
        Laid laid;
        Ships ships;
        // The folder of the copy cannot be written to.
        bool lockedFolder;
        Refresh outcome;
        std::optional<std::string> line;
    } const cases[] = {
        { "an older tool of another size", true, Laid::older, Ships::tool, false, Refresh::replaced,
            "connect: agent tool copy " + agent() + " replaced by " + shipped.string() },
        { "an older tool of the same size", true, Laid::olderSameSize, Ships::tool, false, Refresh::replaced,
            "connect: agent tool copy " + agent() + " replaced by " + shipped.string() },
        { "the shipped tool already", true, Laid::same, Ships::tool, false, Refresh::upToDate, std::nullopt },
        { "not connected", false, Laid::older, Ships::tool, false, Refresh::notConnected, std::nullopt },
        { "no shipped tool", true, Laid::older, Ships::nothing, false, Refresh::noShippedTool,
            "connect: agent tool copy " + agent() + " left as it is: no agent tool at " + shipped.string() },
        { "no copy", true, Laid::none, Ships::tool, false, Refresh::noCopy,
            "connect: agent tool copy " + agent() + " left as it is: there is none (disconnecting and connecting again puts one there)" },
        { "a link in the copy's place", true, Laid::link, Ships::tool, false, Refresh::notAFile,
            "connect: agent tool copy " + agent() + " left as it is: not a regular file" },
        { "a shipped tool too large to compare", true, Laid::older, Ships::tooLarge, false, Refresh::tooLarge,
            "connect: agent tool copy " + agent() + " left as it is: " + shipped.string() + " is too large to compare" },
        { "a folder that cannot be written to", true, Laid::older, Ships::tool, true, Refresh::failed, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support());
        fs::remove_all(shipped.parent_path());
        if (c.ships != Ships::nothing) {
            writeFile(shipped, c.ships == Ships::tool ? shippedBytes : "");
            if (c.ships == Ships::tooLarge) {
                // Truncating an empty file to one byte over maxComparedToolBytes makes a sparse
                // file. Reading it would take time and memory, while stat shows the size at once.
                ASSERT_EQ(::truncate(shipped.c_str(), ClaudeConnector::maxComparedToolBytes + 1), 0);
            }
            // Mode 0744, so the shipped tool is executable for its owner.
            fs::permissions(shipped, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        }
        // The not-connected case uses the user's own settings, which hold none of our entries.
        auto const settingsBytes = c.connected ? connected : realWorldSettings;
        writeFile(settingsFile(), settingsBytes);
        writeFile(support() / "config.json", configBytes);
        std::string laidBytes;
        switch (c.laid) {
        case Laid::older:
            laidBytes = older;
            break;
        case Laid::olderSameSize:
            laidBytes = olderSameSize;
            break;
        case Laid::same:
            laidBytes = shippedBytes;
            break;
        case Laid::none:
            fs::create_directories(bin);
            break;
        case Laid::link:
            writeFile(home() / "elsewhere", older);
            fs::create_directories(bin);
            fs::create_symlink(home() / "elsewhere", copy);
            break;
        }
        if (!laidBytes.empty()) {
            writeFile(copy, laidBytes);
            // 0700 differs from the 0755 a replacement gets. A mode still at 0700 afterwards,
            // together with the same inode, shows the copy was neither replaced nor rewritten.
            ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
        }
        struct stat before { };
        ::lstat(copy.c_str(), &before);
        auto const laidNames = namesIn(bin);
        // As a hook running the old copy holds it: a swap leaves that file whole, a rewrite in place
        // would change it under the running hook.
        PawletKit::FileDescriptor held(laidBytes.empty() ? -1 : ::open(copy.c_str(), O_RDONLY | O_CLOEXEC));

        auto const connector = this->connector({ shipped });
        if (c.lockedFolder) {
            // The bin folder becomes 0500 so the temporary file cannot be created. The refresh
            // runs in a child without the capabilities that would let root write there anyway. The
            // folder is made writable again at once so the next case can remove it.
            ASSERT_EQ(::chmod(bin.c_str(), 0500), 0);
            auto const [outcome, line] = refreshBoundByPermissions(connector);
            ASSERT_EQ(::chmod(bin.c_str(), 0700), 0);
            EXPECT_EQ(outcome, c.outcome);
            // The failure text names the open of a temporary file beside the copy and ends with
            // the EACCES message.
            EXPECT_TRUE(line.starts_with("connect: agent tool copy " + agent() + " left as it is: could not replace it: open " + (bin / ".pupnik-agent.").string())) << line;
            EXPECT_TRUE(line.ends_with(std::generic_category().message(EACCES))) << line;
        } else {
            auto const refresh = connector.refreshAgentTool();
            EXPECT_EQ(refresh.outcome, c.outcome);
            EXPECT_EQ(refresh.copy, agent());
            EXPECT_EQ(refresh.logLine(), c.line);
        }

        if (c.outcome == Refresh::replaced) {
            EXPECT_EQ(readFile(copy), shippedBytes);
            EXPECT_EQ(TestSupport::fileMode(copy), 0755u);
        } else if (c.laid == Laid::link) {
            EXPECT_TRUE(fs::is_symlink(copy));
            EXPECT_EQ(readFile(home() / "elsewhere"), older);
        } else if (c.laid != Laid::none) {
            // Left alone means not even rewritten with the same bytes.
            struct stat after { };
            ::lstat(copy.c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(readFile(copy), laidBytes);
            EXPECT_EQ(TestSupport::fileMode(copy), 0700u);
        }
        if (held.isValid()) {
            std::string heldBytes(laidBytes.size() + 1, '\0');
            // Reads one byte more than was laid down, so any extra bytes would show. A failed
            // pread is clamped to an empty result rather than a negative size.
            heldBytes.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(held.get(), heldBytes.data(), heldBytes.size(), 0))));
            EXPECT_EQ(heldBytes, laidBytes);
        }
        // No temporary file stays behind, and nothing is created where there was nothing.
        EXPECT_EQ(namesIn(bin), laidNames);
        EXPECT_EQ(readFile(settingsFile()), settingsBytes);
        EXPECT_FALSE(fs::exists(beside()));
        EXPECT_EQ(readFile(support() / "config.json"), configBytes);
        EXPECT_FALSE(fs::exists(support() / "backups"));
        // Refresh touches only the copy: the settings, the backup beside, config.json and the
        // backups folder stay as they were, and no self-test runs.
        EXPECT_FALSE(fs::exists(support() / "events.jsonl")) << "no self-test ran";
    }
}
