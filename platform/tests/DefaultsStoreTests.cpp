#include "PawletKit/tests/TestSupport.hpp"
#include "platform/FileDefaultsStore.hpp"
#include "platform/MemoryDefaultsStore.hpp"
#include "platform/testing/ManualScheduler.hpp"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
using nlohmann::json;

namespace {

// The files of a folder, without the lock that writers of a suite share.
std::vector<std::string> namesIn(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (!name.ends_with(".json.lock"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

json fileContent(std::filesystem::path const& file)
{
    return std::filesystem::exists(file) ? json::parse(TestSupport::readFile(file)) : json::object();
}

size_t linesContaining(std::string const& log, std::string_view part)
{
    size_t count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos;
    return count;
}

FileDefaultsStore::Options lazily(ManualScheduler& scheduler)
{
    FileDefaultsStore::Options options;
    options.scheduler = &scheduler;
    return options;
}

// Holds the suite's lock through an opening of its own, as another program would, until let go.
// Should a store wait for it without bound, it lets go after a few seconds, so that the store fails
// the test instead of hanging it.
class LockHolder {
public:
    explicit LockHolder(std::filesystem::path const& lockFile)
    {
        std::promise<bool> held;
        auto taken = held.get_future();
        m_thread = std::thread([lockFile, held = std::move(held), release = m_release.get_future()]() mutable {
            int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            held.set_value(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
            release.wait_for(std::chrono::seconds(5));
            if (fd >= 0)
                ::close(fd);
        });
        EXPECT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(taken.get());
    }
    ~LockHolder() { release(); }
    LockHolder(LockHolder const&) = delete;
    LockHolder& operator=(LockHolder const&) = delete;

    void release()
    {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

}

TEST(DefaultsStore, BooleansReadTheWayUserDefaultsReadThem)
{
    struct Case {
        json stored;
        std::optional<bool> expected;
    } const cases[] = {
        { true, true },
        { false, false },
        { 1, true },
        { 0, false },
        { -3, true },
        { 0.0, false },
        { 0.5, true },
        { "YES", true },
        { "yes", true },
        { "true", true },
        { "1", true },
        { "  +007", true },
        { "NO", false },
        { "false", false },
        { "0", false },
        { "", false },
        { "maybe", false },
        { json::array(), std::nullopt },
        { json::object(), std::nullopt },
    };
    for (auto const& c : cases) {
        MemoryDefaultsStore store;
        store.set("k", c.stored);
        EXPECT_EQ(store.boolean("k"), c.expected) << c.stored.dump();
    }
    EXPECT_EQ(MemoryDefaultsStore().boolean("missing"), std::nullopt);
}

TEST(DefaultsStore, TypedGettersReadAWrongTypeAsAbsent)
{
    MemoryDefaultsStore store(json { { "n", 10.5 }, { "s", "10" }, { "i", 7 }, { "b", true } });
    EXPECT_EQ(store.number("n"), 10.5);
    EXPECT_EQ(store.number("s"), std::nullopt);
    EXPECT_EQ(store.number("b"), std::nullopt);
    EXPECT_EQ(store.integer("n"), 10);
    EXPECT_EQ(store.integer("i"), 7);
    EXPECT_EQ(store.string("s"), "10");
    EXPECT_EQ(store.string("n"), std::nullopt);
    store.set("s", nullptr);
    EXPECT_FALSE(store.contains("s"));
}

TEST(DefaultsStore, IntegersBeyondSixtyFourBitsStopAtTheEnds)
{
    constexpr auto largest = std::numeric_limits<int64_t>::max();
    constexpr auto smallest = std::numeric_limits<int64_t>::min();
    struct Case {
        char const* stored;
        std::optional<int64_t> expected;
    } const cases[] = {
        { "9223372036854775807", largest },
        { "9223372036854775808", largest },
        { "18446744073709551615", largest },
        { "-9223372036854775808", smallest },
        { "1e300", largest },
        { "-1e300", smallest },
        { "-7.9", -7 },
    };
    for (auto const& c : cases) {
        MemoryDefaultsStore store;
        store.set("k", json::parse(c.stored));
        EXPECT_EQ(store.integer("k"), c.expected) << c.stored;
    }
}

TEST(FileDefaultsStore, ValuesSurviveReopeningAndTheFileIsPrivate)
{
    TestSupport::TemporaryDirectory folder;
    auto config = folder.path() / "config" / "Pupnik";
    {
        auto store = FileDefaultsStore::open(config, "com.example.suite");
        ASSERT_TRUE(store);
        store->set("pet.height", 128.0);
        store->set("pet.skin", "ink");
        store->remove("pet.skin");
        store->set("pet.sounds", true);
    }
    auto file = config / "com.example.suite.json";
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto reopened = FileDefaultsStore::open(config, "com.example.suite");
    EXPECT_EQ(reopened->number("pet.height"), 128.0);
    EXPECT_FALSE(reopened->contains("pet.skin"));
    EXPECT_EQ(reopened->boolean("pet.sounds"), true);
}

// A file the store cannot read is still the user's: it reads as empty, and the first save keeps it
// aside under a name of its own, beside it, that no later read takes for the suite.
TEST(FileDefaultsStore, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveOverIt)
{
    std::string const cases[] = {
        // One Latin-1 byte in an otherwise good file.
        "{\"pet.skin\": \"caf\xE9\", \"pet.height\": 96}",
        "{not json",
        "[1,2]",
        "\"text\"",
        std::string(FileDefaultsStore::maxFileBytes + 1, ' '),
    };
    std::regex const asideName(R"(suite\.json\.unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ)");
    for (auto const& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        TestSupport::TemporaryDirectory home;
        auto folder = home.path() / ".config" / "Pupnik";
        auto file = folder / "suite.json";
        TestSupport::writeFile(file, bytes);

        testing::internal::CaptureStderr();
        auto store = FileDefaultsStore::open(folder, "suite");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Pupnik] defaults: " + file.string() + " is not a readable JSON object; it reads as empty and is kept aside before the first save over it\n");
        EXPECT_FALSE(store->contains("pet.height"));
        EXPECT_EQ(TestSupport::readFile(file), bytes);

        testing::internal::CaptureStderr();
        store->set("pet.x", 3.0);
        auto log = testing::internal::GetCapturedStderr();
        auto names = namesIn(folder);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "suite.json");
        EXPECT_TRUE(std::regex_match(names[1], asideName)) << names[1];
        auto aside = folder / names[1];
        EXPECT_EQ(TestSupport::readFile(aside), bytes);
        EXPECT_EQ(log, "[Pupnik] defaults: kept the unreadable " + file.string() + " as " + aside.string() + "\n");

        // Only the suite's own file is read again, and it is one copy for good.
        auto reopened = FileDefaultsStore::open(folder, "suite");
        EXPECT_EQ(json::parse(TestSupport::readFile(file)), (json { { "pet.x", 3.0 } }));
        EXPECT_EQ(reopened->number("pet.x"), 3.0);
        EXPECT_FALSE(reopened->contains("pet.height"));
        store->set("pet.y", 1.0);
        reopened->set("pet.z", 2.0);
        EXPECT_EQ(namesIn(folder).size(), 2u);
        EXPECT_EQ(TestSupport::readFile(aside), bytes);
    }
}

// Dotfile managers keep the file as a link into their repository: the save goes to the link's
// target, which keeps its mode, and the link stays.
TEST(FileDefaultsStore, ALinkedFileIsWrittenThroughToItsTarget)
{
    struct Case {
        char const* name;
        std::optional<std::string> target;
        mode_t mode;
        json saved;
        mode_t savedMode;
    } const cases[] = {
        { "a readable target", R"({"pet.height": 96})", 0644, { { "pet.height", 96 }, { "pet.x", 3.0 } }, 0644 },
        { "a missing target", std::nullopt, 0, { { "pet.x", 3.0 } }, 0600 },
        { "an unreadable target", "{not json", 0640, { { "pet.x", 3.0 } }, 0640 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory home;
        auto folder = home.path() / ".config" / "Pupnik";
        auto dotfiles = home.path() / "dotfiles" / "pupnik";
        auto target = dotfiles / "suite.json";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(dotfiles);
        if (c.target) {
            TestSupport::writeFile(target, *c.target);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        }
        auto link = folder / "suite.json";
        std::filesystem::create_symlink("../../dotfiles/pupnik/suite.json", link);

        testing::internal::CaptureStderr();
        auto store = FileDefaultsStore::open(folder, "suite");
        store->set("pet.x", 3.0);
        testing::internal::GetCapturedStderr();

        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), "../../dotfiles/pupnik/suite.json");
        EXPECT_EQ(json::parse(TestSupport::readFile(target)), c.saved);
        EXPECT_EQ(TestSupport::fileMode(target), c.savedMode);
        EXPECT_EQ(FileDefaultsStore::open(folder, "suite")->number("pet.x"), 3.0);
        // An unreadable target is kept beside itself, where its repository has it.
        auto kept = namesIn(dotfiles);
        EXPECT_EQ(kept.size(), c.target && !json::accept(*c.target) ? 2u : 1u);
        if (kept.size() == 2) {
            EXPECT_EQ(TestSupport::readFile(dotfiles / kept[1]), *c.target);
        }
        EXPECT_EQ(namesIn(folder), std::vector<std::string> { "suite.json" });
    }
}

TEST(FileDefaultsStore, SuiteNamesThatCannotNameAFileAreRefused)
{
    for (std::string_view name : { "", "../x", "a/b", ".hidden", "with space" })
        EXPECT_FALSE(FileDefaultsStore::fileFor("/tmp", name)) << name;
    EXPECT_EQ(FileDefaultsStore::fileFor("/tmp", "com.ardlow.pupnik"), std::filesystem::path("/tmp/com.ardlow.pupnik.json"));
}

TEST(FileDefaultsStore, DefaultFolderFollowsXDGConfigHome)
{
    EXPECT_EQ(FileDefaultsStore::defaultFolder({ { "HOME", "/home/u" } }), std::filesystem::path("/home/u/.config/Pupnik"));
    EXPECT_EQ(FileDefaultsStore::defaultFolder({ { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "/c" } }), std::filesystem::path("/c/Pupnik"));
    EXPECT_EQ(FileDefaultsStore::defaultFolder({ { "HOME", "/home/u" }, { "XDG_CONFIG_HOME", "rel" } }), std::filesystem::path("/home/u/.config/Pupnik"));
}

TEST(DefaultsStore, ABatchSetsAndRemovesInOrder)
{
    json const stored { { "keep", 1 }, { "gone", "x" }, { "twice", 1 } };
    DefaultsStore::Changes const changes {
        { "gone", nullptr },
        { "new", "n" },
        { "twice", 2 },
        { "twice", 3 },
        { "absent", nullptr },
        { "pet.sounds", true },
    };
    json const expected { { "keep", 1 }, { "new", "n" }, { "twice", 3 }, { "pet.sounds", true } };

    MemoryDefaultsStore memory(stored);
    memory.apply(changes);
    EXPECT_EQ(memory.dictionary(), expected);

    TestSupport::TemporaryDirectory folder;
    TestSupport::writeFile(folder.path() / "suite.json", stored.dump());
    FileDefaultsStore::open(folder.path(), "suite")->apply(changes);
    EXPECT_EQ(json::parse(TestSupport::readFile(folder.path() / "suite.json")), expected);
}

// Every replacement of the file is a write and an fsync; a batch must cost one, and a batch that
// changes nothing none.
TEST(FileDefaultsStore, ABatchReplacesTheFileOnceAndOnlyWhenSomethingChanged)
{
    TestSupport::TemporaryDirectory folder;
    auto store = FileDefaultsStore::open(folder.path(), "suite");
    TestSupport::FolderRenames renames(folder.path());

    DefaultsStore::Changes const changes { { "a", 1.5 }, { "b", true }, { "c", "text" }, { "d", nullptr } };
    store->apply(changes);
    EXPECT_EQ(renames.onto("suite.json"), 1u);

    store->apply(changes);
    store->apply({ { "d", nullptr } });
    EXPECT_EQ(renames.onto("suite.json"), 1u);

    store->apply({ { "a", 1.5 }, { "c", nullptr } });
    EXPECT_EQ(renames.onto("suite.json"), 2u);
    EXPECT_EQ(json::parse(TestSupport::readFile(store->file())), (json { { "a", 1.5 }, { "b", true } }));
}

TEST(FileDefaultsStore, AValueJSONCannotHoldIsRefusedAloneAndLaterSavesGoOn)
{
    TestSupport::TemporaryDirectory folder;
    auto store = FileDefaultsStore::open(folder.path(), "suite");
    store->set("pet.x", std::numeric_limits<double>::quiet_NaN());
    store->apply({ { "pet.groundY", std::numeric_limits<double>::infinity() }, { "bad", std::string("\xFF") }, { "pet.height", 72.0 } });
    store->set("pet.skin", "geo");
    EXPECT_FALSE(store->contains("pet.x"));
    EXPECT_FALSE(store->contains("pet.groundY"));
    EXPECT_FALSE(store->contains("bad"));
    auto reopened = FileDefaultsStore::open(folder.path(), "suite");
    EXPECT_EQ(reopened->number("pet.height"), 72.0);
    EXPECT_EQ(reopened->string("pet.skin"), "geo");
}

// Programs of one group open the same suite: each must see what another set, and a write must
// change only its own key.
TEST(FileDefaultsStore, TwoStoresOnOneFileSeeEachOtherAndKeepEachOthersKeys)
{
    TestSupport::TemporaryDirectory folder;
    auto first = FileDefaultsStore::open(folder.path(), "group");
    auto second = FileDefaultsStore::open(folder.path(), "group");
    first->set("settings.skin", "soft");
    EXPECT_EQ(second->string("settings.skin"), "soft");

    second->set("settings.skin", "pixel");
    EXPECT_EQ(first->string("settings.skin"), "pixel");
    first->set("settings.haptics", false);
    EXPECT_EQ(json::parse(TestSupport::readFile(folder.path() / "group.json")),
        (json { { "settings.skin", "pixel" }, { "settings.haptics", false } }));

    // Without a read in between.
    second->apply({ { "settings.demoMode", true }, { "settings.skin", nullptr } });
    first->remove("settings.haptics");
    first->set("settings.language", "de");
    EXPECT_EQ(json::parse(TestSupport::readFile(folder.path() / "group.json")),
        (json { { "settings.demoMode", true }, { "settings.language", "de" } }));
    EXPECT_FALSE(first->contains("settings.skin"));
    EXPECT_EQ(second->string("settings.language"), "de");

    // A file another program deleted reads as empty.
    std::filesystem::remove(folder.path() / "group.json");
    EXPECT_FALSE(first->contains("settings.demoMode"));
}

// Writers that read, change and write at the same time lose each other's keys unless the whole
// step is taken under one lock.
TEST(FileDefaultsStore, WritersAtTheSameTimeLoseNoKey)
{
    TestSupport::TemporaryDirectory folder;
    constexpr int writers = 3;
    constexpr int keysEach = 40;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&folder, writer] {
            auto store = FileDefaultsStore::open(folder.path(), "group");
            for (int key = 0; key < keysEach; ++key)
                store->set("w" + std::to_string(writer) + "." + std::to_string(key), key);
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto saved = json::parse(TestSupport::readFile(folder.path() / "group.json"));
    EXPECT_EQ(saved.size(), size_t(writers * keysEach));
}

// A change is the store's at once; the file follows a moment later, once for the changes that came
// meanwhile, and no sooner than the spacing after the write before; synchronize and the end of the
// store write at once.
TEST(FileDefaultsStore, ALazyStoreHoldsChangesInMemoryAndTheFileFollows)
{
    TestSupport::TemporaryDirectory folder;
    ManualScheduler scheduler;
    auto store = FileDefaultsStore::open(folder.path(), "suite", lazily(scheduler));
    auto const file = store->file();
    TestSupport::FolderRenames renames(folder.path());

    store->set("pet.x", 1.0);
    store->set("pet.skin", "ink");
    EXPECT_EQ(store->number("pet.x"), 1.0);
    EXPECT_FALSE(std::filesystem::exists(file));
    scheduler.advance(1.9);
    EXPECT_FALSE(std::filesystem::exists(file));
    scheduler.advance(0.1);
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 1.0 }, { "pet.skin", "ink" } }));
    EXPECT_EQ(renames.onto("suite.json"), 1u);

    // Within the spacing, later changes wait for its end and share one write.
    store->set("pet.x", 2.0);
    scheduler.advance(5);
    store->remove("pet.skin");
    store->set("pet.x", 3.0);
    scheduler.advance(4.9);
    EXPECT_EQ(renames.onto("suite.json"), 1u);
    EXPECT_FALSE(store->contains("pet.skin"));
    scheduler.advance(0.1);
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 3.0 } }));
    EXPECT_EQ(renames.onto("suite.json"), 2u);

    // Setting back what the file holds writes nothing.
    store->set("pet.x", 4.0);
    store->set("pet.x", 3.0);
    scheduler.advance(30);
    EXPECT_EQ(renames.onto("suite.json"), 2u);

    store->set("pet.x", 5.0);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 5.0 } }));
    store->set("pet.x", 6.0);
    store.reset();
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 6.0 } }));
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

