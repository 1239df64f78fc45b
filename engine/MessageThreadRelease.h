#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace qn::vorn::runtime
{

/** Frees an object on the message thread. Objects that run framework timers must not die on another
    thread while the message thread may be inside their callback; the chain frees modules on whichever
    thread publishes (a host's state-load thread among them). Frees it at once on the message thread or
    when there is no message loop to post to.
*/
template <typename T>
void destroyOnMessageThread (std::unique_ptr<T> object)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (object == nullptr || messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    std::shared_ptr<T> shared (std::move (object));
    auto release = [shared] {};
    shared.reset(); // the posted message holds the only reference, so the last release is there
    juce::MessageManager::callAsync (std::move (release));
}

} // namespace qn::vorn::runtime
