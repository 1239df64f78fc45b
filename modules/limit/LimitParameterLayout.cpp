/*
 * Builds the limiter's nine parameters, each id at version 1, in a fixed order. It also supplies
 * their text conversions. Decibel values are shown with one decimal and a typographic minus, and
 * are parsed back by swapping that minus for a hyphen. Release and stereo link are shown as whole
 * numbers with a unit. The choice lists and the minus sign are function-local statics built on
 * first use.
 */
#include "modules/limit/LimitParameterLayout.h"

#include "modules/common/ParameterConstruction.h"

#include <cmath>

namespace qn::limit
{
namespace
{
using namespace qn::parameters;

using Range = juce::NormalisableRange<float>;
using Attributes = juce::AudioParameterFloatAttributes;

// Formats the magnitude and adds the minus itself, so that String never writes a hyphen. Example:
// -0.3 gives "−0.3 dB" and 0 gives "0.0 dB". The length argument is unused.
juce::String decibelText (float value, int)
{
    const auto magnitude = juce::String (std::abs (value), 1) + " dB";
    return value < 0.0f ? minusSign() + magnitude : magnitude;
}

// Example: "−6.0 dB" becomes "-6.0 dB", which parses to -6.0. Parsing stops at the unit.
float decibelValue (const juce::String& text)
{
    return text.replace (minusSign(), "-").getFloatValue();
}

// std::round sends halves away from zero: 99.5 shows as 100.
juce::String wholeNumber (float value)
{
    return juce::String ((int) std::round (value));
}

// Reads the leading number and ignores a unit: "250 ms" gives 250.
float plainValue (const juce::String& text)
{
    return text.getFloatValue();
}

Attributes decibelAttributes()
{
    return Attributes().withLabel ("dB").withStringFromValueFunction (decibelText).withValueFromStringFunction (decibelValue);
}

} // namespace

const juce::StringArray& styleChoices()
{
    static const juce::StringArray choices { "Transparent", "Punch", "Smooth" };
    return choices;
}

const juce::StringArray& hqChoices()
{
    static const juce::StringArray choices { "Off", "2x", "4x" };
    return choices;
}

const juce::String& minusSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return sign;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The skew puts 100 ms, also the default, at the middle of the normalised range.
    Range release { 1.0f, 1000.0f };
    release.setSkewForCentre (100.0f);

    const auto releaseAttributes = Attributes()
                                       .withLabel ("ms")
                                       .withStringFromValueFunction ([] (float v, int) { return wholeNumber (v) + " ms"; })
                                       .withValueFromStringFunction (plainValue);
    const auto linkAttributes = Attributes()
                                    .withLabel ("%")
                                    .withStringFromValueFunction ([] (float v, int) { return wholeNumber (v) + " %"; })
                                    .withValueFromStringFunction (plainValue);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (makeFloatParameter ({ "in_gain", 1 }, "In Gain", Range { -12.0f, 12.0f }, 0.0f, decibelAttributes()));
    parameters.push_back (makeFloatParameter ({ "threshold", 1 }, "Threshold", Range { -30.0f, 0.0f }, 0.0f, decibelAttributes()));
    parameters.push_back (makeFloatParameter ({ "out_ceiling", 1 }, "Out Ceiling", Range { -30.0f, 0.0f }, -0.3f, decibelAttributes()));
    parameters.push_back (makeBoolParameter ({ "link", 1 }, "Link", true));
    parameters.push_back (makeFloatParameter ({ "release", 1 }, "Release", release, 100.0f, releaseAttributes));
    parameters.push_back (makeBoolParameter ({ "auto_release", 1 }, "Auto Release", true));
    parameters.push_back (makeFloatParameter ({ "stereo_link", 1 }, "Stereo Link", Range { 0.0f, 100.0f }, 100.0f, linkAttributes));
    parameters.push_back (makeChoiceParameter ({ "style", 1 }, "Style", styleChoices()));
    parameters.push_back (makeChoiceParameter ({ "hq", 1 }, "HQ", hqChoices()));

    // The layout takes over the parameters built above.
    return { parameters.begin(), parameters.end() };
}

} // namespace qn::limit