// An owner keeps its record in the suite: a write that finds one of its keys gone (the file cut short,
// deleted, or edited without it) puts the kept value back beside the change it writes, and never
// over a value another writer put under the key. Keeping what the file holds costs no write.
TEST(FileDefaultsStore, KeptValuesGoBackWhereTheFileLostThemButNeverOverAnothersValue)
{
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> spoil;
        json saved;
    };
    Case const cases[] = {
        { "edited without two keys and another value under a third",
            [](auto const& file) { TestSupport::writeFile(file, R"({"a": 5, "other": "y"})"); },
            { { "a", 5 }, { "b", 2 }, { "c", 3 }, { "d", 4 }, { "other", "y" } } },
        { "cut short", [](auto const& file) { TestSupport::writeFile(file, R"({"a": 5, "b": )"); },
            { { "a", 1 }, { "b", 2 }, { "c", 3 }, { "d", 4 } } },
        { "deleted", [](auto const& file) { std::filesystem::remove(file); }, { { "a", 1 }, { "b", 2 }, { "c", 3 }, { "d", 4 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory folder;
        auto const file = folder.path() / "suite.json";
        TestSupport::writeFile(file, R"({"a": 1, "b": 2, "other": "x"})");
        ManualScheduler scheduler;
        auto store = FileDefaultsStore::open(folder.path(), "suite", lazily(scheduler));
        TestSupport::FolderRenames renames(folder.path());
        testing::internal::CaptureStderr();

        store->keep({ { "a", 1 }, { "b", 2 }, { "c", 3 } });
        EXPECT_EQ(store->number("c"), 3);
        scheduler.advance(2);
        EXPECT_EQ(fileContent(file), (json { { "a", 1 }, { "b", 2 }, { "c", 3 }, { "other", "x" } }));
        scheduler.advance(10);
        store->keep({ { "a", 1 }, { "b", 2 }, { "c", 3 } });
        scheduler.advance(20);
        EXPECT_EQ(renames.onto("suite.json"), 1u);

        c.spoil(file);
        EXPECT_EQ(store->number("b"), 2) << "read as set until the write puts it back";
        store->set("d", 4);
        scheduler.advance(2);
        EXPECT_EQ(fileContent(file), c.saved);
        EXPECT_EQ(renames.onto("suite.json"), 2u);

        // A kept key set meanwhile comes back with its new value; a null value keeps its key no longer.
        store->set("a", 6);
        store->keep({ { "c", nullptr } });
        scheduler.advance(10);
        std::filesystem::remove(file);
        EXPECT_FALSE(store->contains("c"));
        EXPECT_TRUE(store->synchronize());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fileContent(file), (json { { "a", 6 }, { "b", 2 } }));
    }
}

// What another program writes while changes wait in memory (a second store, or the user editing the
// file) stays: a write sets only the keys this store changed.
TEST(FileDefaultsStore, AWriteSetsOnlyTheKeysThisStoreChanged)
{
    struct Case {
        char const* name;
        bool byHand;
    } const cases[] = { { "another store", false }, { "an edit by hand", true } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory folder;
        auto const file = folder.path() / "suite.json";
        TestSupport::writeFile(file, R"({"pet.sounds": false, "pet.alwaysOnTop": true, "pet.x": 1})");
        ManualScheduler scheduler;
        auto store = FileDefaultsStore::open(folder.path(), "suite", lazily(scheduler));
        EXPECT_EQ(store->boolean("pet.sounds"), false);

        store->apply({ { "pet.x", 2.0 }, { "pet.groundY", 30.0 } });
        if (c.byHand)
            TestSupport::writeFile(file, R"({"pet.sounds": true, "pet.alwaysOnTop": false, "pet.x": 1, "mine": "yes"})");
        else
            FileDefaultsStore::open(folder.path(), "suite")->apply({ { "pet.sounds", true }, { "pet.alwaysOnTop", false }, { "mine", "yes" } });
        scheduler.advance(2);
        EXPECT_EQ(fileContent(file), (json { { "pet.sounds", true }, { "pet.alwaysOnTop", false }, { "pet.x", 2.0 }, { "pet.groundY", 30.0 }, { "mine", "yes" } }));

        store->set("pet.x", 3.0);
        EXPECT_TRUE(store->synchronize());
        EXPECT_EQ(fileContent(file)["pet.sounds"], true);
        EXPECT_EQ(store->boolean("pet.sounds"), true);
    }
}

// A write never waits without bound for a lock another program holds: the change stays in memory,
// the next try writes it once the lock is free. Lazily, that try comes on the scheduler; written
// through, with the next change unless the store's own retry comes first.
TEST(FileDefaultsStore, AWriteWaitsForAnotherWritersLockOnlyBrieflyAndTriesAgainLater)
{
    TestSupport::TemporaryDirectory folder;
    ManualScheduler scheduler;
    auto store = FileDefaultsStore::open(folder.path(), "suite", lazily(scheduler));
    auto const file = store->file();
    auto const lockFile = folder.path() / ".suite.json.lock";
    store->set("pet.x", 1.0);

    testing::internal::CaptureStderr();
    LockHolder holder(lockFile);
    EXPECT_FALSE(store->synchronize());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(store->number("pet.x"), 1.0);
    scheduler.advance(1);
    scheduler.advance(1);
    store->set("pet.x", 2.0);
    EXPECT_FALSE(std::filesystem::exists(file));
    holder.release();
    scheduler.advance(1);
    auto const log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 2.0 } }));
    EXPECT_EQ(linesContaining(log, lockFile.string() + " stays locked by another program"), 1u) << log;
    EXPECT_EQ(linesContaining(log, "defaults: the lock " + lockFile.string() + " works again"), 1u) << log;

    auto through = FileDefaultsStore::open(folder.path(), "suite");
    testing::internal::CaptureStderr();
    LockHolder again(lockFile);
    through->set("pet.y", 1.0);
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 2.0 } }));
    EXPECT_EQ(through->number("pet.y"), 1.0);
    again.release();
    through->set("pet.z", 2.0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 2.0 }, { "pet.y", 1.0 }, { "pet.z", 2.0 } }));
}

