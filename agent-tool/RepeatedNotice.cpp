#include "agent-tool/RepeatedNotice.hpp"

#include "PawletKit/LogLine.hpp"
#include "PawletKit/RegularFile.hpp"

#include <string>

namespace AgentTool::RepeatedNotice {

namespace {

// Past its cap the log starts over at the next line; room for that one line.
constexpr size_t lineAllowance = 65'536;

}

bool isRepeated(std::string_view logText, std::string_view kind, std::string_view message)
{
    // Each line is "<time> [<pid>] <message>": the message starts after the line's first "] ".
    std::string const needle = "] " + PawletKit::LogLine::escaped(kind);
    size_t at = logText.size();
    while (at > 0) {
        size_t found = logText.rfind(needle, at - 1);
        if (found == std::string_view::npos)
            return false;
        size_t lineStart = logText.rfind('\n', found);
        lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
        if (logText.find("] ", lineStart) == found) {
            size_t lineEnd = logText.find('\n', found);
            std::string_view logged = logText.substr(found + 2, (lineEnd == std::string_view::npos ? logText.size() : lineEnd) - found - 2);
            return logged == PawletKit::LogLine::escaped(message);
        }
        // The text stood inside another line's message.
        at = found;
    }
    return false;
}

void appendUnlessRepeated(PawletKit::AgentLog const& log, std::string_view kind, std::string_view message)
{
    auto const text = PawletKit::RegularFile::read(log.url, static_cast<size_t>(std::max<int64_t>(log.maxBytes, 0)) + lineAllowance);
    if (text && isRepeated(*text, kind, message))
        return;
    log.append(message);
}

}
