/*
 * Serves cloud requests from four scripted answer queues, one per kind, and falls back to an
 * in-memory record map when a queue is empty. Each request is counted or logged before its answer
 * is chosen, so a test sees the call even while the answer is delayed. Every completion goes
 * through answer(), which runs it inline or hands it to the scheduler after the set latency.
 * Account observers are held weakly and hear of changes only through fireAccountChange.
 */
#include "platform/testing/FakeCloudDatabase.hpp"

#include <algorithm>

namespace Platform {

FakeCloudDatabase::FakeCloudDatabase(Scheduler* scheduler)
    : m_scheduler(scheduler)
{
}

void FakeCloudDatabase::scriptAccountStatus(CloudAccountStatus status, std::optional<CloudError> error)
{
    m_accountAnswers.emplace_back(status, std::move(error));
}

void FakeCloudDatabase::scriptFetch(std::optional<CloudRecord> record, std::optional<CloudError> error)
{
    m_fetchAnswers.push_back(FetchAnswer { std::move(record), std::move(error) });
}

void FakeCloudDatabase::scriptSave(CloudSaveOutcome outcome)
{
    m_saveAnswers.push_back(std::move(outcome));
}

void FakeCloudDatabase::scriptSubscription(std::optional<CloudError> error)
{
    m_subscriptionAnswers.push_back(std::move(error));
}

void FakeCloudDatabase::putRecord(CloudRecord record)
{
    auto name = record.recordName;
    m_records.insert_or_assign(std::move(name), std::move(record));
}

void FakeCloudDatabase::removeRecord(std::string const& recordName)
{
    m_records.erase(recordName);
}

std::optional<CloudRecord> FakeCloudDatabase::storedRecord(std::string const& recordName) const
{
    auto found = m_records.find(recordName);
    if (found == m_records.end())
        return std::nullopt;
    return found->second;
}

// Latency needs a scheduler: with none, or a latency of zero or less, the completion runs before
// the request returns. The handles of delayed answers are kept in m_pending for the fake's
// lifetime.
void FakeCloudDatabase::answer(std::function<void()> work)
{
    if (m_scheduler && m_latency > 0)
        m_pending.push_back(m_scheduler->after(m_latency, std::move(work)));
    else
        work();
}

void FakeCloudDatabase::accountStatus(AccountStatusCompletion completion)
{
    ++m_accountStatusCalls;
    auto status = CloudAccountStatus::available;
    std::optional<CloudError> error;
    // A scripted answer is used once and then removed; with none left, the account reads as
    // available with no error.
    if (!m_accountAnswers.empty()) {
        std::tie(status, error) = std::move(m_accountAnswers.front());
        m_accountAnswers.pop_front();
    }
    answer([completion = std::move(completion), status, error = std::move(error)] { completion(status, error); });
}

void FakeCloudDatabase::fetch(std::string const& recordName, FetchCompletion completion)
{
    ++m_fetchCalls;
    FetchAnswer result;
    // Scripted answers take precedence over stored records, even for a name that is stored.
    if (!m_fetchAnswers.empty()) {
        result = std::move(m_fetchAnswers.front());
        m_fetchAnswers.pop_front();
    } else if (auto stored = storedRecord(recordName)) {
        result.record = std::move(stored);
    } else {
        // A name that is neither scripted nor stored answers with no record and an unknownItem
        // error.
        result.error = CloudError::cloud(CloudErrorCode::unknownItem, "record not found");
    }
    answer([completion = std::move(completion), result = std::move(result)] { completion(result.record, result.error); });
}

void FakeCloudDatabase::save(CloudRecord record, CloudSavePolicy policy, SaveCompletion completion)
{
    m_saveCalls.push_back(SaveCall { record, policy });
    CloudSaveOutcome outcome;
    if (!m_saveAnswers.empty()) {
        outcome = std::move(m_saveAnswers.front());
        m_saveAnswers.pop_front();
    } else {
        auto stored = storedRecord(record.recordName);
        // changedKeys merges, so incoming fields overwrite stored ones and the rest stay: stored
        // {a:1, b:2} saved with {b:3} becomes {a:1, b:3}. Any other policy, or no stored record,
        // replaces the fields wholesale.
        if (policy == CloudSavePolicy::changedKeys && stored) {
            for (auto& [key, value] : record.fields)
                stored->fields.insert_or_assign(key, std::move(value));
            record.fields = std::move(stored->fields);
        }
        // Tags count up from 1 across the unscripted saves of this fake, tag-1 then tag-2;
        // scripted saves take no number.
        record.changeTag = "tag-" + std::to_string(m_nextTag++);
        outcome.changeTag = record.changeTag;
        putRecord(std::move(record));
    }
    answer([completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); });
}

void FakeCloudDatabase::saveSubscription(CloudSubscription subscription, SubscriptionCompletion completion)
{
    m_subscriptionCalls.push_back(std::move(subscription));
    std::optional<CloudError> error;
    if (!m_subscriptionAnswers.empty()) {
        error = std::move(m_subscriptionAnswers.front());
        m_subscriptionAnswers.pop_front();
    }
    answer([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

namespace {

class FakeObservation final : public Observation {
public:
    explicit FakeObservation(std::shared_ptr<std::function<void()>> onChange)
        : m_onChange(std::move(onChange))
    {
    }

private:
    // The fake holds it weakly: dropping the handle unregisters it.
    std::shared_ptr<std::function<void()>> m_onChange;
};

}

std::unique_ptr<Observation> FakeCloudDatabase::observeAccountChanges(std::function<void()> onChange)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    m_accountObservers.push_back(shared);
    return std::make_unique<FakeObservation>(std::move(shared));
}

void FakeCloudDatabase::fireAccountChange()
{
    // Expired entries are pruned first. Iterating a copy lets a callback register or drop
    // observers without disturbing the loop, and lock() skips any that expire meanwhile.
    std::erase_if(m_accountObservers, [](auto const& observer) { return observer.expired(); });
    auto observers = m_accountObservers;
    for (auto const& observer : observers)
        if (auto onChange = observer.lock())
            (*onChange)();
}

size_t FakeCloudDatabase::accountObservers() const
{
    // Counts live registrations without pruning, so the count is right even before
    // fireAccountChange has swept the list.
    return static_cast<size_t>(std::count_if(m_accountObservers.begin(), m_accountObservers.end(), [](auto const& observer) { return !observer.expired(); }));
}

}