// A walking pet saves every 2 s: a lock or a save that fails each time says so once, not 30 times a
// minute, and once more when it works again. What waited is then written.
TEST(FileDefaultsStore, ALockOrSaveThatKeepsFailingIsLoggedOnceAndOnceMoreWhenItWorksAgain)
{
    struct Case {
        char const* name;
        // Breaks the folder; the file's folder is given.
        std::function<void(std::filesystem::path const&)> breakIt;
        std::function<void(std::filesystem::path const&)> mend;
        // Saved all the same, without the lock.
        bool savedMeanwhile;
        std::vector<std::string> problems;
        std::vector<std::string> recoveries;
    };
    // Modes do not stop root: a file where the folder should be stands for a folder that cannot be written.
    Case const cases[] = {
        { "the lock path a folder",
            [](auto const& folder) { std::filesystem::create_directories(folder / ".suite.json.lock"); },
            [](auto const& folder) { std::filesystem::remove(folder / ".suite.json.lock"); }, true,
            { "defaults: cannot lock {lock}: Is a directory; saving without the lock" },
            { "defaults: the lock {lock} works again" } },
        { "the folder not a folder",
            [](auto const& folder) { TestSupport::writeFile(folder, "x"); },
            [](auto const& folder) { std::filesystem::remove(folder); }, false,
            { "defaults: cannot lock {lock}: Not a directory; saving without the lock", "defaults: cannot save {file}: " },
            { "defaults: the lock {lock} works again", "defaults: {file} is saved again" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory home;
        auto const folder = home.path() / "Pupnik";
        auto const file = folder / "suite.json";
        auto const lockFile = folder / ".suite.json.lock";
        auto const filled = [&](std::string text) {
            for (auto [name, path] : { std::pair { "{lock}", lockFile }, std::pair { "{file}", file } })
                if (auto at = text.find(name); at != std::string::npos)
                    text.replace(at, std::string_view(name).size(), path.string());
            return text;
        };
        c.breakIt(folder);
        ManualScheduler scheduler;
        auto store = FileDefaultsStore::open(folder, "suite", lazily(scheduler));

        testing::internal::CaptureStderr();
        for (int step = 1; step <= 30; ++step) {
            store->set("pet.x", double(step));
            scheduler.advance(2);
        }
        EXPECT_EQ(store->synchronize(), c.savedMeanwhile);
        auto log = testing::internal::GetCapturedStderr();
        if (c.savedMeanwhile) {
            EXPECT_EQ(fileContent(file), (json { { "pet.x", 30.0 } }));
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ptrdiff_t(c.problems.size())) << log;
        for (auto const& problem : c.problems)
            EXPECT_EQ(linesContaining(log, filled(problem)), 1u) << log;

        c.mend(folder);
        testing::internal::CaptureStderr();
        store->set("pet.x", 31.0);
        scheduler.advance(10);
        store->set("pet.x", 32.0);
        EXPECT_TRUE(store->synchronize());
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fileContent(file), (json { { "pet.x", 32.0 } }));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ptrdiff_t(c.recoveries.size())) << log;
        for (auto const& recovery : c.recoveries)
            EXPECT_EQ(linesContaining(log, filled(recovery)), 1u) << log;
    }
}

