/*
 * Makes the forwarded mark and detects it: create opens a memfd and moves it to lowestNumber or
 * above; isHeld looks through /proc/self/fd for a link naming that memfd.
 */
#include "agent-tool/ForwardedDescriptor.hpp"

#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>

namespace AgentTool::ForwardedDescriptor {

PawletKit::FileDescriptor create()
{
    PawletKit::FileDescriptor made(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC));
    if (!made.isValid())
        return made;
    int const moved = ::fcntl(made.get(), F_DUPFD_CLOEXEC, lowestNumber);
    // On success the copy is returned and the original closes when made is destroyed; otherwise
    // the original serves as the mark.
    return moved >= 0 ? PawletKit::FileDescriptor(moved) : std::move(made);
}

bool isHeld()
{
    std::unique_ptr<DIR, int (*)(DIR*)> const folder(::opendir("/proc/self/fd"), ::closedir);
    if (!folder)
        return false;
    std::string const expected = "/memfd:" + std::string(name) + " (deleted)";
    std::array<char, 128> target;
    for (int looked = 0; looked < maxLooked; ++looked) {
        dirent const* entry = ::readdir(folder.get());
        if (!entry)
            return false;
        // A link longer than the buffer comes back cut, so it never matches.
        ssize_t const length = ::readlinkat(::dirfd(folder.get()), entry->d_name, target.data(), target.size());
        if (length > 0 && std::string_view(target.data(), static_cast<size_t>(length)) == expected)
            return true;
    }
    return false;
}

}
