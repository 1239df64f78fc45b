#include "modules/common/RawParameterLookup.h"

#include <atomic>

namespace qn::parameters
{

float readPlainFloat (const void* context)
{
    return static_cast<const std::atomic<float>*> (context)->load (std::memory_order_relaxed);
}

RawParameterRead rawParameterReadFromTree (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* value = tree.getRawParameterValue (id))
        return { value, &readPlainFloat };

    return {};
}

juce::RangedAudioParameter* moduleParameter (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* ownState, const juce::String& id)
{
    return source != nullptr ? source->parameterForId (id) : ownState->getParameter (id);
}

RawParameterRead moduleRawParameter (ExternalParameterSource* source, juce::AudioProcessorValueTreeState* ownState, const juce::String& id)
{
    return source != nullptr ? source->rawParameter (id) : rawParameterReadFromTree (*ownState, id);
}

} // namespace qn::parameters