// Each try for a lock another program keeps is a wait on the main thread: they come 1 s apart, then
// twice as far each time, but never further apart than the 10 s spacing, so the change follows soon
// once the lock is let go.
TEST(FileDefaultsStore, ABusyLockIsTriedLessAndLessOftenButOnceASpacingAtLeast)
{
    TestSupport::TemporaryDirectory folder;
    ManualScheduler scheduler;
    auto options = lazily(scheduler);
    // One look at the lock per try, so that the test waits for nothing.
    options.lockWait = 0;
    auto store = FileDefaultsStore::open(folder.path(), "suite", options);
    auto const file = store->file();
    auto const lockFile = folder.path() / ".suite.json.lock";

    testing::internal::CaptureStderr();
    LockHolder holder(lockFile);
    TestSupport::FileOpenings tries(lockFile);
    store->set("pet.x", 1.0);
    scheduler.advance(34);
    EXPECT_FALSE(std::filesystem::exists(file));
    // At 2, 3, 5, 9, 17 and 27 s; one a second would be 33.
    EXPECT_GE(tries.count(), 2u);
    EXPECT_LE(tries.count(), 7u);

    holder.release();
    double waited = 0;
    while (!std::filesystem::exists(file) && waited < 60) {
        scheduler.advance(0.5);
        waited += 0.5;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 1.0 } }));
    EXPECT_LE(waited, 10.0) << "the tries grew past the spacing";
}

