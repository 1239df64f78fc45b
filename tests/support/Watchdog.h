#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace qn::test
{

/** Ends the process with a message when its scope outlives a budget. A deadlocked thread cannot be
    joined, and a deadlock may park the very thread that would notice it (the message thread waiting
    for a lock), so the watch runs on a thread of its own. */
class Watchdog
{
public:
    Watchdog (std::chrono::milliseconds budget, const char* what)
    {
        std::thread ([done = done, budget, what] {
            const auto end = std::chrono::steady_clock::now() + budget;

            while (! done->load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            if (! done->load())
            {
                std::fprintf (stderr, "%s did not finish within %lld ms: deadlocked\n", what, (long long) budget.count());
                std::_Exit (1);
            }
        }).detach();
    }

    ~Watchdog() { done->store (true); }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>> (false);
};

} // namespace qn::test
