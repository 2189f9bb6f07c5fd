#pragma once

#include "PawletKit/SpoolEvent.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace PawletKit {

// Failure messages show events as their lines.
static inline void PrintTo(SpoolEvent const& event, std::ostream* out)
{
    *out << event.jsonLine();
}

}

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pupnik-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        // Tests take write permission away to provoke failures; give it back so everything goes.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void writeFile(std::filesystem::path const& path, std::string const& bytes, std::ios::openmode mode = std::ios::trunc)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::out | mode);
    out << bytes;
}

inline void appendFile(std::filesystem::path const& path, std::string const& bytes)
{
    writeFile(path, bytes, std::ios::app);
}

// Permission bits of a file or folder; 0 when it cannot be looked at.
inline unsigned fileMode(std::filesystem::path const& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits, a bounded real time, until the condition holds: for what runs on a thread of its own.
inline bool eventually(std::function<bool()> const& condition, double seconds = 10)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An inotify watch of one path from its making on. The kernel queues each event before the call
// that caused it returns, so what has happened is all there when read.
class InotifyWatch {
public:
    InotifyWatch(std::filesystem::path const& path, uint32_t mask)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, path.c_str(), mask) < 0)
            throw std::runtime_error("cannot watch " + path.string());
    }
    ~InotifyWatch() { ::close(m_fd); }
    InotifyWatch(InotifyWatch const&) = delete;
    InotifyWatch& operator=(InotifyWatch const&) = delete;

    // Waits up to the bound for an event to be queued; true when one is.
    bool waitForEvent(int milliseconds) const
    {
        pollfd ready { m_fd, POLLIN, 0 };
        return ::poll(&ready, 1, milliseconds) > 0;
    }

    // Hands over each event queued since the last call.
    void drain(std::function<void(inotify_event const&)> const& each)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                auto const* event = reinterpret_cast<inotify_event const*>(at);
                each(*event);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int m_fd;
};

// Counts the files renamed onto a name in a folder (an atomic replacement is one such rename). The
// kernel merges an event with an identical one queued right before it, so creations are watched too:
// between two replacements there is always the creation of the next temporary file.
class FolderRenames {
public:
    explicit FolderRenames(std::filesystem::path const& folder)
        : m_watch(folder, IN_MOVED_TO | IN_CREATE)
    {
    }

    // Renames onto the name since the watch began.
    size_t onto(std::string const& name)
    {
        m_watch.drain([this](inotify_event const& event) {
            if ((event.mask & IN_MOVED_TO) && event.len > 0)
                ++m_counts[event.name];
        });
        return m_counts[name];
    }

private:
    InotifyWatch m_watch;
    std::map<std::string, size_t> m_counts;
};

// Counts the openings of a file. Closings are watched too, so that no two openings are merged into
// one event.
class FileOpenings {
public:
    explicit FileOpenings(std::filesystem::path const& file)
        : m_watch(file, IN_OPEN | IN_CLOSE)
    {
    }

    // Openings since the watch began.
    size_t count()
    {
        m_watch.drain([this](inotify_event const& event) { m_count += (event.mask & IN_OPEN) != 0; });
        return m_count;
    }

private:
    InotifyWatch m_watch;
    size_t m_count { 0 };
};

}
