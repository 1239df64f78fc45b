/*
 * Shared helpers for the compressor editor's controls. Value-to-text formatters are installed on
 * sliders through setValueText, and styling routines set up captions, sliders, knobs and toggles.
 * Factories bind a slider or button to a processor parameter together with the processor's undo
 * manager.
 */
#include "modules/comp/CompControls.h"

#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <cmath>

namespace qn::comp::ui
{

juce::String wholeNumberText (double value, const juce::String& suffix)
{
    // Halves away from zero: the framework's rounding would take -12.5 to -12.
    return juce::String ((juce::int64) std::llround (value)) + suffix;
}

juce::String oneDecimalText (double value, const juce::String& suffix)
{
    return juce::String (value, 1) + suffix;
}

juce::String millisecondsText (double value)
{
    // For example, 9.87 gives "9.87 ms" and 12.34 gives "12.3 ms".
    return juce::String (value, value < 10.0 ? 2 : 1) + " ms";
}

juce::String ratioText (double value)
{
    // From 21 up the number is replaced by the sign; 4 gives "4.0 : 1".
    return (value >= 21.0 ? juce::String::fromUTF8 ("\xe2\x88\x9e") : juce::String (value, 1)) + " : 1";
}

juce::String lookaheadText (double value)
{
    return value <= 0.0 ? juce::String ("Off") : millisecondsText (value);
}

void styleCaption (juce::Label& caption)
{
    caption.setFont (qn::ui::makeUiFont (10.5f).withExtraKerningFactor (0.06f));
    caption.setBorderSize ({ 1, 0, 1, 0 });
}

void styleSlider (juce::Slider& slider, juce::LookAndFeel& look, const qn::ui::Theme& theme)
{
    slider.setLookAndFeel (&look);
    slider.setColour (juce::Slider::textBoxTextColourId, theme.text);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, theme.raised);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
}

void styleRotaryKnob (juce::Slider& knob, juce::LookAndFeel& look, const qn::ui::Theme& theme)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    styleSlider (knob, look, theme);
    knob.setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);
}

void setDoubleClickValue (juce::Slider& slider, double value)
{
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

double plainDefault (const juce::RangedAudioParameter& parameter)
{
    // getDefaultValue is normalised to 0..1 and converting maps it back, so on a linear 0..100
    // range a 0.5 default gives 50.
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

SliderAttachmentPtr attachSlider (QuarnelCompAudioProcessor& processor, const juce::String& id, juce::Slider& slider)
{
    auto* parameter = processor.findParameter (id);
    // An unknown id yields null rather than failing, so every caller must cope with a missing
    // attachment.
    return parameter != nullptr ? std::make_unique<qn::ui::ParameterSliderAttachment> (*parameter, slider, processor.undoManager()) : nullptr;
}

std::unique_ptr<juce::ButtonParameterAttachment> attachButton (QuarnelCompAudioProcessor& processor, const juce::String& id, juce::Button& button)
{
    auto* parameter = processor.findParameter (id);
    return parameter != nullptr ? std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, processor.undoManager()) : nullptr;
}

void setValueText (juce::Slider& slider, std::function<juce::String (double)> text)
{
    slider.textFromValueFunction = std::move (text);
    // Without updateText, the box would keep the old formatter's text until the value next
    // changed.
    slider.updateText();
}

void styleToggle (juce::Button& button, const juce::String& tooltip)
{
    // Marks the button with the toggle style flag in its properties; from here on, clicks flip its
    // state without outside code.
    button.getProperties().set (qn::ui::styleFlags::toggle, true);
    button.setClickingTogglesState (true);
    button.setTooltip (tooltip);
}

} // namespace qn::comp::ui
