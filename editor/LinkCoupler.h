#pragma once

#include "engine/Module.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::vorn::ui
{

/** Drags a slider's linked parameter along by the same amount while the slider is dragged: at drag start,
    unless Ctrl is held, it asks the module for the slider's parameter (the leader) and the parameter linked
    to it (the follower); without a follower it stays idle. The common delta is limited so that both values,
    measured from their starts, stay inside the leader's range; each is then clamped to its own. The
    follower's gesture runs from drag start to drag end. It shares the slider attachment's applying flag,
    so values set from a parameter are not coupled again.
*/
class LinkCoupler final : private juce::Slider::Listener
{
public:
    LinkCoupler (std::function<Module*()> moduleGetter,
                 std::function<juce::String()> idGetter,
                 juce::Slider& slider,
                 bool& applyingFlag);

    /** Ends the follower's open gesture. */
    ~LinkCoupler() override;

    /** Ends the follower's gesture, if one is open, and forgets both parameters until the next drag. */
    void settle();

    [[nodiscard]] bool isCoupling() const noexcept { return leader != nullptr && follower != nullptr; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    std::function<Module*()> moduleOf;
    std::function<juce::String()> idOf;
    juce::Slider& slider;
    bool& applying;
    juce::RangedAudioParameter* follower = nullptr;
    juce::RangedAudioParameter* leader = nullptr;
    float leaderStart = 0.0f;
    float followerStart = 0.0f;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkCoupler)
};

} // namespace qn::vorn::ui
