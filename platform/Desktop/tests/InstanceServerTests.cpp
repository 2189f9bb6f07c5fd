/*
 * Tests the handover of URLs from a later start to a running one over a Unix socket. An
 * InstanceServer listens in a temporary folder and passes on what InstanceClient::handOver or raw
 * sockets send. handOver blocks while the server works through the Qt event loop, so each test
 * runs the client on another thread while this thread turns the loop. The cases cover delivery on
 * the main thread, socket files left by a crash, removal at the end, the read deadline, size and
 * count bounds, the client limit, the peer's user and the client's waiting.
 */
#include "PawletKit/FileDescriptor.hpp"
#include "PawletKit/tests/TestSupport.hpp"
#include "platform/Desktop/InstanceServer.hpp"
#include "platform/Instance/InstanceClient.hpp"
#include "platform/Instance/InstanceMessage.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Platform;
using namespace std::chrono_literals;
using PawletKit::FileDescriptor;

namespace {

using Clock = std::chrono::steady_clock;

// Turns the event loop until the condition holds, for at most the bound.
template<typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds bound = 10s)
{
    auto const end = Clock::now() + bound;
    // Each round processes events for up to 10 ms, then sleeps 2 ms. The clock is checked only at
    // the start of a round, so the bound can be overrun by one round.
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Runs the blocking work on another thread while the event loop turns here.
template<typename Work>
auto whileServing(Work work)
{
    // std::launch::async forces a real thread. A deferred task would run inside get() on this
    // thread and stall the loop that the server needs.
    auto result = std::async(std::launch::async, work);
    EXPECT_TRUE(spinUntil([&] { return result.wait_for(0s) == std::future_status::ready; }));
    // If the spin gives up at its bound, get() still blocks until the work ends.
    return result.get();
}

sockaddr_un addressOf(std::filesystem::path const& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field keeps its last byte zero from the value-initialised
    // struct, so a long path is cut short rather than left unterminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

FileDescriptor connectTo(std::filesystem::path const& path)
{
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    auto const address = addressOf(path);
    // A failed connect gives an empty FileDescriptor, which callers check with isValid().
    if (::connect(fd.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

// Everything the other side sends until it closes, or nothing at the bound.
std::optional<std::string> readToEnd(int fd, std::chrono::milliseconds bound)
{
    std::string received;
    auto const end = Clock::now() + bound;
    while (Clock::now() < end) {
        pollfd entry { fd, POLLIN, 0 };
        // Polling in 20 ms slices keeps the deadline checked even while nothing arrives.
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        char buffer[512];
        ssize_t const got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed, and an error such as a reset ends the read as well; either
        // way the bytes so far are returned, which may be none.
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<size_t>(got));
    }
    // nullopt tells a peer that stayed open past the bound apart from one that closed without a
    // word, which gives an empty string.
    return std::nullopt;
}

// Members are built in declaration order, so the folder, the socket path and both vectors exist
// before the server and its callback.
struct Served {
    TestSupport::TemporaryDirectory folder;
    std::filesystem::path socket = folder.path() / "instance.socket";
    std::vector<std::vector<std::string>> received;
    std::vector<bool> onMainThread;
    InstanceServer server;

    explicit Served(InstanceServer::Limits limits = InstanceServer::Limits(), uid_t allowedUser = ::geteuid())
        : server(
            [this](std::vector<std::string> urls) {
                // Each delivery records whether it ran on the application's thread.
                onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
                received.push_back(std::move(urls));
            },
            limits, allowedUser)
    {
    }
};

}

TEST(InstanceServer, DeliversTheURLsOfALaterStartOnTheMainThread)
{
    Served served;
    // listen gives nullopt on success and an error text otherwise.
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    std::vector<std::string> const urls { "pupnik://demo/happy", "pupnik://debug/status" };
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, urls); });
    EXPECT_TRUE(outcome.delivered) << outcome.problem;
    // The client's report of delivery and the callback's run are different moments, so the test
    // turns the loop until the callback has run.
    ASSERT_TRUE(spinUntil([&] { return !served.received.empty(); }));
    EXPECT_EQ(served.received, std::vector<std::vector<std::string>> { urls });
    EXPECT_EQ(served.onMainThread, std::vector<bool> { true });
    // Once the handover is done the server drops the connection, and the count returns to zero.
    EXPECT_TRUE(spinUntil([&] { return served.server.clientCount() == 0; }));
}

