#include "platform/FileDefaultsStore.hpp"

#include "PawletKit/AtomicFile.hpp"
#include "PawletKit/Date.hpp"
#include "PawletKit/ExclusiveFileLock.hpp"
#include "PawletKit/JSON.hpp"
#include "PawletKit/Paths.hpp"
#include "PawletKit/RegularFile.hpp"
#include "PawletKit/UserFile.hpp"
#include "platform/ConfigHome.hpp"
#include "platform/Log.hpp"
#include "platform/SerialQueue.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>

namespace Platform {

namespace {

// Copies made within one second get "-2", "-3"... up to this many names.
constexpr int maxCopiesPerSecond = 1000;

// The UTC time as it goes into a file name: no colons.
std::string stampNow()
{
    auto stamp = PawletKit::Date::now().iso8601();
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return stamp;
}

bool sameTime(timespec const& a, timespec const& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}

bool FileDefaultsStore::Signature::operator==(Signature const& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

std::filesystem::path FileDefaultsStore::defaultFolder(PawletKit::Environment const& environment)
{
    return configHome(environment) / "Pupnik";
}

std::optional<std::filesystem::path> FileDefaultsStore::fileFor(std::filesystem::path const& folder, std::string_view suite)
{
    if (suite.empty() || suite.size() > 128 || suite.front() == '.')
        return std::nullopt;
    for (char c : suite) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed)
            return std::nullopt;
    }
    return folder / (std::string(suite) + ".json");
}

std::unique_ptr<FileDefaultsStore> FileDefaultsStore::open(std::filesystem::path const& folder, std::string_view suite)
{
    return open(folder, suite, Options {});
}

std::unique_ptr<FileDefaultsStore> FileDefaultsStore::open(std::filesystem::path const& folder, std::string_view suite, Options options)
{
    auto file = fileFor(folder, suite);
    if (!file)
        return nullptr;
    std::unique_ptr<FileDefaultsStore> store(new FileDefaultsStore(*file, options));
    std::lock_guard lock(store->m_mutex);
    store->refresh();
    return store;
}

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file, Options options)
    : m_file(std::move(file))
    , m_lockFile(m_file.parent_path() / ("." + m_file.filename().string() + ".lock"))
    , m_options(options)
    , m_nextRetry(options.retry)
    , m_lockProblem("defaults: the lock " + m_lockFile.string() + " works again")
    , m_saveProblem("defaults: " + m_file.string() + " is saved again")
{
}

FileDefaultsStore::~FileDefaultsStore()
{
    std::unique_ptr<SerialQueue> retries;
    {
        std::lock_guard lock(m_mutex);
        m_writeTimer.reset();
        m_spacingTimer.reset();
        retries = std::move(m_retries);
    }
    // A retry may be waiting for the mutex: it finds the queue gone and ends before the thread is joined.
    retries.reset();
    std::lock_guard lock(m_mutex);
    writePending(lastChanceLockWait);
}

