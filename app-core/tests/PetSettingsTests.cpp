/*
 * Checks how PetSettings reads its record from a defaults store and writes it back, against an
 * in-memory store and against the defaults file in a temporary config folder. Loading takes each
 * key on its own and keeps the default for any value it cannot use. Saving writes every key it can
 * and removes the keys of positions that are not finite and of an absent language. Saving against
 * the last saved record touches only the keys whose fields differ, plus any keys the store lost.
 * One save replaces the file at most once.
 */
#include "PawletKit/tests/TestSupport.hpp"
#include "app-core/PetSettings.hpp"
#include "platform/FileDefaultsStore.hpp"
#include "platform/MemoryDefaultsStore.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace PupnikCore;
using nlohmann::json;
using Key = PetSettings::Key;

namespace {

// Non-finite values that load rejects and save drops rather than writes.
double const notANumber = std::numeric_limits<double>::quiet_NaN();
double const infinity = std::numeric_limits<double>::infinity();
std::string_view const suite = "com.ardlow.pupnik";

// Starts from a default record and applies one change, so each expectation states only the fields
// that differ from the defaults.
PetSettings changed(std::function<void(PetSettings&)> const& change)
{
    PetSettings settings;
    change(settings);
    return settings;
}

// The defaults file as the application finds it: under the user's config folder.
std::filesystem::path configFolder(TestSupport::TemporaryDirectory const& home)
{
    // The environment handed to defaultFolder points XDG_CONFIG_HOME into the temporary home, so
    // the file never lands in the real user's config folder.
    return Platform::FileDefaultsStore::defaultFolder({ { "XDG_CONFIG_HOME", (home.path() / "config").string() } });
}

}

TEST(PetSettings, NothingStoredGivesTheDefaults)
{
    auto settings = PetSettings::load(Platform::MemoryDefaultsStore());
    EXPECT_EQ(settings.x, std::nullopt);
    EXPECT_EQ(settings.groundY, std::nullopt);
    EXPECT_FALSE(settings.pinned);
    EXPECT_EQ(settings.height, 96);
    EXPECT_EQ(settings.skin, Skin::soft);
    EXPECT_TRUE(settings.alwaysOnTop);
    EXPECT_TRUE(settings.visible);
    EXPECT_TRUE(settings.sourceCodex);
    EXPECT_TRUE(settings.sourceProcess);
    EXPECT_TRUE(settings.discreet);
    EXPECT_TRUE(settings.syncToDevices);
    EXPECT_FALSE(settings.sounds);
    EXPECT_EQ(settings.language, std::nullopt);
    // Loading from an empty store equals a default-constructed record, which is why later cases
    // can use PetSettings() to mean that nothing was taken from the store.
    EXPECT_EQ(settings, PetSettings());
}

