#include "PawletKit/LogLine.hpp"

#include <gtest/gtest.h>

using PawletKit::LogLine::escaped;

TEST(LogLine, ControlsAndBytesThatAreNoUTF8AreEscaped)
{
    struct Case {
        std::string text;
        std::string logged;
    };
    Case const cases[] {
        { "line\nbreak\rand\ttab", "line\\nbreak\\rand\\ttab" },
        { std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\u{0}esc\\u{1B}[2Jdel\\u{7F}" },
        // The C1 controls, U+0080 to U+009F; U+00A0 after them is a character like any other.
        { "csi\xc2\x9b"
          "31m nel\xc2\x85 nbsp\xc2\xa0",
            "csi\\u{9B}31m nel\\u{85} nbsp\xc2\xa0" },
        // U+009F, the last of them.
        { "apc\xc2\x9f end", "apc\\u{9F} end" },
        // Not UTF-8: a stray byte, a sequence cut short, an overlong slash, a surrogate, past U+10FFFF.
        { "a\xff"
          "b",
            "a\\x{FF}b" },
        { "cut\xe2\x82", "cut\\x{E2}\\x{82}" },
        { "\xc0\xaf", "\\x{C0}\\x{AF}" },
        { "\xed\xa0\x80", "\\x{ED}\\x{A0}\\x{80}" },
        { "\xf4\x90\x80\x80", "\\x{F4}\\x{90}\\x{80}\\x{80}" },
        // Everything else passes as written, backslashes included.
        { "Пупник — 🐕 C:\\dir \"quoted\"", "Пупник — 🐕 C:\\dir \"quoted\"" },
        { "", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escaped(c.text), c.logged);
    }
}
