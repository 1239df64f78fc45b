/*
 * Builds the compressor's parameter layout and the text conversions its float parameters show and
 * parse. Each float parameter gets a unit label plus a pair of functions: one turns a value into
 * display text and one reads a value back from typed text. The ratio's top value of 21 shows as
 * the infinity sign, and a lookahead of zero shows as "Off". Every parameter id carries version 1.
 */
#include "modules/comp/CompParameterLayout.h"

#include "modules/common/ParameterConstruction.h"

#include <cmath>

namespace qn::comp
{
namespace
{
using namespace qn::parameters;

using Attributes = juce::AudioParameterFloatAttributes;
using Range = juce::NormalisableRange<float>;

// One decimal place: -20 becomes "-20.0 dB".
juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

// 21, the top of the ratio range, shows as infinity; 3 shows as "3.0 : 1".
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

// Zero or less reads "Off"; any other value uses the plain time text.
juce::String lookaheadText (float value, int length)
{
    return value <= 0.0f ? juce::String ("Off") : timeText (value, length);
}

// Rounded to a whole percent: 70.4 gives "70%".
juce::String percentText (float value, int)
{
    return juce::String ((int) std::round (value)) + "%";
}

// Rounded to whole hertz: 141.4 gives "141 Hz".
juce::String frequencyText (float value, int)
{
    return juce::String ((int) std::round (value)) + " Hz";
}

// getFloatValue reads the number at the start and ignores a trailing unit, so "-12.5 dB" gives
// -12.5.
float leadingNumber (const juce::String& text)
{
    return text.getFloatValue();
}

// The infinity sign, or "inf" in any case, maps to 21 so it lands on the top of the ratio range;
// any other text is read as a number.
float ratioValue (const juce::String& text)
{
    if (text.contains (infinitySymbol()) || text.containsIgnoreCase ("inf"))
        return 21.0f;

    return text.getFloatValue();
}

// "off" in any case, with surrounding spaces trimmed, maps to zero; anything else is read as a
// number.
float lookaheadValue (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off") ? 0.0f : text.getFloatValue();
}

using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

// Joins the unit label with both text functions and builds a float parameter whose id has version
// 1.
std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id,
                                                       const char* name,
                                                       Range range,
                                                       float defaultValue,
                                                       const char* label,
                                                       ToText toText,
                                                       FromText fromText)
{
    const auto attributes = floatAttributesWithLabel ({}, label).withStringFromValueFunction (toText).withValueFromStringFunction (fromText);
    return makeFloatParameter ({ id, 1 }, name, range, defaultValue, attributes);
}

} // namespace

// The list is built once, on the first call, so the returned reference stays valid for the
// program's life.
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

// Built once and returned by reference, like the choice lists.
const juce::String& infinitySymbol()
{
    static const juce::String symbol (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    return symbol;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    parameters.push_back (makeFloat ("threshold_db", "Threshold", Range (-60.0f, 0.0f), -20.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("ratio", "Ratio", Range (1.0f, 21.0f), 3.0f, nullptr, ratioText, ratioValue));
    // Attack and release use a skewed range with the given middle value, which here is also the
    // default.
    parameters.push_back (makeFloat ("attack_ms", "Attack", rangeCentredAt (0.05f, 250.0f, 10.0f), 10.0f, "ms", timeText, leadingNumber));
    parameters.push_back (makeFloat ("release_ms", "Release", rangeCentredAt (25.0f, 2500.0f, 150.0f), 150.0f, "ms", timeText, leadingNumber));
    parameters.push_back (makeBoolParameter ({ "release_auto", 1 }, "Release Auto", true));
    parameters.push_back (makeFloat ("knee_db", "Knee", Range (0.0f, 24.0f), 6.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("makeup_db", "Makeup", Range (-6.0f, 24.0f), 0.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeBoolParameter ({ "makeup_auto", 1 }, "Makeup Auto", false));
    parameters.push_back (makeFloat ("mix", "Mix", Range (0.0f, 100.0f), 100.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeChoiceParameter ({ "style", 1 }, "Style", styleChoices()));
    parameters.push_back (makeFloat ("color_amount", "Saturation", Range (0.0f, 100.0f), 0.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeFloat ("color_character", "Color Character", Range (-100.0f, 100.0f), 0.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeChoiceParameter ({ "hq", 1 }, "HQ", hqChoices()));
    parameters.push_back (makeFloat ("lookahead_ms", "Lookahead", Range (0.0f, 15.0f), 0.0f, "ms", lookaheadText, lookaheadValue));
    // The range's middle is the geometric mean of its ends: sqrt(20 × 500) = 100 Hz.
    parameters.push_back (makeFloat ("sc_hp_hz", "SC HP", rangeCentredAt (20.0f, 500.0f, std::sqrt (20.0f * 500.0f)), 20.0f, "Hz", frequencyText, leadingNumber));
    // Middle at sqrt(1000 × 20000), about 4472 Hz.
    parameters.push_back (makeFloat ("sc_lp_hz", "SC LP", rangeCentredAt (1000.0f, 20000.0f, std::sqrt (1000.0f * 20000.0f)), 20000.0f, "Hz", frequencyText, leadingNumber));
    parameters.push_back (makeBoolParameter ({ "sc_external", 1 }, "SC External", false));
    parameters.push_back (makeBoolParameter ({ "sc_listen", 1 }, "SC Listen", false));
    // The default of 60 dB is the whole range.
    parameters.push_back (makeFloat ("range_db", "Range", Range (0.0f, 60.0f), 60.0f, "dB", decibelText, leadingNumber));
    parameters.push_back (makeFloat ("detector_blend", "Detector Blend", Range (0.0f, 100.0f), 70.0f, "%", percentText, leadingNumber));
    parameters.push_back (makeFloat ("stereo_link", "Stereo Link", Range (0.0f, 100.0f), 100.0f, "%", percentText, leadingNumber));

    return { parameters.begin(), parameters.end() };
}

} // namespace qn::comp
