#pragma once

#include "engine/RawParameterRead.h"
#include "modules/color/ColorParameterDescriptor.h"

#include <array>
#include <cstdint>

namespace qn::color
{

/** One block's Color parameter values, as the engine takes them (not in table order). Floats are as
    read, unclamped; the engine sanitises them.
*/
struct ColorParameterSnapshot
{
    std::int32_t style = 0;
    float drive = 0.25f;
    float character = 0.0f;
    float tone = 0.0f;
    float dynamics = 0.0f;
    bool dynamicsOn = false;
    float mix = 1.0f;
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float lowCutHz = 20.0f;
    float highCutHz = 20000.0f;
    bool compensate = false;
    bool lowCutOn = false;
    bool highCutOn = false;
    bool bypass = false;
    bool autoGain = false;
};

/** The processor's readers, one per row of colorParameterTable, in table order. */
using ColorRawReads = std::array<qn::parameters::RawParameterRead, numParameters>;

/** Reads every parameter once, in table order (audio thread; no lock, no allocation). The style is the
    truncated value when finite and within 0..2, else 0; a switch is on at 0.5 and above. A null reader
    reads as its row's default.
*/
[[nodiscard]] ColorParameterSnapshot readColorParameters (const ColorRawReads& rawReads) noexcept;

} // namespace qn::color
