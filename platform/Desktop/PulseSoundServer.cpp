#include "platform/Desktop/PulseSoundServer.hpp"

#include "platform/Log.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <map>
#include <pulse/pulseaudio.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double value) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value)); }

std::string secondsText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// However short the retry time, a server is not looked for by itself more often than this, so that
// a retry time of 0 (every caller tries) never keeps the loop spinning.
constexpr double leastRetrySeconds = 0.1;

// Carried by each sample we upload, with a mark of the server object that uploaded it: a sample of
// the same name uploaded later by another run or connection is not ours to remove.
constexpr char const* uploaderProperty = "pupnik.uploader";

std::string randomMark()
{
    std::random_device random;
    char text[32];
    std::snprintf(text, sizeof text, "%08x%08x", unsigned(random()), unsigned(random()));
    return text;
}

// The main loop's own lock, so that a condition variable can wait on it with a deadline.
struct LoopLock {
    pa_threaded_mainloop* loop;
    void lock() { pa_threaded_mainloop_lock(loop); }
    void unlock() { pa_threaded_mainloop_unlock(loop); }
};

std::optional<pa_sample_format_t> sampleFormat(int bits)
{
    switch (bits) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return std::nullopt;
    }
}

// A play the caller waits for; it may give up before the answer comes.
struct Request {
    bool answered { false };
    bool took { false };
    bool abandoned { false };
};

}

struct PulseSoundServer::State {
    struct Sound {
        State* state { nullptr };
        std::string fileName;
        // The same in every run of one user, so that each upload replaces the last run's: one set
        // per user however many runs, and users apart.
        std::string cacheName;
        pa_sample_spec spec {};
        std::string samples;
        double seconds { 0 };
        enum class Upload { none,
            uploading,
            done } upload { Upload::none };
        pa_stream* stream { nullptr };
        std::vector<std::shared_ptr<Request>> waiting;
        bool failureLogged { false };
        uint32_t sinkInput { PA_INVALID_INDEX };
        std::optional<Clock::time_point> startedAt;
    };

    // A play handed to the server; its answer comes back with this as the user data. Operations of a
    // context that fails are dropped without an answer, so the calls are kept here to be failed then.
    struct Call {
        State* state;
        Sound* sound;
        std::shared_ptr<Request> request;
    };

    std::optional<std::string> address;
    Timing timing;
    pa_threaded_mainloop* loop { nullptr };
    std::condition_variable_any answered;

    std::string const uploader { randomMark() };

    // Everything below is guarded by the main loop's lock.
    pa_context* context { nullptr };
    bool wanted { false };
    std::optional<Clock::time_point> lastAttempt;
    // Whether the context in hand reached the server, so that its end is a loss.
    bool reached { false };
    // Looks still to come `afterLossSeconds` after the one before, rather than `retrySeconds`.
    int soonLooks { 0 };
    // Armed while the server is missing or lost.
    pa_time_event* lookAgain { nullptr };
    bool problemLogged { false };
    bool silenceLogged { false };
    std::map<SoundId, std::unique_ptr<Sound>> sounds;
    std::list<Call> calls;
    std::optional<bool> muted;
    bool muteAsked { false };
    bool muteAskAgain { false };
    // A caller has given up waiting for this server: the next ones do not wait until it answers.
    bool stalled { false };
    // Questions and removals of our samples still unanswered, at the end.
    int removing { 0 };

    pa_context_state_t contextState() const { return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED; }
    bool ready() const { return contextState() == PA_CONTEXT_READY; }
    bool lost() const { return !context || !PA_CONTEXT_IS_GOOD(contextState()); }

    std::string reason() const { return context ? pa_strerror(pa_context_errno(context)) : "no connection"; }

    void heard()
    {
        stalled = false;
        answered.notify_all();
    }

    double spacing() const { return soonLooks > 0 ? std::min(timing.afterLossSeconds, timing.retrySeconds) : timing.retrySeconds; }

