/*
 * Turns a tree parameter's raw atomic value into a context-and-function pair that reads it with a
 * relaxed load.
 */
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
    // An unknown id gives an empty pair, which callers check.
    if (auto* value = tree.getRawParameterValue (id))
        return { value, &readPlainFloat };

    return {};
}

} // namespace qn::parameters
