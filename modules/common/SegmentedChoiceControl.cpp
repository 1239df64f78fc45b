/*
 * Builds one button per choice text and wires them to the parameter through the framework's
 * attachment. A click writes that button's index as a complete gesture, and every parameter change
 * comes back through showChoice to light the matching button, so the lit state follows the
 * parameter rather than the clicks.
 */
#include "modules/common/SegmentedChoiceControl.h"

#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

SegmentedChoiceControl::SegmentedChoiceControl (juce::RangedAudioParameter& parameter,
                                                const juce::StringArray& choices,
                                                const juce::String& tooltip,
                                                juce::UndoManager* undoManager)
{
    const auto count = choices.size();

    for (int i = 0; i < count; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (choices[i]);
        // Buttons never toggle themselves; only showChoice sets their toggle state.
        button->setClickingTogglesState (false);
        button->getProperties().set (styleFlags::segment, true);

        // The framework's attachment writes nothing when the choice is already set.
        button->onClick = [this, i]
        {
            // The check covers clicks arriving after the destructor has reset the attachment.
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture ((float) i);
        };

        // The edge flags let the look-and-feel draw the segments joined: the first is open on the
        // right, the last on the left, and inner ones on both sides.
        if (i == 0)
            button->setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (i == count - 1)
            button->setConnectedEdges (juce::Button::ConnectedOnLeft);
        else
            button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

        if (tooltip.isNotEmpty())
            button->setTooltip (tooltip);

        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    // Created after every button exists, because sendInitialUpdate calls showChoice at once to
    // light the current choice.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value) { showChoice (value); }, undoManager);
    attachment->sendInitialUpdate();
}

SegmentedChoiceControl::~SegmentedChoiceControl()
{
    // Dropped explicitly so that the parameter callback is gone before any button is destroyed.
    attachment.reset();
}

void SegmentedChoiceControl::showChoice (float plainValue)
{
    // The value is rounded, so 1.9999 lights segment 2. An index outside the buttons lights none.
    const auto index = (int) std::lround (plainValue);

    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
}

void SegmentedChoiceControl::resized()
{
    const auto n = (int) buttons.size();

    if (n == 0)
        return;

    auto area = getLocalBounds();
    // Integer division leaves the remainder to the last segment: a width of 100 over 3 gives 33,
    // 33 and 34.
    const auto segment = area.getWidth() / n;

    for (int i = 0; i < n - 1; ++i)
        buttons[(size_t) i]->setBounds (area.removeFromLeft (juce::jmin (segment, area.getWidth())));

    buttons.back()->setBounds (area);
}

} // namespace qn::ui