    // Connects unless connected, connecting or tried too recently.
    void connect()
    {
        if (context && !lost())
            return;
        auto const now = Clock::now();
        if (lastAttempt && now - *lastAttempt < seconds(spacing())) {
            lookAgainLater();
            return;
        }
        lastAttempt = now;
        soonLooks = std::max(0, soonLooks - 1);
        reached = false;
        stalled = false;
        if (context)
            pa_context_unref(context);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Pupnik");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "pupnik");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Pupnik", properties);
        pa_proplist_free(properties);
        if (!context) {
            logProblem("could not be asked for");
            lookAgainLater();
            return;
        }
        pa_context_set_state_callback(context, &State::onContextState, this);
        if (pa_context_connect(context, address ? address->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            logProblem(reason());
            lookAgainLater();
        }
    }

    // While wanted, a missing or lost server is looked for by itself too, not only when a sound is
    // asked for: one that comes back then has the sounds in its cache before the next cue.
    void lookAgainLater()
    {
        if (lookAgain || !wanted)
            return;
        double wait = leastRetrySeconds;
        if (lastAttempt)
            wait = std::max(wait, spacing() - std::chrono::duration<double>(Clock::now() - *lastAttempt).count());
        timeval when {};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(wait * PA_USEC_PER_SEC));
        auto* api = pa_threaded_mainloop_get_api(loop);
        lookAgain = api->time_new(api, &when, &State::onLookAgain, this);
    }

    static void onLookAgain(pa_mainloop_api* api, pa_time_event* event, timeval const*, void* data)
    {
        auto& state = *static_cast<State*>(data);
        api->time_free(event);
        state.lookAgain = nullptr;
        state.connect();
    }

    void stopLooking()
    {
        if (!lookAgain)
            return;
        auto* api = pa_threaded_mainloop_get_api(loop);
        api->time_free(lookAgain);
        lookAgain = nullptr;
    }

    void logProblem(std::string const& why)
    {
        if (problemLogged)
            return;
        problemLogged = true;
        Log::line("sound: no sound server to play to (" + why + ") — the pet stays silent until one is reachable");
    }

    static void onContextState(pa_context* context, void* data)
    {
        auto& state = *static_cast<State*>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            state.reached = true;
            state.soonLooks = 0;
            pa_context_set_subscribe_callback(context, &State::onEvent, &state);
            if (auto* operation = pa_context_subscribe(context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr))
                pa_operation_unref(operation);
            state.askMute();
            for (auto& [id, sound] : state.sounds)
                state.upload(*sound);
            state.heard();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            state.logProblem(state.reason());
            // A server that restarts is often back within a second: the first looks come sooner.
            if (state.reached)
                state.soonLooks = 2;
            state.reached = false;
            state.forgetConnection();
            state.lookAgainLater();
            break;
        default:
            break;
        }
    }

    // What belonged to the connection that ended: a server met again has none of our samples, and
    // the numbers of its sink inputs are other clients' even where they match ours. Its operations
    // and streams are dropped by libpulse without an answer.
    void forgetConnection()
    {
        muted.reset();
        muteAsked = muteAskAgain = false;
        for (auto& call : calls)
            call.request->answered = true;
        calls.clear();
        for (auto& [id, sound] : sounds) {
            if (sound->stream) {
                pa_stream_set_state_callback(sound->stream, nullptr, nullptr);
                pa_stream_unref(sound->stream);
                sound->stream = nullptr;
            }
            sound->upload = Sound::Upload::none;
            sound->sinkInput = PA_INVALID_INDEX;
            sound->startedAt.reset();
            failWaiting(*sound);
        }
        answered.notify_all();
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
    {
        auto const facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<State*>(data)->askMute();
    }

    // Mute: the server's default sink, then that sink's mute and volume. One question at a time;
    // changes meanwhile ask once more when it is answered.
    void askMute()
    {
        if (muteAsked) {
            muteAskAgain = true;
            return;
        }
        auto* operation = pa_context_get_server_info(context, &State::onServerInfo, this);
        if (!operation)
            return;
        muteAsked = true;
        pa_operation_unref(operation);
    }

    void mutedIs(bool value)
    {
        muted = value;
        muteAsked = false;
        heard();
        if (muteAskAgain) {
            muteAskAgain = false;
            askMute();
        }
    }

    static void onServerInfo(pa_context* context, pa_server_info const* info, void* data)
    {
        auto& state = *static_cast<State*>(data);
        // No default output: nothing is muted.
        if (!info || !info->default_sink_name || !*info->default_sink_name)
            return state.mutedIs(false);
        auto* operation = pa_context_get_sink_info_by_name(context, info->default_sink_name, &State::onSinkInfo, data);
        if (!operation)
            return state.mutedIs(false);
        pa_operation_unref(operation);
    }

    static void onSinkInfo(pa_context*, pa_sink_info const* info, int last, void* data)
    {
        auto& state = *static_cast<State*>(data);
        if (info) {
            // Silent below a ten-thousandth of the full volume on every channel.
            bool const silent = pa_cvolume_max(&info->volume) <= pa_volume_t(PA_VOLUME_NORM * 0.0001);
            state.muted = info->mute || silent;
        }
        if (last != 0)
            state.mutedIs(last > 0 && state.muted.value_or(false));
    }

    void upload(Sound& sound)
    {
        if (sound.upload != Sound::Upload::none || !ready())
            return;
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, uploaderProperty, uploader.c_str());
        sound.stream = pa_stream_new_with_proplist(context, sound.cacheName.c_str(), &sound.spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!sound.stream) {
            failed(sound, reason());
            return;
        }
        pa_stream_set_state_callback(sound.stream, &State::onUploadState, &sound);
        if (pa_stream_connect_upload(sound.stream, sound.samples.size()) < 0) {
            failed(sound, reason());
            pa_stream_unref(sound.stream);
            sound.stream = nullptr;
            return;
        }
        sound.upload = Sound::Upload::uploading;
    }

    static void onUploadState(pa_stream* stream, void* data)
    {
        auto& sound = *static_cast<Sound*>(data);
        auto& state = *sound.state;
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (pa_stream_write(stream, sound.samples.data(), sound.samples.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0
                || pa_stream_finish_upload(stream) < 0)
                pa_stream_disconnect(stream);
            break;
        case PA_STREAM_TERMINATED:
        case PA_STREAM_FAILED: {
            // Finished, failed or cut off with the connection: the stream is done with either way.
            bool const done = pa_stream_get_state(stream) == PA_STREAM_TERMINATED && state.ready();
            if (!done && state.ready())
                state.failed(sound, state.reason());
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            sound.stream = nullptr;
            sound.upload = done ? Sound::Upload::done : Sound::Upload::none;
            if (done) {
                auto waiting = std::move(sound.waiting);
                sound.waiting.clear();
                for (auto& request : waiting)
                    state.start(sound, request);
            } else {
                state.failWaiting(sound);
            }
            break;
        }
        default:
            break;
        }
    }

    void start(Sound& sound, std::shared_ptr<Request> const& request)
    {
        if (request->abandoned)
            return;
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        pa_proplist_sets(properties, PA_PROP_EVENT_ID, sound.cacheName.c_str());
        auto& call = calls.emplace_back(Call { this, &sound, request });
        auto* operation = pa_context_play_sample_with_proplist(context, sound.cacheName.c_str(), nullptr, PA_VOLUME_NORM, properties, &State::onPlayed, &call);
        pa_proplist_free(properties);
        if (!operation) {
            failed(sound, reason());
            forget(&call);
            answer(*request, false);
            return;
        }
        pa_operation_unref(operation);
    }

    static void onPlayed(pa_context* context, uint32_t sinkInput, void* data)
    {
        auto& call = *static_cast<Call*>(data);
        auto& state = *call.state;
        auto& sound = *call.sound;
        auto request = call.request;
        bool const took = sinkInput != PA_INVALID_INDEX;
        if (took) {
            sound.sinkInput = sinkInput;
            sound.startedAt = Clock::now();
        } else {
            // Gone from the cache (another client removed it, or the server's cache was emptied):
            // uploaded again for the next time.
            if (pa_context_errno(context) == PA_ERR_NOENTITY)
                sound.upload = Sound::Upload::none;
            state.failed(sound, state.reason());
        }
        state.forget(&call);
        state.answer(*request, took);
        state.upload(sound);
    }

    void forget(Call const* call)
    {
        calls.remove_if([call](Call const& kept) { return &kept == call; });
    }

    void answer(Request& request, bool took)
    {
        request.answered = true;
        request.took = took;
        heard();
    }

    void failed(Sound& sound, std::string const& why)
    {
        if (sound.failureLogged)
            return;
        sound.failureLogged = true;
        Log::line("sound: " + sound.fileName + " could not be played: " + why);
    }

    void failWaiting(Sound& sound)
    {
        for (auto& request : sound.waiting)
            request->answered = true;
        sound.waiting.clear();
        answered.notify_all();
    }

    // Waits for `done` until the deadline, unless the server already kept a caller waiting in vain.
    template<typename Done>
    bool waitFor(Done done)
    {
        if (done())
            return true;
        if (stalled)
            return false;
        LoopLock lock { loop };
        if (answered.wait_for(lock, seconds(timing.waitSeconds), done))
            return true;
        stalled = true;
        logSilence();
        return false;
    }

    // Takes the samples this object uploaded out of the server's cache, unless another has uploaded
    // one under the same name since; waits a moment at most.
    void removeOurSamples()
    {
        if (!ready() || stalled)
            return;
        for (auto& [id, sound] : sounds)
            if (sound->upload == Sound::Upload::done)
                if (auto* operation = pa_context_get_sample_info_by_name(context, sound->cacheName.c_str(), &State::onSampleInfo, this)) {
                    ++removing;
                    pa_operation_unref(operation);
                }
        LoopLock lock { loop };
        answered.wait_for(lock, seconds(timing.waitSeconds), [this] { return removing == 0 || lost(); });
    }

    static void onSampleInfo(pa_context* context, pa_sample_info const* info, int last, void* data)
    {
        auto& state = *static_cast<State*>(data);
        if (info && info->name && info->proplist) {
            char const* uploader = pa_proplist_gets(info->proplist, uploaderProperty);
            if (uploader && state.uploader == uploader)
                if (auto* operation = pa_context_remove_sample(context, info->name, &State::onRemoved, data)) {
                    ++state.removing;
                    pa_operation_unref(operation);
                }
        }
        if (last != 0)
            state.oneRemoved();
    }

    static void onRemoved(pa_context*, int, void* data) { static_cast<State*>(data)->oneRemoved(); }

    void oneRemoved()
    {
        --removing;
        answered.notify_all();
    }

    // Said once, with how far the server came: libpulse itself never gives up on a server that
    // keeps quiet.
    void logSilence()
    {
        if (silenceLogged)
            return;
        silenceLogged = true;
        std::string what = "the sound server has not answered";
        if (contextState() == PA_CONTEXT_CONNECTING)
            what = "the sound server has not taken the connection";
        else if (!ready())
            what = "the sound server took the connection but has not answered";
        Log::line("sound: " + what + " in " + secondsText(timing.waitSeconds) + " s — the pet stays silent until it does");
    }
};

