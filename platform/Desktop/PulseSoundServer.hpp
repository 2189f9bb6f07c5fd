#pragma once

#include "platform/OutputMuteQuery.hpp"
#include "platform/WaveFile.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) through libpulse, on a
// thread of its own. Each sound is uploaded into the server's sample cache once per connection and
// played from there by name, so a sound counts as played only when the server answers that it took
// it. The names are the same from run to run, one set per user, so that a new run's upload replaces
// the last run's; an orderly end takes ours out of the cache again. The default output's mute is
// followed through the server's change events. A caller waits a moment at most for the server's
// word, and while a server keeps it waiting, later callers do not wait at all. While sounds are
// wanted, a server that is missing or lost is looked for again by itself now and then, so a server
// that comes back has the sounds before the next cue; while not, only a caller looks for it. Said
// once in the log.
class PulseSoundServer final : public OutputMuteQuery {
public:
    struct Timing {
        // How long play() and isMuted() wait for the server's answer.
        double waitSeconds { 0.25 };
        // A missing or lost server is looked for again no sooner than this.
        double retrySeconds { 5 };
        // Except after a loss: the first two looks come this soon, as a restarted server is often
        // back within a second.
        double afterLossSeconds { 1 };
    };
    using SoundId = int;

    // `address` as PULSE_SERVER takes it ("unix:/run/user/1000/pulse/native"); absent, the server
    // libpulse finds by itself. A server is never started for us, nor looked for until it is
    // wanted or asked something.
    explicit PulseSoundServer(std::optional<std::string> address = {});
    PulseSoundServer(std::optional<std::string> address, Timing timing);
    ~PulseSoundServer() override;
    PulseSoundServer(PulseSoundServer const&) = delete;
    PulseSoundServer& operator=(PulseSoundServer const&) = delete;

    struct Added {
        std::optional<SoundId> sound;
        // Why there is none, for the log.
        std::string error;
    };
    // Kept as long as the server object; uploaded now, or as soon as the server is reached.
    Added add(std::string const& fileName, WaveFile const& wave);
    Timing timing() const;
    // Wanted: the server is reached now and, whenever missing or lost, looked for by itself.
    void setWanted(bool wanted);
    // From its start; whether the server took it.
    bool play(SoundId sound);
    bool isPlaying(SoundId sound) const;
    void stop(SoundId sound);

    bool isMuted() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
