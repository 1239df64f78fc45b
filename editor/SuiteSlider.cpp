#include "editor/SuiteSlider.h"

namespace qn::ui
{

void SuiteSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isCommandDown() && ! e.mods.isRightButtonDown() && resetValue.has_value())
    {
        // As a drag, so that an attached parameter gets one gesture around the reset.
        const ScopedDragNotification drag (*this);
        setValue (*resetValue, juce::sendNotificationSync);
        return;
    }

    juce::Slider::mouseDown (e);
}

void SuiteSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    makeValueBoxDoubleClickOnly();
}

// The framework rebuilds the value box on every look-and-feel or text-box change and makes it editable
// on a single click only after adding it, and again whenever the slider is enabled.
void SuiteSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    makeValueBoxDoubleClickOnly();
}

void SuiteSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    makeValueBoxDoubleClickOnly();
}

void SuiteSlider::makeValueBoxDoubleClickOnly()
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && (box->isEditableOnSingleClick() || box->isEditableOnDoubleClick()))
            box->setEditable (false, true, false);
}

} // namespace qn::ui
