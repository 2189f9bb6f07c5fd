/*
 * Tests of a sound player that plays pet sounds through a recording fake output, with a clock the
 * test moves by hand, a mute query the test scripts and a lookup from sound to file that each test
 * can edit as it goes. Each request answers with a text such as "played(woof)" or
 * "skipped(too-soon)". The tests pin the order in which the player weighs its reasons: the enabled
 * flag wins over everything, and the cooldown shared by all sounds is checked before the mute is
 * asked. They also pin which outcomes start the cooldown. A missing or unreadable file is logged
 * once but looked for on every request. Stopping everything keeps the prepared players for reuse.
 */
#include "Pupnik/SoundPlayer.hpp"
#include "platform/testing/FakeAudioOutput.hpp"
#include "platform/testing/ManualClock.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace Pupnik;
using PupnikCore::PetSound;

namespace {

// A mute answer the test sets directly, which counts how often the player asks for it.
class ScriptedMute final : public Platform::OutputMuteQuery {
public:
    bool isMuted() override
    {
        ++asked;
        return muted;
    }
    bool muted { false };
    // Each isMuted call adds one, so a test can compare the count before and after a request to
    // prove whether that request reached the mute query.
    int asked { 0 };
};

// A player over the fake output, a clock the test moves, and sound files that exist only when named.
struct Voice {
    Platform::ManualClock clock;
    // The player owns the fake output, but the test keeps its record through this shared pointer.
    // It reads what was opened, started and stopped, and it scripts refused starts and unreadable
    // files.
    std::shared_ptr<Platform::FakeAudioOutput::Record> output = std::make_shared<Platform::FakeAudioOutput::Record>();
    std::shared_ptr<ScriptedMute> mute = std::make_shared<ScriptedMute>();
    // The lookup reads this map on every call, so erasing or adding an entry in the middle of a
    // test changes the answer to the next request.
    std::map<PetSound::Value, std::filesystem::path> files {
        { PetSound::woof, "/sounds/woof.wav" },
        { PetSound::whimper, "/sounds/whimper.wav" },
        { PetSound::yip, "/sounds/yip.wav" },
        { PetSound::snore, "/sounds/snore.wav" },
    };
    // Counts every lookup call; the missing-file test expects one per request, so a miss is never
    // remembered.
    int lookups { 0 };
    // Declared after every member it uses, so the clock, output, mute and files are built before
    // the player. The lookup captures this Voice and reads its files at each call.
    SoundPlayer player { std::make_unique<Platform::FakeAudioOutput>(output), mute, clock,
        [this](PetSound sound) -> std::optional<std::filesystem::path> {
            ++lookups;
            if (auto found = files.find(sound.value()); found != files.end())
                return found->second;
            return std::nullopt;
        } };
};

}

// Taken together, the cases put the cooldown between 0.3 and 0.4 s: a whimper 0.3 s after a woof
// is too soon, while one 0.4 s after it plays. The muted cases show that inside the cooldown the
// answer is too-soon, and only after the cooldown does the mute decide.
TEST(SoundPlayer, TheCooldownIsSharedByAllSoundsAndCheckedBeforeTheMute)
{
    struct Case {
        char const* name;
        double gap;
        bool mutedThen;
        std::string second;
    };
    for (auto const& c : std::vector<Case> {
             { "0.3 s later, another sound", 0.3, false, "skipped(too-soon)" },
             { "0.4 s later", 0.4, false, "played(whimper)" },
             { "muted, inside the cooldown", 0.3, true, "skipped(too-soon)" },
             { "muted, after the cooldown", 0.5, true, "skipped(muted)" },
         }) {
        SCOPED_TRACE(c.name);
        Voice voice;
        EXPECT_EQ(voice.player.play(PetSound::woof, true), "played(woof)");
        // The gap is measured from the first woof, which played and so started the cooldown.
        voice.clock.advance(c.gap);
        voice.mute->muted = c.mutedThen;
        // Taken after the first play, so only the second request's query is counted.
        int const askedBefore = voice.mute->asked;
        EXPECT_EQ(voice.player.play(PetSound::whimper, true), c.second);
        // Too soon answers without asking the sound server.
        EXPECT_EQ(voice.mute->asked - askedBefore, c.second == "skipped(too-soon)" ? 0 : 1);
    }
}

// Requests skipped because sound is off or muted never start the cooldown.
TEST(SoundPlayer, SkippedRequestsLeaveTheCooldownAlone)
{
    Voice voice;
    EXPECT_EQ(voice.player.play(PetSound::woof, false), "skipped(disabled)");
    voice.mute->muted = true;
    EXPECT_EQ(voice.player.play(PetSound::woof, true), "skipped(muted)");
    voice.mute->muted = false;
    // Neither counted: the very next request plays.
    EXPECT_EQ(voice.player.play(PetSound::yip, true), "played(yip)");
    // The two skipped woofs never reached the output, so only the yip was started.
    EXPECT_EQ(voice.output->started, std::vector<std::filesystem::path> { "/sounds/yip.wav" });
    // Off wins over everything, even inside the cooldown and without asking about the mute.
    int const asked = voice.mute->asked;
    EXPECT_EQ(voice.player.play(PetSound::yip, false), "skipped(disabled)");
    EXPECT_EQ(voice.mute->asked, asked);
}

