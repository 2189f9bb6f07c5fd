/*
 * Connects the coding agent by copying the agent tool into the support directory, merging our
 * entries into the agent's settings file and recording what was displaced in config.json, then
 * running the tool's self-test. Disconnecting reverses the merge and can put the user's own status
 * line back whole. Every write to the settings file is preceded by a copy beside it and a
 * best-effort timestamped copy in the support folder. The query methods reread the file each time
 * and swallow every error, while install and uninstall throw Failure. refreshAgentTool replaces
 * only the tool's copy, after comparing it with the shipped tool.
 */
#include "app-core/ClaudeConnector.hpp"

#include "app-core/SupportData.hpp"

#include "PawletKit/AgentConfig.hpp"
#include "PawletKit/AtomicFile.hpp"
#include "PawletKit/CharacterSets.hpp"
#include "PawletKit/ChildProcessRunner.hpp"
#include "PawletKit/Date.hpp"
#include "PawletKit/FileDescriptor.hpp"
#include "PawletKit/RegularFile.hpp"
#include "PawletKit/SettingsInstaller.hpp"
#include "PawletKit/UserFile.hpp"
#include "platform/InstallLayout.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace PupnikCore {

namespace fs = std::filesystem;
using PawletKit::JSON::Value;
namespace SettingsInstaller = PawletKit::SettingsInstaller;

namespace {

// The event-file fragment whose presence past the noted end proves the self-test wrote its line.
constexpr std::string_view selftestField = "\"ev\":\"selftest\"";
// How much of an event file past the noted end is searched for the self-test line.
constexpr size_t maxSearchedEventBytes = 4 * 1024 * 1024;
// Caps the self-test's collected output; the output only has to be non-blank.
constexpr size_t maxSelftestOutputBytes = 64 * 1024;
// Backups taken within one second get "-2", "-3"... up to this many names.
constexpr int maxBackupsPerSecond = 1000;

// Turns an errno value into the standard library's message text for it.
std::string describe(int error)
{
    return std::generic_category().message(error);
}

// Which file sat at an event file's name, and how long it was.
struct FileMark {
    bool exists { false };
    dev_t device { 0 };
    ino_t inode { 0 };
    off_t size { 0 };

    // stat follows links; a missing name or anything but a regular file leaves exists false, so
    // sameFile never matches it.
    static FileMark of(fs::path const& path)
    {
        FileMark mark;
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            mark.exists = true;
            mark.device = info.st_dev;
            mark.inode = info.st_ino;
            mark.size = info.st_size;
        }
        return mark;
    }
    // Identity is device plus inode, not the path: a new file rotated in under the same name
    // counts as a different file.
    bool sameFile(struct stat const& info) const { return exists && info.st_dev == device && info.st_ino == inode; }
};

