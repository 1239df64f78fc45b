#pragma once

#include "engine/MessageThreadAccess.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace qn::vorn::runtime
{

/** Frees an object on the message thread. Objects that run framework timers must not die on another
    thread while the message thread may be inside their callback; the chain frees modules on whichever
    thread publishes (a host's state-load thread among them). Frees it at once on the message thread, on
    a thread holding its lock, or when there is no message loop to post to.
*/
template <typename T>
void destroyOnMessageThread (std::unique_ptr<T> object)
{
    if (object == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr || actsAsMessageThread())
        return;

    std::shared_ptr<T> shared (std::move (object));
    auto release = [shared] {};
    shared.reset(); // the posted message holds the only reference, so the last release is there
    juce::MessageManager::callAsync (std::move (release));
}

/** Frees through destroyOnMessageThread: a unique_ptr of an object that runs framework timers. */
struct MessageThreadDeleter
{
    template <typename T>
    void operator() (T* object) const
    {
        destroyOnMessageThread (std::unique_ptr<T> (object));
    }
};

template <typename T>
using MessageThreadPtr = std::unique_ptr<T, MessageThreadDeleter>;

} // namespace qn::vorn::runtime
