/*
 * Keeps each cloud record as a JSON file in the container folder and answers the CloudDatabase
 * calls from those files on the calling thread. fetch goes through read, which turns a missing
 * file into unknownItem and an unreadable or malformed one into a decoding error. save goes
 * through store: it takes the folder's .lock file, reads the stored record, applies the policy,
 * stamps a new change tag and time, and replaces the file atomically. encodeRecordFile and
 * decodeRecordFile, built on encodeValue and decodeValue, fix the one file form both directions
 * share. Account changes come from FolderWatch, a thread that polls whether the folder exists.
 */
#include "platform/Cloud/LocalCloudDatabase.hpp"

#include "PawletKit/AtomicFile.hpp"
#include "PawletKit/ExclusiveFileLock.hpp"
#include "PawletKit/JSON.hpp"
#include "PawletKit/RegularFile.hpp"
#include "PawletKit/UUID.hpp"
#include "platform/Base64.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace Platform {

namespace {

using nlohmann::json;

// In CloudValue::Kind order. decodeValue matches the single member key against these.
char const* const kindKeys[] = { "bytes", "string", "number", "date" };

// Each value becomes an object with one member named for its kind, e.g. a date at 12.5 s gives
// {"date":12.5}. Bytes go out as Base64 so binary data survives as JSON text. Dereferencing the
// accessor is sound because each case reads the kind it switched on.
json encodeValue(CloudValue const& value)
{
    switch (value.kind()) {
    case CloudValue::Kind::bytes:
        return json { { "bytes", Base64::encode(*value.asBytes()) } };
    case CloudValue::Kind::string:
        return json { { "string", *value.asString() } };
    case CloudValue::Kind::number:
        return json { { "number", *value.asNumber() } };
    case CloudValue::Kind::date:
        return json { { "date", value.asDate()->secondsSince1970 } };
    }
    // Reached only for a Kind value outside the four enumerators.
    return json();
}

// Refuses non-numbers, and also infinities and NaN after conversion to double, so every decoded
// number or date is finite.
std::optional<double> finiteNumber(json const& value)
{
    if (!value.is_number())
        return std::nullopt;
    double number = value.get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// Accepts only an object with exactly one member. That member is "bytes" with Base64 text the
// decoder accepts, "string" with text, or "number" or "date" with a finite number. Two members, an
// unknown key, a payload of the wrong JSON type or a failed Base64 decode all give nothing, and
// that makes the whole record file invalid.
std::optional<CloudValue> decodeValue(json const& value)
{
    if (!value.is_object() || value.size() != 1)
        return std::nullopt;
    auto member = value.begin();
    std::string const& kind = member.key();
    json const& payload = member.value();
    if (kind == kindKeys[0] && payload.is_string()) {
        auto bytes = Base64::decode(payload.get_ref<std::string const&>());
        return bytes ? std::optional(CloudValue::bytes(std::move(*bytes))) : std::nullopt;
    }
    if (kind == kindKeys[1] && payload.is_string())
        return CloudValue::string(payload.get<std::string>());
    if (kind == kindKeys[2]) {
        auto number = finiteNumber(payload);
        return number ? std::optional(CloudValue::number(*number)) : std::nullopt;
    }
    if (kind == kindKeys[3]) {
        auto seconds = finiteNumber(payload);
        return seconds ? std::optional(CloudValue::date(PawletKit::Date::fromSeconds(*seconds))) : std::nullopt;
    }
    return std::nullopt;
}

// The error_code overload keeps a missing or unreachable path from throwing; any error simply
// counts as no folder.
bool folderExists(std::filesystem::path const& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// Looks for the folder on a thread of its own and reports each time it appears or goes away; the
// destructor wakes the thread and waits for it, so no report follows.
class FolderWatch final : public Observation {
public:
    // Members initialise in declaration order and m_thread is last, so m_present is sampled before
    // the thread starts. Only transitions after construction are reported, never the folder's
    // initial state. The interval in seconds becomes steady_clock ticks, e.g. 0.01 gives 10 ms.
    FolderWatch(std::filesystem::path folder, double interval, std::function<void()> onChange)
        : m_folder(std::move(folder))
        , m_interval(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval)))
        , m_onChange(std::move(onChange))
        , m_present(folderExists(m_folder))
        , m_thread([this] { run(); })
    {
    }

    // m_stopping is set under the mutex before notifying, so the thread either sees it in the wait
    // predicate or is woken out of its wait. The join then ensures no m_onChange call runs during
    // or after destruction.
    ~FolderWatch() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    // wait_for returns true only once m_stopping is set, so each timeout runs exactly one poll.
    // The lock is released around the filesystem check and the callback so the destructor can set
    // m_stopping meanwhile. After construction, m_present is touched only by this thread.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, m_interval, [this] { return m_stopping; })) {
            lock.unlock();
            bool const present = folderExists(m_folder);
            if (present != m_present) {
                m_present = present;
                m_onChange();
            }
            lock.lock();
        }
    }

    std::filesystem::path m_folder;
    std::chrono::steady_clock::duration m_interval;
    std::function<void()> m_onChange;
    bool m_present;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping { false };
    std::thread m_thread;
};

}

