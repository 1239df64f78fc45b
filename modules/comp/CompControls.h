#pragma once

#include "modules/eq/view/ParameterSliderAttachment.h"
#include "ui/KnobLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qn::comp
{
class QuarnelCompAudioProcessor;
}

/** Value texts and control set-up shared by the compressor editor's widgets. */
namespace qn::comp::ui
{

/** The value rounded half away from zero, then the suffix: 69.5 gives "70%". */
[[nodiscard]] juce::String wholeNumberText (double value, const juce::String& suffix);

/** The framework's fixed-decimal text with one decimal, then the suffix: 60 gives "60.0 dB". */
[[nodiscard]] juce::String oneDecimalText (double value, const juce::String& suffix);

/** Milliseconds: two decimals below 10, one from 10 on. */
[[nodiscard]] juce::String millisecondsText (double value);

/** "∞ : 1" from 21 on, else one decimal and " : 1". */
[[nodiscard]] juce::String ratioText (double value);

/** "Off" at 0 or less, else milliseconds. */
[[nodiscard]] juce::String lookaheadText (double value);

/** A caption's font and its 1 px top and bottom border. */
void styleCaption (juce::Label& caption);

/** A knob or linear slider on the knob look with its editable 56 × 14 value box below and the theme's
    text-box colours; the caller sets the slider style and its track colours. */
void styleSlider (juce::Slider& slider, juce::LookAndFeel& look, const qn::ui::Theme& theme);

/** Rotary, dragged either way, filled in the accent over a grid outline. */
void styleRotaryKnob (juce::Slider& knob, juce::LookAndFeel& look, const qn::ui::Theme& theme);

/** Double-click and Alt+click both set the value. */
void setDoubleClickValue (juce::Slider& slider, double value);

/** The parameter's default in plain units. */
[[nodiscard]] double plainDefault (const juce::RangedAudioParameter& parameter);

using SliderAttachmentPtr = std::unique_ptr<qn::ui::ParameterSliderAttachment>;

/** Binds a slider to the processor's parameter of that id with its undo manager (null in the chain). */
[[nodiscard]] SliderAttachmentPtr attachSlider (QuarnelCompAudioProcessor& processor, const juce::String& id, juce::Slider& slider);

/** Binds a toggle button likewise. */
[[nodiscard]] std::unique_ptr<juce::ButtonParameterAttachment> attachButton (QuarnelCompAudioProcessor& processor, const juce::String& id, juce::Button& button);

/** Installs a value-text function and shows its text at once. */
void setValueText (juce::Slider& slider, std::function<juce::String (double)> text);

/** A pill toggle that flips on click. */
void styleToggle (juce::Button& button, const juce::String& tooltip);

} // namespace qn::comp::ui
