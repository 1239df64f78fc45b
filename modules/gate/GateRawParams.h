#pragma once

#include "engine/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace gate
{

/** The values the engine works on for one block, in layout order; the defaults are the layout's. */
struct GateParams
{
    float thresholdDb = -45.0f;
    float ratio = 100.0f;
    float rangeDb = 40.0f;
    float kneeDb = 3.0f;
    float attackMs = 1.0f;
    float holdMs = 25.0f;
    float releaseMs = 150.0f;
    float lookaheadMs = 3.0f;
    double scLowHz = 20.0;
    double scHighHz = 20000.0;
    float scGainDb = 0.0f;
    float hysteresisDb = 3.0f;
    float outputDb = 0.0f;
    int detectMode = 0;   // 0 Voice, 1 Clean
    int scSource = 0;     // 0 Internal, 1 External
    int releaseSlope = 0; // 0 Exponential, 1 Half, 2 Linear

    bool operator== (const GateParams&) const = default;
};

/** Lock-free readers of the 16 gate parameters, in layout order. */
struct RawParams
{
    static const std::array<const char*, 16> ids;
    static constexpr size_t lookaheadIndex = 7;

    std::array<qn::parameters::RawParameterRead, 16> readers {};
};

using RawParameterResolver = std::function<qn::parameters::RawParameterRead (const juce::String&)>;

/** Asks resolver once per id in layout order; an empty resolver throws std::bad_function_call before
    anything is stored, an unknown id keeps whatever null pair the resolver returns.
*/
void fillRawParams (const RawParameterResolver& resolver, RawParams& out);

/** Readers of the tree's raw values; an id the tree lacks gets a null pair. */
void cacheRawParams (juce::AudioProcessorValueTreeState& state, RawParams& out);

/** One read per parameter in layout order (audio thread). Every reader must be valid; choices truncate. */
[[nodiscard]] GateParams snapshotParams (const RawParams& raw) noexcept;

} // namespace gate
