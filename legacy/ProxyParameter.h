#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** A host parameter of the older chain that stands for one module processor's own parameter: value,
    default, steps, texts and range come from that parameter; identity, name and attributes are the
    proxy's own. It holds no value.

    A host-side setValue moves the inner parameter and tells its listeners, marking this proxy as being
    set on the calling thread, so that the chain does not send the change back to the host.
*/
class ProxyParameter final : public juce::RangedAudioParameter
{
public:
    /** The inner parameter must outlive the proxy. */
    ProxyParameter (const juce::ParameterID& id, const juce::String& name, juce::RangedAudioParameter& inner);

    /** The proxy whose setValue runs on the calling thread, or null. */
    [[nodiscard]] static const ProxyParameter* beingSetOnThisThread() noexcept;

    [[nodiscard]] juce::RangedAudioParameter& innerParameter() const noexcept { return inner; }

    float getValue() const override { return inner.getValue(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return inner.getDefaultValue(); }
    int getNumSteps() const override { return inner.getNumSteps(); }
    bool isDiscrete() const override { return inner.isDiscrete(); }
    bool isBoolean() const override { return inner.isBoolean(); }
    juce::String getText (float normalisedValue, int maximumLength) const override { return inner.getText (normalisedValue, maximumLength); }
    float getValueForText (const juce::String& text) const override { return inner.getValueForText (text); }
    juce::String getCurrentValueAsText() const override { return inner.getCurrentValueAsText(); }
    juce::StringArray getAllValueStrings() const override { return inner.getAllValueStrings(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return inner.getNormalisableRange(); }

private:
    juce::RangedAudioParameter& inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProxyParameter)
};

} // namespace qn::vorn
