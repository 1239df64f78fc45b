#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace qn::vorn
{

/** The older chain's saved state in memory: the value tree "QN_VORN" of version 1 or 2 (version 3 is the
    current chain's and is not read here). */
struct FixedChainState
{
    struct Module
    {
        juce::String key;
        std::optional<bool> powered;
        juce::MemoryBlock blob;
        bool hasBlob = false;
    };

    int32_t version = 2;
    std::vector<juce::String> order;
    juce::String focus;
    bool bypass = false;
    std::vector<Module> modules;
};

/** The tree "QN_VORN" holding the state; "powered" and "blob" only where the entry has them. */
[[nodiscard]] juce::ValueTree writeFixedChainState (const FixedChainState& state);

/** Parses a tree of version 1 or 2 into out and returns true; false, leaving out untouched, for another
    type or version or a "MODULE" without "key". Texts that are neither booleans nor integers leave a
    module's power unset and make the bypass false. */
[[nodiscard]] bool readFixedChainState (const juce::ValueTree& tree, FixedChainState& out);

} // namespace qn::vorn
