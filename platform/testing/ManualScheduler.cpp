/*
 * Keeps timers as shared entries in one list. advance() repeatedly picks the earliest due entry,
 * sets the time to it, fires it and drains posted work, until no entry falls due within the step.
 * Handles share each entry, so dropping a handle only flags the entry cancelled, and the next pass
 * sweeps it out. Posted work sits behind a mutex and is swapped out as a batch before running, so
 * work can post more without deadlock.
 */
#include "platform/testing/ManualScheduler.hpp"

#include <algorithm>

namespace Platform {

struct ManualScheduler::Entry {
    double due { 0 };
    double interval { 0 };
    // Breaks ties between equal due times, lower first; add and rearm each take a fresh, larger
    // value.
    uint64_t order { 0 };
    bool cancelled { false };
    std::function<void()> work;
};

class ManualScheduler::Handle final : public ScheduledWork {
public:
    Handle(ManualScheduler& scheduler, std::shared_ptr<Entry> entry)
        : m_scheduler(scheduler)
        , m_entry(std::move(entry))
    {
    }
    // Only flags the entry; advance drops flagged entries at the top of its next pass.
    ~Handle() override { m_entry->cancelled = true; }
    bool restart(double seconds, bool repeats) override
    {
        // A repeating restart gets the same 1e-6 floor as repeating(), so restart(0, true) cannot
        // fire endlessly within one advance.
        m_scheduler.rearm(m_entry, seconds, repeats ? std::max(seconds, 1e-6) : 0);
        return true;
    }

private:
    ManualScheduler& m_scheduler;
    std::shared_ptr<Entry> m_entry;
};

ManualScheduler::ManualScheduler() = default;
ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<ScheduledWork> ManualScheduler::add(double first, double interval, std::function<void()> work)
{
    auto entry = std::make_shared<Entry>();
    // Negative delays are clamped, so the entry is due now and fires on the next advance, even
    // advance(0).
    entry->due = m_now + std::max(0.0, first);
    entry->interval = interval;
    entry->order = m_nextOrder++;
    entry->work = std::move(work);
    m_entries.push_back(entry);
    return std::make_unique<Handle>(*this, entry);
}

void ManualScheduler::rearm(std::shared_ptr<Entry> const& entry, double first, double interval)
{
    entry->due = m_now + std::max(0.0, first);
    entry->interval = interval;
    entry->order = m_nextOrder++;
    entry->cancelled = false;
    // A single firing that ran is dropped from the list; re-armed, it goes back in.
    if (std::find(m_entries.begin(), m_entries.end(), entry) == m_entries.end())
        m_entries.push_back(entry);
}

std::unique_ptr<ScheduledWork> ManualScheduler::repeating(double interval, std::function<void()> work)
{
    // A zero or negative interval would fire forever within one advance.
    return add(interval, std::max(interval, 1e-6), std::move(work));
}

std::unique_ptr<ScheduledWork> ManualScheduler::after(double delay, std::function<void()> work)
{
    return add(delay, 0, std::move(work));
}

void ManualScheduler::post(std::function<void()> work)
{
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(work));
}

void ManualScheduler::runPosted()
{
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(m_postedMutex);
            batch.swap(m_posted);
        }
        if (batch.empty())
            return;
        for (auto& work : batch)
            work();
    }
}

void ManualScheduler::advance(double seconds)
{
    double end = m_now + std::max(0.0, seconds);
    runPosted();
    for (;;) {
        std::erase_if(m_entries, [](auto const& entry) { return entry->cancelled; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](auto const& a, auto const& b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == m_entries.end() || (*next)->due > end)
            break;
        auto entry = *next;
        // Time moves to the entry's due time before its work runs, so work reading now() sees the
        // firing time. A repeating entry is pushed on before the work, so a restart inside the
        // work overrides it; a single firing is flagged and swept. Because only due > end stops
        // the loop, repeating(1.0) fires at 1, 2 and 3 in advance(3).
        m_now = entry->due;
        if (entry->interval > 0)
            entry->due += entry->interval;
        else
            entry->cancelled = true;
        entry->work();
        runPosted();
    }
    // Time ends at the target even when nothing fell due: advance(3) from 0 leaves now() at 3.
    m_now = end;
}

size_t ManualScheduler::activeTimers() const
{
    return size_t(std::count_if(m_entries.begin(), m_entries.end(), [](auto const& entry) { return !entry->cancelled; }));
}

}
