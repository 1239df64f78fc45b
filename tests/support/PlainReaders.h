#pragma once

#include "engine/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <functional>

namespace qn::test
{

/** Plain floats behind raw readers, one per id in the order a filler asks for them: a record filled
    from it reads values[i] for the i-th id asked.
*/
template <std::size_t N>
struct PlainReaders
{
    using Lookup = std::function<parameters::RawParameterRead (const juce::String&)>;

    /** The lookup to hand to a filler; it records every id asked. */
    Lookup lookup()
    {
        return [this] (const juce::String& id) -> parameters::RawParameterRead
        {
            asked.add (id);
            return { &values[(std::size_t) asked.size() - 1], &read };
        };
    }

    static float read (const void* context) { return *static_cast<const float*> (context); }

    std::array<float, N> values {};
    juce::StringArray asked;
};

} // namespace qn::test
