/*
 * Makes a slider print a parameter's value as text and reset to the parameter's default. bindTo
 * installs the text function and the reset value, then refreshes the shown text; paint fills the
 * background colour before the slider draws over it.
 */
#include "editor/ValueChip.h"

#include "editor/GuardedSliderAttachment.h"

#include <array>
#include <charconv>

namespace qn::vorn::ui
{

void ValueChip::bindTo (juce::RangedAudioParameter& parameter, int decimals)
{
    if (decimals < 0)
    {
        textFromValueFunction = parameterTextFunction (parameter);
    }
    else
    {
        // The parameter is captured by reference, so it must outlive the chip's use of this
        // function.
        textFromValueFunction = [&parameter, decimals] (double value)
        {
            // Fixed notation for every count, 0 included, and independent of the locale.
            std::array<char, 64> digits {};
            // If the 64-character buffer is too small, the text falls back to juce::String's own
            // conversion of the value.
            const auto written = std::to_chars (digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
            auto text = written.ec == std::errc {} ? juce::String (digits.data(), (size_t) (written.ptr - digits.data()))
                                                   : juce::String (value);

            if (const auto label = parameter.getLabel(); label.isNotEmpty())
                text << ' ' << label;

            return text;
        };
    }

    // The default is stored normalized, so it is converted to plain units, the units that
    // Ctrl-click sets.
    resetValue = (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
    updateText();
}

void ValueChip::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Slider::backgroundColourId));
    qn::ui::SuiteSlider::paint (g);
}

} // namespace qn::vorn::ui
