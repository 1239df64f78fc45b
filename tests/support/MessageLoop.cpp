#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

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

} // namespace qn::test