FileDefaultsStore::Signature FileDefaultsStore::currentSignature() const
{
    struct stat info { };
    if (::stat(m_file.c_str(), &info) != 0)
        return Signature {};
    return Signature { true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
}

void FileDefaultsStore::refresh() const
{
    // Taken before the read: a change between the two is then seen by the next refresh.
    Signature const current = currentSignature();
    if (m_signature && *m_signature == current)
        return;
    m_signature = current;
    load();
}

void FileDefaultsStore::load() const
{
    using Outcome = PawletKit::UserFile::Reading::Outcome;
    m_stored.clear();
    m_keepAside = false;
    auto reading = PawletKit::UserFile::read(m_file, maxFileBytes);
    if (reading.outcome == Outcome::missing)
        return;
    if (reading.outcome == Outcome::read) {
        try {
            auto value = PawletKit::JSON::parse(reading.bytes);
            if (value.is_object()) {
                for (auto& [key, member] : value.items()) {
                    if (!member.is_null())
                        m_stored.emplace(key, std::move(member));
                }
                return;
            }
        } catch (nlohmann::json::exception const&) {
        }
    }
    if (reading.outcome == Outcome::notRegular) {
        Log::line("defaults: " + m_file.string() + " is not a regular file; it reads as empty and nothing is saved over it");
        return;
    }
    m_keepAside = true;
    Log::line("defaults: " + m_file.string() + " is not a readable JSON object; it reads as empty and is kept aside before the first save over it");
}

void FileDefaultsStore::keepAside() const
{
    auto target = PawletKit::UserFile::resolve(m_file);
    struct stat info { };
    if (::lstat(target.c_str(), &info) != 0) {
        // Gone since it was read: nothing is left to keep.
        if (errno == ENOENT)
            return;
        throw std::system_error(errno, std::generic_category(), "stat " + target.string());
    }
    auto stamp = stampNow();
    for (int attempt = 1; attempt <= maxCopiesPerSecond; ++attempt) {
        auto copy = target;
        copy += ".unreadable-" + stamp + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        struct stat taken { };
        if (::lstat(copy.c_str(), &taken) == 0 || errno != ENOENT)
            continue;
        PawletKit::AtomicFile::copy(target, copy, info.st_mode & 07777);
        Log::line("defaults: kept the unreadable " + m_file.string() + " as " + copy.string());
        return;
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free name beside " + target.string());
}

std::optional<nlohmann::json> FileDefaultsStore::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    refresh();
    if (auto pending = m_pending.find(key); pending != m_pending.end())
        return pending->second;
    if (auto found = m_stored.find(key); found != m_stored.end())
        return found->second;
    // Nothing under the key: the next write puts the kept value there.
    if (auto kept = m_kept.find(key); kept != m_kept.end())
        return kept->second;
    return std::nullopt;
}

void FileDefaultsStore::set(std::string_view key, nlohmann::json value)
{
    change({ { std::string(key), std::move(value) } });
}

bool FileDefaultsStore::isStorable(std::string_view key, nlohmann::json const& value)
{
    // A value the file cannot hold (a NaN, text that is not UTF-8) would make every later save of
    // the whole suite fail; it is refused alone.
    if (PawletKit::JSON::serialize(nlohmann::json::array({ value })))
        return true;
    Log::line("defaults: " + std::string(key) + " not saved: the value cannot be written as JSON");
    return false;
}

void FileDefaultsStore::remove(std::string_view key)
{
    change({ { std::string(key), nullptr } });
}

void FileDefaultsStore::apply(Changes const& changes)
{
    change(changes);
}

void FileDefaultsStore::keep(Changes const& values)
{
    std::lock_guard lock(m_mutex);
    for (auto const& [key, value] : values) {
        if (value.is_null() || !isStorable(key, value))
            m_kept.erase(key);
        else
            m_kept.insert_or_assign(key, value);
    }
    refresh();
    if (lacksKept())
        writeWork();
}

bool FileDefaultsStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    if (!m_options.scheduler) {
        attemptWrite(lastChanceLockWait);
        return !hasWork();
    }
    // The planned write happens now instead.
    m_writeTimer.reset();
    attemptWrite(m_options.lockWait);
    return !hasWork();
}

void FileDefaultsStore::change(Changes const& changes)
{
    std::lock_guard lock(m_mutex);
    // Compared with the file as it is now: setting what another program already wrote writes nothing.
    refresh();
    for (auto const& [key, value] : changes) {
        if (!value.is_null() && !isStorable(key, value))
            continue;
        auto const stored = m_stored.find(key);
        bool const matchesFile = value.is_null() ? stored == m_stored.end() : stored != m_stored.end() && stored->second == value;
        if (matchesFile)
            m_pending.erase(key);
        else
            m_pending.insert_or_assign(key, value.is_null() ? std::nullopt : std::optional(value));
        // Kept from now on as set: a file that loses the key gets this value back, not an older one.
        if (auto kept = m_kept.find(key); kept != m_kept.end()) {
            if (value.is_null())
                m_kept.erase(kept);
            else
                kept->second = value;
        }
    }
    if (!m_pending.empty())
        writeWork();
}

bool FileDefaultsStore::lacksKept() const
{
    return std::any_of(m_kept.begin(), m_kept.end(), [this](auto const& kept) { return !m_stored.contains(kept.first); });
}

bool FileDefaultsStore::hasWork() const
{
    return !m_pending.empty() || lacksKept();
}

void FileDefaultsStore::writeWork()
{
    if (m_options.scheduler)
        planWrite();
    else
        attemptWrite(lastChanceLockWait);
}

void FileDefaultsStore::planWrite()
{
    if (!hasWork() || m_writeTimer || m_spacingTimer)
        return;
    writeAfter(m_options.settle);
}

void FileDefaultsStore::writeAfter(double delay)
{
    if (m_options.scheduler) {
        m_writeTimer = m_options.scheduler->after(delay, [this] {
            std::lock_guard lock(m_mutex);
            m_writeTimer.reset();
            attemptWrite(m_options.lockWait);
        });
        return;
    }
    // Written through, nobody else would try again: a change made while the lock stays busy would
    // reach the file, and the programs that read it, only with the next change or the store's end.
    if (!m_retries)
        m_retries = std::make_unique<SerialQueue>("defaults " + m_file.filename().string());
    m_writeTimer = m_retries->repeating(delay, delay, [this] {
        std::lock_guard lock(m_mutex);
        // The store ends, and writes for itself.
        if (!m_retries)
            return;
        m_writeTimer.reset();
        attemptWrite(m_options.lockWait);
    });
}

