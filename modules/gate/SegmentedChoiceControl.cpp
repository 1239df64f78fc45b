/*
 * Builds a row of connected buttons, one per choice, and binds them to a choice parameter through
 * a ParameterAttachment. A click writes the button's index as one complete gesture. Each parameter
 * change lights only the button whose index equals the rounded value. The buttons share the width
 * equally, and the last one takes the remainder.
 */
#include "modules/gate/SegmentedChoiceControl.h"

#include "ui/StudioGlassLookAndFeel.h"

namespace gate::ui
{

SegmentedChoiceControl::SegmentedChoiceControl (juce::RangedAudioParameter& parameter,
                                                const juce::StringArray& choices,
                                                const juce::String& tooltip,
                                                juce::UndoManager* undoManager)
{
    for (int i = 0; i < choices.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton> (choices[i]);
        // Toggling is left to the attachment callback, so the lit button follows the parameter
        // rather than the click.
        button->setClickingTogglesState (false);
        button->getProperties().set (qn::ui::styleFlags::segment, true);
        button->onClick = [this, i]
        {
            // Clicks can only write once the attachment exists; it is built after the buttons and
            // reset first on destruction.
            if (attachment != nullptr)
                attachment->setValueAsCompleteGesture ((float) i);
        };

        const auto first = i == 0;
        const auto last = i == choices.size() - 1;
        // With three choices the first joins on its right, the middle on both sides and the last
        // on its left. A single choice counts as first.
        button->setConnectedEdges (first ? juce::Button::ConnectedOnRight
                                         : last ? juce::Button::ConnectedOnLeft
                                                : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

        if (tooltip.isNotEmpty())
            button->setTooltip (tooltip);

        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter,
        [this] (float value)
        {
            const auto index = juce::roundToInt (value);

            for (size_t i = 0; i < buttons.size(); ++i)
                buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
        },
        undoManager);
    // Lights the button for the current value now, since the callback otherwise runs only on a
    // change.
    attachment->sendInitialUpdate();
}

SegmentedChoiceControl::~SegmentedChoiceControl()
{
    // Reset first, so the callback, which touches the buttons, cannot run during teardown.
    attachment.reset();
}

void SegmentedChoiceControl::resized()
{
    const auto n = (int) buttons.size();

    if (n == 0)
        return;

    auto area = getLocalBounds();
    // Example: width 100 with 3 buttons gives s = 33; the first two get 33 each and the last gets
    // the remaining 34.
    const auto s = area.getWidth() / n;

    for (int i = 0; i < n - 1; ++i)
        buttons[(size_t) i]->setBounds (area.removeFromLeft (juce::jmin (s, area.getWidth())));

    buttons.back()->setBounds (area);
}

} // namespace gate::ui