// A save that fails for a while (a folder where the file belongs) is tried again by the store's own
// timer: the change does not wait for the next one, or for the quit.
TEST(FileDefaultsStore, AFailedSaveIsTriedAgainByItsOwnTimer)
{
    TestSupport::TemporaryDirectory folder;
    auto const file = folder.path() / "suite.json";
    std::filesystem::create_directories(file);
    ManualScheduler scheduler;
    testing::internal::CaptureStderr();
    auto store = FileDefaultsStore::open(folder.path(), "suite", lazily(scheduler));
    store->set("pet.x", 1.0);
    scheduler.advance(2);
    EXPECT_TRUE(std::filesystem::is_directory(file));

    std::filesystem::remove(file);
    scheduler.advance(10);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileContent(file), (json { { "pet.x", 1.0 } }));
}

// A store written through (the group's shared suite, which other programs read) has no timers of
// its caller's: a change it could not write, because the lock stayed busy over its wait or the save
// failed, is tried again by the store itself, without a later change, over the file as it is then.
TEST(FileDefaultsStore, AChangeAStoreWrittenThroughCouldNotWriteIsTriedAgainByItself)
{
    struct Case {
        char const* name;
        // Makes writes fail; what it returns lets them work again.
        std::function<std::function<void()>(std::filesystem::path const& folder)> hinder;
        json saved;
    };
    Case const cases[] = {
        { "the lock kept over the wait",
            [](auto const& folder) {
                auto holder = std::make_shared<LockHolder>(folder / ".group.json.lock");
                return [holder] { holder->release(); };
            },
            { { "settings.skin", "geo" }, { "settings.language", "de" } } },
        { "a folder where the file belongs",
            [](auto const& folder) {
                std::filesystem::remove(folder / "group.json");
                std::filesystem::create_directory(folder / "group.json");
                return [folder] { std::filesystem::remove(folder / "group.json"); };
            },
            { { "settings.language", "de" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryDirectory home;
        auto const folder = home.path() / "Pupnik";
        auto const file = folder / "group.json";
        TestSupport::writeFile(file, R"({"settings.skin": "geo"})");
        FileDefaultsStore::Options through;
        through.retry = 0.05;
        through.spacing = 0.2;
        auto store = FileDefaultsStore::open(folder, "group", through);
        auto const saved = [&] { return std::filesystem::is_regular_file(file) ? fileContent(file) : json(); };

        testing::internal::CaptureStderr();
        auto const letGo = c.hinder(folder);
        store->set("settings.language", "de");
        EXPECT_EQ(store->string("settings.language"), "de");
        EXPECT_FALSE(saved().contains("settings.language"));
        letGo();
        EXPECT_TRUE(TestSupport::eventually([&] { return saved().contains("settings.language"); }));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved(), c.saved);
    }
}