// Names must stay a single harmless path component: no "/" can pass, so "../escape" is refused on
// its first character. Refusing a leading "." also means ".lock" can never be a record name, so a
// record file can never collide with the lock file.
bool LocalCloudDatabase::isValidName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// Validation keeps the identifier a single path component directly under <base>/cloud.
std::optional<std::filesystem::path> LocalCloudDatabase::folderFor(PawletKit::Paths const& paths, std::string_view containerIdentifier)
{
    if (!isValidName(containerIdentifier))
        return std::nullopt;
    return paths.base() / "cloud" / std::string(containerIdentifier);
}

// A poll interval that is not finite or not above 0.001 s falls back to the default. A negative or
// non-finite lock wait also falls back, while a wait of exactly 0 is kept as given.
LocalCloudDatabase::LocalCloudDatabase(std::filesystem::path folder, double accountPollInterval, double saveLockWait)
    : m_folder(std::move(folder))
    , m_accountPollInterval(std::isfinite(accountPollInterval) && accountPollInterval > 0.001 ? accountPollInterval : defaultAccountPollInterval)
    , m_saveLockWait(std::isfinite(saveLockWait) && saveLockWait >= 0 ? saveLockWait : defaultSaveLockWait)
{
}

// Gives <folder>/<name>.json. Nothing is returned for a name that isValidName refuses, which keeps
// every record file inside m_folder.
std::optional<std::filesystem::path> LocalCloudDatabase::fileFor(std::string_view recordName) const
{
    if (!isValidName(recordName))
        return std::nullopt;
    return m_folder / (std::string(recordName) + ".json");
}

void LocalCloudDatabase::accountStatus(AccountStatusCompletion completion)
{
    completion(CloudAccountStatus::available, std::nullopt);
}

// record is cleared first so a failure never leaves a stale value behind. symlink_status does not
// follow links, and a missing entry is reported as unknownItem before any read. If the read fails,
// existence is checked again, so a file removed between the two steps still reports unknownItem
// rather than a decoding error. Anything else that will not read, such as a directory in the
// file's place, is a decoding error. So is a file whose recordName differs from the requested
// name.
std::optional<CloudError> LocalCloudDatabase::read(std::string const& recordName, std::optional<CloudRecord>& record) const
{
    record.reset();
    auto file = fileFor(recordName);
    if (!file)
        return CloudError::cloud(CloudErrorCode::invalidArguments, "invalid record name \"" + recordName + "\"");
    std::error_code error;
    auto status = std::filesystem::symlink_status(*file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return CloudError::cloud(CloudErrorCode::unknownItem, "record \"" + recordName + "\" does not exist");
    auto bytes = PawletKit::RegularFile::read(*file, maxRecordFileBytes);
    if (!bytes) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(*file, error)))
            return CloudError::cloud(CloudErrorCode::unknownItem, "record \"" + recordName + "\" does not exist");
        return CloudError::decoding(file->string() + " is not a readable record file");
    }
    auto decoded = decodeRecordFile(*bytes);
    if (!decoded || decoded->recordName != recordName)
        return CloudError::decoding(file->string() + " does not hold a valid record");
    record = std::move(decoded);
    return std::nullopt;
}