TEST(PetSettings, LoadTakesOnlyUsableValues)
{
    // One stored key and value per case, and the whole record load must give; a rejected value
    // leaves the default in place.
    struct Case {
        char const* name;
        std::string_view key;
        json stored;
        PetSettings expected;
    } const cases[] = {
        { "position", Key::x, 10.5, changed([](auto& s) { s.x = 10.5; }) },
        { "whole-number position", Key::groundY, 40, changed([](auto& s) { s.groundY = 40; }) },
        { "negative position", Key::x, -1200.25, changed([](auto& s) { s.x = -1200.25; }) },
        { "position NaN", Key::x, notANumber, PetSettings() },
        { "position infinite", Key::groundY, -infinity, PetSettings() },
        { "position as text", Key::x, "10", PetSettings() },
        { "position as Boolean", Key::x, true, PetSettings() },
        { "height preset", Key::height, 128, changed([](auto& s) { s.height = 128; }) },
        { "smallest preset as a real", Key::height, 72.0, changed([](auto& s) { s.height = 72; }) },
        { "height between presets", Key::height, 100, PetSettings() },
        { "height near a preset", Key::height, 127.999, PetSettings() },
        { "height as text", Key::height, "128", PetSettings() },
        { "skin", Key::skin, "ink", changed([](auto& s) { s.skin = Skin::ink; }) },
        { "skin in capitals", Key::skin, "Pixel", PetSettings() },
        { "skin as a number", Key::skin, 2, PetSettings() },
        { "language with underscore kept as stored", Key::language, "pt_br", changed([](auto& s) { s.language = "pt_br"; }) },
        { "language with blanks kept as stored", Key::language, " zh-hant ", changed([](auto& s) { s.language = " zh-hant "; }) },
        { "unknown language", Key::language, "xx", PetSettings() },
        { "system identifier is not a code", Key::language, "en-US", PetSettings() },
        { "language as a number", Key::language, 5, PetSettings() },
        { "sounds as YES", Key::sounds, "YES", changed([](auto& s) { s.sounds = true; }) },
        { "pinned as 1", Key::pinned, 1, changed([](auto& s) { s.pinned = true; }) },
        { "discreet as 0", Key::discreet, 0, changed([](auto& s) { s.discreet = false; }) },
        { "visible as NO", Key::visible, "NO", changed([](auto& s) { s.visible = false; }) },
        { "always on top as any text", Key::alwaysOnTop, "maybe", changed([](auto& s) { s.alwaysOnTop = false; }) },
        { "codex off", Key::sourceCodex, false, changed([](auto& s) { s.sourceCodex = false; }) },
        { "process as 0.0", Key::sourceProcess, 0.0, changed([](auto& s) { s.sourceProcess = false; }) },
        { "sync as a list keeps the default", Key::syncToDevices, json::array({ false }), PetSettings() },
        { "sounds as an object keeps the default", Key::sounds, json::object({ { "on", true } }), PetSettings() },
    };
    // A fresh store per case holds only that case's key. For example, height 100 is not a preset,
    // so the loaded height stays at the default 96.
    for (auto const& c : cases) {
        Platform::MemoryDefaultsStore store;
        store.set(c.key, c.stored);
        auto loaded = PetSettings::load(store);
        EXPECT_EQ(loaded, c.expected) << c.name;
    }
}

TEST(PetSettings, SaveWritesEveryKeyAndRemovesWhatCannotBeStored)
{
    // Prefilled with old positions, a language, a height and a key that is not the pet's, so the
    // test can see which keys the save removes, overwrites or leaves.
    Platform::MemoryDefaultsStore store(json {
        { "pet.x", 1.0 }, { "pet.groundY", 2.0 }, { "pet.language", "de" }, { "pet.height", 72.0 }, { "other.key", "kept" } });
    auto settings = changed([](auto& s) {
        s.x = infinity;
        s.groundY = notANumber;
        s.pinned = true;
        s.height = 100; // not a preset, written all the same
        s.skin = Skin::geo;
        s.sounds = true;
    });
    settings.save(store);
    // There is no pet.x, pet.groundY or pet.language here: the infinite x, the NaN groundY and the
    // absent language remove those keys rather than write them.
    json const expected {
        { "other.key", "kept" },
        { "pet.pinned", true },
        { "pet.height", 100.0 },
        { "pet.skin", "geo" },
        { "pet.alwaysOnTop", true },
        { "pet.visible", true },
        { "pet.sourceCodex", true },
        { "pet.sourceProcess", true },
        { "pet.discreet", true },
        { "pet.syncToDevices", true },
        { "pet.sounds", true },
    };
    EXPECT_EQ(store.dictionary(), expected);
    // Checks the stored type on its own, apart from the value: a whole-number height is written as
    // a floating number.
    EXPECT_TRUE(store.object(Key::height)->is_number_float());
}

