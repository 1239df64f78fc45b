#pragma once

#include "engine/RawParameterRead.h"
#include "modules/comp/CompDetectorSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace qn::comp
{

/** Lock-free readers of the 21 compressor parameters. The order is not the layout's: the first ten feed
    the detector settings, the processor reads the rest itself.
*/
struct RawParams
{
    enum Index
    {
        thresholdDb,
        ratio,
        attackMs,
        releaseMs,
        releaseAuto,
        kneeDb,
        rangeDb,
        detectorBlend,
        stereoLink,
        style,
        makeupDb,
        colorAmount,
        colorCharacter,
        hq,
        mix,
        lookaheadMs,
        scHpHz,
        scLpHz,
        scExternal,
        scListen,
        makeupAuto,
        count
    };

    /** Parameter ids in record order. */
    static const std::array<const char*, count> ids;

    std::array<qn::parameters::RawParameterRead, count> readers {};
};

/** Fills the record from the tree's raw values; an id the tree lacks gets a null reader. */
void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out);

/** Asks reader once per id in record order. An empty reader throws std::bad_function_call before
    anything is stored; an unknown id gets whatever the reader returns (a null pair).
*/
void cacheRawParams (const std::function<qn::parameters::RawParameterRead (const juce::String&)>& reader, RawParams& out);

/** Reads the first ten entries, in order, into the detector's record (audio thread). The readers must
    all be valid: the processor refuses a source that lacks any.
*/
[[nodiscard]] CompDetectorSettings snapshotDetectorSettings (const RawParams& raw) noexcept;

} // namespace qn::comp