// The completion runs before fetch returns, with either a record or an error.
void LocalCloudDatabase::fetch(std::string const& recordName, FetchCompletion completion)
{
    std::optional<CloudRecord> record;
    auto error = read(recordName, record);
    completion(std::move(record), std::move(error));
}

// Name and type are checked before anything touches the disk, so a refused record creates no
// folder and no lock file. Any std::system_error from folder creation or the lock is caught at the
// end and reported in the system domain.
CloudSaveOutcome LocalCloudDatabase::store(CloudRecord record, CloudSavePolicy policy) const
{
    auto failed = [](CloudError error) { return CloudSaveOutcome { std::move(error), std::nullopt, std::nullopt }; };
    auto file = fileFor(record.recordName);
    if (!file)
        return failed(CloudError::cloud(CloudErrorCode::invalidArguments, "invalid record name \"" + record.recordName + "\""));
    if (record.recordType.empty())
        return failed(CloudError::cloud(CloudErrorCode::invalidArguments, "a record needs a type"));
    try {
        PawletKit::Paths::ensureDirectory(m_folder);
        // Every save of the container's records holds it, across processes and threads.
        auto const lockFile = m_folder / ".lock";
        auto const lock = PawletKit::ExclusiveFileLock::take(lockFile, m_saveLockWait);
        // busy means the wait ran out while another holder kept the lock; it becomes zoneBusy, an
        // error the caller can retry. Any other failure to hold the lock is rethrown and ends in
        // the system-domain catch.
        if (lock.outcome() == PawletKit::ExclusiveFileLock::Outcome::busy)
            return failed(CloudError::cloud(CloudErrorCode::zoneBusy, lockFile.string() + " stays locked by another program"));
        if (!lock.isHeld())
            throw std::system_error(lock.error(), std::generic_category(), "lock " + lockFile.string());
        std::optional<CloudRecord> stored;
        // A stored file that does not read as a record is replaced.
        (void)read(record.recordName, stored);
        // The stored type is checked under the lock, so no concurrent save can change it between
        // this check and the write. Once stored, a record name cannot change type.
        if (stored && stored->recordType != record.recordType)
            return failed(CloudError::cloud(CloudErrorCode::invalidArguments,
                "record \"" + record.recordName + "\" is of type " + stored->recordType + ", not " + record.recordType));
        // The caller's changeTag must equal the stored one. A record not yet stored passes, and so
        // does a tag that is absent on both sides. For example, if the stored tag is T2 and the
        // caller sends T1, the save is refused with serverRecordChanged.
        if (policy == CloudSavePolicy::ifServerRecordUnchanged && stored && stored->changeTag != record.changeTag)
            return failed(CloudError::cloud(CloudErrorCode::serverRecordChanged, "record \"" + record.recordName + "\" changed on the server"));
        // The caller's fields overwrite stored fields of the same key, then the merged map becomes
        // the record's fields. For example, stored {extra, json} merged with new {json, updatedAt}
        // gives {extra, new json, updatedAt}. Merging under the lock is what keeps concurrent
        // savers of different keys from losing each other's fields.
        if (policy == CloudSavePolicy::changedKeys && stored) {
            for (auto& [key, value] : record.fields)
                stored->fields.insert_or_assign(key, std::move(value));
            record.fields = std::move(stored->fields);
        }
        // Any tag or time the caller set is overwritten. Each save gets a new random tag, which
        // the outcome returns for use in a later ifServerRecordUnchanged save.
        record.changeTag = PawletKit::UUID::randomV4();
        record.modifiedAt = PawletKit::Date::now();
        // Encoding comes after every check and before the write, so a value the file form cannot
        // hold fails the save without touching the stored file.
        auto bytes = encodeRecordFile(record);
        if (!bytes)
            return failed(CloudError::cloud(CloudErrorCode::invalidArguments, "record \"" + record.recordName + "\" holds a value that cannot be stored"));
        // Readers never take the lock; the atomic replace is what lets them see either the whole
        // old file or the whole new one. The lock is held until this scope ends, so the next saver
        // reads this version.
        PawletKit::AtomicFile::write(*file, *bytes, 0600);
        return CloudSaveOutcome { std::nullopt, record.changeTag, std::nullopt };
    } catch (std::system_error const& error) {
        return failed(CloudError::system(error.code().value(), error.what()));
    }
}

