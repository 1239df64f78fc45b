/*
 * Builds the de-esser's parameter layout from eleven float and three choice parameters, all with
 * parameter version 1, and keeps the three choice lists as function-local statics. Each accessor
 * returns the same array on every call. The index order of those arrays is what DeEssSettings'
 * choice fields hold once RawParams reads them.
 */
#include "modules/deess/DeEssParameterLayout.h"

#include "modules/common/ParameterConstruction.h"

namespace deess
{
namespace
{
using namespace qn::parameters;

using Range = juce::NormalisableRange<float>;

// Pins every float to version 1 and hands the label, nullptr included for the unitless ones,
// straight to floatAttributesWithLabel.
std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, Range range, float defaultValue, const char* label)
{
    return makeFloatParameter ({ id, 1 }, name, range, defaultValue, floatAttributesWithLabel ({}, label));
}

} // namespace

const juce::StringArray& detectModeChoices()
{
    static const juce::StringArray choices { "Voice", "FullBand" };
    return choices;
}

const juce::StringArray& bandModeChoices()
{
    static const juce::StringArray choices { "Split", "Wide" };
    return choices;
}

const juce::StringArray& channelModeChoices()
{
    static const juce::StringArray choices { "Stereo", "MidSide" };
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    // The push order fixes the layout order, which differs from RawParams' record order; only the
    // ids tie the two together.
    parameters.push_back (makeFloat ("threshold_db", "Threshold", rangeCentredAt (-80.0f, 0.0f, -35.0f), -35.0f, "dB"));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", rangeCentredAt (0.0f, 15.0f, 12.0f), 12.0f, "ms"));
    parameters.push_back (makeFloat ("range_db", "Range", Range (0.0f, 24.0f), 12.0f, "dB"));
    parameters.push_back (makeFloat ("release_ms", "Release", rangeCentredAt (20.0f, 500.0f, 100.0f), 100.0f, "ms"));
    parameters.push_back (makeFloat ("character", "Character", Range (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("band_lo_hz", "Band Low", rangeCentredAt (1000.0f, 12000.0f, 4000.0f), 4000.0f, "Hz"));
    parameters.push_back (makeFloat ("band_hi_hz", "Band High", rangeCentredAt (2000.0f, 20000.0f, 10000.0f), 10000.0f, "Hz"));
    // The choice parameters get no explicit default here; they take whatever makeChoiceParameter
    // picks.
    parameters.push_back (makeChoiceParameter ({ "detect_mode", 1 }, "Detect Mode", detectModeChoices()));
    parameters.push_back (makeChoiceParameter ({ "band_mode", 1 }, "Band Mode", bandModeChoices()));
    parameters.push_back (makeChoiceParameter ({ "channel_mode", 1 }, "Channel Mode", channelModeChoices()));
    parameters.push_back (makeFloat ("attack_ms", "Attack", rangeCentredAt (0.1f, 20.0f, 1.0f), 1.0f, "ms"));
    parameters.push_back (makeFloat ("stereo_link", "Stereo Link", Range (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("mix", "Mix", Range (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("output_db", "Output", Range (-12.0f, 12.0f), 0.0f, "dB"));

    // Hands the owned parameters over to the layout through its iterator-range constructor.
    return { parameters.begin(), parameters.end() };
}

} // namespace deess
