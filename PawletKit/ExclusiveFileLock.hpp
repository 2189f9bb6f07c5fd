#pragma once

#include "PawletKit/FileDescriptor.hpp"

#include <filesystem>

namespace PawletKit {

// An exclusive flock on a lock file, held for the object's lifetime; closing the descriptor lets it
// go. Taking it waits a bounded time only: a holder that is slow or stuck never freezes the caller.
class ExclusiveFileLock final {
public:
    enum class Outcome {
        held,
        // Another opening of the file kept it for the whole wait.
        busy,
        // The file cannot be opened or locked at all (a folder at its path, a read-only place, a file
        // system without locks); error() tells why.
        unavailable,
    };

    // Creates the file (mode 0600) when missing, following no link. Waits at most maxWait seconds.
    static ExclusiveFileLock take(std::filesystem::path const& path, double maxWait);

    Outcome outcome() const { return m_outcome; }
    bool isHeld() const { return m_outcome == Outcome::held; }
    // The errno when unavailable.
    int error() const { return m_error; }

private:
    ExclusiveFileLock(Outcome outcome, int error, FileDescriptor file)
        : m_outcome(outcome)
        , m_error(error)
        , m_file(std::move(file))
    {
    }

    Outcome m_outcome;
    int m_error;
    FileDescriptor m_file;
};

}
