#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qn::parameters
{

/** A float parameter built from exactly these arguments. */
[[nodiscard]] std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::ParameterID& id,
                                                                           const char* name,
                                                                           const juce::NormalisableRange<float>& range,
                                                                           float defaultValue,
                                                                           const juce::AudioParameterFloatAttributes& attributes);

/** A switch with the framework's default attributes (no label, default texts). */
[[nodiscard]] std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::ParameterID& id, const char* name, bool defaultValue);

/** A choice parameter over a constant list, first entry by default. */
[[nodiscard]] std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::ParameterID& id, const char* name, const juce::StringArray& choices);

/** The attributes with the unit label replaced; a null label leaves them as they are. */
[[nodiscard]] juce::AudioParameterFloatAttributes floatAttributesWithLabel (const juce::AudioParameterFloatAttributes& attributes, const char* label);

/** A range from start to end whose middle of travel falls on centre. */
[[nodiscard]] juce::NormalisableRange<float> rangeCentredAt (float start, float end, float centre);

} // namespace qn::parameters