// The bytes a file holds past the mark; all of it when it is a file the mark did not see, none when
// it is the one `unchanged` saw before.
std::string bytesAfter(fs::path const& path, FileMark const& mark, FileMark const& unchanged)
{
    // O_NONBLOCK keeps a FIFO placed at the name from blocking the open, and fstat then checks the
    // object actually opened rather than the name.
    PawletKit::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info { };
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || unchanged.sameFile(info))
        return {};
    // Example: the mark saw this inode at 1000 bytes and it now holds 1300, so 300 bytes are read
    // from offset 1000; a different inode is read from 0.
    off_t offset = mark.sameFile(info) ? mark.size : 0;
    if (info.st_size <= offset)
        return {};
    std::string bytes(std::min(static_cast<size_t>(info.st_size - offset), maxSearchedEventBytes), '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        // pread at an explicit offset, retried on EINTR; a zero read means the file shrank, and
        // the bytes read so far are kept.
        ssize_t got = ::pread(file.get(), bytes.data() + filled, bytes.size() - filled, offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// stat follows links, so a link to an executable counts, and access checks it with the real user's
// permissions.
bool isExecutableFile(fs::path const& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Fills the buffer from the file; false on an error or when the file ends first.
bool readFully(PawletKit::FileDescriptor const& file, char* buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        ssize_t got = ::read(file.get(), buffer + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        // A zero read before size is reached means the file is shorter than fstat said, which the
        // caller treats as different.
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

// Why the agent tool's copy is left as it is beside the shipped tool; nothing when it differs and is
// to be replaced. Sizes first, so an upgraded tool is told apart without reading it; equal sizes are
// compared byte for byte in chunks. Whatever cannot be read counts as different: the copy step then
// says why.
std::optional<AgentToolRefresh::Outcome> reasonToLeaveCopy(fs::path const& shipped, fs::path const& copy)
{
    using Outcome = AgentToolRefresh::Outcome;
    // Not followed through links: a link at the copy's place is someone's choice, not our copy.
    auto opened = PawletKit::RegularFile::open(copy, O_RDONLY);
    // A symlink, a directory or another non-regular object at the copy's place is left alone; a
    // missing copy is never created here.
    if (!opened.file.isValid()) {
        if (opened.notRegular || opened.error == ELOOP || opened.error == EISDIR)
            return Outcome::notAFile;
        if (opened.error == ENOENT || opened.error == ENOTDIR)
            return Outcome::noCopy;
        return std::nullopt;
    }
    PawletKit::FileDescriptor source(::open(shipped.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat sourceInfo { };
    struct stat copyInfo { };
    if (!source.isValid() || ::fstat(source.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)
        || ::fstat(opened.file.get(), &copyInfo) != 0)
        return std::nullopt;
    // The size limit is checked before identity, so an oversized tool is reported even when the
    // copy is the same file.
    if (sourceInfo.st_size > ClaudeConnector::maxComparedToolBytes)
        return Outcome::tooLarge;
    // A copy that is the shipped file itself (a hard link) is up to date without reading either.
    if (sourceInfo.st_dev == copyInfo.st_dev && sourceInfo.st_ino == copyInfo.st_ino)
        return Outcome::upToDate;
    if (sourceInfo.st_size != copyInfo.st_size)
        return std::nullopt;
    constexpr size_t chunk = 64 * 1024;
    std::array<char, chunk> sourceBytes {};
    std::array<char, chunk> copyBytes {};
    // Example: 150 KiB is compared as 64, 64 and 22 KiB; the first short read or mismatch makes
    // them different.
    for (off_t left = sourceInfo.st_size; left > 0;) {
        auto const size = static_cast<size_t>(std::min<off_t>(left, chunk));
        if (!readFully(source, sourceBytes.data(), size) || !readFully(opened.file, copyBytes.data(), size)
            || !std::equal(sourceBytes.begin(), sourceBytes.begin() + static_cast<std::ptrdiff_t>(size), copyBytes.begin()))
            return std::nullopt;
        left -= static_cast<off_t>(size);
    }
    return Outcome::upToDate;
}

// True only for a statusLine object whose command the installer recognises as ours.
bool hasOwnStatusLine(Value const& settings)
{
    auto const* statusLine = PawletKit::JSON::member(&settings, "statusLine");
    return statusLine && statusLine->is_object() && SettingsInstaller::isOwnCommand(PawletKit::JSON::member(statusLine, "command"));
}

// The command the entry hands on for forwarding, as the installer reads it.
std::optional<std::string> forwardedCommandOf(Value const& entry)
{
    auto const* command = PawletKit::JSON::member(&entry, "command");
    if (!command || !command->is_string())
        return std::nullopt;
    // Trimmed, so whitespace around the command does not break the comparison with the forwarded
    // command in uninstall.
    auto trimmed = PawletKit::CharacterSets::trimmingWhitespaceAndNewlines(command->get_ref<std::string const&>());
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// The user's status-line entry that an install is about to displace: the foreign entry itself, or,
// when ours is already in place, the one an earlier install kept.
std::optional<Value> displacedEntry(Value const& settings, std::optional<PawletKit::AgentConfig> const& previous)
{
    auto const* statusLine = PawletKit::JSON::member(&settings, "statusLine");
    if (!statusLine || !statusLine->is_object())
        return std::nullopt;
    // Ours is already there, so the user's entry can only come from the previous config; a
    // reinstall thereby keeps it instead of losing it.
    if (SettingsInstaller::isOwnCommand(PawletKit::JSON::member(statusLine, "command")))
        return previous ? previous->displacedStatusLine : std::nullopt;
    auto encoded = PawletKit::JSON::serialize(*statusLine);
    // An entry that cannot be serialised, or is larger than the limit, is not kept at all.
    if (!encoded || encoded->size() > ClaudeConnector::maxDisplacedEntryBytes)
        return std::nullopt;
    return *statusLine;
}

std::string stampOf(double seconds)
{
    // Whole seconds only, with colons replaced so the stamp holds none when used in a file name;
    // for example 12:30:05 becomes 12-30-05.
    auto stamp = PawletKit::Date::fromSeconds(std::floor(seconds)).iso8601();
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return stamp;
}

}

ClaudeConnector::Failure::Failure(Kind kind, std::vector<std::string> strings)
    : m_kind(kind)
    , m_strings(std::move(strings))
{
    // Built once in the constructor so what() can return a pointer that stays valid for the
    // exception's life: the key, then each string after a space.
    m_description = std::string(localizationKey());
    for (auto const& string : m_strings)
        m_description += " " + string;
}

ClaudeConnector::Failure ClaudeConnector::Failure::helperMissing(std::string path)
{
    return Failure(Kind::helperMissing, { std::move(path) });
}

ClaudeConnector::Failure ClaudeConnector::Failure::settingsUnparsable(std::string path)
{
    return Failure(Kind::settingsUnparsable, { std::move(path) });
}

ClaudeConnector::Failure ClaudeConnector::Failure::writeFailed(std::string path, std::string reason)
{
    return Failure(Kind::writeFailed, { std::move(path), std::move(reason) });
}

ClaudeConnector::Failure ClaudeConnector::Failure::selftestFailed(std::string reason, std::string supportDirectory)
{
    return Failure(Kind::selftestFailed, { std::move(reason), std::move(supportDirectory) });
}

std::string_view ClaudeConnector::Failure::localizationKey() const
{
    switch (m_kind) {
    case Kind::helperMissing:
        return "connect.helperMissing";
    case Kind::settingsUnparsable:
        return "connect.settingsUnparsable";
    case Kind::writeFailed:
        return "connect.writeFailed";
    case Kind::selftestFailed:
        return "connect.selftestFailed";
    }
    // Reached only for a value outside the enumerators.
    return "connect.writeFailed";
}

std::string ClaudeConnector::Failure::localizedDescription(Localizer const& localizer) const
{
    // The strings become template arguments in order, matching the placeholders of the key's text.
    return localizer.format(localizationKey(), std::vector<PawletShared::TemplateArgument>(m_strings.begin(), m_strings.end()));
}

ClaudeConnector::ClaudeConnector(fs::path settingsFile, PawletKit::Paths paths, std::vector<fs::path> helperCandidates,
    PawletKit::Environment environment, Platform::Clock const& clock,
    std::shared_ptr<PawletKit::ProcessRunner const> runner, double selftestTimeout)
    : m_settingsFile(std::move(settingsFile))
    , m_paths(std::move(paths))
    , m_helperCandidates(std::move(helperCandidates))
    , m_environment(std::move(environment))
    , m_clock(clock)
    , m_runner(runner ? std::move(runner) : std::make_shared<PawletKit::ChildProcessRunner>())
    , m_selftestTimeout(selftestTimeout)
{
}

fs::path ClaudeConnector::defaultSettingsFile(PawletKit::Environment const& environment)
{
    return PawletKit::Paths::homeDirectory(environment) / ".claude" / "settings.json";
}

std::vector<fs::path> ClaudeConnector::defaultHelperCandidates()
{
    auto layout = Platform::InstallLayout::ofRunningProgram();
    // No known layout gives no candidates; findHelper then reports the bare tool name.
    if (!layout)
        return {};
    return { layout->libexecDirectory() / PawletKit::Paths::agentToolName,
        layout->executable().parent_path() / PawletKit::Paths::agentToolName };
}

std::optional<Value> ClaudeConnector::readForQuery() const
{
    // Any outcome but a successful read, a parse error or a non-object document all yield nothing,
    // which keeps the queries from throwing.
    auto reading = PawletKit::UserFile::read(m_settingsFile, maxSettingsBytes);
    if (reading.outcome != PawletKit::UserFile::Reading::Outcome::read)
        return std::nullopt;
    try {
        auto value = PawletKit::JSON::parse(reading.bytes);
        if (value.is_object())
            return value;
    } catch (Value::exception const&) {
    }
    return std::nullopt;
}

bool ClaudeConnector::isConnected() const
{
    auto settings = readForQuery();
    return settings && SettingsInstaller::isInstalled(*settings);
}

bool ClaudeConnector::isComplete() const
{
    auto settings = readForQuery();
    // Complete implies installed: an uninstalled file is never complete.
    return settings && SettingsInstaller::isInstalled(*settings) && SettingsInstaller::isComplete(*settings);
}

bool ClaudeConnector::needsHookUpgrade() const
{
    auto settings = readForQuery();
    return settings && SettingsInstaller::needsHookUpgrade(*settings);
}

ClaudeConnector::Settings ClaudeConnector::readSettings() const
{
    using Outcome = PawletKit::UserFile::Reading::Outcome;
    auto path = m_settingsFile.string();
    auto reading = PawletKit::UserFile::read(m_settingsFile, maxSettingsBytes);
    switch (reading.outcome) {
    case Outcome::missing:
        // A missing file is an empty object with no bytes, so no backup is taken and the report
        // shows the noBackup marker.
        return { Value::object(), std::nullopt };
    // A file that exists but cannot be read is never taken for an empty one: writing ours in its
    // place would lose the user's settings.
    case Outcome::notRegular:
        throw Failure::writeFailed(path, "not a regular file");
    case Outcome::tooLarge:
        // The limit is reported in MiB, here 8.
        throw Failure::writeFailed(path, "larger than " + std::to_string(maxSettingsBytes / (1024 * 1024)) + " MiB");
    case Outcome::unreadable:
        throw Failure::writeFailed(path, describe(reading.error));
    case Outcome::read:
        break;
    }
    // The owner took write permission away: the file is not to be changed, by a rename over it either.
    struct stat info { };
    // Only the owner's write bit is checked; a failing stat is not an error here.
    if (::stat(m_settingsFile.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR))
        throw Failure::writeFailed(path, "read-only");
    auto const isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A blank file is treated as an empty object, but its bytes are kept so it is still backed up.
    if (std::all_of(reading.bytes.begin(), reading.bytes.end(), isBlank))
        return { Value::object(), std::move(reading.bytes) };
    try {
        auto value = PawletKit::JSON::parse(reading.bytes);
        if (value.is_object())
            return { std::move(value), std::move(reading.bytes) };
    } catch (Value::exception const&) {
    }
    // Valid JSON that is not an object, such as an array, is reported as unparsable too.
    throw Failure::settingsUnparsable(path);
}

std::string ClaudeConnector::backUpSettings(std::optional<std::string> const& bytes) const
{
    if (!bytes)
        return std::string(noBackup);
    auto beside = m_settingsFile;
    beside += ".pupnik.bak";
    try {
        // The copy beside the settings file is overwritten on each backup; if it cannot be
        // written, the caller stops before the settings are changed.
        PawletKit::AtomicFile::write(beside, *bytes, 0600);
    } catch (std::system_error const& error) {
        throw Failure::writeFailed(beside.string(), error.code().message());
    }
    // The support directory must exist before the timestamped copy goes under it.
    m_paths.ensureSupportDirectory();
    writeTimestampedBackup(*bytes);
    return beside.string();
}

void ClaudeConnector::writeTimestampedBackup(std::string const& bytes) const
{
    auto folder = m_paths.base() / "backups";
    try {
        // Best effort: a folder or write error drops the timestamped copy silently; only the copy
        // beside the file is required.
        PawletKit::Paths::ensureDirectory(folder);
    } catch (std::system_error const&) {
        return;
    }
    // Two backups within one second keep both: the later takes the next free name. Only the
    // application writes here, one operation at a time.
    auto stamp = stampOf(m_clock.now());
    for (int attempt = 1; attempt <= maxBackupsPerSecond; ++attempt) {
        auto name = "settings-" + stamp + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json";
        auto file = folder / name;
        struct stat info { };
        // lstat, so a link already at the name counts as taken; any error but ENOENT also skips
        // the name. First settings-STAMP.json, then settings-STAMP-2.json and so on.
        if (::lstat(file.c_str(), &info) == 0 || errno != ENOENT)
            continue;
        try {
            PawletKit::AtomicFile::write(file, bytes, 0600);
        } catch (std::system_error const&) {
        }
        // Stops at the first free name whether or not the write succeeded; after 1000 taken names
        // nothing is written.
        return;
    }
}

void ClaudeConnector::writeSettings(Value const& settings) const
{
    auto path = m_settingsFile.string();
    // Only an object is written, so a caller cannot replace the file with a scalar or an array.
    auto encoded = settings.is_object() ? PawletKit::JSON::serialize(settings, true) : std::nullopt;
    if (!encoded)
        throw Failure::writeFailed(path, "not JSON-representable");
    *encoded += "\n";
    try {
        auto folder = m_settingsFile.parent_path();
        // A bare file name has no parent to create.
        if (!folder.empty())
            PawletKit::Paths::ensureDirectory(folder);
        PawletKit::UserFile::write(m_settingsFile, *encoded, 0600);
    } catch (std::system_error const& error) {
        throw Failure::writeFailed(path, error.code().message());
    }
}

fs::path ClaudeConnector::findHelper() const
{
    for (auto const& candidate : m_helperCandidates)
        if (isExecutableFile(candidate))
            return candidate;
    // The failure names the first candidate, or the tool's bare name when there are none.
    throw Failure::helperMissing(m_helperCandidates.empty() ? std::string(PawletKit::Paths::agentToolName) : m_helperCandidates.front().string());
}

void ClaudeConnector::selftest(fs::path const& tool) const
{
    auto const base = m_paths.base().string();
    auto const spool = m_paths.spool();
    auto const rotated = m_paths.rotatedSpool();
    // Marks are taken before the tool runs, so only lines written by this run are searched.
    auto const spoolBefore = FileMark::of(spool);
    auto const rotatedBefore = FileMark::of(rotated);

    PawletKit::ProcessRunner::Request request;
    request.executable = tool;
    request.arguments = { "selftest" };
    request.environment = m_environment;
    // Points the tool at our support directory, whatever the inherited environment says.
    request.environment[std::string(PawletKit::Paths::supportDirVariable)] = base;
    request.timeout = m_selftestTimeout;
    request.maxOutputBytes = maxSelftestOutputBytes;
    auto result = m_runner->run(request);

    using Ending = PawletKit::ProcessRunner::Result::Ending;
    switch (result.ending) {
    case Ending::failedToStart:
        throw Failure::selftestFailed(describe(result.startError), base);
    case Ending::timedOut:
        throw Failure::selftestFailed("timed out after " + PawletKit::JSON::numberText(m_selftestTimeout) + " s", base);
    case Ending::signalled:
        throw Failure::selftestFailed("signal " + std::to_string(result.status), base);
    case Ending::exited:
        break;
    }
    // A zero exit with blank output also fails, and is reported as "exit 0".
    if (result.status != 0 || PawletKit::CharacterSets::trimmingWhitespaceAndNewlines(result.standardOutput).empty())
        throw Failure::selftestFailed("exit " + std::to_string(result.status), base);

    // The event file may have been rotated while the tool ran: then the line is in the rotated file,
    // or at the start of a new one.
    if (bytesAfter(spool, spoolBefore, {}).find(selftestField) != std::string::npos)
        return;
    // The rotated file is searched past the spool's old mark when it is that old spool, and
    // skipped when it is the same rotated file as before the run.
    if (bytesAfter(rotated, spoolBefore, rotatedBefore).find(selftestField) != std::string::npos)
        return;
    throw Failure::selftestFailed("no selftest line in " + spool.string(), base);
}

ClaudeConnector::InstallReport ClaudeConnector::install() const
{
    // Finding the helper first means a missing tool fails before anything is touched.
    auto helper = findHelper();
    m_paths.ensureDirectories();
    // The tool is copied before the settings point at it.
    PawletKit::AtomicFile::copy(helper, m_paths.agentTool(), 0755);

    auto settings = readSettings();
    auto backupPath = backUpSettings(settings.bytes);
    // Loaded before config.save overwrites it: the forwarded command and the displaced entry carry
    // over from the previous install.
    auto previous = PawletKit::AgentConfig::load(m_paths.config());
    auto forwarded = previous ? previous->forwardStatusLine : std::nullopt;
    auto displaced = displacedEntry(settings.object, previous);
    // The merge receives the previously forwarded command, so a reinstall over our own entry keeps
    // forwarding to the user's.
    auto merged = SettingsInstaller::install(std::move(settings.object), m_paths.agentTool().string(), forwarded);
    writeSettings(merged.settings);

    PawletKit::AgentConfig config;
    config.version = PawletKit::AgentConfig::currentVersion;
    config.forwardStatusLine = merged.forwardStatusLine;
    config.installedAt = PawletKit::Date::fromSeconds(m_clock.now());
    config.displacedStatusLine = std::move(displaced);
    config.save(m_paths.config());

    // Runs last: a failing self-test leaves the settings, the tool and config.json already
    // written.
    selftest(m_paths.agentTool());
    return { m_settingsFile.string(), backupPath, merged.forwardStatusLine };
}

AgentToolRefresh ClaudeConnector::refreshAgentTool() const
{
    using Outcome = AgentToolRefresh::Outcome;
    AgentToolRefresh refresh;
    auto const copy = m_paths.agentTool();
    refresh.copy = copy.string();
    // Not connected: nothing is compared or copied, and only the copy's path is filled in.
    if (!isConnected())
        return refresh;
    // The same candidate order as findHelper, so the shipped tool is the one install would use.
    auto const shipped = std::find_if(m_helperCandidates.begin(), m_helperCandidates.end(), isExecutableFile);
    if (shipped == m_helperCandidates.end()) {
        refresh.outcome = Outcome::noShippedTool;
        refresh.shipped = m_helperCandidates.empty() ? std::string(PawletKit::Paths::agentToolName) : m_helperCandidates.front().string();
        return refresh;
    }
    refresh.shipped = shipped->string();
    if (auto const left = reasonToLeaveCopy(*shipped, copy)) {
        refresh.outcome = *left;
        return refresh;
    }
    // Swapped in whole: a hook that starts meanwhile runs the old tool or the new one, never a mix.
    try {
        PawletKit::AtomicFile::copy(*shipped, copy, 0755);
        refresh.outcome = Outcome::replaced;
    } catch (std::system_error const& error) {
        refresh.outcome = Outcome::failed;
        refresh.reason = error.what();
    }
    return refresh;
}

void ClaudeConnector::uninstall(bool removeSupportData) const
{
    auto settings = readSettings();
    // No settings file means nothing to back up or patch, but support data is still removed when
    // asked.
    if (settings.bytes) {
        backUpSettings(settings.bytes);
        auto config = PawletKit::AgentConfig::load(m_paths.config());
        auto restoring = config ? config->forwardStatusLine : std::nullopt;
        // Checked before uninstall consumes the settings object.
        bool ours = hasOwnStatusLine(settings.object);
        auto patched = SettingsInstaller::uninstall(std::move(settings.object), restoring);
        // The user's entry goes back whole (its refresh interval, padding and the rest), as long as
        // it is the one whose command config.json forwards to.
        if (ours && config && config->displacedStatusLine && forwardedCommandOf(*config->displacedStatusLine) == restoring)
            patched["statusLine"] = *config->displacedStatusLine;
        writeSettings(patched);
    }
    if (removeSupportData)
        SupportData::remove(m_paths);
}

}
