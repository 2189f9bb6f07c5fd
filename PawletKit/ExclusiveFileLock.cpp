#include "PawletKit/ExclusiveFileLock.hpp"

#include "PawletKit/MonotonicClock.hpp"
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
    double const deadline = MonotonicClock::seconds() + std::max(0.0, maxWait);
    // flock cannot wait with a deadline: it is asked without waiting, with short naps between,
    // doubled up to a cap so a lock let go soon is taken soon.
    double nap = 0.001;
    for (;;) {
        if (::flock(opened.file.get(), LOCK_EX | LOCK_NB) == 0)
            return { Outcome::held, 0, std::move(opened.file) };
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return { Outcome::unavailable, errno, {} };
        double const now = MonotonicClock::seconds();
        if (now >= deadline)
            return { Outcome::busy, 0, {} };
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(nap, deadline - now)));
        nap = std::min(nap * 2, 0.016);
    }
}

}
