#include "modules/comp/CompParameterLayout.h"

#include <cmath>

namespace qn::comp
{
namespace
{
using Attributes = juce::AudioParameterFloatAttributes;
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

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String ratioText (float value, int)
{
    if (value >= 21.0f)
        return infinitySymbol() + " : 1";

    return juce::String (value, 1) + " : 1";
}

juce::String timeText (float value, int)
{
    return juce::String (value, value < 10.0f ? 2 : 1) + " ms";
}

juce::String lookaheadText (float value, int length)
{
    return value <= 0.0f ? juce::String ("Off") : timeText (value, length);
}

juce::String percentText (float value, int)
{
    return juce::String ((int) std::round (value)) + "%";
}

juce::String frequencyText (float value, int)
{
    return juce::String ((int) std::round (value)) + " Hz";
}

float leadingNumber (const juce::String& text)
{
    return text.getFloatValue();
}

float ratioValue (const juce::String& text)
{
    if (text.contains (infinitySymbol()) || text.containsIgnoreCase ("inf"))
        return 21.0f;

    return text.getFloatValue();
}

float lookaheadValue (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off") ? 0.0f : text.getFloatValue();
}

using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id,
                                                       const char* name,
                                                       Range range,
                                                       float defaultValue,
                                                       const char* label,
                                                       ToText toText,
                                                       FromText fromText)
{
    auto attributes = Attributes();

    if (label != nullptr)
        attributes = attributes.withLabel (label);

    attributes = attributes.withStringFromValueFunction (toText).withValueFromStringFunction (fromText);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice (const char* id, const char* name, const juce::StringArray& choices)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0);
}
} // namespace

const juce::StringArray& styleChoices()
{
    static const juce::StringArray choices { "Clean", "Punch", "Smooth" };
    return choices;
}

const juce::StringArray& hqChoices()
{
    static const juce::StringArray choices { "Off", "2x", "4x" };
    return choices;
}

const juce::String& infinitySymbol()
{
    static const juce::String symbol (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    return symbol;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    parameters.push_back (makeFloat ("threshold_db", "Threshold", linear (-60.0f, 0.0f), -20.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("ratio", "Ratio", linear (1.0f, 21.0f), 3.0f, nullptr, ratioText, ratioValue));
    parameters.push_back (makeFloat ("attack_ms", "Attack", centred (0.05f, 250.0f, 10.0f), 10.0f, "ms", timeText, leadingNumber));
    parameters.push_back (makeFloat ("release_ms", "Release", centred (25.0f, 2500.0f, 150.0f), 150.0f, "ms", timeText, leadingNumber));
    parameters.push_back (makeBool ("release_auto", "Release Auto", true));
    parameters.push_back (makeFloat ("knee_db", "Knee", linear (0.0f, 24.0f), 6.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("makeup_db", "Makeup", linear (-6.0f, 24.0f), 0.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeBool ("makeup_auto", "Makeup Auto", false));
    parameters.push_back (makeFloat ("mix", "Mix", linear (0.0f, 100.0f), 100.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeChoice ("style", "Style", styleChoices()));
    parameters.push_back (makeFloat ("color_amount", "Saturation", linear (0.0f, 100.0f), 0.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeFloat ("color_character", "Color Character", linear (-100.0f, 100.0f), 0.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeChoice ("hq", "HQ", hqChoices()));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", linear (0.0f, 15.0f), 0.0f, "ms", lookaheadText, lookaheadValue));
    parameters.push_back (makeFloat ("sc_hp_hz", "SC HP", centred (20.0f, 500.0f, std::sqrt (20.0f * 500.0f)), 20.0f, "Hz", frequencyText, leadingNumber));
    parameters.push_back (makeFloat ("sc_lp_hz", "SC LP", centred (1000.0f, 20000.0f, std::sqrt (1000.0f * 20000.0f)), 20000.0f, "Hz", frequencyText, leadingNumber));
    parameters.push_back (makeBool ("sc_external", "SC External", false));
    parameters.push_back (makeBool ("sc_listen", "SC Listen", false));
    parameters.push_back (makeFloat ("range_db", "Range", linear (0.0f, 60.0f), 60.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("detector_blend", "Detector Blend", linear (0.0f, 100.0f), 70.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeFloat ("stereo_link", "Stereo Link", linear (0.0f, 100.0f), 100.0f, "%", percentText, leadingNumber));

    return { parameters.begin(), parameters.end() };
}

} // namespace qn::comp
