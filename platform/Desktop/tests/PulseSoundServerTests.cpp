#include "PawletKit/tests/TestSupport.hpp"
#include "platform/Desktop/PulseSoundServer.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// A tenth of a second of a quiet tone, as the pet's files hold it.
WaveFile tone()
{
    WaveFile wave;
    wave.channels = 1;
    wave.sampleRate = 44100;
    wave.bitsPerSample = 16;
    wave.samples.assign(2 * 4410, '\x10');
    return wave;
}

sockaddr_un socketAddress(fs::path const& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// A sound server that takes connections and never says a word.
class SilentServer {
public:
    explicit SilentServer(fs::path path)
        : m_path(std::move(path))
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = socketAddress(m_path);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_socket, 8), 0);
    }
    ~SilentServer() { ::close(m_socket); }
    std::string address() const { return "unix:" + m_path.string(); }

private:
    fs::path m_path;
    int m_socket { -1 };
};

double secondsSince(std::chrono::steady_clock::time_point start) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

}

// A server that hangs costs one caller one short wait: the first question waits its moment and is
// answered "not muted" / "not played", the next ones are answered at once.
TEST(PulseSoundServer, ACallerWaitsAMomentAtMostForAServerThatHangs)
{
    TestSupport::TemporaryDirectory folder;
    SilentServer silent(folder.path() / "native");
    struct Case {
        char const* question;
        std::function<bool(PulseSoundServer&, PulseSoundServer::SoundId)> ask;
    };
    for (auto const &c : std::vector<Case> {
             { "isMuted", [](PulseSoundServer&server, PulseSoundServer::SoundId) { return server.isMuted(); } },
             { "play", [](PulseSoundServer&server, PulseSoundServer::SoundId sound) { return server.play(sound); } },
         }) {
        SCOPED_TRACE(c.question);
        PulseSoundServer server(silent.address(), { .waitSeconds = 0.25, .retrySeconds = 60 });
        auto const sound = server.add("tone.wav", tone()).sound;
        ASSERT_TRUE(sound);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.ask(server, *sound));
        // The moment is a quarter of a second; the rest is room for a loaded machine.
        EXPECT_LT(secondsSince(start), 1.5);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(server.isMuted());
            EXPECT_FALSE(server.play(*sound));
        }
        EXPECT_LT(secondsSince(start), 1.5);
    }
}

// The server keeps quiet after taking the connection: the caller that gives up waiting leaves one
// line of ours that says so, however many ask after it.
TEST(PulseSoundServer, AServerThatTakesTheConnectionAndNeverAnswersIsSaidOnce)
{
    TestSupport::TemporaryDirectory folder;
    SilentServer silent(folder.path() / "native");
    testing::internal::CaptureStderr();
    {
        PulseSoundServer server(silent.address(), { .waitSeconds = 0.25, .retrySeconds = 60 });
        auto const sound = server.add("tone.wav", tone()).sound;
        ASSERT_TRUE(sound);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(server.isMuted());
            EXPECT_FALSE(server.play(*sound));
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "[Pupnik] sound: the sound server took the connection but has not answered in 0.25 s — the pet stays silent until it does\n");
}

// What the app runs with (it gives no timing of its own): a caller waits a quarter of a second at
// most, and a missing server is looked for again every 5 s, a lost one a second apart at first.
TEST(PulseSoundServer, WaitsAQuarterOfASecondAndLooksForTheServerEveryFiveSecondsUnlessToldOtherwise)
{
    PulseSoundServer const server(std::string("unix:/nonexistent/native"));
    EXPECT_EQ(server.timing().waitSeconds, 0.25);
    EXPECT_EQ(server.timing().retrySeconds, 5);
    EXPECT_EQ(server.timing().afterLossSeconds, 1);
}

