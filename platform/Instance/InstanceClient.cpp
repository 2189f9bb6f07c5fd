/*
 * Hands URLs to an already running application over a Unix stream socket, then reads back one line
 * of answer and turns it into an Outcome. The URLs are encoded first, and the socket path is
 * checked to fit. Then connecting is retried while the listener may still appear, the peer must be
 * the same user, the whole message is sent and the answer is read up to its newline. Every wait
 * after encoding draws on one shared deadline.
 */
#include "platform/Instance/InstanceClient.hpp"

#include "PawletKit/FileDescriptor.hpp"
#include "platform/Instance/InstanceMessage.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// Rounded up: a part of a millisecond left still counts, so the client never gives up early.
int millisecondsLeft(Clock::time_point deadline)
{
    // An example: 0.3 ms left gives 1, not 0. A deadline already past gives a negative count,
    // clamped to 0.
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the event on the descriptor; false at the deadline or on an error.
bool await(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        pollfd entry { fd, events, 0 };
        // With 0 ms poll returns at once, so a passed deadline ends the wait. After EINTR the loop
        // polls again with the time that is left then.
        int const ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

InstanceClient::Outcome failure(std::string problem) { return { false, std::move(problem) }; }

}

InstanceClient::Outcome InstanceClient::handOver(
    std::filesystem::path const& socket, std::vector<std::string> const& urls, std::chrono::milliseconds deadlineAfter)
{
    auto const message = InstanceMessage::encode(urls);
    if (!message)
        return failure("the URLs cannot be handed over (at most 64 URLs in 64 KiB, each without spaces or control characters)");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address was zeroed and sun_path must keep a terminating NUL, hence ">=".
    if (socket.native().size() >= sizeof address.sun_path)
        return failure("the socket path " + socket.string() + " is too long");
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size());

    auto const deadline = Clock::now() + deadlineAfter;
    PawletKit::FileDescriptor connection;
    while (true) {
        // Nonblocking, so a full backlog fails with EAGAIN instead of blocking past the deadline.
        connection = PawletKit::FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!connection.isValid())
            return failure(std::string("cannot make a socket: ") + std::strerror(errno));
        if (::connect(connection.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0)
            break;
        int const error = errno;
        // The running application may not listen yet, or has a full backlog of connections.
        bool const mayAppear = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!mayAppear || millisecondsLeft(deadline) == 0)
            return failure("cannot connect to " + socket.string() + ": " + std::strerror(error));
        // Pauses at most 50 ms, or only what is left when that is less: with 20 ms left it sleeps
        // 20.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, millisecondsLeft(deadline))));
    }

    // Only the user's own application may receive the URLs.
    ucred peer {};
    socklen_t peerLength = sizeof peer;
    // SO_PEERCRED reports the credentials of the process that made the listening socket.
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::geteuid())
        return failure("the socket " + socket.string() + " belongs to another user");

    size_t sent = 0;
    while (sent < message->size()) {
        if (!await(connection.get(), POLLOUT, deadline))
            return failure("the running Pupnik did not take the URLs in time");
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error rather than a SIGPIPE that
        // would end this process.
        ssize_t const written = ::send(connection.get(), message->data() + sent, message->size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failure(std::string("sending the URLs failed: ") + std::strerror(errno));
        }
        sent += static_cast<size_t>(written);
    }

    std::string answer;
    char buffer[256];
    while (answer.find('\n') == std::string::npos) {
        if (!await(connection.get(), POLLIN, deadline))
            return failure("the running Pupnik did not answer in time (it may still take the URLs)");
        ssize_t const got = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failure(std::string("reading the answer failed: ") + std::strerror(errno));
        }
        if (got == 0)
            return failure("the running Pupnik closed the connection without an answer");
        answer.append(buffer, static_cast<size_t>(got));
        // Bounds the answer: more than 256 bytes read, even with a newline among them, counts as
        // unexpected.
        if (answer.size() > sizeof buffer)
            return failure("the running Pupnik answered something unexpected");
    }
    if (answer == InstanceMessage::accepted)
        return { true, {} };
    // Keeps the text before the newline. "refused: busy" becomes "refused the URLs: busy", since
    // substr(9) drops the nine characters of "refused: ".
    answer.erase(answer.find('\n'));
    return failure("the running Pupnik " + (answer.starts_with("refused: ") ? "refused the URLs: " + answer.substr(9) : "answered \"" + answer + "\""));
}

}
