#pragma once

#include <string>
#include <string_view>

// The one rule both programs' logs follow for text from outside (paths, names, commands, messages):
// a logged message stays one line, and nothing in it can move a terminal about when the log is read
// in one.
namespace PawletKit::LogLine {

// Line feed, carriage return and tab as "\n", "\r", "\t"; the other C0 controls, DEL and the C1
// controls (U+0080 to U+009F) as "\u{1B}"; a byte that is not part of valid UTF-8 as "\x{FF}".
// Everything else passes as it is.
std::string escaped(std::string_view text);

}
