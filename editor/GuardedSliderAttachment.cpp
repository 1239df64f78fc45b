/*
 * Binds a slider to a parameter through a ParameterAttachment, taking the slider's text,
 * double-click default and range from the parameter. Parameter changes reach the slider with the
 * shared applying flag raised. Slider changes are written back only while neither flag is raised.
 * Each drag opens and closes one gesture, tracked by dragging. After the owner raises interrupted
 * and calls endGestureEarly, the rest of the drag writes nothing, and the release puts the slider
 * back on the parameter's value.
 */
#include "editor/GuardedSliderAttachment.h"

namespace qn::vorn::ui
{

std::function<juce::String (double)> parameterTextFunction (juce::RangedAudioParameter& parameter)
{
    // getText takes a normalised value, so the plain slider value is converted first; 0 sets no
    // length limit.
    return [&parameter] (double value) { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
}

GuardedSliderAttachment::GuardedSliderAttachment (juce::RangedAudioParameter& parameter,
                                                  juce::Slider& s,
                                                  bool& applyingFlag,
                                                  bool& interruptedFlag)
    : slider (s)
    , applying (applyingFlag)
    , interrupted (interruptedFlag)
    , attachment (parameter,
                  [this] (float value)
                  {
                      // Raising applying during the synchronous setValue makes sliderValueChanged,
                      // here and in other listeners sharing the flag, skip this change, so the
                      // value is not written back to the parameter.
                      const juce::ScopedValueSetter<bool> guard (applying, true);
                      slider.setValue (value, juce::sendNotificationSync);
                  },
                  nullptr)
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = parameterTextFunction (parameter);
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider's range maps through a copy of the parameter's own, so skews and custom mappings agree.
    auto range = parameter.getNormalisableRange();
    // Each call overwrites the copy's start and end with the slider's, so the parameter's own
    // mapping functions run over the slider's ends; the lambda is mutable because it edits its
    // captured copy.
    auto mapped = [range] (double start, double end) mutable -> juce::NormalisableRange<float>&
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start,
                                                  (double) range.end,
                                                  [mapped] (double start, double end, double normalised) mutable
                                                  { return (double) mapped (start, end).convertFrom0to1 ((float) normalised); },
                                                  [mapped] (double start, double end, double value) mutable
                                                  { return (double) mapped (start, end).convertTo0to1 ((float) value); },
                                                  [mapped] (double start, double end, double value) mutable
                                                  { return (double) mapped (start, end).snapToLegalValue ((float) value); } };
    // Copied so the slider's range reports the same interval and skew as the parameter's.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The slider takes the parameter's value with applying raised; valueChanged is called once by
    // hand so the slider's own override sees it; the listener is added last, so neither call
    // writes back.
    sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

GuardedSliderAttachment::~GuardedSliderAttachment()
{
    // An open gesture is closed before the attachment goes away, so no begin is left without its
    // end.
    if (dragging)
    {
        dragging = false;
        attachment.endGesture();
    }

    slider.removeListener (this);
}

void GuardedSliderAttachment::endGestureEarly()
{
    if (dragging)
    {
        dragging = false;
        attachment.endGesture();
    }
}

void GuardedSliderAttachment::sendInitialUpdate()
{
    attachment.sendInitialUpdate();
}

void GuardedSliderAttachment::sliderValueChanged (juce::Slider*)
{
    // While interrupted is raised, the rest of an interrupted drag writes nothing.
    if (! applying && ! interrupted)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

void GuardedSliderAttachment::sliderDragStarted (juce::Slider*)
{
    // A start that arrives while a gesture is still open closes that gesture first, so begins and
    // ends stay paired.
    if (dragging)
        attachment.endGesture();

    interrupted = false;
    dragging = true;
    attachment.beginGesture();
}

void GuardedSliderAttachment::sliderDragEnded (juce::Slider*)
{
    // After an interruption the slider may sit where the mouse left it; resyncing puts it back on
    // the parameter's value.
    if (interrupted)
    {
        interrupted = false;
        sendInitialUpdate();
    }

    endGestureEarly();
}

} // namespace qn::vorn::ui
