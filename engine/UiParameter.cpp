/*
 * Presents a host parameter to a module editor under the module's own range, steps and texts.
 * Reads and writes go through the authority's newest frame, but only while the slot still has the
 * lineage of the bank this object was built for; edits also need the authority mutex and a live
 * slot. Editor gestures reach the host through a separate listener on this object. Host value
 * changes come back through this object's host listener and are re-sent to attachments on the
 * message thread. Once the host is gone, each call reads the object's own value or does nothing.
 */
#include "engine/UiParameter.h"

#include "engine/FrameReadGuard.h"
#include "engine/ScalarValue.h"

#include <cmath>

namespace qn::vorn::runtime
{

using UiParameter = ParameterAuthority::BankSource::UiParameter;

UiParameter::UiParameter (HostParameter& host,
                          ScalarValue& ownValue,
                          BankValues& ownBank,
                          Identity slotId,
                          const juce::RangedAudioParameter& proto)
    : PrototypedParameter (juce::ParameterID { host.getParameterID(), host.getVersionHint() }, host.name, attributesOf (host), proto)
    , hostLifetime (host.lifetime())
    , authority (host.getAuthority())
    , row (host.row())
    , value (ownValue)
    , bank (ownBank)
    , slot (slotId)
    , slotIndex (schema::slotIndex (slotId))
{
    // Host changes arrive through this object's own listener, and editor gestures through
    // gestureListener added to this object; detach removes both.
    host.addListener (this);
    addListener (&gestureListener);
}

UiParameter::~UiParameter()
{
    detach();
}

// A slot rebuilt by a state load carries a different lineage in the newest frame, so this compares
// false and the object stops following that slot.
bool UiParameter::followsFrame (const Frame& frame) const noexcept
{
    return frame.banks[(size_t) slotIndex]->lineage == bank.lineage;
}

float UiParameter::getValue() const
{
    if (liveHost() != nullptr)
    {
        const FrameReadGuard guard (authority);

        if (const auto* frame = guard.frame(); frame != nullptr && followsFrame (*frame))
            return frame->rowValues[(size_t) row]->getValue();
    }

    return value.getValue();
}

void UiParameter::setValue (float x)
{
    auto* host = liveHost();

    if (host == nullptr)
        return;

    const std::lock_guard lock (authority.mutex);

    // A drag whose gesture was cut is dropped until the next gesture starts; values that are not
    // finite or lie outside 0..1 are ignored, not clamped.
    if (gestureCut || ! std::isfinite (x) || x < 0.0f || x > 1.0f)
        return;

    const FrameReadGuard guard (authority);
    const auto* frame = guard.frame();

    // A module that left the chain, or whose slot a state load rebuilt, takes no more edits.
    if (frame == nullptr || ! followsFrame (*frame) || ! authority.isLive (*frame, slot))
        return;

    // The change is marked before the row is written, both under the mutex; host listeners then
    // hear the host's own value rather than x.
    authority.markValuesChanged();
    frame->rowValues[(size_t) row]->setValue (x);
    host->sendValueChangedMessageToListeners (host->getValue());
}

void UiParameter::GestureListener::parameterGestureChanged (int, bool starting)
{
    auto* host = owner.liveHost();

    if (host == nullptr)
        return;

    const std::lock_guard lock (owner.authority.mutex);

    // Starting clears any earlier cut, but the host gesture is only opened for a live slot this
    // object still follows.
    if (starting)
    {
        owner.gestureCut = false;
        const FrameReadGuard guard (owner.authority);
        const auto* frame = guard.frame();

        if (frame != nullptr && owner.followsFrame (*frame) && owner.authority.isLive (*frame, owner.slot))
        {
            owner.gestureOpen = true;
            host->beginChangeGesture();
        }
    }
    else
    {
        owner.endHostGesture();
        owner.gestureCut = false;
    }
}

void UiParameter::endHostGesture()
{
    auto* host = liveHost();

    if (host == nullptr)
        return;

    const std::lock_guard lock (authority.mutex);

    if (gestureOpen)
    {
        gestureOpen = false;
        host->endChangeGesture();
    }
}

void UiParameter::cutOpenGesture()
{
    if (liveHost() == nullptr)
        return;

    const std::lock_guard lock (authority.mutex);

    if (gestureOpen)
    {
        gestureCut = true;
        endHostGesture();
    }
}

void UiParameter::detach()
{
    if (detached)
        return;

    detached = true;
    endHostGesture();
    removeListener (&gestureListener);

    if (auto* host = liveHost())
        host->removeListener (this);
}

void UiParameter::parameterValueChanged (int, float)
{
    // Attachments are only ever told on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendValueChangedMessageToListeners (getValue());
    else
        notifier.triggerAsyncUpdate();
}

void UiParameter::Notifier::handleAsyncUpdate()
{
    if (owner.liveHost() != nullptr)
        owner.sendValueChangedMessageToListeners (owner.getValue());
}


} // namespace qn::vorn::runtime
