#pragma once

#include <juce_events/juce_events.h>

namespace qn::vorn::runtime
{

/** True on the message thread and on a thread holding the message manager's lock. Either way the
    message thread runs nothing else meanwhile, so work meant for it may run here; posting it and
    waiting would deadlock under the lock (a host without a run loop creates and deletes plug-ins
    that way). */
inline bool actsAsMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}

} // namespace qn::vorn::runtime
