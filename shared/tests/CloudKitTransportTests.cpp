/*
 * Drives the cloud transport against a fake database and a manual scheduler, so database answers
 * and polls run only when the test lets them. SetUp builds the transport and records every
 * delivered snapshot and availability report. start runs everything posted, and poll advances time
 * by one poll interval to trigger the next refresh. Table-driven tests call SetUp again per case
 * to get a fresh fake and transport. Captured standard error shows which failures get logged.
 */
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/testing/FakeCloudDatabase.hpp"
#include "platform/testing/ManualScheduler.hpp"
#include "shared/CloudKitTransport.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace PawletShared;
using namespace Platform;
using PawletKit::Date;

namespace PawletShared {
// These PrintTo overloads let gtest print readable values when comparisons of these types fail.
static void PrintTo(TransportAvailability const& availability, std::ostream* out) { *out << availability.description(); }
static void PrintTo(PetSnapshot const& snapshot, std::ostream* out) { *out << snapshot.encoded(); }
}

namespace {

// The snapshot is fixed, so two calls with the same arguments compare equal, which the delivery
// checks rely on.
PetSnapshot sample(Gait gait = Gait::walk, double seconds = 1'700'000'000)
{
    PetSnapshot snapshot;
    snapshot.gait = gait;
    snapshot.intensity = 0.5;
    snapshot.sourceCounts = { { "claude", 1 } };
    snapshot.updatedAt = Date::fromSeconds(seconds);
    return snapshot;
}

// Builds a record directly instead of through record(), so tests can feed JSON that encoding would
// never produce.
CloudRecord recordWithJSON(std::string const& json)
{
    CloudRecord record;
    record.recordType = "PetStatus";
    record.recordName = "current";
    record.setField("json", CloudValue::bytes(json));
    return record;
}

const auto available = TransportAvailability::available();

class CloudKitTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The transport keeps references to defaults and scheduler. Those fixture members are
        // declared before transport, so they outlive it.
        transport = std::make_unique<CloudKitTransport>(database, defaults, scheduler);
        transport->onSnapshot = [this](PetSnapshot const& snapshot) { delivered.push_back(snapshot); };
        transport->onAvailability = [this](TransportAvailability const& availability) { reports.push_back(availability); };
    }
    void start()
    {
        transport->start();
        // start only posts work; runPosted runs it, along with the answers the fake posts in turn.
        scheduler.runPosted();
    }
    void poll() { scheduler.advance(CloudKitTransport::pollInterval); }

    ManualScheduler scheduler;
    // The fake answers through the same manual scheduler, so its replies wait until the test runs
    // posted work or advances time.
    std::shared_ptr<FakeCloudDatabase> database = std::make_shared<FakeCloudDatabase>(&scheduler);
    MemoryDefaultsStore defaults;
    std::unique_ptr<CloudKitTransport> transport;
    std::vector<PetSnapshot> delivered;
    std::vector<TransportAvailability> reports;
};

}

TEST_F(CloudKitTransportTest, AnAccountThatIsNotAvailableIsReportedAndAskedForAgainInsteadOfFetching)
{
    struct Case {
        CloudAccountStatus status;
        char const* reason;
    } const cases[] = {
        { CloudAccountStatus::couldNotDetermine, "couldNotDetermine" },
        { CloudAccountStatus::restricted, "restricted" },
        { CloudAccountStatus::noAccount, "noAccount" },
        { CloudAccountStatus::temporarilyUnavailable, "temporarilyUnavailable" },
        { static_cast<CloudAccountStatus>(7), "unknown" },
    };
    // The last case casts a value outside the named statuses, which must be reported as unknown.
    for (auto const& c : cases) {
        database = std::make_shared<FakeCloudDatabase>(&scheduler);
        reports.clear();
        SetUp();
        // Both answers say the account is unusable. The first carries an error and is logged; the
        // second, answering the poll, has none.
        database->scriptAccountStatus(c.status, CloudError::cloud(CloudErrorCode::internalError, "account service down"));
        database->scriptAccountStatus(c.status);
        testing::internal::CaptureStderr();
        start();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Pupnik] cloudkit: accountStatus: account service down\n") << c.reason;
        EXPECT_EQ(reports, std::vector { TransportAvailability::unavailable(c.reason) }) << c.reason;
        EXPECT_EQ(transport->accountAvailable(), false);
        testing::internal::CaptureStderr();
        poll();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.reason << ": an answer without an error logs nothing";
        // There is exactly one more account request per poll, because an unavailable account is
        // asked for again instead of fetched.
        EXPECT_EQ(database->accountStatusCalls(), 2) << c.reason;
        EXPECT_EQ(database->fetchCalls(), 0) << c.reason;
        EXPECT_TRUE(database->subscriptionCalls().empty());
        transport->stop();
    }
}

