#include "modules/gate/GateParameterLayout.h"

namespace gate
{
namespace
{
using Range = juce::NormalisableRange<float>;

constexpr float thresholdFloorDb = -60.0f;
constexpr float ratioCeiling = 100.0f;

Range linear (float start, float end)
{
    return { start, end };
}

Range centred (float start, float end, float centre)
{
    Range range { start, end };
    range.setSkewForCentre (centre);
    return range;
}

bool meansInfinity (const juce::String& text)
{
    return text.contains (infinitySymbol) || text.containsIgnoreCase ("inf");
}

juce::String thresholdText (float value, int)
{
    return value <= thresholdFloorDb ? juce::String ("-inf dB") : juce::String (value, 1) + " dB";
}

float thresholdValue (const juce::String& text)
{
    return meansInfinity (text) ? thresholdFloorDb : text.getFloatValue();
}

juce::String ratioText (float value, int)
{
    return (value >= ratioCeiling ? infinitySymbol : juce::String (value, 1)) + " : 1";
}

float ratioValue (const juce::String& text)
{
    return meansInfinity (text) ? ratioCeiling : text.getFloatValue();
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id,
                                                       const char* name,
                                                       Range range,
                                                       float defaultValue,
                                                       const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, Range range, float defaultValue, const char* label)
{
    return makeFloat (id, name, range, defaultValue, juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name, const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    parameters.push_back (makeFloat ("threshold_db",
                                     "Threshold",
                                     centred (-60.0f, 0.0f, -45.0f),
                                     -45.0f,
                                     Attributes().withStringFromValueFunction (thresholdText).withValueFromStringFunction (thresholdValue)));
    parameters.push_back (makeFloat ("ratio",
                                     "Ratio",
                                     centred (1.0f, 100.0f, 4.0f),
                                     100.0f,
                                     Attributes().withStringFromValueFunction (ratioText).withValueFromStringFunction (ratioValue)));
    parameters.push_back (makeFloat ("range_db", "Range", linear (0.0f, 100.0f), 40.0f, "dB"));
    parameters.push_back (makeFloat ("knee_db", "Knee", linear (0.0f, 30.0f), 3.0f, "dB"));
    parameters.push_back (makeFloat ("attack_ms", "Attack", centred (0.0f, 1000.0f, 1.0f), 1.0f, "ms"));
    parameters.push_back (makeFloat ("hold_ms", "Hold", centred (0.0f, 250.0f, 25.0f), 25.0f, "ms"));
    parameters.push_back (makeFloat ("release_ms", "Release", centred (1.0f, 5000.0f, 150.0f), 150.0f, "ms"));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", centred (0.0f, 10.0f, 3.0f), 3.0f, "ms"));
    parameters.push_back (makeFloat ("sc_lo_hz", "SC Low", centred (20.0f, 2000.0f, 200.0f), 20.0f, "Hz"));
    parameters.push_back (makeFloat ("sc_hi_hz", "SC High", centred (200.0f, 20000.0f, 2000.0f), 20000.0f, "Hz"));
    parameters.push_back (makeFloat ("sc_gain_db", "SC Gain", linear (-24.0f, 24.0f), 0.0f, "dB"));
    parameters.push_back (makeFloat ("hysteresis_db", "Hysteresis", linear (0.0f, 12.0f), 3.0f, "dB"));
    parameters.push_back (makeFloat ("output_db", "Output", linear (-12.0f, 12.0f), 0.0f, "dB"));
    parameters.push_back (makeChoice ("detect_mode", "Detect Mode", detectModeChoices));
    parameters.push_back (makeChoice ("sc_source", "SC Source", sidechainSourceChoices));
    parameters.push_back (makeChoice ("release_slope", "Release Slope", releaseSlopeChoices));

    return { parameters.begin(), parameters.end() };
}

} // namespace gate
