#pragma once

#include "engine/InertAudioProcessor.h"

namespace qn::vorn::runtime
{

/** A processor that never runs and only owns the parameters of one module type's layout, so that their
    ids, ranges, defaults and texts can be read (catalogue rows, prototype parameters).
*/
class LayoutHost final : public InertAudioProcessor
{
public:
    /** Takes the layout's parameters into a parameter tree of type "VornSchemaMeta", without undo manager. */
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** The parameter tree that owns the layout's parameters. */
    [[nodiscard]] juce::AudioProcessorValueTreeState& parameterTree() noexcept { return tree; }

    const juce::String getName() const override { return "VornSchemaMeta"; }

private:
    juce::AudioProcessorValueTreeState tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutHost)
};

} // namespace qn::vorn::runtime
