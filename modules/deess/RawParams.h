#pragma once

#include "engine/RawParameterRead.h"
#include "modules/deess/DeEssSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace deess
{

/** Lock-free readers of the 14 de-esser parameters, in the order the settings record declares them (not
    the layout's).
*/
struct RawParams
{
    enum Index
    {
        rangeDb,
        releaseMs,
        character,
        bandLowHz,
        bandHighHz,
        detectMode,
        bandMode,
        channelMode,
        thresholdDb,
        lookaheadMs,
        attackMs,
        stereoLink,
        mix,
        outputDb,
        count
    };

    /** Parameter ids in record order. */
    static const std::array<const char*, count> ids;

    std::array<qn::parameters::RawParameterRead, count> readers {};
};

using RawParameterReader = std::function<qn::parameters::RawParameterRead (const juce::String&)>;

/** Asks reader once per id in record order. An empty reader throws std::bad_function_call before anything
    is stored; an unknown id gets whatever the reader returns (a null pair).
*/
void fillRawParams (const RawParameterReader& reader, RawParams& out);

/** Fills the record from the tree's raw values; an id the tree lacks gets a null reader. */
void cacheRawParams (juce::AudioProcessorValueTreeState& tree, RawParams& out);

/** One block's settings (audio thread): every reader once, in record order. The readers must all be valid:
    the processor refuses a source that lacks any.
*/
[[nodiscard]] DeEssSettings snapshotRawParams (const RawParams& raw) noexcept;

} // namespace deess