// Nothing listens where the server should be: nothing plays, nothing is muted, no caller waits, and
// one line of ours says why, however often it is asked.
TEST(PulseSoundServer, WithoutAServerSaysSoOnceAndAnswersAtOnce)
{
    TestSupport::TemporaryDirectory folder;
    testing::internal::CaptureStderr();
    {
        PulseSoundServer server("unix:" + (folder.path() / "nobody").string(), { .waitSeconds = 2, .retrySeconds = 0 });
        auto const sound = server.add("tone.wav", tone()).sound;
        ASSERT_TRUE(sound);
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(server.play(*sound));
            EXPECT_FALSE(server.isPlaying(*sound));
            EXPECT_FALSE(server.isMuted());
        }
        EXPECT_LT(secondsSince(start), 1.5);
    }
    auto const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("[Pupnik] sound: no sound server to play to (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(PulseSoundServer, RefusesWhatTheServerCannotPlay)
{
    PulseSoundServer server(std::string("unix:/nonexistent/native"));
    struct Case {
        char const* name;
        int channels;
        int bits;
        size_t bytes;
    };
    for (auto const& c : std::vector<Case> {
             { "24-bit", 1, 24, 6 },
             { "no channels", 0, 16, 4 },
             { "too many channels", 64, 16, 128 },
             { "no samples", 1, 16, 0 },
         }) {
        auto wave = tone();
        wave.channels = c.channels;
        wave.bitsPerSample = c.bits;
        wave.samples.assign(c.bytes, '\0');
        auto const added = server.add("odd.wav", wave);
        EXPECT_FALSE(added.sound) << c.name;
        EXPECT_FALSE(added.error.empty()) << c.name;
    }
}

namespace {

// A program the test starts and ends; it inherits the test's environment unless given one.
class Child {
public:
    Child(std::vector<std::string> const& arguments, std::optional<std::vector<std::string>> const& environment = {}, char const* input = nullptr)
    {
        // Made before the fork: the child only execs.
        auto pointers = [](std::vector<std::string> const& texts) {
            std::vector<char*> list;
            for (auto const& text : texts)
                list.push_back(const_cast<char*>(text.c_str()));
            list.push_back(nullptr);
            return list;
        };
        auto argv = pointers(arguments);
        auto envp = pointers(environment.value_or(std::vector<std::string> {}));
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its warnings (run as root, no D-Bus) are not the test's.
            int const quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            if (input)
                ::dup2(::open(input, O_RDONLY), 0);
            if (environment)
                ::execvpe(argv[0], argv.data(), envp.data());
            else
                ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() { end(SIGTERM); }
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;

    // Signals it unless it has been waited for already, then waits for it.
    void end(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid { -1 };
};

// A PulseAudio server of the test's own with one null sink, "test", the default output.
class PrivateServer {
public:
    // Without shared memory, whose descriptors a client and the server hand each other beside the
    // bytes, everything between them travels in the bytes (for a relay that passes only those).
    explicit PrivateServer(bool sharedMemory = true)
        : m_sharedMemory(sharedMemory)
    {
        start();
    }

    // Killed, as a crashing server goes, and a new one started on the same socket.
    void restart()
    {
        m_server->end(SIGKILL);
        start();
    }

    std::string address() const { return "unix:" + socket().string(); }
    std::filesystem::path socket() const { return m_folder.path() / "native"; }
    // pactl against this server; whether it succeeded.
    bool answers(std::string const& arguments) const { return run(arguments).has_value(); }
    std::optional<std::string> run(std::string const& arguments) const
    {
        auto const output = m_folder.path() / "pactl.out";
        std::string const command = "PULSE_SERVER='" + address() + "' pactl " + arguments + " >'" + output.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        return TestSupport::readFile(output);
    }

private:
    void start()
    {
        std::vector<std::string> environment { "PULSE_RUNTIME_PATH=" + m_folder.path().string(), "PULSE_STATE_PATH=" + m_folder.path().string(),
            "HOME=" + m_folder.path().string() };
        if (char const* path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        std::vector<std::string> arguments { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
            "module-null-sink sink_name=test rate=44100 channels=1", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket().string() };
        if (!m_sharedMemory)
            arguments.push_back("--disable-shm=yes");
        m_server = std::make_unique<Child>(arguments, environment);
        for (int i = 0; i < 2000 && !answers("info"); ++i)
            ::usleep(10'000);
        EXPECT_TRUE(answers("info")) << "the private sound server did not start (is pulseaudio installed?)";
    }

    bool m_sharedMemory;
    TestSupport::TemporaryDirectory m_folder;
    std::unique_ptr<Child> m_server;
};

template<typename Condition>
bool within(double seconds, Condition condition)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(20'000);
    }
    return true;
}

bool cached(PrivateServer const& server, std::string const& fileName) { return server.run("list samples short").value_or("").find(fileName) != std::string::npos; }

}

// Played means the server took it: a sound gone from the server's cache is refused with the
// server's reason, said once, and sent again for the next time.
TEST(PulseSoundServer, PlaysFromTheServersCacheAndSaysPlayedOnlyWhenTheServerTookIt)
{
    PrivateServer private_;
    // Room for a loaded machine: a wait that ends early would read as a refusal.
    PulseSoundServer server(private_.address(), { .waitSeconds = 10, .retrySeconds = 5 });
    auto const sound = server.add("tone.wav", tone()).sound;
    ASSERT_TRUE(sound);
    EXPECT_TRUE(server.play(*sound));
    EXPECT_TRUE(server.isPlaying(*sound));
    auto const samples = private_.run("list samples short").value_or("");
    auto const name = samples.substr(samples.find('\t') + 1, samples.find('\t', samples.find('\t') + 1) - samples.find('\t') - 1);
    ASSERT_NE(name.find("tone.wav"), std::string::npos) << samples;

    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(private_.answers("remove-sample " + name));
        EXPECT_FALSE(server.play(*sound)) << round;
        EXPECT_TRUE(within(10, [&] { return server.play(*sound); })) << round;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Pupnik] sound: tone.wav could not be played: No such entity\n");
}

TEST(PulseSoundServer, FollowsTheMuteAndVolumeOfTheDefaultOutput)
{
    PrivateServer private_;
    PulseSoundServer server(private_.address(), { .waitSeconds = 10, .retrySeconds = 5 });
    EXPECT_FALSE(server.isMuted());
    struct Case {
        char const* change;
        bool muted;
    };
    for (auto const& c : std::vector<Case> {
             { "set-sink-mute test 1", true },
             { "set-sink-mute test 0", false },
             { "set-sink-volume test 0", true },
             // 0.0002 of the full volume is not silent.
             { "set-sink-volume test 13", false },
             { "set-sink-volume test 6", true },
             { "set-sink-volume test 65536", false },
         }) {
        ASSERT_TRUE(private_.answers(c.change)) << c.change;
        EXPECT_TRUE(within(10, [&] { return server.isMuted() == c.muted; })) << c.change;
    }
}

// A server that goes away and comes back is a new server: the sounds are sent to it again by
// themselves, before anybody asks, and the first cue after its return plays. What was playing on the
// old server is not mistaken for the new one's sink input of the same number.
TEST(PulseSoundServer, AServerThatComesBackHasTheSoundsBeforeTheNextCue)
{
    PrivateServer private_;
    PulseSoundServer server(private_.address(), { .waitSeconds = 10, .retrySeconds = 0.2 });
    server.setWanted(true);
    auto const sound = server.add("tone.wav", tone()).sound;
    ASSERT_TRUE(sound);
    EXPECT_TRUE(server.play(*sound));

    testing::internal::CaptureStderr();
    private_.restart();
    EXPECT_TRUE(within(10, [&] { return cached(private_, "tone.wav"); })) << "the sound is not in the new server's cache";
    // Another client's stream, the new server's first sink input, as our sound was the old one's.
    Child pacat({ "pacat", "--server=" + private_.address(), "--client-name=stranger" }, {}, "/dev/zero");
    // One line per sink input, each led by its number.
    auto const inputs = [&] { return "\n" + private_.run("list sink-inputs short").value_or(""); };
    ASSERT_TRUE(within(10, [&] { return inputs().size() > 1; })) << "pacat does not play";
    auto const strangersInput = inputs().substr(0, inputs().find('\t') + 1);
    server.stop(*sound);
    EXPECT_TRUE(server.play(*sound));
    // The server answered the play after whatever stop asked of it.
    EXPECT_NE(inputs().find(strangersInput), std::string::npos) << "the other client's stream was stopped:" << inputs();
    auto const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("could not be played"), std::string::npos) << said;
}

// A cue the moment the server is back may find the new connection still being made or the sound on
// its way to the server: it waits for them, within its bound, and plays.
TEST(PulseSoundServer, ACueRightAfterTheServerComesBackWaitsForTheSoundsUpload)
{
    PrivateServer private_;
    // Every cue may look for the server.
    PulseSoundServer server(private_.address(), { .waitSeconds = 10, .retrySeconds = 0 });
    auto const sound = server.add("tone.wav", tone()).sound;
    ASSERT_TRUE(sound);
    EXPECT_TRUE(server.play(*sound));

    testing::internal::CaptureStderr();
    private_.restart();
    EXPECT_TRUE(server.play(*sound));
    auto const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("could not be played"), std::string::npos) << said;
}

namespace {

// Stands between one client and the server and passes their bytes on. Told to hold, it keeps back
// what the client sends, and the test decides when each of the client's packets reaches the server.
class Relay {
public:
    Relay(fs::path const& path, fs::path const& server)
        : m_path(path)
        , m_server(server)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = socketAddress(m_path);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        EXPECT_EQ(::pipe2(m_wake, O_CLOEXEC), 0);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        m_stopping = true;
        wake();
        m_thread.join();
        for (int fd : { m_listener, m_wake[0], m_wake[1], m_client.load(), m_upstream })
            if (fd >= 0)
                ::close(fd);
    }
    Relay(Relay const&) = delete;
    Relay& operator=(Relay const&) = delete;

    std::string address() const { return "unix:" + m_path.string(); }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        wake();
    }
    // Whether the client has sent something that waits, within the time.
    bool clientSpeaks(double seconds) const
    {
        pollfd client { m_client.load(), POLLIN, 0 };
        return client.fd >= 0 && ::poll(&client, 1, int(seconds * 1000)) == 1;
    }
    // One whole packet of the client's to the server: its descriptor (five 32-bit words, the first
    // its length) and what follows.
    bool passOne()
    {
        std::lock_guard lock(m_mutex);
        std::string packet(20, '\0');
        if (!readFully(m_client, packet.data(), packet.size()))
            return false;
        uint32_t length = 0;
        std::memcpy(&length, packet.data(), sizeof length);
        packet.resize(20 + ntohl(length));
        return readFully(m_client, packet.data() + 20, packet.size() - 20) && writeFully(m_upstream, packet.data(), packet.size());
    }
    // Bytes handed to the client so far.
    size_t toClient() const { return m_toClient; }

private:
    void wake() { [[maybe_unused]] auto _ = ::write(m_wake[1], "x", 1); }
    static bool readFully(int fd, char* into, size_t size)
    {
        for (size_t done = 0; done < size;) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, 10'000) != 1)
                return false;
            auto const got = ::read(fd, into + done, size - done);
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    }
    static bool writeFully(int fd, char const* from, size_t size)
    {
        for (size_t done = 0; done < size;) {
            auto const put = ::write(fd, from + done, size - done);
            if (put <= 0)
                return false;
            done += size_t(put);
        }
        return true;
    }
    void run()
    {
        pollfd waiting[2] { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(waiting, 2, -1) < 1 || m_stopping)
            return;
        m_upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = socketAddress(m_server);
        if (::connect(m_upstream, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
            return;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[65536];
        while (!m_stopping) {
            bool held;
            {
                std::lock_guard lock(m_mutex);
                held = m_held;
            }
            pollfd ready[3] { { m_wake[0], POLLIN, 0 }, { m_upstream, POLLIN, 0 }, { held ? -1 : m_client.load(), POLLIN, 0 } };
            if (::poll(ready, 3, -1) < 1)
                continue;
            if (ready[0].revents) {
                [[maybe_unused]] auto _ = ::read(m_wake[0], buffer, sizeof buffer);
            }
            if (ready[1].revents) {
                auto const got = ::read(m_upstream, buffer, sizeof buffer);
                if (got <= 0 || !writeFully(m_client, buffer, size_t(got)))
                    return;
                m_toClient += size_t(got);
            }
            if (ready[2].revents) {
                std::lock_guard lock(m_mutex);
                if (m_held)
                    continue;
                auto const got = ::read(m_client, buffer, sizeof buffer);
                if (got <= 0 || !writeFully(m_upstream, buffer, size_t(got)))
                    return;
            }
        }
    }

    fs::path m_path;
    fs::path m_server;
    int m_listener { -1 };
    int m_wake[2] { -1, -1 };
    int m_upstream { -1 };
    std::atomic<int> m_client { -1 };
    std::atomic<size_t> m_toClient { 0 };
    std::atomic<bool> m_stopping { false };
    std::mutex m_mutex;
    bool m_held { false };
    std::thread m_thread;
};

}

// The mute takes two questions (which output is the default, then how that output is). When the
// default output changes after the first was answered and before the second is, the answer is about
// the output that was the default: the change must be asked about again.
TEST(PulseSoundServer, AChangeWhileTheMuteIsAskedIsAskedAboutAgain)
{
    PrivateServer private_(false);
    ASSERT_TRUE(private_.answers("load-module module-null-sink sink_name=quiet rate=44100 channels=1"));
    ASSERT_TRUE(private_.answers("set-sink-mute quiet 1"));
    ASSERT_TRUE(private_.answers("set-default-sink test"));
    TestSupport::TemporaryDirectory folder;
    Relay relay(folder.path() / "relay", private_.socket());
    PulseSoundServer server(relay.address(), { .waitSeconds = 10, .retrySeconds = 5 });
    EXPECT_FALSE(server.isMuted());

    relay.hold();
    // A change of the default output's volume, and the client asks which output is the default...
    ASSERT_TRUE(private_.answers("set-sink-volume test 60000"));
    ASSERT_TRUE(relay.clientSpeaks(10)) << "no question after a change";
    ASSERT_TRUE(relay.passOne());
    // ... and, told "test", how test is. While that question waits, "quiet" becomes the default.
    ASSERT_TRUE(relay.clientSpeaks(10)) << "no second question";
    auto const before = relay.toClient();
    ASSERT_TRUE(private_.answers("set-default-sink quiet"));
    ASSERT_TRUE(within(10, [&] { return relay.toClient() > before; })) << "the change was not announced";
    relay.release();
    EXPECT_TRUE(within(10, [&] { return server.isMuted(); }));
}

namespace {

// The names of the samples in the server's cache that end in `fileName`.
std::vector<std::string> samplesNamed(PrivateServer const& server, std::string const& fileName)
{
    // One line per sample: its number, its name, then its format.
    std::vector<std::string> names;
    std::istringstream lines(server.run("list samples short").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        auto const from = line.find('\t') + 1;
        auto const name = line.substr(from, line.find('\t', from) - from);
        if (name.ends_with(fileName))
            names.push_back(name);
    }
    return names;
}

// The path a client is given for the server, a link that the test turns to another socket.
void pointTo(fs::path const& link, fs::path const& target)
{
    auto const next = link.string() + ".next";
    fs::remove(next);
    fs::create_symlink(target, next);
    fs::rename(next, link);
}

std::string ourName(std::string const& fileName) { return "pupnik-" + std::to_string(::getuid()) + "-" + fileName; }

// A run in a process of its own that plays the tone and is then killed, so nothing of it is tidied.
bool runKilledAfterPlaying(std::string const& address)
{
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::execl(PUPNIK_KILLED_SOUND_RUN, PUPNIK_KILLED_SOUND_RUN, address.c_str(), "tone.wav", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}

// Each run uploads under the same names, so however many runs end without tidying, the server's cache
// holds one set of ours; a run's connection cut and made again adds none. An orderly end takes ours out.
TEST(PulseSoundServer, RunsOfOneUserLeaveOneSetInTheServersCacheAndAnOrderlyEndNone)
{
    // Without shared memory, for the relay.
    PrivateServer private_(false);
    for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(runKilledAfterPlaying(private_.address())) << "run " << run << " did not play";
    EXPECT_EQ(samplesNamed(private_, "tone.wav"), std::vector<std::string> { ourName("tone.wav") });

    {
        // The first connection goes through a relay, the next one straight to the server.
        TestSupport::TemporaryDirectory folder;
        auto relay = std::make_unique<Relay>(folder.path() / "relay", private_.socket());
        auto const door = folder.path() / "door";
        pointTo(door, folder.path() / "relay");
        PulseSoundServer server("unix:" + door.string(), { .waitSeconds = 10, .retrySeconds = 0.2 });
        server.setWanted(true);
        auto const sound = server.add("tone.wav", tone()).sound;
        ASSERT_TRUE(sound);
        EXPECT_TRUE(server.play(*sound));
        // The connection is cut while the server lives on, the samples with it; we connect again.
        pointTo(door, private_.socket());
        relay.reset();
        EXPECT_TRUE(within(10, [&] { return server.play(*sound); })) << "no play after the connection was cut";
        EXPECT_EQ(samplesNamed(private_, "tone.wav"), std::vector<std::string> { ourName("tone.wav") });
    }
    EXPECT_EQ(samplesNamed(private_, "tone.wav"), std::vector<std::string> {});
}

// Two runs at once, as when a new one starts before the old has quit: the last upload is the one in
// the cache, and the run that ends first leaves it for the other.
TEST(PulseSoundServer, AnEndLeavesASampleThatAnotherHasUploadedSince)
{
    PrivateServer private_;
    auto older = std::make_unique<PulseSoundServer>(private_.address(), PulseSoundServer::Timing { .waitSeconds = 10, .retrySeconds = 5 });
    PulseSoundServer newer(private_.address(), { .waitSeconds = 10, .retrySeconds = 5 });
    auto const oldSound = older->add("tone.wav", tone()).sound;
    auto const newSound = newer.add("tone.wav", tone()).sound;
    ASSERT_TRUE(oldSound && newSound);
    EXPECT_TRUE(older->play(*oldSound));
    EXPECT_TRUE(newer.play(*newSound));
    older.reset();
    EXPECT_EQ(samplesNamed(private_, "tone.wav"), std::vector<std::string> { ourName("tone.wav") });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(newer.play(*newSound));
    auto const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "") << said;
}

namespace {

// Where a sound server should be, a socket that takes each connection and closes it: each is a look
// for the server, counted when the test takes them.
class Doorstep {
public:
    explicit Doorstep(fs::path const& path)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        auto const address = socketAddress(path);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_socket, 64), 0);
    }
    ~Doorstep() { ::close(m_socket); }
    Doorstep(Doorstep const&) = delete;
    Doorstep& operator=(Doorstep const&) = delete;

    // The looks so far, each turned away.
    int looks()
    {
        for (int caller; (caller = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(caller);
            ++m_looks;
        }
        return m_looks;
    }

private:
    int m_socket { -1 };
    int m_looks { 0 };
};

// The condition stays false for the whole time.
template<typename Condition>
bool never(double seconds, Condition condition)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return false;
        ::usleep(20'000);
    }
    return !condition();
}

}

