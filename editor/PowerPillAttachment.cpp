/*
 * Keeps a button's toggle state in step with a parameter. Values of 0.5 and above show as on
 * without notifying listeners, and each click writes 1 or 0 as one complete gesture.
 */
#include "editor/PowerPillAttachment.h"

namespace qn::vorn::ui
{

PowerPillAttachment::PowerPillAttachment (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b)
    , attachment (parameter, [this] (float value) { button.setToggleState (value >= 0.5f, juce::dontSendNotification); }, nullptr)
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PowerPillAttachment::~PowerPillAttachment()
{
    button.removeListener (this);
}

void PowerPillAttachment::buttonClicked (juce::Button*)
{
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace qn::vorn::ui
