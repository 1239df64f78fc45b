#pragma once

#include "engine/RawParameterRead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>

namespace qn::limit
{

/** Lock-free readers of the nine limiter parameters, in layout order. */
struct RawParams
{
    qn::parameters::RawParameterRead inGain;
    qn::parameters::RawParameterRead threshold;
    qn::parameters::RawParameterRead outCeiling;
    qn::parameters::RawParameterRead link;
    qn::parameters::RawParameterRead release;
    qn::parameters::RawParameterRead autoRelease;
    qn::parameters::RawParameterRead stereoLink;
    qn::parameters::RawParameterRead style;
    qn::parameters::RawParameterRead hq;
};

/** One block's reading of RawParams. */
struct ParameterValues
{
    float inGainDb = 0.0f;
    float thresholdDb = 0.0f;
    float outCeilingDb = -0.3f;
    bool link = true;
    float releaseMs = 100.0f;
    bool autoRelease = true;
    float stereoLinkPercent = 100.0f;
    std::int32_t style = 0;
    std::int32_t hq = 0;

    bool operator== (const ParameterValues&) const = default;
};

/** Fills the record from the tree's raw values; an id the tree lacks gets a null reader. */
void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out);

/** Asks lookup once per parameter in layout order and stores what it returns. */
void fillRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& lookup, RawParams& out);

/** Reads every entry once, in layout order (audio thread). All nine readers must be valid: the
    processor refuses a source that lacks any.
*/
[[nodiscard]] ParameterValues snapshotRawParams (const RawParams& raw) noexcept;

} // namespace qn::limit
