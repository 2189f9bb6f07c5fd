#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Logs a problem that recurs at every attempt once, when it begins, and once more when an attempt
// works again, instead of a line per attempt.
class ProblemLog final {
public:
    // The line logged when an attempt works after a failure.
    explicit ProblemLog(std::string recoveryText)
        : m_recoveryText(std::move(recoveryText))
    {
    }

    // Logs the text unless a failure is already logged.
    void failed(std::string_view text);
    void succeeded();
    bool isFailing() const { return m_failing; }

private:
    std::string m_recoveryText;
    bool m_failing { false };
};

}
