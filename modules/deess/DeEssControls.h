#pragma once

#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/CaptionLabel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

// What the de-esser's control strip and drawer set up alike for their captions, knobs and bindings.

/** Caption font with the caption tracking, a 1-px border above and below, centred. */
void styleCaption (qn::ui::CaptionLabel& caption);

/** A rotary knob dragged either way, with an editable 56 x 14 value box below and no box outline. */
void styleKnob (juce::Slider& knob, juce::LookAndFeel& look);

/** The knob's value box and rotary colours from the theme. */
void applyKnobColours (juce::Slider& knob, const qn::ui::Theme& theme);

/** The framework's fixed-decimal text of a value and a unit; 0 decimals gives its short form. */
[[nodiscard]] juce::String valueText (double value, int decimals, const juce::String& unit);

/** Binds a slider to one of the processor's parameters, with the processor's undo manager, and gives it
    a value-text function in place of the parameter's own. */
[[nodiscard]] std::unique_ptr<qn::ui::ParameterSliderAttachment> bindSlider (DeEssProcessor& processor,
                                                                             const juce::String& id,
                                                                             juce::Slider& slider,
                                                                             std::function<juce::String (double)> text);

/** Ends the drag each attachment has open. */
template <typename Attachments>
void endOpenDrags (Attachments& attachments)
{
    for (auto& attachment : attachments)
        if (attachment != nullptr)
            attachment->endDrag();
}

/** Drops every binding before its slider goes, and the knobs' own look-and-feel before it goes. */
template <typename Attachments>
void releaseKnobs (Attachments& attachments, std::initializer_list<juce::Slider*> knobs)
{
    for (auto& attachment : attachments)
        attachment.reset();

    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
}

} // namespace deess::ui
