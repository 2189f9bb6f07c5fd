#pragma once

#include "PawletKit/Environment.hpp"
#include "platform/DefaultsStore.hpp"
#include "platform/ProblemLog.hpp"
#include "platform/Scheduler.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace Platform {

class SerialQueue;

// A defaults suite kept as one JSON object in <folder>/<suite>.json, which several programs may share.
// Reads see another program's changes: the file is read again whenever its identity, size or times
// differ from the copy held. A change takes effect in memory at once and is held there until it is
// written: a write reads the file afresh, sets or removes only the keys changed since the store last
// read or wrote them and replaces the file atomically, all under an exclusive lock on
// <folder>/.<suite>.json.lock, so no writer loses another's keys. Values the owner keeps go back
// under every key the file lacks at each write. The lock is waited for a bounded time only; changes
// that could not be written stay in memory and are tried again later, by the store itself. A new file
// gets mode 0600, and a file that is a symbolic link is replaced behind the link, keeping the
// target's mode. A file that cannot be read as a JSON object reads as empty; the first save copies it
// aside, beside itself, as <name>.unreadable-<UTC time> (a name no suite reads) and only then writes
// over it. Both steps leave a log line; a lock or a save that keeps failing is logged once, and once
// more when it works again.
class FileDefaultsStore final : public DefaultsStore {
public:
    static constexpr size_t maxFileBytes = 16 * 1024 * 1024;
    // A write its caller waits for, with no timer of the caller's to try again, waits up to this long
    // for another writer's lock: a change to a store without a scheduler, and a store's end.
    static constexpr double lastChanceLockWait = 2;

    // When the file follows the changes.
    struct Options {
        // Changes are written lazily on these main-thread timers, and such a store is changed on the
        // main thread only. Without a scheduler every change is written at once, from any thread, and
        // a write that could not be done is tried again on a thread of the store's own, made when
        // first needed, at the pace of retry, spacing and lockWait below.
        Scheduler* scheduler { nullptr };
        // A change waits this long, so that the ones right after it share its write.
        double settle { 2 };
        // After a write, changes wait until this long has passed: a value that keeps changing (a
        // walking pet's place) costs one write per interval.
        double spacing { 10 };
        // A write that found the lock held by another is tried again after this long, twice as long
        // each time it is still held, up to the spacing: a stuck holder costs a short wait now and then.
        double retry { 1 };
        // The longest a lazy store's write waits for another writer's lock; ours hold it for one read
        // and write.
        double lockWait { 0.1 };
    };

    // $XDG_CONFIG_HOME/Pupnik when that variable holds an absolute path, else ~/.config/Pupnik.
    static std::filesystem::path defaultFolder(PawletKit::Environment const& environment);
    // Suite names become file names: letters, digits, ".", "-" and "_", 1 to 128 characters, not
    // beginning with "."; nothing for any other name.
    static std::optional<std::filesystem::path> fileFor(std::filesystem::path const& folder, std::string_view suite);

    // Nothing when the suite name cannot name a file. Without options every change is written at once.
    static std::unique_ptr<FileDefaultsStore> open(std::filesystem::path const& folder, std::string_view suite);
    static std::unique_ptr<FileDefaultsStore> open(std::filesystem::path const& folder, std::string_view suite, Options options);
    // Writes what is still held.
    ~FileDefaultsStore() override;

    std::filesystem::path const& file() const { return m_file; }

    std::optional<nlohmann::json> object(std::string_view key) const override;
    void set(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;
    // The whole batch is held, and later written, as one.
    void apply(Changes const& changes) override;
    // Kept values read as set while their keys hold nothing; a key they fill is written with the next write.
    void keep(Changes const& values) override;
    bool synchronize() override;

private:
    // What stat says of the file; a replacement or an edit changes at least one of these.
    struct Signature {
        bool exists { false };
        dev_t device { 0 };
        ino_t inode { 0 };
        off_t size { 0 };
        timespec modified {};
        timespec changed {};
        bool operator==(Signature const& other) const;
    };
    using Values = std::map<std::string, nlohmann::json, std::less<>>;
    // Keys set or removed (nothing) since the store last read or wrote them.
    using Pending = std::map<std::string, std::optional<nlohmann::json>, std::less<>>;
    enum class WriteOutcome {
        nothingToWrite,
        written,
        lockBusy,
        failed,
    };

    FileDefaultsStore(std::filesystem::path file, Options options);
    static bool isStorable(std::string_view key, nlohmann::json const& value);
    Signature currentSignature() const;
    // Reads the file again when it is not the one last read. Under m_mutex.
    void refresh() const;
    void load() const;
    void change(Changes const& changes);
    // A kept value's key holds nothing in the file as last read. Under m_mutex.
    bool lacksKept() const;
    // The file is to be written: changes wait, or a kept value's key holds nothing. Under m_mutex.
    bool hasWork() const;
    // The pending changes and the missing kept values over the file as it is now, under the file
    // lock. Under m_mutex.
    WriteOutcome writePending(double lockWait);
    void keepAside() const;
    // A lazy store's write soon, or a store written through's at once. Under m_mutex.
    void writeWork();
    // The timers, all under m_mutex: a lazy store's on the scheduler, a store written through's
    // retries on m_retries.
    void planWrite();
    void writeAfter(double delay);
    void attemptWrite(double lockWait);
    void endSpacing();

    std::filesystem::path m_file;
    std::filesystem::path m_lockFile;
    Options m_options;
    // How long the next try waits while the lock stays busy.
    double m_nextRetry;
    mutable std::mutex m_mutex;
    // The file's values as last read or written.
    mutable Values m_stored;
    Pending m_pending;
    // What the owner keeps in the suite, put back under each key the file lacks.
    Values m_kept;
    mutable std::optional<Signature> m_signature;
    // The file last read could not be read; it is copied aside before it is written over.
    mutable bool m_keepAside { false };
    ProblemLog m_lockProblem;
    ProblemLog m_saveProblem;
    std::unique_ptr<ScheduledWork> m_writeTimer;
    // Alive for the spacing after a write.
    std::unique_ptr<ScheduledWork> m_spacingTimer;
    // A store written through tries again on this queue's thread; absent until a write fails, and
    // again once the store ends.
    std::unique_ptr<SerialQueue> m_retries;
};

}