// A refused start answers "failed" but still starts the cooldown: 0.1 s later a request is too
// soon, and 0.4 s after the failure one plays.
TEST(SoundPlayer, AStartTheServerRefusesFailsAndStillCountsForTheCooldown)
{
    Voice voice;
    // Makes the fake output refuse to start any sound until this is set back.
    voice.output->starts = false;
    EXPECT_EQ(voice.player.play(PetSound::snore, true), "failed(snore)");
    voice.output->starts = true;
    voice.clock.advance(0.1);
    EXPECT_EQ(voice.player.play(PetSound::snore, true), "skipped(too-soon)");
    voice.clock.advance(0.3);
    EXPECT_EQ(voice.player.play(PetSound::snore, true), "played(snore)");
}

TEST(SoundPlayer, AMissingFileIsSaidOnceAndLookedForAgainEachTime)
{
    Voice voice;
    voice.files.erase(PetSound::whimper);
    testing::internal::CaptureStderr();
    // No time passes: a missing sound does not count for the cooldown.
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(voice.player.play(PetSound::whimper, true), "missing(whimper)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Pupnik] sound: whimper.wav is not in the bundle — sounds for whimper are off\n");
    EXPECT_EQ(voice.lookups, 3);
    // Nothing was opened: a file the lookup does not find never reaches the output.
    EXPECT_TRUE(voice.output->opened.empty());
    // The other sounds are not affected, and the file is found once it is there.
    EXPECT_EQ(voice.player.play(PetSound::woof, true), "played(woof)");
    voice.files[PetSound::whimper] = "/sounds/whimper.wav";
    // Moves past the cooldown that the woof just started.
    voice.clock.advance(1);
    EXPECT_EQ(voice.player.play(PetSound::whimper, true), "played(whimper)");
}

// A file the output cannot open answers "missing" like an absent one, and the reason from the
// output is logged once.
TEST(SoundPlayer, AnUnreadableFileIsSaidOnceWithTheReason)
{
    Voice voice;
    voice.output->unreadable.insert("/sounds/yip.wav");
    testing::internal::CaptureStderr();
    EXPECT_EQ(voice.player.play(PetSound::yip, true), "missing(yip)");
    EXPECT_EQ(voice.player.play(PetSound::yip, true), "missing(yip)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Pupnik] sound: yip.wav could not be opened: not a WAV file\n");
    // Two opens for two requests: the failed open is tried again each time, and it did not start
    // the cooldown either, since no time passed between them.
    EXPECT_EQ(voice.output->opened.size(), 2u);
}

// Stopping affects only sounds still playing, and it drops none of the prepared players.
TEST(SoundPlayer, StopAllStopsWhatPlaysAndKeepsEveryPlayer)
{
    Voice voice;
    EXPECT_EQ(voice.player.play(PetSound::woof, true), "played(woof)");
    voice.clock.advance(1);
    EXPECT_EQ(voice.player.play(PetSound::yip, true), "played(yip)");
    // The woof has ended by itself; only the yip still plays.
    voice.output->playing.erase("/sounds/woof.wav");
    voice.player.stopAll();
    // Only the yip is stopped, because the woof was taken off the fake's playing set before the
    // call.
    EXPECT_EQ(voice.output->stopped, std::vector<std::filesystem::path> { "/sounds/yip.wav" });
    EXPECT_TRUE(voice.output->playing.empty());
    // The next requests reuse the prepared players: each file was opened once.
    voice.clock.advance(1);
    EXPECT_EQ(voice.player.play(PetSound::yip, true), "played(yip)");
    voice.clock.advance(1);
    EXPECT_EQ(voice.player.play(PetSound::woof, true), "played(woof)");
    // Woof and yip each played twice, yet each file appears once among the opens.
    EXPECT_EQ(voice.output->opened, (std::vector<std::filesystem::path> { "/sounds/woof.wav", "/sounds/yip.wav" }));
}

// With no mute query, the player reports the output as not muted and plays. The output here has no
// shared record, and the lookup gives the same path for every sound.
TEST(SoundPlayer, WithoutAMuteQueryTheOutputCountsAsHeard)
{
    Platform::ManualClock clock;
    SoundPlayer player(std::make_unique<Platform::FakeAudioOutput>(), nullptr, clock, [](PetSound) { return std::filesystem::path("/a.wav"); });
    EXPECT_FALSE(player.isSystemOutputMuted());
    EXPECT_EQ(player.play(PetSound::woof, true), "played(woof)");
}