void FileDefaultsStore::endSpacing()
{
    m_spacingTimer.reset();
    // The changes made meanwhile have waited long enough.
    if (!m_writeTimer)
        attemptWrite(m_options.lockWait);
}

void FileDefaultsStore::attemptWrite(double lockWait)
{
    auto const outcome = writePending(lockWait);
    if (outcome != WriteOutcome::lockBusy)
        m_nextRetry = m_options.retry;
    switch (outcome) {
    case WriteOutcome::nothingToWrite:
        break;
    case WriteOutcome::written:
        // Nothing is left for a retry that was due.
        m_writeTimer.reset();
        if (m_options.scheduler) {
            m_spacingTimer = m_options.scheduler->after(m_options.spacing, [this] {
                std::lock_guard lock(m_mutex);
                endSpacing();
            });
        }
        break;
    case WriteOutcome::lockBusy:
        // A retry that is due keeps its time: changes to a store written through come at any pace.
        if (m_writeTimer)
            break;
        writeAfter(m_nextRetry);
        m_nextRetry = std::min(m_nextRetry * 2, std::max(m_options.retry, m_options.spacing));
        break;
    case WriteOutcome::failed:
        // Not a matter of moments (a full disk, a folder taken away): tried again at the pace of writes.
        if (!m_writeTimer)
            writeAfter(m_options.spacing);
        break;
    }
}

FileDefaultsStore::WriteOutcome FileDefaultsStore::writePending(double lockWait)
{
    refresh();
    if (!hasWork())
        return WriteOutcome::nothingToWrite;
    // The lock lives beside the file. Without the folder the changes stay in memory; saving them
    // reports the failure.
    try {
        PawletKit::Paths::ensureDirectory(m_file.parent_path());
    } catch (std::system_error const&) {
    }
    auto const fileLock = PawletKit::ExclusiveFileLock::take(m_lockFile, lockWait);
    switch (fileLock.outcome()) {
    case PawletKit::ExclusiveFileLock::Outcome::held:
        m_lockProblem.succeeded();
        break;
    case PawletKit::ExclusiveFileLock::Outcome::busy:
        m_lockProblem.failed("defaults: " + m_lockFile.string() + " stays locked by another program; changes wait in memory and are saved later");
        return WriteOutcome::lockBusy;
    case PawletKit::ExclusiveFileLock::Outcome::unavailable:
        // No writer can take such a lock: going without it is the only way to save.
        m_lockProblem.failed("defaults: cannot lock " + m_lockFile.string() + ": " + std::strerror(fileLock.error()) + "; saving without the lock");
        break;
    }
    // Another program may have changed the file since it was last read; its keys must survive.
    refresh();
    Values merged = m_stored;
    // What the owner keeps goes only where nothing is.
    for (auto const& [key, value] : m_kept)
        merged.emplace(key, value);
    for (auto const& [key, value] : m_pending) {
        if (value)
            merged.insert_or_assign(key, *value);
        else
            merged.erase(key);
    }
    if (merged == m_stored) {
        m_pending.clear();
        return WriteOutcome::nothingToWrite;
    }
    nlohmann::json object = nlohmann::json::object();
    for (auto const& [key, value] : merged)
        object[key] = value;
    auto bytes = PawletKit::JSON::serialize(object, true);
    if (!bytes) {
        // Values are checked as they come in; this would be a fault of ours, and it would never heal.
        Log::line("defaults: cannot encode " + m_file.string() + " (a value is not representable as JSON)");
        m_pending.clear();
        return WriteOutcome::failed;
    }
    try {
        // Nothing is written over the user's file before a copy of it is safe.
        if (m_keepAside) {
            keepAside();
            m_keepAside = false;
        }
        PawletKit::UserFile::write(m_file, *bytes + "\n", 0600);
        // Still under the lock: the file is the one just written, and need not be read back.
        m_signature = currentSignature();
        m_stored = std::move(merged);
        m_pending.clear();
        m_saveProblem.succeeded();
        return WriteOutcome::written;
    } catch (std::system_error const& error) {
        m_saveProblem.failed(std::string("defaults: cannot save ") + m_file.string() + ": " + error.what() + "; changes wait in memory and are saved later");
        return WriteOutcome::failed;
    }
}

}