PulseSoundServer::PulseSoundServer(std::optional<std::string> address)
    : PulseSoundServer(std::move(address), Timing {})
{
}

PulseSoundServer::PulseSoundServer(std::optional<std::string> address, Timing timing)
    : m_state(std::make_unique<State>())
{
    auto& state = *m_state;
    state.address = std::move(address);
    state.timing = timing;
    state.loop = pa_threaded_mainloop_new();
    if (!state.loop) {
        state.logProblem("out of memory");
        return;
    }
    pa_threaded_mainloop_set_name(state.loop, "pupnik-sound");
    if (pa_threaded_mainloop_start(state.loop) < 0) {
        pa_threaded_mainloop_free(state.loop);
        state.loop = nullptr;
        state.logProblem("no thread for it");
        return;
    }
}

PulseSoundServer::~PulseSoundServer()
{
    auto& state = *m_state;
    if (!state.loop)
        return;
    pa_threaded_mainloop_lock(state.loop);
    state.wanted = false;
    state.stopLooking();
    state.removeOurSamples();
    if (state.context) {
        // Our own leaving is not a lost server.
        pa_context_set_state_callback(state.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
        pa_context_disconnect(state.context);
    }
    pa_threaded_mainloop_unlock(state.loop);
    pa_threaded_mainloop_stop(state.loop);
    if (state.context)
        pa_context_unref(state.context);
    for (auto& [id, sound] : state.sounds)
        if (sound->stream) {
            pa_stream_set_state_callback(sound->stream, nullptr, nullptr);
            pa_stream_unref(sound->stream);
        }
    pa_threaded_mainloop_free(state.loop);
}

PulseSoundServer::Added PulseSoundServer::add(std::string const& fileName, WaveFile const& wave)
{
    auto const format = sampleFormat(wave.bitsPerSample);
    pa_sample_spec spec { format.value_or(PA_SAMPLE_INVALID), uint32_t(wave.sampleRate), uint8_t(wave.channels) };
    if (!format || wave.channels <= 0 || wave.channels > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&spec))
        return { std::nullopt, "a sample format the sound server does not take" };
    if (wave.samples.empty())
        return { std::nullopt, "no samples" };
    auto& state = *m_state;
    if (!state.loop)
        return { std::nullopt, "no sound server" };
    auto sound = std::make_unique<State::Sound>();
    sound->state = &state;
    sound->fileName = fileName;
    sound->spec = spec;
    sound->samples = wave.samples;
    sound->seconds = double(wave.samples.size()) / double(pa_frame_size(&spec)) / double(wave.sampleRate);
    pa_threaded_mainloop_lock(state.loop);
    SoundId const id = state.sounds.empty() ? 1 : state.sounds.rbegin()->first + 1;
    // Two sounds of one file name in one object are told apart.
    std::string const name = "pupnik-" + std::to_string(::getuid()) + "-" + fileName;
    sound->cacheName = name;
    for (int n = id; std::any_of(state.sounds.begin(), state.sounds.end(), [&](auto const& kept) { return kept.second->cacheName == sound->cacheName; }); ++n)
        sound->cacheName = name + "-" + std::to_string(n);
    auto& kept = *state.sounds.emplace(id, std::move(sound)).first->second;
    state.upload(kept);
    pa_threaded_mainloop_unlock(state.loop);
    return { id, {} };
}

