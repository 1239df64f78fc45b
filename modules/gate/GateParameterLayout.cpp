/*
 * Builds the gate's sixteen parameters, each at version 1, in the order they are pushed. Threshold
 * and ratio carry their own text functions, which show the threshold's floor as -inf dB and the
 * ratio's ceiling as the infinity symbol. When typed text mentions infinity, it maps back to that
 * floor or ceiling.
 */
#include "modules/gate/GateParameterLayout.h"

#include "modules/common/ParameterConstruction.h"

namespace gate
{
namespace
{
using namespace qn::parameters;

using Range = juce::NormalisableRange<float>;

// Thresholds at or below -60 dB display as -inf, and typed infinity maps back to -60.
constexpr float thresholdFloorDb = -60.0f;
// A ratio of 100 or more displays as the infinity symbol, and typed infinity maps back to 100.
constexpr float ratioCeiling = 100.0f;

bool meansInfinity (const juce::String& text)
{
    // Accepts the infinity symbol or "inf" in any letter case, so "-inf" and "Inf" both count.
    return text.contains (infinitySymbol) || text.containsIgnoreCase ("inf");
}

juce::String thresholdText (float value, int)
{
    // -60 gives "-inf dB"; -45 gives "-45.0 dB".
    return value <= thresholdFloorDb ? juce::String ("-inf dB") : juce::String (value, 1) + " dB";
}

float thresholdValue (const juce::String& text)
{
    // Other text goes through getFloatValue, which reads the leading number, so "-30 dB" yields
    // -30.
    return meansInfinity (text) ? thresholdFloorDb : text.getFloatValue();
}

juce::String ratioText (float value, int)
{
    // 4 gives "4.0 : 1"; 100 gives the infinity symbol followed by " : 1".
    return (value >= ratioCeiling ? infinitySymbol : juce::String (value, 1)) + " : 1";
}

float ratioValue (const juce::String& text)
{
    // Typed "4:1" yields 4, because parsing stops at the colon.
    return meansInfinity (text) ? ratioCeiling : text.getFloatValue();
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, Range range, float defaultValue, const char* label)
{
    // Every float parameter built here is at version 1 and has its unit label as its text suffix.
    return makeFloatParameter ({ id, 1 }, name, range, defaultValue, floatAttributesWithLabel ({}, label));
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    // Threshold and ratio use their own text functions instead of a unit label, so their ends read
    // as -inf and infinity.
    parameters.push_back (makeFloatParameter ({ "threshold_db", 1 },
                                              "Threshold",
                                              rangeCentredAt (-60.0f, 0.0f, -45.0f),
                                              -45.0f,
                                              Attributes().withStringFromValueFunction (thresholdText).withValueFromStringFunction (thresholdValue)));
    parameters.push_back (makeFloatParameter ({ "ratio", 1 },
                                              "Ratio",
                                              rangeCentredAt (1.0f, 100.0f, 4.0f),
                                              100.0f,
                                              Attributes().withStringFromValueFunction (ratioText).withValueFromStringFunction (ratioValue)));
    parameters.push_back (makeFloat ("range_db", "Range", Range (0.0f, 100.0f), 40.0f, "dB"));
    parameters.push_back (makeFloat ("knee_db", "Knee", Range (0.0f, 30.0f), 3.0f, "dB"));
    parameters.push_back (makeFloat ("attack_ms", "Attack", rangeCentredAt (0.0f, 1000.0f, 1.0f), 1.0f, "ms"));
    parameters.push_back (makeFloat ("hold_ms", "Hold", rangeCentredAt (0.0f, 250.0f, 25.0f), 25.0f, "ms"));
    parameters.push_back (makeFloat ("release_ms", "Release", rangeCentredAt (1.0f, 5000.0f, 150.0f), 150.0f, "ms"));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", rangeCentredAt (0.0f, 10.0f, 3.0f), 3.0f, "ms"));
    // Both sidechain band edges default to the outer ends of their ranges: 20 Hz low, 20000 Hz
    // high.
    parameters.push_back (makeFloat ("sc_lo_hz", "SC Low", rangeCentredAt (20.0f, 2000.0f, 200.0f), 20.0f, "Hz"));
    parameters.push_back (makeFloat ("sc_hi_hz", "SC High", rangeCentredAt (200.0f, 20000.0f, 2000.0f), 20000.0f, "Hz"));
    parameters.push_back (makeFloat ("sc_gain_db", "SC Gain", Range (-24.0f, 24.0f), 0.0f, "dB"));
    parameters.push_back (makeFloat ("hysteresis_db", "Hysteresis", Range (0.0f, 12.0f), 3.0f, "dB"));
    parameters.push_back (makeFloat ("output_db", "Output", Range (-12.0f, 12.0f), 0.0f, "dB"));
    // The three choice parameters come last, after the thirteen floats.
    parameters.push_back (makeChoiceParameter ({ "detect_mode", 1 }, "Detect Mode", detectModeChoices));
    parameters.push_back (makeChoiceParameter ({ "sc_source", 1 }, "SC Source", sidechainSourceChoices));
    parameters.push_back (makeChoiceParameter ({ "release_slope", 1 }, "Release Slope", releaseSlopeChoices));

    // The layout takes ownership of each parameter by moving it out of the vector.
    return { parameters.begin(), parameters.end() };
}

} // namespace gate
