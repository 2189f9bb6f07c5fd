/*
 * Tests SettingsActions through a Hooks bundle whose callbacks are wired to an in-memory pet. Each
 * toggle must flip the live setting and run persist before any follower, then notify only the
 * follower that setting owns. Further tests cover missing hooks, the sound log line read back from
 * the defaults store, and the sound preview.
 */
#include "Pupnik/SettingsActions.hpp"
#include "platform/MemoryDefaultsStore.hpp"

#include <gtest/gtest.h>

using namespace Pupnik;
using PupnikCore::PetSettings;
using PupnikCore::SettingsToggle;

namespace {

// Live settings owned by a stand-in pet whose persisting step saves them to a defaults store, and
// followers that note what they were told.
struct Pet {
    PetSettings settings;
    Platform::MemoryDefaultsStore defaults;
    std::vector<std::string> events;

    // Each callback captures this, so the Pet must outlive any SettingsActions built from these
    // hooks and must not be moved.
    SettingsActions::Hooks hooks()
    {
        SettingsActions::Hooks hooks;
        hooks.liveSettings = [this] { return &settings; };
        hooks.persist = [this] {
            // Writing a marker x of 10 before saving proves the stored values came through this
            // hook; the first flip checks it in the store.
            settings.x = 10;
            settings.save(defaults);
            events.push_back("persist");
        };
        hooks.defaults = [this] { return &defaults; };
        hooks.setCodexEnabled = [this](bool on) { events.push_back(std::string("codex ") + (on ? "on" : "off")); };
        hooks.setProcessEnabled = [this](bool on) { events.push_back(std::string("process ") + (on ? "on" : "off")); };
        hooks.setSyncEnabled = [this](bool on) { events.push_back(std::string("sync ") + (on ? "on" : "off")); };
        hooks.stopSounds = [this] { events.push_back("stop sounds"); };
        hooks.setSoundsOn = [this](bool on) { events.push_back(std::string("sounds ") + (on ? "on" : "off")); };
        hooks.reapplyState = [this] { events.push_back("reapply"); };
        return hooks;
    }
};

}

TEST(SettingsActions, EachSwitchFlipsSavesThenTellsItsFollower)
{
    struct Case {
        SettingsToggle toggle;
        std::string_view key;
        std::vector<std::string> firstFlip;
        std::vector<std::string> secondFlip;
    };
    // Defaults: codex, process and sync on; pinned, sounds off; discreet on.
    Case const cases[] = {
        { SettingsToggle::codex, PetSettings::Key::sourceCodex, { "persist", "codex off" }, { "persist", "codex on" } },
        { SettingsToggle::process, PetSettings::Key::sourceProcess, { "persist", "process off" }, { "persist", "process on" } },
        { SettingsToggle::sync, PetSettings::Key::syncToDevices, { "persist", "sync off" }, { "persist", "sync on" } },
        { SettingsToggle::pinned, PetSettings::Key::pinned, { "persist" }, { "persist" } },
        { SettingsToggle::sounds, PetSettings::Key::sounds, { "persist", "sounds on" }, { "persist", "stop sounds", "sounds off" } },
        { SettingsToggle::discreet, PetSettings::Key::discreet, { "persist", "reapply" }, { "persist", "reapply" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        Pet pet;
        SettingsActions actions(pet.hooks());
        // Reading the start value keeps each case independent of the defaults, and the two flips
        // together must return the setting to it.
        bool const before = PupnikCore::settingsField(pet.settings, c.toggle);
        EXPECT_EQ(actions.toggle(c.toggle), !before);
        EXPECT_EQ(pet.defaults.boolean(c.key), !before);
        EXPECT_EQ(pet.defaults.object(PetSettings::Key::x), nlohmann::json(10.0));
        EXPECT_EQ(pet.events, c.firstFlip);
        pet.events.clear();
        EXPECT_EQ(actions.toggle(c.toggle), before);
        EXPECT_EQ(pet.defaults.boolean(c.key), before);
        EXPECT_EQ(pet.events, c.secondFlip);
        // After two flips the saved settings must load back equal to the live ones.
        EXPECT_EQ(PetSettings::load(pet.defaults), pet.settings);
    }
}

TEST(SettingsActions, WithoutLiveSettingsOrFollowersNothingBreaks)
{
    // With no liveSettings hook there is nothing to flip, so toggle returns no value instead of a
    // new state.
    SettingsActions nothing({});
    EXPECT_EQ(nothing.toggle(SettingsToggle::sounds), std::nullopt);

    PetSettings settings;
    SettingsActions::Hooks hooks;
    hooks.liveSettings = [&] { return &settings; };
    // Only liveSettings is set, so every other hook must be optional. Codex and discreet start on
    // and sounds off, giving false, false, then true and false.
    SettingsActions bare(hooks);
    EXPECT_EQ(bare.toggle(SettingsToggle::codex), false);
    EXPECT_EQ(bare.toggle(SettingsToggle::discreet), false);
    EXPECT_EQ(bare.toggle(SettingsToggle::sounds), true);
    EXPECT_EQ(bare.toggle(SettingsToggle::sounds), false);
}

TEST(SettingsActions, TheSoundLineShowsWhatWasSaved)
{
    Platform::MemoryDefaultsStore defaults;
    // The line reports the stored key, not the requested state: an empty store reads false even
    // while announcing on.
    EXPECT_EQ(SettingsActions::soundLogLine(true, &defaults), "sound: 声音 now on (pet.sounds=false)");
    defaults.set(PetSettings::Key::sounds, true);
    EXPECT_EQ(SettingsActions::soundLogLine(true, &defaults), "sound: 声音 now on (pet.sounds=true)");
    // A non-boolean stored value reads as false, as does a missing store.
    defaults.set(PetSettings::Key::sounds, "NO");
    EXPECT_EQ(SettingsActions::soundLogLine(false, &defaults), "sound: 声音 now off (pet.sounds=false)");
    EXPECT_EQ(SettingsActions::soundLogLine(false, nullptr), "sound: 声音 now off (pet.sounds=false)");
}

TEST(SettingsActions, ThePreviewPlaysTheFirstSoundEvenWithSoundsOff)
{
    Pet pet;
    auto hooks = pet.hooks();
    std::vector<std::string> played;
    // The recorder returns a fixed string so the test can see previewSound hands the player's
    // result straight back.
    hooks.playSound = [&](PupnikCore::PetSound sound, bool enabled) {
        played.push_back(std::string(sound.rawValue()) + (enabled ? " enabled" : " disabled"));
        return std::string("played(woof)");
    };
    SettingsActions actions(hooks);
    ASSERT_FALSE(pet.settings.sounds);
    // Sounds are off, yet the player is called with enabled true, and no persist or follower event
    // fires.
    EXPECT_EQ(actions.previewSound(), "played(woof)");
    EXPECT_EQ(played, std::vector<std::string> { "woof enabled" });
    EXPECT_TRUE(pet.events.empty());
    // Without a playSound hook the preview is skipped and says why.
    EXPECT_EQ(SettingsActions({}).previewSound(), "skipped(no-player)");
}