PulseSoundServer::Timing PulseSoundServer::timing() const { return m_state->timing; }

void PulseSoundServer::setWanted(bool wanted)
{
    auto& state = *m_state;
    if (!state.loop)
        return;
    pa_threaded_mainloop_lock(state.loop);
    state.wanted = wanted;
    if (wanted)
        // Reaching the server may take a moment: begun now, not on the first sound's clock.
        state.connect();
    else
        state.stopLooking();
    pa_threaded_mainloop_unlock(state.loop);
}

bool PulseSoundServer::play(SoundId id)
{
    auto& state = *m_state;
    if (!state.loop)
        return false;
    pa_threaded_mainloop_lock(state.loop);
    state.connect();
    auto found = state.sounds.find(id);
    auto request = std::make_shared<Request>();
    if (found != state.sounds.end() && !state.lost()) {
        auto& sound = *found->second;
        if (state.ready() && sound.upload == State::Sound::Upload::done) {
            state.start(sound, request);
        } else {
            // Played once the server is reached and has the sound, if the caller still waits then.
            sound.waiting.push_back(request);
            state.upload(sound);
        }
    } else {
        request->answered = true;
    }
    state.waitFor([&] { return request->answered; });
    request->abandoned = true;
    bool const took = request->answered && request->took;
    pa_threaded_mainloop_unlock(state.loop);
    return took;
}

