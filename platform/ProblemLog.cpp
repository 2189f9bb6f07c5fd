/*
 * m_failing lets failed log only the first failure of a run, and succeeded log only after one.
 */
#include "platform/ProblemLog.hpp"

#include "platform/Log.hpp"

namespace Platform {

void ProblemLog::failed(std::string_view text)
{
    if (m_failing)
        return;
    m_failing = true;
    Log::line(text);
}

void ProblemLog::succeeded()
{
    if (!m_failing)
        return;
    m_failing = false;
    Log::line(m_recoveryText);
}

}
