/*
 * Tests LocalCloudDatabase against temporary folders, FakeCloudDatabase with scripted answers and
 * latency, and the Base64 codec that the record files rely on. The fetch and save helpers wrap the
 * completion-based calls and copy the answer out. That works only because these databases run the
 * completion before the call returns; the one fake with latency is driven through its scheduler
 * instead. LocalCloudDatabaseTest gives each test a fresh home whose container folder does not yet
 * exist. Tests that share a folder across several LocalCloudDatabase instances rely on the lock
 * file alone to serialise their saves.
 */
#include "PawletKit/ExclusiveFileLock.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "platform/Base64.hpp"
#include "platform/Cloud/LocalCloudDatabase.hpp"
#include "platform/testing/FakeCloudDatabase.hpp"
#include "platform/testing/ManualScheduler.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace Platform;
using PawletKit::Date;

namespace {

// A PetStatus record named "current" holding the JSON text as bytes and updatedAt as a date.
// changeTag and modifiedAt are left empty, so under ifServerRecordUnchanged it passes only for a
// record not yet stored.
CloudRecord petRecord(std::string json, double updatedAt)
{
    CloudRecord record;
    record.recordType = "PetStatus";
    record.recordName = "current";
    record.setField("json", CloudValue::bytes(std::move(json)));
    record.setField("updatedAt", CloudValue::date(Date::fromSeconds(updatedAt)));
    return record;
}

struct Fetched {
    std::optional<CloudRecord> record;
    std::optional<CloudError> error;
};

// If the completion never ran, both members stay empty; the assertions would then fail on a
// missing record or error.
Fetched fetch(CloudDatabase& database, std::string const& name)
{
    Fetched fetched;
    database.fetch(name, [&](std::optional<CloudRecord> record, std::optional<CloudError> error) {
        fetched = { std::move(record), std::move(error) };
    });
    return fetched;
}

// Defaults to changedKeys, so tests that call it without a policy merge fields into any stored
// record.
CloudSaveOutcome save(CloudDatabase& database, CloudRecord record, CloudSavePolicy policy = CloudSavePolicy::changedKeys)
{
    CloudSaveOutcome result;
    database.save(std::move(record), policy, [&](CloudSaveOutcome outcome) { result = std::move(outcome); });
    return result;
}

class LocalCloudDatabaseTest : public ::testing::Test {
protected:
    TestSupport::TemporaryDirectory home;
    // Two levels below home and never created by the fixture, so the first save must create both
    // the parent and the folder.
    std::filesystem::path folder = home.path() / "cloud" / "iCloud.com.example";
    LocalCloudDatabase database { folder };
};

}

