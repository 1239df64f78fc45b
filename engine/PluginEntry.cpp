#include "engine/VornV3Processor.h"

// The framework's plug-in clients call this to create the one processor of an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qn::vorn::VornV3Processor();
}
