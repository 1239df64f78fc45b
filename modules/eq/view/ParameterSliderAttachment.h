#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Sends a slider a synthetic mouse-up at its centre, which ends a drag the user has open on it. */
void releaseSliderAtCentre (juce::Slider& slider);

/** Binds a slider to a parameter through the framework's attachment and knows whether the user is
    dragging it, so that its owner can close an open drag (editor going inactive, knob rebound, attachment
    destroyed) and the host never sees a gesture that begins without ending. Owners hold it through a
    std::unique_ptr. Message thread only.
*/
class ParameterSliderAttachment final : private juce::Slider::Listener
{
public:
    /** The slider outlives the attachment; the undo manager may be null. */
    ParameterSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager);

    /** Closes an open drag first. */
    ~ParameterSliderAttachment() override;

    /** Closes an open drag: a mouse-up at the slider's centre, then the parameter's gesture end when the
        slider did not end the drag itself. Nothing while no drag is open.
    */
    void endDrag();

    [[nodiscard]] bool isDragging() const noexcept { return dragging; }

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { dragging = true; }
    void sliderDragEnded (juce::Slider*) override { dragging = false; }

    juce::RangedAudioParameter* parameter;
    juce::Slider* slider;
    // Registers with the slider before this listener does, so it sees a drag's end first.
    juce::SliderParameterAttachment attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSliderAttachment)
};

} // namespace qn::ui
