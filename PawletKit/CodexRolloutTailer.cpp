/*
 * Finds codex transcripts under a year/month/day folder tree and turns what each gains, line by
 * line, into events. start scans the whole tree once, tracking recent files (some with a replayed
 * tail) and marking older ones dormant. Each poll, at most once per pollInterval, then looks for
 * new files in today's and yesterday's folders, revives dormant ones whose size changed, reads
 * every tracked file from its offset, and moves files idle past idleForget back to dormant. A
 * tracked file holds an open descriptor, a byte offset and its device and inode, so a replaced
 * file is followed; the offset normally moves only past complete lines.
 */
#include "PawletKit/CodexRolloutTailer.hpp"

#include "PawletKit/CodexRecordTranslator.hpp"
#include "PawletKit/Paths.hpp"
#include "PawletKit/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PawletKit {

namespace {

double modificationTime(struct stat const& info)
{
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

uint64_t fileSize(struct stat const& info)
{
    return info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool isDirectory(std::string const& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Transcripts are only ever regular files; anything else at such a path (a FIFO would block the open
// until a writer appeared) is left alone.
std::optional<struct stat> regularFileStatus(std::string const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info;
}

// O_NONBLOCK keeps the open from waiting should a FIFO have taken the path after its check; the
// call is repeated when a signal interrupts it.
FileDescriptor openForReading(std::string const& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// Entry names of a folder in listing order, without "." and ".."; nothing when it cannot be listed.
std::vector<std::string> listDirectory(std::string const& path)
{
    std::vector<std::string> names;
    // The deleter closes the directory on every return path; a folder that cannot be opened gives
    // an empty list.
    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(path.c_str()));
    if (!directory)
        return names;
    while (dirent const* entry = readdir(directory.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    return names;
}

bool isRolloutName(std::string_view name)
{
    return name.starts_with(CodexRolloutTailer::filePrefix) && name.ends_with(".jsonl");
}

// Rejects non-finite values and anything beyond 1e15 seconds so the cast to time_t stays in range;
// -0.5 floors to -1, the second before the epoch.
std::optional<time_t> wholeSeconds(double epochSeconds)
{
    if (!std::isfinite(epochSeconds) || std::fabs(epochSeconds) > 1e15)
        return std::nullopt;
    return static_cast<time_t>(std::floor(epochSeconds));
}

// std::tm counts years from 1900 and months from 0: tm_year 70 and tm_mon 0 give year 1970, month
// 1.
std::optional<CodexRolloutTailer::CalendarDay> dayOf(std::tm const& parts)
{
    return CodexRolloutTailer::CalendarDay { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday };
}

}

CodexRolloutTailer::CodexRolloutTailer(std::filesystem::path const& baseDir)
    : CodexRolloutTailer(baseDir, Config {}, localCalendar(), Date::now)
{
}

CodexRolloutTailer::CodexRolloutTailer(std::filesystem::path const& baseDir, Config config, Calendar calendar, Clock clock)
    : m_baseDir(Paths::withBase(baseDir).base())
    , m_config(config)
    , m_clock(std::move(clock))
    , m_calendar(std::move(calendar))
{
}

// HOME wins when set and non-empty, then the password entry's home directory, then the root
// folder.
std::filesystem::path CodexRolloutTailer::defaultBaseDir()
{
    std::filesystem::path home;
    if (char const* value = std::getenv("HOME"); value && *value)
        home = value;
    else if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_dir)
        home = entry->pw_dir;
    else
        home = "/";
    return home / ".codex" / "sessions";
}

CodexRolloutTailer::Calendar CodexRolloutTailer::localCalendar()
{
    return [](double epochSeconds) -> std::optional<CalendarDay> {
        auto seconds = wholeSeconds(epochSeconds);
        std::tm parts {};
        if (!seconds || !localtime_r(&*seconds, &parts))
            return std::nullopt;
        return dayOf(parts);
    };
}

// The offset is added before converting in UTC: secondsEast 3600 moves epoch second 82800, 23:00
// UTC, to 86400, which falls on the next calendar day.
CodexRolloutTailer::Calendar CodexRolloutTailer::fixedOffsetCalendar(int64_t secondsEast)
{
    return [secondsEast](double epochSeconds) -> std::optional<CalendarDay> {
        auto seconds = wholeSeconds(epochSeconds + static_cast<double>(secondsEast));
        std::tm parts {};
        if (!seconds || !gmtime_r(&*seconds, &parts))
            return std::nullopt;
        return dayOf(parts);
    };
}

bool CodexRolloutTailer::isAvailable() const
{
    return isDirectory(m_baseDir);
}

std::filesystem::path CodexRolloutTailer::dayDirectory(Date date) const
{
    // Without a calendar, or when it names no day, every part is zero and the path ends in
    // 0000/00/00.
    CalendarDay day = m_calendar ? m_calendar(date.secondsSince1970).value_or(CalendarDay {}) : CalendarDay {};
    char year[16], month[16], dayOfMonth[16];
    std::snprintf(year, sizeof year, "%04d", day.year);
    std::snprintf(month, sizeof month, "%02d", day.month);
    std::snprintf(dayOfMonth, sizeof dayOfMonth, "%02d", day.day);
    return m_baseDir / year / month / dayOfMonth;
}

// Accepts the 8-4-4-4-12 pattern: 36 characters, dashes at 8, 13, 18 and 23, hex digits of either
// case elsewhere.
bool CodexRolloutTailer::isUUIDShaped(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Strips the extension and prefix, then keeps only the last 36 characters when they look like a
// UUID, so rollout-<stamp>-<uuid>.jsonl gives codex:<uuid>, while a name without one, such as
// rollout-abc.jsonl, gives codex:abc.
std::string CodexRolloutTailer::sessionId(std::string_view fileName)
{
    std::string_view name = fileName;
    if (name.ends_with(".jsonl"))
        name.remove_suffix(6);
    if (name.starts_with(filePrefix))
        name.remove_prefix(filePrefix.size());
    if (name.size() >= 36 && isUUIDShaped(name.substr(name.size() - 36)))
        name = name.substr(name.size() - 36);
    // File names are bytes; session ids are text.
    return "codex:" + Text::replacingInvalidUTF8(name);
}

std::vector<std::string> CodexRolloutTailer::trackedPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(m_files.size());
    for (auto const& [path, file] : m_files)
        paths.push_back(path);
    return paths;
}

std::string CodexRolloutTailer::statusText() const
{
    std::string last = "never";
    if (m_lastEventAt) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0f", m_lastEventAt->secondsSince1970);
        last = buffer;
    }
    return std::to_string(m_files.size()) + " files tracked (" + std::to_string(m_dormant.size()) + " dormant), "
        + std::to_string(m_bytesRead) + " bytes read, " + std::to_string(m_eventsEmitted) + " events (last " + last + "), "
        + std::to_string(m_droppedLines) + " dropped lines";
}

std::vector<SpoolEvent> CodexRolloutTailer::events(std::string_view line, std::string const& sid, double now)
{
    auto events = CodexRecordTranslator::events(line, sid, now);
    if (!events) {
        ++m_droppedLines;
        return {};
    }
    return std::move(*events);
}

// Walks exactly three folder levels below the base, without checking their names, and collects
// rollout-named entries on the fourth, in each folder's listing order.
std::vector<std::string> CodexRolloutTailer::allRolloutFiles() const
{
    std::vector<std::string> paths;
    std::string const base = m_baseDir.string();
    for (auto const& first : listDirectory(base)) {
        std::string const firstPath = base + "/" + first;
        for (auto const& second : listDirectory(firstPath)) {
            std::string const secondPath = firstPath + "/" + second;
            for (auto const& third : listDirectory(secondPath)) {
                std::string const thirdPath = secondPath + "/" + third;
                for (auto const& name : listDirectory(thirdPath))
                    if (isRolloutName(name))
                        paths.push_back(thirdPath + "/" + name);
            }
        }
    }
    return paths;
}

// The identity comes from the opened descriptor rather than the path, so it matches what is read;
// an existing entry for the same path is replaced. False when the file cannot be opened or
// examined.
bool CodexRolloutTailer::track(std::string const& path, uint64_t offset, double lastGrowth)
{
    FileDescriptor fd = openForReading(path);
    struct stat info { };
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0)
        return false;
    TrackedFile file;
    file.path = path;
    file.sid = sessionId(std::filesystem::path(path).filename().string());
    file.fd = std::move(fd);
    file.offset = offset;
    file.lastGrowth = lastGrowth;
    file.identity = FileIdentity { info.st_dev, info.st_ino };
    m_files.insert_or_assign(path, std::move(file));
    return true;
}

// Small new files are read from the start, larger ones only from their end: with the default cap
// of 262144, a 1000-byte file starts at 0 and a 300000-byte one at 300000. A negative cap counts
// as 0.
uint64_t CodexRolloutTailer::newFileOffset(uint64_t size) const
{
    return size <= static_cast<uint64_t>(std::max<int64_t>(m_config.newFileReplayCap, 0)) ? 0 : size;
}

void CodexRolloutTailer::start(std::optional<Date> now)
{
    double const t = (now ? *now : m_clock()).secondsSince1970;
    m_started = true;
    if (!isDirectory(m_baseDir))
        return;
    for (auto const& path : allRolloutFiles()) {
        if (m_files.contains(path))
            continue;
        auto info = regularFileStatus(path);
        if (!info)
            continue;
        uint64_t const size = fileSize(*info);
        double const mtime = modificationTime(*info);
        double const age = t - mtime;
        // Files not modified within recentWindow become dormant with their current size as the
        // point already read, so only later growth is ever read.
        if (m_config.recentWindow < age) {
            m_dormant[path] = size;
            continue;
        }
        // A modification time in the future counts as growth at t, not later.
        if (!track(path, size, std::min(t, mtime)))
            continue;
        TrackedFile& file = m_files.at(path);
        // A file written within startTailWindow, and not dated in the future, has its last
        // startTailBytes replayed: a 1000000-byte file with the default 262144 starts at 737856.
        // That offset likely falls mid-line, so the first partial line is skipped, and
        // replayingStartTail keeps the replay from counting as new growth.
        if (mtime <= t && size >= 1 && age <= m_config.startTailWindow) {
            uint64_t const tail = std::min(static_cast<uint64_t>(std::max<int64_t>(m_config.startTailBytes, 0)), size);
            file.offset = size - tail;
            file.skippingLongLine = file.offset != 0;
            file.replayingStartTail = true;
        }
    }
}

std::vector<SpoolEvent> CodexRolloutTailer::poll(std::optional<Date> now)
{
    double const t = (now ? *now : m_clock()).secondsSince1970;
    // Throttled to one pass per pollInterval; a clock that has gone backwards since the last pass
    // lets the pass run.
    if (m_lastPollAt && *m_lastPollAt <= t && t - *m_lastPollAt < m_config.pollInterval)
        return {};
    return runPass(t);
}

std::vector<SpoolEvent> CodexRolloutTailer::runPass(double now)
{
    // Recorded even when the base folder is missing, so the throttle still applies.
    m_lastPollAt = now;
    if (!isDirectory(m_baseDir))
        return {};
    discoverNewFiles(now);
    checkDormant(now);
    std::vector<SpoolEvent> result;
    // Iterates a copy of the paths because readNewLines may erase the entry it reads.
    for (auto const& path : trackedPaths()) {
        auto events = readNewLines(path, now);
        std::move(events.begin(), events.end(), std::back_inserter(result));
    }
    closeIdleFiles(now);
    m_eventsEmitted += static_cast<int64_t>(result.size());
    if (!result.empty())
        m_lastEventAt = Date::fromSeconds(now);
    return result;
}

void CodexRolloutTailer::discoverNewFiles(double now)
{
    // Only today's and yesterday's folders are looked at, so a session begun just before midnight
    // is still found; older folders are scanned only by start.
    std::vector<std::string> folders { dayDirectory(Date::fromSeconds(now)).string() };
    // On a day longer than 24 hours both instants can fall on the same day.
    if (auto yesterday = dayDirectory(Date::fromSeconds(now - 86400)).string(); yesterday != folders.front())
        folders.push_back(std::move(yesterday));
    for (auto const& folder : folders) {
        for (auto const& name : listDirectory(folder)) {
            if (!isRolloutName(name))
                continue;
            std::string const path = folder + "/" + name;
            if (m_files.contains(path) || m_dormant.contains(path))
                continue;
            auto info = regularFileStatus(path);
            if (!info)
                continue;
            track(path, newFileOffset(fileSize(*info)), now);
        }
    }
}

// A dormant path that vanished is forgotten, and one of unchanged size stays dormant. Otherwise it
// is tracked again from the smaller of the two sizes: saved 5000 and now 7000 reads from 5000, now
// 3000 starts at the new end. Something other than a regular file at the path is just forgotten.
void CodexRolloutTailer::checkDormant(double now)
{
    for (auto it = m_dormant.begin(); it != m_dormant.end();) {
        std::string const path = it->first;
        uint64_t const saved = it->second;
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0) {
            it = m_dormant.erase(it);
            continue;
        }
        uint64_t const size = fileSize(info);
        if (size == saved) {
            ++it;
            continue;
        }
        it = m_dormant.erase(it);
        // Whether it grew or another file now stands at the path (rewritten by an editor, a sync tool,
        // a restore), what lay before `saved` was counted already.
        if (S_ISREG(info.st_mode))
            track(path, std::min(size, saved), now);
    }
}

bool CodexRolloutTailer::followReplacement(TrackedFile& file)
{
    // A path that is gone or no longer a regular file keeps the old descriptor; the same device
    // and inode means nothing changed.
    auto info = regularFileStatus(file.path);
    if (!info || FileIdentity { info->st_dev, info->st_ino } == file.identity)
        return true;
    FileDescriptor fd = openForReading(file.path);
    struct stat opened { };
    if (!fd.isValid() || ::fstat(fd.get(), &opened) != 0)
        return false;
    // A transcript belongs to one session and its writer only appends, so the file that replaced it
    // holds what was read already: reading goes on where it stood, or at the new end when shorter.
    // Its content is not compared: records before that point never count twice, none after it is lost.
    // One that is not shorter holds the rest of a line being skipped as well, so the skipping goes on.
    file.fd = std::move(fd);
    file.identity = FileIdentity { opened.st_dev, opened.st_ino };
    if (uint64_t const size = fileSize(opened); size < file.offset)
        file.restartAtEnd(size);
    return true;
}

std::vector<SpoolEvent> CodexRolloutTailer::readNewLines(std::string const& path, double now)
{
    auto found = m_files.find(path);
    if (found == m_files.end())
        return {};
    // A path renamed over or recreated by its writer names a new file; the open descriptor would keep
    // following the old one at an offset that means nothing in the new file.
    if (!followReplacement(found->second)) {
        m_files.erase(found);
        return {};
    }
    TrackedFile& file = found->second;

    struct stat info { };
    if (::fstat(file.fd.get(), &info) != 0) {
        m_files.erase(found);
        return {};
    }
    uint64_t const size = fileSize(info);
    if (size < file.offset) {
        file.restartAtEnd(size);
        return {};
    }
    if (size == file.offset)
        return {};
    // The first growth after start is the replayed tail itself, so it does not count as activity
    // for closeIdleFiles.
    if (file.replayingStartTail)
        file.replayingStartTail = false;
    else
        file.lastGrowth = now;

    int64_t const maxLineBytes = m_config.maxLineBytes;
    if (maxLineBytes < 1)
        return {};
    // At most maxLineBytes are read per pass: with 20 MB unread and the default 8 MB cap, 8 MB are
    // read now and the rest on later passes.
    size_t const want = static_cast<size_t>(std::min<uint64_t>(size - file.offset, static_cast<uint64_t>(maxLineBytes)));
    std::string buffer(want, '\0');
    size_t got = 0;
    // Short reads are continued; end of file or an error stops early, and only what arrived is
    // used.
    while (got < want) {
        ssize_t n = ::pread(file.fd.get(), buffer.data() + got, want - got, static_cast<off_t>(file.offset + got));
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    m_bytesRead += static_cast<int64_t>(got);
    if (got == 0)
        return {};
    std::string_view const bytes(buffer.data(), got);

    std::vector<SpoolEvent> result;
    size_t start = 0;
    size_t consumed = 0;
    bool skippedAll = false;
    // Bytes up to and including the first line break end the line being skipped; with no break at
    // all, the whole read is discarded.
    if (file.skippingLongLine) {
        size_t const lineBreak = bytes.find('\n');
        if (lineBreak == std::string_view::npos) {
            consumed = got;
            skippedAll = true;
        } else {
            file.skippingLongLine = false;
            start = lineBreak + 1;
        }
    }
    if (!skippedAll) {
        size_t const lastBreak = bytes.rfind('\n');
        if (lastBreak == std::string_view::npos || lastBreak < start) {
            // No complete line: a partial that fills the whole read can never fit, so it is
            // counted as dropped and skipped up to its line break; a shorter one leaves the offset
            // at start, to be read again once finished.
            if (got - start >= static_cast<uint64_t>(maxLineBytes)) {
                file.skippingLongLine = true;
                ++m_droppedLines;
                consumed = got;
            } else {
                consumed = start;
            }
        } else {
            std::string const sid = file.sid;
            size_t lineStart = start;
            while (lineStart <= lastBreak) {
                size_t const lineEnd = bytes.find('\n', lineStart);
                // Empty lines, two breaks in a row, yield nothing.
                if (lineEnd > lineStart) {
                    auto events = this->events(bytes.substr(lineStart, lineEnd - lineStart), sid, now);
                    std::move(events.begin(), events.end(), std::back_inserter(result));
                }
                lineStart = lineEnd + 1;
            }
            // Bytes after the last break are an unfinished line and wait for the next pass.
            consumed = lastBreak + 1;
        }
    }
    // events() cannot touch m_files, so the reference is still good.
    file.offset += consumed;
    return result;
}

void CodexRolloutTailer::closeIdleFiles(double now)
{
    for (auto it = m_files.begin(); it != m_files.end();) {
        TrackedFile const& file = it->second;
        // A file idle past idleForget becomes dormant with its offset as the saved size, so one
        // with unread bytes, such as an unfinished last line, differs in size and is tracked again
        // on the next pass.
        if (m_config.idleForget < now - file.lastGrowth) {
            m_dormant[it->first] = file.offset;
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
}

}
