/*
 * Gives a parameter its own id and name but takes its range, steps, texts, default and boolean and
 * discrete flags from a prototype parameter. Every override forwards to the prototype by
 * reference, so nothing is copied and any later change to the prototype shows through. Only the
 * value itself is left to the derived class.
 */
#include "engine/PrototypedParameter.h"

namespace qn::vorn::runtime
{

juce::AudioProcessorParameterWithIDAttributes PrototypedParameter::attributesOf (const juce::AudioProcessorParameter& source)
{
    // The id and name are not taken over, because the constructor supplies them separately.
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (source.getLabel())
        .withCategory (source.getCategory())
        .withMeta (source.isMetaParameter())
        .withAutomatable (source.isAutomatable())
        .withInverted (source.isOrientationInverted());
}

PrototypedParameter::PrototypedParameter (const juce::ParameterID& id,
                                          const juce::String& name,
                                          const juce::AudioProcessorParameterWithIDAttributes& attributes,
                                          const juce::RangedAudioParameter& proto)
    : juce::RangedAudioParameter (id, name, attributes)
    , prototype (proto)
{
}

float PrototypedParameter::getDefaultValue() const { return prototype.getDefaultValue(); }
int PrototypedParameter::getNumSteps() const { return prototype.getNumSteps(); }
bool PrototypedParameter::isDiscrete() const { return prototype.isDiscrete(); }
bool PrototypedParameter::isBoolean() const { return prototype.isBoolean(); }
juce::String PrototypedParameter::getText (float v, int maximumLength) const { return prototype.getText (v, maximumLength); }
float PrototypedParameter::getValueForText (const juce::String& text) const { return prototype.getValueForText (text); }
// The value comes from this parameter, while the formatting comes from the prototype, limited to
// 1024 characters.
juce::String PrototypedParameter::getCurrentValueAsText() const { return prototype.getText (getValue(), 1024); }
juce::StringArray PrototypedParameter::getAllValueStrings() const { return prototype.getAllValueStrings(); }
const juce::NormalisableRange<float>& PrototypedParameter::getNormalisableRange() const { return prototype.getNormalisableRange(); }

} // namespace qn::vorn::runtime
