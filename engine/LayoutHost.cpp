/*
 * Constructs a LayoutHost only inside make(), whose pointer frees it on the message thread; the
 * constructor moves the layout into a parameter tree without an undo manager.
 */
#include "engine/LayoutHost.h"

namespace qn::vorn::runtime
{

MessageThreadPtr<LayoutHost> LayoutHost::make (juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    return MessageThreadPtr<LayoutHost> (new LayoutHost (std::move (layout)));
}

LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : InertAudioProcessor (BusesProperties())
    , tree (*this, nullptr, "VornSchemaMeta", std::move (layout))
{
}

} // namespace qn::vorn::runtime
