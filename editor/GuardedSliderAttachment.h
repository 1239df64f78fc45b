#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::ui
{

/** The parameter's own text for a plain slider value, as the framework's slider attachment shows it. */
[[nodiscard]] std::function<juce::String (double)> parameterTextFunction (juce::RangedAudioParameter& parameter);

/** Binds a slider to a parameter as the framework's slider attachment does, around two flags its owner
    shares with the slider's other listeners: `applying` is raised while the slider is set from the
    parameter, so no listener echoes the value back; `interrupted` is raised by the owner when it ended the
    gesture in mid-drag (endGestureEarly), after which the rest of that drag writes nothing and its release
    puts the slider back on the parameter's value. A drag is one gesture from its start to its end.
*/
class GuardedSliderAttachment final : private juce::Slider::Listener
{
public:
    GuardedSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, bool& applyingFlag, bool& interruptedFlag);

    /** Ends a gesture that is still open. */
    ~GuardedSliderAttachment() override;

    /** True between a drag's start and its end, while the gesture is open. */
    [[nodiscard]] bool isDragging() const noexcept { return dragging; }

    /** Ends the open gesture while the mouse may still be down; the owner raises the interrupted flag. */
    void endGestureEarly();

    /** Sets the slider to the parameter's current value without writing anything back. */
    void sendInitialUpdate();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    bool& applying;
    bool& interrupted;
    juce::ParameterAttachment attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedSliderAttachment)
};

} // namespace qn::vorn::ui