TEST_F(CloudKitTransportTest, EveryFetchErrorGivesItsAvailabilityAndDecidesWhatTheNextRefreshDoes)
{
    struct Case {
        CloudError error;
        TransportAvailability expected;
        bool refetchesNext; // otherwise the account is asked again first
        // Only the errors that are reported as "error" are logged.
        bool logged;
    };
    // Every network-type code reports network and refetches next time. notAuthenticated makes the
    // next refresh ask for the account first. unknownItem, with no record, counts as available.
    Case const cases[] = {
        { CloudError::cloud(CloudErrorCode::networkUnavailable, "offline"), TransportAvailability::unavailable("network"), true, false },
        { CloudError::cloud(CloudErrorCode::networkFailure, "reset"), TransportAvailability::unavailable("network"), true, false },
        { CloudError::cloud(CloudErrorCode::serviceUnavailable, "down"), TransportAvailability::unavailable("network"), true, false },
        { CloudError::cloud(CloudErrorCode::requestRateLimited, "slow down"), TransportAvailability::unavailable("network"), true, false },
        { CloudError::cloud(CloudErrorCode::zoneBusy, "busy"), TransportAvailability::unavailable("network"), true, false },
        { CloudError::cloud(CloudErrorCode::notAuthenticated, "signed out"), TransportAvailability::unavailable("notAuthenticated"), false,
            false },
        { CloudError::cloud(CloudErrorCode::unknownItem, "no record"), available, true, false },
        { CloudError::cloud(CloudErrorCode::internalError, "oops"), TransportAvailability::unavailable("error"), true, true },
        { CloudError::cloud(CloudErrorCode::serverRecordChanged, "conflict"), TransportAvailability::unavailable("error"), true, true },
        { CloudError::cloud(CloudErrorCode::serverRejectedRequest, "rejected"), TransportAvailability::unavailable("error"), true, true },
        { CloudError::system(EACCES, "permission denied"), TransportAvailability::unavailable("error"), true, true },
        { CloudError::decoding("torn record"), TransportAvailability::unavailable("error"), true, true },
    };
    for (auto const& c : cases) {
        database = std::make_shared<FakeCloudDatabase>(&scheduler);
        reports.clear();
        SetUp();
        database->scriptFetch(std::nullopt, c.error);
        testing::internal::CaptureStderr();
        start();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged ? "[Pupnik] cloudkit: fetch: " + c.error.description + "\n" : "")
            << c.error.description;
        // The account answer reports available first, and the fetch then reports its own outcome.
        EXPECT_EQ(reports, (std::vector { available, c.expected })) << c.error.description;
        poll();
        // Signed out: the next refresh asks for the account first, and fetches once it is available.
        EXPECT_EQ(database->accountStatusCalls(), c.refetchesNext ? 1 : 2) << c.error.description;
        // There are two fetches, one at start and one on the poll. In the signed-out case, the
        // second account answer is available, so the fetch still follows.
        EXPECT_EQ(database->fetchCalls(), 2) << c.error.description;
        EXPECT_TRUE(delivered.empty());
        transport->stop();
    }
}

TEST_F(CloudKitTransportTest, ARecordThatComesWithAnErrorIsStillDelivered)
{
    // A fetch that returns both a record and an error delivers the record and reports available,
    // not the network outcome.
    database->scriptFetch(CloudKitTransport::record(sample()), CloudError::cloud(CloudErrorCode::networkFailure, "partial"));
    start();
    EXPECT_EQ(delivered, std::vector { sample() });
    EXPECT_EQ(reports, (std::vector { available, available }));
}

