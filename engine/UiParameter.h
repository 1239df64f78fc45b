#pragma once

#include "engine/PrototypedParameter.h"

#include "engine/BankSource.h"
#include "engine/HostParameter.h"

namespace qn::vorn::runtime
{

/** The parameter object a module editor inside the chain attaches its controls to. It looks like the
    module's own parameter (range, steps and texts from the prototype) but carries the host parameter's id
    and name, keeps no value of its own, writes through the authority into the newest frame, forwards
    gestures to the host parameter and re-announces host changes to its attachments on the message thread.

    It is bound to one lineage of its slot: once a state load rebuilt the slot it reads its own last value
    and ignores writes; once the host parameter is gone it does the same.
*/
class ParameterAuthority::BankSource::UiParameter final : public PrototypedParameter,
                                                           private juce::AudioProcessorParameter::Listener
{
public:
    /** Created by a source's parameterForId under the authority mutex. */
    UiParameter (HostParameter& host, ScalarValue& value, BankValues& bank, Identity slot, const juce::RangedAudioParameter& prototype);
    ~UiParameter() override;

    /** Ends this object's open host gesture, if any. */
    void endHostGesture();

    /** Marks an open gesture as cut and ends it: the rest of the editor's drag is dropped. */
    void cutOpenGesture();

    /** Ends the gesture and removes every listener; done once, early when the source dies off the message
        thread.
    */
    void detach();

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;

private:
    struct GestureListener final : juce::AudioProcessorParameter::Listener
    {
        explicit GestureListener (UiParameter& o) : owner (o) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override;

        UiParameter& owner;
    };

    struct Notifier final : juce::AsyncUpdater
    {
        explicit Notifier (UiParameter& o) : owner (o) {}
        ~Notifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        UiParameter& owner;
    };

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    [[nodiscard]] HostParameter* liveHost() const noexcept { return hostLifetime->owner.load(); }
    [[nodiscard]] bool followsFrame (const Frame& frame) const noexcept;

    GestureListener gestureListener { *this };
    std::shared_ptr<HostParameter::Lifetime> hostLifetime;
    ParameterAuthority& authority;
    const int row;
    ScalarValue& value;
    BankValues& bank;
    const Identity slot;
    const int slotIndex;
    bool gestureOpen = false;
    bool gestureCut = false;
    bool detached = false;
    Notifier notifier { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiParameter)
};

} // namespace qn::vorn::runtime
