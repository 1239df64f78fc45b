#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

namespace qn::parameters
{

/** One module's A/B sides inside the chain. Whoever reads or writes the sides holds the mutex, and never
    calls back into the chain while holding it.
*/
struct AbStore
{
    std::mutex mutex;
    juce::ValueTree sideA;   ///< invalid until stored
    juce::ValueTree sideB;   ///< invalid until stored
    bool sideAActive = true; ///< true while side A is the one being edited
};

} // namespace qn::parameters
