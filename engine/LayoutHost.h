#pragma once

#include "engine/InertAudioProcessor.h"
#include "engine/MessageThreadRelease.h"

namespace qn::vorn::runtime
{

/** A processor that never runs and only owns the parameters of one module type's layout, so that their
    ids, ranges, defaults and texts can be read (catalogue rows, prototype parameters).

    Its parameter tree runs a framework timer from the start, and a host without a run loop creates and
    deletes plug-ins on a thread of its own while the framework's message thread runs the timers: one
    freed there could be inside its callback meanwhile. So a host exists only through make(), which hands
    it out in a pointer that frees it on the message thread.
*/
class LayoutHost final : public InertAudioProcessor
{
public:
    /** Takes the layout's parameters into a parameter tree of type "VornSchemaMeta", without undo manager. */
    [[nodiscard]] static MessageThreadPtr<LayoutHost> make (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** The parameter tree that owns the layout's parameters. */
    [[nodiscard]] juce::AudioProcessorValueTreeState& parameterTree() noexcept { return tree; }

    const juce::String getName() const override { return "VornSchemaMeta"; }

private:
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    juce::AudioProcessorValueTreeState tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutHost)
};

} // namespace qn::vorn::runtime
