#include "engine/LayoutHost.h"

namespace qn::vorn::runtime
{

LayoutHost::LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : InertAudioProcessor (BusesProperties())
    , tree (*this, nullptr, "VornSchemaMeta", std::move (layout))
{
}

} // namespace qn::vorn::runtime