// The pet saves its whole record every few seconds; a value another program wrote meanwhile under a
// key whose field the pet did not change must stay. A key the store lost (its file cut short or
// deleted) is set again: nothing else would rewrite a field that does not change.
TEST(PetSettings, SaveAgainstTheStoredRecordSetsOnlyTheFieldsThatDifferAndTheKeysTheStoreLost)
{
    // The record as last saved: x at 5, language "de" and every other field at its default.
    PetSettings const stored = changed([](auto& s) {
        s.x = 5;
        s.language = "de";
    });
    // The record as saved, then changed by another program under three keys.
    Platform::MemoryDefaultsStore saved;
    stored.save(saved);
    // The other program's three values differ from the stored record, but the current record's
    // matching fields do not, so a save against the stored record must leave them.
    json byAnother = saved.dictionary();
    byAnother["pet.sounds"] = true;
    byAnother["pet.alwaysOnTop"] = false;
    byAnother["pet.height"] = 100;
    // The record to save now, the keys erased from the store before saving, and the keys the save
    // must change, where null means the key is removed.
    struct Case {
        char const* name;
        PetSettings now;
        std::vector<std::string> lost;
        json changes;
    } const cases[] = {
        { "nothing changed", stored, {}, json::object() },
        { "moved and reskinned", changed([](auto& s) {
             s.x = 7;
             s.groundY = 30;
             s.skin = Skin::ink;
             s.language = "de";
         }),
            {}, { { "pet.x", 7.0 }, { "pet.groundY", 30.0 }, { "pet.skin", "ink" } } },
        { "a place that cannot be stored and no language", changed([](auto& s) { s.x = notANumber; }), {},
            { { "pet.x", nullptr }, { "pet.language", nullptr } } },
        { "keys lost, one of them another's", stored, { "pet.skin", "pet.pinned", "pet.language", "pet.sounds", "pet.groundY" },
            { { "pet.skin", "soft" }, { "pet.pinned", false }, { "pet.language", "de" }, { "pet.sounds", false } } },
    };
    // In the lost-keys case, five keys are erased. The save sets skin, pinned, language and sounds
    // again from the current record. That includes sounds, which overwrites the other program's
    // true with false. pet.groundY stays absent because the record has no groundY.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        json inStore = byAnother;
        for (auto const& key : c.lost)
            inStore.erase(key);
        Platform::MemoryDefaultsStore store(inStore);
        // The second argument is the record last saved, and the current record is compared with it
        // field by field.
        c.now.save(store, stored);
        json expected = inStore;
        // Applies the expected changes to the store as it was before the save. For example, a NaN
        // x removes pet.x, and an absent language removes pet.language.
        for (auto const& [key, value] : c.changes.items()) {
            if (value.is_null())
                expected.erase(key);
            else
                expected[key] = value;
        }
        EXPECT_EQ(store.dictionary(), expected);
    }
}

TEST(PetSettings, RoundTripThroughTheDefaultsFile)
{
    // The defaults, a record with every field changed, and one with a tiny position and a
    // mixed-case language.
    PetSettings const records[] = {
        PetSettings(),
        changed([](auto& s) {
            s.x = -1200.25;
            s.groundY = 0;
            s.pinned = true;
            s.height = 72;
            s.skin = Skin::geo;
            s.alwaysOnTop = false;
            s.visible = false;
            s.sourceCodex = false;
            s.sourceProcess = false;
            s.discreet = false;
            s.syncToDevices = false;
            s.sounds = true;
            s.language = "pt_br";
        }),
        changed([](auto& s) {
            s.x = 1e-300;
            s.height = 128;
            s.skin = Skin::pixel;
            s.language = "zh-Hant";
        }),
    };
    for (auto const& record : records) {
        TestSupport::TemporaryDirectory home;
        auto folder = configFolder(home);
        {
            // The inner scope closes this store before the file is reopened, so the load below
            // sees only what reached the file.
            auto store = Platform::FileDefaultsStore::open(folder, suite);
            ASSERT_TRUE(store);
            // Over a record that used every key, so that a key the new one leaves out must go.
            records[1].save(*store);
            record.save(*store);
        }
        auto reopened = Platform::FileDefaultsStore::open(folder, suite);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(PetSettings::load(*reopened), record) << TestSupport::readFile(reopened->file());
        // The file must be readable and writable by its owner alone.
        EXPECT_EQ(TestSupport::fileMode(reopened->file()), 0600u);
    }
}

