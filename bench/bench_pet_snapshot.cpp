// The publisher's road for one tick that publishes (map, throttle, encode into the record) and the
// follower's road for one poll of the local record store (read the file, decode the snapshot).
#include "PawletKit/tests/TestSupport.hpp"
#include "app-core/PublishThrottle.hpp"
#include "app-core/SnapshotMapper.hpp"
#include "platform/Cloud/LocalCloudDatabase.hpp"
#include "shared/CloudKitTransport.hpp"

#include <benchmark/benchmark.h>

using namespace PawletShared;

namespace {

// A walking, hungry state with three busy sessions, both quota windows and two sources with their
// own counts and quotas, so the mapping and the record carry per-source fields.
PawletKit::PawletState busyState()
{
    PawletKit::PawletState state;
    state.gait = PawletKit::Gait::walk;
    state.mood = PawletKit::Mood::hungry;
    state.intensity = 0.62;
    state.busySessions = 3;
    state.quota = { 71.5, PawletKit::Date::fromSeconds(1'772'470'000.5), 33, PawletKit::Date::fromSeconds(1'772'900'000) };
    state.sourceCounts = { { "claude", 2 }, { "codex", 1 } };
    state.quotaBySource = { { "claude", state.quota }, { "codex", { 12, std::nullopt, 40, std::nullopt } } };
    return state;
}

void BM_MapThrottleAndBuildRecord(benchmark::State& state)
{
    auto engineState = busyState();
    // Each iteration adds 0.25 seconds, so every snapshot carries a later time than the one
    // before.
    double now = 1'772'460'000;
    for (auto _ : state) {
        // A new throttle each iteration, so no history from an earlier iteration can change its
        // decision.
        PupnikCore::PublishThrottle throttle;
        auto snapshot = PupnikCore::SnapshotMapper::map(engineState, PawletKit::Date::fromSeconds(now += 0.25));
        auto reason = throttle.decide(snapshot, snapshot.updatedAt);
        auto record = CloudKitTransport::record(snapshot);
        benchmark::DoNotOptimize(reason);
        benchmark::DoNotOptimize(record.fields.size());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FetchAndDecodeFromLocalStore(benchmark::State& state)
{
    TestSupport::TemporaryDirectory home;
    // The local database keeps its records under the temporary home, away from the user's real
    // files.
    Platform::LocalCloudDatabase database(home.path() / "cloud" / "iCloud.com.ardlow.tailbase");
    auto snapshot = PupnikCore::SnapshotMapper::map(busyState(), PawletKit::Date::fromSeconds(1'772'460'000));
    // Saved once before the loop with an empty completion, so the loop measures only the fetch and
    // the decode.
    database.save(CloudKitTransport::record(snapshot), Platform::CloudSavePolicy::changedKeys, [](Platform::CloudSaveOutcome) {});
    for (auto _ : state) {
        database.fetch("current", [&](std::optional<Platform::CloudRecord> record, std::optional<Platform::CloudError>) {
            // Decodes only when the fetch returned a record; on an error, decoded stays empty.
            auto decoded = record ? CloudKitTransport::snapshot(*record) : std::nullopt;
            benchmark::DoNotOptimize(decoded);
        });
    }
    state.SetItemsProcessed(state.iterations());
}

}

BENCHMARK(BM_MapThrottleAndBuildRecord);
BENCHMARK(BM_FetchAndDecodeFromLocalStore);