// Every case must survive both directions. The second loop requires decode to accept only the text
// encode itself would produce: wrong padding, stray characters, padding in the middle and
// whitespace must all give nothing.
TEST(Base64, EncodesAndDecodesCanonicalTextOnly)
{
    struct Case {
        std::string bytes;
        std::string text;
    } const cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { std::string("\0\xff\xfe/+", 5), "AP/+Lys=" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
    for (std::string_view bad : { "Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm9v!A==", "Zg==Zg==", "====", "Zm 9v" })
        EXPECT_EQ(Base64::decode(bad), std::nullopt) << bad;
}

TEST_F(LocalCloudDatabaseTest, ASavedRecordIsFetchedBackWithAFreshChangeTagPerSave)
{
    // The whole unknownItem message is compared, so this test pins read's wording for a record
    // that does not exist.
    EXPECT_EQ(fetch(database, "current").error, CloudError::cloud(CloudErrorCode::unknownItem, "record \"current\" does not exist"));
    auto record = petRecord(R"({"gait":"walk","path":"a\/b"})", 1'700'000'000.25);
    record.setField("note", CloudValue::string("ünï"));
    // A string with non-ASCII letters and a negative fraction check that text and numbers come
    // back unchanged.
    record.setField("count", CloudValue::number(-0.5));
    auto first = save(database, record);
    ASSERT_TRUE(first.succeeded()) << first.recordError->description;
    ASSERT_TRUE(first.changeTag);
    auto fetched = fetch(database, "current");
    ASSERT_TRUE(fetched.record);
    EXPECT_FALSE(fetched.error);
    EXPECT_EQ(fetched.record->fields, record.fields);
    EXPECT_EQ(fetched.record->recordType, "PetStatus");
    EXPECT_EQ(fetched.record->changeTag, first.changeTag);
    EXPECT_TRUE(fetched.record->modifiedAt);
    // Checks the 0600 mode store writes, and the 0700 mode the test expects on the folder that
    // ensureDirectory created.
    EXPECT_EQ(TestSupport::fileMode(folder / "current.json"), 0600u);
    EXPECT_EQ(TestSupport::fileMode(folder), 0700u);

    // The fields are identical, yet the tag must differ, because store generates a new tag on
    // every save.
    auto second = save(database, record);
    EXPECT_NE(second.changeTag, first.changeTag);
    EXPECT_EQ(fetch(database, "current").record->changeTag, second.changeTag);
}

TEST_F(LocalCloudDatabaseTest, ChangedKeysKeepOtherFieldsAndTheUnchangedPolicyRefusesAStaleTag)
{
    auto record = petRecord("{}", 1);
    record.setField("extra", CloudValue::string("kept"));
    auto first = save(database, record);
    // This save leaves out extra; the changedKeys merge must keep it while replacing json.
    save(database, petRecord(R"({"gait":"run"})", 2));
    auto merged = fetch(database, "current").record;
    EXPECT_EQ(merged->field("extra")->asString(), "kept");
    EXPECT_EQ(merged->field("json")->asBytes(), R"({"gait":"run"})");

    // first.changeTag went stale when the merge save above stamped a new tag, so
    // ifServerRecordUnchanged must refuse. The tag just fetched must then be accepted.
    auto stale = petRecord("{}", 3);
    stale.changeTag = first.changeTag;
    auto refused = save(database, stale, CloudSavePolicy::ifServerRecordUnchanged);
    ASSERT_TRUE(refused.recordError);
    EXPECT_TRUE(refused.recordError->isCloud(CloudErrorCode::serverRecordChanged));
    auto current = petRecord("{}", 3);
    current.changeTag = merged->changeTag;
    EXPECT_TRUE(save(database, current, CloudSavePolicy::ifServerRecordUnchanged).succeeded());
    // This policy replaces rather than merges, so only the fields of current remain; the check
    // looks at updatedAt alone.
    EXPECT_EQ(fetch(database, "current").record->field("updatedAt")->asDate(), Date::fromSeconds(3));
}

// Every case must come back as invalidArguments in the cloud domain. Bad names and the missing
// type are refused before the disk is touched. The infinite date and the non-UTF-8 text get past
// those checks and are refused by encodeRecordFile.
TEST_F(LocalCloudDatabaseTest, RecordsThatCannotBeStoredAreRefusedWithTheirReason)
{
    struct Case {
        char const* name;
        CloudRecord record;
        CloudError::Domain domain;
        int code;
    };
    auto withName = [](std::string name) {
        auto record = petRecord("{}", 1);
        record.recordName = std::move(name);
        return record;
    };
    auto untyped = petRecord("{}", 1);
    untyped.recordType.clear();
    auto notFinite = petRecord("{}", std::numeric_limits<double>::infinity());
    auto notUTF8 = petRecord("{}", 1);
    notUTF8.setField("text", CloudValue::string("\xff"));
    Case const cases[] = {
        { "path in the name", withName("../escape"), CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
        { "hidden name", withName(".lock"), CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
        { "empty name", withName(""), CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
        { "no type", untyped, CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
        { "infinite date", notFinite, CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
        { "text not UTF-8", notUTF8, CloudError::Domain::cloud, CloudErrorCode::invalidArguments },
    };
    for (auto const& c : cases) {
        auto outcome = save(database, c.record);
        ASSERT_TRUE(outcome.recordError) << c.name;
        EXPECT_EQ(outcome.recordError->domain, c.domain) << c.name;
        EXPECT_EQ(outcome.recordError->code, c.code) << c.name;
    }
    // The path-like name never reached the filesystem, so no file appeared beside the container
    // folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "cloud" / "escape.json"));

    // Stores a PetStatus record first, so the save below must be refused for trying to change the
    // type under the same name.
    save(database, petRecord("{}", 1));
    auto otherType = petRecord("{}", 1);
    otherType.recordType = "Other";
    EXPECT_TRUE(save(database, otherType).recordError->isCloud(CloudErrorCode::invalidArguments));
}

// Each case spoils the place where store needs a folder or its lock file, and store must then
// report a system-domain error. The link case also checks that taking the lock never creates the
// link's target.
TEST(LocalCloudDatabase, AFolderOrLockFileThatCannotBeUsedGivesASystemError)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const& folder)> spoil;
    } const cases[] = {
        { "a file where the folder belongs",
            [](auto const& folder) { TestSupport::writeFile(folder.parent_path(), "a file where the folder belongs"); } },
        { "a folder where the lock file belongs", [](auto const& folder) { std::filesystem::create_directories(folder / ".lock"); } },
        { "a link where the lock file belongs",
            [](auto const& folder) {
                std::filesystem::create_directories(folder);
                std::filesystem::create_symlink(folder / "elsewhere", folder / ".lock");
            } },
    };
    for (auto const& c : cases) {
        // A fresh home per case keeps one spoiled layout from affecting the next.
        TestSupport::TemporaryDirectory home;
        auto const folder = home.path() / "cloud" / "iCloud.com.example";
        // Runs before the database is constructed, which only records the path.
        c.spoil(folder);
        LocalCloudDatabase database(folder);
        auto const outcome = save(database, petRecord("{}", 1));
        auto const domain = outcome.recordError ? std::optional(outcome.recordError->domain) : std::nullopt;
        EXPECT_EQ(domain, CloudError::Domain::system) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere")) << c.name << ": the link followed";
    }
}

// Each malformed text is written straight to current.json, and fetch must report a decoding error
// with no record, never unknownItem. The cases cover parse failures, non-objects, missing or empty
// required members, a name that differs from the file's, ill-formed fields and values, a bad
// changeTag or modifiedAt, deep nesting and a truncated file.
TEST_F(LocalCloudDatabaseTest, AMalformedRecordFileReadsAsADecodeErrorAndIsReplacedByTheNextSave)
{
    std::string const valid = R"({"fields":{"json":{"bytes":"e30="}},"recordName":"current","recordType":"PetStatus"})";
    std::string const cases[] = {
        "",
        "{",
        "[]",
        "null",
        R"({"recordName":"current"})",
        R"({"recordName":"current","recordType":""})",
        R"({"recordName":"other","recordType":"PetStatus"})",
        R"({"recordName":"current","recordType":"PetStatus","fields":[]})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"json":"e30="}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"json":{"bytes":"e30"}}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"json":{"bytes":"e30=","date":1}}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"when":{"date":"2026-01-01"}}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"when":{"number":true}}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"when":{"date":1e999}}})",
        R"({"recordName":"current","recordType":"PetStatus","fields":{"x":{"blob":"e30="}}})",
        R"({"recordName":"current","recordType":"PetStatus","changeTag":5})",
        R"({"recordName":"current","recordType":"PetStatus","modifiedAt":"today"})",
        std::string(60, '[') + std::string(60, ']'),
        std::string(2000, '['),
        valid.substr(0, valid.size() / 2),
    };
    for (auto const& bytes : cases) {
        TestSupport::writeFile(folder / "current.json", bytes);
        auto fetched = fetch(database, "current");
        EXPECT_FALSE(fetched.record) << bytes;
        ASSERT_TRUE(fetched.error) << bytes;
        EXPECT_EQ(fetched.error->domain, CloudError::Domain::decoding) << bytes;
    }
    std::filesystem::remove(folder / "current.json");
    // A directory in the file's place also reads as a decoding error, not as a missing record.
    std::filesystem::create_directory(folder / "current.json");
    EXPECT_EQ(fetch(database, "current").error->domain, CloudError::Domain::decoding);
    std::filesystem::remove(folder / "current.json");

    TestSupport::writeFile(folder / "current.json", valid);
    EXPECT_EQ(fetch(database, "current").record->field("json")->asBytes(), "{}");
    // Saving over an unparseable file succeeds because store ignores read's error and treats the
    // record as not stored.
    TestSupport::writeFile(folder / "current.json", "{broken");
    EXPECT_TRUE(save(database, petRecord(R"({"gait":"run"})", 5)).succeeded());
    EXPECT_EQ(fetch(database, "current").record->field("json")->asBytes(), R"({"gait":"run"})");
}

TEST_F(LocalCloudDatabaseTest, ALockKeptPastTheBoundFailsThatSaveAsBusyAndTheNextSaveAfterItLands)
{
    // A 0.05 s lock wait lets the held lock below fail the save quickly. The first save creates
    // the folder, so the test can then take the lock itself.
    LocalCloudDatabase waitingBriefly(folder, LocalCloudDatabase::defaultAccountPollInterval, 0.05);
    ASSERT_TRUE(save(waitingBriefly, petRecord(R"({"gait":"walk"})", 1)).succeeded());
    {
        // Wait 0, and held until the closing brace; the refused save must leave the walk record in
        // place.
        auto const held = PawletKit::ExclusiveFileLock::take(folder / ".lock", 0);
        ASSERT_TRUE(held.isHeld());
        auto const refused = save(waitingBriefly, petRecord(R"({"gait":"run"})", 2));
        ASSERT_TRUE(refused.recordError);
        EXPECT_TRUE(refused.recordError->isCloud(CloudErrorCode::zoneBusy)) << refused.recordError->description;
        EXPECT_EQ(fetch(waitingBriefly, "current").record->field("json")->asBytes(), R"({"gait":"walk"})") << "left as it was";
    }
    // The same save, repeated after the lock is released, must now succeed.
    ASSERT_TRUE(save(waitingBriefly, petRecord(R"({"gait":"run"})", 2)).succeeded());
    EXPECT_EQ(fetch(waitingBriefly, "current").record->field("json")->asBytes(), R"({"gait":"run"})");
}

TEST_F(LocalCloudDatabaseTest, SavesFromManyThreadsAllLandAndNeverTear)
{
    // Each thread owns a field; with the changed-keys merge under the lock none of them is lost. The
    // lock is not fair: a thread may wait out the others' saves, so it waits far longer than a
    // busy machine could make it.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // Each thread builds its own instance on the shared folder, so nothing but the lock
            // file serialises the 100 saves.
            LocalCloudDatabase own(folder, LocalCloudDatabase::defaultAccountPollInterval, 300);
            for (int i = 0; i < 25; ++i) {
                CloudRecord record;
                record.recordType = "PetStatus";
                record.recordName = "current";
                record.setField("field" + std::to_string(t), CloudValue::number(i));
                // Outcomes are not checked here; the final fetch proves every save landed. Each
                // thread's last value, 24, must survive because every merge reads the latest
                // stored record under the lock.
                save(own, record);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto record = fetch(database, "current").record;
    ASSERT_TRUE(record);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(record->field("field" + std::to_string(t))->asNumber(), 24.0) << t;
}

// folderFor joins the base, "cloud" and the identifier, and refuses identifiers isValidName
// rejects. A database on a folder that does not exist still reports available, because
// accountStatus never looks at the disk.
TEST(LocalCloudDatabase, TheStoreLivesInTheSupportDirectoryPerContainer)
{
    auto paths = PawletKit::Paths::withBase("/data/Pupnik");
    EXPECT_EQ(LocalCloudDatabase::folderFor(paths, "iCloud.com.ardlow.tailbase"), std::filesystem::path("/data/Pupnik/cloud/iCloud.com.ardlow.tailbase"));
    EXPECT_EQ(LocalCloudDatabase::folderFor(paths, "../x"), std::nullopt);
    EXPECT_EQ(LocalCloudDatabase::folderFor(paths, ""), std::nullopt);
    LocalCloudDatabase database("/nowhere");
    std::optional<CloudAccountStatus> status;
    database.accountStatus([&](CloudAccountStatus answer, std::optional<CloudError>) { status = answer; });
    EXPECT_EQ(status, CloudAccountStatus::available);
}

// The expected bytes pin the exact file form: members sorted by key, the binary field in Base64,
// the number as the JSON serialiser prints it, dates and modifiedAt as seconds, and a trailing
// newline. Decoding those bytes must give back an equal record, including tag and time.
TEST(LocalCloudDatabase, RecordFilesRoundTrip)
{
    CloudRecord record = petRecord(std::string("\0binary\xff", 8), -1.5);
    record.setField("n", CloudValue::number(1e300));
    record.changeTag = "tag";
    record.modifiedAt = Date::fromSeconds(12.5);
    auto file = LocalCloudDatabase::encodeRecordFile(record);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file,
        R"({"changeTag":"tag","fields":{"json":{"bytes":"AGJpbmFyef8="},"n":{"number":1e+300},"updatedAt":{"date":-1.5}},)"
        R"("modifiedAt":12.5,"recordName":"current","recordType":"PetStatus"})"
        "\n");
    EXPECT_EQ(LocalCloudDatabase::decodeRecordFile(*file), record);
}

TEST(FakeCloudDatabase, ScriptedAnswersComeFirstInOrderThenItsOwnRecords)
{
    FakeCloudDatabase database;
    // The scripted network failure answers the first fetch only; the second falls through to the
    // fake's own empty store and reports unknownItem.
    database.scriptFetch(std::nullopt, CloudError::cloud(CloudErrorCode::networkFailure, "offline"));
    EXPECT_EQ(fetch(database, "current").error->code, CloudErrorCode::networkFailure);
    EXPECT_EQ(fetch(database, "current").error->code, CloudErrorCode::unknownItem);

    // A scripted outcome with only an operation error still counts as a failure, and this save
    // must store nothing.
    database.scriptSave(CloudSaveOutcome { std::nullopt, std::nullopt, CloudError::cloud(CloudErrorCode::partialFailure, "partial") });
    EXPECT_FALSE(save(database, petRecord("{}", 1)).succeeded());
    EXPECT_FALSE(database.storedRecord("current"));
    auto saved = save(database, petRecord("{}", 1));
    EXPECT_TRUE(saved.succeeded());
    // The first unscripted save takes the fake's own tag, and a fetch returns that same tag.
    EXPECT_EQ(saved.changeTag, "tag-1");
    EXPECT_EQ(fetch(database, "current").record->changeTag, "tag-1");
    ASSERT_EQ(database.saveCalls().size(), 2u);
    EXPECT_EQ(database.saveCalls()[1].policy, CloudSavePolicy::changedKeys);
    // Three fetches and two saves were made in all, scripted or not; the second save carries the
    // helper's default policy.
    EXPECT_EQ(database.fetchCalls(), 3);
}

TEST(FakeCloudDatabase, LatencyHoldsAnswersUntilTheSchedulerGetsThere)
{
    ManualScheduler scheduler;
    FakeCloudDatabase database(&scheduler);
    // Answers wait 3 scheduler seconds; the two advances prove the completion fires only once the
    // total reaches 3, not at 2.9.
    database.setLatency(3);
    std::optional<CloudAccountStatus> status;
    database.scriptAccountStatus(CloudAccountStatus::noAccount);
    database.accountStatus([&](CloudAccountStatus answer, std::optional<CloudError>) { status = answer; });
    scheduler.advance(2.9);
    EXPECT_FALSE(status);
    scheduler.advance(0.1);
    EXPECT_EQ(status, CloudAccountStatus::noAccount);
}

TEST(LocalCloudDatabase, TheFolderComingAndGoingIsReportedAsAnAccountChangeUntilTheWatchIsDropped)
{
    TestSupport::TemporaryDirectory home;
    auto const folder = home.path() / "cloud" / "iCloud.com.example";
    // A 0.01 s poll lets each transition show up within eventually's wait.
    LocalCloudDatabase database(folder, 0.01);
    std::atomic<int> changes { 0 };
    auto watch = database.observeAccountChanges([&] { ++changes; });

    std::filesystem::create_directories(folder);
    ASSERT_TRUE(TestSupport::eventually([&] { return changes.load() >= 1; })) << "the folder appearing";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(TestSupport::eventually([&] { return changes.load() >= 2; })) << "the folder going away";

    // Destroying the watch joins its thread, so recreating the folder and waiting 100 ms must add
    // no report.
    watch.reset();
    int const reported = changes.load();
    std::filesystem::create_directories(folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(changes.load(), reported) << "nothing after the watch is dropped";
}

TEST(LocalCloudDatabase, AFolderThatStaysAsItIsReportsNothing)
{
    TestSupport::TemporaryDirectory home;
    // home exists from the start, so every poll matches the state sampled at construction and
    // nothing is reported.
    LocalCloudDatabase database(home.path(), 0.01);
    std::atomic<int> changes { 0 };
    auto watch = database.observeAccountChanges([&] { ++changes; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(changes.load(), 0);
}

TEST(FakeCloudDatabase, AccountChangesReachOnlyTheObserversStillRegistered)
{
    FakeCloudDatabase database;
    int first = 0;
    int second = 0;
    auto firstWatch = database.observeAccountChanges([&] { ++first; });
    auto secondWatch = database.observeAccountChanges([&] { ++second; });
    database.fireAccountChange();
    // Dropping the second Observation unregisters it: the next fire reaches only the first
    // observer, and one observer remains.
    secondWatch.reset();
    database.fireAccountChange();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(database.accountObservers(), 1u);
}