TEST_F(CloudKitTransportTest, TheSameRecordIsDeliveredOnceAndAvailabilityReportedEveryTime)
{
    database->putRecord(CloudKitTransport::record(sample()));
    start();
    poll();
    poll();
    EXPECT_EQ(delivered, std::vector { sample() });
    // The account answer plus three fetches give four reports, but only one delivery, because the
    // snapshot is equal each time.
    EXPECT_EQ(reports, std::vector<TransportAvailability>(4, available));
    database->putRecord(CloudKitTransport::record(sample(Gait::run)));
    poll();
    EXPECT_EQ(delivered, (std::vector { sample(), sample(Gait::run) }));
}

TEST_F(CloudKitTransportTest, TheRecordsTimeFieldWinsAndItsChangeAloneDeliversAgain)
{
    auto record = CloudKitTransport::record(sample());
    // The date field overrides the JSON's time, so a record that differs only in this field counts
    // as new.
    record.setField("updatedAt", CloudValue::date(Date::fromSeconds(1'750'000'000)));
    database->putRecord(record);
    start();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].updatedAt, Date::fromSeconds(1'750'000'000));
    record.setField("updatedAt", CloudValue::date(Date::fromSeconds(1'750'000'001)));
    database->putRecord(record);
    poll();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].updatedAt, Date::fromSeconds(1'750'000'001));

    // A time field of another kind leaves the time inside the JSON.
    record.setField("updatedAt", CloudValue::string("2026-01-01T00:00:00Z"));
    database->putRecord(record);
    poll();
    ASSERT_EQ(delivered.size(), 3u);
    // 1'700'000'000 is the time sample() puts inside the JSON.
    EXPECT_EQ(delivered[2].updatedAt, Date::fromSeconds(1'700'000'000));
}

TEST_F(CloudKitTransportTest, ARecordWithoutAnyTimeIsNotDeliveredAgainOnEveryPoll)
{
    // JSON holding only a gait carries no time, yet equal content must be delivered once, not on
    // every poll.
    database->putRecord(recordWithJSON(R"({"gait":"walk"})"));
    start();
    poll();
    poll();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].gait, Gait::walk);
    EXPECT_EQ(reports.size(), 4u);

    database->putRecord(recordWithJSON(R"({"gait":"run"})"));
    poll();
    poll();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].gait, Gait::run);

    // The same content with a real time is news again.
    auto timed = recordWithJSON(R"({"gait":"run"})");
    timed.setField("updatedAt", CloudValue::date(Date::fromSeconds(1'700'000'000)));
    database->putRecord(timed);
    poll();
    poll();
    // Adding a time makes the snapshot differ from the last one delivered, so it is delivered once
    // more.
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(CloudKitTransportTest, ARecordThatDoesNotReadIsSkippedSilently)
{
    CloudRecord noJSON;
    noJSON.recordType = "PetStatus";
    noJSON.recordName = "current";
    CloudRecord jsonAsText = noJSON;
    jsonAsText.setField("json", CloudValue::string(sample().encoded()));
    // Five unreadable records: malformed JSON, a JSON string, a gait of the wrong type, no json
    // field, and json stored as text instead of bytes.
    for (auto const& record : { recordWithJSON("{not json"), recordWithJSON(R"("a string")"), recordWithJSON(R"({"gait":5})"), noJSON, jsonAsText }) {
        database = std::make_shared<FakeCloudDatabase>(&scheduler);
        reports.clear();
        SetUp();
        database->putRecord(record);
        start();
        EXPECT_TRUE(delivered.empty());
        // An unreadable record produces no fetch report; only the account answer is reported.
        EXPECT_EQ(reports, std::vector { available }) << "only the account is reported";
        transport->stop();
    }
}

TEST_F(CloudKitTransportTest, TheSubscriptionIsSavedUntilTheServerHasIt)
{
    struct Case {
        std::optional<CloudError> answer;
        bool flagged;
    };
    // A rejected request still sets the flag. Network and system errors leave it unset, so a later
    // pass tries again.
    Case const cases[] = {
        { std::nullopt, true },
        { CloudError::cloud(CloudErrorCode::serverRejectedRequest, "exists"), true },
        { CloudError::cloud(CloudErrorCode::networkFailure, "offline"), false },
        { CloudError::system(EIO, "disk"), false },
    };
    for (auto const& c : cases) {
        database = std::make_shared<FakeCloudDatabase>(&scheduler);
        // defaults is reset too, so a flag left by an earlier case cannot hide this case's
        // subscription call.
        defaults = MemoryDefaultsStore();
        SetUp();
        database->scriptSubscription(c.answer);
        testing::internal::CaptureStderr();
        start();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.answer ? "[Pupnik] cloudkit: subscription: " + c.answer->description + "\n" : "");
        ASSERT_EQ(database->subscriptionCalls().size(), 1u);
        // The subscription is saved under the transport's fixed ID and record type.
        EXPECT_EQ(database->subscriptionCalls()[0], (CloudSubscription { "petstatus-current-v1", "PetStatus", 3 }));
        EXPECT_EQ(defaults.boolean(CloudKitTransport::subscriptionFlagKey), c.flagged ? std::optional(true) : std::nullopt);

        // The step comes again at the next available account, only while the flag is missing.
        database->scriptFetch(std::nullopt, CloudError::cloud(CloudErrorCode::notAuthenticated, "signed out"));
        poll();
        poll();
        EXPECT_EQ(database->subscriptionCalls().size(), c.flagged ? 1u : 2u);
        transport->stop();
    }
}

TEST_F(CloudKitTransportTest, StopEndsPollingAndARestartDoesNotRedeliver)
{
    database->putRecord(CloudKitTransport::record(sample()));
    start();
    // stop right after start ends the timer, so the polls that follow fetch nothing.
    transport->stop();
    EXPECT_FALSE(transport->isRunning());
    poll();
    poll();
    EXPECT_EQ(database->fetchCalls(), 1);
    // Restarting asks for the account and fetches anew, but the last delivered snapshot survives
    // stop, so the same record is not delivered again.
    start();
    poll();
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(database->accountStatusCalls(), 2);
    EXPECT_EQ(database->fetchCalls(), 3);
}

TEST_F(CloudKitTransportTest, AnswersForATransportThatIsGoneAreDropped)
{
    // Each answer takes one second of scheduler time, so the transport can be destroyed while its
    // request is still outstanding.
    database->setLatency(1.0);
    database->putRecord(CloudKitTransport::record(sample()));
    transport->start();
    transport.reset();
    // The late answer finds the transport gone and is dropped, with no report and no further
    // request.
    scheduler.advance(5);
    EXPECT_EQ(database->accountStatusCalls(), 1);
    EXPECT_TRUE(reports.empty());

    // With the transport alive, the same latency only delays the answers.
    SetUp();
    transport->start();
    scheduler.runPosted();
    EXPECT_TRUE(reports.empty());
    // Two seconds cover the account answer and then the fetch answer, one second each.
    scheduler.advance(2);
    EXPECT_EQ(delivered, std::vector { sample() });
}

TEST_F(CloudKitTransportTest, AnObserverMayDropTheTransportWhileItIsTold)
{
    database->putRecord(CloudKitTransport::record(sample()));
    transport->onSnapshot = [this](PetSnapshot const& snapshot) {
        delivered.push_back(snapshot);
        // The transport is destroyed inside its own callback; start must then return without
        // touching it.
        transport.reset();
    };
    start();
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(transport);

    SetUp();
    transport->onAvailability = [this](TransportAvailability const&) { transport.reset(); };
    int fetchesBefore = database->fetchCalls();
    start();
    EXPECT_FALSE(transport);
    // A report that drops the transport ends start's chain before any fetch.
    EXPECT_EQ(database->fetchCalls(), fetchesBefore) << "nothing runs for a transport that is gone";
}

TEST(CloudKitTransport, TheRecordCarriesTheEncodedSnapshotAndItsTime)
{
    auto snapshot = sample();
    // The .7 fraction would be lost if the time came through the JSON alone.
    snapshot.updatedAt = Date::fromSeconds(1'700'000'000.7);
    auto record = CloudKitTransport::record(snapshot);
    EXPECT_EQ(record.recordType, "PetStatus");
    EXPECT_EQ(record.recordName, "current");
    EXPECT_EQ(record.field("json")->asBytes(), snapshot.encoded());
    EXPECT_EQ(record.field("updatedAt")->asDate(), snapshot.updatedAt);
    // The field keeps the exact time, the JSON whole seconds; the field wins on reading.
    EXPECT_EQ(CloudKitTransport::snapshot(record), snapshot);
}

TEST(CloudKitTransport, ASnapshotThatCannotBeEncodedMakesNoRecord)
{
    auto snapshot = sample();
    // A NaN intensity cannot be encoded, so record throws instead of producing a record.
    snapshot.intensity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)CloudKitTransport::record(snapshot), PetSnapshot::EncodingError);
}