bool PulseSoundServer::isPlaying(SoundId id) const
{
    auto& state = *m_state;
    if (!state.loop)
        return false;
    pa_threaded_mainloop_lock(state.loop);
    bool playing = false;
    if (auto found = state.sounds.find(id); found != state.sounds.end()) {
        auto const& sound = *found->second;
        playing = sound.startedAt && Clock::now() - *sound.startedAt < seconds(sound.seconds);
    }
    pa_threaded_mainloop_unlock(state.loop);
    return playing;
}

void PulseSoundServer::stop(SoundId id)
{
    auto& state = *m_state;
    if (!state.loop)
        return;
    pa_threaded_mainloop_lock(state.loop);
    if (auto found = state.sounds.find(id); found != state.sounds.end()) {
        auto& sound = *found->second;
        if (sound.sinkInput != PA_INVALID_INDEX && state.ready())
            if (auto* operation = pa_context_kill_sink_input(state.context, sound.sinkInput, nullptr, nullptr))
                pa_operation_unref(operation);
        sound.sinkInput = PA_INVALID_INDEX;
        sound.startedAt.reset();
    }
    pa_threaded_mainloop_unlock(state.loop);
}

bool PulseSoundServer::isMuted()
{
    auto& state = *m_state;
    if (!state.loop)
        return false;
    pa_threaded_mainloop_lock(state.loop);
    state.connect();
    state.waitFor([&] { return state.muted.has_value() || state.lost(); });
    bool const muted = state.muted.value_or(false);
    pa_threaded_mainloop_unlock(state.loop);
    return muted;
}

}
