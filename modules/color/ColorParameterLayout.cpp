/*
 * Builds the 16 JUCE parameters from colorParameterTable, one per row in table order. Row 0
 * becomes the style choice, other discrete rows become bools, and the rest become floats over a
 * linear plain range. A float row's text conversion depends on its row. Percent rows show value ×
 * 100 and divide typed numbers by 100, while dB and Hz rows append their unit.
 */
#include "modules/color/ColorParameterLayout.h"

#include "modules/color/ColorParameterDescriptor.h"

namespace qn::color
{
namespace
{
// Rows shown and typed as percentages of their plain value.
bool isPercentRow (int row) noexcept
{
    // Rows 1, 2, 3, 5 and 6 are drive, character, dynamics, tone and mix; this list must match
    // valueText's percent cases.
    return row == 1 || row == 2 || row == 3 || row == 5 || row == 6;
}

juce::String valueText (int row, float value)
{
    switch (row)
    {
        case 1:
        case 6:
            // Drive 0.25 shows as 25 with a percent sign. The bipolar rows 2, 3 and 5 show the
            // scaled number without the sign.
            return juce::String (value * 100.0f) + "%";
        case 2:
        case 3:
        case 5:
            return juce::String (value * 100.0f);
        case 7:
        case 9:
            // The dB rows show one decimal place.
            return juce::String (value, 1) + " dB";
        case 10:
        case 12:
            return juce::String (value) + " Hz";
        default:
            return juce::String (value);
    }
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (int row)
{
    const auto& d = colorParameterTable[(size_t) row];
    // Parameter ids use version 1, and the id string is also the parameter's state key.
    const juce::ParameterID id { d.id, 1 };

    // Style is a choice over styleChoices, with its default index taken from the table (0).
    if (row == 0)
        return std::make_unique<juce::AudioParameterChoice> (id, d.name, styleChoices(), (int) d.defaultValue);

    if (d.discrete)
        return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue != 0.0f);

    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([row] (float value, int) { return valueText (row, value); })
                                .withValueFromStringFunction ([row] (const juce::String& text)
                                                              {
                                                                  // getFloatValue reads the leading number, so "25%"
                                                                  // gives 25 and then 0.25 for a percent row, and a
                                                                  // trailing " dB" or " Hz" is ignored.
                                                                  const auto number = text.getFloatValue();
                                                                  return isPercentRow (row) ? number / 100.0f : number;
                                                              });

    return std::make_unique<juce::AudioParameterFloat> (id,
                                                        d.name,
                                                        juce::NormalisableRange<float> (d.minimum, d.maximum),
                                                        d.defaultValue,
                                                        attributes);
}
} // namespace

const juce::StringArray& styleChoices()
{
    // Built once on first use and shared; the order matches style values 0, 1 and 2.
    static const juce::StringArray choices { "Preamp", "Tube", "Tape" };
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (int row = 0; row < numParameters; ++row)
        parameters.push_back (makeParameter (row));

    // The layout takes ownership of every parameter built here.
    return { parameters.begin(), parameters.end() };
}

} // namespace qn::color
