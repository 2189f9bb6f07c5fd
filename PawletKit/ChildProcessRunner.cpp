/*
 * Runs a program in a process group of its own and collects its standard output and error through
 * two non-blocking pipes. The loop alternates between checking for the child's exit without
 * waiting and polling whichever pipe read ends are still open, appending what arrives to strings
 * capped at the request's limit. Past the time limit the whole group is killed and the run reports
 * a timeout. After the child exits, the pipes are drained for up to pipeGraceSeconds more, and
 * then anything still holding them is killed too.
 */
#include "PawletKit/ChildProcessRunner.hpp"

#include "PawletKit/FileDescriptor.hpp"
#include "PawletKit/MonotonicClock.hpp"
#include "PawletKit/ProcessGroupSpawn.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PawletKit {

namespace {

// While the child runs, its exit is looked for at least this often (in ms).
constexpr int exitCheckMs = 20;

struct Pipe {
    PawletKit::FileDescriptor read;
    PawletKit::FileDescriptor write;

    // Both ends are close-on-exec; only the read end is made non-blocking, so a read after a poll
    // wakes returns at once even when no data is left.
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = PawletKit::FileDescriptor(fds[0]);
        write = PawletKit::FileDescriptor(fds[1]);
        ::fcntl(read.get(), F_SETFL, O_NONBLOCK);
        return true;
    }
};

// Keeps at most limit bytes and flags anything cut: with limit 10, 8 bytes held and a 5-byte
// chunk, room is 2, two bytes are kept and truncated turns true. Bytes past the limit are still
// read and thrown away, so the child is not left blocked on a full pipe.
void appendBounded(std::string& text, std::string_view chunk, size_t limit, bool& truncated)
{
    size_t room = text.size() < limit ? limit - text.size() : 0;
    text.append(chunk.substr(0, room));
    if (chunk.size() > room)
        truncated = true;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

}

ProcessRunner::Result ChildProcessRunner::run(Request const& request) const
{
    Result result;
    Pipe output, errors;
    if (!output.open() || !errors.open()) {
        result.startError = errno;
        return result;
    }

    std::vector<std::string> arguments { request.executable.string() };
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> variables;
    for (auto const& [name, value] : request.environment)
        variables.push_back(name + "=" + value);
    auto const started = ProcessGroupSpawn::start(request.executable.string(), std::move(arguments), std::move(variables),
        ProcessGroupSpawn::Streams { std::nullopt, output.write.get(), errors.write.get(), std::nullopt });
    pid_t const pid = started.pid;
    int const spawnError = started.error;
    // The parent's copies of the write ends must close here, or the read ends would never see end
    // of file after the child exits.
    output.write.reset();
    errors.write.reset();
    if (spawnError != 0) {
        result.startError = spawnError;
        return result;
    }

    struct Stream {
        PawletKit::FileDescriptor* fd;
        std::string* text;
    };
    std::array<Stream, 2> streams { Stream { &output.read, &result.standardOutput }, Stream { &errors.read, &result.standardError } };
    double const deadline = MonotonicClock::seconds() + std::max(0.0, request.timeout);
    double drainUntil = deadline;
    bool reaped = false;
    int status = 0;
    std::array<char, 16 * 1024> buffer {};

    for (;;) {
        // Once the child is reaped, the drain window runs for the grace period from now, but never
        // past the original deadline.
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            drainUntil = std::min(deadline, MonotonicClock::seconds() + pipeGraceSeconds);
        }
        bool anyOpen = std::any_of(streams.begin(), streams.end(), [](Stream const& s) { return s.fd->isValid(); });
        if (reaped && !anyOpen)
            break;
        double now = MonotonicClock::seconds();
        if (!reaped && now >= deadline) {
            ::kill(-pid, SIGKILL);
            waitFor(pid);
            result.ending = Result::Ending::timedOut;
            return result;
        }
        if (reaped && now >= drainUntil) {
            // What the program left behind still holds the pipes; nothing of it may outlive the run.
            ::kill(-pid, SIGKILL);
            break;
        }

        double until = reaped ? drainUntil : deadline;
        // Clamped while still a double: a time limit of days, or an infinite one, fits no int.
        double const capMs = reaped ? pipeGraceSeconds * 1000 : exitCheckMs;
        // Before the exit, the wait is at most exitCheckMs so the exit is noticed soon: 3.0005 s
        // left gives ceil(3000.5) = 3001, clamped to 20.
        int const waitMs = static_cast<int>(std::clamp(std::ceil((until - now) * 1000), 0.0, capMs));
        std::array<pollfd, 2> fds {};
        std::array<Stream*, 2> polled {};
        nfds_t count = 0;
        for (auto& stream : streams) {
            if (!stream.fd->isValid())
                continue;
            fds[count] = pollfd { stream.fd->get(), POLLIN, 0 };
            polled[count++] = &stream;
        }
        int ready = ::poll(fds.data(), count, waitMs);
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            // A read of 0 is end of file and closes that stream; EAGAIN or EINTR leave it open for
            // the next poll.
            ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0)
                appendBounded(*polled[i]->text, std::string_view(buffer.data(), static_cast<size_t>(got)), request.maxOutputBytes, result.outputTruncated);
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                polled[i]->fd->reset();
        }
    }

    if (WIFSIGNALED(status)) {
        result.ending = Result::Ending::signalled;
        result.status = WTERMSIG(status);
    } else {
        result.ending = Result::Ending::exited;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}
