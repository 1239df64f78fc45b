/*
 * Closes a drag the user has open on a parameter's slider. The attachment tracks drag start and
 * end through the slider's listener calls. endDrag first releases the slider with a synthetic
 * mouse-up, and ends the parameter's gesture itself only when that release did not.
 */
#include "modules/eq/view/ParameterSliderAttachment.h"

namespace qn::ui
{

void releaseSliderAtCentre (juce::Slider& slider)
{
    const auto local = slider.getLocalBounds();
    // Integer halves of the local bounds: a 41 by 30 slider is released at (20, 15).
    const juce::Point<float> centre ((float) (local.getX() + local.getWidth() / 2), (float) (local.getY() + local.getHeight() / 2));
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, centre, now, 1, false);
    slider.mouseUp (up);
}

ParameterSliderAttachment::ParameterSliderAttachment (juce::RangedAudioParameter& parameterToUse, juce::Slider& sliderToUse, juce::UndoManager* undoManager)
    : parameter (&parameterToUse),
      slider (&sliderToUse),
      attachment (parameterToUse, sliderToUse, undoManager)
{
    slider->addListener (this);
}

ParameterSliderAttachment::~ParameterSliderAttachment()
{
    endDrag();
    slider->removeListener (this);
}

void ParameterSliderAttachment::endDrag()
{
    if (! dragging)
        return;

    // The slider ends its drag and tells the framework binding, which ends the gesture, then us.
    releaseSliderAtCentre (*slider);

    // Still set when the mouse-up did not bring sliderDragEnded back here; ending the gesture
    // directly keeps the host's begin and end paired.
    if (dragging)
    {
        parameter->endChangeGesture();
        dragging = false;
    }
}

} // namespace qn::ui
