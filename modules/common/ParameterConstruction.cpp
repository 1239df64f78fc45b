/*
 * Thin factories for the framework's parameter types, plus two helpers that shape float attributes
 * and ranges. Each factory builds a fresh object from exactly its arguments and hands ownership to
 * the caller.
 */
#include "modules/common/ParameterConstruction.h"

namespace qn::parameters
{

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::ParameterID& id,
                                                               const char* name,
                                                               const juce::NormalisableRange<float>& range,
                                                               float defaultValue,
                                                               const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (id, name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::ParameterID& id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (id, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::ParameterID& id, const char* name, const juce::StringArray& choices)
{
    // The trailing 0 makes the first entry the default, so callers order the list with the
    // intended default first.
    return std::make_unique<juce::AudioParameterChoice> (id, name, choices, 0);
}

juce::AudioParameterFloatAttributes floatAttributesWithLabel (const juce::AudioParameterFloatAttributes& attributes, const char* label)
{
    // A null label keeps the attributes as given, including any label already set. A non-null
    // label replaces it.
    return label != nullptr ? attributes.withLabel (label) : attributes;
}

juce::NormalisableRange<float> rangeCentredAt (float start, float end, float centre)
{
    juce::NormalisableRange<float> range { start, end };
    // The skew is chosen so that normalised 0.5 maps to centre. For example, 20 to 20000 centred
    // at 1000 puts half the travel below 1000. The framework expects centre strictly between start
    // and end.
    range.setSkewForCentre (centre);
    return range;
}

} // namespace qn::parameters
