#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::runtime
{

/** A parameter that describes itself through a prototype: a parameter of the module type's own layout,
    or a switch prototype. Range, steps, texts and default always come from the prototype, so host
    parameters, value objects and editor parameters of one row can never disagree about them.
*/
class PrototypedParameter : public juce::RangedAudioParameter
{
public:
    /** The attributes one parameter takes over from another: label, category, meta, automatable, inverted. */
    [[nodiscard]] static juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::AudioProcessorParameter& source);

    [[nodiscard]] const juce::RangedAudioParameter& getPrototype() const noexcept { return prototype; }

    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

protected:
    /** The prototype must outlive this parameter. */
    PrototypedParameter (const juce::ParameterID& id,
                         const juce::String& name,
                         const juce::AudioProcessorParameterWithIDAttributes& attributes,
                         const juce::RangedAudioParameter& prototype);

    const juce::RangedAudioParameter& prototype;
};

} // namespace qn::vorn::runtime
