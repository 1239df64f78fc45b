#pragma once

#include <juce_core/juce_core.h>

namespace qn::directory
{

/** One line of an instance list. */
struct InstanceRow
{
    /** The instance's entry id in its product's directory. */
    juce::Uuid id;

    /** The user's label, else the host's track name, else "#" and the registration's sequence number. */
    juce::String label;

    /** The host's track colour as ARGB; 0 when the host gave none. */
    juce::uint32 colour = 0;

    /** True for the entry of the processor whose editor asks. */
    bool isThisInstance = false;
};

} // namespace qn::directory