TEST(PetSettings, MalformedFileReadsAsDefaultsAndIsLeftAloneUntilTheNextSave)
{
    // A cut-short object, an array where an object is expected, and two bytes that are not JSON.
    std::vector<std::string> const malformedFiles { "{\"pet.height\": 128, \"pet.sounds\": tru", "[\"pet.sounds\", true]", std::string("\0\xFF", 2) };
    for (auto const& malformed : malformedFiles) {
        TestSupport::TemporaryDirectory home;
        auto folder = configFolder(home);
        auto file = folder / (std::string(suite) + ".json");
        TestSupport::writeFile(file, malformed);

        auto store = Platform::FileDefaultsStore::open(folder, suite);
        ASSERT_TRUE(store);
        EXPECT_EQ(PetSettings::load(*store), PetSettings());
        // A second open of the same file also reads the defaults, and neither open nor load
        // rewrites the file.
        EXPECT_EQ(PetSettings::load(*Platform::FileDefaultsStore::open(folder, suite)), PetSettings());
        EXPECT_EQ(TestSupport::readFile(file), malformed);

        auto settings = changed([](auto& s) {
            s.height = 128;
            s.sounds = true;
        });
        // Saving through the store opened over the malformed file replaces that file with a
        // readable one.
        settings.save(*store);
        EXPECT_NE(TestSupport::readFile(file), malformed);
        EXPECT_EQ(PetSettings::load(*Platform::FileDefaultsStore::open(folder, suite)), settings);
    }
}

// A height that is not a number cannot be written into the file; were it kept in the store, no
// later save of the same record would reach the disk.
TEST(PetSettings, HeightThatIsNotANumberNeverBlocksLaterSaves)
{
    // Both a NaN and an infinite height are tried.
    for (double height : { notANumber, infinity }) {
        TestSupport::TemporaryDirectory home;
        auto folder = configFolder(home);
        auto store = Platform::FileDefaultsStore::open(folder, suite);
        ASSERT_TRUE(store);
        auto settings = changed([&](auto& s) { s.height = height; });
        settings.save(*store);
        settings.skin = Skin::ink;
        settings.save(*store);
        // The height is back at its default and the skin is ink, so the non-number height was not
        // kept and the second save reached the file.
        EXPECT_EQ(PetSettings::load(*Platform::FileDefaultsStore::open(folder, suite)), changed([](auto& s) { s.skin = Skin::ink; }));
    }
}

// The menu saves the whole record on every change; each replacement of the defaults file is a write
// and an fsync, so a save must cost one, not one per key.
TEST(PetSettings, SaveReplacesTheDefaultsFileOnce)
{
    TestSupport::TemporaryDirectory home;
    auto folder = configFolder(home);
    auto store = Platform::FileDefaultsStore::open(folder, suite);
    ASSERT_TRUE(store);
    std::filesystem::create_directories(folder);
    TestSupport::FolderRenames renames(folder);
    std::string const fileName = store->file().filename().string();

    auto settings = changed([](auto& s) {
        s.x = 10;
        s.groundY = 20;
        s.language = "de";
    });
    settings.save(*store);
    // Three fields differ from the defaults, and the file is still replaced once.
    EXPECT_EQ(renames.onto(fileName), 1u);

    settings.x.reset();
    settings.language.reset();
    settings.pinned = true;
    settings.save(*store);
    // Two keys removed and one set still cost one replacement.
    EXPECT_EQ(renames.onto(fileName), 2u);

    settings.save(*store);
    // Saving an unchanged record replaces nothing, so the count stays at 2.
    EXPECT_EQ(renames.onto(fileName), 2u);
    EXPECT_EQ(PetSettings::load(*Platform::FileDefaultsStore::open(folder, suite)), settings);
}
