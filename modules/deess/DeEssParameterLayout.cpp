#include "modules/deess/DeEssParameterLayout.h"

namespace deess
{
namespace
{
using Range = juce::NormalisableRange<float>;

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

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name, Range range, float defaultValue, const char* label)
{
    auto attributes = juce::AudioParameterFloatAttributes();

    if (label != nullptr)
        attributes = attributes.withLabel (label);

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name, const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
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

    parameters.push_back (makeFloat ("threshold_db", "Threshold", centred (-80.0f, 0.0f, -35.0f), -35.0f, "dB"));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", centred (0.0f, 15.0f, 12.0f), 12.0f, "ms"));
    parameters.push_back (makeFloat ("range_db", "Range", linear (0.0f, 24.0f), 12.0f, "dB"));
    parameters.push_back (makeFloat ("release_ms", "Release", centred (20.0f, 500.0f, 100.0f), 100.0f, "ms"));
    parameters.push_back (makeFloat ("character", "Character", linear (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("band_lo_hz", "Band Low", centred (1000.0f, 12000.0f, 4000.0f), 4000.0f, "Hz"));
    parameters.push_back (makeFloat ("band_hi_hz", "Band High", centred (2000.0f, 20000.0f, 10000.0f), 10000.0f, "Hz"));
    parameters.push_back (makeChoice ("detect_mode", "Detect Mode", detectModeChoices()));
    parameters.push_back (makeChoice ("band_mode", "Band Mode", bandModeChoices()));
    parameters.push_back (makeChoice ("channel_mode", "Channel Mode", channelModeChoices()));
    parameters.push_back (makeFloat ("attack_ms", "Attack", centred (0.1f, 20.0f, 1.0f), 1.0f, "ms"));
    parameters.push_back (makeFloat ("stereo_link", "Stereo Link", linear (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("mix", "Mix", linear (0.0f, 1.0f), 1.0f, nullptr));
    parameters.push_back (makeFloat ("output_db", "Output", linear (-12.0f, 12.0f), 0.0f, "dB"));

    return { parameters.begin(), parameters.end() };
}

} // namespace deess