// While sounds are not wanted, nobody looks for a missing server but a caller, each caller once: no
// connection at the start, none in between. Wanted, it is looked for at once and then by itself.
TEST(PulseSoundServer, WhileNotWantedOnlyACallerLooksForTheServer)
{
    TestSupport::TemporaryDirectory folder;
    Doorstep door(folder.path() / "native");
    // Were the server looked for by itself, it would be many times a second.
    PulseSoundServer server("unix:" + (folder.path() / "native").string(), { .waitSeconds = 2, .retrySeconds = 0.1 });
    auto const sound = server.add("tone.wav", tone()).sound;
    ASSERT_TRUE(sound);
    EXPECT_TRUE(never(1, [&] { return door.looks() > 0; })) << door.looks() << " looks before anything was asked";

    struct Case {
        char const* asked;
        std::function<void()> ask;
    };
    for (auto const& c : std::vector<Case> {
             { "play", [&] { EXPECT_FALSE(server.play(*sound)); } },
             { "isMuted", [&] { EXPECT_FALSE(server.isMuted()); } },
         }) {
        SCOPED_TRACE(c.asked);
        int const before = door.looks();
        // What is asked waits for the look's outcome, which the door gives only when it is taken.
        std::thread asking(c.ask);
        EXPECT_TRUE(within(10, [&] { return door.looks() == before + 1; })) << door.looks() - before << " looks";
        asking.join();
        EXPECT_TRUE(never(1, [&] { return door.looks() > before + 1; })) << door.looks() - before << " looks for one question";
    }

    int const before = door.looks();
    server.setWanted(true);
    EXPECT_TRUE(within(10, [&] { return door.looks() >= before + 3; })) << "wanted, the server is not looked for again and again";
    server.setWanted(false);
    EXPECT_TRUE(within(10, [&] {
        int const settled = door.looks();
        return never(1, [&] { return door.looks() > settled; });
    })) << "no longer wanted, the server is still looked for";
}