void LocalCloudDatabase::save(CloudRecord record, CloudSavePolicy policy, SaveCompletion completion)
{
    completion(store(std::move(record), policy));
}

// The subscription is dropped and the completion reports no error.
void LocalCloudDatabase::saveSubscription(CloudSubscription, SubscriptionCompletion completion)
{
    completion(std::nullopt);
}

// Each call starts its own polling thread; destroying the returned Observation stops and joins it.
std::unique_ptr<Observation> LocalCloudDatabase::observeAccountChanges(std::function<void()> onChange)
{
    return std::make_unique<FolderWatch>(m_folder, m_accountPollInterval, std::move(onChange));
}

// Fields are keyed by field name. changeTag and modifiedAt are written only when present.
// nlohmann::json objects keep their keys sorted, so the same record always produces the same
// bytes. If serialize refuses a value, nothing is returned. The file ends with a newline.
std::optional<std::string> LocalCloudDatabase::encodeRecordFile(CloudRecord const& record)
{
    json fields = json::object();
    for (auto const& [key, value] : record.fields)
        fields[key] = encodeValue(value);
    json object { { "recordType", record.recordType }, { "recordName", record.recordName }, { "fields", std::move(fields) } };
    if (record.changeTag)
        object["changeTag"] = *record.changeTag;
    if (record.modifiedAt)
        object["modifiedAt"] = record.modifiedAt->secondsSince1970;
    auto bytes = PawletKit::JSON::serialize(object);
    if (!bytes)
        return std::nullopt;
    return *bytes + "\n";
}

// Any parse exception becomes nothing. The object needs a non-empty string recordType and a
// recordName that isValidName accepts. fields may be absent, but if present it must be an object
// whose every value decodes; one bad field refuses the whole file. changeTag and modifiedAt may be
// absent or null; otherwise they must be a string and a finite number.
std::optional<CloudRecord> LocalCloudDatabase::decodeRecordFile(std::string_view bytes)
{
    json object;
    try {
        object = PawletKit::JSON::parse(bytes);
    } catch (json::exception const&) {
        return std::nullopt;
    }
    if (!object.is_object())
        return std::nullopt;
    auto type = object.find("recordType");
    auto name = object.find("recordName");
    if (type == object.end() || !type->is_string() || type->get_ref<std::string const&>().empty())
        return std::nullopt;
    if (name == object.end() || !name->is_string() || !isValidName(name->get_ref<std::string const&>()))
        return std::nullopt;
    CloudRecord record;
    record.recordType = type->get<std::string>();
    record.recordName = name->get<std::string>();
    if (auto fields = object.find("fields"); fields != object.end()) {
        if (!fields->is_object())
            return std::nullopt;
        for (auto const& [key, value] : fields->items()) {
            auto decoded = decodeValue(value);
            if (!decoded)
                return std::nullopt;
            record.fields.emplace(key, std::move(*decoded));
        }
    }
    if (auto tag = object.find("changeTag"); tag != object.end() && !tag->is_null()) {
        if (!tag->is_string())
            return std::nullopt;
        record.changeTag = tag->get<std::string>();
    }
    if (auto modified = object.find("modifiedAt"); modified != object.end() && !modified->is_null()) {
        auto seconds = finiteNumber(*modified);
        if (!seconds)
            return std::nullopt;
        record.modifiedAt = PawletKit::Date::fromSeconds(*seconds);
    }
    return record;
}

}
