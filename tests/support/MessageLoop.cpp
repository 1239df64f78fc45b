#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace juce::detail
{
// The framework's own dispatch step; its public loop functions are compiled out with modal loops off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace qn::test
{

bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    const auto endTime = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < endTime)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    // Bounded, as other threads or a fast timer may post without end.
    for (int i = 0; i < 10000 && ! done(); ++i)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            break;

    return done();
}

bool deliverPostedMessages (int timeoutMs)
{
    // The queue delivers in the order it was posted to, so the marker comes after all of it.
    auto reached = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    return runMessageLoopUntil ([reached] { return *reached; }, timeoutMs);
}

} // namespace qn::test
