#include "PawletKit/ExclusiveFileLock.hpp"

#include "PawletKit/RegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace PawletKit {

ExclusiveFileLock ExclusiveFileLock::take(std::filesystem::path const& path, double maxWait)
{
    auto opened = RegularFile::open(path, O_RDWR | O_CREAT, 0600);
    if (!opened.file.isValid())
        return { Outcome::unavailable, opened.error ? opened.error : EINVAL, {} };
    using Clock = std::chrono::steady_clock;
    auto const deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, maxWait)));
    // flock cannot wait with a deadline: it is asked without waiting, with short naps between,
    // doubled up to a cap so a lock let go soon is taken soon.
    auto nap = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(opened.file.get(), LOCK_EX | LOCK_NB) == 0)
            return { Outcome::held, 0, std::move(opened.file) };
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return { Outcome::unavailable, errno, {} };
        auto const now = Clock::now();
        if (now >= deadline)
            return { Outcome::busy, 0, {} };
        std::this_thread::sleep_for(std::min<Clock::duration>(nap, deadline - now));
        nap = std::min(nap * 2, std::chrono::milliseconds(16));
    }
}

}
