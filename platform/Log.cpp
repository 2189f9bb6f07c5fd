/*
 * Prefixes and escapes the text, then writes until every byte is out. A write cut short by a
 * signal is retried; any other failure or a zero-byte write gives up silently.
 */
#include "platform/Log.hpp"

#include "PawletKit/LogLine.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace Platform::Log {

void line(std::string_view text)
{
    std::string buffer = "[Pupnik] ";
    buffer += PawletKit::LogLine::escaped(text);
    buffer.push_back('\n');
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t written = ::write(STDERR_FILENO, buffer.data() + done, buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

}