TEST(InstanceServer, ReplacesTheSocketFileOfACrashedRunButNothingElse)
{
    Served served;
    // Bound and never closed by its server, as a crash leaves it.
    {
        FileDescriptor stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        auto const address = addressOf(served.socket);
        // listen is never called on it, so the file stays on disk with nobody accepting, which is
        // what listen below must replace.
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(std::filesystem::is_socket(served.socket));
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/off" }); });
    EXPECT_TRUE(outcome.delivered) << outcome.problem;

    // A second server finds the first one listening and leaves it be.
    InstanceServer second([](std::vector<std::string>) {});
    // The first server still listens, so the second gets an error text, whose wording is matched.
    auto const taken = second.listen(served.socket);
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->find("another process listens at"), std::string::npos) << *taken;

    auto const file = served.folder.path() / "notes.txt";
    std::ofstream(file) << "keep";
    auto const refused = second.listen(file);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("something other than a socket"), std::string::npos) << *refused;
    // A regular file at the path is refused and must survive the attempt.
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(InstanceServer, RemovesItsSocketWhenItEnds)
{
    TestSupport::TemporaryDirectory folder;
    auto const socket = folder.path() / "instance.socket";
    {
        InstanceServer server([](std::vector<std::string>) {});
        ASSERT_EQ(server.listen(socket), std::nullopt);
        EXPECT_TRUE(std::filesystem::is_socket(socket));
    }
    // Destroying the server removed the socket file it had made.
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(InstanceServer, DropsASilentClientAtTheDeadlineAndServesOthersMeanwhile)
{
    // A half-second read deadline, with room for eight clients.
    Served served({ .readDeadline = 500ms, .maxClients = 8 });
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    auto silent = connectTo(served.socket);
    ASSERT_TRUE(silent.isValid());
    // From here on the silent client holds one slot.
    ASSERT_TRUE(spinUntil([&] { return served.server.clientCount() == 1; }));

    // A second client is served while the silent one still waits out its deadline.
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/run" }); });
    EXPECT_TRUE(outcome.delivered) << outcome.problem;
    EXPECT_TRUE(spinUntil([&] { return served.received.size() == 1; }));

    auto const start = Clock::now();
    auto const ended = whileServing([&] { return readToEnd(silent.get(), 5s); });
    EXPECT_EQ(ended, std::optional<std::string>(""));
    // An empty string, not nullopt, means the server closed the silent connection without sending
    // anything. The 200 ms floor, below the 500 ms deadline for slack, shows the connection was
    // not closed at once.
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_TRUE(spinUntil([&] { return served.server.clientCount() == 0; }));
    EXPECT_EQ(served.received.size(), 1u);
}

TEST(InstanceServer, RefusesWhatBreaksTheBoundsWithoutDeliveringAnything)
{
    Served served;
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    // The header and 65 lines of one URL each are one more than the 64 URLs the expected answer
    // names.
    std::string tooMany(InstanceMessage::header);
    for (int i = 0; i < 65; ++i)
        tooMany += "pupnik://demo/run\n";
    struct Case {
        char const* name;
        std::string sent;
        char const* answer;
    } const cases[] = {
        // Megabytes without an end: read no further than the bound, then refused.
        { "megabytes", std::string(InstanceMessage::header) + std::string(8 * 1024 * 1024, 'a'),
            "refused: the message is larger than 64 KiB\n" },
        { "too many URLs", tooMany + "\n", "refused: more than 64 URLs\n" },
        { "another protocol", "GET / HTTP/1.1\r\n\r\n", "refused: the message is malformed\n" },
    };
    for (auto const& c : cases) {
        auto const answer = whileServing([&] {
            auto client = connectTo(served.socket);
            // The server stops reading and closes: the rest of a large message cannot be sent.
            size_t sent = 0;
            while (sent < c.sent.size()) {
                // send may take only part of the message. MSG_NOSIGNAL turns a write to a closed
                // socket into an error instead of SIGPIPE, and the loop stops at the first zero or
                // error.
                ssize_t const written = ::send(client.get(), c.sent.data() + sent, c.sent.size() - sent, MSG_NOSIGNAL);
                if (written <= 0)
                    break;
                sent += static_cast<size_t>(written);
            }
            return readToEnd(client.get(), 5s);
        });
        // A server that closes with unread bytes resets the connection, which may lose its answer.
        ASSERT_TRUE(answer) << c.name;
        // An empty answer is allowed, so only a non-empty one is compared.
        if (!answer->empty()) {
            EXPECT_EQ(*answer, c.answer) << c.name;
        }
        EXPECT_TRUE(spinUntil([&] { return served.server.clientCount() == 0; })) << c.name;
    }
    // One more pass of the loop lets any queued delivery run before the check that none came.
    QCoreApplication::processEvents();
    EXPECT_TRUE(served.received.empty());
}

TEST(InstanceServer, TurnsAwayClientsBeyondTheLimitAtOnce)
{
    // A 10 s deadline keeps the two silent clients in their slots for the whole test.
    Served served({ .readDeadline = 10s, .maxClients = 2 });
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    auto first = connectTo(served.socket);
    auto second = connectTo(served.socket);
    ASSERT_TRUE(spinUntil([&] { return served.server.clientCount() == 2; }));

    auto const start = Clock::now();
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/run" }); });
    EXPECT_FALSE(outcome.delivered);
    // The third client is turned away rather than queued: the answer comes well within 5 s, and
    // the count stays at two.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(served.server.clientCount(), 2);

    // Closing one client frees its slot, so a later handover succeeds.
    first.reset();
    ASSERT_TRUE(spinUntil([&] { return served.server.clientCount() == 1; }));
    auto const later = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/run" }); });
    EXPECT_TRUE(later.delivered) << later.problem;
}

TEST(InstanceServer, HearsNoOtherUser)
{
    // The peer's user is checked against the one allowed: here a user the test does not run as.
    Served served(InstanceServer::Limits(), ::geteuid() + 1);
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    // The third argument bounds how long handOver keeps trying, here 1 s.
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/happy" }, 1s); });
    EXPECT_FALSE(outcome.delivered);
    QCoreApplication::processEvents();
    EXPECT_TRUE(served.received.empty());
    // The peer of the wrong user was dropped, not kept as a client.
    EXPECT_EQ(served.server.clientCount(), 0);
}

TEST(InstanceClient, WaitsForAServerStillStartingThenGivesUp)
{
    Served served;
    // The timer fires only while whileServing turns the loop, 300 ms in, so the client must keep
    // trying until the socket appears.
    QTimer::singleShot(300ms, [&] { served.server.listen(served.socket); });
    auto const outcome = whileServing([&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/happy" }); });
    EXPECT_TRUE(outcome.delivered) << outcome.problem;

    auto const start = Clock::now();
    // No socket ever appears here, so handOver keeps trying for its whole 400 ms before giving up,
    // which the next checks time.
    auto const nobody = InstanceClient::handOver(served.folder.path() / "nobody.socket", { "pupnik://demo/happy" }, 400ms);
    EXPECT_FALSE(nobody.delivered);
    EXPECT_GE(Clock::now() - start, 400ms);
    EXPECT_NE(nobody.problem.find("cannot connect to"), std::string::npos) << nobody.problem;

    // A URL with a space in it is not delivered, and the problem says it cannot be handed over.
    auto const unsound = InstanceClient::handOver(served.socket, { "pupnik://demo/ happy" });
    EXPECT_FALSE(unsound.delivered);
    EXPECT_NE(unsound.problem.find("cannot be handed over"), std::string::npos) << unsound.problem;
}

// A busy machine may keep the running application from its event loop for seconds (seen: a start
// under load waited more than 3 s for its answer, which came all the same).
TEST(InstanceClient, WaitsForARunningApplicationHeldUpForSeconds)
{
    Served served;
    ASSERT_EQ(served.server.listen(served.socket), std::nullopt);
    // std::async is used here and not whileServing, so this thread sleeps 4 s without turning the
    // event loop, as a held-up application would.
    auto handing = std::async(std::launch::async, [&] { return InstanceClient::handOver(served.socket, { "pupnik://demo/happy" }); });
    std::this_thread::sleep_for(4s);
    // Only now does the loop run and serve the waiting client, whose handover must still have been
    // pending rather than failed.
    EXPECT_TRUE(spinUntil([&] { return handing.wait_for(0s) == std::future_status::ready; }));
    auto const outcome = handing.get();
    EXPECT_TRUE(outcome.delivered) << outcome.problem;
    EXPECT_TRUE(spinUntil([&] { return served.received.size() == 1; }));
}
