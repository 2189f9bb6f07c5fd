/*
 * Reads a process's entries from the real /proc. Each read first builds the path
 * /proc/<pid>/<entry> in a fixed stack buffer. It then either reads the file once or reads the
 * symbolic link, and answers nothing on any failure. system() hands out one shared instance that
 * keeps no state.
 */
#include "PawletKit/ProcessTable.hpp"

#include "PawletKit/FileDescriptor.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace PawletKit {

namespace {

// "/proc/" + up to 10 digits + "/" + entry name: fits easily.
using ProcPath = char[64];

// Rejects pids below 1, and any path that snprintf would have cut short: a return at or past the
// buffer size means the text was truncated.
bool formatPath(ProcPath& path, int32_t pid, char const* entry)
{
    if (pid < 1)
        return false;
    int length = std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), entry);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

std::optional<size_t> readEntry(int32_t pid, char const* entry, std::span<char> buffer)
{
    ProcPath path;
    if (!formatPath(path, pid, entry))
        return std::nullopt;
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        return std::nullopt;
    // The kernel hands these entries over whole, up to a page, in one read: no second call to see the end.
    for (;;) {
        // A read of 0 bytes still answers 0 rather than nothing, so an empty entry is told apart
        // from one that cannot be read. Only EINTR is retried.
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            return std::nullopt;
    }
}

class ProcFileSystem final : public ProcessTable {
public:
    std::optional<size_t> readStat(int32_t pid, std::span<char> buffer) const override
    {
        return readEntry(pid, "stat", buffer);
    }

    std::optional<size_t> readCommandLine(int32_t pid, std::span<char> buffer) const override
    {
        return readEntry(pid, "cmdline", buffer);
    }

    std::optional<size_t> readWorkingDirectoryLink(int32_t pid, std::span<char> buffer) const override
    {
        return readLink(pid, "cwd", buffer);
    }

    std::optional<size_t> readExecutableLink(int32_t pid, std::span<char> buffer) const override
    {
        return readLink(pid, "exe", buffer);
    }

private:
    static std::optional<size_t> readLink(int32_t pid, char const* entry, std::span<char> buffer)
    {
        ProcPath path;
        if (!formatPath(path, pid, entry))
            return std::nullopt;
        // readlink writes no terminating zero, and it cuts a target longer than the buffer to fit.
        // A length equal to buffer.size() may therefore be a truncated target.
        ssize_t length = ::readlink(path, buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        return static_cast<size_t>(length);
    }
};

}

ProcessTable const& ProcessTable::system()
{
    // A function-local static: it is built once, on the first call, without a race between
    // threads, and it lives until the program exits.
    static ProcFileSystem const table;
    return table;
}

}
