/*
 * Shared setup for the de-esser's control strip and drawer: caption and knob styling, theme
 * colours, value text, and parameter bindings that use the processor's undo manager.
 */
#include "modules/deess/DeEssControls.h"

#include "modules/deess/DeEssProcessor.h"
#include "ui/InterfaceFonts.h"

namespace deess::ui
{

void styleCaption (qn::ui::CaptionLabel& caption)
{
    caption.setFont (qn::ui::makeUiFont (10.5f).withExtraKerningFactor (0.06f));
    caption.setBorderSize ({ 1, 0, 1, 0 });
    caption.setJustificationType (juce::Justification::centred);
}

void styleKnob (juce::Slider& knob, juce::LookAndFeel& look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The look-and-feel is held by pointer; releaseKnobs sets it back to null before its owner
    // drops it.
    knob.setLookAndFeel (&look);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
}

void applyKnobColours (juce::Slider& knob, const qn::ui::Theme& theme)
{
    knob.setColour (juce::Slider::textBoxTextColourId, theme.text);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, theme.raised);
    knob.setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);
}

juce::String valueText (double value, int decimals, const juce::String& unit)
{
    // For example, (-12.34, 1, " dB") gives -12.3 dB.
    return juce::String (value, decimals) + unit;
}

std::unique_ptr<qn::ui::ParameterSliderAttachment> bindSlider (DeEssProcessor& processor,
                                                              const juce::String& id,
                                                              juce::Slider& slider,
                                                              std::function<juce::String (double)> text)
{
    auto* parameter = processor.findParameter (id);
    jassert (parameter != nullptr);
    auto attachment = std::make_unique<qn::ui::ParameterSliderAttachment> (*parameter, slider, processor.undoManager());

    // A null text function leaves the slider's current one in place; otherwise the value box is
    // redrawn with the new one at once.
    if (text != nullptr)
    {
        slider.textFromValueFunction = std::move (text);
        slider.updateText();
    }

    return attachment;
}

} // namespace deess::ui