namespace {

// A socket that turns away the first `refusals` connections, then turns `link` to `then`: a server
// that is not there yet for the first looks.
class Refuser {
public:
    Refuser(fs::path const& path, int refusals, fs::path link, fs::path then)
        : m_refusals(refusals)
        , m_link(std::move(link))
        , m_then(std::move(then))
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto const address = socketAddress(path);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_socket, 8), 0);
        m_thread = std::thread([this] { run(); });
    }
    ~Refuser()
    {
        m_stopping = true;
        m_thread.join();
        ::close(m_socket);
    }
    Refuser(Refuser const&) = delete;
    Refuser& operator=(Refuser const&) = delete;

    int refused() const { return m_refused; }

private:
    void run()
    {
        while (!m_stopping && m_refused < m_refusals) {
            pollfd waiting { m_socket, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            int const caller = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller < 0)
                continue;
            ::close(caller);
            if (m_refused + 1 == m_refusals)
                pointTo(m_link, m_then);
            ++m_refused;
        }
    }

    int m_socket { -1 };
    int const m_refusals;
    fs::path const m_link;
    fs::path const m_then;
    std::atomic<int> m_refused { 0 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

}

// A lost server that takes a moment to come back: the first look after the loss finds nothing, the
// second comes about a second later and finds it; should that find nothing too, the usual spacing
// holds from then on (here an hour, so the server is not met again during the test).
TEST(PulseSoundServer, ALostServerIsLookedForASecondTimeSoonThenAtTheUsualSpacing)
{
    struct Case {
        int refusals;
        bool found;
    };
    for (auto const& c : std::vector<Case> { { 1, true }, { 2, false } }) {
        SCOPED_TRACE(c.refusals);
        auto lost = std::make_optional<PrivateServer>();
        PrivateServer back;
        TestSupport::TemporaryDirectory folder;
        auto const door = folder.path() / "door";
        pointTo(door, lost->socket());
        PulseSoundServer server("unix:" + door.string(), { .waitSeconds = 10, .retrySeconds = 3600 });
        server.setWanted(true);
        auto const sound = server.add("tone.wav", tone()).sound;
        ASSERT_TRUE(sound);
        ASSERT_TRUE(server.play(*sound));

        Refuser refuser(folder.path() / "refuse", c.refusals, door, back.socket());
        pointTo(door, folder.path() / "refuse");
        lost.reset();
        EXPECT_TRUE(within(10, [&] { return refuser.refused() == c.refusals; })) << refuser.refused() << " looks turned away";
        if (c.found) {
            EXPECT_TRUE(within(10, [&] { return cached(back, "tone.wav"); })) << "the server that came back was not looked for again soon";
        } else {
            EXPECT_TRUE(never(3, [&] { return cached(back, "tone.wav"); })) << "a third look came soon after the second";
        }
    }
}
